#include "api/resposta.h"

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

}  // namespace mercalo::api
