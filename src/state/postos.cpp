/*
 * Loads workstation rows from the database and keeps a chosen workstation id in posto.json.
 * Lookups share one row mapper; ler_posto falls back to workstation 1, while procurar_posto
 * reports absence. carregar_posto builds on ler_posto and may also update the application state.
 */
#include "state/postos.h"

#include <fstream>
#include <sstream>

#include "core/erro.h"
#include "core/json.h"

namespace mercalo {

namespace {

Posto posto_da_linha(db::Instrucao& st) {
  Posto p;
  p.id = st.inteiro(st.indice("id"));
  p.descricao = st.texto(st.indice("descricao"));
  p.armazem_id = st.inteiro(st.indice("armazem_id"));
  p.serie_prefixo = st.texto(st.indice("serie_prefixo"));
  p.opcoes = ler_json_ou_nulo(st.texto_opt(st.indice("opcoes")));
  return p;
}

}  // namespace

Posto ler_posto(db::Executor& c, int64_t id) {
  // Two key lookups and no sort: a sort builds a temporary table at every
  // call, and every remote call reads its workstation.
  auto st = c.consultar("SELECT * FROM postos WHERE id = COALESCE((SELECT id FROM postos WHERE id = ?), 1)", {id});
  // For an absent id, say 7, the subquery is NULL and COALESCE picks 1, so no row means
  // workstation 1 is missing too.
  if (!st.passo()) throw Erro::db("no rows returned by a query that expected to return at least one row");
  return posto_da_linha(st);
}

std::optional<Posto> procurar_posto(const db::Pool& pool, int64_t id) {
  auto c = pool.obter();
  auto st = c.consultar("SELECT * FROM postos WHERE id = ?", {id});
  if (!st.passo()) return std::nullopt;
  return posto_da_linha(st);
}

Posto ler_posto(const db::Pool& pool, int64_t id) {
  auto c = pool.obter();
  return ler_posto(c, id);
}

Posto carregar_posto(EstadoApp& estado, int64_t id) {
  Posto p = ler_posto(estado.pool, id);
  // A remote call's workstation must not replace the desktop window's.
  if (!contexto_atual()) estado.definir_posto(p);
  return p;
}

int64_t posto_id_do_ficheiro(const std::filesystem::path& pasta_dados) {
  std::ifstream f(pasta_dados / "posto.json", std::ios::binary);
  if (!f) return 1;
  std::stringstream s;
  s << f.rdbuf();
  // With exceptions off, malformed or empty text gives a discarded value, which fails the object
  // test below.
  Json j = Json::parse(s.str(), nullptr, false);
  if (!j.is_object()) return 1;
  auto it = j.find("posto_id");
  if (it == j.end() || !it->is_number_integer()) return 1;
  // A value above INT64_MAX would turn negative in the conversion below.
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return 1;
  return it->get<int64_t>();
}

bool gravar_posto_no_ficheiro(const std::filesystem::path& pasta_dados, int64_t id) {
  std::ofstream f(pasta_dados / "posto.json", std::ios::binary | std::ios::trunc);
  f << json_compacto(Json{{"posto_id", id}});
  // Flushing brings a buffered write error into the stream state before it is returned.
  f.flush();
  return bool(f);
}

}  // namespace mercalo
