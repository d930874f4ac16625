#include "apoio/loja_de_teste.h"

#include <gtest/gtest.h>

#include "core/erro.h"
#include "rpc/despacho.h"
#include "state/permissoes.h"

namespace mercalo::teste {

LojaDeTeste::LojaDeTeste() : estado_(std::make_shared<EstadoApp>(base_.pool())) {
  estado_->pasta_dados = base_.pasta().caminho();
  estado_->pasta_exportacao = base_.pasta().caminho();
  base_.pool().obter().executar(
      "INSERT OR IGNORE INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Administrador', 'admin', "
      "'x', 'ADMIN')");
}

Json LojaDeTeste::chamar(const std::string& metodo, const Json& params) {
  try {
    return rpc::executar_rpc(*estado_, metodo, params);
  } catch (const Erro& e) {
    ADD_FAILURE() << metodo << " falhou: " << e.mensagem();
    return nullptr;
  }
}

std::string LojaDeTeste::erro(const std::string& metodo, const Json& params) {
  try {
    Json r = rpc::executar_rpc(*estado_, metodo, params);
    ADD_FAILURE() << metodo << " devia falhar e deu " << r.dump();
    return {};
  } catch (const Erro& e) {
    return e.mensagem();
  }
}

Sessao LojaDeTeste::entrar_com(std::vector<std::string> permissoes, int64_t id) {
  Sessao s;
  s.id = id;
  s.nome = "Administrador";
  s.login = "admin";
  s.perfil = "ADMIN";
  s.nivel = 3;
  s.permissoes = std::move(permissoes);
  s.limite_desconto = 100;
  definir_sessao(*estado_, s);
  return s;
}

Sessao LojaDeTeste::entrar_como_admin() { return entrar_com(todas_permissoes()); }

void LojaDeTeste::sair() { definir_sessao(*estado_, std::nullopt); }

}  // namespace mercalo::teste
