#include "apoio/cliente_rede.h"

#include "core/base64.h"
#include "core/cripto.h"
#include "core/relogio.h"
#include "rede/canal.h"

namespace mercalo::teste {

Json pedido_rede(const std::string& token, const std::string& metodo, const Json& params) {
  std::string id = base64_codificar(bytes_aleatorios(16));
  for (char& c : id) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!id.empty() && id.back() == '=') id.pop_back();
  return Json{{"token", token}, {"posto", 1}, {"metodo", metodo}, {"params", params}, {"t", agora_ms()}, {"id", id}};
}

RespostaRede ClienteRede::enviar_corpo(const std::string& corpo, const std::string& extra) {
  RespostaCrua r = cru_.trocar(post_json("/rpc", corpo, extra));
  RespostaRede rr;
  rr.estado = r.estado;
  rr.cabeca = r.cabeca;
  rr.corpo = ler_json_ou_nulo(r.corpo);
  if (auto claro = rede::abrir_pedido_cifrado(chave_, rede::kRotuloRespostaRede, rr.corpo))
    rr.aberto = ler_json(*claro);
  return rr;
}

RespostaRede ClienteRede::enviar(const Json& pedido, const std::string& extra) {
  return enviar_corpo(json_compacto(rede::selar_resposta(chave_, rede::kRotuloPedidoRede, json_compacto(pedido))),
                      extra);
}

Json ClienteRede::chamar(const std::string& token, const std::string& metodo, const Json& params,
                         const std::string& extra) {
  RespostaRede r = enviar(pedido_rede(token, metodo, params), extra);
  return r.aberto.value_or(Json{{"estado", r.estado}, {"corpo", r.corpo}});
}

}  // namespace mercalo::teste
