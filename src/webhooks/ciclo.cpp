/*
 * Turns recorded events into webhook deliveries and sends them, driven by a timer thread. A pass
 * first fans new events out into api_entregas rows, then groups the due rows by webhook and hands
 * each group to its own thread, and last settles and purges events. Settling looks only at events
 * already fanned out, because an event without pending deliveries counts as finished. The database
 * rows carry the progress from one pass to the next, while EntregasEmCurso knows in memory which
 * webhooks still have a thread.
 */
#include "webhooks/ciclo.h"

#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "core/erro.h"
#include "core/relogio.h"
#include "rede/config_rede.h"
#include "webhooks/entrega.h"

namespace mercalo::webhooks {

namespace {

void relatar_aviso_webhooks(const std::string& texto) {
  std::cerr << "Avisos da API (webhooks): " << texto << "\n" << std::flush;
}

struct WebhookAtivo {
  int64_t id;
  std::set<std::string> eventos;
};

// Parsing does not throw: an eventos text that is not a JSON array of strings gives an empty set,
// so that webhook stays in the list but matches no event.
std::vector<WebhookAtivo> webhooks_ativos(db::Executor& c) {
  std::vector<WebhookAtivo> r;
  auto q = c.consultar("SELECT id, eventos FROM api_webhooks WHERE ativo = 1");
  while (q.passo()) {
    WebhookAtivo w{q.inteiro(0), {}};
    Json lista = Json::parse(q.texto(1), nullptr, false);
    bool valida = lista.is_array();
    if (valida)
      for (const auto& e : lista) valida = valida && e.is_string();
    if (valida)
      for (const auto& e : lista) w.eventos.insert(e.get<std::string>());
    r.push_back(std::move(w));
  }
  return r;
}

void distribuir_eventos(const db::Pool& pool) {
  std::vector<WebhookAtivo> ativos;
  std::vector<std::pair<int64_t, std::string>> eventos;
  {
    auto c = pool.obter();
    ativos = webhooks_ativos(c);
    auto q = c.consultar("SELECT id, tipo FROM api_eventos WHERE distribuido = 0 ORDER BY id LIMIT ?",
                         {kEventosPorPassagem});
    while (q.passo()) eventos.emplace_back(q.inteiro(0), q.texto(1));
  }
  if (eventos.empty()) return;
  // The new deliveries and the distribuido marks are committed together, so a failure halfway
  // leaves the events undistributed and a later pass takes them again.
  auto tx = db::iniciar_transacao(pool);
  for (const auto& [id, tipo] : eventos) {
    for (const auto& w : ativos)
      if (w.eventos.contains(tipo))
        tx.executar("INSERT OR IGNORE INTO api_entregas (webhook_id, evento_id) VALUES (?, ?)", {w.id, id});
    // Marked even when no webhook subscribes to the type; otherwise such events would come back in
    // each pass and fill its batch.
    tx.executar("UPDATE api_eventos SET distribuido = 1 WHERE id = ?", {id});
  }
  tx.commit();
}

// A refused delivery is recorded by entregar_webhook and the loop goes on to the next. An
// exception stops it and leaves the remaining rows pending for a later pass. Both handlers are
// needed because an exception that leaves a thread's function ends the process.
void entregar_em_ordem(EstadoApp& estado, const std::vector<LinhaEntrega>& entregas, const EntregasEmCurso& em_curso) {
  for (const auto& l : entregas) {
    if (em_curso.a_parar()) return;
    try {
      auto r = entregar_webhook(estado, l);
      if (!r.aviso.empty()) relatar_aviso_webhooks(r.aviso);
    } catch (const Erro& e) {
      relatar_aviso_webhooks(e.mensagem());
      return;
    } catch (const std::exception& e) {
      relatar_aviso_webhooks(e.what());
      return;
    }
  }
}

void enviar_devidas(EstadoApp& estado, EntregasEmCurso& em_curso) {
  // Busy webhooks are left out in the query itself, so their backlog does not use up the 25 rows
  // of a pass and a row held by a running thread is not read a second time.
  Json ocupados = Json::array();
  for (int64_t id : em_curso.ocupados()) ocupados.push_back(id);
  std::map<int64_t, std::vector<LinhaEntrega>> por_webhook;
  {
    auto c = estado.pool.obter();
    auto q = c.consultar(std::string(kSelectEntrega) +
                             "WHERE e.estado = 'PENDENTE' AND w.ativo = 1 AND (e.proxima_em IS NULL OR e.proxima_em <= ?) "
                             "AND w.id NOT IN (SELECT value FROM json_each(?)) ORDER BY e.id LIMIT ?",
                         {agora_iso(), json_compacto(ocupados), kEntregasPorPassagem});
    while (q.passo()) {
      LinhaEntrega l = linha_entrega(q);
      por_webhook[l.webhook_id].push_back(std::move(l));
    }
  }
  // The rows are moved into the closure because its thread can outlive this function; estado and
  // em_curso are held by reference and must outlive the thread.
  for (auto& [webhook, entregas] : por_webhook)
    em_curso.lancar(webhook, [&estado, &em_curso, entregas = std::move(entregas)] {
      entregar_em_ordem(estado, entregas, em_curso);
    });
}

}  // namespace

struct EntregasEmCurso::Fio {
  std::thread fio;
  int64_t webhook_id = 0;
  bool acabou = false;
};

EntregasEmCurso::~EntregasEmCurso() {
  parar_ = true;
  esperar();
}

std::vector<int64_t> EntregasEmCurso::ocupados() {
  std::lock_guard t(trinco_);
  recolher();
  std::vector<int64_t> r;
  for (const auto& f : fios_) r.push_back(f->webhook_id);
  return r;
}

void EntregasEmCurso::lancar(int64_t webhook_id, std::function<void()> trabalho) {
  std::lock_guard t(trinco_);
  recolher();
  auto f = std::make_unique<Fio>();
  Fio* eu = f.get();
  eu->webhook_id = webhook_id;
  fios_.push_back(std::move(f));
  // The thread keeps a raw pointer to its Fio, which stays put when fios_ grows because the vector
  // holds unique_ptrs. trinco_ is held until eu->fio is assigned, so acabou cannot be set, nor the
  // thread joined, before that.
  eu->fio = std::thread([this, eu, trabalho = std::move(trabalho)] {
    trabalho();
    std::lock_guard fim(trinco_);
    eu->acabou = true;
    fim_.notify_all();
  });
}

void EntregasEmCurso::esperar() {
  std::unique_lock t(trinco_);
  fim_.wait(t, [this] {
    for (const auto& f : fios_)
      if (!f->acabou) return false;
    return true;
  });
  recolher();
}

void EntregasEmCurso::recolher() {
  // The join must come before the erasure: destroying a std::thread that is still joinable ends
  // the process.
  std::erase_if(fios_, [](const std::unique_ptr<Fio>& f) {
    if (!f->acabou) return false;
    f->fio.join();  // it has only its lock left to release
    return true;
  });
}

void passagem_webhooks(EstadoApp& estado, EntregasEmCurso* em_curso) {
  if (rede::e_posto_cliente(rede::config_rede())) return;
  const db::Pool& pool = estado.pool;
  if (pool.obter().inteiro("SELECT EXISTS (SELECT 1 FROM api_webhooks)").value_or(0) == 0) return;
  distribuir_eventos(pool);
  if (em_curso) {
    enviar_devidas(estado, *em_curso);
  } else {
    EntregasEmCurso desta_passagem;
    enviar_devidas(estado, desta_passagem);
    desta_passagem.esperar();
  }
  auto c = pool.obter();
  // An event that got no deliveries settles here too. A delivery of a switched-off webhook stays
  // PENDENTE, since enviar_devidas skips it, and so keeps its event from being settled and purged.
  c.executar(
      "UPDATE api_eventos SET pendente = 0 WHERE pendente = 1 AND distribuido = 1 AND NOT EXISTS "
      "(SELECT 1 FROM api_entregas e WHERE e.evento_id = api_eventos.id AND e.estado = 'PENDENTE')");
  c.executar("DELETE FROM api_eventos WHERE pendente = 0 AND criado_em < ?",
             {local_iso_de_ms(agora_ms() - kRetencaoEventosMs)});
}

CicloWebhooks::CicloWebhooks(EstadoApp& estado, std::chrono::milliseconds periodo)
    : estado_(estado), periodo_(periodo), fio_([this] { correr(); }) {}

CicloWebhooks::~CicloWebhooks() {
  {
    std::lock_guard t(trinco_);
    parar_ = true;
  }
  aviso_.notify_all();
  fio_.join();
}

void CicloWebhooks::correr() {
  std::unique_lock t(trinco_);
  // wait_for gives false when the period runs out, which starts a pass, and true once parar_ is
  // set, which ends the loop without waiting out the period.
  while (!aviso_.wait_for(t, periodo_, [this] { return parar_; })) {
    // Unlocked during the pass so that the destructor can set parar_ meanwhile; its join then
    // waits for the pass to end.
    t.unlock();
    try {
      passagem_webhooks(estado_, &em_curso_);
    } catch (const Erro& e) {
      relatar_aviso_webhooks(e.mensagem());
    } catch (const std::exception& e) {
      relatar_aviso_webhooks(e.what());
    }
    t.lock();
  }
}

std::shared_ptr<CicloWebhooks> ciclo_webhooks(EstadoApp& estado) {
  return std::make_shared<CicloWebhooks>(estado, std::chrono::seconds(10));
}

}  // namespace mercalo::webhooks
