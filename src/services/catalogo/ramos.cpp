/*
 * Keeps the business branch as one row of the `config` table and cleans the free-form branch data
 * of an article. Reading and writing the branch test against the same fixed list, so an unknown
 * stored text is never returned and an unknown new one is never written. The cleaning function
 * takes a JSON object and either throws a sentence for the user, returns compact text, or returns
 * none when nothing worth keeping remains.
 */
#include "services/catalogo/ramos.h"

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kRamos[] = {"comercio",  "supermercado", "livraria",    "farmacia", "moda",
                                       "electronica", "ferragens",  "autopecas",   "restauracao", "servicos",
                                       "beleza",    "oficina",      "grossista"};

// The first limit counts members, the second bytes of a key and the third characters of a text.
constexpr size_t kMaxDados = 40;
constexpr size_t kMaxChave = 40;
constexpr size_t kMaxTexto = 300;

// The match is exact, including letter case, so callers must trim first.
bool ramo_conhecido(std::string_view r) {
  for (auto k : kRamos)
    if (k == r) return true;
  return false;
}

bool chave_valida(std::string_view k) {
  if (k.empty() || k.size() > kMaxChave) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

std::string ler_ramo(db::Executor& c) {
  auto v = c.texto("SELECT valor FROM config WHERE chave = 'empresa.ramo'");
  if (v && ramo_conhecido(*v)) return *v;
  return "comercio";
}

void definir_ramo(db::Executor& c, std::string_view ramo) {
  if (!ramo_conhecido(ramo)) throw erro_msg("Ramo de actividade desconhecido.");
  // Creates the setting the first time and overwrites it afterwards.
  c.executar(
      "INSERT INTO config (chave, valor) VALUES ('empresa.ramo', ?) ON CONFLICT(chave) DO UPDATE SET valor = "
      "excluded.valor",
      {ramo});
}

std::optional<std::string> validar_dados_ramo(const Json& valor) {
  if (!valor.is_object()) throw erro_msg("Os dados do ramo do artigo são inválidos.");
  // Counted before cleaning, so members that would be dropped as empty still use up the limit.
  if (valor.size() > kMaxDados) throw erro_msg("No máximo " + std::to_string(kMaxDados) + " dados de ramo por artigo.");
  // The object keeps its members in ascending byte order of key.
  Json limpo = Json::object();
  for (const auto& [chave, v] : valor.items()) {
    // The key is checked before the value, so a badly named member is refused even when its value
    // is null.
    if (!chave_valida(chave)) throw erro_msg("Nome de dado de ramo inválido: «" + chave + "».");
    if (v.is_array() || v.is_object())
      throw erro_msg("O dado «" + chave + "» tem de ser texto, número ou sim/não.");
    // Null and false mean the same as an absent member and are dropped; the number 0 is kept.
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) continue;
    if (v.is_string()) {
      std::string_view t = aparar_unicode(v.get_ref<const std::string&>());
      // The length is measured after trimming and in characters, so outer spaces do not count and
      // an accented letter is not counted by its bytes.
      if (contar_caracteres(t) > kMaxTexto)
        throw erro_msg("O dado «" + chave + "» é demasiado longo (máximo " +
                       std::to_string(kMaxTexto) + " caracteres).");
      if (t.empty()) continue;
      limpo[chave] = std::string(t);
    } else {
      // Only numbers and true reach this point, and they keep their JSON type.
      limpo[chave] = v;
    }
  }
  if (limpo.empty()) return std::nullopt;
  return json_compacto(limpo);
}

Json ramo_obter(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  return {{"ramo", ler_ramo(c)}};
}

Json ramo_definir(EstadoApp& estado, const rpc::ramo::DefinirIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  // Trimmed here because definir_ramo accepts only an exact name; the same trimmed text goes to
  // the audit row and the answer.
  const std::string ramo(aparar_unicode(in.ramo));
  auto c = estado.pool.obter();
  definir_ramo(c, ramo);
  // The branch is stored even when its audit row then fails.
  auditoria::gravar_auditoria_tx(c, auditoria::linha_do_chamador(estado, "CONFIG", "Ramo de actividade: " + ramo));
  return {{"ramo", ramo}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_ramos(Tabela& t) {
  t.adicionar("ramo.obter", sem_parametros(&servicos::ramo_obter));
  t.adicionar("ramo.definir", com_registo(&servicos::ramo_definir));
}

}  // namespace mercalo::rpc
