// The workshop's vehicles and service orders with their lines.
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Imports workshop vehicles, service orders and order lines, and checks how they are linked to
// customers, articles, sales documents and each other. The fixture puts one customer and one
// article in the source, and the tests fill the three workshop tables through viaturas(), ordens()
// and linhas() before calling importar. An order needs a vehicle, from this source or an earlier
// import, and a line needs an imported order with the same number. Later imports in a test reuse
// the same database: vehicles are updated in place, while orders and lines already there are not
// written again.
const std::string kAvisoOrdensSemViatura = " ordem(ns) de serviço sem viatura correspondente não foram importadas.";

struct ImportacaoOficina : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  // Customer 5 and article 1 are in the source for every test here, so an order or vehicle can
  // point at them without further setup.
  ImportacaoOficina() {
    loja.entrar_como_admin();
    fonte.tabelas["tbClientes"] = {
        linha_origem({{"IdCliente", int64_t(5)}, {"Nome", std::string("Cinco Lda")}, {"NIF", std::string("5000000005")}})};
    fonte.tabelas["tbArtigos"] = {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("ART-A")}})};
  }
  // The customers are imported along with the workshop, so that IdCliente 5 has an entity to
  // resolve to.
  Json importar() {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.oficina = true;
    o.clientes = true;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
  // This accessor and the two below return the source table itself, creating it when absent, so
  // rows can be edited between imports.
  std::vector<LinhaOrigem>& viaturas() { return fonte.tabelas["vsOficinaFichaAutomovel"]; }
  std::vector<LinhaOrigem>& ordens() { return fonte.tabelas["vsOrdemServicoCabessalho"]; }
  std::vector<LinhaOrigem>& linhas() { return fonte.tabelas["vsOrdemServicoDetalhes"]; }
};

