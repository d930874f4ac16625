#include "apoio/dois_passos_de_teste.h"

#include "acesso/dois_passos.h"
#include "acesso/totp.h"
#include "core/cripto.h"
#include "core/json.h"
#include "segredos/segredos.h"

namespace mercalo::teste {

DoisPassosDeTeste ligar_dois_passos(const db::Pool& pool, int64_t id) {
  DoisPassosDeTeste d{acesso::base32_codificar(bytes_aleatorios(20)), acesso::gerar_codigos_recuperacao()};
  pool.obter().executar(
      "UPDATE utilizadores SET totp_segredo = ?, totp_ultimo = NULL, totp_recuperacao = ? WHERE id = ?",
      {segredos::cifrar_valor(d.segredo), json_compacto(Json(acesso::resumir_codigos_recuperacao(d.codigos))), id});
  return d;
}

std::string codigo_agora(const std::string& segredo, int64_t desvio) {
  return acesso::valor_hotp(*acesso::base32_descodificar(segredo), acesso::passo_totp() + desvio);
}

}  // namespace mercalo::teste
