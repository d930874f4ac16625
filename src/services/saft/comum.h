// What the SAF-T (AO) files share: the opening checks of an export (permission,
// period, company), the file start, the Header, the tax table, the file name
// and the storing of the file in the export folder.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/periodos.h"
#include "services/saft/escrita.h"
#include "state/estado.h"

namespace mercalo::saft {

// The company and period an export runs on.
struct PeriodoSaft {
  std::string de, ate;
  Json empresa;             // the row of `empresa`
  std::string nif;          // the company's
  std::string certificado;  // the certification number, "0" when none
};

// "sistema.saft", then the period ("Período inválido." unless both are
// real dates and `de` <= `ate`), then the company row and the certification
// number. Nothing is read before the permission.
PeriodoSaft periodo_saft(const EstadoApp& estado, const rpc::saft::SaftIn& in);

// "1" when a certification number other than "0" is set, else "0": the
// HashControl of a document without a key version.
std::string controlo_hash_saft(const PeriodoSaft& p);

// The text of a row's column; none when NULL or missing.
std::optional<std::string> texto_da_coluna(const Json& linha, const char* coluna);

// The XML declaration and the opening of AuditFile.
void iniciar_ficheiro_saft(EscritaSaft& x);
void cabecalho_saft(EscritaSaft& x, const PeriodoSaft& p, std::string_view base);
// Every rate of `taxas_iva`, inactive ones too; left out when there is none
// (the schema wants at least one entry in a TaxTable).
void tabela_iva_saft(EscritaSaft& x, db::Executor& c);

// A Customer (of the sales file) or Supplier (of the purchases file) of
// MasterFiles from its `entidades` row; nothing when the row is missing.
// A supplier also carries its province, telephone and e-mail when known.
void entidade_saft(EscritaSaft& x, db::Executor& c, int64_t id, bool fornecedor, bool autofacturado);

// The WithholdingTax entries of a document (invoices, receipts, purchases).
void retencoes_saft(EscritaSaft& x, db::Executor& c, int64_t documento_id);

// The Currency block of a document's totals (at indent 10), written only for
// a document in a currency other than AOA that holds its amount in it.
void moeda_saft(EscritaSaft& x, const std::string& moeda, const std::optional<int64_t>& total_moeda, double cambio);

// The NumberOfEntries, TotalDebit and TotalCredit that open a section.
void totais_seccao_saft(EscritaSaft& x, size_t entradas, int64_t debito, int64_t credito);

// "SAFT_AO_{prefixo}{nif}_{de}_{ate}.xml" with only the letters and digits
// of the NIF, so the name can never leave the export folder.
std::string nome_ficheiro_saft(std::string_view prefixo, std::string_view nif, std::string_view de,
                               std::string_view ate);

// Writes a new file in the folder through `escrever` (which returns the
// summary) into a provisional file of the folder, private from its first
// byte, given its name only once whole and never over a file that stands
// there (an earlier export of the same name stays, the new one takes
// " (2)"…): an export that fails or is killed leaves no file named like one
// (the provisional file goes at the next start). Adds `ficheiro` (the full
// path) to the summary. "Não foi possível gravar {}: {}" when the disk refuses.
Json gravar_saft(const std::filesystem::path& pasta, const std::string& nome,
                 const std::function<Json(std::ostream&)>& escrever);

// What earlier versions left of a SAF-T export cut short in the folder: the
// empty file that held the export's name and the half-written ".parcial".
void limpar_saft_interrompidos(const std::filesystem::path& pasta);

}  // namespace mercalo::saft
