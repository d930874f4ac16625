#include "db/conexao.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>

#include "core/erro.h"
#include "core/json_texto.h"
#include "core/memoria.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/autorizador.h"
#include "db/escrita_do_programa.h"
#include "db/guarda_da_base.h"
#include "db/guarda_da_escrita.h"
#include "db/indice_de_pesquisa.h"
#include "db/vigia_do_esquema.h"
#include "db/log_agrupado.h"
#include "db/soma_saturada.h"
#include "db/recusas.h"
#include "db/um_por_ficheiro.h"
#include "db/vez_de_escrita.h"

namespace mercalo::db {

namespace {

// How much of the database file each connection maps into memory.
constexpr int64_t kMapaBytes = 268435456;
constexpr size_t kMaxCache = 256;
// How many times a statement is compiled or started again when another
// client changed the schema under it meanwhile (SQLite itself tries again
// only a few times before it gives up with "database schema has changed").
constexpr int kTentativasDoEsquema = 100;

bool esquema_mudou(int rc) { return (rc & 0xff) == SQLITE_SCHEMA; }

// One step of a statement that has not begun; when the schema changed under
// it as it started, nothing was done yet, so it starts again, compiled from
// the schema as it is now.
int primeiro_passo(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  for (int vez = 0; esquema_mudou(rc) && vez < kTentativasDoEsquema; ++vez) {
    sqlite3_reset(stmt);
    rc = sqlite3_step(stmt);
  }
  return rc;
}

void verificar(Conexao& c, int rc) {
  if (rc != SQLITE_OK) c.falhar();
}

// SQLite's memory statistics take one lock of the whole process at every
// allocation, which serialises the connections of the pool under load; they
// are not used. Only possible before SQLite starts, that is before the first
// connection opens (later it is refused and changes nothing).
void desligar_estatisticas_de_memoria() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// A statement's columns sorted by name, a repeated name keeping only its
// last column (the one a row object keeps).
ColunasOrdenadas colunas_por_nome(sqlite3_stmt* stmt) {
  const int n = sqlite3_column_count(stmt);
  std::vector<std::string_view> nomes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) nomes[size_t(i)] = sqlite3_column_name(stmt, i);
  ColunasOrdenadas r;
  r.ordem.resize(static_cast<size_t>(n));
  std::iota(r.ordem.begin(), r.ordem.end(), 0);
  const auto nome_de = [&](int i) { return nomes[size_t(i)]; };
  std::stable_sort(r.ordem.begin(), r.ordem.end(), [&](int a, int b) {
    const auto na = nome_de(a), nb = nome_de(b);
    return na != nb ? na < nb : a > b;
  });
  r.ordem.erase(std::unique(r.ordem.begin(), r.ordem.end(), [&](int a, int b) { return nome_de(a) == nome_de(b); }),
                r.ordem.end());
  for (int i : r.ordem) {
    r.nomes.emplace_back(nome_de(i));
    std::string chave;
    escrever_texto_json(chave, nome_de(i));
    r.chaves.push_back(std::move(chave) + ':');
  }
  return r;
}
}  // namespace

// ---- Conexao ---------------------------------------------------------------

