// The workstation's thermal printer: its settings and the delivery of a
// finished byte stream to a CUPS queue, a network printer or a device.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::servicos {

struct ConfigImpressora {
  std::string ligacao = "fila";
  std::string destino;
  std::string gaveta = "numerario";
  // The logo raster (one bit per dot, rows top to bottom, MSB leftmost), read
  // only with `logo_ativo` and kept only when whole and within 128 × 1200.
  std::optional<std::string> logo;
  uint16_t bytes_linha = 0;
  uint16_t altura = 0;
  unsigned colunas = 42;
  bool ativo = false;
  bool cortar = true;
  bool acentos = true;
  int pino = 2;
};

// The `escpos` object of the workstation options; never fails.
ConfigImpressora ler_impressora_de(const Json& opcoes);
ConfigImpressora ler_impressora_posto(const EstadoApp& estado);
// The settings, or a refusal when direct printing is off or has no destination.
ConfigImpressora exigir_escpos(const EstadoApp& estado);
// "rede": TCP to host[:port] (9100 by default); "ficheiro": an existing
// character device or FIFO; anything else: a raw job on the CUPS queue named
// by `destino` (letters, digits, '.', '_' and '-' only), run without a shell.
void enviar_impressora(const ConfigImpressora& c, std::string_view bytes);
// The CUPS queues of this computer; empty when they cannot be listed.
std::vector<std::string> impressoras_do_sistema();

}  // namespace mercalo::servicos
