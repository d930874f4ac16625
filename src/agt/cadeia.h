// The signature chain of a series, inside the issuing transaction: the last
// number and signature, the chronology check, and the numbering and signing
// of the next document.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agt/rsa.h"
#include "db/pool.h"

namespace mercalo::agt {

// The types whose documents are always signed, whatever their setting says:
// issuing signs them even with the setting off, the database refuses to
// switch it off, and the check of the chain walks every series of them.
inline constexpr std::string_view kTiposSempreAssinados[] = {"FR", "FT", "NC", "ND", "RC",
                                                             "PP", "OR", "GT", "NE", "AF"};
bool sempre_assinado(std::string_view tipo_codigo);

struct UltimoDaSerie {
  int64_t ultimo_numero = 0;
  std::string ultimo_hash;
  // The later of the series row's last date and the date of the series'
  // last-numbered document: a last date rolled back in the row still finds
  // the later document.
  std::optional<std::string> data_ultimo;
};

// The series row as the issuing transaction sees it, with the date of its
// last-numbered document; no row is a database error (issuing checks the
// series before it gets here).
UltimoDaSerie ler_ultimo_da_serie(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie);

// True (refuse) when the series has a last date and the new date sorts
// strictly before it, byte by byte. Equal dates pass.
bool verificar_ordem_cronologica(const std::optional<std::string>& data_ultimo, std::string_view data_emissao);

// Before signing over the series' last signature: its last number must be a
// document of the series carrying that signature, and not one marked as
// imported after documents signed here. Otherwise the series was moved
// outside the program (a forged number or signature) and issuing refuses.
void conferir_ultimo_da_serie(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie,
                              const UltimoDaSerie& u);

// What numbering and signing give the new document.
struct Numeracao {
  int64_t numero = 0;
  std::string numero_doc;     // "FR 2026/15"
  std::string hash;           // '' for an unsigned type
  std::string hash_controlo;  // '' for an unsigned type
};

// The next document of the series: reads the series, refuses a date before
// its last one and, for a signed type, a series moved outside the program,
// takes the next number, signs over the previous signature when `chave` is
// given (a signed type) and advances the series (number, last signature of a
// signed type, last date). Must run on the issuing
// transaction, which then inserts the document with these values.
Numeracao numerar_e_assinar(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie,
                            std::string_view data_emissao, std::string_view data_hora, int64_t total,
                            const ChaveRsa* chave);

}  // namespace mercalo::agt
