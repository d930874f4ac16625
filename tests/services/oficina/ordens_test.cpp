// The workshop's service orders: numbering per year inside the write
// transaction, odometer rules, lines, states, the invoice link that freezes
// an order, and the frame's audit rows.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/pool.h"

namespace mercalo {
namespace {

class Ordens : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t viatura = 0;

  Ordens() {
    loja.entrar_como_admin();
    viatura = loja.chamar("oficina.viaturaGuardar", {{"marca", "Toyota"}, {"matricula", "LD-12-34"}, {"km", 80000}})["id"];
  }
  // The argument is a copy, so the vehicle can be filled in without touching the caller's value.
  // An empty {} arrives as a null Json: contains is false on it and the assignment turns it into
  // an object. Calls through loja.erro bypass this helper and must pass viatura_id themselves.
  int64_t guardar(Json o) {
    if (!o.contains("viatura_id")) o["viatura_id"] = viatura;
    return loja.chamar("oficina.ordemGuardar", o)["id"];
  }
  Json ordem(int64_t id) { return loja.chamar("oficina.ordem", {{"id", id}}); }
  int64_t km_viatura() {
    return *loja.pool().obter().inteiro("SELECT km FROM of_viaturas WHERE id = ?", {viatura});
  }
};

TEST_F(Ordens, NumeroPorAnoSeguidoEDoRelogio) {
  relogio::fixar_local("2026-12-31T23:00:00");
  // Numbers 1 to 9 are used up first, so the next order is the tenth and the search further down
  // has both OS 2026/1 and OS 2026/10 to find.
  for (int i = 0; i < 9; ++i) guardar({});
  const int64_t decima = guardar({});
  EXPECT_EQ(ordem(decima)["numero"], "OS 2026/10");
  relogio::fixar_local("2027-01-01T08:00:00");
  const int64_t primeira = guardar({});
  EXPECT_EQ(ordem(primeira)["numero"], "OS 2027/1");
  EXPECT_EQ(ordem(primeira)["data_entrada"], "2027-01-01T08:00:00");

  // The search keeps LIKE's meaning: OS 2026/1 also finds OS 2026/10.
  relogio::fixar_local("2027-01-02T08:00:00");
  std::set<std::string> achadas;
  for (const auto& o : loja.chamar("oficina.ordens", {{"q", "OS 2026/1"}})) achadas.insert(o["numero"]);
  EXPECT_EQ(achadas, (std::set<std::string>{"OS 2026/1", "OS 2026/10"}));
  // An empty estado filters nothing here: ten orders of 2026 and one of 2027 make 11. The same
  // empty string is refused as a state to store.
  const Json lista = loja.chamar("oficina.ordens", {{"estado", ""}});
  ASSERT_EQ(lista.size(), 11u);
  EXPECT_EQ(lista[0]["numero"], "OS 2027/1");  // newest first
  EXPECT_EQ(lista[0]["matricula"], "LD-12-34");
  EXPECT_EQ(lista[0]["n_linhas"], 0);
  EXPECT_EQ(loja.chamar("oficina.ordens", {{"estado", "CONCLUIDA"}}), Json::array());
}

TEST_F(Ordens, DuasThreadsDeVinteOrdensTemQuarentaNumerosSeguidos) {
  auto criar = [this] {
    for (int i = 0; i < 20; ++i) loja.chamar("oficina.ordemGuardar", {{"viatura_id", viatura}});
  };
  std::thread a(criar), b(criar);
  a.join();
  b.join();
  // A repeated number would collapse in the set. Forty different numbers with 1 as the lowest and
  // 40 as the highest leave no room for a gap. substr(8) drops the prefix up to the slash, eight
  // characters with a four-digit year, so OS 2027/12 would give 12.
  std::set<int64_t> numeros;
  auto st = loja.pool().obter().consultar("SELECT numero FROM of_ordens");
  while (st.passo()) numeros.insert(std::stoll(st.texto(0).substr(8)));
  ASSERT_EQ(numeros.size(), 40u);
  EXPECT_EQ(*numeros.begin(), 1);
  EXPECT_EQ(*numeros.rbegin(), 40);
}

TEST_F(Ordens, Quilometragem) {
  EXPECT_EQ(loja.erro("oficina.ordemGuardar", {{"viatura_id", viatura}, {"km_entrada", 50000}, {"km_saida", 49000}}),
            "A quilometragem de saída não pode ser inferior à de entrada.");
  EXPECT_EQ(loja.erro("oficina.ordemGuardar", {{"viatura_id", 999}}), "Viatura não encontrada.");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM of_ordens"), 0);

  // A new order without km_entrada takes the vehicle's reading.
  const int64_t id = guardar({});
  EXPECT_EQ(ordem(id)["km_entrada"], 80000);
  // The vehicle's reading only rises.
  guardar({{"km_entrada", 60000}});
  EXPECT_EQ(km_viatura(), 80000);
  // 81500 is above the stored 80000, so the exit reading moves the vehicle forward, where the
  // entry of 60000 did not move it back.
  guardar({{"id", id}, {"km_saida", 81500}});
  EXPECT_EQ(km_viatura(), 81500);
  EXPECT_TRUE(ordem(id)["km_entrada"].is_null());  // an edit stores what it is given
}

TEST_F(Ordens, EstadosEDataDeConclusao) {
  // Created already concluded: the date stays empty here, and is filled later by the ordemEstado
  // call that moves the order into CONCLUIDA.
  const int64_t id = guardar({{"estado", "CONCLUIDA"}});
  EXPECT_TRUE(ordem(id)["data_conclusao"].is_null());
  loja.chamar("oficina.ordemEstado", {{"id", id}, {"estado", "EM_CURSO"}});
  relogio::fixar_local("2025-03-08T16:00:00");
  EXPECT_EQ(loja.chamar("oficina.ordemEstado", {{"id", id}, {"estado", "CONCLUIDA"}}),
            Json({{"estado", "CONCLUIDA"}, {"id", id}}));
  // A second, later time makes a rewritten date visible: reopening the order and concluding it
  // again through a save must still show the 8th.
  relogio::fixar_local("2025-03-09T09:00:00");
  loja.chamar("oficina.ordemEstado", {{"id", id}, {"estado", "ABERTA"}});
  guardar({{"id", id}, {"estado", "CONCLUIDA"}});
  EXPECT_EQ(ordem(id)["data_conclusao"], "2025-03-08T16:00:00");  // set once, kept
  // An edit without estado goes back to ABERTA.
  guardar({{"id", id}});
  EXPECT_EQ(ordem(id)["estado"], "ABERTA");

  // State names are case sensitive, FACTURADA can't be set by hand and comes from
  // oficina.associar, and an empty string is not the same as leaving estado out, which gives
  // ABERTA.
  for (const char* e : {"concluida", "FACTURADA", ""}) {
    EXPECT_EQ(loja.erro("oficina.ordemEstado", {{"id", id}, {"estado", e}}), "Estado inválido.") << e;
    EXPECT_EQ(loja.erro("oficina.ordemGuardar", {{"id", id}, {"viatura_id", viatura}, {"estado", e}}),
              "Estado inválido.")
        << e;
  }
  EXPECT_EQ(loja.erro("oficina.ordemEstado", {{"id", 999}, {"estado", "ABERTA"}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("oficina.ordemGuardar", {{"id", 999}, {"viatura_id", viatura}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("oficina.ordem", {{"id", 999}}), "Registo não encontrado.");
}

TEST_F(Ordens, LinhasSubstituidasEmCadaGravacao) {
  auto c = loja.pool().obter();
  const int64_t artigo = teste::inserir_artigo(c, "OLEO", "Óleo 5W30");
  // Of the four lines the blank one is dropped, so the stored indexes run one behind those given
  // here. A quantity of -2 becomes 0, a missing one becomes 1, and an explicit 0 stays 0 rather
  // than taking the default.
  const int64_t id = guardar({{"linhas", Json::array({
                                              {{"descricao", "   "}},
                                              {{"descricao", " Mudança de óleo "}, {"quantidade", -2}},
                                              {{"descricao", "Filtro"}, {"artigo_id", artigo}, {"mecanico", " Zé "}},
                                              {{"descricao", "Revisão"}, {"quantidade", 0}},
                                          })}});
  const Json o = ordem(id);
  ASSERT_EQ(o["linhas"].size(), 3u);
  EXPECT_EQ(o["linhas"][0]["descricao"], "Mudança de óleo");
  EXPECT_EQ(o["linhas"][0]["quantidade"], 0.0);
  EXPECT_EQ(o["linhas"][1]["quantidade"], 1.0);
  EXPECT_EQ(o["linhas"][1]["referencia"], "OLEO");
  EXPECT_EQ(o["linhas"][1]["artigo_tipo"], "P");
  EXPECT_EQ(o["linhas"][1]["mecanico"], "Zé");
  EXPECT_TRUE(o["linhas"][0]["referencia"].is_null());
  EXPECT_EQ(o["linhas"][2]["quantidade"], 0.0);
  EXPECT_EQ(o["utilizador"], "Administrador");
  EXPECT_EQ(loja.chamar("oficina.ordens")[0]["n_linhas"], 3);

  guardar({{"id", id}, {"linhas", Json::array()}});
  EXPECT_EQ(ordem(id)["linhas"], Json::array());
  // A failure inside the transaction leaves the order and its lines as they were.
  guardar({{"id", id}, {"linhas", Json::array({{{"descricao", "Pneu"}}})}});
  // Article 9999 doesn't exist, which makes the save fail. The exit reading of 99000 would have
  // raised the vehicle's, so the 80000 below shows that this part was not kept either.
  loja.erro("oficina.ordemGuardar", {{"id", id}, {"viatura_id", viatura}, {"km_saida", 99000},
                                     {"linhas", Json::array({{{"descricao", "X"}, {"artigo_id", 9999}}})}});
  EXPECT_EQ(ordem(id)["linhas"].size(), 1u);
  EXPECT_EQ(km_viatura(), 80000);
}

TEST_F(Ordens, ClienteDaViaturaQuandoNaoDado) {
  const int64_t cliente = loja.pool().obter().inserir(
      "INSERT INTO entidades (tipo, nome, nif, endereco) VALUES ('C', 'Ana', '5000000009', 'Rua 1')");
  // The edit repeats plate and reading because a vehicle save replaces the whole row; leaving them
  // out would lose them.
  loja.chamar("oficina.viaturaGuardar", {{"id", viatura}, {"marca", "Toyota"}, {"matricula", "LD-12-34"},
                                         {"entidade_id", cliente}, {"km", 80000}});
  const Json o = ordem(guardar({}));
  EXPECT_EQ(o["entidade_id"], cliente);
  EXPECT_EQ(o["cliente"], "Ana");
  EXPECT_EQ(o["cliente_morada"], "Rua 1");
}

TEST_F(Ordens, FacturaCongelaAOrdem) {
  const int64_t id = guardar({});
  auto c = loja.pool().obter();
  const int64_t nc = teste::inserir_documento(c, "NC", 1);
  const int64_t ft_anulada = teste::inserir_documento(c, "FT", 1, "A");
  const int64_t orcamento = teste::inserir_documento(c, "OR", 1);
  const int64_t ft = teste::inserir_documento(c, "FT", 1);
  // A credit note, a cancelled invoice (state A) and an OR document: type and state are both
  // checked, and the refusals leave the order free for the valid invoice after them.
  for (int64_t d : {nc, ft_anulada, orcamento})
    EXPECT_EQ(loja.erro("oficina.associar", {{"ordem_id", id}, {"documento_id", d}}),
              "A ordem de serviço só pode ser associada a uma factura ou factura-recibo válida.");
  EXPECT_EQ(loja.erro("oficina.associar", {{"ordem_id", id}, {"documento_id", 9999}}), "Documento não encontrado.");
  EXPECT_EQ(loja.erro("oficina.associar", {{"ordem_id", 9999}, {"documento_id", ft}}), "Registo não encontrado.");

  EXPECT_EQ(loja.chamar("oficina.associar", {{"ordem_id", id}, {"documento_id", ft}}), Json(nullptr));
  const Json o = ordem(id);
  EXPECT_EQ(o["estado"], "FACTURADA");
  EXPECT_EQ(o["documento_id"], ft);
  EXPECT_EQ(o["documento"], "FT T/4");
  EXPECT_EQ(o["data_conclusao"], "2025-03-07T10:15:00");
  EXPECT_EQ(loja.erro("oficina.associar", {{"ordem_id", id}, {"documento_id", ft}}),
            "A ordem de serviço já está facturada.");
  const std::string congelada = "A ordem de serviço já foi facturada e não pode ser alterada.";
  EXPECT_EQ(loja.erro("oficina.ordemGuardar", {{"id", id}, {"viatura_id", viatura}}), congelada);
  EXPECT_EQ(loja.erro("oficina.ordemEstado", {{"id", id}, {"estado", "ABERTA"}}), congelada);
  EXPECT_EQ(ordem(id)["estado"], "FACTURADA");
  // A cancelled order can still be invoiced.
  const int64_t cancelada = guardar({{"estado", "CANCELADA"}});
  // The same invoice is already linked to the first order, so one invoice may cover several
  // orders, while an order that has its invoice takes no second link.
  loja.chamar("oficina.associar", {{"ordem_id", cancelada}, {"documento_id", ft}});
  EXPECT_EQ(ordem(cancelada)["estado"], "FACTURADA");
}

TEST_F(Ordens, AuditoriaDasTresEscritas) {
  const int64_t id = guardar({{"avaria", "Travões"}});
  guardar({{"id", id}, {"avaria", "Travões e luzes"}});
  loja.chamar("oficina.ordemEstado", {{"id", id}, {"estado", "EM_CURSO"}});
  loja.erro("oficina.ordemEstado", {{"id", id}, {"estado", "x"}});
  auto c = loja.pool().obter();
  std::vector<std::string> acoes;
  auto st = c.consultar("SELECT entidade, acao, registo_id FROM auditoria WHERE entidade LIKE 'of_%' ORDER BY id");
  while (st.passo()) acoes.push_back(st.texto(0) + " " + st.texto(1) + " " + st.texto(2));
  const std::string i = std::to_string(id), v = std::to_string(viatura);
  // The vehicle's row comes from the fixture's constructor. A change of state is logged as
  // ALTERAR, the same as an edit, and the refused one adds no row.
  EXPECT_EQ(acoes, (std::vector<std::string>{"of_viaturas CRIAR " + v, "of_ordens CRIAR " + i, "of_ordens ALTERAR " + i,
                                             "of_ordens ALTERAR " + i}));
}

}  // namespace
}  // namespace mercalo
