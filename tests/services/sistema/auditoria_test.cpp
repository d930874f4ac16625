#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apoio/loja_de_teste.h"
#include "auditoria/selo.h"

namespace mercalo {
namespace {

class AuditoriaMetodos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // What a new database's audit log already holds (its MIGRACAO rows): the
  // rows of a test come after them.
  int64_t iniciais = 0;
  int64_t id(int64_t n) const { return iniciais + n; }
  void SetUp() override {
    loja.entrar_como_admin();
    iniciais = *loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria");
    ASSERT_EQ(loja.pool().obter().inteiro("SELECT MAX(id) FROM auditoria"), iniciais);
  }
  void inserir(const std::string& data_hora, const std::string& acao, const std::string& detalhe,
               std::optional<std::string> entidade = std::nullopt, std::optional<std::string> registo = std::nullopt,
               std::optional<std::string> origem = std::string("local")) {
    loja.pool().obter().executar(
        "INSERT INTO auditoria (data_hora, utilizador_id, acao, detalhe, entidade, registo_id, antes, origem, "
        "posto_id) VALUES (?, 1, ?, ?, ?, ?, ?, ?, 1)",
        {data_hora, acao, detalhe, entidade, registo, std::string("nao json"), origem});
  }
};

TEST_F(AuditoriaMetodos, PermissaoNecessaria) {
  loja.entrar_com({"clientes"});
  for (const char* m : {"auditoria.opcoes", "auditoria.verificar"})
    EXPECT_EQ(loja.erro(m), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("auditoria.listar", {{"de", "2026-01-01"}, {"ate", "2026-01-01"}}),
            "Sem permissão para esta operação.");
}

TEST_F(AuditoriaMetodos, ListarFiltros) {
  inserir("2026-02-28 23:59:59", "LOGIN", "antes do período");
  inserir("2026-03-01 00:00:00", "ALTERAR", "Artigo «Arroz» (n.º 12): preço 1", "artigos", "12");
  inserir("2026-03-15 10:00:00", "ALTERAR", "desconto de 50% aplicado", "artigos", "13", "rede");
  inserir("2026-03-31 23:59:59", "CRIAR", "preço 500 kz", "entidades", "4");
  inserir("2026-04-01 00:00:00", "LOGIN", "depois do período");
  auto ids = [&](Json filtro) {
    filtro["de"] = filtro.value("de", "2026-03-01");
    filtro["ate"] = filtro.value("ate", "2026-03-31");
    std::vector<int64_t> r;
    for (const auto& l : loja.chamar("auditoria.listar", filtro)) r.push_back(l["id"]);
    return r;
  };
  EXPECT_EQ(ids(Json::object()), (std::vector<int64_t>{id(4), id(3), id(2)}));
  EXPECT_EQ(ids({{"ate", ""}}), std::vector<int64_t>{});
  EXPECT_EQ(ids({{"texto", "50%"}}), std::vector<int64_t>{id(3)});
  EXPECT_EQ(ids({{"texto", " ADMINISTRADOR "}}), (std::vector<int64_t>{id(4), id(3), id(2)}));
  EXPECT_EQ(ids({{"evento", "CRIAR"}}), std::vector<int64_t>{id(4)});
  EXPECT_EQ(ids({{"entidade", " artigos "}}), (std::vector<int64_t>{id(3), id(2)}));
  // Filters are cut of Unicode white space too.
  EXPECT_EQ(ids({{"entidade", "\u00a0artigos\u3000"}, {"de", "\u00a02026-03-01"}, {"ate", "2026-03-31\u2009"},
                 {"texto", "\u00a050%"}, {"registo_id", "\u00a013\u00a0"}, {"origem", "\u2002rede"}}),
            std::vector<int64_t>{id(3)});
  EXPECT_EQ(ids({{"registo_id", 12}}), std::vector<int64_t>{id(2)});
  for (Json sem : {Json(0), Json("0"), Json("")}) EXPECT_EQ(ids({{"registo_id", sem}}).size(), 3u);
  EXPECT_EQ(ids({{"origem", "rede"}}), std::vector<int64_t>{id(3)});
  EXPECT_EQ(ids({{"utilizador_id", 2}}), std::vector<int64_t>{});

  Json l = loja.chamar("auditoria.listar", {{"de", "2026-03-01"}, {"ate", "2026-03-01"}})[0];
  EXPECT_EQ(l["entidade_nome"], "Artigo");
  EXPECT_EQ(l["utilizador"], "Administrador");
  EXPECT_EQ(l["posto"], "Posto#1");
  EXPECT_TRUE(l["antes"].is_null());
  EXPECT_EQ(loja.erro("auditoria.listar", {{"de", "2026-03-01"}}), "Parâmetros inválidos: missing field `ate`");
}

TEST_F(AuditoriaMetodos, HistoricoEOpcoes) {
  const Json esquema = {{"entidade", "esquema"}, {"nome", "esquema"}};  // the migrations' rows
  Json vazio = loja.chamar("auditoria.opcoes");
  EXPECT_EQ(vazio, Json({{"acoes", {"MIGRACAO"}}, {"fichas", {esquema}}, {"limite", 5000}}));
  inserir("2026-03-01 00:00:00", "ALTERAR", "a", "artigos", "12");
  inserir("2026-03-02 00:00:00", "CRIAR", "b", "entidades", "12");
  inserir("2026-03-03 00:00:00", "ALTERAR", "c", "artigos", "12");
  Json h = loja.chamar("auditoria.historico", {{"entidade", "artigos"}, {"registo_id", " 12 "}});
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(loja.chamar("auditoria.historico", {{"entidade", "\u00a0artigos"}, {"registo_id", "12\u00a0"}}), h);
  EXPECT_EQ(h[0]["detalhe"], "c");
  EXPECT_EQ(loja.chamar("auditoria.historico", {{"entidade", "artigos"}, {"registo_id", nullptr}}), Json::array());
  Json o = loja.chamar("auditoria.opcoes");
  EXPECT_EQ(o["acoes"], Json({"ALTERAR", "CRIAR", "MIGRACAO"}));
  EXPECT_EQ(o["fichas"], Json::parse(R"([{"entidade":"artigos","nome":"Artigo"},{"entidade":"entidades","nome":"Entidade"},)"
                                     R"({"entidade":"esquema","nome":"esquema"}])"));
}

// SQLite gives the id of a deleted newest row to the next one: the supplier
// saved after the newest customer was deleted has that customer's id, and its
// history holds only its own entries.
TEST_F(AuditoriaMetodos, HistoricoComecaNaCriacaoDoRegisto) {
  const int64_t cliente = loja.chamar("entidades.guardar", {{"nome", "Cliente Apagado"}, {"tipo", "C"}})["id"];
  loja.chamar("entidades.guardar", {{"id", cliente}, {"nome", "Cliente Renomeado"}, {"tipo", "C"}});
  loja.chamar("entidades.eliminar", {{"id", cliente}});
  const int64_t fornecedor = loja.chamar("entidades.guardar", {{"nome", "Fornecedor Novo"}, {"tipo", "F"}})["id"];
  ASSERT_EQ(fornecedor, cliente);
  auto acoes = [&] {
    std::vector<std::string> r;
    for (const auto& l : loja.chamar("auditoria.historico", {{"entidade", "entidades"}, {"registo_id", fornecedor}}))
      r.push_back(l["acao"].get<std::string>() + " " + l["detalhe"].get<std::string>());
    return r;
  };
  const std::string nome = "Entidade «Fornecedor Novo» (n.º " + std::to_string(fornecedor) + ")";
  EXPECT_EQ(acoes(), std::vector<std::string>{"CRIAR " + nome});
  loja.chamar("entidades.guardar", {{"id", fornecedor}, {"nome", "Fornecedor Novo"}, {"tipo", "F"}, {"telefone", "923000000"}});
  EXPECT_EQ(acoes().size(), 2u);

  // A record that came in without a creation entry (an import) starts after
  // the deletion of the one before it.
  inserir("2026-03-01 10:00:00", "CRIAR", "a", "artigos", "7");
  inserir("2026-03-02 10:00:00", "ELIMINAR", "b", "artigos", "7");
  inserir("2026-03-03 10:00:00", "ALTERAR", "c", "artigos", "7");
  Json h = loja.chamar("auditoria.historico", {{"entidade", "artigos"}, {"registo_id", 7}});
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["detalhe"], "c");
}

