/*
 * Looks up what a call changes, from its method name and, for two methods, its parameters.
 * alvo_auditoria tries three sources in turn: the list of configuration methods, the methods that
 * name their table in a parameter, and the fixed table of the rest. A method found in none of them
 * gives no target. Nothing is written here, and the shared tables are constant, so no state passes
 * from one call to the next.
 */
#include "rpc/auditados.h"

#include <unordered_map>

namespace mercalo::rpc {

namespace {

// The views point at string literals, which live for the whole program, so a row owns no memory.
// An empty acao stands for no fixed action.
struct Alvo {
  std::string_view entidade, coluna, campo_id, acao;
};

// Built once, on the first call, and shared by reference afterwards. Keys must be unique: a second
// row with the same method name would be dropped without an error.
const std::unordered_map<std::string_view, Alvo>& registos() {
  static const std::unordered_map<std::string_view, Alvo> m = {
      {"api.chaveCriar", {"api_chaves", "id", "id", ""}},
      {"api.chaveGuardar", {"api_chaves", "id", "id", ""}},
      {"api.chaveRenovar", {"api_chaves", "id", "id", ""}},
      {"api.chaveRevogar", {"api_chaves", "id", "id", "REVOGAR"}},
      {"api.webhookApagar", {"api_webhooks", "id", "id", "ELIMINAR"}},
      {"api.webhookGuardar", {"api_webhooks", "id", "id", ""}},
      {"api.webhookSegredo", {"api_webhooks", "id", "id", ""}},
      {"artigos.eliminar", {"artigos", "id", "id", "ELIMINAR"}},
      {"artigos.guardar", {"artigos", "id", "id", ""}},
      {"contas.regularizacaoAnular", {"cc_regularizacoes", "id", "id", "ANULAR"}},
      {"documentos.anular", {"documentos", "id", "id", "ANULAR"}},
      {"empresa.guardar", {"empresa", "id", "", ""}},
      {"entidades.eliminar", {"entidades", "id", "id", "ELIMINAR"}},
      {"entidades.enderecoGuardar", {"entidade_enderecos", "id", "id", ""}},
      {"entidades.guardar", {"entidades", "id", "id", ""}},
      {"moedas.guardar", {"moedas", "codigo", "codigo", ""}},
      {"oficina.ordemEstado", {"of_ordens", "id", "id", ""}},
      {"oficina.ordemGuardar", {"of_ordens", "id", "id", ""}},
      {"oficina.viaturaGuardar", {"of_viaturas", "id", "id", ""}},
      {"parametros.modoGuardar", {"modos_pagamento", "codigo", "codigo", ""}},
      {"parametros.tipoGuardar", {"tipos_documento", "codigo", "codigo", ""}},
      {"perfis.eliminar", {"perfis", "codigo", "codigo", "ELIMINAR"}},
      {"perfis.guardar", {"perfis", "codigo", "codigo", ""}},
      {"posto.guardar", {"postos", "id", "id", ""}},
      {"promocoes.cupaoGuardar", {"cupoes", "id", "id", ""}},
      {"promocoes.regraGuardar", {"promocao_regras", "id", "id", ""}},
      {"rh.funcionarioGuardar", {"funcionarios", "id", "id", ""}},
      {"series.eliminar", {"series", "id", "id", "ELIMINAR"}},
      {"series.guardar", {"series", "id", "id", ""}},
      {"tesouraria.anular", {"movimentos_tesouraria", "id", "id", "ANULAR"}},
      {"tesouraria.centroGuardar", {"centros_custo", "id", "id", ""}},
      {"tesouraria.contaGuardar", {"contas", "id", "id", ""}},
      {"utilizadores.guardar", {"utilizadores", "id", "id", ""}},
  };
  return m;
}

// All of these share one target in alvo_auditoria, with an empty campo_id, so adding a name here
// is enough to give a method that target.
constexpr std::string_view kConfiguracao[] = {
    "seguranca.guardar",    "parametros.opcoesGuardar", "fidelizacao.configGuardar", "email.configGuardar",
    "fe.guardar",           "aparencia.guardar",        "rh.configGuardar",          "atualizacao.guardar",
    "sistema.copiasGuardar", "internet.guardar",        "rede.guardar",              "relatorios.irtCGuardar",
    "contabilidade.contasGuardar", "ramo.definir",      "modo.definir",              "api.guardar",
    "web.activar",          "web.activarProprio",       "web.desactivar"};

// Tables a parameter `tabela` may name, per method.
std::optional<std::string> tabela_escolhida(std::string_view metodo, const Json& params) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find("tabela");
  if (it == params.end() || !it->is_string()) return std::nullopt;
  const auto& t = it->get_ref<const std::string&>();
  // Each word is valid for one method only: funcoes under tabela.guardar gives none. The result is
  // the table's name, so taxas becomes taxas_iva while familias passes unchanged.
  if (metodo == "tabela.guardar") {
    if (t == "taxas") return "taxas_iva";
    if (t == "familias" || t == "unidades" || t == "armazens" || t == "subfamilias") return t;
  } else {
    if (t == "funcoes") return "rh_funcoes";
    if (t == "categorias") return "rh_categorias";
    if (t == "departamentos") return "rh_departamentos";
  }
  return std::nullopt;
}

}  // namespace

std::optional<auditoria::AlvoAuditoria> alvo_auditoria(std::string_view metodo, const Json& params) {
  for (auto m : kConfiguracao)
    if (m == metodo) return auditoria::AlvoAuditoria{"config", "chave", "", std::nullopt};
  if (metodo == "tabela.guardar" || metodo == "rh.tabelaGuardar") {
    auto t = tabela_escolhida(metodo, params);
    // A table outside the list gives no target, so text from the parameters reaches the result
    // only when it matches a known word.
    if (!t) return std::nullopt;
    return auditoria::AlvoAuditoria{*t, "id", "id", std::nullopt};
  }
  auto it = registos().find(metodo);
  if (it == registos().end()) return std::nullopt;
  const Alvo& a = it->second;
  // The views are copied into owned strings. An empty acao becomes none: artigos.guardar carries
  // no action, artigos.eliminar carries ELIMINAR.
  return auditoria::AlvoAuditoria{std::string(a.entidade), std::string(a.coluna), std::string(a.campo_id),
                                  a.acao.empty() ? std::nullopt : std::optional<std::string>(a.acao)};
}

}  // namespace mercalo::rpc
