// A SQLite connection with its prepared-statement cache, and the statement
// cursor that every query walks. Only bound parameters reach SQL: callers pass
// values, never text spliced into statements.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/json.h"
#include "db/autorizador.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mercalo::db {

// Raw bytes bound as a BLOB.
struct Blob {
  std::string bytes;
};

// One bound value: NULL, integer, real, text or blob.
class Parametro {
 public:
  using Valor = std::variant<std::monostate, int64_t, double, std::string, Blob>;
  Parametro(std::nullptr_t) {}
  Parametro(std::nullopt_t) {}
  Parametro(bool b) : v_(int64_t(b ? 1 : 0)) {}
  Parametro(int i) : v_(int64_t(i)) {}
  Parametro(long i) : v_(int64_t(i)) {}
  Parametro(long long i) : v_(int64_t(i)) {}
  Parametro(unsigned i) : v_(int64_t(i)) {}
  Parametro(unsigned long i) : v_(int64_t(i)) {}
  Parametro(unsigned long long i) : v_(int64_t(i)) {}
  Parametro(double d) : v_(d) {}
  Parametro(const char* s) : v_(std::string(s)) {}
  Parametro(std::string s) : v_(std::move(s)) {}
  Parametro(std::string_view s) : v_(std::string(s)) {}
  Parametro(Blob b) : v_(std::move(b)) {}
  template <class T>
  Parametro(const std::optional<T>& o) {
    if (o) *this = Parametro(*o);
  }
  const Valor& valor() const { return v_; }

 private:
  Valor v_;
};

using Parametros = std::initializer_list<Parametro>;

class Conexao;

// The columns of a statement in key order: their indexes (a repeated name
// keeps only its last column), their names and each name already written as
// the key of a JSON member ("nome":).
struct ColunasOrdenadas {
  std::vector<int> ordem;
  std::vector<std::string> nomes;
  std::vector<std::string> chaves;
};

// A member written into a row's object beside its columns, or in place of
// the column of the same name: its key and its value's compact text.
struct MembroJson {
  std::string_view chave;
  std::string_view texto;
};

// Rows written straight as the text of a JSON array of objects, and how many.
struct LinhasJson {
  std::string texto;
  size_t quantas = 0;
};

// A prepared statement being run: bind, step, read columns. Returns the
// statement to its connection's cache when it goes out of scope.
class Instrucao {
 public:
  Instrucao(Conexao& conexao, sqlite3_stmt* stmt, bool da_cache);
  Instrucao(Instrucao&& o) noexcept;
  Instrucao& operator=(Instrucao&&) = delete;
  ~Instrucao();

  void ligar(int indice, const Parametro& p);  // 1-based
  void ligar_todos(const std::vector<Parametro>& ps);
  void ligar_todos(Parametros ps);

  // Runs one step; true while there is a row to read.
  bool passo();

  int colunas() const;
  std::string nome(int i) const;
  bool nulo(int i) const;
  int64_t inteiro(int i) const;
  double real(int i) const;
  std::string texto(int i) const;
  std::optional<int64_t> inteiro_opt(int i) const;
  std::optional<double> real_opt(int i) const;
  std::optional<std::string> texto_opt(int i) const;
  std::string bytes(int i) const;
  // Index of a named column, or -1.
  int indice(std::string_view nome) const;
  // The column's text when it reads as a JSON string in linha_json() (text,
  // or bytes that are UTF-8); none for NULL, numbers and other bytes. Valid
  // until the next step.
  std::optional<std::string_view> texto_json(int i) const;
  // The current row as a JSON object keyed by column name (a repeated name
  // keeps the value of its last column). A statement of the connection's
  // cache works the order and names of its columns out once and keeps them
  // (until SQLite prepares it again: a schema change can change what "*"
  // stands for), so each row is built in key order without lookups.
  Json linha_json() const;
  // The same with the order given: `ordem` comes from ordem_das_colunas().
  const std::vector<int>& ordem_das_colunas() const;
  Json linha_json(const std::vector<int>& ordem) const;
  // The current row appended as the text json_compacto writes for
  // linha_json(): the same members, values and order, without a Json object.
  // `outros` (in key order) are merged in as linha_json()[chave] = valor
  // would put them.
  void escrever_linha_json(std::string& saida, std::span<const MembroJson> outros = {}) const;