Conexao::Conexao(const std::string& caminho) : criada_ms_(agora_ms()) {
  desligar_estatisticas_de_memoria();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(caminho.c_str(), &db_, flags, vfs_do_log_agrupado());
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    auto frase = frase_da_recusa(rc, db_ ? sqlite3_system_errno(db_) : 0, msg);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (frase) throw Erro::db(std::move(msg), std::move(*frase));
    throw Erro::db(msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 10'000);
  declarar_soma_saturada(db_);
  try {
    // Without it the connection could not write the fiscal record.
    if (declarar_escrita_do_programa(db_) != SQLITE_OK) falhar();
    // Recursive triggers also make the rows that INSERT OR REPLACE and UPDATE
    // OR REPLACE delete pass through the delete triggers that protect them.
    executar_script(
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
        "PRAGMA recursive_triggers = ON; PRAGMA mmap_size = " +
        std::to_string(kMapaBytes) + ";");
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  usada_ms = criada_ms_;
  sqlite3_update_hook(db_, &Conexao::ao_mudar, this);
  if (caminho != ":memory:" && !caminho.empty()) fila_escrita_ = &fila_de_escrita(caminho);
}

void Conexao::ao_mudar(void* c, int op, const char*, const char* tabela, long long id) {
  if (op != SQLITE_INSERT || std::strcmp(tabela, "auditoria") != 0) return;
  auto& conexao = *static_cast<Conexao*>(c);
  conexao.auditoria_inseridas_.push_back(id);
  // Outside a transaction the row is in the file as soon as the statement
  // ends, before this connection seals it: the others must know it is ours.
  if (conexao.guarda_ && sqlite3_get_autocommit(conexao.db_)) {
    std::lock_guard trava(conexao.guarda_->m);
    conexao.guarda_->auditoria_por_selar.insert(id);
  }
}

bool Conexao::auditoria_propria(int64_t id) const {
  if (std::find(auditoria_inseridas_.begin(), auditoria_inseridas_.end(), id) != auditoria_inseridas_.end())
    return true;
  if (!guarda_) return false;
  std::lock_guard trava(guarda_->m);
  return guarda_->auditoria_por_selar.count(id) > 0;
}

void Conexao::guardar_com(GuardaDaBase* guarda) {
  guarda_ = guarda;
  autorizacao_.guarda = guarda;
  if (guarda_) autorizar_so_o_programa(db_, &autorizacao_);
}

int Conexao::preparacoes_da_sentinela() {
  // Any table of the file would do: what counts is that the statement checks
  // the schema's version and generation as it starts.
  if (!sentinela_ &&
      sqlite3_prepare_v3(db_, "SELECT 1 FROM main.sqlite_master LIMIT 1", -1, SQLITE_PREPARE_PERSISTENT, &sentinela_,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(sentinela_);
    sentinela_ = nullptr;
    falhar();
  }
  const int rc = primeiro_passo(sentinela_);
  sqlite3_reset(sentinela_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) falhar();
  return sqlite3_stmt_status(sentinela_, SQLITE_STMTSTATUS_REPREPARE, 0);
}

bool Conexao::esquema_relido() { return sentinela_conferida_ < 0 || preparacoes_da_sentinela() != sentinela_conferida_; }

void Conexao::reler_esquema() {
  // "RESET" drops the schema the connection holds; the next statement reads
  // it again, inside the transaction open now.
  executar_texto("PRAGMA writable_schema = RESET");
  preparacoes_da_sentinela();
}

void Conexao::esquema_conferido() { sentinela_conferida_ = preparacoes_da_sentinela(); }

bool Conexao::leitura_por_conferir() {
  return leitora && guarda_ && !conferindo_esquema && guarda_->ativa.load(std::memory_order_acquire) &&
         esquema_relido();
}

bool Conexao::escreve_em_transacao_propria() const {
  return guarda_ && guarda_->ativa.load(std::memory_order_acquire) && !conferindo_esquema && !em_transacao();
}

void Conexao::abrir_escrita_propria() { abrir_escrita(*this); }

void Conexao::confirmar_escrita_propria() {
  // What the statement did, as its caller reads it after: the seal writes too.
  const int64_t mudancas = sqlite3_changes64(db_);
  const int64_t ultima_linha = sqlite3_last_insert_rowid(db_);
  try {
    confirmar_escrita(*this, *this);
  } catch (...) {
    desfazer_escrita_propria();
    throw;
  }
  sqlite3_set_last_insert_rowid(db_, ultima_linha);
  mudancas_da_escrita_propria_ = mudancas;
}

int64_t Conexao::mudancas() const { return mudancas_da_escrita_propria_.value_or(sqlite3_changes64(db_)); }

void Conexao::desfazer_escrita_propria() noexcept {
  try {
    if (em_transacao()) controlar("ROLLBACK");
  } catch (...) {
  }
  auditoria_selada();
}

bool Conexao::reparar_para_compilar() {
  if (!guarda_ || conferindo_esquema || !guarda_->ativa.load(std::memory_order_acquire) || em_transacao())
    return false;
  if (antes_de_escrever) {
    preparar_escrita();  // the call's transaction opens, and compares
    return true;
  }
  abrir_escrita(*this);
  try {
    confirmar_escrita(*this, *this);
  } catch (...) {
    desfazer_escrita_propria();
    throw;
  }
  return true;
}

void Conexao::tomar_vez_para(const char* sql) {
  // As long as SQLite's own wait for its lock, after which SQLite decides.
  constexpr std::chrono::milliseconds kEsperaDaVez{10'000};
  if (fila_escrita_ && !com_vez_ && std::strcmp(sql, "BEGIN IMMEDIATE") == 0)
    com_vez_ = tomar_vez(*fila_escrita_, kEsperaDaVez);
}

void Conexao::controlar(const char* sql) {
  tomar_vez_para(sql);
  // The same few statements run several times in every call: each is
  // prepared once per connection and kept with the others. Stepped here, not
  // through Instrucao::passo: "BEGIN IMMEDIATE" counts as writing there, and
  // the preparation for writing it would ask for runs this very statement.
  bool da_cache = false;
  sqlite3_stmt* stmt = nullptr;
  int rc = SQLITE_OK;
  try {
    stmt = obter_da_cache(sql, da_cache);
  } catch (...) {
    conferir_vez();
    throw;
  }
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (da_cache)
    devolver_a_cache(stmt);
  else
    sqlite3_finalize(stmt);
  conferir_vez();
  if (rc != SQLITE_DONE) falhar();
}

void Conexao::executar_texto(const char* sql) {
  tomar_vez_para(sql);
  char* erro = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &erro);
  conferir_vez();
  if (rc != SQLITE_OK) {
    std::string msg = erro ? erro : sqlite3_errmsg(db_);
    sqlite3_free(erro);
    throw Erro::db(msg);
  }
}

void Conexao::conferir_vez() {
  if (com_vez_ && !em_transacao()) {
    com_vez_ = false;
    largar_vez(*fila_escrita_);
  }
}

void Conexao::preparar_escrita() {
  // The guard's own writes, between the lock and the caller's write, are
  // not the caller's first write (db/guarda_da_escrita.h).
  if (!antes_de_escrever || conferindo_esquema) return;
  auto f = antes_de_escrever;
  f();
}

Conexao::~Conexao() {
  for (auto& [sql, e] : cache_) sqlite3_finalize(e.stmt);
  sqlite3_finalize(sentinela_);
  if (db_) sqlite3_close_v2(db_);  // an open transaction ends with it
  if (com_vez_) largar_vez(*fila_escrita_);
}

void Conexao::falhar() const {
  std::string texto = sqlite3_errmsg(db_);
  const std::string& tabela = autorizacao_.tabela_recusada;
  if (sqlite3_extended_errcode(db_) == SQLITE_AUTH && !tabela.empty() && guarda_ && guarda_->tabela_recusada(tabela))
    throw Erro::db(std::move(texto), frase_da_tabela_recusada(tabela));
  // Past every try to compile or start it again (kTentativasDoEsquema).
  if (esquema_mudou(sqlite3_extended_errcode(db_))) throw Erro::db(std::move(texto), std::string(kFraseDoEsquemaMudado));
  if (auto frase = frase_da_recusa(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), texto))
    throw Erro::db(std::move(texto), std::move(*frase));
  throw Erro::db(std::move(texto));
}

bool Conexao::em_transacao() const { return sqlite3_get_autocommit(db_) == 0; }

sqlite3_stmt* Conexao::obter_da_cache(std::string_view sql, bool& da_cache) {
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.em_uso) {
    it->second.em_uso = true;
    it->second.usada = ++usos_da_cache_;
    da_cache = true;
    return it->second.stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* resto = nullptr;
  const auto compilar = [&] {
    sqlite3_finalize(stmt);
    stmt = nullptr;
    autorizacao_.tabela_recusada.clear();
    return sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &resto);
  };
  int rc = compilar();
  for (int vez = 0; esquema_mudou(rc) && vez < kTentativasDoEsquema; ++vez) rc = compilar();
  // Refused for a trigger the program does not make, which SQLite found as
  // it read the schema again: taken out, and the statement compiled again.
  if (rc == SQLITE_AUTH && reparar_para_compilar()) rc = compilar();
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    if (auto r = de_novo_se_foi_a_pesquisa(*this, rc, [&] { return obter_da_cache(sql, da_cache); })) return *r;
    falhar();
  }
  if (!stmt) throw Erro::db("empty statement");
  // The same text already running (a nested use) gets a statement of its own.
  if (it != cache_.end()) {
    da_cache = false;
    return stmt;
  }
  if (cache_.size() >= kMaxCache) largar_a_menos_usada();
  if (cache_.size() >= kMaxCache) {  // every one of them in use
    da_cache = false;
    return stmt;
  }
  auto novo = cache_.emplace(std::string(sql), EntradaCache{stmt, true, ++usos_da_cache_}).first;
  entrada_de_.emplace(stmt, &novo->second);
  da_cache = true;
  return stmt;
}

