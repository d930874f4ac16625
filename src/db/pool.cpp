#include "db/pool.h"
#include "db/so_leitura.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>

#include "core/erro.h"
#include "db/checkpoint_de_fundo.h"
#include "db/guarda_da_base.h"
#include "db/guarda_da_escrita.h"
#include "core/relogio.h"

namespace mercalo::db {

// One caller waiting for a connection: woken alone, when it is its turn.
struct EsperaPorLigacao {
  std::condition_variable cv;
};

namespace {

// The write transactions this thread opened on its own connections, by pool.
thread_local std::vector<const PoolInterno*> t_escritas_proprias;
// The innermost call transaction of this thread.
thread_local TransacaoDaChamada* t_chamada = nullptr;
// Whether this thread's call only reads (SoLeitura).
thread_local bool t_so_leitura = false;

void esquecer_escrita_propria(const PoolInterno* p) {
  auto it = std::find(t_escritas_proprias.rbegin(), t_escritas_proprias.rend(), p);
  if (it != t_escritas_proprias.rend()) t_escritas_proprias.erase(std::next(it).base());
}

}  // namespace

struct PoolInterno {
  std::string caminho;
  ConfigPool config;
  bool leitura = false;                  // its connections are query-only
  std::shared_ptr<PoolInterno> leitoras;  // the reading connections beside these; none in memory
  std::unique_ptr<CheckpointDeFundo> checkpoint;  // of the writing connections; none in memory
  std::mutex m;
  std::vector<std::unique_ptr<Conexao>> livres;
  int abertas = 0;
  std::deque<EsperaPorLigacao*> fila;
  uint64_t acordadas = 0;
  uint64_t emprestimos = 0;

  // The connections it watches close before the checkpoint thread stops.
  ~PoolInterno() { livres.clear(); }

  bool disponivel() const { return !livres.empty() || abertas < config.max_conexoes; }

  // Wakes the first caller in line, when there is one and a connection for it.
  void acordar_primeiro() {
    if (!fila.empty() && disponivel()) {
      ++acordadas;
      fila.front()->cv.notify_one();
    }
  }

  // Seals, on a connection about to go back, the audit rows it added outside
  // any transaction. A failure leaves them for the next pass.
  void selar_antes_de_devolver(Conexao& c) {
    if (!c.auditoria_por_selar()) return;
    if (config.selar) {
      try {
        abrir_escrita(c);
        config.selar(c);
        c.controlar("COMMIT");
      } catch (const Erro& e) {
        try {
          if (c.em_transacao()) c.controlar("ROLLBACK");
        } catch (const Erro&) {
        }
        std::fprintf(stderr, "Auditoria: falhou o selo das linhas novas (%s).\n", e.mensagem().c_str());
      }
    }
    c.auditoria_selada();
  }

  void devolver(std::unique_ptr<Conexao> c) {
    c->antes_de_escrever = nullptr;
    if (c->em_transacao()) {
      try {
        c->controlar("ROLLBACK");
        c->auditoria_selada();  // what it added is gone
      } catch (...) {
        c.reset();
      }
    }
    if (c) {
      c->conferir_vez();
      selar_antes_de_devolver(*c);
    }
    std::lock_guard lk(m);
    if (c) {
      c->usada_ms = agora_ms();
      livres.push_back(std::move(c));
    } else {
      --abertas;
    }
    acordar_primeiro();
  }

  bool gasta(const Conexao& c, int64_t agora) const {
    return agora - c.usada_ms > config.inativa_ms || agora - c.criada_ms() > config.vida_ms;
  }

