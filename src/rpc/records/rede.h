// Argument records of the local-network settings and of web access.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::rede {

// rede.guardar, and rede.postosServidor (the settings being set up). An
// absent `porta` is 7799; 0 is kept (the service decides). `posto_id`: which
// of the server's workstations a client workstation is.
struct GuardarIn {
  std::string modo;
  uint16_t porta = 7799;
  std::string servidor;
  std::string chave;
  std::optional<bool> web;
  std::optional<int64_t> posto_id;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::rede

namespace mercalo::rpc::web {

// web.activar: asks for an address under the online service.
struct ActivarIn {
  std::string nome;
};

// web.activarProprio: web access through the company's own tunnel.
struct ProprioIn {
  std::string endereco;
  std::string token;
};

// web.estado
struct EstadoIn {
  bool verificar = false;
};

const Registo<ActivarIn>& registo(tag<ActivarIn>);
const Registo<ProprioIn>& registo(tag<ProprioIn>);
const Registo<EstadoIn>& registo(tag<EstadoIn>);

}  // namespace mercalo::rpc::web
