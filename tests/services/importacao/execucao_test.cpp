// The import run over a source in memory: what is read, the one transaction,
// the history and audit rows, simulations and failures.
#include "services/importacao/execucao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "apoio/emissao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "db/pool.h"

namespace mercalo::importacao {
namespace {

using teste::LojaDeTeste;

using teste::FonteDeTeste;

// A query without a value counts as 0.
int64_t contar(LojaDeTeste& loja, const std::string& sql) {
  auto c = loja.pool().obter();
  return c.inteiro(sql).value_or(0);
}

// Turns every set off. Opcoes starts with them on, so a test built on this reads and writes only
// what it asks for, plus what the run reads regardless.
Opcoes so(bool simular) {
  Opcoes o;
  o.empresa = o.artigos = o.stock = o.clientes = o.fornecedores = o.utilizadores = o.documentos = o.rh = o.lotes =
      o.oficina = o.tesouraria = false;
  o.simular = simular;
  return o;
}

// A step that writes a row, counts it and leaves a warning and a password.
PassosImportacao passos_de_teste() {
  // Only one step is filled in. The others stay empty, and a run must pass over an empty step
  // without failing.
  PassosImportacao p;
  p.classificacoes = [](ContextoImportacao& ctx) {
    // Each row needs a name, because the optional text is dereferenced unchecked. The source key
    // is "nome" and the lookup asks for "Nome", so column names match without case.
    for (const LinhaOrigem& l : ctx.de("armazens"))
      ctx.tx.executar("INSERT INTO armazens (nome) VALUES (?)", {*texto_origem(l, {"Nome"})});
    ctx.contar_importados("Armazéns de teste", int64_t(ctx.de("armazens").size()));
    ctx.avisos.push_back("Aviso de teste");
    ctx.senhas.push_back({{"login", "ana"}, {"senha", "123456"}});
  };
  return p;
}

// The source is keyed by its own table names, while steps and fonte.lidos use the names of the
// sets: tbzconfigArmazem is read as "armazens". The session is an administrator's because the
// import checks permission first.
struct ExecucaoImportacao : ::testing::Test {
  LojaDeTeste loja;
  FonteDeTeste fonte;
  ExecucaoImportacao() {
    loja.entrar_como_admin();
    fonte.tabelas["tbzconfigArmazem"] = {{{"nome", std::string("Loja Velha")}}};
    fonte.tabelas["tbArtigos"] = {{{"idartigo", int64_t(1)}}};
  }
  // Filters by the name that only the test step writes, so warehouses the store may already have
  // do not disturb the count.
  int64_t armazens() { return contar(loja, "SELECT count(*) FROM armazens WHERE nome = 'Loja Velha'"); }
};

// fonte.lidos records each set as it is read. With every option off "armazens" is still read. The
// workshop option alone also brings in artigos and clientes, ahead of the workshop's own sets,
// even though their own options are off.
TEST_F(ExecucaoImportacao, SoOsConjuntosDasOpcoesSaoLidosPelaOrdem) {
  importar_dados(loja.estado(), fonte, so(true), "origem", passos_de_teste());
  EXPECT_EQ(fonte.lidos, std::vector<std::string>{"armazens"});

  fonte.lidos.clear();
  Opcoes o = so(true);
  o.oficina = true;
  importar_dados(loja.estado(), fonte, o, "origem", passos_de_teste());
  EXPECT_EQ(fonte.lidos, (std::vector<std::string>{"armazens", "artigos", "clientes", "viaturas", "ordens",
                                                   "ordem_linhas"}));
  fonte.lidos.clear();
  // Default options leave every set on, which makes this the full list. A new set changes the 49.
  importar_dados(loja.estado(), fonte, Opcoes{.simular = true}, "origem", passos_de_teste());
  EXPECT_EQ(fonte.lidos.size(), 49u);
}

// The audit rows are counted before the run, so that only those the import adds are measured.
TEST_F(ExecucaoImportacao, UmaImportacaoGravaTudoComOHistoricoEAAuditoria) {
  const int64_t auditoria_antes = contar(loja, "SELECT count(*) FROM auditoria");
  // This text is kept as given, in the history row and in the audit detail, and is compared whole
  // below.
  Json r = importar_dados(loja.estado(), fonte, so(false), "SRV/DorunaGC (ficheiro x.doruna)", passos_de_teste());
  EXPECT_EQ(r["simulacao"], false);
  EXPECT_EQ(r["contagens"], Json::parse(R"([{"conjunto":"Armazéns de teste","registos":1}])"));
  EXPECT_EQ(r["avisos"], Json({"Aviso de teste"}));
  EXPECT_EQ(r["conferencia"], Json::array());
  EXPECT_EQ(r["senhas"], Json::parse(R"([{"login":"ana","senha":"123456"}])"));
  EXPECT_EQ(armazens(), 1);

  // The stored report keeps no password and no simulation flag.
  auto c = loja.pool().obter();
  auto linha = c.linha("SELECT origem, relatorio FROM importacoes");
  ASSERT_TRUE(linha);
  EXPECT_EQ((*linha)["origem"], "SRV/DorunaGC (ficheiro x.doruna)");
  // The report is stored as JSON text in one column, so it has to be parsed before its keys can be
  // checked.
  Json guardado = Json::parse((*linha)["relatorio"].get<std::string>());
  EXPECT_FALSE(guardado.contains("senhas"));
  EXPECT_FALSE(guardado.contains("simulacao"));
  EXPECT_EQ(guardado["avisos"], Json({"Aviso de teste"}));
  // One new row in total and one row matching the action, user and detail together show that the
  // import writes exactly that audit row.
  EXPECT_EQ(contar(loja, "SELECT count(*) FROM auditoria") - auditoria_antes, 1);
  EXPECT_EQ(contar(loja,
                   "SELECT count(*) FROM auditoria WHERE acao = 'IMPORTAR' AND utilizador_id = 1 AND "
                   "detalhe = 'SRV/DorunaGC (ficheiro x.doruna)'"),
            1);
}

// The steps do run in a simulation, which is why the count is 1 and not 0, and their writes are
// then undone. The passwords come back empty even though the step pushed one, since nothing they
// could open remains.
TEST_F(ExecucaoImportacao, UmaSimulacaoNaoDeixaNada) {
  const int64_t auditoria_antes = contar(loja, "SELECT count(*) FROM auditoria");
  Json r = importar_dados(loja.estado(), fonte, so(true), "origem", passos_de_teste());
  EXPECT_EQ(r["simulacao"], true);
  EXPECT_EQ(r["senhas"], Json::array());
  EXPECT_EQ(r["contagens"][0]["registos"], 1);
  EXPECT_EQ(armazens(), 0);
  EXPECT_EQ(contar(loja, "SELECT count(*) FROM importacoes"), 0);
  EXPECT_EQ(contar(loja, "SELECT count(*) FROM auditoria"), auditoria_antes);
}

// The fixture is used twice, so each failure must leave the database clean enough for the next
// run, and one baseline serves for both.
TEST_F(ExecucaoImportacao, FalhasNaoDeixamNada) {
  const int64_t auditoria_antes = contar(loja, "SELECT count(*) FROM auditoria");
  // A read error ends the run before any step.
  fonte.falhar_em = "armazens";
  EXPECT_EQ(teste::erro_de([&] { importar_dados(loja.estado(), fonte, so(false), "o", passos_de_teste()); }),
            "Falha de leitura na origem.");
  fonte.falhar_em.reset();
  // A step that fails after another wrote rolls all of it back.
  PassosImportacao p = passos_de_teste();
  // The rollback is proved only because tesouraria runs after classificacoes. If it ran first, no
  // warehouse would have been written and the zero below would say nothing.
  p.tesouraria = [](ContextoImportacao&) { throw erro_msg("Falha na tesouraria."); };
  EXPECT_EQ(teste::erro_de([&] { importar_dados(loja.estado(), fonte, so(false), "o", p); }), "Falha na tesouraria.");
  EXPECT_EQ(armazens(), 0);
  EXPECT_EQ(contar(loja, "SELECT count(*) FROM importacoes"), 0);
  EXPECT_EQ(contar(loja, "SELECT count(*) FROM auditoria"), auditoria_antes);
}

// The session is replaced by one that holds only the sales permission. The check has to come
// before the first read, so a refused user does not even cause the source to be queried.
TEST_F(ExecucaoImportacao, SemPermissaoNadaELido) {
  loja.entrar_com({"vendas.pos"});
  EXPECT_EQ(teste::erro_de([&] { importar_dados(loja.estado(), fonte, so(false), "o", passos_de_teste()); }),
            "Sem permissão para esta operação.");
  EXPECT_TRUE(fonte.lidos.empty());
}

// Two threads show that an issued document waits for the import's transaction. The import stops
// inside a step with a row already written, the sale starts meanwhile, and it may finish only
// after the import is let go.
TEST(ExecucaoImportacaoConcorrente, UmDocumentoEmitidoDuranteAImportacaoEsperaPeloFim) {
  teste::LojaDeEmissao loja;
  loja.entrar_como_admin();
  FonteDeTeste fonte;
  // "dentro" tells the test that the import is inside its step, and "soltar" lets it go on. A
  // promise can be set only once, so the step must run once. Both threads capture these locals by
  // reference and are joined before they go out of scope.
  std::promise<void> dentro, soltar;
  std::shared_future<void> soltar_f = soltar.get_future().share();
  std::atomic<bool> importacao_acabou{false};
  PassosImportacao p;
  // The insert comes before the signal, so when the sale starts the transaction already holds a
  // write.
  p.rh = [&](ContextoImportacao& ctx) {
    ctx.tx.executar("INSERT INTO armazens (nome) VALUES ('Durante')");
    dentro.set_value();
    soltar_f.wait();
  };
  std::thread importacao([&] {
    importar_dados(loja.estado(), fonte, so(false), "o", p);
    importacao_acabou = true;
  });
  // Without this wait the sale could start before the import's transaction and be issued at once.
  dentro.get_future().wait();
  std::atomic<bool> emitido{false};
  std::thread venda([&] {
    loja.entrar_como_admin();
    loja.emitir({{"tipo", "FR"},
                 {"linhas", {teste::LojaDeEmissao::linha(loja.arroz, 1)}},
                 {"pagamentos", {teste::LojaDeEmissao::pagamento("NU", 1140)}}});
    // The document was issued only after the import ended.
    EXPECT_TRUE(importacao_acabou.load());
    emitido = true;
  });
  // Gives a sale that does not wait enough time to finish and set the flag. The check must come
  // before the release, after which the sale is free to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(emitido.load());
  // Must precede both joins: the import waits for this signal and the sale waits for the import,
  // so joining first would block forever.
  soltar.set_value();
  importacao.join();
  venda.join();
  EXPECT_TRUE(emitido.load());
}

}  // namespace
}  // namespace mercalo::importacao
