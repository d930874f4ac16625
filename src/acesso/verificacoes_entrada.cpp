// Until the robot check and the two-step codes are in place: no robot check
// applies, and an account that has a two-step secret is asked for its code
// but no code is accepted (the account cannot be entered by password alone).
#include "acesso/verificacoes_entrada.h"

#include "acesso/entrada.h"
#include "acesso/politica.h"
#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::acesso {

std::optional<std::string> chave_humano(const EstadoApp&) { return std::nullopt; }

void verificar_humano(const EstadoApp&, const std::optional<std::string>&) {}

PassoEntrada verificar_dois_passos_entrada(const EstadoApp& estado, const Json& u,
                                           const std::optional<std::string>& codigo) {
  auto it = u.find("totp_segredo");
  bool tem_segredo = it != u.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
  if (tem_segredo) {
    if (!codigo || aparar_unicode(*codigo).empty()) return PassoEntrada::PedirCodigo;
    return PassoEntrada::CodigoErrado;
  }
  if (pela_internet() && ler_politica(estado).dois_passos_internet)
    throw erro_msg(
        "Para entrar pela Internet, esta conta precisa da verificação em dois passos. Ligue-a no Mercalo da loja "
        "(menu do utilizador → Verificação em dois passos).");
  return PassoEntrada::Seguir;
}

}  // namespace mercalo::acesso