 private:
  // What a column reads as in JSON, for both forms of a row: NULL, an
  // integer, a finite float, a text (any other kind read as text); a float
  // that is not finite, or bytes that are not UTF-8, read as null.
  struct Celula {
    enum class Tipo { Nulo, Inteiro, Real, Texto } tipo = Tipo::Nulo;
    int64_t inteiro = 0;
    double real = 0;
    std::string_view texto;
  };
  Celula celula(int i) const;
  Json valor_json(int i) const;
  const ColunasOrdenadas& colunas_ordenadas() const;

  Conexao* conexao_;
  sqlite3_stmt* stmt_;
  bool da_cache_;
  bool escrita_propria_ = false;  // it opened its connection's transaction (Conexao::abrir_escrita_propria)
  mutable std::optional<ColunasOrdenadas> colunas_;  // a statement outside the cache keeps its own
  void terminar_escrita_propria();
  // The first step: started again while the schema changes under it, and
  // on a reading connection run again once its schema is compared.
  int comecar();
};

// Something that runs SQL: a pooled connection or an open transaction.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual Conexao& conexao() = 0;

  Instrucao preparar(std::string_view sql);
  Instrucao consultar(std::string_view sql, Parametros ps = {});
  Instrucao consultar(std::string_view sql, const std::vector<Parametro>& ps);
  // Runs a statement that returns no rows; gives the number of rows changed.
  int64_t executar(std::string_view sql, Parametros ps = {});
  int64_t executar(std::string_view sql, const std::vector<Parametro>& ps);
  // Runs an INSERT and gives the new row id.
  int64_t inserir(std::string_view sql, Parametros ps = {});
  int64_t inserir(std::string_view sql, const std::vector<Parametro>& ps);
  // First row as a JSON object, or none.
  std::optional<Json> linha(std::string_view sql, Parametros ps = {});
  std::optional<Json> linha(std::string_view sql, const std::vector<Parametro>& ps);
  // All rows as a JSON array of objects.
  Json linhas(std::string_view sql, Parametros ps = {});
  Json linhas(std::string_view sql, const std::vector<Parametro>& ps);
  // The same rows written straight as text (what json_compacto gives for
  // linhas()), for long lists carried as text to the answer.
  LinhasJson linhas_texto(std::string_view sql, const std::vector<Parametro>& ps);
  // The same appended to `saida`.
  void escrever_linhas_json(std::string& saida, std::string_view sql, Parametros ps = {});
  // First column of the first row; none when there is no row or it is NULL.
  std::optional<int64_t> inteiro(std::string_view sql, Parametros ps = {});
  std::optional<int64_t> inteiro(std::string_view sql, const std::vector<Parametro>& ps);
  std::optional<double> real(std::string_view sql, Parametros ps = {});
  std::optional<std::string> texto(std::string_view sql, Parametros ps = {});
  std::optional<std::string> texto(std::string_view sql, const std::vector<Parametro>& ps);
  // Runs a script of several statements without parameters.
  void executar_script(std::string_view sql);
};

class FilaDeEscrita;  // db/vez_de_escrita.h
struct GuardaDaBase;  // db/guarda_da_base.h

// One SQLite connection with the system's settings (WAL, synchronous NORMAL,
// foreign keys, recursive triggers, 10 s busy timeout) and a cache of
// prepared statements.
class Conexao : public Executor {
  friend class Instrucao;

 public:
  explicit Conexao(const std::string& caminho);
  ~Conexao() override;
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  Conexao& conexao() override { return *this; }
  sqlite3* bruto() { return db_; }
  [[noreturn]] void falhar() const;  // throws Erro::Db with the connection's message
  bool em_transacao() const;
  // Runs a transaction-control statement (BEGIN, COMMIT, SAVEPOINT...) as it
  // is. "BEGIN IMMEDIATE" first takes the file's write turn (db/vez_de_escrita.h),
  // which goes back as soon as the transaction ends.
  void controlar(const char* sql);
  // Runs a script of statements as it is (Executor::executar_script).
  void executar_texto(const char* sql);
  // Gives the write turn back if the transaction ended some other way.
  void conferir_vez();

  // Run once before the first statement that writes (set by the call's
  // transaction, which opens itself there). Cleared before it runs.
  std::function<void()> antes_de_escrever;
  void preparar_escrita();
  // Whether rows were added to the audit log since the last sealing pass on
  // this connection (kept by SQLite's update hook), and whether a row is one
  // of them or one that another connection of the program wrote outside a
  // transaction and has not sealed yet: a row the program wrote.
  bool auditoria_por_selar() const { return !auditoria_inseridas_.empty(); }
  void auditoria_selada() { auditoria_inseridas_.clear(); }
  bool auditoria_propria(int64_t id) const;