// A full cache makes room by the statement used longest ago, so the texts in
// use now stay prepared however many others the process has run.
void Conexao::largar_a_menos_usada() {
  auto vitima = cache_.end();
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (!it->second.em_uso && (vitima == cache_.end() || it->second.usada < vitima->second.usada)) vitima = it;
  if (vitima == cache_.end()) return;
  entrada_de_.erase(vitima->second.stmt);
  sqlite3_finalize(vitima->second.stmt);
  cache_.erase(vitima);
}

void Conexao::devolver_a_cache(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  auto it = entrada_de_.find(stmt);
  if (it != entrada_de_.end()) it->second->em_uso = false;
}

const ColunasOrdenadas& Conexao::colunas_em_cache(sqlite3_stmt* stmt) {
  EntradaCache& e = *entrada_de_.at(stmt);
  const int preparacoes = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (e.preparacoes != preparacoes) {
    e.colunas = colunas_por_nome(stmt);
    e.preparacoes = preparacoes;
  }
  return e.colunas;
}

// ---- Instrucao ---------------------------------------------------------------

Instrucao::Instrucao(Conexao& conexao, sqlite3_stmt* stmt, bool da_cache)
    : conexao_(&conexao), stmt_(stmt), da_cache_(da_cache) {}

Instrucao::Instrucao(Instrucao&& o) noexcept
    : conexao_(o.conexao_),
      stmt_(o.stmt_),
      da_cache_(o.da_cache_),
      escrita_propria_(std::exchange(o.escrita_propria_, false)),
      colunas_(std::move(o.colunas_)) {
  o.stmt_ = nullptr;
}

