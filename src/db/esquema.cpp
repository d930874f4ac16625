#include "db/esquema.h"

#include <sqlite3.h>

#include <mutex>

#include "core/erro.h"
#include "db/conexao.h"
#include "db/migracoes.h"

namespace mercalo::db {

namespace {

bool e_branco_sql(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool do_sqlite(const std::string& nome) { return nome.rfind("sqlite_", 0) == 0; }

}  // namespace

std::string espacos_normalizados(std::string_view sql) {
  std::string r;
  bool em_espaco = false;
  for (char c : sql) {
    if (e_branco_sql(c)) {
      em_espaco = true;
      continue;
    }
    if (em_espaco && !r.empty()) r += ' ';
    em_espaco = false;
    r += c;
  }
  return r;
}

std::string identificador_sql(std::string_view nome) {
  std::string r = "\"";
  for (char c : nome) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + '"';
}

Esquema ler_esquema(sqlite3* base) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(base, "SELECT type, name, sql FROM main.sqlite_master", -1, &st, nullptr) != SQLITE_OK)
    throw Erro::db(sqlite3_errmsg(base));
  Esquema r;
  int rc;
  auto texto = [&](int i) {
    auto t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string();
  };
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) r[{texto(0), texto(1)}] = espacos_normalizados(texto(2));
  const std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(base);
  sqlite3_finalize(st);
  if (!erro.empty()) throw Erro::db(erro);
  return r;
}

std::optional<Esquema> esquema_das_migracoes(const std::set<int64_t>& versoes) {
  static std::mutex m;
  static std::map<std::set<int64_t>, std::shared_ptr<const Esquema>> feitos;
  std::lock_guard trava(m);
  if (auto f = feitos.find(versoes); f != feitos.end()) return *f->second;
  Conexao c(":memory:");
  if (!criar_esquema_das_migracoes(c, versoes)) return std::nullopt;
  auto e = std::make_shared<const Esquema>(ler_esquema(c.bruto()));
  feitos.emplace(versoes, e);
  return *e;
}

std::set<int64_t> versoes_do_registo(sqlite3* base) {
  std::set<int64_t> r;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(base, "SELECT version FROM main._migracoes", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) r.insert(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  return r;
}

DiferencasDoEsquema comparar_esquemas(const Esquema& base, const Esquema& esperado) {
  DiferencasDoEsquema d;
  for (const auto& [objeto, sql] : base) {
    if (do_sqlite(objeto.second)) continue;
    auto e = esperado.find(objeto);
    if (e == esperado.end())
      d.alheios.push_back({objeto.first, objeto.second, sql});
    else if (e->second != sql)
      d.alterados.push_back({objeto.first, objeto.second, sql});
  }
  for (const auto& [objeto, sql] : esperado)
    if (!do_sqlite(objeto.second) && !base.count(objeto)) d.em_falta.push_back({objeto.first, objeto.second, sql});
  return d;
}

std::optional<DiferencasDoEsquema> diferencas_das_migracoes(sqlite3* base) {
  auto esperado = esquema_das_migracoes(versoes_do_registo(base));
  if (!esperado) return std::nullopt;
  return comparar_esquemas(ler_esquema(base), *esperado);
}

std::string nome_do_objeto(const ObjetoDoEsquema& o) {
  if (o.tipo == "trigger") return "o gatilho " + o.nome;
  if (o.tipo == "view") return "a vista " + o.nome;
  if (o.tipo == "index") return "o índice " + o.nome;
  return "a tabela " + o.nome;
}

std::string descrever_diferencas(const DiferencasDoEsquema& d) {
  std::string r;
  auto juntar = [&](const std::vector<ObjetoDoEsquema>& lista, const char* antes, const char* depois) {
    for (const auto& o : lista) r += (r.empty() ? "" : "; ") + std::string(antes) + nome_do_objeto(o) + depois;
  };
  juntar(d.alheios, "tem ", ", que o Mercalo não cria");
  juntar(d.em_falta, "não tem ", "");
  juntar(d.alterados, "tem alterado ", "");
  return r;
}

}  // namespace mercalo::db
