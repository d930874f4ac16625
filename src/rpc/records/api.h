// Argument records of the integration API: settings, keys, webhooks and the request log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::api {

// api.guardar
struct GuardarIn {
  bool ativo = false;
  std::optional<uint16_t> porta;
  std::optional<bool> rede;
  std::optional<std::string> cf_equipa;
  std::optional<std::string> cf_aud;
};

// api.chaveCriar, api.chaveGuardar
struct ChaveIn {
  std::optional<int64_t> id;
  std::string nome;
  int64_t utilizador_id = 0;
  std::optional<int64_t> posto_id;
  std::vector<std::string> permissoes;
  std::optional<std::string> ips;
  std::optional<int64_t> limite_minuto;
  std::optional<std::string> expira_em;
  std::optional<bool> ativa;
};

// api.chaveRenovar, api.chaveRevogar
struct IdChaveIn {
  int64_t id = 0;
};

// api.webhookGuardar
struct WebhookIn {
  std::optional<int64_t> id;
  std::string nome;
  std::string url;
  std::vector<std::string> eventos;
  std::optional<bool> ativo;
};

// api.entregaReenviar, api.webhookApagar, api.webhookSegredo, api.webhookTestar
struct IdIn {
  int64_t id = 0;
};

// api.pedidos: the request log.
struct PedidosIn {
  std::optional<int64_t> chave_id;
  bool erros = false;
  std::optional<int64_t> limite;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);
const Registo<ChaveIn>& registo(tag<ChaveIn>);
const Registo<IdChaveIn>& registo(tag<IdChaveIn>);
const Registo<WebhookIn>& registo(tag<WebhookIn>);
const Registo<IdIn>& registo(tag<IdIn>);
const Registo<PedidosIn>& registo(tag<PedidosIn>);

}  // namespace mercalo::rpc::api