Instrucao::~Instrucao() {
  if (!stmt_) return;
  if (escrita_propria_) {
    // Left before its last row (RETURNING): what it wrote is whole already.
    sqlite3_reset(stmt_);
    try {
      terminar_escrita_propria();
    } catch (const Erro& e) {
      std::fprintf(stderr, "Base de dados: uma escrita não foi confirmada (%s).\n", e.mensagem().c_str());
    }
  }
  if (da_cache_)
    conexao_->devolver_a_cache(stmt_);
  else
    sqlite3_finalize(stmt_);
}

void Instrucao::ligar(int i, const Parametro& p) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return sqlite3_bind_null(stmt_, i);
        else if constexpr (std::is_same_v<T, int64_t>) return sqlite3_bind_int64(stmt_, i, v);
        else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt_, i, v);
        else if constexpr (std::is_same_v<T, std::string>)
          return sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else return sqlite3_bind_blob64(stmt_, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
      },
      p.valor());
  verificar(*conexao_, rc);
}

void Instrucao::ligar_todos(const std::vector<Parametro>& ps) {
  int i = 1;
  for (const auto& p : ps) ligar(i++, p);
}

void Instrucao::ligar_todos(Parametros ps) {
  int i = 1;
  for (const auto& p : ps) ligar(i++, p);
}

