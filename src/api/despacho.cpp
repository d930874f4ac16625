/*
 * Binds each method and path of the API to its permission and handler, and dispatches requests
 * over that table. The dispatcher walks the rows in order, and the first one with a handler, the
 * request's method and a matching pattern settles the answer: its permission is tested, then its
 * handler runs. A refusal is an ordinary response, and an Erro thrown by the handler is turned
 * into one. The table is built once and shared by its callers as a const reference.
 */
#include "api/despacho.h"

#include "api/chaves.h"
#include "api/escritas.h"
#include "api/gerais.h"
#include "api/leituras.h"
#include "core/erro.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

using PermissaoDaRota = std::optional<std::string_view>;
// Such a row reaches its handler without a permission test here; a handler that needs one must
// make it itself.
constexpr PermissaoDaRota kRotaSemPermissao = std::nullopt;

}  // namespace

// Order matters where two patterns fit the same path: /artigos/codigo/foto matches both
// /artigos/codigo/{codigo} and /artigos/{id}/foto, and the first row takes it with "foto" as the
// code.
const std::vector<RotaApi>& rotas_api() {
  static const std::vector<RotaApi> t = {
      {"GET", "/saude", kRotaSemPermissao, nullptr},
      {"GET", "/openapi.json", kRotaSemPermissao, nullptr},
      {"GET", "/", kRotaSemPermissao, rota_servico},
      {"GET", "/tabelas", kRotaSemPermissao, rota_tabelas},
      {"GET", "/artigos", PermissaoDaRota("api.artigos"), rota_artigos},
      {"POST", "/artigos", PermissaoDaRota("artigos.criar"), rota_criar_artigo},
      {"GET", "/artigos/codigo/{codigo}", PermissaoDaRota("api.artigos"), rota_artigo_por_codigo},
      {"GET", "/artigos/{id}", PermissaoDaRota("api.artigos"), rota_um_artigo},
      {"GET", "/artigos/{id}/foto", PermissaoDaRota("api.artigos"), rota_foto_do_artigo},
      {"PUT", "/artigos/{id}", PermissaoDaRota("artigos.editar"), rota_alterar_artigo},
      {"PATCH", "/artigos/{id}", PermissaoDaRota("artigos.editar"), rota_alterar_artigo},
      {"GET", "/stock", PermissaoDaRota("api.stock"), rota_stock},
      {"GET", "/stock/movimentos", PermissaoDaRota("api.stock"), rota_movimentos_stock},
      {"GET", "/clientes", PermissaoDaRota("api.entidades"), rota_entidades},
      {"POST", "/clientes", PermissaoDaRota("clientes"), rota_criar_entidade},
      {"GET", "/clientes/{id}", PermissaoDaRota("api.entidades"), rota_uma_entidade},
      {"PUT", "/clientes/{id}", PermissaoDaRota("clientes"), rota_alterar_entidade},
      {"PATCH", "/clientes/{id}", PermissaoDaRota("clientes"), rota_alterar_entidade},
      {"GET", "/clientes/{id}/pendentes", PermissaoDaRota("api.entidades"), rota_pendentes},
      {"GET", "/fornecedores", PermissaoDaRota("api.entidades"), rota_entidades},
      {"POST", "/fornecedores", PermissaoDaRota("fornecedores"), rota_criar_entidade},
      {"GET", "/fornecedores/{id}", PermissaoDaRota("api.entidades"), rota_uma_entidade},
      {"PUT", "/fornecedores/{id}", PermissaoDaRota("fornecedores"), rota_alterar_entidade},
      {"PATCH", "/fornecedores/{id}", PermissaoDaRota("fornecedores"), rota_alterar_entidade},
      {"GET", "/fornecedores/{id}/pendentes", PermissaoDaRota("api.entidades"), rota_pendentes},
      {"GET", "/documentos", PermissaoDaRota("api.documentos"), rota_documentos},
      // The permission depends on the document type: the handler tests it.
      {"POST", "/documentos", kRotaSemPermissao, rota_emitir_documento},
      {"GET", "/documentos/{id}", PermissaoDaRota("api.documentos"), rota_um_documento},
      {"POST", "/documentos/{id}/anular", PermissaoDaRota("documentos.anular"), rota_anular_documento},
      {"GET", "/relatorios/vendas", PermissaoDaRota("relatorios.ver"), rota_relatorio_vendas},
      {"GET", "/relatorios/sintese", PermissaoDaRota("relatorios.ver"), rota_relatorio_sintese},
      {"GET", "/relatorios/stock", PermissaoDaRota("relatorios.ver"), rota_relatorio_stock},
      {"GET", "/saft", PermissaoDaRota("sistema.saft"), rota_saft},
  };
  return t;
}

bool padrao_serve(std::string_view padrao, const std::vector<std::string>& segmentos) {
  auto partes = pedacos_do_caminho(padrao);
  if (partes.size() != segmentos.size()) return false;
  for (size_t i = 0; i < partes.size(); ++i) {
    // The size test comes first because front() and back() are undefined on an empty string.
    bool parametro = partes[i].size() >= 2 && partes[i].front() == '{' && partes[i].back() == '}';
    if (!parametro && partes[i] != segmentos[i]) return false;
  }
  return true;
}

// The result is inverted for early returns: an empty optional means allowed, a value is the
// refusal to send back.
std::optional<RespostaApi> exigir_permissao_api(const std::vector<std::string>& permissoes, std::string_view nome) {
  if (tem_permissao(permissoes, nome)) return std::nullopt;
  // A name absent from the catalogue has no description, so the message shows the name twice.
  const PermissaoApi* p = permissao_api(nome);
  return resposta_erro(403, "sem_permissao",
                       "Sem permissão: «" + std::string(p ? p->descricao : nome) + "» (" + std::string(nome) +
                           "). Dê-a à chave e ao utilizador em nome de quem ela age.");
}

RespostaApi executar_rota_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                              const std::vector<std::string>& segmentos) {
  for (const auto& rota : rotas_api()) {
    // Rows with a null handler are skipped, so GET /saude would end in the 405 below if it came
    // this far.
    if (!rota.funcao || rota.metodo != pedido.metodo || !padrao_serve(rota.padrao, segmentos)) continue;
    if (rota.permissao)
      if (auto recusa = exigir_permissao_api(chamada.permissoes, *rota.permissao)) return std::move(*recusa);
    try {
      return rota.funcao(estado, chamada, pedido, segmentos);
    } catch (const Erro& e) {
      // Only Erro is converted; exceptions of other types pass through to the caller.
      return resposta_erro_api(e);
    }
  }
  // A path that is in no row also ends here, so telling an unknown path from an unsupported method
  // has to happen before this call.
  return resposta_erro(405, "metodo_nao_permitido",
                       "O método " + pedido.metodo + " não é aceite em " + pedido.caminho + ".");
}

}  // namespace mercalo::api
