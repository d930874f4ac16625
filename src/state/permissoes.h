// Permission names and the check every service begins with.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "state/estado.h"

namespace mercalo {

// The 50 permission names, in their fixed order.
const std::vector<std::string>& todas_permissoes();
// The 10 names the GESTOR profile lacks by default.
const std::vector<std::string>& excluidas_gestor();
// The 11 names of every other profile by default.
const std::vector<std::string>& permissoes_base();

// Exact, byte-for-byte membership: no wildcard, no prefix.
bool tem_permissao(const std::vector<std::string>& lista, std::string_view nome);
// The caller's session when it holds the name; NaoAutenticado without a
// session, SemPermissao without the name.
SessaoVerificada exigir_permissao(const EstadoApp& estado, std::string_view nome);

// The default list of a profile code.
std::vector<std::string> permissoes_padrao(std::string_view codigo);

struct PermissoesPerfil {
  uint8_t nivel;
  std::vector<std::string> permissoes;
};
// Level and session list of a profile, given the user's own stored list
// (absent when the user has none). Never fails.
PermissoesPerfil permissoes_do_perfil(const db::Pool& pool, const std::string& codigo,
                                      const std::optional<std::string>& proprias);

// A stored list (JSON array of texts); none when absent or unreadable.
std::optional<std::vector<std::string>> ler_lista_permissoes(const std::optional<std::string>& texto);
// A list as it is stored; none when absent. "Permissão desconhecida: {nome}"
// for a name that is not a permission.
std::optional<std::string> lista_permissoes_a_gravar(const std::optional<std::vector<std::string>>& permissoes);

}  // namespace mercalo
