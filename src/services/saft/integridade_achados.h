// The findings of agt.verificarIntegridade as the user reads them: each kind
// found, with one sentence of what was found (its count agreeing with its
// noun, the first few objects named and the rest counted) and the one advice
// true to that kind. The summary the check answers, and keeps in its audit
// row, is made of these sentences, so it stays short whatever was found.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::saft {

enum class TipoDeAchado {
  ObjetoAlheio,        // a trigger, view or index put in by something else, taken out before it ran
  TabelaAlheia,        // a table put in by something else: left there, never read
  ObjetoReposto,       // the program's trigger, view or index dropped or altered, and put back
  PorRepor,            // the program's table dropped or altered, or an object not put back
  AuditoriaAlheia,     // audit rows something else wrote
  AuditoriaQuebrada,   // the audit log's seal chain broken
  Documentos,          // the signed documents' signatures, numbering, totals or issue rows
  Saldos,              // what is owed, credited or closed that does not reconcile with the documents
  ChavesSemRegisto,    // signing keys without the audit row that registers them
  MigracoesAlteradas,  // the migrations' ledger edited outside the program
};

// The names a counted finding lists before counting the rest, and the
// longest a name or a sentence given whole is kept (in characters).
inline constexpr size_t kNomeados = 5;
inline constexpr size_t kNomeMaximo = 80;
inline constexpr size_t kFraseMaxima = 600;

struct Achado {
  TipoDeAchado tipo;
  std::string frase;
};

// "OBJETO_ALHEIO", "SALDOS"…: the kind as the answer names it.
std::string_view codigo_do_achado(TipoDeAchado tipo);
// The one thing to do about a kind of finding.
std::string_view conselho_do_achado(TipoDeAchado tipo);

// "2 001 objectos postos na base de dados fora do Mercalo e retirados: o
// gatilho a, …, o gatilho e e mais 1 996.": the kind's noun agreeing with `n`,
// the first names and how many more.
Achado achado_contado(TipoDeAchado tipo, int64_t n, const std::vector<std::string>& nomes = {});
// A kind whose sentence is given whole.
Achado achado_com_frase(TipoDeAchado tipo, std::string_view frase);

// [{"tipo", "frase", "conselho"}], in the order found.
Json achados_em_json(const std::vector<Achado>& achados);

// "12 documentos verificados: cadeia íntegra." when `integra`, else the count
// and each finding's sentence.
std::string resumo_da_verificacao(int64_t documentos, bool integra, const std::vector<Achado>& achados);

}  // namespace mercalo::saft
