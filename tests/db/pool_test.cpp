#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "apoio/base_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/pool.h"
#include "db/so_leitura.h"
#include "db/so_leitura.h"
#include "db/vez_de_escrita.h"

namespace mercalo::db {
namespace {

using namespace std::chrono_literals;

TEST(PoolEspera, UmAcordadoPorLigacaoDevolvidaPelaOrdemDeChegada) {
  teste::BaseDeTeste base;
  ConfigPool config;
  config.max_conexoes = 1;
  Pool pool(base.caminho(), config);
  constexpr int kEsperam = 8;
  std::vector<int> ordem;
  std::mutex m;
  std::vector<std::thread> fios;
  {
    Ligacao ocupada = pool.obter();
    for (int i = 0; i < kEsperam; ++i) {
      fios.emplace_back([&, i] {
        Ligacao c = pool.obter();
        std::lock_guard lk(m);
        ordem.push_back(i);
      });
      while (pool.a_esperar() < size_t(i + 1)) std::this_thread::sleep_for(1ms);  // in line before the next
    }
    EXPECT_EQ(pool.esperas_acordadas(), 0u);
  }
  for (auto& f : fios) f.join();
  EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // One connection handed back eight times: eight wake-ups, not one per waiter each time.
  EXPECT_EQ(pool.esperas_acordadas(), uint64_t(kEsperam));
}

// Writers take the file's write turn in the order they asked for it, not in
// the order SQLite's polling happens to let them in; a reader does not wait
// for it.
TEST(VezDeEscrita, EscritoresPelaOrdemDeChegadaLeitoresSemEsperar) {
  teste::BaseDeTeste base;
  Pool pool(base.caminho());
  pool.obter().executar("CREATE TABLE IF NOT EXISTS ordem_escrita (i INTEGER)");
  auto& fila = fila_de_escrita(base.caminho());
  constexpr int kEscritores = 5;
  std::vector<std::thread> fios;
  {
    Transacao primeira = iniciar_transacao(pool);
    for (int i = 0; i < kEscritores; ++i) {
      fios.emplace_back([&, i] {
        Transacao tx = iniciar_transacao(pool);
        tx.executar("INSERT INTO ordem_escrita (i) VALUES (?)", {int64_t(i)});
        tx.commit();
      });
      while (a_esperar_vez(fila) < size_t(i + 1)) std::this_thread::sleep_for(1ms);  // in line before the next
    }
    EXPECT_EQ(iniciar_leitura(pool).inteiro("SELECT COUNT(*) FROM ordem_escrita"), 0);
    primeira.commit();
  }
  for (auto& f : fios) f.join();
  EXPECT_EQ(pool.obter().texto("SELECT group_concat(i, ',') FROM (SELECT i FROM ordem_escrita ORDER BY rowid)"),
            "0,1,2,3,4");
}

// A long read waits only for the writers in line when it came: one that
// comes after it does not hold it back, so issuing without pause never
// starves a report.
TEST(VezDeEscrita, LeituraLongaSoEsperaPelosEscritoresQueJaEsperavam) {
  teste::BaseDeTeste base;
  auto& fila = fila_de_escrita(base.caminho());
  ASSERT_TRUE(tomar_vez(fila, 10s));
  std::promise<void> leitura_passou;
  auto passou = leitura_passou.get_future().share();
  std::thread primeiro([&] {
    ASSERT_TRUE(tomar_vez(fila, 20s));
    passou.wait_for(20s);  // holds the turn until the read is through (bounded, should it never be)
    largar_vez(fila);
  });
  while (a_esperar_vez(fila) < 1) std::this_thread::sleep_for(1ms);
  auto leitura = std::async(std::launch::async, [&] {
    deixar_passar_escrita(fila);
    const size_t ainda = a_esperar_vez(fila);
    leitura_passou.set_value();
    return ainda;
  });
  while (a_deixar_passar_escrita(fila) < 1) std::this_thread::sleep_for(1ms);
  std::thread segundo([&] {
    if (tomar_vez(fila, 30s)) largar_vez(fila);
  });
  while (a_esperar_vez(fila) < 2) std::this_thread::sleep_for(1ms);
  largar_vez(fila);
  EXPECT_EQ(leitura.get(), 1u);  // the second writer still in line
  primeiro.join();
  segundo.join();
}

// The thread that holds the turn does not wait for those in line behind it
// (they wait for it): a slow call nested in a writing one goes on at once.
TEST(VezDeEscrita, QuemTemAVezNaoEsperaPelosQueEsperamPorEla) {
  teste::BaseDeTeste base;
  auto& fila = fila_de_escrita(base.caminho());
  ASSERT_TRUE(tomar_vez(fila, 10s));
  std::thread escritor([&] {
    if (tomar_vez(fila, 20s)) largar_vez(fila);
  });
  while (a_esperar_vez(fila) < 1) std::this_thread::sleep_for(1ms);
  deixar_passar_escrita(fila);
  EXPECT_EQ(a_esperar_vez(fila), 1u);
  largar_vez(fila);
  escritor.join();
}

// A reading call is answered while a writer holds its transaction open, on
// the pool's only connection that may write, and sees only what was committed.
TEST(PoolLeitura, LeituraRespondidaComEscritaAbertaNoutraThread) {
  teste::BaseDeTeste base;
  ConfigPool config;
  config.max_conexoes = 1;
  Pool pool(base.caminho(), config);
  pool.obter().executar("CREATE TABLE IF NOT EXISTS leituras (i INTEGER)");
  pool.obter().executar("INSERT INTO leituras (i) VALUES (1)");
  std::promise<void> aberta, largar;
  std::thread escritor([&] {
    Transacao tx = iniciar_transacao(pool);
    tx.executar("INSERT INTO leituras (i) VALUES (2)");
    aberta.set_value();
    largar.get_future().wait();
    tx.commit();
  });
  aberta.get_future().wait();
  auto lida = std::async(std::launch::async, [&] {
    SoLeitura so_leitura;
    return pool.obter().inteiro("SELECT COUNT(*) FROM leituras");
  });
  // Without its own connections the reader would wait for the writer's one.
  const bool respondida = lida.wait_for(10s) == std::future_status::ready;
  largar.set_value();
  escritor.join();
  ASSERT_TRUE(respondida);
  EXPECT_EQ(lida.get(), 1);
  SoLeitura so_leitura;
  EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM leituras"), 2);
}

// A reading connection refuses every kind of write, and nothing is written;
// inside a call's transaction the call's connection is lent, with what it wrote.
TEST(PoolLeitura, EscritaRecusadaNaLigacaoDeLeitura) {
  teste::BaseDeTeste base;
  Pool pool(base.caminho());
  pool.obter().executar("CREATE TABLE IF NOT EXISTS leituras (i INTEGER)");
  const std::vector<std::pair<std::string, std::function<void()>>> escritas = {
      {"instrução", [&] { pool.obter().executar("INSERT INTO leituras (i) VALUES (1)"); }},
      {"transação", [&] {
         Transacao tx = iniciar_transacao(pool);
         tx.executar("INSERT INTO leituras (i) VALUES (1)");
         tx.commit();
       }},
      {"script", [&] { pool.obter().executar_script("CREATE TABLE outra (i INTEGER)"); }},
  };
  {
    SoLeitura so_leitura;
    for (const auto& [nome, escrever] : escritas) EXPECT_THROW(escrever(), Erro) << nome;
  }
  EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM leituras"), 0);
  EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM sqlite_master WHERE name = 'outra'"), 0);

  TransacaoDaChamada chamada(pool);
  pool.obter().executar("INSERT INTO leituras (i) VALUES (1)");
  SoLeitura so_leitura;
  EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM leituras"), 1);
  chamada.commit();
}

class TransacaoDaChamadaTeste : public ::testing::Test {
 protected:
  teste::BaseDeTeste base;
  Pool& pool = base.pool();
  // Another connection, on another thread: sees only what is committed.
  int64_t visto_fora(const std::string& chave) {
    int64_t n = 0;
    std::thread([&] {
      n = *Pool(base.caminho()).obter().inteiro("SELECT COUNT(*) FROM config WHERE chave = ?", {chave});
    }).join();
    return n;
  }
};

TEST_F(TransacaoDaChamadaTeste, UmaLigacaoUmBeginECommitSoNoFim) {
  const uint64_t antes = pool.emprestimos();
  {
    TransacaoDaChamada chamada(pool);
    pool.obter().inteiro("SELECT COUNT(*) FROM config");
    EXPECT_FALSE(chamada.iniciada());  // reading opens nothing
    {
      auto tx = iniciar_transacao(pool);
      EXPECT_TRUE(chamada.iniciada());
      tx.executar("INSERT INTO config (chave, valor) VALUES ('t.a', '1')");
      {
        auto dentro = iniciar_transacao(pool);  // nested: a savepoint, not a second BEGIN
        dentro.executar("INSERT INTO config (chave, valor) VALUES ('t.b', '1')");
        dentro.commit();
      }
      tx.commit();
    }
    pool.obter().executar("INSERT INTO config (chave, valor) VALUES ('t.c', '1')");
    EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM config WHERE chave LIKE 't.%'"), 3);
    EXPECT_EQ(visto_fora("t.a"), 0);  // the inner commits committed nothing
    chamada.commit();
  }
  EXPECT_EQ(pool.emprestimos() - antes, 1u);
  EXPECT_EQ(visto_fora("t.a") + visto_fora("t.b") + visto_fora("t.c"), 3);
}

TEST_F(TransacaoDaChamadaTeste, RecuoInternoSoDesfazASuaParteEErroDesfazTudo) {
  {
    TransacaoDaChamada chamada(pool);
    pool.obter().executar("INSERT INTO config (chave, valor) VALUES ('r.fica', '1')");
    {
      auto tx = iniciar_transacao(pool);
      tx.executar("INSERT INTO config (chave, valor) VALUES ('r.sai', '1')");
    }  // dropped: rolled back to where it began
    EXPECT_EQ(pool.obter().inteiro("SELECT COUNT(*) FROM config WHERE chave LIKE 'r.%'"), 1);
    chamada.commit();
  }
  EXPECT_EQ(visto_fora("r.fica"), 1);
  EXPECT_EQ(visto_fora("r.sai"), 0);

  try {
    TransacaoDaChamada chamada(pool);
    auto tx = iniciar_transacao(pool);
    tx.executar("INSERT INTO config (chave, valor) VALUES ('e.a', '1')");
    tx.commit();
    throw erro_msg("falhou depois");
  } catch (const Erro&) {
  }
  EXPECT_EQ(visto_fora("e.a"), 0);
}

// What a service does before writing (here, waiting as a slow hash would)
// holds no write lock: another writer goes through meanwhile.
TEST_F(TransacaoDaChamadaTeste, TrabalhoAntesDeEscreverNaoPrendeABase) {
  TransacaoDaChamada chamada(pool);
  pool.obter().inteiro("SELECT COUNT(*) FROM utilizadores");
  std::thread outro([&] {
    Pool p(base.caminho());
    auto tx = iniciar_transacao(p);
    tx.executar("INSERT INTO config (chave, valor) VALUES ('o.outro', '1')");
    tx.commit();
  });
  outro.join();
  auto tx = iniciar_transacao(pool);
  tx.executar("INSERT INTO config (chave, valor) VALUES ('o.meu', '1')");
  tx.commit();
  chamada.commit();
  EXPECT_EQ(visto_fora("o.outro") + visto_fora("o.meu"), 2);
}

TEST(TravaDocumentosOrdem, AntesDaEscritaEMantidaAteAoFimDaChamada) {
  teste::LojaDeTeste loja;
  EstadoApp& e = loja.estado();
  {
    TransacaoDaChamada chamada(e.pool);
    {
      TravaDocumentos trava(e);
      TravaDocumentos outra_vez(e);  // held already: no self-deadlock
      auto tx = iniciar_transacao(e.pool);
      tx.executar("INSERT INTO config (chave, valor) VALUES ('d.a', '1')");
      tx.commit();
    }
    EXPECT_FALSE(e.trava_documentos.try_lock());  // kept until the call's transaction ends
    chamada.commit();
  }
  ASSERT_TRUE(e.trava_documentos.try_lock());
  e.trava_documentos.unlock();

  // Taken while this thread holds the write lock, it fails at once instead of
  // waiting on a writer that waits for this transaction.
  for (bool da_chamada : {true, false}) {
    std::optional<TransacaoDaChamada> chamada;
    if (da_chamada) chamada.emplace(e.pool);
    auto tx = iniciar_transacao(e.pool);
    EXPECT_THROW(TravaDocumentos t(e), Erro) << da_chamada;
  }
  ASSERT_TRUE(e.trava_documentos.try_lock());
  e.trava_documentos.unlock();
}

// An export reads through the page cache inside its read transaction, and the
// connection maps the file again once it is done, before it goes back to the pool.
TEST(SemMapaDeMemoriaTeste, DesligaNaLeituraERepoeNoFim) {
  teste::BaseDeTeste base;
  auto mapa = [](Executor& c) { return *c.inteiro("PRAGMA mmap_size"); };
  SoLeitura leitura;
  Leitura c(base.pool().obter());
  const int64_t normal = mapa(c);
  ASSERT_GT(normal, 0);
  {
    SemMapaDeMemoria sem(c);
    EXPECT_EQ(mapa(c), 0);
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM config WHERE chave = 'x'"), 0);
  }
  EXPECT_EQ(mapa(c), normal);
}

// The writing connections read without the map (each commit elsewhere would
// make them remake it at their next read), and an export on one leaves it so.
TEST(SemMapaDeMemoriaTeste, LigacoesDeEscritaSemMapa) {
  teste::BaseDeTeste base;
  auto mapa = [](Executor& c) { return *c.inteiro("PRAGMA mmap_size"); };
  Leitura c(base.pool().obter());
  EXPECT_EQ(mapa(c), 0);
  { SemMapaDeMemoria sem(c); }
  EXPECT_EQ(mapa(c), 0);
}

}  // namespace
}  // namespace mercalo::db
