/*
 * Ends the remote sessions first, then the desktop window's unless `manter` is "local", and
 * returns both as one count.
 */
#include "acesso/sessoes.h"

#include "rede/sessoes_remotas.h"

namespace mercalo::acesso {

int64_t terminar_sessoes_utilizador(EstadoApp& estado, int64_t utilizador_id,
                                    const std::optional<std::string>& manter) {
  int64_t n = rede::terminar_sessoes_remotas_de(utilizador_id, manter);
  // An absent `manter` also differs from "local", so the window's session ends too.
  if (manter != "local" && estado.terminar_sessao_janela_de(utilizador_id)) ++n;
  return n;
}

}  // namespace mercalo::acesso