TEST_F(AuditoriaMetodos, VerificarCadeia) {
  Json v = loja.chamar("auditoria.verificar");
  EXPECT_EQ(v["integra"], true);
  EXPECT_EQ(v["total"], iniciais);
  EXPECT_EQ(v["conferidas"], iniciais);
  EXPECT_TRUE(v["problema"].is_null());
  EXPECT_EQ(v["verificado_em"], "2025-03-07T10:15:00");

  for (int i = 0; i < 3; ++i) inserir("2026-03-0" + std::to_string(i + 1) + " 10:00:00", "EVENTO", "x");
  v = loja.chamar("auditoria.verificar");
  EXPECT_EQ(v["integra"], true);
  EXPECT_EQ(v["conferidas"], iniciais + 3);
  EXPECT_EQ(v["ultimo"], "2026-03-03 10:00:00");

  // A sealed row changed behind the triggers' back.
  loja.pool().obter().executar_script(
      "DROP TRIGGER auditoria_nao_se_altera; UPDATE auditoria SET detalhe = 'mexido' WHERE id = " +
      std::to_string(id(2)) + ";");
  v = loja.chamar("auditoria.verificar");
  EXPECT_EQ(v["integra"], false);
  EXPECT_EQ(v["conferidas"], iniciais + 1);
  EXPECT_EQ(v["problema"]["id"], id(2));
  EXPECT_EQ(v["problema"]["motivo"], "Esta linha, ou a que estava antes dela, foi alterada ou apagada fora do Mercalo.");
}

