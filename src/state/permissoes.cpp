/*
 * Defines the permission names and the default profile lists, checks a caller's session against a
 * name, and works out the level and list a profile gets. Stored lists are JSON text:
 * lista_permissoes_a_gravar refuses unknown names on the way in, and permissoes_do_perfil drops
 * them on the way out, so a name missing from todas_permissoes is not granted there whatever the
 * database holds.
 */
#include "state/permissoes.h"

#include <algorithm>

#include "core/erro.h"
#include "core/json.h"

namespace mercalo {

const std::vector<std::string>& todas_permissoes() {
  static const std::vector<std::string> v = {
      "artigos.criar",        "artigos.editar",        "stock.entrada",          "stock.saida",
      "stock.transferencia",  "stock.inventario",      "vendas.fatura",          "vendas.fatura_recibo",
      "vendas.proforma",      "vendas.nota_credito",   "vendas.nota_debito",     "vendas.limite_credito",
      "vendas.documento_manual", "clientes",           "compras.fatura",         "fornecedores",
      "tesouraria.recibo",    "tesouraria.pagamento",  "tesouraria.fluxo",       "documentos.anular",
      "caixa.movimentos",     "caixa.ver_totais",      "pos.alterar_preco",      "pos.desconto",
      "pos.quantidade",       "pos.eliminar_linha",    "pos.suspenso",           "pos.fecho_caixa",
      "pos.relatorio",        "pos.config_posto",      "relatorios.ver",         "rh.funcionarios",
      "rh.processamento",     "oficina",               "escola",                 "sistema.saft",
      "sistema.backup",       "sistema.series",        "sistema.utilizadores",   "sistema.configuracoes",
      "sistema.tabelas",      "sistema.atualizacoes",  "sistema.fe",             "sistema.importar",
      "sistema.parametrizacao", "sistema.certificacao", "sistema.auditoria",     "tesouraria.regularizar",
      "rh.configuracao",      "sistema.api"};
  return v;
}

// Subtracted from the full list in permissoes_padrao, so a name added there goes to GESTOR by
// default unless it is added here too.
const std::vector<std::string>& excluidas_gestor() {
  static const std::vector<std::string> v = {"sistema.utilizadores", "sistema.configuracoes", "sistema.atualizacoes",
                                             "sistema.fe",           "sistema.importar",      "sistema.parametrizacao",
                                             "sistema.certificacao", "sistema.auditoria",     "rh.configuracao",
                                             "sistema.api"};
  return v;
}

const std::vector<std::string>& permissoes_base() {
  static const std::vector<std::string> v = {"vendas.fatura",  "vendas.fatura_recibo", "vendas.proforma",
                                             "clientes",       "tesouraria.recibo",    "escola",
                                             "pos.quantidade", "pos.eliminar_linha",   "pos.suspenso",
                                             "pos.fecho_caixa", "pos.relatorio"};
  return v;
}

bool tem_permissao(const std::vector<std::string>& lista, std::string_view nome) {
  return std::find(lista.begin(), lista.end(), nome) != lista.end();
}

// The check reads only the list in the session record, with no exception for ADMIN, and hands the
// record back so the caller need not fetch it again.
SessaoVerificada exigir_permissao(const EstadoApp& estado, std::string_view nome) {
  SessaoVerificada s = sessao_obrigatoria(estado);
  if (!tem_permissao(s->permissoes, nome)) throw Erro::sem_permissao();
  return s;
}

// GESTOR gets 50 names less 10, that is 40, in the same order; an unknown or empty code falls to
// the base list.
std::vector<std::string> permissoes_padrao(std::string_view codigo) {
  if (codigo == "ADMIN") return todas_permissoes();
  if (codigo == "GESTOR") {
    std::vector<std::string> r;
    for (const auto& p : todas_permissoes())
      if (!tem_permissao(excluidas_gestor(), p)) r.push_back(p);
    return r;
  }
  return permissoes_base();
}

std::optional<std::vector<std::string>> ler_lista_permissoes(const std::optional<std::string>& texto) {
  Json j = ler_json_ou_nulo(texto);
  if (!j.is_array()) return std::nullopt;
  std::vector<std::string> r;
  for (const auto& e : j) {
    // One element that is not text rejects the whole list, whereas an empty array is a valid list
    // of no permissions.
    if (!e.is_string()) return std::nullopt;
    r.push_back(e.get<std::string>());
  }
  return r;
}

std::optional<std::string> lista_permissoes_a_gravar(const std::optional<std::vector<std::string>>& permissoes) {
  if (!permissoes) return std::nullopt;
  for (const auto& p : *permissoes)
    if (!tem_permissao(todas_permissoes(), p)) throw erro_msg("Permissão desconhecida: " + p);
  // An empty list is still stored as an array, so it stays distinct from an absent one.
  return json_compacto(Json(*permissoes));
}

PermissoesPerfil permissoes_do_perfil(const db::Pool& pool, const std::string& codigo,
                                      const std::optional<std::string>& proprias) {
  std::optional<int64_t> nivel_linha;
  std::optional<std::string> lista_linha;
  bool tem_linha = false;
  try {
    auto c = pool.obter();
    auto st = c.consultar("SELECT nivel, permissoes FROM perfis WHERE codigo = ?", {codigo});
    if (st.passo()) {
      tem_linha = true;
      nivel_linha = st.inteiro(0);
      lista_linha = st.texto_opt(1);
    }
  } catch (const Erro&) {
    // The error may come after tem_linha was set but before the level was read; clearing it keeps
    // an empty nivel_linha from being dereferenced below.
    tem_linha = false;  // a database error counts as no row
  }
  uint8_t nivel;
  // Clamping before the cast turns a stored 256 into 3; the cast alone would wrap it to 0.
  if (tem_linha)
    nivel = uint8_t(std::clamp<int64_t>(*nivel_linha, 1, 3));
  else
    nivel = codigo == "ADMIN" ? 3 : codigo == "GESTOR" ? 2 : 1;
  // ADMIN ignores the stored level and both stored lists, so no saved data can take a permission
  // from it.
  if (codigo == "ADMIN") return {3, permissoes_padrao("ADMIN")};

  std::vector<std::string> escolhida;
  // The first readable list wins and replaces the others: the user's own, then the profile row's,
  // then the default. An own list of "[]" therefore gives no permissions, while an unreadable one
  // passes on to the row's.
  if (auto l = ler_lista_permissoes(proprias))
    escolhida = std::move(*l);
  else if (auto l2 = ler_lista_permissoes(lista_linha))
    escolhida = std::move(*l2);
  else
    escolhida = permissoes_padrao(codigo);
  std::vector<std::string> r;
  for (auto& p : escolhida)
    if (tem_permissao(todas_permissoes(), p)) r.push_back(std::move(p));
  return {nivel, std::move(r)};
}

}  // namespace mercalo
