/*
 * Exercises the series.* calls: saving, changing state, deleting and listing the numbering series
 * of documents. Series are created through guardar(), which uses the real call and returns the new
 * id; results are then read with serie() and campo() directly from the table. Use of a series is
 * simulated in two ways, by moving its counter or by inserting imported documents, since the rules
 * on renaming and deleting depend on it. SetUp signs in as administrator; tests that change the
 * session do so after their data is in place.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"

namespace mercalo {
namespace {

class Series : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // Postos 2 and 3 must exist before a series names them: an unknown posto_id is refused.
  void SetUp() override {
    loja.entrar_como_admin();
    loja.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2'), (3, 'Caixa 3')");
  }
  int64_t guardar(Json params) { return loja.chamar("series.guardar", params)["id"].get<int64_t>(); }
  // Leaves out ultimo_numero and ultimo_hash, which are read apart. The row is dereferenced
  // unchecked, so the id must exist.
  Json serie(int64_t id) {
    return *loja.pool().obter().linha(
        "SELECT tipo_codigo, serie, descricao, data_inicio, data_fim, padrao, manual, posto_id, ativa FROM series "
        "WHERE id = ?",
        {id});
  }
  Json campo(int64_t id, const char* nome) { return serie(id)[nome]; }
  // A document that used the series, as issuing would leave it.
  void com_documentos(int64_t id, int64_t ultimo = 3) {
    // Touches just the counter and the hash and adds nothing to documentos, yet it is enough for
    // the series to count as used.
    loja.pool().obter().executar("UPDATE series SET ultimo_numero = ?, ultimo_hash = 'H' WHERE id = ?", {ultimo, id});
  }
};

TEST_F(Series, CodigoNormalizadoOuRecusado) {
  const char* recusa = "A série só pode ter letras, números e hífen (até 20 caracteres), sem espaços nem «/».";
  // Codes are trimmed and put in upper case before the check. Twenty characters pass and a
  // twenty-first is refused; "Ç1" shows that accented letters do not count as letters. Empty and
  // blank codes get the same sentence.
  struct Caso {
    const char* serie;
    const char* guardada;  // nullptr: refused with the code sentence
  } casos[] = {
      {" a-1 ", "A-1"},
      {"2026", "2026"},
      {"abcdefghij0123456789", "ABCDEFGHIJ0123456789"},
      {"abcdefghij0123456789K", nullptr},
      {"A/1", nullptr},
      {"A 1", nullptr},
      {"Ç1", nullptr},
      {"A_1", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : casos) {
    Json params = {{"tipo_codigo", "FT"}, {"serie", c.serie}};
    if (c.guardada) {
      Json r = loja.chamar("series.guardar", params);
      // The reply and the table must both hold the normalised code, so that a client can show what
      // was really saved.
      EXPECT_EQ(r["serie"], c.guardada);
      EXPECT_EQ(campo(r["id"], "serie"), c.guardada);
    } else {
      EXPECT_EQ(loja.erro("series.guardar", params), recusa) << c.serie;
    }
  }
  // Depends on the loop having saved A-1: "a-1" is normalised first and then found to be taken.
  EXPECT_EQ(loja.erro("series.guardar", {{"tipo_codigo", "FT"}, {"serie", "a-1"}}), "A série A-1 já existe para FT.");
  // The same code is free for another type.
  EXPECT_EQ(loja.chamar("series.guardar", {{"tipo_codigo", "FR"}, {"serie", "a-1"}})["serie"], "A-1");
}

TEST_F(Series, GuardarVerificaDatasTipoEPadrao) {
  // The date is checked against the calendar (month 13 fails) and quoted trimmed in the sentence.
  // The type, unlike the code, is not trimmed, so " FT" is unknown. A series cannot be manual and
  // default at once.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {{{"tipo_codigo", "FT"}, {"serie", "A"}, {"data_inicio", "2025-12-31"}, {"data_fim", "2025-01-01"}},
       "A data inicial é posterior à data final."},
      {{{"tipo_codigo", "FT"}, {"serie", "A"}, {"data_inicio", "2025-13-01"}}, "Data inválida: 2025-13-01"},
      {{{"tipo_codigo", "FT"}, {"serie", "A"}, {"data_fim", " 31/12/2025 "}}, "Data inválida: 31/12/2025"},
      {{{"tipo_codigo", "FT"}, {"serie", "A"}, {"padrao", true}, {"manual", true}},
       "Uma série de documentos manuais não pode ser a série por defeito."},
      {{{"tipo_codigo", "XX"}, {"serie", "A"}}, "Tipo de documento inválido."},
      {{{"tipo_codigo", " FT"}, {"serie", "A"}}, "Tipo de documento inválido."},
      {{{"id", 99}, {"tipo_codigo", "FT"}, {"serie", "A"}}, "Registo não encontrado."},
      {{{"tipo_codigo", "FT"}, {"serie", "A"}, {"posto_id", 99}},
       "Um dos valores indicados não existe (ou o registo ainda está em uso noutro lado)."},
      {{{"serie", "A"}}, "Parâmetros inválidos: missing field `tipo_codigo`"},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("series.guardar", c.params), c.erro) << c.params;
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM series"), 0);
  // MIGRACAO rows do not come from these calls, so they are left out before expecting zero.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao <> 'MIGRACAO'"), 0);

  // Equal dates are a valid period of one day. A blank description becomes "Série B", made from
  // the code.
  int64_t iguais = guardar({{"tipo_codigo", "FT"},
                            {"serie", "B"},
                            {"data_inicio", " 2025-06-01 "},
                            {"data_fim", "2025-06-01"},
                            {"descricao", "  "}});
  EXPECT_EQ(serie(iguais), Json::parse(R"({"ativa":1,"data_fim":"2025-06-01","data_inicio":"2025-06-01",)"
                                       R"("descricao":"Série B","manual":0,"padrao":0,"posto_id":null,)"
                                       R"("serie":"B","tipo_codigo":"FT"})"));
  // An empty data_inicio is stored as NULL, so an end date can stand alone with nothing to compare
  // it with.
  int64_t so_fim = guardar({{"tipo_codigo", "FT"},
                            {"serie", "C"},
                            {"data_inicio", ""},
                            {"data_fim", "2025-01-01"},
                            {"descricao", " Balcão "},
                            {"manual", true},
                            {"ativa", false},
                            {"posto_id", 2}});
  EXPECT_EQ(serie(so_fim), Json::parse(R"({"ativa":0,"data_fim":"2025-01-01","data_inicio":null,)"
                                       R"("descricao":"Balcão","manual":1,"padrao":0,"posto_id":2,)"
                                       R"("serie":"C","tipo_codigo":"FT"})"));
  guardar({{"tipo_codigo", "FT"}, {"serie", "A2026"}, {"padrao", true}});
  // The detail is type and code, plus a mark for manual or default. The delimiter j is needed
  // because "(manual)" ends in a parenthesis followed by a quote.
  EXPECT_EQ(loja.pool().obter().linhas("SELECT utilizador_id, acao, detalhe FROM auditoria WHERE acao = 'SERIE' "
                                       "ORDER BY id"),
            Json::parse(R"j([{"acao":"SERIE","detalhe":"FT B","utilizador_id":1},)j"
                        R"j({"acao":"SERIE","detalhe":"FT C (manual)","utilizador_id":1},)j"
                        R"j({"acao":"SERIE","detalhe":"FT A2026 (padrão)","utilizador_id":1}])j"));
}

// The default is unique within a type and a posto, and series with no posto form a group of their
// own. Naming a new default takes the mark from the old one of the same group alone.
TEST_F(Series, UmPadraoPorTipoEPosto) {
  int64_t todos = guardar({{"tipo_codigo", "FT"}, {"serie", "X"}, {"padrao", true}});
  int64_t p2 = guardar({{"tipo_codigo", "FT"}, {"serie", "Y"}, {"padrao", true}, {"posto_id", 2}});
  int64_t p3 = guardar({{"tipo_codigo", "FT"}, {"serie", "Z"}, {"padrao", true}, {"posto_id", 3}});
  int64_t fr2 = guardar({{"tipo_codigo", "FR"}, {"serie", "Y"}, {"padrao", true}, {"posto_id", 2}});
  int64_t novo2 = guardar({{"tipo_codigo", "FT"}, {"serie", "W"}, {"padrao", true}, {"posto_id", 2}});
  auto padroes = [&] {
    std::vector<int64_t> r;
    for (int64_t id : {todos, p2, p3, fr2, novo2}) r.push_back(campo(id, "padrao").get<int64_t>());
    return r;
  };
  EXPECT_EQ(padroes(), (std::vector<int64_t>{1, 0, 1, 1, 1}));
  int64_t outro_todos = guardar({{"tipo_codigo", "FT"}, {"serie", "V"}, {"padrao", true}});
  EXPECT_EQ(padroes(), (std::vector<int64_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(campo(outro_todos, "padrao"), 1);

  // series.estado: the same rule, and the default is active.
  loja.chamar("series.estado", {{"id", p2}, {"ativa", false}});
  EXPECT_EQ(campo(p2, "ativa"), 0);
  // Making the inactive p2 the default activates it and takes the mark from novo2.
  EXPECT_TRUE(loja.chamar("series.estado", {{"id", p2}, {"padrao", true}}).is_null());
  EXPECT_EQ(padroes(), (std::vector<int64_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(campo(p2, "ativa"), 1);
  EXPECT_EQ(campo(outro_todos, "padrao"), 1);
  // padrao false or absent changes nothing.
  loja.chamar("series.estado", {{"id", p2}, {"padrao", false}});
  loja.chamar("series.estado", {{"id", p2}});
  EXPECT_EQ(padroes(), (std::vector<int64_t>{0, 1, 1, 1, 0}));
}

TEST_F(Series, EstadoDeUmaSerieManual) {
  int64_t manual = guardar({{"tipo_codigo", "FT"}, {"serie", "M"}, {"manual", true}});
  // The refusal covers the whole call: ativa false, valid by itself, must not be applied either.
  EXPECT_EQ(loja.erro("series.estado", {{"id", manual}, {"ativa", false}, {"padrao", true}}),
            "Uma série de documentos manuais não pode ser a série por defeito.");
  EXPECT_EQ(campo(manual, "ativa"), 1);
  EXPECT_EQ(campo(manual, "padrao"), 0);
  loja.chamar("series.estado", {{"id", manual}, {"ativa", false}});
  EXPECT_EQ(campo(manual, "ativa"), 0);
  EXPECT_EQ(loja.erro("series.estado", {{"id", 99}, {"ativa", true}}), "Registo não encontrado.");
  // series.estado leaves no audit row of the frame.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'series'"), 1);
}

TEST_F(Series, SerieComDocumentosGuardaCodigoETipo) {
  int64_t id = guardar({{"tipo_codigo", "FT"}, {"serie", "A"}, {"ativa", false}});
  com_documentos(id);
  const char* bloqueio = "A série já tem documentos: não pode mudar o código nem o tipo de documento.";
  EXPECT_EQ(loja.erro("series.guardar", {{"id", id}, {"tipo_codigo", "FT"}, {"serie", "B"}}), bloqueio);
  EXPECT_EQ(loja.erro("series.guardar", {{"id", id}, {"tipo_codigo", "FR"}, {"serie", "A"}}), bloqueio);
  // The rest can change; ativa left out reactivates.
  EXPECT_EQ(loja.chamar("series.guardar", {{"id", id},
                                           {"tipo_codigo", "FT"},
                                           {"serie", " a "},
                                           {"descricao", "Loja"},
                                           {"data_inicio", "2025-01-01"},
                                           {"posto_id", 3}}),
            Json({{"id", id}, {"serie", "A"}}));
  EXPECT_EQ(serie(id), Json::parse(R"({"ativa":1,"data_fim":null,"data_inicio":"2025-01-01","descricao":"Loja",)"
                                   R"("manual":0,"padrao":0,"posto_id":3,"serie":"A","tipo_codigo":"FT"})"));
  // The save must leave the counter and hash as they were, since they hold the last number used.
  EXPECT_EQ(*loja.pool().obter().linha("SELECT ultimo_numero, ultimo_hash FROM series WHERE id = ?", {id}),
            Json::parse(R"({"ultimo_hash":"H","ultimo_numero":3})"));

  // Without documents the code and type may change.
  int64_t vazia = guardar({{"tipo_codigo", "FT"}, {"serie", "V"}});
  loja.chamar("series.guardar", {{"id", vazia}, {"tipo_codigo", "FR"}, {"serie", "V2"}});
  EXPECT_EQ(campo(vazia, "tipo_codigo"), "FR");
  EXPECT_EQ(campo(vazia, "serie"), "V2");
  // Moving onto another series' code is the database's refusal.
  EXPECT_EQ(loja.erro("series.guardar", {{"id", vazia}, {"tipo_codigo", "FT"}, {"serie", "A"}}),
            "Erro de base de dados: UNIQUE constraint failed: series.tipo_codigo, series.serie");
}

TEST_F(Series, EliminarSoSemDocumentos) {
  const char* recusa = "A série já tem documentos: bloqueie-a em vez de a eliminar.";
  int64_t vazia = guardar({{"tipo_codigo", "FT"}, {"serie", "V"}});
  int64_t usada = guardar({{"tipo_codigo", "FT"}, {"serie", "U"}});
  // usada has a moved counter and no row in documentos; importada has a row there and a counter
  // this test does not set. Deletion has to look at both signs.
  int64_t importada = guardar({{"tipo_codigo", "FT"}, {"serie", "I"}});
  com_documentos(usada);
  auto c = loja.pool().obter();
  teste::abrir_importacao_de_teste(c);
  c.executar(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, total, hash, importado) VALUES ('FT', 'I', 1, 'FT I/1', '2019-01-02', "
      "'2019-01-02T09:00:00', 'Cliente', '999999999', 1, 500, 'ANTIGO', 1)");
  // Id 99 does not exist and gets the same sentence, not "Registo não encontrado.". The cast gives
  // the three elements of the list the same type.
  for (int64_t id : {usada, importada, int64_t(99)})
    EXPECT_EQ(loja.erro("series.eliminar", {{"id", id}}), recusa) << id;
  EXPECT_TRUE(loja.chamar("series.eliminar", {{"id", vazia}}).is_null());
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM series"), 2);
  EXPECT_EQ(loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM auditoria WHERE entidade = 'series' AND acao = 'ELIMINAR' AND registo_id = ?",
                {std::to_string(vazia)}),
            1);
}

TEST_F(Series, ListarPorTipoComContagens) {
  guardar({{"tipo_codigo", "FR"}, {"serie", "B"}});
  guardar({{"tipo_codigo", "FT"}, {"serie", "A"}, {"manual", true}});
  guardar({{"tipo_codigo", "FT"}, {"serie", "B"}, {"posto_id", 2}});
  guardar({{"tipo_codigo", "FT"}, {"serie", "C"}});
  guardar({{"tipo_codigo", "ES"}, {"serie", "A"}});
  auto c = loja.pool().obter();
  teste::abrir_importacao_de_teste(c);
  c.executar(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, total, importado) VALUES ('FT', 'B', 1, 'FT B/1', '2019-01-02', "
      "'2019-01-02T09:00:00', 'Cliente', '999999999', 1, 500, 1), ('FT', 'B', 2, 'FT B/2', '2019-01-02', "
      "'2019-01-02T09:00:00', 'Cliente', '999999999', 1, 500, 1)");
  loja.entrar_com({});  // a session is enough
  Json todas = loja.chamar("series.listar", {{"tipo", nullptr}});
  std::string ordem;
  for (const auto& s : todas) ordem += s["tipo_codigo"].get<std::string>() + " " + s["serie"].get<std::string>() + ", ";
  // Types follow their own order, as in parametros.obter, and not the alphabet: FT, FR, ES. Within
  // FT the order C, B, A is the reverse of creation.
  EXPECT_EQ(ordem, "FT C, FT B, FT A, FR B, ES A, ");
  Json b = todas[1];
  EXPECT_EQ(b["tipo_desc"], "Factura");
  EXPECT_EQ(b["grupo"], "VENDAS");
  EXPECT_EQ(b["posto"], "Caixa 2");
  EXPECT_EQ(b["documentos"], 2);
  EXPECT_EQ(b["ultimo_hash"], "");
  EXPECT_TRUE(todas[0]["posto"].is_null());
  EXPECT_EQ(todas[0]["documentos"], 0);

  Json fr = loja.chamar("series.listar", {{"tipo", "FR"}});
  ASSERT_EQ(fr.size(), 1u);
  EXPECT_EQ(fr[0]["serie"], "B");
  EXPECT_EQ(loja.chamar("series.listar").size(), 5u);

  loja.sair();
  EXPECT_EQ(loja.erro("series.listar"), "Sessão inválida. Inicie sessão novamente.");
  // sistema.parametrizacao does not open these calls, just as sistema.series does not open
  // parametros.*.
  loja.entrar_com({"sistema.parametrizacao"});
  for (const char* m : {"series.guardar", "series.estado", "series.eliminar"})
    EXPECT_EQ(loja.erro(m, {{"id", 1}, {"tipo_codigo", "FT"}, {"serie", "Z"}}), "Sem permissão para esta operação.")
        << m;
}

}  // namespace
}  // namespace mercalo
