// Running service methods on behalf of an access key.
#include "api/chamada.h"
#include "api/comum.h"
#include "rpc/despacho.h"

namespace mercalo::api {

// Works on a copy of the call's session whose permissions are replaced by those of the call, so
// the service method sees the latter and `chamada` stays unchanged.
ContextoChamada contexto_api(const ChamadaApi& chamada) {
  ContextoChamada ctx;
  ctx.tipo = ContextoChamada::Tipo::Api;
  ctx.posto = chamada.posto;
  ctx.api_chave_id = chamada.chave_id;
  Sessao s = chamada.sessao;
  s.permissoes = chamada.permissoes;
  ctx.sessao->substituir(std::move(s));
  return ctx;
}

Json executar_servico_api(EstadoApp& estado, const ChamadaApi& chamada, std::string_view metodo, const Json& params) {
  ContextoChamada ctx = contexto_api(chamada);
  // Declared after `ctx`, so it is destroyed first, also when executar_rpc throws.
  ComContexto com(ctx);
  return rpc::executar_rpc(estado, metodo, params);
}

}  // namespace mercalo::api
