// What the EMITIR audit row keeps of the document it issued (its "depois"):
// the row id, the dates, the totals, the withholdings, the settlements, a
// digest of the lines, the customer as the document names it, the currency
// and its rate, the payments, the number of the document it refers to, the
// cash session it was issued in, the credits it used, what a credit note
// refunded from the till and gave back in loyalty points, the rows of the
// points' journal it wrote and, for a document
// of the SAF-T sales file, the digest of what the file prints for it
// (services/saft/resumo.h). The
// audit log is sealed, so the check of the signature chain compares each
// stored document with its row and names what was changed afterwards, even
// with the protection triggers dropped and put back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::emissao {

// The digest of a document's lines, fed one by one in line order.
class ResumoLinhas {
 public:
  void juntar(int64_t linha, std::optional<int64_t> artigo_id, std::string_view descricao, double quantidade,
              int64_t preco_unitario, double desconto_pct, double taxa_iva_pct, int64_t valor_liquido,
              int64_t valor_iva, int64_t total);
  // SHA-256 of what was fed, in hexadecimal.
  std::string hex() const;

 private:
  std::string texto_;
};

// A document as issued, or as it stands now.
struct RegistoDocumento {
  int64_t id = 0;
  std::string data_emissao, data_hora;
  int64_t total = 0, total_liquido = 0, total_iva = 0, total_retencao = 0;
  int64_t total_bruto = 0, total_desconto = 0;
  Json retencoes = Json::array();    // [{"codigo", "valor"}] in the order written
  Json liquidacoes = Json::array();  // [{"documento_id", "valor"}] in the order written
  std::string linhas;                // ResumoLinhas::hex
  std::string entidade_nif, entidade_nome;
  std::optional<std::string> entidade_endereco, entidade_localidade;
  std::string moeda = "AOA";
  double cambio = 1;
  Json pagamentos = Json::array();        // pagamento_do_registo() of each, in the order written
  std::optional<std::string> doc_origem;  // numero_doc of the document referred to
  std::optional<std::string> saft;        // resumo_saft_do_documento, for a document of the sales file
  std::optional<int64_t> caixa_sessao_id;  // the cash session it was issued in, if any
  // What the issue moved beyond the document itself, for the reconciliation
  // of balances (services/saft/integridade_saldos), which counts a settling
  // row only when this record holds it; diferencas_do_emitido leaves them
  // out. The credits it used, [{"credito_id", "valor"}] in the order
  // written; of a credit note, what it refunded from the till and the money
  // value of the loyalty points it gave back; the rows of the points'
  // journal it wrote (fidelizacao_pontos.h, movimento_registado).
  Json creditos = Json::array();
  int64_t devolvido_em_caixa = 0, pontos_devolvidos = 0;
  Json pontos = Json::array();
};

// One payment as the record keeps it: {"modo", "valor"} and, for foreign
// cash, {"moeda", "valor_moeda", "cambio"}.
Json pagamento_do_registo(std::string_view modo, int64_t valor, const std::optional<std::string>& moeda,
                          int64_t valor_moeda, double cambio);

// The "depois" text of the EMITIR row.
std::string texto_do_registo(const RegistoDocumento& r);

// What the document now holds that differs from its EMITIR row's "depois",
// one sentence each. A row written before a field was kept (or before any
// was) holds fewer: only what it holds is compared.
std::vector<std::string> diferencas_do_emitido(const RegistoDocumento& atual, std::string_view depois);

// Whether the "depois" keeps the SAF-T digest, so the check makes it again.
bool guarda_resumo_saft(std::string_view depois);

}  // namespace mercalo::emissao