namespace {
// VACUUM writes no table of the file and cannot run inside a transaction.
bool e_vacuum(sqlite3_stmt* stmt) {
  const char* sql = sqlite3_sql(stmt);
  while (sql && (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r')) ++sql;
  return sql && sqlite3_strnicmp(sql, "VACUUM", 6) == 0;
}
}  // namespace

int Instrucao::comecar() {
  int rc = primeiro_passo(stmt_);
  // What a reading connection read since it was last compared is compared
  // (and mended) before anything it read is given out, and the statement
  // run again from the start.
  constexpr int kConferencias = 20;  // while another client keeps changing the schema
  for (int vez = 0; (rc == SQLITE_ROW || rc == SQLITE_DONE) && conexao_->leitura_por_conferir(); ++vez) {
    sqlite3_reset(stmt_);
    if (vez == kConferencias) throw Erro::db("schema kept changing under a read", std::string(kFraseDoEsquemaMudado));
    conferir_na_leitura(*conexao_);
    rc = primeiro_passo(stmt_);
  }
  // A write the articles' search index refused (another client damaged it):
  // the index is made again from the articles and the write runs once more.
  return primeiro_passo_de_novo_pela_pesquisa(*conexao_, stmt_, rc);
}

void Instrucao::terminar_escrita_propria() {
  escrita_propria_ = false;
  conexao_->confirmar_escrita_propria();
}

bool Instrucao::passo() {
  conexao_->mudancas_da_escrita_propria_.reset();
  const bool primeiro = !sqlite3_stmt_busy(stmt_);
  if (primeiro && !sqlite3_stmt_readonly(stmt_)) {
    if (conexao_->antes_de_escrever) {
      conexao_->preparar_escrita();
    } else if (conexao_->escreve_em_transacao_propria() && !e_vacuum(stmt_)) {
      conexao_->abrir_escrita_propria();
      escrita_propria_ = true;
    }
  }
  const int rc = primeiro ? comecar() : sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    if (escrita_propria_) terminar_escrita_propria();
    return false;
  }
  if (!escrita_propria_) conexao_->falhar();
  escrita_propria_ = false;
  try {
    conexao_->falhar();
  } catch (...) {
    sqlite3_reset(stmt_);
    conexao_->desfazer_escrita_propria();
    throw;
  }
}

int Instrucao::colunas() const { return sqlite3_column_count(stmt_); }
std::string Instrucao::nome(int i) const { return sqlite3_column_name(stmt_, i); }
bool Instrucao::nulo(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
int64_t Instrucao::inteiro(int i) const { return sqlite3_column_int64(stmt_, i); }
double Instrucao::real(int i) const { return sqlite3_column_double(stmt_, i); }

std::string Instrucao::texto(int i) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, i))) : std::string();
}

std::string Instrucao::bytes(int i) const {
  auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, i))) : std::string();
}

std::optional<int64_t> Instrucao::inteiro_opt(int i) const {
  if (nulo(i)) return std::nullopt;
  return inteiro(i);
}
std::optional<double> Instrucao::real_opt(int i) const {
  if (nulo(i)) return std::nullopt;
  return real(i);
}
std::optional<std::string> Instrucao::texto_opt(int i) const {
  if (nulo(i)) return std::nullopt;
  return texto(i);
}

int Instrucao::indice(std::string_view n) const {
  for (int i = 0, k = colunas(); i < k; ++i)
    if (n == sqlite3_column_name(stmt_, i)) return i;
  return -1;
}

const ColunasOrdenadas& Instrucao::colunas_ordenadas() const {
  if (da_cache_) return conexao_->colunas_em_cache(stmt_);
  if (!colunas_) colunas_ = colunas_por_nome(stmt_);
  return *colunas_;
}

const std::vector<int>& Instrucao::ordem_das_colunas() const { return colunas_ordenadas().ordem; }

