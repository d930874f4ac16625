/*
 * Builds the API's answers in memory and turns them into what the HTTP server core sends. The
 * error helpers all end in resposta_json, which sets body, type and status, and they add the
 * message kept for the log. Extra headers are collected on the answer by com_cabecalho.
 * resposta_http_api comes last, since it moves the parts out of the answer, so logging and
 * numbering must be done before it.
 */
#include "api/resposta.h"

#include "http/servidor.h"

namespace mercalo::api {

RespostaApi resposta_json(uint16_t estado, const Json& valor) {
  RespostaApi r;
  r.corpo = json_compacto(valor);
  r.tipo_conteudo = "application/json; charset=utf-8";
  r.estado = estado;
  return r;
}

RespostaApi resposta_erro(uint16_t estado, std::string_view codigo, std::string mensagem) {
  RespostaApi r = resposta_json(estado, Json{{"erro", {{"codigo", codigo}, {"mensagem", mensagem}}}});
  // Moved only now: the Json above has copied the sentence, and an earlier move would leave the
  // body's "mensagem" empty.
  r.erro = std::move(mensagem);
  return r;
}

RespostaApi resposta_erro_texto(uint16_t estado, std::string_view codigo, std::string_view mensagem) {
  return resposta_erro(estado, codigo, std::string(mensagem));
}

RespostaApi com_cabecalho(RespostaApi r, std::string nome, std::string_view valor) {
  r.cabecalhos.emplace_back(std::move(nome), std::string(valor));
  return r;
}

RespostaApi resposta_erro_api(const Erro& e) {
  switch (e.tipo()) {
    case Erro::Tipo::Msg: return resposta_erro(422, "validacao", e.mensagem());
    case Erro::Tipo::NaoAutenticado:
      return resposta_erro_texto(401, "nao_autenticado", "Chave de API em falta ou inválida.");
    case Erro::Tipo::SemPermissao:
      return resposta_erro_texto(
          403, "sem_permissao", "A chave (ou o utilizador em nome de quem age) não tem permissão para esta operação.");
    case Erro::Tipo::NaoEncontrado: return resposta_erro_texto(404, "nao_encontrado", "Registo não encontrado.");
    case Erro::Tipo::Json: return resposta_erro(400, "pedido_invalido", e.mensagem());
    case Erro::Tipo::Db:
    case Erro::Tipo::Migracao: break;
  }
  RespostaApi r = resposta_erro_texto(
      500, "erro_interno", "Erro interno do Mercalo. O pormenor fica no registo de pedidos da API.");
  // Replaces the generic sentence that resposta_erro had put in `erro`, so the log gets the real
  // cause while the body, already written, does not show it.
  r.erro = e.mensagem();
  return r;
}

// A route that starts to use a status missing here needs a case of its own, or 410 would go out as
// "410 OK".
const char* razao_api(uint16_t estado) {
  switch (estado) {
    // The older names of these two.
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 201:
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 409:
    case 429:
    case 431:
    case 500:
    case 503: return razao_do_estado(estado);
    default: return "OK";
  }
}

RespostaHttp resposta_http_api(RespostaApi r) {
  RespostaHttp h;
  h.estado = r.estado;
  h.razao = razao_api(r.estado);
  h.cabecalhos = {{"Content-Type", std::move(r.tipo_conteudo)},
                  {"Content-Length", ""},  // the core writes the body's length here
                  {"Cache-Control", "no-store"},
                  {"X-Content-Type-Options", "nosniff"},
                  {"X-Mercalo-API", "v1"},
                  {"Connection", "close"}};
  // Appended without looking for duplicates: an answer that brings its own "Cache-Control" has
  // that name twice in the list.
  for (auto& [nome, valor] : r.cabecalhos) h.cabecalhos.push_back({std::move(nome), std::move(valor)});
  h.corpo = std::move(r.corpo);
  return h;
}

std::string escrever_resposta_api(const RespostaApi& r) {
  // `r` is const, so this works on a copy and the caller's answer stays whole.
  RespostaHttp h = resposta_http_api(r);
  return cabeca_da_resposta_http(h, true, false) + h.corpo;
}

}  // namespace mercalo::api
