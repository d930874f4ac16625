// The registry of remote sessions: one entry per session token of a browser
// or client workstation served by the local-network server (directly or
// through the Internet tunnel). Each entry holds that device's session slot,
// which every call of the token shares through its call context. It lives in
// memory only; an entry idle for 12 hours is dropped with its session.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/contexto.h"

namespace mercalo::rede {

// The short id of a token: the first 6 bytes of its SHA-256, as 12
// lower-case hexadecimal digits. The only form in which a token leaves here.
std::string id_curto_sessao(std::string_view token);

// The device description of a request: the browser and system named by the
// user agent ("Chrome (Android)"), or "Programa Mercalo (<description>)".
std::string descrever_aparelho(const std::optional<std::string>& agente, std::string_view descricao_posto);

// What the server learnt of one request, handed over before its call runs.
struct DadosPedido {
  int64_t posto = 1;                            // the workstation number the request names
  std::optional<std::string> descricao_posto;   // the client's own description of its device
  std::string endereco;                         // the client's address
  std::optional<std::string> agente;            // the request's user agent (first 300 characters)
  // The device description; when empty it is worked out from the user agent
  // and the entry's description (descrever_aparelho).
  std::string aparelho;
  std::string local;                            // "Rede da loja", or the tunnel's location / "Internet"
  bool pela_internet = false;
};

struct SessaoRemota {
  std::optional<int64_t> utilizador_id;
  std::string descricao_posto;
  std::string aparelho;
  std::string local;
  std::string endereco;
  std::string ultimo;  // local time of the last request
  std::optional<std::string> utilizador;
  std::optional<std::string> entrada;  // when the current user was first seen on this token
  std::shared_ptr<SlotSessao> sessao = std::make_shared<SlotSessao>();
  int64_t posto = 1;
  int64_t pedidos = 0;
  bool pela_internet = false;
};

// One live session of the list.
struct ResumoSessaoRemota {
  std::string id;
  std::string utilizador;
  std::string aparelho;
  std::string posto;
  std::string local;
  std::string endereco;
  std::string ultimo;
  std::optional<std::string> entrada;
  int64_t utilizador_id = 0;
  bool pela_internet = false;
};

// Before a call: drops expired entries, creates or refreshes the token's
// entry, and gives the slot the call's context must carry.
std::shared_ptr<SlotSessao> registar_pedido(const std::string& token, const DadosPedido& dados);
// After the call (whatever its result): the entry's user and sign-in time.
void concluir_pedido(const std::string& token);

// The entries whose slot holds a session, after dropping expired entries.
std::vector<ResumoSessaoRemota> sessoes_remotas();
// Empties the slot of the entry with that short id; true when it held a session.
bool terminar_sessao_remota(std::string_view id);
// Empties the slot of every entry signed in as that user, except the entry
// whose short id is `manter`; gives how many sessions were ended. Used when a
// user changes the password, ends the other sessions, or is deactivated.
int64_t terminar_sessoes_remotas_de(int64_t utilizador_id, const std::optional<std::string>& manter);

// A copy of every entry with its short id (for the network status screen).
std::vector<std::pair<std::string, SessaoRemota>> entradas_sessoes_remotas();
// Drops every entry (the end of the network server, and tests).
void esvaziar_sessoes_remotas();

}  // namespace mercalo::rede