Instrucao::Celula Instrucao::celula(int i) const {
  Celula c;
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
      c.tipo = Celula::Tipo::Inteiro;
      c.inteiro = sqlite3_column_int64(stmt_, i);
      break;
    case SQLITE_FLOAT:
      c.real = sqlite3_column_double(stmt_, i);
      if (std::isfinite(c.real)) c.tipo = Celula::Tipo::Real;
      break;
    default: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      const std::string_view t = p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt_, i))) : std::string_view();
      if (utf8_valido(t)) {
        c.tipo = Celula::Tipo::Texto;
        c.texto = t;
      }
    }
  }
  return c;
}

std::optional<std::string_view> Instrucao::texto_json(int i) const {
  const Celula c = celula(i);
  if (c.tipo != Celula::Tipo::Texto) return std::nullopt;
  return c.texto;
}

Json Instrucao::valor_json(int i) const {
  const Celula c = celula(i);
  switch (c.tipo) {
    case Celula::Tipo::Nulo: break;
    case Celula::Tipo::Inteiro: return c.inteiro;
    case Celula::Tipo::Real: return c.real;
    case Celula::Tipo::Texto: return std::string(c.texto);
  }
  return nullptr;
}

Json Instrucao::linha_json(const std::vector<int>& ordem) const {
  Json obj = Json::object();
  auto& campos = obj.get_ref<Json::object_t&>();
  for (int i : ordem) campos.emplace_hint(campos.end(), sqlite3_column_name(stmt_, i), valor_json(i));
  return obj;
}

Json Instrucao::linha_json() const {
  const ColunasOrdenadas& colunas = colunas_ordenadas();
  Json obj = Json::object();
  auto& campos = obj.get_ref<Json::object_t&>();
  for (size_t k = 0; k < colunas.ordem.size(); ++k)
    campos.emplace_hint(campos.end(), colunas.nomes[k], valor_json(colunas.ordem[k]));
  return obj;
}

void Instrucao::escrever_linha_json(std::string& saida, std::span<const MembroJson> outros) const {
  const ColunasOrdenadas& colunas = colunas_ordenadas();
  saida += '{';
  // Both lists are in key order: merged as a map would hold them, a member
  // of `outros` taking the place of the column of its name.
  size_t k = 0, j = 0;
  const size_t n = colunas.ordem.size();
  bool primeiro = true;
  while (k < n || j < outros.size()) {
    if (!primeiro) saida += ',';
    primeiro = false;
    if (j < outros.size() && (k == n || outros[j].chave <= colunas.nomes[k])) {
      if (k < n && outros[j].chave == colunas.nomes[k]) ++k;
      escrever_texto_json(saida, outros[j].chave);
      saida += ':';
      saida += outros[j++].texto;
      continue;
    }
    saida += colunas.chaves[k];
    const Celula c = celula(colunas.ordem[k++]);
    switch (c.tipo) {
      case Celula::Tipo::Nulo: saida += "null"; break;
      case Celula::Tipo::Inteiro: escrever_inteiro_json(saida, c.inteiro); break;
      case Celula::Tipo::Real: escrever_real_json(saida, c.real); break;
      case Celula::Tipo::Texto: escrever_texto_json(saida, c.texto); break;
    }
  }
  saida += '}';
}

// ---- Executor ---------------------------------------------------------------

Instrucao Executor::preparar(std::string_view sql) {
  Conexao& c = conexao();
  bool da_cache = false;
  sqlite3_stmt* stmt = c.obter_da_cache(sql, da_cache);
  return Instrucao(c, stmt, da_cache);
}

Instrucao Executor::consultar(std::string_view sql, Parametros ps) {
  Instrucao st = preparar(sql);
  st.ligar_todos(ps);
  return st;
}

Instrucao Executor::consultar(std::string_view sql, const std::vector<Parametro>& ps) {
  Instrucao st = preparar(sql);
  st.ligar_todos(ps);
  return st;
}

