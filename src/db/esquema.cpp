#include "db/esquema.h"

#include <sqlite3.h>

#include <mutex>

#include "core/contagem.h"
#include "core/erro.h"
#include "db/conexao.h"
#include "db/migracoes.h"

namespace mercalo::db {

namespace {

bool e_branco_sql(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The objects SQLite makes of its own, by kind and exact name: the tables
// of AUTOINCREMENT and ANALYZE, and the index behind a table's UNIQUE or
// PRIMARY KEY constraint, which has no SQL of its own and is named after its
// table. Anything else named sqlite_... (a trigger or view put in through
// writable_schema, an index with SQL) is an object like any other.
bool proprio_do_sqlite(std::string_view tipo, std::string_view nome, std::string_view tabela, bool sem_sql) {
  if (tipo == "table")
    return nome == "sqlite_sequence" || nome == "sqlite_stat1" || nome == "sqlite_stat2" || nome == "sqlite_stat3" ||
           nome == "sqlite_stat4";
  if (tipo != "index" || !sem_sql) return false;
  const std::string prefixo = "sqlite_autoindex_" + std::string(tabela) + "_";
  if (nome.size() <= prefixo.size() || nome.substr(0, prefixo.size()) != prefixo) return false;
  for (char c : nome.substr(prefixo.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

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
  if (sqlite3_prepare_v2(base, "SELECT type, name, sql, tbl_name FROM main.sqlite_master", -1, &st, nullptr) !=
      SQLITE_OK)
    throw Erro::db(sqlite3_errmsg(base));
  Esquema r;
  int rc;
  auto texto = [&](int i) {
    auto t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string();
  };
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string tipo = texto(0), nome = texto(1);
    if (proprio_do_sqlite(tipo, nome, texto(3), sqlite3_column_type(st, 2) == SQLITE_NULL)) continue;
    r[{std::move(tipo), std::move(nome)}] = espacos_normalizados(texto(2));
  }
  const std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(base);
  sqlite3_finalize(st);
  if (!erro.empty()) throw Erro::db(erro);
  return r;
}

namespace {

// The schemas built in memory, by their set of versions: each once per process.
struct EsquemasFeitos {
  std::mutex m;
  std::map<std::set<int64_t>, std::shared_ptr<const Esquema>> feitos;
};
EsquemasFeitos& esquemas_feitos() {
  static EsquemasFeitos e;
  return e;
}

std::set<int64_t> todas_as_versoes() {
  std::set<int64_t> todas;
  for (const auto& m : migracoes_embutidas()) todas.insert(m.versao);
  return todas;
}

}  // namespace

std::optional<Esquema> esquema_das_migracoes(const std::set<int64_t>& versoes) {
  auto& e = esquemas_feitos();
  std::lock_guard trava(e.m);
  if (auto f = e.feitos.find(versoes); f != e.feitos.end()) return *f->second;
  Conexao c(":memory:");
  if (!criar_esquema_das_migracoes(c, versoes)) return std::nullopt;
  auto feito = std::make_shared<const Esquema>(ler_esquema(c.bruto()));
  e.feitos.emplace(versoes, feito);
  return *feito;
}

std::set<std::string, std::less<>> gatilhos_das_migracoes() {
  // One build for both: the names after each migration, and the schema of
  // them all, which the first comparison of a current file asks for.
  static const std::set<std::string, std::less<>> nomes = [] {
    std::set<std::string, std::less<>> r;
    Conexao c(":memory:");
    const std::set<int64_t> todas = todas_as_versoes();
    criar_esquema_das_migracoes(c, todas, [&] {
      auto st = c.consultar("SELECT name FROM sqlite_master WHERE type = 'trigger'");
      while (st.passo()) r.insert(st.texto(0));
    });
    auto& e = esquemas_feitos();
    std::lock_guard trava(e.m);
    e.feitos.emplace(todas, std::make_shared<const Esquema>(ler_esquema(c.bruto())));
    return r;
  }();
  return nomes;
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
    auto e = esperado.find(objeto);
    if (e == esperado.end())
      d.alheios.push_back({objeto.first, objeto.second, sql});
    else if (e->second != sql)
      d.alterados.push_back({objeto.first, objeto.second, sql});
  }
  for (const auto& [objeto, sql] : esperado)
    if (!base.count(objeto)) d.em_falta.push_back({objeto.first, objeto.second, sql});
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
  // The first few are named and the rest counted, however many there are.
  constexpr size_t kNomeadas = 5;
  std::string r;
  size_t vistas = 0;
  auto juntar = [&](const std::vector<ObjetoDoEsquema>& lista, const char* antes, const char* depois) {
    for (const auto& o : lista)
      if (vistas++ < kNomeadas) r += (r.empty() ? "" : "; ") + std::string(antes) + nome_do_objeto(o) + depois;
  };
  juntar(d.alheios, "tem ", ", que o Mercalo não cria");
  juntar(d.em_falta, "não tem ", "");
  juntar(d.alterados, "tem alterado ", "");
  if (vistas > kNomeadas)
    r += "; e mais " + contagem_no_ecra(int64_t(vistas - kNomeadas), "diferença", "diferenças");
  return r;
}

}  // namespace mercalo::db
