// Where the time of an issue goes, for the issue benchmark: each stage adds
// the time since the previous mark to its field. Nothing is measured unless
// the thread has a destination set.
#pragma once
#include <cstdint>

namespace mercalo::emissao {

struct TemposEmissao {
  int64_t descodificar_ns = 0;
  int64_t verificacoes_ns = 0;
  int64_t totais_ns = 0;
  int64_t assinatura_ns = 0;
  int64_t sql_ns = 0;
  int64_t commit_ns = 0;
  int64_t resultado_ns = 0;
};

// Sets (or, with nullptr, clears) this thread's destination.
void medir_tempos_emissao(TemposEmissao* destino);
// Starts a new measurement from now.
void iniciar_tempo_emissao();
// Adds the time since the last mark to the field and marks now.
void marcar_tempo_emissao(int64_t TemposEmissao::*etapa);

}  // namespace mercalo::emissao
