#include "services/acesso/perfis.h"

#include <algorithm>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

char32_t ler_caracter(std::string_view s, size_t i, size_t& n) {
  unsigned char c = s[i];
  n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (n == 1 || i + n > s.size()) {
    n = 1;
    return c;
  }
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// How many characters the upper case of a character has when that is more
// than one and none of them is a letter kept in a code (Greek and Armenian).
size_t maiusculas_compostas(char32_t c) {
  static constexpr char32_t tres[] = {0x390,  0x3B0,  0x1F52, 0x1F54, 0x1F56, 0x1FB7, 0x1FC7,
                                      0x1FD2, 0x1FD3, 0x1FD7, 0x1FE2, 0x1FE3, 0x1FE7, 0x1FF7};
  static constexpr char32_t dois[] = {0x587,  0x1F50, 0x1FB2, 0x1FB3, 0x1FB4, 0x1FB6, 0x1FBC, 0x1FC2, 0x1FC3, 0x1FC4,
                                      0x1FC6, 0x1FCC, 0x1FD6, 0x1FE4, 0x1FE6, 0x1FF2, 0x1FF3, 0x1FF4, 0x1FF6, 0x1FFC};
  if (std::ranges::find(tres, c) != std::end(tres)) return 3;
  if (std::ranges::find(dois, c) != std::end(dois)) return 2;
  if ((c >= 0x1F80 && c <= 0x1FAF) || (c >= 0xFB13 && c <= 0xFB17)) return 2;
  return 1;
}

// The code characters of one character of the name: its upper case (with the
// mappings that give more than one character) with each character an ASCII
// letter or digit, a Portuguese vowel or "Ç" without its accent, or "_".
std::string para_codigo(char32_t c) {
  if (c < 0x80) {
    char a = static_cast<char>(c);
    if (a >= 'a' && a <= 'z') return std::string(1, static_cast<char>(a - 32));
    if ((a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9')) return std::string(1, a);
    return "_";
  }
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;  // Latin-1 lower case
  static constexpr std::pair<char32_t, const char*> mapa[] = {
      {0xC0, "A"},    {0xC1, "A"},     {0xC2, "A"},     {0xC3, "A"},    {0xC7, "C"},    {0xC9, "E"},
      {0xCA, "E"},    {0xCD, "I"},     {0xD3, "O"},     {0xD4, "O"},    {0xD5, "O"},    {0xDA, "U"},
      {0xDF, "SS"},   {0x131, "I"},    {0x17F, "S"},    {0x149, "_N"},  {0x1F0, "J_"},  {0x1E96, "H_"},
      {0x1E97, "T_"}, {0x1E98, "W_"},  {0x1E99, "Y_"},  {0x1E9A, "A_"}, {0xFB00, "FF"}, {0xFB01, "FI"},
      {0xFB02, "FL"}, {0xFB03, "FFI"}, {0xFB04, "FFL"}, {0xFB05, "ST"}, {0xFB06, "ST"}};
  for (const auto& [de, para] : mapa)
    if (de == c) return para;
  return std::string(maiusculas_compostas(c), '_');
}

void auditar_perfil(const EstadoApp& estado, const std::string& detalhe) {
  auditoria::gravar_auditoria(estado.pool, auditoria::linha_do_chamador(estado, "PERFIL", detalhe));
}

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
  const std::string_view t = aparar_unicode(nome);
  std::string codigo;
  for (size_t i = 0, n = 0; i < t.size(); i += n) codigo += para_codigo(ler_caracter(t, i, n));
  size_t ini = codigo.find_first_not_of('_');
  if (ini == std::string::npos) return "PERFIL";
  codigo = codigo.substr(ini, codigo.find_last_not_of('_') - ini + 1);
  return codigo.substr(0, 20);
}

Json perfis_listar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.utilizadores");
  Json linhas = estado.pool.obter().linhas(
      "SELECT p.*, (SELECT COUNT(*) FROM utilizadores u WHERE u.perfil = p.codigo) AS utilizadores FROM perfis p "
      "ORDER BY p.sistema DESC, p.nivel DESC, p.descricao");
  Json r = Json::array();
  for (const Json& l : linhas) {
    const std::string codigo = l.value("codigo", "");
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
  const int64_t nivel = in.nivel < 2 ? 1 : 2;
  const std::optional<std::string> lista = lista_permissoes_a_gravar(in.permissoes);
  const std::string codigo_dado(in.codigo ? aparar_unicode(*in.codigo) : std::string_view{});
  std::string codigo;
  if (!codigo_dado.empty()) {
    codigo = codigo_dado;
    if (codigo == "ADMIN") throw erro_msg("O perfil Administrador tem sempre todas as permissões.");
    auto sistema = estado.pool.obter().inteiro("SELECT sistema FROM perfis WHERE codigo = ?", {codigo});
    if (!sistema) throw erro_msg("Perfil não encontrado.");
    if (*sistema == 1)
      estado.pool.obter().executar("UPDATE perfis SET permissoes = ? WHERE codigo = ?", {lista, codigo});
    else
      estado.pool.obter().executar("UPDATE perfis SET descricao = ?, nivel = ?, permissoes = ? WHERE codigo = ?",
                                   {descricao, nivel, lista.value_or("[]"), codigo});
  } else {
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
