/*
 * Checks a colour scheme sent by the front-end and keeps it as compact JSON in the configuration.
 * A request passes the permission check, then normalisation, and only the normalised form is
 * stored and returned. A refused scheme throws before the write, so the stored one stays as it
 * was.
 */
#include "services/sistema/aparencia.h"

#include <cctype>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kPaletas[] = {"petroleo", "azul", "oceano", "vinho", "floresta", "grafite", "violeta"};

// A missing key, a value that is not a string or a `cores` that is not an object reads as empty
// text, so bad input meets the refusals of normalizar_cores, not a JSON type error.
std::string membro_texto(const Json& obj, const char* chave) {
  if (!obj.is_object()) return {};
  auto it = obj.find(chave);
  return it != obj.end() && it->is_string() ? std::string(aparar_unicode(it->get<std::string>())) : std::string();
}

}  // namespace

bool cor_valida(std::string_view cor) {
  if (cor.size() != 7 || cor[0] != '#') return false;
  for (char c : cor.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

Json normalizar_cores(const Json& cores) {
  std::string paleta = membro_texto(cores, "paleta");
  // Colours sent along with a named palette are dropped: only the name is kept.
  for (auto nome : kPaletas)
    if (paleta == nome) return {{"paleta", nome}};
  if (paleta != "personalizada") throw erro_msg("Jogo de cores desconhecido.");
  std::string marca = minusculas_ascii(membro_texto(cores, "marca"));
  std::string destaque = minusculas_ascii(membro_texto(cores, "destaque"));
  if (!cor_valida(marca) || !cor_valida(destaque))
    throw erro_msg("Escolha as duas cores do jogo personalizado (a principal e a de destaque).");
  return {{"paleta", "personalizada"}, {"marca", marca}, {"destaque", destaque}};
}

Json gravar_cores(db::Executor& c, const Json& cores) {
  Json normal = normalizar_cores(cores);
  db::gravar_config(c, "aparencia.cores", json_compacto(normal));
  return normal;
}

Json aparencia_guardar(EstadoApp& estado, const rpc::aparencia::GuardarIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  auto c = estado.pool.obter();
  return {{"cores", gravar_cores(c, in.cores)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_aparencia(Tabela& t) { t.adicionar("aparencia.guardar", com_registo(&servicos::aparencia_guardar)); }

}  // namespace mercalo::rpc
