// Everything one document issue works out, stage by stage, before it writes:
// the request, who issues it and where, the type, the entity snapshot, the
// priced lines and totals, the payments and settlements, and the series.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agt/cadeia.h"
#include "agt/rsa.h"
#include "rpc/records/documentos.h"
#include "services/catalogo/promocoes_preco.h"
#include "services/documentos/emissao/creditaveis.h"
#include "services/documentos/emissao/pagamentos.h"
#include "services/documentos/emissao/textos.h"
#include "services/documentos/emissao/tipo_documento.h"
#include "state/posto.h"

namespace mercalo::emissao {

// The customer or supplier as the document keeps it; internal stock
// documents carry the company's name and tax number and no id.
struct EntidadeDoc {
  std::optional<int64_t> id;
  std::string nome;
  std::string nif;
  std::optional<std::string> endereco;
  std::optional<std::string> localidade;
  int64_t nivel_preco = 1;
  double desconto = 0;  // the entity's habitual discount, percent
};

// The document an issue refers to.
struct OrigemDoc {
  int64_t id = 0;
  std::string numero_doc;
  std::string tipo_codigo;
  int64_t entidade_id = 1;  // NULL counts as the final consumer
  int64_t valor_pendente = 0;
  int64_t total = 0;
  bool pago_no_acto = false;
  std::string classe;
  std::string grupo;
  bool credito = false;
};

// A component of a kit article.
struct Componente {
  int64_t artigo_id = 0;
  double quantidade = 0;  // per unit of the kit
  bool permite_negativo = false;
  bool controla_stock = false;
};

// A request line once priced.
struct LinhaPrecificada {
  int64_t artigo_id = 0;
  std::string referencia;
  std::string descricao;
  std::optional<std::string> unidade;
  double quantidade = 0;
  int64_t preco_unitario = 0;
  std::optional<int64_t> pvp_unitario;
  double desconto_pct = 0;
  int64_t valor_desconto = 0;
  std::optional<int64_t> taxa_iva_id;
  double taxa_iva_pct = 0;
  std::optional<std::string> motivo_isencao;
  int64_t valor_liquido = 0;
  int64_t valor_iva = 0;
  int64_t total = 0;
  int64_t custo = 0;         // the article's average cost at issue
  int64_t parte_custos = 0;  // share of the extra purchase costs
  bool move_stock = false;
  bool permite_negativo = false;
  bool controla_lote = false;
  bool composto = false;
  std::vector<Componente> componentes;
  std::optional<std::string> lote;
  std::optional<std::string> validade;
};

// The refusal of a document sum past the money bounds.
inline constexpr std::string_view kTotalInvalido = "Total do documento inválido.";

struct TotaisDoc {
  int64_t bruto = 0;
  int64_t desconto = 0;
  int64_t liquido = 0;
  int64_t iva = 0;
  int64_t total = 0;
  std::optional<int64_t> total_moeda;  // in cêntimos of a foreign currency
};

struct Liquidacao {
  int64_t documento_id = 0;
  int64_t valor = 0;
};

struct RetencaoDoc {
  std::string codigo;
  std::string descricao;
  double percentagem = 0;
  int64_t base = 0;
  int64_t valor = 0;
};

struct UsoCredito {
  int64_t credito_id = 0;
  int64_t valor = 0;
};

struct Emissao {
  explicit Emissao(const rpc::documentos::EmitirIn& p) : pedido(p) {}
  const rpc::documentos::EmitirIn& pedido;

  // Who, where and when.
  int64_t utilizador_id = 0;
  Posto posto;
  std::optional<int64_t> api_chave_id;
  agt::ChaveRsa chave;
  std::string versao_chave;
  TipoDoc tipo;
  std::string data_hora;
  std::string hoje;
  std::string data_emissao;
  int64_t armazem_id = 1;
  std::optional<std::string> manual_numero;  // the paper number of a recovered document

  // Request checks.
  std::optional<int64_t> vendedor_id;
  std::string moeda = "AOA";
  double cambio = 1;
  EntidadeDoc entidade;
  std::optional<std::string> deducao_tipo;
  std::optional<OrigemDoc> origem;
  std::optional<Creditaveis> creditaveis;  // credit notes only

  // Lines and totals.
  std::optional<std::string> cupao;  // trimmed, as typed
  std::optional<servicos::CupaoValido> cupao_valido;
  double global_pct = 0;
  int64_t global_valor = 0;
  std::vector<LinhaPrecificada> linhas;
  std::vector<CustoPedido> custos;
  std::optional<int64_t> autorizado_por;
  TotaisDoc totais;

  // Settlements, withholdings and payments.
  std::vector<Liquidacao> liquidacoes;
  int64_t base_liquida = 0;  // the settled documents' net and VAT, in proportion
  int64_t base_iva = 0;
  std::vector<RetencaoDoc> retencoes;
  int64_t total_retencao = 0;
  int64_t valor_devido = 0;
  Pagamentos pagamentos;
  std::vector<UsoCredito> creditos;
  int64_t valor_entregue = 0;
  int64_t troco = 0;
  int64_t pontos_valor = 0;
  int64_t valor_pendente = 0;

  // Series and number.
  std::string serie;
  agt::Numeracao numeracao;
  std::optional<int64_t> caixa_sessao_id;
  int64_t documento_id = 0;

  bool e_recibo() const { return tipo.classe == "RECIBO" || tipo.classe == "PAGAMENTO"; }
  bool e_adiantamento() const { return tipo.classe == "ADIANTAMENTO"; }
  bool manual() const { return pedido.manual.has_value(); }
  // An identified customer or supplier (not the final consumer, not internal).
  bool entidade_identificada() const { return entidade.id && *entidade.id != 1; }
};

}  // namespace mercalo::emissao
