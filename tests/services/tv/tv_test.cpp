// The TV sales panel and the stores' monthly goals: the sales rule and its
// sign, the hour buckets beside last week, the month's projection and pace,
// the stores' order, the store restriction and the goals' storage.
#include <gtest/gtest.h>

#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/pool.h"

namespace mercalo {
namespace {

// Fixture with an admin session and four more warehouses beside the one the shop helper already
// has, which shows up as id 1, Principal, in the expected lists. Warehouse 4 is inactive, for the
// cases where a sale counts but its store is not listed. Id 10 makes the text order of keys ("10"
// before "2") differ from the numeric order.
class PainelTv : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // One counter for all document types, so a number gives the place in the test's insertion order:
  // the sixth document is "FT T/6" even when fewer than six are FT.
  int64_t documentos = 0;

  PainelTv() {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    c.executar("INSERT INTO armazens (id, nome, ativo) VALUES (2, 'Viana', 1), (3, 'Talatona', 1), (4, 'Fechada', 0), "
               "(10, 'Benfica', 1)");
  }
  // A document issued at a local date-time, in a warehouse; with one line
  // when a description is given.
  int64_t documento(const std::string& tipo, const std::string& quando, int64_t total, std::optional<int64_t> armazem,
                    std::optional<std::string> linha = std::nullopt, const std::string& estado = "N") {
    // The warehouse may be empty, which stores NULL. The issue date is the first ten characters of
    // the date-time, so `quando` must start with YYYY-MM-DD.
    auto c = loja.pool().obter();
    ++documentos;
    const int64_t id = c.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, armazem_id, estado, total) VALUES (?, 'T', ?, ?, ?, ?, 'Consumidor Final', "
        "'999999999', 1, ?, ?, ?)",
        {tipo, documentos, tipo + " T/" + std::to_string(documentos), quando.substr(0, 10), quando, armazem, estado,
         total});
    // The line has quantity 2 and carries the document's whole total, with the net and tax left at
    // 0, so the expected item totals can only come from the total column.
    if (linha)
      c.executar(
          "INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario, "
          "valor_liquido, valor_iva, total) VALUES (?, 1, 'R', ?, 2, 0, 0, 0, ?)",
          {id, *linha, total});
    return id;
  }
  // Writes the goals straight into the settings, past the checks of tv.metasGuardar, so a test can
  // store text that the method itself would refuse. The upsert lets it be called several times in
  // one test.
  void metas(const std::string& texto) {
    loja.pool().obter().executar("INSERT INTO config (chave, valor) VALUES ('tv.metas', ?) "
                                 "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                                 {texto});
  }
  // The extra parameter shows that the panel accepts and ignores parameters it does not know.
  Json painel() { return loja.chamar("tv.painel", {{"ignorado", true}}); }
};

TEST_F(PainelTv, MesProjeccaoERitmoNoDiaQuinzeDeUmMesDeTrintaDias) {
  relogio::fixar_local("2026-04-15T12:00:00");
  documento("FT", "2026-04-02T09:00:00", 100000, 2);
  documento("FR", "2026-04-15T11:00:00", 60000, 2);
  documento("NC", "2026-04-10T10:00:00", 10000, 2);
  documento("FT", "2026-04-09T10:00:00", 99999, 2, std::nullopt, "A");  // cancelled
  documento("PP", "2026-04-09T10:00:00", 88888, 2);                     // not a sale
  documento("FT", "2026-03-31T10:00:00", 77777, 2);                     // last month
  metas(R"({"2":600000})");
  const Json p = painel();
  EXPECT_EQ(p["dia"], 15);
  EXPECT_EQ(p["dias_mes"], 30);
  // The credit note counts as a document but subtracts: 100000 + 60000 - 10000 = 150000 over 3
  // documents. That is 25% of 600000. The projection is 150000 / 15 * 30 = 300000, and the ideal
  // pace is 600000 * 15 / 30, which gives 300000 as well.
  EXPECT_EQ(p["mes"], Json({{"documentos", 3}, {"meta", 600000}, {"percentagem", 25.0}, {"projeccao", 300000},
                            {"ritmo_ideal", 300000}, {"total", 150000}}));
  EXPECT_EQ(p["hoje"]["total"], 60000);
  EXPECT_EQ(p["hoje"]["documentos"], 1);
  EXPECT_EQ(p["agora"], "2026-04-15T12:00:00");
  EXPECT_EQ(p["loja_unica"], false);
  EXPECT_TRUE(p["empresa"].is_null());
  ASSERT_EQ(p["ultimas"].size(), 4u);  // sales of any date, newest first
  // Newest means last inserted, not latest issue date: the sixth document is dated in March and
  // still comes before the FR of 15 April. The cancelled one and the PP are skipped, so the third,
  // a credit note with its negative total, is next.
  EXPECT_EQ(p["ultimas"][0]["numero"], "FT T/6");
  EXPECT_EQ(p["ultimas"][1]["total"], -10000);
  EXPECT_TRUE(p["ultimas"][0]["artigo"].is_null());
  EXPECT_EQ(p["ultimas"][0]["artigos"], 0);
  EXPECT_EQ(p["ultimas"][0]["loja"], "Viana");
}

TEST_F(PainelTv, LojasOrdenadasPorPercentagemDepoisPorMes) {
  relogio::fixar_local("2026-04-01T08:00:00");
  documento("FT", "2026-04-01T07:00:00", 100000, 1);
  documento("FT", "2026-04-01T07:00:00", 300000, 2);
  documento("FT", "2026-04-01T07:00:00", 400000, 3);
  documento("FT", "2026-04-01T07:00:00", 999, 4);  // inactive: counted, not listed
  // The goals give 50% for store 1 (100000 of 200000), 50% for store 2 (300000 of 600000) and 80%
  // for store 3 (400000 of 500000). Store 10 has no goal, so its percentage is null and it goes
  // last.
  metas(R"({"1":200000,"2":600000,"3":500000,"4":100})");
  const Json p = painel();
  std::vector<std::string> ordem;
  for (const auto& l : p["lojas"]) ordem.push_back(l["nome"].get<std::string>() + " " + l["percentagem"].dump());
  // Viana and Principal tie at 50%, and the larger month total, 300000 against 100000, puts Viana
  // first. The dump also checks that the percentage is a decimal number, 80.0 and not 80.
  EXPECT_EQ(ordem, (std::vector<std::string>{"Talatona 80.0", "Viana 50.0", "Principal 50.0", "Benfica null"}));
  EXPECT_EQ(p["lojas"][3]["meta"], 0);
  // The company goal adds up the active stores only: 200000 + 600000 + 500000, without the 100 of
  // store 4. The month's total does include that store's 999.
  EXPECT_EQ(p["mes"]["meta"], 1300000);
  EXPECT_EQ(p["mes"]["total"], 800999);
  EXPECT_EQ(p["mes"]["projeccao"], 30 * 800999);  // on the 1st: the whole month at today's pace
  EXPECT_EQ(p["lojas"][0]["hoje"], 400000);
}

TEST_F(PainelTv, HorasDeHojeESemanaPassada) {
  documento("FT", "2026-04-15T10:05:00", 50000, 1, "Óleo");
  documento("NC", "2026-04-15T10:15:00", 20000, 1, "Óleo");
  documento("FR", "2026-04-15T14:00:00", 7000, 1, "Filtro");
  documento("FT", "2026-04-08T00:30:00", 1000, 1);
  documento("FT", "2026-04-08T10:00:00", 2000, 1);
  documento("FT", "2026-04-08T23:59:00", 4000, 1);
  // The clock is set after the documents because each one carries its own date-time; only the
  // reading of the panel depends on it.
  relogio::fixar_local("2026-04-15T00:05:00");
  Json p = painel();
  // The comparison takes in the whole current hour: at 00:05 the sale of 00:30 a week earlier
  // already counts. At 23:30, below, the one of 23:59 does too, giving 1000 + 2000 + 4000 = 7000.
  EXPECT_EQ(p["hoje"]["semana_passada_ate_agora"], 1000);
  EXPECT_EQ(p["horas"][10], Json({{"hoje", 30000}, {"hora", 10}, {"semana_passada", 2000}}));
  EXPECT_EQ(p["horas"][23]["semana_passada"], 4000);
  // Today's total is not cut at the clock: at 00:05 it already holds the documents of 10:05, 10:15
  // and 14:00, so 50000 - 20000 + 7000 = 37000.
  EXPECT_EQ(p["hoje"]["total"], 37000);
  ASSERT_EQ(p["top"].size(), 2u);
  // The credit note takes back quantity as well as value: 2 - 2 = 0 units, yet 50000 - 20000 =
  // 30000 remains and keeps the item at the top.
  EXPECT_EQ(p["top"][0], Json({{"descricao", "Óleo"}, {"quantidade", 0.0}, {"total", 30000}}));
  EXPECT_EQ(p["top"][1]["descricao"], "Filtro");
  relogio::fixar_local("2026-04-15T23:30:00");
  EXPECT_EQ(painel()["hoje"]["semana_passada_ate_agora"], 7000);
}

TEST_F(PainelTv, UtilizadorDeUmaLojaSoVeEssaLoja) {
  relogio::fixar_local("2026-04-15T12:00:00");
  documento("FT", "2026-04-15T09:00:00", 1000, 3, "Pão");
  documento("FT", "2026-04-15T09:00:00", 5000, 2, "Vinho");
  documento("FT", "2026-04-15T09:00:00", 9000, std::nullopt);
  metas(R"({"2":10000,"3":4000})");
  Sessao s = loja.entrar_como_admin();
  // The session keeps the admin's other data and changes only its warehouse, so the restriction
  // follows from that field and not from missing permissions.
  s.armazem_id = 3;
  definir_sessao(loja.estado(), s);
  const Json p = painel();
  EXPECT_EQ(p["loja_unica"], true);
  // Only the 1000 of store 3 is left. The document without a warehouse is hidden too, since it
  // belongs to no store the user may see.
  EXPECT_EQ(p["hoje"]["total"], 1000);
  EXPECT_EQ(p["mes"]["total"], 1000);
  EXPECT_EQ(p["mes"]["meta"], 4000);
  ASSERT_EQ(p["lojas"].size(), 1u);
  EXPECT_EQ(p["lojas"][0]["id"], 3);
  ASSERT_EQ(p["ultimas"].size(), 1u);
  EXPECT_EQ(p["ultimas"][0]["loja"], "Talatona");
  ASSERT_EQ(p["top"].size(), 1u);
  EXPECT_EQ(p["top"][0]["descricao"], "Pão");
  EXPECT_EQ(p["horas"][9]["hoje"], 1000);
}

TEST_F(PainelTv, MetasIlegiveisDaoUmPainelSemMetas) {
  // Goals are read all or nothing: in the second text the value 1000.5 also discards the valid
  // goal of store 3, so the month's goal is 0 and not 100. Without a goal the percentage is null,
  // while the pace is 0.
  for (const char* guardado : {R"([1,2])", R"({"2":1000.5,"3":100})", "não é json", R"({"2":"100"})"}) {
    metas(guardado);
    const Json p = painel();
    EXPECT_EQ(p["mes"]["meta"], 0) << guardado;
    EXPECT_TRUE(p["mes"]["percentagem"].is_null()) << guardado;
    EXPECT_EQ(p["mes"]["ritmo_ideal"], 0) << guardado;
    EXPECT_EQ(loja.chamar("tv.metas")["lojas"][1]["meta"], 0) << guardado;
  }
  // Keys that are not ids are left out; a negative goal counts as 0.
  metas(R"({"x":5,"2 ":7,"+3":900,"10":-4})");
  // The list is in id order and leaves out the inactive store 4. "+3" reads as 3, but "2 " with
  // its trailing space is not an id, so Viana stays at 0.
  const Json l = loja.chamar("tv.metas")["lojas"];
  EXPECT_EQ(l, Json::parse(R"([{"id":1,"meta":0,"nome":"Principal"},{"id":2,"meta":0,"nome":"Viana"},)"
                           R"({"id":3,"meta":900,"nome":"Talatona"},{"id":10,"meta":0,"nome":"Benfica"}])"));
}

TEST_F(PainelTv, AreaDesconhecidaESemSessao) {
  EXPECT_EQ(loja.erro("tv.x"), "Método desconhecido: tv.x");
  // Method names are case-sensitive.
  EXPECT_EQ(loja.erro("tv.Painel"), "Método desconhecido: tv.Painel");
  loja.sair();
  EXPECT_EQ(loja.erro("tv.painel"), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(loja.erro("tv.metas"), "Sessão inválida. Inicie sessão novamente.");
}

class MetasTv : public PainelTv {
 protected:
  // The stored text as it is, so the tests can check key order and dropped entries that the parsed
  // answer of tv.metas would hide.
  std::optional<std::string> guardado() {
    return loja.pool().obter().texto("SELECT valor FROM config WHERE chave = 'tv.metas'");
  }
};

TEST_F(MetasTv, GuardaPorOrdemDeTextoComAuditoria) {
  EXPECT_EQ(loja.chamar("tv.metasGuardar", {{"metas", {{"3", 1200}, {"10", 500}, {"2", 0}}}}),
            Json({{"mensagem", "Metas guardadas."}}));
  // A goal of 0 is removed instead of stored, and keys are sorted as text, so 10 comes before 3.
  // The audit entry records the same text.
  EXPECT_EQ(guardado(), R"({"10":500,"3":1200})");
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'METAS_TV'"),
            R"({"10":500,"3":1200})");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT utilizador_id FROM auditoria WHERE acao = 'METAS_TV'"), 1);
  // Keys are rewritten as ids: +3 and 003 are both 3, the later in text order wins.
  loja.chamar("tv.metasGuardar", {{"metas", {{"+3", 7}, {"003", 1000000000000}, {"4", 1}}}});
  // '+' sorts before '0', so "003" is handled after "+3" and its value stays. That value is the
  // highest accepted. Store 4 is inactive but exists, so its goal is kept.
  EXPECT_EQ(guardado(), R"({"3":1000000000000,"4":1})");
  loja.chamar("tv.metasGuardar", {{"metas", Json::object()}});
  // Each save replaces the whole set, so an empty object clears the goals.
  EXPECT_EQ(guardado(), "{}");
}

TEST_F(MetasTv, RecusasNaoGravamNada) {
  loja.chamar("tv.metasGuardar", {{"metas", {{"3", 1200}}}});
  const std::string meta = "A meta tem de ser um valor entre 0 e 10 mil milhões de kwanzas.";
  struct Caso {
    Json metas;
    // The limit of 10 thousand million kwanzas is 1000000000000 in the stored unit, hundredths, so
    // the first case is one above it. A key must be a whole number with no stray characters, fit
    // the integer type and name an existing warehouse, which 99 does not.
    std::string erro;
  } casos[] = {
      {{{"3", 1000000000001}}, meta},
      {{{"3", -1}}, meta},
      {{{"abc", 1}}, "Loja inválida."},
      {{{"3 ", 1}}, "Loja inválida."},
      {{{"", 1}}, "Loja inválida."},
      {{{"-", 1}}, "Loja inválida."},
      {{{"99", 1}}, "Loja inválida."},
      {{{"99999999999999999999", 1}}, "Loja inválida."},
      {{{"9", 1}, {"10", -1}}, meta},  // the key 10 comes first
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("tv.metasGuardar", {{"metas", c.metas}}), c.erro) << c.metas.dump();
  // Values of the wrong type and a missing `metas` fail while the parameters are read. Only the
  // start of the message is compared, since the rest depends on the detail of the failure.
  EXPECT_EQ(loja.erro("tv.metasGuardar", {{"metas", {{"3", 1.5}}}}).rfind("Parâmetros inválidos: ", 0), 0u);
  EXPECT_EQ(loja.erro("tv.metasGuardar", Json::object()).rfind("Parâmetros inválidos: ", 0), 0u);
  EXPECT_EQ(guardado(), R"({"3":1200})");
  // Saving needs more than the sales permission, but reading the goals does not.
  loja.entrar_com({"vendas"});
  EXPECT_EQ(loja.erro("tv.metasGuardar", {{"metas", {{"3", 5}}}}), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.chamar("tv.metas")["lojas"][2]["meta"], 1200);
}

TEST_F(MetasTv, FalhaDaAuditoriaDeixaAsMetasAnteriores) {
  loja.chamar("tv.metasGuardar", {{"metas", {{"3", 1200}}}});
  // The trigger makes the audit insert fail. ABORT undoes only that one statement, so a goal
  // written before it would remain unless both writes shared a transaction.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER falha_metas BEFORE INSERT ON auditoria WHEN NEW.acao = 'METAS_TV' "
      "BEGIN SELECT RAISE(ABORT, 'auditoria indisponível'); END");
  EXPECT_NE(loja.erro("tv.metasGuardar", {{"metas", {{"3", 5000}}}}).find("auditoria indisponível"), std::string::npos);
  EXPECT_EQ(guardado(), R"({"3":1200})");
}

}  // namespace
}  // namespace mercalo
