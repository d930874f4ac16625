/*
 * Posts JSON to the online service and turns failures of the address, the connection or the answer
 * into sentences for the user. The address is read afresh for a call, checked for encryption, and
 * only then is the body serialised and handed to the blocking pool.
 */
#include "rede/servico_online.h"

#include <cstdlib>

#include "core/erro.h"
#include "core/texto.h"
#include "http/cliente.h"
#include "rede/enderecos.h"

namespace mercalo::rede {

std::string url_do_ambiente(const char* variavel, std::string_view omissao) {
  std::string url(omissao);
  if (const char* v = std::getenv(variavel); v && !aparar(v).empty()) url = v;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

std::string url_servico() { return url_do_ambiente("MERCALO_SERVICO_URL", kServicoOnline); }

void exigir_servico_cifrado(std::string_view url) {
  bool cifrado;
  try {
    cifrado = cifrado_ou_neste_computador(url);
  } catch (const Erro&) {
    throw erro_msg("O endereço do serviço online do Mercalo não é válido: " + std::string(url));
  }
  if (!cifrado)
    throw erro_msg("O serviço online do Mercalo só é contactado por https (http só neste computador: 127.0.0.1 ou "
                   "::1).");
}

Json chamar_servico(TrabalhoBloqueante& bloqueante, std::string_view caminho, const Json& corpo) {
  const std::string url = url_servico() + std::string(caminho);
  exigir_servico_cifrado(url);
  const std::string texto = json_compacto(corpo);
  RespostaHttp r;
  try {
    r = bloqueante.correr_fora(ServicoExterno::ServicoOnline, [&] {
      return pedido_http("POST", url, {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, texto,
                         30, 0, std::chrono::seconds(45));
    });
  } catch (const Erro&) {
    throw erro_msg("Sem ligação ao serviço online do Mercalo. Verifique a ligação à Internet e tente outra vez.");
  } catch (const std::exception& e) {
    throw erro_msg(e.what());  // the blocking task itself failed
  }
  Json v;
  try {
    // Parsed before the status is looked at: an HTML page sent with status 502 gives the "HTTP
    // 502" sentence, not a refusal.
    v = ler_json(r.corpo);
  } catch (const Erro&) {
    throw erro_msg("O serviço online do Mercalo deu uma resposta inesperada (HTTP " + std::to_string(r.estado) +
                   "). Tente mais tarde.");
  }
  // Only a boolean false refuses. A missing "ok", or "ok" holding a text, passes when the status
  // is below 400.
  const bool recusado = v.is_object() && v.contains("ok") && v["ok"].is_boolean() && !v["ok"].get<bool>();
  if (r.estado < 400 && !recusado) return v;
  if (v.is_object())
    if (auto it = v.find("erro"); it != v.end() && it->is_string()) throw erro_msg(it->get<std::string>());
  throw erro_msg("O serviço online do Mercalo recusou o pedido.");
}

}  // namespace mercalo::rede
