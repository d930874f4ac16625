/*
 * Manages the access profiles that users point to by code, for callers who hold the permission
 * over users. Saving without a code creates a profile, whose code is derived from its name and
 * numbered if already taken; saving with a code changes an existing one. Profiles marked sistema
 * keep their name and level and cannot be deleted, and ADMIN cannot be changed at all. Saving and
 * deleting both leave an audit line.
 */
#include "services/acesso/perfis.h"

#include <algorithm>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The code character of one character of the upper-cased name: an ASCII
// letter or digit, a Portuguese vowel or "Ç" without its accent, or "_".
char para_codigo(char32_t c) {
  // Only ASCII passes directly; sem_acento_pt gives 0 for a character it has no plain letter for,
  // and that becomes "_".
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  const char a = sem_acento_pt(c);
  return a ? a : '_';
}

void auditar_perfil(const EstadoApp& estado, const std::string& detalhe) {
  auditoria::gravar_auditoria(estado.pool, auditoria::linha_do_chamador(estado, "PERFIL", detalhe));
}

// The base is tried first, then base_2, base_3 and so on. The suffix is added after the cut to 20
// characters, so a numbered code can be longer than that.
std::string codigo_livre(const EstadoApp& estado, const std::string& base) {
  auto livre = [&](const std::string& c) {
    return estado.pool.obter().inteiro("SELECT COUNT(*) FROM perfis WHERE codigo = ?", {c}).value_or(0) == 0;
  };
  if (livre(base)) return base;
  for (int n = 2;; ++n)
    if (std::string c = base + "_" + std::to_string(n); livre(c)) return c;
}

}  // namespace

std::string codigo_base_perfil(std::string_view nome) {
  const std::string t = maiusculas_unicode(aparar_unicode(nome));
  std::string codigo;
  // ler_caracter_utf8 sets n to the bytes it consumed, which moves i to the next character. "
  // Caixa (noite) " is trimmed and upper-cased to "CAIXA (NOITE)", turns into "CAIXA__NOITE_" and
  // ends as "CAIXA__NOITE".
  for (size_t i = 0, n = 0; i < t.size(); i += n) codigo += para_codigo(ler_caracter_utf8(t, i, n));
  size_t ini = codigo.find_first_not_of('_');
  if (ini == std::string::npos) return "PERFIL";
  codigo = codigo.substr(ini, codigo.find_last_not_of('_') - ini + 1);
  return codigo.substr(0, 20);
}

Json perfis_listar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.utilizadores");
  // The count is a subquery, so a profile without users is still listed, with 0.
  Json linhas = estado.pool.obter().linhas(
      "SELECT p.*, (SELECT COUNT(*) FROM utilizadores u WHERE u.perfil = p.codigo) AS utilizadores FROM perfis p "
      "ORDER BY p.sistema DESC, p.nivel DESC, p.descricao");
  Json r = Json::array();
  for (const Json& l : linhas) {
    const std::string codigo = l.value("codigo", "");
    // "personalizado" only says whether the row has a list of its own. "permissoes" comes from
    // permissoes_do_perfil instead of the raw column, so it is filled in for rows where that
    // column is NULL too.
    r.push_back({{"codigo", codigo},
                 {"descricao", l["descricao"]},
                 {"nivel", l["nivel"]},
                 {"sistema", l["sistema"] == 1},
                 {"personalizado", !l["permissoes"].is_null()},
                 {"permissoes", permissoes_do_perfil(estado.pool, codigo, std::nullopt).permissoes},
                 {"utilizadores", l["utilizadores"]}});
  }
  return r;
}

Json perfis_guardar(EstadoApp& estado, const rpc::perfis::PerfilIn& in) {
  exigir_permissao(estado, "sistema.utilizadores");
  const std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("Indique o nome do perfil.");
  // Only levels 1 and 2 are stored: 0 becomes 1 and 5 becomes 2.
  const int64_t nivel = in.nivel < 2 ? 1 : 2;
  const std::optional<std::string> lista = lista_permissoes_a_gravar(in.permissoes);
  const std::string codigo_dado(in.codigo ? aparar_unicode(*in.codigo) : std::string_view{});
  std::string codigo;
  if (!codigo_dado.empty()) {
    codigo = codigo_dado;
    if (codigo == "ADMIN") throw erro_msg("O perfil Administrador tem sempre todas as permissões.");
    auto sistema = estado.pool.obter().inteiro("SELECT sistema FROM perfis WHERE codigo = ?", {codigo});
    if (!sistema) throw erro_msg("Perfil não encontrado.");
    // For a sistema profile the name and level sent are ignored, and a missing list writes NULL,
    // which perfis_listar shows as not customised. For the others a missing list becomes "[]", no
    // permissions, so their column is not set to NULL.
    if (*sistema == 1)
      estado.pool.obter().executar("UPDATE perfis SET permissoes = ? WHERE codigo = ?", {lista, codigo});
    else
      estado.pool.obter().executar("UPDATE perfis SET descricao = ?, nivel = ?, permissoes = ? WHERE codigo = ?",
                                   {descricao, nivel, lista.value_or("[]"), codigo});
  } else {
    // A new profile saved without a list starts with a copy of the default permissions of CAIXA,
    // fixed at this moment.
    codigo = codigo_livre(estado, codigo_base_perfil(descricao));
    estado.pool.obter().executar(
        "INSERT INTO perfis (codigo, descricao, nivel, permissoes, sistema) VALUES (?, ?, ?, ?, 0)",
        {codigo, descricao, nivel, lista.value_or(json_compacto(Json(permissoes_padrao("CAIXA"))))});
  }
  auditar_perfil(estado, "Perfil " + codigo + " guardado");
  return {{"codigo", codigo}};
}

Json perfis_eliminar(EstadoApp& estado, const rpc::perfis::CodigoIn& in) {
  exigir_permissao(estado, "sistema.utilizadores");
  auto sistema = estado.pool.obter().inteiro("SELECT sistema FROM perfis WHERE codigo = ?", {in.codigo});
  if (!sistema) throw erro_msg("Perfil não encontrado.");
  if (*sistema == 1) throw erro_msg("Os perfis de origem não se eliminam.");
  // Users refer to the profile by its code, so deleting one in use would leave them pointing at a
  // missing row.
  int64_t n =
      estado.pool.obter().inteiro("SELECT COUNT(*) FROM utilizadores WHERE perfil = ?", {in.codigo}).value_or(0);
  if (n > 0)
    throw erro_msg(std::to_string(n) + " utilizador(es) usam este perfil: mude-lhes o perfil antes de o eliminar.");
  estado.pool.obter().executar("DELETE FROM perfis WHERE codigo = ?", {in.codigo});
  auditar_perfil(estado, "Perfil " + in.codigo + " eliminado");
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_perfis(Tabela& t) {
  t.adicionar("perfis.listar", sem_parametros(&servicos::perfis_listar));
  t.adicionar("perfis.guardar", com_registo(&servicos::perfis_guardar));
  t.adicionar("perfis.eliminar", com_registo(&servicos::perfis_eliminar));
}

}  // namespace mercalo::rpc