namespace {
int64_t correr(Instrucao st, Conexao& c) {
  while (st.passo()) {
  }
  return c.mudancas();
}
std::optional<Json> primeira(Instrucao st) {
  if (!st.passo()) return std::nullopt;
  return st.linha_json();
}
Json todas(Instrucao st) {
  Json r = Json::array();
  while (st.passo()) r.push_back(st.linha_json());
  return r;
}
std::optional<int64_t> primeiro_inteiro(Instrucao st) {
  if (!st.passo()) return std::nullopt;
  return st.inteiro_opt(0);
}
std::optional<std::string> primeiro_texto(Instrucao st) {
  if (!st.passo()) return std::nullopt;
  return st.texto_opt(0);
}
}  // namespace

int64_t Executor::executar(std::string_view sql, Parametros ps) { return correr(consultar(sql, ps), conexao()); }
int64_t Executor::executar(std::string_view sql, const std::vector<Parametro>& ps) {
  return correr(consultar(sql, ps), conexao());
}
int64_t Executor::inserir(std::string_view sql, Parametros ps) {
  correr(consultar(sql, ps), conexao());
  return sqlite3_last_insert_rowid(conexao().bruto());
}
int64_t Executor::inserir(std::string_view sql, const std::vector<Parametro>& ps) {
  correr(consultar(sql, ps), conexao());
  return sqlite3_last_insert_rowid(conexao().bruto());
}
std::optional<Json> Executor::linha(std::string_view sql, Parametros ps) { return primeira(consultar(sql, ps)); }
std::optional<Json> Executor::linha(std::string_view sql, const std::vector<Parametro>& ps) {
  return primeira(consultar(sql, ps));
}
Json Executor::linhas(std::string_view sql, Parametros ps) { return todas(consultar(sql, ps)); }
Json Executor::linhas(std::string_view sql, const std::vector<Parametro>& ps) { return todas(consultar(sql, ps)); }
namespace {
// Appends the rows as a JSON array; gives how many.
size_t escrever_todas(Instrucao st, std::string& saida) {
  size_t quantas = 0;
  saida += '[';
  while (st.passo()) {
    if (quantas++) saida += ',';
    st.escrever_linha_json(saida);
  }
  saida += ']';
  return quantas;
}

// After a read that wrote a large answer, the connection gives back what it
// holds for it: its page cache, and the pages of the file it mapped (they
// stay in the system's cache, and the next read maps them again). Inside a
// transaction the mapping stays: its statements may still use mapped pages.
void largar_memoria_da_leitura(sqlite3* db) {
  sqlite3_db_release_memory(db);
  if (sqlite3_get_autocommit(db) == 0) return;
  sqlite3_int64 mapa = 0;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    mapa = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  if (mapa <= 0) return;
  sqlite3_exec(db, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
  sqlite3_exec(db, ("PRAGMA mmap_size = " + std::to_string(mapa)).c_str(), nullptr, nullptr, nullptr);
}
}  // namespace

LinhasJson Executor::linhas_texto(std::string_view sql, const std::vector<Parametro>& ps) {
  LinhasJson r;
  r.quantas = escrever_todas(consultar(sql, ps), r.texto);
  if (r.texto.size() >= kRespostaGrande) largar_memoria_da_leitura(conexao().bruto());
  return r;
}
void Executor::escrever_linhas_json(std::string& saida, std::string_view sql, Parametros ps) {
  escrever_todas(consultar(sql, ps), saida);
}
std::optional<int64_t> Executor::inteiro(std::string_view sql, Parametros ps) {
  return primeiro_inteiro(consultar(sql, ps));
}
std::optional<int64_t> Executor::inteiro(std::string_view sql, const std::vector<Parametro>& ps) {
  return primeiro_inteiro(consultar(sql, ps));
}
std::optional<double> Executor::real(std::string_view sql, Parametros ps) {
  Instrucao st = consultar(sql, ps);
  if (!st.passo()) return std::nullopt;
  return st.real_opt(0);
}
std::optional<std::string> Executor::texto(std::string_view sql, Parametros ps) {
  return primeiro_texto(consultar(sql, ps));
}
std::optional<std::string> Executor::texto(std::string_view sql, const std::vector<Parametro>& ps) {
  return primeiro_texto(consultar(sql, ps));
}

void Executor::executar_script(std::string_view sql) {
  Conexao& c = conexao();
  // A script is taken to write: it is not looked into statement by statement.
  c.preparar_escrita();
  c.executar_texto(std::string(sql).c_str());
}

SemMapaDeMemoria::SemMapaDeMemoria(Executor& c) : c_(c.conexao()) { c_.executar_script("PRAGMA mmap_size = 0"); }

SemMapaDeMemoria::~SemMapaDeMemoria() {
  try {
    // Back to the pool's setting: only its reading (query-only) connections map the file.
    const bool leitora = c_.inteiro("PRAGMA query_only").value_or(0) != 0;
    c_.executar_script("PRAGMA mmap_size = " + std::to_string(leitora ? kMapaBytes : 0));
  } catch (...) {
    // The connection keeps reading through the page cache: slower, never wrong.
  }
}

// ---- The write turn (db/vez_de_escrita.h) --------------------------------------


class FilaDeEscrita {
 public:
  bool tomar(std::chrono::milliseconds espera) {
    std::unique_lock l(m_);
    if (ocupada_ && dono_ == std::this_thread::get_id()) return false;
    if (!ocupada_ && fila_.empty()) return ocupar();
    Espera eu;
    eu.bilhete = ++bilhetes_;
    fila_.push_back(&eu);
    if (!eu.cv.wait_for(l, espera, [&] { return !ocupada_ && fila_.front() == &eu; })) {
      bool primeiro = fila_.front() == &eu;
      std::erase(fila_, &eu);
      if (primeiro) acordar_primeiro();
      saiu_da_fila();
      return false;
    }
    fila_.pop_front();
    saiu_da_fila();
    return ocupar();
  }

