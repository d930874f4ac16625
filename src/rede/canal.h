// The enciphered call channel between the network server and its clients
// (client workstations and browsers): the channel key derived from the network
// key and the server's salt, the sealed envelope {v: 2, n, c} (AES-256-GCM,
// one label for requests and another for answers), the request record, and
// the server's guards: the wrong-key limiter per address, the clock check and
// the replay check. Server, client workstation and browser agree byte for
// byte; tests/dados/canal_vetores.json holds the shared vectors.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/json.h"

namespace mercalo::rede {

// Put before the salt text in the key derivation.
inline constexpr std::string_view kPrefixoSalRede = "pelvoni-sard:";
// Associated data of requests and of answers; they never travel.
inline constexpr std::string_view kRotuloPedidoRede = "mercalo-rede-pedido-v2";
inline constexpr std::string_view kRotuloRespostaRede = "mercalo-rede-resposta-v2";
inline constexpr int kIteracoesChaveRede = 100'000;

// The 32-byte channel key of a network key (already trimmed) and a salt text;
// derived once per pair and then served from a process-wide cache.
std::string derivar_chave_rede(std::string_view chave, std::string_view sal);
// How many derivations this process has run (the cache's misses).
size_t derivacoes_chave_rede();

// Seals a plaintext: {"c", "n", "v": 2} with a fresh nonce.
Json selar_resposta(std::string_view chave, std::string_view rotulo, std::string_view claro);
// The same with a given 12-byte nonce (the shared test vectors).
Json selar_com_nonce(std::string_view chave, std::string_view rotulo, std::string_view claro,
                     std::string_view nonce);
// Opens an envelope; none whatever the reason (not an envelope, bad Base64,
// wrong sizes, wrong key, salt or label, altered bytes).
std::optional<std::string> abrir_pedido_cifrado(std::string_view chave, std::string_view rotulo, const Json& envelope);

// A request's plaintext.
struct Pedido {
  std::string token;
  int64_t posto = 1;
  std::string metodo;
  Json params;
  std::optional<std::string> descricao_posto;
  int64_t t = 0;  // the sender's clock, epoch milliseconds
  std::string id;
};
// Decodes an opened plaintext; Erro::Json with the decoder's description.
Pedido decodificar_pedido(std::string_view claro);

// Wrong-key attempts per client address: ten within a fixed window of 600
// seconds from the first block the address for 600 seconds from the tenth.
class LimitadorChaveRede {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  void registar_falha(const std::string& endereco, Instante agora = std::chrono::steady_clock::now());
  // Whether the address is blocked now; an expired block is forgotten.
  bool bloqueado(const std::string& endereco, Instante agora = std::chrono::steady_clock::now());
  void esquecer_tudo();

 private:
  struct Entrada {
    Instante inicio;
    uint32_t falhas = 0;
    std::optional<Instante> bloqueado_ate;
  };
  std::mutex m_;
  std::unordered_map<std::string, Entrada> entradas_;
};
// The process-wide limiter of the server.
LimitadorChaveRede& falhas_chave();
inline void registar_falha_chave(const std::string& endereco) { falhas_chave().registar_falha(endereco); }

// The clock check: none when |agora_ms - t| is at most 15 minutes, else the
// refusal naming the difference in whole minutes.
std::optional<std::string> recusa_relogio(int64_t t);
// Records a request id; true when it had been seen before.
bool pedido_repetido(const std::string& id);
// Forgets every seen id (tests).
void esquecer_pedidos_vistos();

inline constexpr std::string_view kErroChaveRede = "Chave de rede inválida.";
inline constexpr std::string_view kErroBloqueioRede =
    "Demasiadas tentativas com a chave de rede errada a partir deste posto. Aguarde 10 minutos.";
inline constexpr std::string_view kErroPedidoRepetido = "Pedido repetido recusado.";

}  // namespace mercalo::rede
