#include "api/despacho.h"

#include "api/chaves.h"
#include "core/erro.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

using PermissaoDaRota = std::optional<std::string_view>;
constexpr PermissaoDaRota kRotaSemPermissao = std::nullopt;

}  // namespace

const std::vector<RotaApi>& rotas_api() {
  static const std::vector<RotaApi> t = {
      {"GET", "/saude", kRotaSemPermissao, nullptr},
      {"GET", "/openapi.json", kRotaSemPermissao, nullptr},
      {"GET", "/", kRotaSemPermissao, nullptr},
      {"GET", "/tabelas", kRotaSemPermissao, nullptr},
      {"GET", "/artigos", PermissaoDaRota("api.artigos"), nullptr},
      {"POST", "/artigos", PermissaoDaRota("artigos.criar"), nullptr},
      {"GET", "/artigos/codigo/{codigo}", PermissaoDaRota("api.artigos"), nullptr},
      {"GET", "/artigos/{id}", PermissaoDaRota("api.artigos"), nullptr},
      {"GET", "/artigos/{id}/foto", PermissaoDaRota("api.artigos"), nullptr},
      {"PUT", "/artigos/{id}", PermissaoDaRota("artigos.editar"), nullptr},
      {"PATCH", "/artigos/{id}", PermissaoDaRota("artigos.editar"), nullptr},
      {"GET", "/stock", PermissaoDaRota("api.stock"), nullptr},
      {"GET", "/stock/movimentos", PermissaoDaRota("api.stock"), nullptr},
      {"GET", "/clientes", PermissaoDaRota("api.entidades"), nullptr},
      {"POST", "/clientes", PermissaoDaRota("clientes"), nullptr},
      {"GET", "/clientes/{id}", PermissaoDaRota("api.entidades"), nullptr},
      {"PUT", "/clientes/{id}", PermissaoDaRota("clientes"), nullptr},
      {"PATCH", "/clientes/{id}", PermissaoDaRota("clientes"), nullptr},
      {"GET", "/clientes/{id}/pendentes", PermissaoDaRota("api.entidades"), nullptr},
      {"GET", "/fornecedores", PermissaoDaRota("api.entidades"), nullptr},
      {"POST", "/fornecedores", PermissaoDaRota("fornecedores"), nullptr},
      {"GET", "/fornecedores/{id}", PermissaoDaRota("api.entidades"), nullptr},
      {"PUT", "/fornecedores/{id}", PermissaoDaRota("fornecedores"), nullptr},
      {"PATCH", "/fornecedores/{id}", PermissaoDaRota("fornecedores"), nullptr},
      {"GET", "/fornecedores/{id}/pendentes", PermissaoDaRota("api.entidades"), nullptr},
      {"GET", "/documentos", PermissaoDaRota("api.documentos"), nullptr},
      // The permission depends on the document type: the handler tests it.
      {"POST", "/documentos", kRotaSemPermissao, nullptr},
      {"GET", "/documentos/{id}", PermissaoDaRota("api.documentos"), nullptr},
      {"POST", "/documentos/{id}/anular", PermissaoDaRota("documentos.anular"), nullptr},
      {"GET", "/relatorios/vendas", PermissaoDaRota("relatorios.ver"), nullptr},
      {"GET", "/relatorios/sintese", PermissaoDaRota("relatorios.ver"), nullptr},
      {"GET", "/relatorios/stock", PermissaoDaRota("relatorios.ver"), nullptr},
      {"GET", "/saft", PermissaoDaRota("sistema.saft"), nullptr},
  };
  return t;
}

bool padrao_serve(std::string_view padrao, const std::vector<std::string>& segmentos) {
  auto partes = pedacos_do_caminho(padrao);
  if (partes.size() != segmentos.size()) return false;
  for (size_t i = 0; i < partes.size(); ++i) {
    bool parametro = partes[i].size() >= 2 && partes[i].front() == '{' && partes[i].back() == '}';
    if (!parametro && partes[i] != segmentos[i]) return false;
  }
  return true;
}

std::optional<RespostaApi> exigir_permissao_api(const std::vector<std::string>& permissoes, std::string_view nome) {
  if (tem_permissao(permissoes, nome)) return std::nullopt;
  const PermissaoApi* p = permissao_api(nome);
  return resposta_erro(403, "sem_permissao",
                       "Sem permissão: «" + std::string(p ? p->descricao : nome) + "» (" + std::string(nome) +
                           "). Dê-a à chave e ao utilizador em nome de quem ela age.");
}

RespostaApi executar_rota_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                              const std::vector<std::string>& segmentos) {
  for (const auto& rota : rotas_api()) {
    if (!rota.funcao || rota.metodo != pedido.metodo || !padrao_serve(rota.padrao, segmentos)) continue;
    if (rota.permissao)
      if (auto recusa = exigir_permissao_api(chamada.permissoes, *rota.permissao)) return std::move(*recusa);
    try {
      return rota.funcao(estado, chamada, pedido, segmentos);
    } catch (const Erro& e) {
      return resposta_erro_api(e);
    }
  }
  return resposta_erro(405, "metodo_nao_permitido",
                       "O método " + pedido.metodo + " não é aceite em " + pedido.caminho + ".");
}

}  // namespace mercalo::api