  static Ligacao emprestar(const std::shared_ptr<PoolInterno>& parte);
};

struct EstadoTransacaoDaChamada {
  const PoolInterno* pool = nullptr;
  std::optional<Ligacao> ligacao;
  TransacaoDaChamada* exterior = nullptr;  // joined to an outer call transaction
  bool iniciada = false;
  bool concluida = false;
  std::vector<std::function<void(Executor&)>> ao_iniciar;
  std::vector<std::unique_lock<std::mutex>> travas;
};

Pool::Pool(const std::string& caminho, ConfigPool config) : interno_(std::make_shared<PoolInterno>()) {
  interno_->caminho = caminho;
  interno_->config = config;
  // A database in memory is another one on each connection: only writers there.
  if (caminho != ":memory:" && !caminho.empty()) {
    auto& l = interno_->leitoras = std::make_shared<PoolInterno>();
    l->caminho = caminho;
    l->config = config;
    l->leitura = true;
    interno_->checkpoint = std::make_unique<CheckpointDeFundo>(caminho, config.checkpoint_paginas);
  }
  // A reading connection that found the schema other than the program's has
  // it compared and mended on one of these, whatever that one read.
  if (config.guarda)
    config.guarda->reparar_por_escrita = [escrita = std::weak_ptr<PoolInterno>(interno_)] {
      auto p = escrita.lock();
      if (!p) return;
      Ligacao l = PoolInterno::emprestar(p);
      Conexao& c = l.conexao();
      c.esquema_por_conferir();
      abrir_escrita(c);
      confirmar_escrita(c, c);
    };
  // Eager: the first connection is made now, so a bad file fails here.
  Ligacao primeira = PoolInterno::emprestar(interno_);
}

const std::string& Pool::caminho() const { return interno_->caminho; }

namespace {
// A count of the writing connections and the reading ones together.
template <class Campo>
uint64_t somar(PoolInterno* escrita, PoolInterno* leitura, Campo campo) {
  uint64_t n = 0;
  for (PoolInterno* p : {escrita, leitura}) {
    if (!p) continue;
    std::lock_guard lk(p->m);
    n += uint64_t(campo(*p));
  }
  return n;
}
}  // namespace

uint64_t Pool::emprestimos() const {
  return somar(interno_.get(), interno_->leitoras.get(), [](const PoolInterno& p) { return p.emprestimos; });
}

uint64_t Pool::esperas_acordadas() const {
  return somar(interno_.get(), interno_->leitoras.get(), [](const PoolInterno& p) { return p.acordadas; });
}

size_t Pool::a_esperar() const {
  return size_t(somar(interno_.get(), interno_->leitoras.get(), [](const PoolInterno& p) { return p.fila.size(); }));
}

const CheckpointDeFundo* Pool::checkpoint_de_fundo() const { return interno_->checkpoint.get(); }

Ligacao PoolInterno::emprestar(const std::shared_ptr<PoolInterno>& parte) {
  auto& p = *parte;
  std::unique_lock lk(p.m);
  if (!p.fila.empty() || !p.disponivel()) {
    EsperaPorLigacao eu;
    p.fila.push_back(&eu);
    auto pronto = [&] { return p.fila.front() == &eu && p.disponivel(); };
    if (!eu.cv.wait_for(lk, std::chrono::milliseconds(p.config.espera_ms), pronto)) {
      bool primeiro = p.fila.front() == &eu;
      std::erase(p.fila, &eu);
      if (primeiro) p.acordar_primeiro();
      throw Erro::db("pool timed out while waiting for an open connection");
    }
    p.fila.pop_front();
  }
  std::unique_ptr<Conexao> c;
  std::vector<std::unique_ptr<Conexao>> fechar;
  int64_t agora = agora_ms();
  while (!p.livres.empty() && !c) {
    auto candidata = std::move(p.livres.back());
    p.livres.pop_back();
    if (p.gasta(*candidata, agora)) {
      fechar.push_back(std::move(candidata));
      --p.abertas;
    } else {
      c = std::move(candidata);
    }
  }
  if (!c) ++p.abertas;
  ++p.emprestimos;
  // The next in line may go too when another connection is free.
  p.acordar_primeiro();
  lk.unlock();
  fechar.clear();
  if (!c) {
    try {
      c = std::make_unique<Conexao>(p.caminho);
      // Only the reading connections, which serve the long lists, read the file
      // through its memory map. SQLite drops a connection's map at its first read
      // after another connection committed; the writing connections see every
      // commit and read a few rows between them (an API request and its log row),
      // so for them the map is remade far more often than it saves a copy.
      c->executar_script(p.leitura ? "PRAGMA query_only = ON" : "PRAGMA mmap_size = 0");
      if (p.checkpoint) p.checkpoint->vigiar(*c);
      c->guardar_com(p.config.guarda.get());
      c->leitora = p.leitura;
    } catch (...) {
      std::lock_guard g(p.m);
      --p.abertas;
      p.acordar_primeiro();
      throw;
    }
  }
  return Ligacao(parte, std::move(c));
}

Ligacao Pool::obter() const {
  if (TransacaoDaChamada* t = TransacaoDaChamada::atual(*this)) return Ligacao(t->conexao());
  if (t_so_leitura && interno_->leitoras) return PoolInterno::emprestar(interno_->leitoras);
  return PoolInterno::emprestar(interno_);
}

SoLeitura::SoLeitura(bool ativa) : anterior_(std::exchange(t_so_leitura, ativa)) {}

SoLeitura::~SoLeitura() { t_so_leitura = anterior_; }

// ---- Ligacao ---------------------------------------------------------------

Ligacao::Ligacao(std::shared_ptr<PoolInterno> pool, std::unique_ptr<Conexao> c)
    : pool_(std::move(pool)), c_(std::move(c)) {}

Ligacao::Ligacao(Conexao& da_transacao) : emprestada_(&da_transacao) {}

Ligacao::Ligacao(Ligacao&& o) noexcept
    : pool_(std::move(o.pool_)), c_(std::move(o.c_)), emprestada_(std::exchange(o.emprestada_, nullptr)) {}

Ligacao::~Ligacao() {
  if (c_ && pool_) pool_->devolver(std::move(c_));
}

// ---- Transacao -------------------------------------------------------------

Transacao::Transacao(Ligacao ligacao) : ligacao_(std::move(ligacao)), ativa_(false) {
  if (!ligacao_.pool()) {
    // The connection of a call transaction: open it (if it is not yet) and
    // mark where this part of the work starts.
    ligacao_.conexao().preparar_escrita();
    ponto_ = "transacao";
    ligacao_.conexao().controlar("SAVEPOINT transacao");
  } else {
    abrir_escrita(ligacao_.conexao());
    t_escritas_proprias.push_back(ligacao_.pool());
  }
  ativa_ = true;
}

Transacao::Transacao(Transacao&& o) noexcept
    : ligacao_(std::move(o.ligacao_)), ativa_(std::exchange(o.ativa_, false)), ponto_(std::move(o.ponto_)) {}

Transacao::~Transacao() {
  if (!ativa_) return;
  try {
    Conexao& c = ligacao_.conexao();
    if (!ponto_.empty()) {
      c.controlar("ROLLBACK TO transacao");
      c.controlar("RELEASE transacao");
    } else {
      esquecer_escrita_propria(ligacao_.pool());
      if (c.em_transacao()) c.controlar("ROLLBACK");
      c.auditoria_selada();
    }
  } catch (...) {
    // The connection is returned and checked again by the pool.
  }
}

void Transacao::commit() {
  Conexao& c = ligacao_.conexao();
  if (!ponto_.empty()) {
    c.controlar("RELEASE transacao");
  } else {
    confirmar_escrita(c, *this);
    esquecer_escrita_propria(ligacao_.pool());
  }
  ativa_ = false;
}

Transacao iniciar_transacao(const Pool& pool) { return Transacao(pool.obter()); }

// ---- Leitura ---------------------------------------------------------------

Leitura::Leitura(Ligacao ligacao) : ligacao_(std::move(ligacao)), propria_(false) {
  Conexao& c = ligacao_.conexao();
  if (c.antes_de_escrever) c.preparar_escrita();  // a call transaction not yet open: open it
  if (!c.em_transacao()) {
    c.controlar("BEGIN");
    propria_ = true;
  }
}

Leitura::Leitura(Leitura&& o) noexcept : ligacao_(std::move(o.ligacao_)), propria_(std::exchange(o.propria_, false)) {}

Leitura::~Leitura() {
  if (!propria_) return;
  try {
    if (ligacao_.conexao().em_transacao()) ligacao_.conexao().controlar("ROLLBACK");
  } catch (...) {
  }
}

Leitura iniciar_leitura(const Pool& pool) { return Leitura(pool.obter()); }

// ---- TransacaoDaChamada ------------------------------------------------------

TransacaoDaChamada::TransacaoDaChamada(const Pool& pool) : e_(std::make_unique<EstadoTransacaoDaChamada>()) {
  e_->pool = pool.interno_.get();
  e_->exterior = atual(pool);
  if (!e_->exterior) {
    e_->ligacao.emplace(pool.obter());
    e_->ligacao->conexao().antes_de_escrever = [this] { iniciar(); };
  }
  anterior_ = t_chamada;
  t_chamada = this;
}

TransacaoDaChamada::~TransacaoDaChamada() {
  t_chamada = anterior_;
  if (e_->exterior) return;
  Conexao& c = e_->ligacao->conexao();
  c.antes_de_escrever = nullptr;
  if (e_->iniciada && !e_->concluida) {
    try {
      c.controlar("ROLLBACK");
    } catch (...) {
      // The pool rolls back a connection returned inside a transaction.
    }
    c.auditoria_selada();
  }
  e_->travas.clear();
}

Conexao& TransacaoDaChamada::conexao() {
  return e_->exterior ? e_->exterior->conexao() : e_->ligacao->conexao();
}

TransacaoDaChamada* TransacaoDaChamada::atual(const Pool& pool) {
  for (TransacaoDaChamada* t = t_chamada; t; t = t->anterior_)
    if (t->e_->pool == pool.interno_.get()) return t;
  return nullptr;
}

bool TransacaoDaChamada::iniciada() const { return e_->exterior ? e_->exterior->iniciada() : e_->iniciada; }

void TransacaoDaChamada::ao_iniciar(std::function<void(Executor&)> f) {
  if (e_->exterior) return e_->exterior->ao_iniciar(std::move(f));
  if (e_->iniciada)
    f(*this);
  else
    e_->ao_iniciar.push_back(std::move(f));
}

void TransacaoDaChamada::iniciar() {
  if (e_->exterior) return e_->exterior->iniciar();
  if (e_->iniciada) return;
  Conexao& c = e_->ligacao->conexao();
  abrir_escrita(c);
  c.antes_de_escrever = nullptr;
  e_->iniciada = true;
  auto chamadas = std::move(e_->ao_iniciar);
  for (auto& f : chamadas) f(*this);
}

void TransacaoDaChamada::commit() {
  if (e_->exterior || e_->concluida) return;
  if (e_->iniciada) {
    confirmar_escrita(e_->ligacao->conexao(), *this);
  }
  e_->concluida = true;
  e_->ligacao->conexao().antes_de_escrever = nullptr;
  e_->travas.clear();
}

void TransacaoDaChamada::manter_ate_ao_fim(std::unique_lock<std::mutex> trava) {
  if (e_->exterior) return e_->exterior->manter_ate_ao_fim(std::move(trava));
  e_->travas.push_back(std::move(trava));
}

bool TransacaoDaChamada::mantem(const std::mutex& m) const {
  if (e_->exterior) return e_->exterior->mantem(m);
  return std::any_of(e_->travas.begin(), e_->travas.end(), [&](const auto& t) { return t.mutex() == &m; });
}

bool escrita_aberta_nesta_thread(const Pool& pool) {
  if (TransacaoDaChamada* t = TransacaoDaChamada::atual(pool); t && t->iniciada()) return true;
  return std::find(t_escritas_proprias.begin(), t_escritas_proprias.end(), pool.interno_.get()) !=
         t_escritas_proprias.end();
}

Json linhas_json(const Pool& pool, std::string_view sql) { return pool.obter().linhas(sql); }

Json linhas_json_args(const Pool& pool, std::string_view sql, int64_t arg) {
  return pool.obter().linhas(sql, {arg});
}

}  // namespace mercalo::db