  void deixar_passar() {
    std::unique_lock l(m_);
    if (fila_.empty() || (ocupada_ && dono_ == std::this_thread::get_id())) return;
    const uint64_t ultimo = fila_.back()->bilhete;
    ++a_deixar_passar_;
    passaram_.wait(l, [&] { return fila_.empty() || fila_.front()->bilhete > ultimo; });
    --a_deixar_passar_;
  }

  size_t a_deixar_passar() {
    std::lock_guard l(m_);
    return a_deixar_passar_;
  }

  size_t a_esperar() {
    std::lock_guard l(m_);
    return fila_.size();
  }

  void largar() {
    std::lock_guard l(m_);
    ocupada_ = false;
    dono_ = {};
    acordar_primeiro();
  }

 private:
  struct Espera {
    std::condition_variable cv;
    uint64_t bilhete = 0;  // the order of arrival, from 1
  };

  bool ocupar() {
    ocupada_ = true;
    dono_ = std::this_thread::get_id();
    return true;
  }
  void acordar_primeiro() {
    if (!ocupada_ && !fila_.empty()) fila_.front()->cv.notify_one();
  }
  void saiu_da_fila() {
    if (a_deixar_passar_) passaram_.notify_all();
  }

  std::mutex m_;
  bool ocupada_ = false;
  std::thread::id dono_;
  std::deque<Espera*> fila_;  // in the order of their tickets
  uint64_t bilhetes_ = 0;
  std::condition_variable passaram_;  // a writer left the queue
  size_t a_deixar_passar_ = 0;
};

FilaDeEscrita& fila_de_escrita(const std::string& caminho) { return um_por_ficheiro<FilaDeEscrita>(caminho); }

bool tomar_vez(FilaDeEscrita& fila, std::chrono::milliseconds espera) { return fila.tomar(espera); }

void largar_vez(FilaDeEscrita& fila) { fila.largar(); }

size_t a_esperar_vez(FilaDeEscrita& fila) { return fila.a_esperar(); }

void deixar_passar_escrita(FilaDeEscrita& fila) { fila.deixar_passar(); }

size_t a_deixar_passar_escrita(FilaDeEscrita& fila) { return fila.a_deixar_passar(); }

}  // namespace mercalo::db
