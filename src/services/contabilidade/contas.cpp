/*
 * Keeps the account code that each accounting role posts to. The defaults are built in and only
 * overrides are stored, as one JSON text in the configuration; reading lays them over a copy of
 * the defaults. Because reading never removes a key, callers can look up any of the built-in roles
 * without testing for a miss. The journal and the settings methods share this same reading.
 */
#include <string>

#include "core/unicode.h"
#include "db/config.h"
#include "rpc/records/contabilidade.h"
#include "rpc/tabela.h"
#include "services/contabilidade/contabilidade.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kChaveContasContabilidade = "contabilidade.contas";

Json mapa_contas_json(const MapaContas& m) {
  Json r = Json::object();
  for (const auto& [chave, conta] : m) r[chave] = conta;
  return r;
}

}  // namespace

// Built once on first use and never changed, so the reference stays valid for the life of the
// program.
const MapaContas& contas_padrao() {
  static const MapaContas m = {
      {"clientes", "31.1.1"},         {"fornecedores", "32.1.1"},       {"caixa", "45.1"},
      {"bancos", "43.1"},             {"vendas_produtos", "61.1"},      {"vendas_servicos", "62.1"},
      {"compras", "21.1"},            {"iva_liquidado", "34.5.3"},      {"iva_dedutivel", "34.5.2"},
      {"retencoes_clientes", "34.1"}, {"retencoes_fornecedores", "34.3"}, {"fidelizacao", "37.9"},
  };
  return m;
}

bool conta_conhecida(std::string_view chave) { return contas_padrao().contains(chave); }

MapaContas ler_contas_contabilidade(db::Executor& c) {
  MapaContas m = contas_padrao();
  const Json guardado = ler_json_ou_nulo(db::ler_config(c, kChaveContasContabilidade));
  if (!guardado.is_object()) return m;
  // All values are checked before any is applied; otherwise a bad value found late would leave the
  // map half overlaid.
  for (const auto& [chave, valor] : guardado.items())
    if (!valor.is_string()) return m;
  for (const auto& [chave, valor] : guardado.items()) {
    // The view points into the parsed JSON, so the code is copied into the map while that is still
    // alive. A stored " 45.2 " takes effect as "45.2".
    const std::string_view conta = aparar_unicode(valor.get_ref<const std::string&>());
    if (!conta.empty()) m[chave] = std::string(conta);
  }
  return m;
}

// The lookup is dereferenced without a test, so the map must hold these three roles, as one from
// ler_contas_contabilidade does. The returned reference belongs to the map and lasts no longer
// than it.
const std::string& conta_do_modo(const MapaContas& contas, std::string_view modo) {
  const char* papel = modo == "NU" ? "caixa" : modo == "DE" ? "fidelizacao" : "bancos";
  return contas.find(papel)->second;
}

Json contabilidade_contas(EstadoApp& estado) {
  exigir_permissao(estado, "relatorios.ver");
  auto c = estado.pool.obter();
  return {{"contas", mapa_contas_json(ler_contas_contabilidade(c))}, {"padrao", mapa_contas_json(contas_padrao())}};
}

Json contabilidade_contas_guardar(EstadoApp& estado, const std::map<std::string, std::string>& mapa) {
  // Both checks come before the write: the answer is the map as shown, so a
  // caller who may not see it stores nothing either.
  exigir_permissao(estado, "sistema.configuracoes");
  exigir_permissao(estado, "relatorios.ver");
  // Unknown keys are dropped without an error. A role missing from the request loses its earlier
  // override and goes back to its default, because the whole stored text is replaced.
  Json guardar = Json::object();
  for (const auto& [chave, conta] : mapa)
    if (conta_conhecida(chave)) guardar[chave] = conta;
  db::gravar_config(estado.pool, kChaveContasContabilidade, json_compacto(guardar));
  // Reading back gives the map in force, so a blank code that was just stored is answered as the
  // default.
  return contabilidade_contas(estado);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_contabilidade_contas(Tabela& t) {
  t.adicionar("contabilidade.contas", sem_parametros(&servicos::contabilidade_contas));
  // The parameters are a free map of role to code, so they are read by their own function here.
  t.adicionar("contabilidade.contasGuardar", [](EstadoApp& e, const Json& p) {
    return servicos::contabilidade_contas_guardar(e, contabilidade::ler_mapa_contas(p));
  });
}

}  // namespace mercalo::rpc
