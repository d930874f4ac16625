// The two-step step of a password sign-in (the robot check is in humano.cpp).
#include "acesso/verificacoes_entrada.h"

#include "acesso/dois_passos.h"
#include "acesso/entrada.h"
#include "acesso/politica.h"
#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::acesso {

PassoEntrada verificar_dois_passos_entrada(const EstadoApp& estado, const Json& u,
                                           const std::optional<std::string>& codigo) {
  // A stored secret decides by itself: such an account is asked for its code wherever the sign-in
  // comes from, and the Internet rule below is reached only without one.
  if (ler_segredo_totp(u)) {
    const std::string_view digitado = codigo ? aparar_unicode(*codigo) : std::string_view{};
    // A code of only white space counts as not typed yet, so it asks again instead of reporting a
    // wrong code.
    if (digitado.empty()) return PassoEntrada::PedirCodigo;
    return verificar_codigo_dois_passos(estado, u, digitado, "Entrada") == ResultadoCodigo::Aceite
               ? PassoEntrada::Seguir
               : PassoEntrada::CodigoErrado;
  }
  // Throws instead of returning PedirCodigo, since without a secret there is no code to ask for.
  if (pela_internet() && ler_politica(estado).dois_passos_internet)
    throw erro_msg(
        "Para entrar pela Internet, esta conta precisa da verificação em dois passos. Ligue-a no Mercalo da loja "
        "(menu do utilizador → Verificação em dois passos).");
  return PassoEntrada::Seguir;
}

}  // namespace mercalo::acesso