TEST_F(ImportacaoOficina, ViaturasActualizadasSemBaixarOsQuilometros) {
  // Vehicle V2 finds its owner through 'C:8', since customer 8 is not in the source. Entity 81 has
  // no source id and serves below as an owner chosen locally.
  executar("INSERT INTO entidades (id, nome, id_origem) VALUES (80, 'Oito', 'C:8'), (81, 'Local', NULL)");
  // The first two rows give the same facts under different column names, such as NumeroChassi and
  // Chassi, or NumeroSerie and Motor. "250,4" kilometres become 250 and a missing make becomes a
  // dash. Customer 404 is unknown, so vehicle 3 comes in without an owner, while the row without a
  // key is skipped.
  viaturas() = {
      linha_origem({{"IdViatura", int64_t(1)}, {"Marca", std::string("Toyota")}, {"Matricula", std::string("LD-11-22-AA")},
                    {"Modelo", std::string("Hilux")}, {"Cor", std::string("Branco")}, {"NumeroChassi", std::string("CH1")},
                    {"NumeroSerie", std::string("M1")}, {"DescritivoCombustivel", std::string("Gasóleo")},
                    {"Tipo", std::string("Ligeiro")}, {"KilometragenIncial", int64_t(1000)}, {"IdCliente", int64_t(5)},
                    {"Descricao", std::string("Frota")}}),
      linha_origem({{"Id", std::string("V2")}, {"Kilometragem", std::string("250,4")}, {"IdCliente", int64_t(8)},
                    {"Chassi", std::string("CH2")}, {"Motor", std::string("M2")}, {"Combustivel", std::string("Gasolina")},
                    {"TipoRegisto", std::string("Pesado")}, {"Observacao", std::string("Nota")}}),
      linha_origem({{"IdViatura", int64_t(3)}, {"Marca", std::string("Kia")}, {"IdCliente", int64_t(404)}}),
      linha_origem({{"Marca", std::string("Sem chave")}}),
  };
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Viaturas"), 3);
  // A LEFT JOIN, so that a vehicle without an owner still appears in the result.
  const std::string sql =
      "SELECT v.id_origem, e.nome AS cliente, v.matricula, v.marca, v.modelo, v.cor, v.chassi, v.motor, v.combustivel, "
      "v.categoria, v.km, v.observacoes, v.ativo FROM of_viaturas v LEFT JOIN entidades e ON e.id = v.entidade_id "
      "ORDER BY v.id";
  EXPECT_EQ(ler(sql), Json::parse(R"([
  {"id_origem":"1","cliente":"Cinco Lda","matricula":"LD-11-22-AA","marca":"Toyota","modelo":"Hilux","cor":"Branco",
   "chassi":"CH1","motor":"M1","combustivel":"Gasóleo","categoria":"Ligeiro","km":1000,"observacoes":"Frota","ativo":1},
  {"id_origem":"V2","cliente":"Oito","matricula":null,"marca":"—","modelo":null,"cor":null,
   "chassi":"CH2","motor":"M2","combustivel":"Gasolina","categoria":"Pesado","km":250,"observacoes":"Nota","ativo":1},
  {"id_origem":"3","cliente":null,"matricula":null,"marca":"Kia","modelo":null,"cor":null,
   "chassi":null,"motor":null,"combustivel":null,"categoria":null,"km":0,"observacoes":null,"ativo":1}])"));

  // Changed here: the kilometres, the owner of vehicle 3, a note, one vehicle put aside.
  executar("UPDATE of_viaturas SET km = 5000, entidade_id = 81, observacoes = 'Local', ativo = 0 WHERE id_origem = '3'");
  // A plate that disappears from the source is cleared here too, unlike the kilometres and the
  // local changes to vehicle 3.
  viaturas()[0].erase("matricula");
  // Lower than the stored 1000, which must stay. Vehicle V2 goes up from 250 to 300, and vehicle 3
  // keeps its local 5000 against the source's 10.
  viaturas()[0]["kilometragenincial"] = int64_t(900);
  viaturas()[1]["kilometragem"] = int64_t(300);
  viaturas()[2]["kilometragem"] = int64_t(10);
  r = importar();
  // Updated vehicles are counted as well as new ones.
  EXPECT_EQ(teste::contagem_importada(r, "Viaturas"), 3);
  EXPECT_EQ(r["avisos"], Json::array());
  // Vehicle 3 keeps its local owner and note, for which the source offers no known customer and no
  // text, and it is not made active again.
  EXPECT_EQ(ler(sql), Json::parse(R"([
  {"id_origem":"1","cliente":"Cinco Lda","matricula":null,"marca":"Toyota","modelo":"Hilux","cor":"Branco",
   "chassi":"CH1","motor":"M1","combustivel":"Gasóleo","categoria":"Ligeiro","km":1000,"observacoes":"Frota","ativo":1},
  {"id_origem":"V2","cliente":"Oito","matricula":null,"marca":"—","modelo":null,"cor":null,
   "chassi":"CH2","motor":"M2","combustivel":"Gasolina","categoria":"Pesado","km":300,"observacoes":"Nota","ativo":1},
  {"id_origem":"3","cliente":"Local","matricula":null,"marca":"Kia","modelo":null,"cor":null,
   "chassi":null,"motor":null,"combustivel":null,"categoria":null,"km":5000,"observacoes":"Local","ativo":0}])"));
}

TEST_F(ImportacaoOficina, EstadoDasOrdens) {
  viaturas() = {linha_origem({{"IdViatura", int64_t(1)}, {"Marca", std::string("Toyota")}})};
  {
    auto c = loja.pool().obter();
    // The cases below rely on this document's number and on its id being 1, so the number is
    // checked before anything uses it.
    ASSERT_EQ(c.texto("SELECT numero_doc FROM documentos WHERE id = ?", {teste::inserir_documento(c, "FT", 1)}),
              "FT T/1");
  }
  // An empty optional leaves the column out of the source row. Accents and capitals occur in the
  // texts, and "Pendente" or no state at all gives ABERTA. A linked document that exists outweighs
  // the text, so "Cancelada" with FT T/1 becomes FACTURADA; the unknown FT X/9 changes nothing.
  struct Caso {
    std::optional<std::string> estado;
    std::optional<std::string> documento;
    const char* esperado;
  } casos[] = {
      {"Cancelada", {}, "CANCELADA"},    {"ANULADA", {}, "CANCELADA"},      {"Concluída", {}, "CONCLUIDA"},
      {"Terminada", {}, "CONCLUIDA"},    {"Fechada", {}, "CONCLUIDA"},      {"Entregue", {}, "CONCLUIDA"},
      {"Em curso", {}, "EM_CURSO"},      {"Em andamento", {}, "EM_CURSO"},  {"Em reparação", {}, "EM_CURSO"},
      {"Pendente", {}, "ABERTA"},        {{}, {}, "ABERTA"},                {"Cancelada", "FT T/1", "FACTURADA"},
      {"Em curso", "FT X/9", "EM_CURSO"},
  };
  int n = 0;
  for (const Caso& c : casos) {
    // The running number gives each order a RefDocumento of its own, so none is taken for one
    // already imported.
    LinhaOrigem l = linha_origem({{"RefDocumento", "OR " + std::to_string(++n)}, {"IdViatura", int64_t(1)}});
    if (c.estado) l["estado"] = *c.estado;
    // Both spellings of the column have to be read. n was raised just above, so case 12 uses
    // docvenvaassociado and case 13 docvendaassociado; a case inserted before them swaps the two.
    if (c.documento) l[n % 2 ? "docvendaassociado" : "docvenvaassociado"] = *c.documento;
    ordens().push_back(l);
  }
  const Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Ordens de serviço"), int64_t(std::size(casos)));
  // The id order follows the order of casos, which lets the loop compare by index.
  const Json o = ler("SELECT estado, documento_id, referencia FROM of_ordens ORDER BY id");
  ASSERT_EQ(o.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) {
    EXPECT_EQ(o[i]["estado"], casos[i].esperado) << i;
    // The document's text is kept even when no such document exists, as with FT X/9.
    EXPECT_EQ(o[i]["referencia"], casos[i].documento ? Json(*casos[i].documento) : Json()) << i;
    // An empty optional never equals the text, so cases without a document expect null.
    EXPECT_EQ(o[i]["documento_id"], casos[i].documento == "FT T/1" ? Json(1) : Json()) << i;
  }
}

