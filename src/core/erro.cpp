/*
 * Turns an error kind and its payload into the sentence the user sees: Msg shows the payload
 * itself, the wrapping kinds put a fixed prefix before it, and the others ignore it.
 */
#include "core/erro.h"

namespace mercalo {

Erro::Erro(Tipo tipo, std::string payload) : tipo_(tipo) {
  switch (tipo) {
    case Tipo::Msg: mensagem_ = std::move(payload); break;
    case Tipo::NaoAutenticado: mensagem_ = "Sessão inválida. Inicie sessão novamente."; break;
    case Tipo::SemPermissao: mensagem_ = "Sem permissão para esta operação."; break;
    case Tipo::NaoEncontrado: mensagem_ = "Registo não encontrado."; break;
    case Tipo::Db:
      // The payload is moved out here, so the sentence below must read causa_.
      causa_ = std::move(payload);
      mensagem_ = "Erro de base de dados: " + causa_;
      break;
    case Tipo::Migracao:
      causa_ = std::move(payload);
      mensagem_ = "Erro de migração: " + causa_;
      break;
    case Tipo::Json:
      causa_ = std::move(payload);
      mensagem_ = "Parâmetros inválidos: " + causa_;
      break;
  }
}

}  // namespace mercalo
