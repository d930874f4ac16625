/*
 * Splits the work of one thread into consecutive stages: each mark charges the time since the
 * previous one to a field and becomes the start of the next stage.
 */
#include "services/documentos/emissao/tempos.h"

#include <chrono>

namespace mercalo::emissao {

namespace {

thread_local TemposEmissao* tempos_destino = nullptr;
thread_local std::chrono::steady_clock::time_point tempos_ultima_marca;

}  // namespace

void medir_tempos_emissao(TemposEmissao* destino) { tempos_destino = destino; }

void iniciar_tempo_emissao() {
  if (tempos_destino) tempos_ultima_marca = std::chrono::steady_clock::now();
}

void marcar_tempo_emissao(int64_t TemposEmissao::*etapa) {
  if (!tempos_destino) return;
  auto agora = std::chrono::steady_clock::now();
  // Added, not assigned: verificacoes_ns is marked twice in one issue and keeps both spans.
  tempos_destino->*etapa += std::chrono::duration_cast<std::chrono::nanoseconds>(agora - tempos_ultima_marca).count();
  tempos_ultima_marca = agora;
}

}  // namespace mercalo::emissao