TEST_F(ImportacaoOficina, OrdensComLinhasSemViaturaEReimportacao) {
  // Not in the source at all: it stands for a vehicle from an earlier import, to which order 17
  // must still attach.
  executar("INSERT INTO of_viaturas (marca, id_origem) VALUES ('Antiga', 'V-ANTIGA')");
  viaturas() = {linha_origem({{"IdViatura", int64_t(1)}, {"Marca", std::string("Toyota")}})};
  // The first order gives its vehicle as the text "1", while the vehicle's own id is a number, and
  // they still have to meet. The second has no RefDocumento, so its number is made from the id as
  // "OS 17", and it has no date, so it gets today's.
  ordens() = {
      linha_origem({{"RefDocumento", std::string("OR 2024/1")}, {"IdViatura", std::string("1")},
                    {"DataEmissao", std::string("2024-05-06 09:00:00")}, {"IdCliente", int64_t(5)},
                    {"KilometragenIncial", int64_t(1200)}, {"KmUnidadeFinal", std::string("1300")},
                    {"Diagnostico", std::string("Travões gastos")}, {"NomeUsuario", std::string("Zé")}}),
      linha_origem({{"IdOrdemServico", int64_t(17)}, {"IdViatura", std::string("V-ANTIGA")}}),
      // Left out for want of a vehicle, and warned about.
      linha_origem({{"RefDocumento", std::string("OR 2024/2")}, {"IdViatura", int64_t(404)}}),
      linha_origem({{"RefDocumento", std::string("OR 2024/3")}}),
      linha_origem({{"IdOrdemServico", int64_t(20)}, {"IdViatura", int64_t(405)}}),
      // No number: skipped without a word.
      linha_origem({{"IdViatura", int64_t(1)}}),
  };
  // A line joins its order by the exact number, and "OS 17" shows that the generated number works
  // too. "art-a" finds the article despite its case, while the unknown article 99 leaves a line
  // without one. A missing quantity counts as 1. Lines without a description, or whose order was
  // not imported, are dropped.
  linhas() = {
      linha_origem({{"RefDocumento", std::string("OR 2024/1")}, {"Descricao", std::string("Pastilhas")},
                    {"IdArtigo", int64_t(1)}, {"Qtd", 2.0}}),
      linha_origem({{"RefDocumento", std::string("OS 17")}, {"Descricao", std::string("Revisão")},
                    {"Referencia", std::string("art-a")}}),
      linha_origem({{"RefDocumento", std::string("OR 2024/1")}, {"DescritivoPecas", std::string("Mão de obra")},
                    {"IdArtigo", int64_t(99)}, {"Quantidade", std::string("1,5")}}),
      linha_origem({{"RefDocumento", std::string("OR 2024/1")}, {"Qtd", 3.0}}),         // no description
      linha_origem({{"RefDocumento", std::string("or 2024/1")}, {"Descricao", std::string("Outra")}}),  // not the same bytes
      linha_origem({{"RefDocumento", std::string("OR 2024/2")}, {"Descricao", std::string("Órfã")}}),
      linha_origem({{"RefDocumento", std::string("OR 2024/1")}, {"Descricao", std::string("Óleo")}}),
  };
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Viaturas"), 1);
  EXPECT_EQ(teste::contagem_importada(r, "Ordens de serviço"), 2);
  // Orders 2024/2, 2024/3 and 20. Neither the order without a number nor the dropped lines add to
  // the count.
  EXPECT_EQ(r["avisos"], Json::array({"3" + kAvisoOrdensSemViatura}));
  const std::string sql_ordens =
      "SELECT o.numero, o.data_entrada, v.marca, e.nome AS cliente, o.km_entrada, o.km_saida, o.referencia, "
      "o.avaria, o.diagnostico, o.tecnico, o.estado, o.data_conclusao, o.observacoes, o.utilizador_id "
      "FROM of_ordens o JOIN of_viaturas v ON v.id = o.viatura_id LEFT JOIN entidades e ON e.id = o.entidade_id "
      "ORDER BY o.id";
  // The raw string is closed and reopened around hoje_iso(), so the expected date of OS 17 is
  // worked out at run time.
  const Json esperadas = Json::parse(R"([
  {"numero":"OR 2024/1","data_entrada":"2024-05-06","marca":"Toyota","cliente":"Cinco Lda","km_entrada":1200,
   "km_saida":1300,"referencia":null,"avaria":null,"diagnostico":"Travões gastos","tecnico":"Zé","estado":"ABERTA",
   "data_conclusao":null,"observacoes":"Importada do DORUNA","utilizador_id":1},
  {"numero":"OS 17","data_entrada":")" + hoje_iso() + R"(","marca":"Antiga","cliente":null,"km_entrada":null,
   "km_saida":null,"referencia":null,"avaria":null,"diagnostico":null,"tecnico":null,"estado":"ABERTA",
   "data_conclusao":null,"observacoes":"Importada do DORUNA","utilizador_id":1}])");
  EXPECT_EQ(ler(sql_ordens), esperadas);
  const std::string sql_linhas =
      "SELECT o.numero, a.referencia, l.descricao, l.quantidade FROM of_ordem_linhas l JOIN of_ordens o ON o.id = "
      "l.ordem_id LEFT JOIN artigos a ON a.id = l.artigo_id ORDER BY l.id";
  // Lines are written order by order and not in source order: "Óleo" is the last source row, yet
  // it comes before "Revisão" of OS 17.
  const Json linhas_esperadas = Json::parse(R"([
  {"numero":"OR 2024/1","referencia":"ART-A","descricao":"Pastilhas","quantidade":2.0},
  {"numero":"OR 2024/1","referencia":null,"descricao":"Mão de obra","quantidade":1.5},
  {"numero":"OR 2024/1","referencia":null,"descricao":"Óleo","quantidade":1.0},
  {"numero":"OS 17","referencia":"ART-A","descricao":"Revisão","quantidade":1.0}])");
  EXPECT_EQ(ler(sql_linhas), linhas_esperadas);

  // Again: the vehicle is updated in place, no order or line is written twice,
  // and the orders still without a vehicle are warned about once.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Viaturas"), 1);
  // Existing orders are passed over and not counted, unlike vehicles, but the count is still
  // present as 0.
  EXPECT_EQ(teste::contagem_importada(r, "Ordens de serviço"), 0);
  EXPECT_EQ(r["avisos"], Json::array({"3" + kAvisoOrdensSemViatura}));
  EXPECT_EQ(ler(sql_ordens), esperadas);
  EXPECT_EQ(ler(sql_linhas), linhas_esperadas);
  // The older vehicle and the Toyota; a second copy of the latter would make it 3.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM of_viaturas")[0]["n"], 2);
}

// The workshop option is on, but its source tables were never filled: that gives no counts at all,
// not zeros, and no warning.
TEST_F(ImportacaoOficina, SemDadosDaOficinaNaoHaContagens) {
  const Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Viaturas"), std::nullopt);
  EXPECT_EQ(teste::contagem_importada(r, "Ordens de serviço"), std::nullopt);
  EXPECT_EQ(r["avisos"], Json::array());
}

}  // namespace
}  // namespace mercalo::importacao
