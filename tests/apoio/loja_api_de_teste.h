// A shop ready to issue documents with the integration API switched on,
// access keys written straight into api_chaves, and requests sent through
// the API's routing as the server hands them over.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/rotas.h"
#include "apoio/emissao_de_teste.h"

namespace mercalo::teste {

struct RespostaDeTeste {
  api::RespostaApi resposta;
  Json corpo;  // the body read as JSON (null when it is not)
  uint16_t estado() const { return resposta.estado; }
  // The error message of a refusal, "" otherwise.
  std::string mensagem() const;
  std::string cabecalho(const std::string& nome) const;
};

class LojaApi : public LojaDeEmissao {
 public:
  LojaApi();

  // A key of user 1 (an administrator unless a test changes it) with these
  // stored permissions; gives the whole key. Its id is in `ultima_chave_id`.
  std::string criar_chave(const std::vector<std::string>& permissoes, std::optional<int64_t> posto_id = std::nullopt,
                          int64_t utilizador_id = 1);
  int64_t ultima_chave_id = 0;

  // A request from 127.0.0.1; alvo is the path and query ("/api/v1/artigos?limite=2").
  RespostaDeTeste pedir(const std::string& chave, const std::string& metodo, const std::string& alvo,
                        const std::string& corpo = "",
                        const std::vector<std::pair<std::string, std::string>>& cabecalhos = {});
};

}  // namespace mercalo::teste