TEST_F(AuditoriaMetodos, QuebraRegistadaFicaParaSempre) {
  inserir("2026-03-01 10:00:00", "A", "x");
  inserir("2026-03-01 10:00:01", "B", "y");
  auditoria::selar_auditoria(loja.pool());
  loja.pool().obter().executar_script("DROP TRIGGER auditoria_nao_se_apaga; DELETE FROM auditoria WHERE acao = 'B';");
  Json v = loja.chamar("auditoria.verificar");
  EXPECT_EQ(v["integra"], false);
  EXPECT_EQ(v["quebras"], 1);
  EXPECT_EQ(v["conferidas"], v["total"]);
  EXPECT_EQ(v["problema"]["motivo"],
            "O registo de auditoria foi mexido fora do Mercalo: a linha n.º " + std::to_string(id(2)) +
                ", a última selada, foi apagada ou alterada.");
}

// Rows without a seal were not written by the program (it seals its own
// before they are committed): they are named, never sealed, and the chain of
// the program's rows goes on over them; a sealed row whose seal is not the
// chain's is a break.
TEST_F(AuditoriaMetodos, LinhasSemSeloSaoAlheiasEFicamPorSelar) {
  inserir("2026-03-01 10:00:00", "A", "x");
  db::Pool outro_programa(loja.pool().caminho());  // a writer that is not this program's
  for (const char* acao : {"B", "C"}) outro_programa.obter().executar("INSERT INTO auditoria (acao) VALUES (?)", {acao});
  auto v = auditoria::verificar_cadeia(loja.pool());
  EXPECT_EQ(v.alheias, 2);
  EXPECT_EQ(v.problema["id"], id(2));
  EXPECT_EQ(v.conferidas, iniciais + 1);
  EXPECT_EQ(v.pendentes, 0);
  EXPECT_EQ(v.total, iniciais + 3);

  Json r = loja.chamar("auditoria.verificar");  // names them, seals its own row that does, then walks
  EXPECT_EQ(r["integra"], false);
  EXPECT_EQ(r["alheias"], 2);
  EXPECT_EQ(r["conferidas"], iniciais + 2);
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao IN ('B', 'C') AND selo IS NULL"),
            2);

  // A row with a seal that is not the chain's.
  outro_programa.obter().executar("INSERT INTO auditoria (acao, selo) VALUES ('E', 'x')");
  v = auditoria::verificar_cadeia(loja.pool());
  ASSERT_FALSE(v.quebra.is_null());
  EXPECT_EQ(v.quebra["motivo"], "Esta linha, ou a que estava antes dela, foi alterada ou apagada fora do Mercalo.");
}

// Twelve writers call audited methods while the chain is verified again and
// again: every answer is whole, whatever is being written.
TEST_F(AuditoriaMetodos, VerificarComEscritoresConcorrentes) {
  std::atomic<int> a_escrever{12}, verificacoes{0}, escritas{0};
  std::vector<std::thread> escritores;
  for (int t = 0; t < 12; ++t)
    escritores.emplace_back([&, t] {
      // At least six saves each, and on until the chain was verified ten times meanwhile.
      for (int i = 0; i < 200 && (i < 6 || verificacoes < 10); ++i) {
        std::string nome = "Caixa " + std::to_string(t) + "-" + std::to_string(i);
        Json r = loja.chamar("posto.guardar", {{"descricao", nome}, {"armazem_id", 1}});
        if (r.is_object()) loja.chamar("posto.guardar", {{"id", r["id"]}, {"descricao", nome + "b"}, {"armazem_id", 1}});
        escritas += 2;
      }
      --a_escrever;
    });
  do {
    Json v = loja.chamar("auditoria.verificar");
    ++verificacoes;
    EXPECT_EQ(v["integra"], true) << v.dump();
    EXPECT_EQ(v["conferidas"].get<int64_t>() + v["pendentes"].get<int64_t>(), v["total"].get<int64_t>());
  } while (a_escrever > 0);
  for (auto& e : escritores) e.join();
  Json v = loja.chamar("auditoria.verificar");
  EXPECT_EQ(v["integra"], true);
  EXPECT_EQ(v["total"], iniciais + escritas.load());
  EXPECT_GE(verificacoes, 10);
}

}  // namespace
}  // namespace mercalo
