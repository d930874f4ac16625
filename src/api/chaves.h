// Access keys of the integration API: the key format and its generator, the
// catalogue of permissions a key may carry, the checks of a key's settings,
// its address list, its derived state, and the methods of the settings
// screen that create, change, renew and revoke keys (permission "sistema.api").
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/api.h"
#include "state/estado.h"

namespace mercalo::api {

inline constexpr std::string_view kPrefixoChaveApi = "mc_";
inline constexpr size_t kTamanhoChaveApi = 51;   // "mc_" and 48 letters or digits
inline constexpr size_t kPrefixoGuardadoApi = 11;  // what identifies a key without revealing it

struct PermissaoApi {
  std::string_view nome;
  std::string_view descricao;
  std::string_view grupo;
};
// The 25 permissions a key may carry, in their fixed order. The five whose
// names begin "api." exist only for keys.
extern const std::array<PermissaoApi, 25> PERMISSOES_API;
// The catalogue row of a name (exact, case-sensitive); null when absent.
const PermissaoApi* permissao_api(std::string_view nome);

// "mc_" and 48 characters drawn evenly from A-Z, a-z, 0-9.
std::string gerar_chave_api();
// Lower-case hexadecimal SHA-256 of the whole key: what the table keeps.
std::string hash_chave_api(std::string_view chave);

// One entry of a key's address list; the bits after the prefix play no part.
struct RedeIp {
  bool ipv6 = false;
  int prefixo = 32;                    // 0-32 (IPv4), 0-128 (IPv6)
  std::array<unsigned char, 16> endereco{};  // IPv4 in the first four bytes
};
// Pieces separated by commas, semicolons or white space, each an address or
// an address "/" prefix length; ::ffff:a.b.c.d counts as a.b.c.d. Fails with
// "Rede inválida: {}" or "Endereço IP inválido: {}" naming the first bad piece.
std::vector<RedeIp> ler_lista_ips(std::string_view texto);
// An empty list allows every address; otherwise the client (any text form,
// read through ip_canonico) must fall in an entry of its own family.
bool ip_autorizado(const std::vector<RedeIp>& lista, std::string_view ip);

// A key's settings as they are stored, once checked.
struct ChaveValidada {
  std::string nome;
  std::string permissoes;  // compact JSON list
  std::optional<std::string> ips;
  std::optional<std::string> expira_em;
  int64_t limite_minuto = 120;
};
// The checks, in order: name, user, workstation, permissions, addresses,
// validity date, limit. The first failure is an Erro with its sentence.
ChaveValidada validar_chave_api(db::Executor& c, const rpc::api::ChaveIn& in);

// The stored names that take effect: in the catalogue and either beginning
// "api." or held by the user. A text that is not a JSON list of texts is
// the empty list.
std::vector<std::string> permissoes_efetivas_chave(const std::string& guardadas,
                                                   const std::vector<std::string>& do_utilizador);
// REVOGADA, INACTIVA, EXPIRADA (a validity date before today) or ACTIVA.
std::string estado_chave(const std::optional<std::string>& revogada_em, bool ativa,
                         const std::optional<std::string>& expira_em);

// The settings screen's methods. Each key row and its audit row are written
// in one transaction: a failed audit row leaves the key as it was.
Json api_chave_criar(EstadoApp& estado, const rpc::api::ChaveIn& in);
Json api_chave_guardar(EstadoApp& estado, const rpc::api::ChaveIn& in);
Json api_chave_renovar(EstadoApp& estado, const rpc::api::IdChaveIn& in);
Json api_chave_revogar(EstadoApp& estado, const rpc::api::IdChaveIn& in);

}  // namespace mercalo::api
