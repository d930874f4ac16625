/*
 * Runs a timed loop on its own thread that decides, at each wake-up, whether the daily summary is
 * due. `AgendaResumoEmail` holds the decision and reaches the clock, the wait and the send through
 * `MundoResumoEmail`, which `TarefaResumoEmail` implements by passing itself in. The day recorded
 * in the database prevents a second automatic send, even after a restart, while the pause after a
 * failure lives only in memory.
 */
#include "services/inteligencia/resumo_tarefa.h"

#include <iostream>

#include "core/erro.h"
#include "core/relogio.h"
#include "rede/config_rede.h"
#include "services/inteligencia/resumo.h"
#include "smtp/enderecos.h"

namespace mercalo::servicos {

namespace {

// The whole hours of a local date-time "%Y-%m-%dT%H:%M:%S"; 0 when unreadable.
uint32_t hora_de_agora_local(const std::string& agora) {
  // The hour sits at positions 11 and 12, so 13 characters are enough: "T09" gives 0 * 10 + 9 = 9.
  if (agora.size() < 13) return 0;
  const char a = agora[11], b = agora[12];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  return uint32_t((a - '0') * 10 + (b - '0'));
}

}  // namespace

bool AgendaResumoEmail::ciclo() {
  if (mundo_.posto_cliente()) return false;
  if (ultima_falha_ms_ && mundo_.instante_ms() - *ultima_falha_ms_ < kEsperaAposFalhaResumoMs) return false;
  bool enviado = false;
  // An exception leaving the thread's function would end the process, so a failure here is logged
  // and starts the pause instead.
  try {
    const uint32_t hora = hora_de_agora_local(mundo_.agora_local());
    const ResumoCfg cfg = ler_resumo_cfg(pool_);
    const std::string hoje = mundo_.agora_local().substr(0, 10);
    // With `hora` 8, a computer switched on at 15 still sends that day. An empty `enviado` differs
    // from any date, so the first send passes too.
    if (cfg.ativo && hora >= cfg.hora && cfg.enviado != hoje) {
      const std::vector<std::string> para = smtp::lista_emails(cfg.para);
      if (!para.empty()) {
        // Sent before it is marked: if the send throws, the day stays unmarked and is tried again
        // after the pause.
        mundo_.enviar(para);
        enviado = true;
        // Only `enviado` is written: a store of the settings made while the
        // summary was being sent is kept.
        marcar_resumo_enviado(pool_, hoje);
      }
    }
  } catch (const Erro& e) {
    std::cerr << "Resumo diário por email: " << e.mensagem() << "\n" << std::flush;
    ultima_falha_ms_ = mundo_.instante_ms();
    return enviado;
  } catch (const std::exception& e) {
    std::cerr << "Resumo diário por email: " << e.what() << "\n" << std::flush;
    ultima_falha_ms_ = mundo_.instante_ms();
    return enviado;
  }
  ultima_falha_ms_.reset();
  return enviado;
}

// The wait comes first, so the first cycle runs one period after start-up.
void AgendaResumoEmail::correr() {
  while (mundo_.esperar(kPeriodoResumoEmail)) ciclo();
}

// `fio_` is the last member declared, so the mutex, the condition variable and the flag exist
// before the thread uses them. `estado` must outlive this object.
TarefaResumoEmail::TarefaResumoEmail(EstadoApp& estado)
    : estado_(estado), agenda_(estado.pool, *this), fio_([this] { agenda_.correr(); }) {}

TarefaResumoEmail::~TarefaResumoEmail() {
  {
    // Setting the flag under the lock keeps the notification from falling between the waiter's
    // check and its sleep. The join then waits for a running cycle, including a send in progress.
    std::lock_guard t(trinco_);
    parar_ = true;
  }
  aviso_.notify_all();
  fio_.join();
}

bool TarefaResumoEmail::esperar(std::chrono::seconds periodo) {
  std::unique_lock t(trinco_);
  // `wait_for` gives the flag's value, hence the negation: a full period gives true, a stop gives
  // false at once.
  return !aviso_.wait_for(t, periodo, [this] { return parar_; });
}

int64_t TarefaResumoEmail::instante_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string TarefaResumoEmail::agora_local() { return agora_iso(); }

bool TarefaResumoEmail::posto_cliente() { return rede::e_posto_cliente(rede::config_rede()); }

void TarefaResumoEmail::enviar(const std::vector<std::string>& para) { enviar_resumo(estado_, para); }

std::shared_ptr<TarefaResumoEmail> tarefa_resumo_email(EstadoApp& estado) {
  return std::make_shared<TarefaResumoEmail>(estado);
}

}  // namespace mercalo::servicos
