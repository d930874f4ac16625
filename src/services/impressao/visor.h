// The customer pole display on a serial port: settings, message bytes and the
// bounded write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/impressao.h"
#include "state/estado.h"

namespace mercalo::servicos {

struct ConfigVisor {
  std::string modo = "nenhum";
  std::string porta;
  std::string protocolo = "cd5220";
  unsigned colunas = 20;
  uint32_t velocidade = 9600;
};

// The `visor` object of the workstation options; never fails.
ConfigVisor ler_visor_de(const Json& opcoes);
ConfigVisor ler_visor(const EstadoApp& estado);
// Both lines, cut and padded to `colunas`, framed by the protocol's commands.
std::string bytes_visor(std::string_view protocolo, unsigned colunas, std::string_view linha1,
                        std::string_view linha2);
// Writes the bytes to the port: a character device or a FIFO, never a regular
// file or a symbolic link; a terminal is set to 8N1 at `velocidade` once per
// port and speed. Gives up after two seconds.
void iniciar_visor(const std::string& porta, uint32_t velocidade, std::string_view bytes);

Json impressao_visor(EstadoApp& estado, const rpc::impressao::VisorIn& in);
Json impressao_visor_teste(EstadoApp& estado);

}  // namespace mercalo::servicos