  // What the program's connections to this file share (db/guarda_da_base.h);
  // none for a connection of its own (a schema built in memory, a test's).
  // Set once, by the pool, before the connection is lent.
  void guardar_com(GuardaDaBase* guarda);
  GuardaDaBase* guarda() const { return guarda_; }
  // While the schema is being compared on this connection (db/vigia_do_esquema.h).
  bool conferindo_esquema = false;
  // The schema this connection runs on: whether SQLite read it again from
  // the file (or recompiled against it) since it was last marked compared;
  // reading it again now, from the transaction open on the connection; and
  // marking it compared. Watched through a statement of its own that SQLite
  // prepares again whenever it reads the schema again.
  bool esquema_relido();
  void reler_esquema();
  void esquema_conferido();
  // Compared at the next write transaction whatever SQLite read.
  void esquema_por_conferir() { sentinela_conferida_ = -1; }
  // One of the pool's reading connections (query-only), whose reads compare
  // the schema too (db/vigia_do_esquema.h: conferir_na_leitura). Set once,
  // by the pool, before the connection is lent.
  bool leitora = false;
  // Whether a statement that just started on this reading connection may
  // have run on a schema not compared: one step of the sentinel when not.
  bool leitura_por_conferir();

  // A write outside any transaction on a connection of the program's file
  // runs in a write transaction of its own ("BEGIN IMMEDIATE", where the
  // schema is compared), and the audit rows it added are sealed in it before
  // it commits: no instant between the comparison and the write, nor between
  // a row and its seal. Instrucao::passo opens and ends it.
  bool escreve_em_transacao_propria() const;
  void abrir_escrita_propria();
  void confirmar_escrita_propria();
  void desfazer_escrita_propria() noexcept;
  // The rows the last statement changed (what sqlite3_changes64 gives for
  // it, whatever its own transaction's seal wrote after it).
  int64_t mudancas() const;

  sqlite3_stmt* obter_da_cache(std::string_view sql, bool& da_cache);
  void devolver_a_cache(sqlite3_stmt* stmt);
  // A cached statement's columns in key order (Instrucao::linha_json).
  const ColunasOrdenadas& colunas_em_cache(sqlite3_stmt* stmt);

  int64_t criada_ms() const { return criada_ms_; }
  int64_t usada_ms = 0;

 private:
  sqlite3* db_ = nullptr;
  struct EntradaCache {
    sqlite3_stmt* stmt;
    bool em_uso;
    uint64_t usada;  // the cache's count of uses at its last one
    ColunasOrdenadas colunas;  // worked out at the first use
    int preparacoes = -1;      // how many times SQLite had prepared it again then
  };
  // Looked up by the text as given, without copying it.
  struct HashDoTexto {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, EntradaCache, HashDoTexto, std::equal_to<>> cache_;
  std::unordered_map<sqlite3_stmt*, EntradaCache*> entrada_de_;
  uint64_t usos_da_cache_ = 0;
  void largar_a_menos_usada();
  int64_t criada_ms_;
  std::vector<int64_t> auditoria_inseridas_;
  GuardaDaBase* guarda_ = nullptr;
  Autorizacao autorizacao_;
  std::optional<int64_t> mudancas_da_escrita_propria_;
  sqlite3_stmt* sentinela_ = nullptr;
  int sentinela_conferida_ = -1;  // its count of preparations when the schema was last compared
  int preparacoes_da_sentinela();
  // After a statement was refused as it was compiled for the writes of a
  // trigger the program does not make: compares and mends the schema so the
  // statement can be compiled again; false when nothing could be done.
  bool reparar_para_compilar();
  FilaDeEscrita* fila_escrita_ = nullptr;  // none for a database in memory
  bool com_vez_ = false;
  void tomar_vez_para(const char* sql);  // the write turn, before "BEGIN IMMEDIATE"
  static void ao_mudar(void* c, int op, const char* base, const char* tabela, long long id);
};

// While it lives, the connection reads the database through SQLite's page
// cache instead of its memory map, so a pass over a large range (an export)
// does not leave every page it touched in the process's resident memory.
// Made before the first read of the transaction it is for; put back on leaving.
class SemMapaDeMemoria {
 public:
  explicit SemMapaDeMemoria(Executor& c);
  ~SemMapaDeMemoria();
  SemMapaDeMemoria(const SemMapaDeMemoria&) = delete;
  SemMapaDeMemoria& operator=(const SemMapaDeMemoria&) = delete;

 private:
  Conexao& c_;
};

}  // namespace mercalo::db
