/*
 * Runs calls through executar_rpc against a fresh database, either from the desktop window or as a
 * remote device. The desktop path uses the session that entrar_com or auth.login left in the
 * state, while the remote path builds a context for each call and installs it only while the call
 * runs. In both, an Erro becomes a sentence or a test failure, so a test reads outcomes without
 * catching anything itself.
 */
#include "apoio/loja_de_teste.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>

#include "acesso/pin.h"
#include "acesso/verificacoes_entrada.h"
#include "apoio/senhas_de_teste.h"
#include "core/erro.h"
#include "rede/sessoes_remotas.h"
#include "rpc/despacho.h"
#include "services/acesso/recuperacao.h"
#include "state/permissoes.h"
#include "state/postos.h"

namespace mercalo::teste {

// The delegated constructor has already built the state and emptied the stores when the user is
// inserted. OR IGNORE leaves a user 1 that already exists as it is.
LojaDeTeste::LojaDeTeste() : LojaDeTeste(Vazia{}) {
  base_.pool().obter().executar(
      "INSERT OR IGNORE INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Administrador', 'admin', "
      "'x', 'ADMIN')");
}

LojaDeTeste::LojaDeTeste(Vazia) : estado_(std::make_shared<EstadoApp>(base_.pool())) {
  estado_->pasta_dados = base_.pasta().caminho();
  estado_->pasta_exportacao = base_.pasta().caminho();
  // The process-wide stores start empty for every shop.
  rede::esvaziar_sessoes_remotas();
  // These stores outlive a shop, so PIN attempts counted in one test would otherwise carry over to
  // the next. Making a second shop also empties them for the first.
  acesso::tentativas_pin_posto().esquecer_tudo();
  acesso::tentativas_autorizacao_posto().esquecer_tudo();
  acesso::esquecer_verificacoes_humano();
  servicos::esquecer_pedidos_recuperacao();
}

Json LojaDeTeste::chamar(const std::string& metodo, const Json& params) {
  try {
    return rpc::executar_rpc(*estado_, metodo, params);
  } catch (const Erro& e) {
    ADD_FAILURE() << metodo << " falhou: " << e.mensagem();
    // ADD_FAILURE does not stop the test, so the caller goes on with a null answer.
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

namespace {
// The session is filled in by hand and not read from utilizadores: another id still gets the
// administrator's name, login and profile, and no row needs to exist for it.
Sessao sessao_de_administrador(EstadoApp& estado, std::vector<std::string> permissoes, int64_t id) {
  Sessao s;
  s.id = id;
  s.nome = "Administrador";
  s.login = "admin";
  s.perfil = "ADMIN";
  s.nivel = 3;
  s.permissoes = std::move(permissoes);
  s.limite_desconto = 100;
  definir_sessao(estado, s);
  return s;
}
}  // namespace

Sessao entrar_como_administrador(EstadoApp& estado, std::vector<std::string> permissoes) {
  return sessao_de_administrador(estado, std::move(permissoes), 1);
}
Sessao entrar_como_administrador(EstadoApp& estado) { return entrar_como_administrador(estado, todas_permissoes()); }

Sessao LojaDeTeste::entrar_com(std::vector<std::string> permissoes, int64_t id) {
  return sessao_de_administrador(*estado_, std::move(permissoes), id);
}

Sessao LojaDeTeste::entrar_como_admin() { return entrar_com(todas_permissoes()); }

void LojaDeTeste::sair() { definir_sessao(*estado_, std::nullopt); }

int64_t LojaDeTeste::criar_utilizador(const NovoUtilizador& u) {
  std::optional<std::string> pin_hash;
  // Without a PIN the optional stays empty and the column gets NULL, not the hash of an empty
  // text.
  if (u.pin) pin_hash = hash_rapido(*u.pin);
  return base_.pool().obter().inserir(
      "INSERT INTO utilizadores (nome, login, senha_hash, perfil, pin_hash, permissoes, limite_desconto, ativo, "
      "mudar_senha, armazem_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {u.nome.value_or(u.login), u.login, hash_rapido(u.senha), u.perfil, pin_hash, u.permissoes, u.limite_desconto,
       u.ativo, u.mudar_senha, u.armazem_id});
}

Json LojaDeTeste::entrar(const std::string& login, const std::string& senha) {
  return chamar("auth.login", {{"login", login}, {"senha", senha}});
}

std::map<std::string, int> LojaDeTeste::rajada(int n, const std::string& metodo, const Json& params) {
  std::map<std::string, int> respostas;
  std::mutex m;
  // Each thread waits here until all n have arrived, so the calls overlap instead of running in
  // the order the threads started.
  std::latch partida(n);
  std::vector<std::thread> fios;
  for (int i = 0; i < n; ++i)
    fios.emplace_back([&] {
      std::string resposta;
      partida.arrive_and_wait();
      try {
        rpc::executar_rpc(*estado_, metodo, params);
      } catch (const Erro& e) {
        // Only Erro is caught; another exception leaving the thread would end the whole test
        // program.
        resposta = e.mensagem();
      }
      // Taken after the call, so the lock does not put the calls in sequence. The counts add up to
      // n: ten calls of which one succeeds with the rest refused alike give 1 under "" and 9 under
      // the sentence.
      std::lock_guard lk(m);
      ++respostas[resposta];
    });
  for (auto& f : fios) f.join();
  return respostas;
}

namespace {

Json executar_em(EstadoApp& estado, const Aparelho& a, const std::string& metodo, const Json& params) {
  rede::DadosPedido dados;
  dados.posto = a.posto;
  dados.endereco = a.internet ? "198.51.100.7" : "192.168.1.20";
  dados.aparelho = a.internet ? "Chrome (Android)" : "Programa Mercalo (Caixa 2)";
  dados.local = a.internet ? "Internet" : "Rede da loja";
  dados.pela_internet = a.internet;
  ContextoChamada ctx;
  ctx.tipo = ContextoChamada::Tipo::Rede;
  ctx.internet = a.internet;
  ctx.posto = ler_posto(estado.pool, a.posto);
  // The context carries the short id, while the registry is addressed with the full token.
  ctx.token = rede::id_curto_sessao(a.token);
  ctx.sessao = rede::registar_pedido(a.token, dados);
  // A destructor closes the request even when executar_rpc throws. Being declared before com, it
  // runs after the context has been taken down.
  struct Depois {
    const std::string& token;
    ~Depois() { rede::concluir_pedido(token); }
  } depois{a.token};
  ComContexto com(ctx);
  return rpc::executar_rpc(estado, metodo, params);
}

}  // namespace

Json LojaDeTeste::chamar_em(const Aparelho& a, const std::string& metodo, const Json& params) {
  try {
    return executar_em(*estado_, a, metodo, params);
  } catch (const Erro& e) {
    ADD_FAILURE() << metodo << " (" << a.token << ") falhou: " << e.mensagem();
    return nullptr;
  }
}

std::string LojaDeTeste::erro_em(const Aparelho& a, const std::string& metodo, const Json& params) {
  try {
    Json r = executar_em(*estado_, a, metodo, params);
    ADD_FAILURE() << metodo << " (" << a.token << ") devia falhar e deu " << r.dump();
    return {};
  } catch (const Erro& e) {
    return e.mensagem();
  }
}

}  // namespace mercalo::teste
