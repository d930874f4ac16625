/*
 * Checks how `entidades.guardar` and `entidades.eliminar` validate, store, audit and refuse, by
 * calling them on a test shop and reading the rows back by SQL. Saves start from a minimal record
 * that is valid on its own, and a test lays over it the fields under study, so a refusal can be
 * traced to them. Direct inserts plant older data that the save call would not accept. The error
 * texts are compared whole, and since a call reports one fault, they also fix the order in which
 * the checks run.
 */
#include <gtest/gtest.h>

#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

class Entidades : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }

  // Keys in extra replace those of the base, so a test can blank or change nome as well. Without
  // arguments this is the smallest record that saves; it gets type C and the generic NIF.
  static Json ficha(Json extra = Json::object()) {
    Json f = {{"nome", "Cliente"}};
    f.update(extra);
    return f;
  }
  // Goes through the save call with its checks and its audit row, so the session must be allowed
  // to save the type in question.
  int64_t criar(Json extra = Json::object()) { return loja.chamar("entidades.guardar", ficha(std::move(extra)))["id"]; }
  // The row has to exist, since the result is dereferenced unchecked.
  Json linha(int64_t id) { return *loja.pool().obter().linha("SELECT * FROM entidades WHERE id = ?", {id}); }
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
  // Plants a row past the validation, for instance one with the NIF "12345".
  int64_t inserir(const char* nome, const char* nif, int64_t ativo = 1, const char* tipo = "C") {
    return loja.pool().obter().inserir("INSERT INTO entidades (nome, nif, ativo, tipo) VALUES (?, ?, ?, ?)",
                                       {nome, nif, ativo, tipo});
  }
};

// The tail of the refusal text, starting at the bracket that closes the quoted number. The tests
// put "NIF inválido (" and the number, already normalised, in front of it.
const char* const kNifInvalido =
    "). Em Angola o NIF tem 10 algarismos (empresas) ou é o n.º do BI: 9 algarismos, 2 letras e 3 algarismos (ex.: "
    "001234567LA041).";

// Blanks, dots and hyphens are dropped and letters are upper-cased before the number is judged; if
// nothing is left, as with "-.-", the generic 999999999 is stored. The format rule belongs to
// Angola, the default country: 123456789 is refused there but accepted with pais "pt", and "abc"
// is stored as "ABC" for ZA.
TEST_F(Entidades, NifNormalizadoEValidado) {
  // The second number ends in 7 because the first case has already stored 5000123456 and a repeat
  // would be refused. The last three cases show how strict the form is: a digit in the place of a
  // letter, a "Ç" and full-width digits do not pass.
  struct Caso {
    Json campos;
    std::string nif;  // stored, or empty when refused
    std::string erro;
  } casos[] = {
      {{{"nif", " 50 00-12.34\t56 "}}, "5000123456", ""},
      {{{"nif", "\u00A05000123457\u3000"}}, "5000123457", ""},
      {{{"nif", "001234567la041"}}, "001234567LA041", ""},
      {{{"nif", ""}}, "999999999", ""},
      {{{"nif", "   "}}, "999999999", ""},
      {{{"nif", "-.-"}}, "999999999", ""},
      {{{"nif", nullptr}}, "999999999", ""},
      {Json::object(), "999999999", ""},
      {{{"nif", "999.999.999"}}, "999999999", ""},
      {{{"nif", "123456789"}}, "", std::string("NIF inválido (123456789") + kNifInvalido},
      {{{"nif", "123456789"}, {"pais", "pt"}}, "123456789", ""},
      {{{"nif", "abc"}, {"pais", "ZA"}}, "ABC", ""},
      {{{"nif", "12345678901"}}, "", std::string("NIF inválido (12345678901") + kNifInvalido},
      {{{"nif", "0012345671A041"}}, "", std::string("NIF inválido (0012345671A041") + kNifInvalido},
      {{{"nif", "001234567ÇA041"}}, "", std::string("NIF inválido (001234567ÇA041") + kNifInvalido},
      {{{"nif", "５０００１２３４５６"}}, "", std::string("NIF inválido (５０００１２３４５６") + kNifInvalido},
  };
  for (const auto& c : casos) {
    if (c.erro.empty()) {
      EXPECT_EQ(linha(criar(c.campos))["nif"], c.nif) << c.campos;
    } else {
      EXPECT_EQ(loja.erro("entidades.guardar", ficha(c.campos)), c.erro) << c.campos;
    }
  }
  // Any number of entities share the generic number.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades WHERE nif = '999999999'"), 7);
}

TEST_F(Entidades, NifRepetido) {
  const int64_t a = criar({{"nome", "Alfa"}, {"nif", "5000123456"}});
  // The comparison is made on the normalised number, so the hyphens do not hide the repeat.
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"nif", "500-012-3456"}})),
            "O NIF 5000123456 já está registado para \"Alfa\".");
  // The entity itself may keep its number; a deactivated one does not count.
  EXPECT_EQ(loja.chamar("entidades.guardar", ficha({{"id", a}, {"nome", "Alfa Lda"}, {"nif", "5000123456"}}))["id"], a);
  inserir("Antiga", "5000999999", 0);
  EXPECT_EQ(linha(criar({{"nif", "5000999999"}}))["nif"], "5000999999");
}

// An old number outside the format is tolerated while it stays unchanged, so the entity can still
// be renamed. A different number is checked in full: 54321 is refused though it has as many digits
// as 12345.
TEST_F(Entidades, NifAntigoForaDoFormato) {
  const int64_t id = inserir("Antigo", "12345");
  loja.chamar("entidades.guardar", ficha({{"id", id}, {"nome", "Renomeado"}, {"nif", "12345"}}));
  EXPECT_EQ(linha(id)["nome"], "Renomeado");
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"id", id}, {"nif", "54321"}})),
            std::string("NIF inválido (54321") + kNifInvalido);
}

TEST_F(Entidades, CamposGuardados) {
  // Employee 7 is active and 8 is not, and the retention IPU is switched off. The refusals at the
  // end can thus cover references that exist but are inactive next to unknown ones.
  loja.pool().obter().executar(
      "INSERT INTO funcionarios (id, nome) VALUES (7, 'Vendedor')");
  loja.pool().obter().executar("INSERT INTO funcionarios (id, nome, ativo) VALUES (8, 'Saiu', 0)");
  loja.pool().obter().executar("UPDATE retencoes SET ativo = 0 WHERE codigo = 'IPU'");
  const int64_t id = criar({{"tipo", "A"},
                            {"nome", "  Beta  "},
                            {"endereco", " Rua 1 "},
                            {"pais", " pt "},
                            {"estado", "sim"},
                            {"observacoes", "  notas "},
                            {"telefone", "923"},
                            {"email", "b@x.ao"},
                            {"limite_credito", 50000},
                            {"desconto", 2.5},
                            {"nivel_preco", 0},
                            {"retencao", " IRT "},
                            {"vendedor_id", 7},
                            {"pessoa_contacto", " Ana "},
                            {"data_nascimento", " 1990-05-01 "},
                            {"sexo", " f "},
                            {"profissao", "Médica"}});
  Json l = linha(id);
  EXPECT_EQ(l["tipo"], "A");
  EXPECT_EQ(l["nome"], "Beta");
  EXPECT_EQ(l["endereco"], " Rua 1 ");  // stored as sent
  EXPECT_EQ(l["pais"], "PT");
  EXPECT_EQ(l["estado"], 1);
  EXPECT_EQ(l["observacoes"], "notas");
  EXPECT_EQ(l["limite_credito"], 50000);
  EXPECT_EQ(l["desconto"], 2.5);
  // The price level is held within 1 to 4: 0 is raised to 1 here, and 9 is lowered to 4 in the
  // second save.
  EXPECT_EQ(l["nivel_preco"], 1);
  EXPECT_EQ(l["retencao"], "IRT");
  EXPECT_EQ(l["vendedor_id"], 7);
  EXPECT_EQ(l["pessoa_contacto"], "Ana");
  EXPECT_EQ(l["data_nascimento"], "1990-05-01");
  EXPECT_EQ(l["sexo"], "F");
  EXPECT_EQ(l["ativo"], 1);

  // Fields 1 to 14 are rewritten; the later ones change only when sent.
  loja.chamar("entidades.guardar", ficha({{"id", id}, {"nome", "Beta"}, {"nivel_preco", 9}, {"observacoes", " "},
                                          {"sexo", " "}, {"retencao", ""}, {"vendedor_id", 0}}));
  // Fields left out of the rewritten group fall back to a default, such as type C, country AO and
  // limit 0, or to null like telefone. In the later group a blank text, or 0 as vendedor_id,
  // clears the field to null.
  l = linha(id);
  EXPECT_EQ(l["tipo"], "C");
  EXPECT_EQ(l["pais"], "AO");
  EXPECT_EQ(l["telefone"], nullptr);
  EXPECT_EQ(l["endereco"], nullptr);
  EXPECT_EQ(l["estado"], 0);
  EXPECT_EQ(l["limite_credito"], 0);
  EXPECT_EQ(l["nivel_preco"], 4);
  EXPECT_EQ(l["observacoes"], nullptr);
  EXPECT_EQ(l["sexo"], nullptr);
  EXPECT_EQ(l["retencao"], nullptr);
  EXPECT_EQ(l["vendedor_id"], nullptr);
  // These three belong to the later group and were not sent the second time, so they keep what the
  // first save stored.
  EXPECT_EQ(l["profissao"], "Médica");
  EXPECT_EQ(l["pessoa_contacto"], "Ana");
  EXPECT_EQ(l["data_nascimento"], "1990-05-01");

  // " IPU " is trimmed before the lookup and then refused as inactive, with the same text as an
  // unknown code. The country needs two unaccented letters: "ÉS" has two characters and still
  // fails.
  struct Caso {
    Json campos;
    std::string erro;
  } casos[] = {
      {{{"vendedor_id", 8}}, "O vendedor habitual não é um funcionário activo."},
      {{{"vendedor_id", 99}}, "O vendedor habitual não é um funcionário activo."},
      {{{"retencao", "XYZ"}}, "Retenção na fonte desconhecida: XYZ."},
      {{{"retencao", " IPU "}}, "Retenção na fonte desconhecida: IPU."},
      {{{"pais", "PRT"}}, "O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA)."},
      {{{"pais", "P1"}}, "O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA)."},
      {{{"pais", "ÉS"}}, "O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA)."},
      {{{"sexo", "x"}}, "Sexo: M ou F."},
      {{{"sexo", "MF"}}, "Sexo: M ou F."},
      {{{"nome", " \u00A0"}}, "O nome é obrigatório."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("entidades.guardar", ficha(c.campos)), c.erro) << c.campos;
}

TEST_F(Entidades, EntidadePublicaSimNao) {
  // Text is trimmed and compared without case, a number means yes when it is not zero, so 0.5
  // gives 1, and null means no. An array fits neither and is refused as a parameter error.
  struct Caso {
    Json valor;
    int64_t estado;
  } casos[] = {{true, 1}, {false, 0}, {" Sim ", 1}, {"TRUE", 1}, {"1", 1}, {"não", 0},
               {"", 0},   {2, 1},     {0, 0},       {0.5, 1},  {nullptr, 0}};
  for (const auto& c : casos) EXPECT_EQ(linha(criar({{"estado", c.valor}}))["estado"], c.estado) << c.valor;
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"estado", Json::array()}})),
            "Parâmetros inválidos: esperado sim/não");
}

// Lengths are counted in characters after trimming, not in bytes: 119 letters plus "é" make 120
// characters in 121 bytes and pass, one letter more fails. A profissao of 80 letters passes with
// four blanks around it. The messages print the field name with a space for the underscore.
TEST_F(Entidades, DadosPessoais) {
  // Both ends of the birth date range are allowed. 2001-02-29 has the right form but is not a real
  // day, so it gets the same text as a date in the wrong format.
  struct Caso {
    Json campos;
    std::string erro;  // empty: accepted
  } casos[] = {
      {{{"data_nascimento", "1900-01-01"}}, ""},
      {{{"data_nascimento", "2025-03-07"}}, ""},  // today
      {{{"data_nascimento", "1899-12-31"}}, "A data de nascimento tem de estar entre 1900 e hoje."},
      {{{"data_nascimento", "2025-03-08"}}, "A data de nascimento tem de estar entre 1900 e hoje."},
      {{{"data_nascimento", "2001-02-29"}}, "Data de nascimento inválida."},
      {{{"data_nascimento", "07/03/2000"}}, "Data de nascimento inválida."},
      {{{"pessoa_contacto", std::string(119, 'a') + "é"}}, ""},
      {{{"pessoa_contacto", std::string(120, 'a') + "é"}},
       "Texto demasiado longo em pessoa contacto (até 120 caracteres)."},
      {{{"telefone2", std::string(41, '9')}}, "Texto demasiado longo em telefone2 (até 40 caracteres)."},
      {{{"documento_identificacao", std::string(41, '9')}},
       "Texto demasiado longo em documento identificacao (até 40 caracteres)."},
      {{{"nacionalidade", std::string(61, 'a')}}, "Texto demasiado longo em nacionalidade (até 60 caracteres)."},
      {{{"profissao", "  " + std::string(80, 'a') + "  "}}, ""},
      {{{"profissao", std::string(81, 'a')}}, "Texto demasiado longo em profissao (até 80 caracteres)."},
      // The checks run in a fixed order: the first fault is the one reported.
      {{{"nome", ""}, {"sexo", "x"}, {"data_nascimento", "x"}, {"telefone2", std::string(41, '9')}},
       "Texto demasiado longo em telefone2 (até 40 caracteres)."},
      {{{"nome", ""}, {"sexo", "x"}, {"data_nascimento", "x"}}, "Data de nascimento inválida."},
      {{{"nome", ""}, {"sexo", "x"}}, "Sexo: M ou F."},
      {{{"id", 1}, {"nome", ""}}, "O nome é obrigatório."},
      {{{"id", 1}, {"nif", "5000123456"}}, "O cliente \"Consumidor Final\" não pode ser alterado."},
      {{{"nif", "123"}, {"pais", "PRT"}}, "O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA)."},
      {{{"nif", "123"}, {"vendedor_id", 99}}, std::string("NIF inválido (123") + kNifInvalido},
      {{{"vendedor_id", 99}, {"retencao", "XYZ"}}, "O vendedor habitual não é um funcionário activo."},
  };
  // The combined cases give two chains: text lengths, birth date, sex, name and then the protected
  // entity 1; and country, NIF, salesperson and then retention. Moving a check changes which text
  // the user gets, and these cases would show it.
  for (const auto& c : casos) {
    if (c.erro.empty())
      loja.chamar("entidades.guardar", ficha(c.campos));
    else
      EXPECT_EQ(loja.erro("entidades.guardar", ficha(c.campos)), c.erro) << c.campos;
  }
}

// The type sent decides which permission is needed: clientes covers A and even the unknown "X",
// fornecedores covers F. A record without a type counts as a client, so the bare ficha() is
// refused to a session that has fornecedores alone.
TEST_F(Entidades, PermissaoPeloTipo) {
  loja.entrar_com({"clientes"});
  criar({{"tipo", "A"}});
  criar({{"tipo", "X"}});
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"tipo", "F"}})), "Sem permissão para esta operação.");
  loja.entrar_com({"fornecedores"});
  criar({{"tipo", "F"}});
  EXPECT_EQ(loja.erro("entidades.guardar", ficha()), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"tipo", "A"}})), "Sem permissão para esta operação.");
  loja.sair();
  EXPECT_EQ(loja.erro("entidades.guardar", ficha()), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Entidades, GuardarNumaTransacao) {
  const int64_t id = criar({{"nome", "Gama"}, {"telefone", "911"}});
  const int64_t entidades = contar("SELECT COUNT(*) FROM entidades");
  const int64_t auditoria = contar("SELECT COUNT(*) FROM auditoria");

  // An id that does not exist is refused, and nothing is created.
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"id", 999}})), "Registo não encontrado.");
  // The id is looked up before the NIF format is judged, so the missing record is reported and not
  // the bad number.
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"id", 999}, {"nif", "12345"}})), "Registo não encontrado.");

  // A write refused after the main one takes the main one back with it.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER recusa_profissao BEFORE UPDATE OF profissao ON entidades "
      "BEGIN SELECT RAISE(ABORT, 'profissão recusada'); END");
  // The trigger aborts the update of profissao, which comes after the main write, so the save
  // fails halfway. This is tried on an existing entity and then on a new one.
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"id", id}, {"nome", "Delta"}, {"profissao", "X"}})),
            "Erro de base de dados: profissão recusada");
  EXPECT_EQ(loja.erro("entidades.guardar", ficha({{"nome", "Épsilon"}, {"profissao", "X"}})),
            "Erro de base de dados: profissão recusada");
  EXPECT_EQ(linha(id)["nome"], "Gama");
  // The failed save sent no telefone, so a main write left standing would have cleared it to null.
  EXPECT_EQ(linha(id)["telefone"], "911");
  // Equal counts show that the row of "Épsilon" was taken back and that neither failed save left
  // an audit row.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades"), entidades);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria"), auditoria);
}

TEST_F(Entidades, AuditadoPelaChamada) {
  const int64_t id = criar({{"nome", "Zeta"}});
  loja.chamar("entidades.guardar", ficha({{"id", id}, {"nome", "Zeta Lda"}}));
  auto c = loja.pool().obter();
  // The action follows from the id: a save without one is CRIAR, a save with one is ALTERAR.
  Json linhas = c.linhas("SELECT acao, registo_id FROM auditoria WHERE entidade = 'entidades' ORDER BY id");
  EXPECT_EQ(linhas, Json::parse(R"([{"acao":"CRIAR","registo_id":")" + std::to_string(id) +
                                R"("},{"acao":"ALTERAR","registo_id":")" + std::to_string(id) + R"("}])"));
}

// An entity that no document or movement refers to is deleted along with its addresses. One that
// is referred to is deactivated instead, so those rows keep pointing at something.
TEST_F(Entidades, Eliminar) {
  auto c = loja.pool().obter();
  const int64_t livre = criar({{"nome", "Livre"}});
  const int64_t com_documento = criar({{"nome", "Com documento"}});
  const int64_t com_movimento = criar({{"nome", "Com movimento"}});
  const int64_t fornecedor = criar({{"nome", "Fornecedor"}, {"tipo", "F"}});
  // An address alone does not hold an entity back: livre has one and is still deleted.
  for (int64_t e : {livre, com_movimento})
    c.executar("INSERT INTO entidade_enderecos (entidade_id, descricao, endereco) VALUES (?, 'Filial', 'Rua')", {e});
  // The document is in state A, cancelled, and still keeps its entity from being deleted.
  c.executar(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
      "entidade_nome, entidade_nif, utilizador_id, estado) VALUES ('FT', 'T', 1, 'FT T/1', '2025-03-07', "
      "'2025-03-07T10:00:00', ?, 'Com documento', '999999999', 1, 'A')",
      {com_documento});
  c.executar(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, entidade_id, "
      "utilizador_id) VALUES ('2025-03-07', '2025-03-07T10:00:00', 1, 'E', 100, 'Adiantamento', ?, 1)",
      {com_movimento});

  EXPECT_EQ(loja.chamar("entidades.eliminar", {{"id", livre}}), Json({{"eliminado", true}}));
  EXPECT_FALSE(c.linha("SELECT id FROM entidades WHERE id = ?", {livre}));
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM entidade_enderecos WHERE entidade_id = ?", {livre}), 0);

  // documentos is the number of documents that name the entity. It is 0 for the one held back by a
  // movement, so a caller must read eliminado, not this count, to know whether the row is gone.
  const Json desactivado = {{"eliminado", false}, {"desactivado", true}, {"documentos", 1}};
  EXPECT_EQ(loja.chamar("entidades.eliminar", {{"id", com_documento}}), desactivado);
  EXPECT_EQ(linha(com_documento)["ativo"], 0);
  // Referred to by a movement only: deactivated, its addresses kept.
  EXPECT_EQ(loja.chamar("entidades.eliminar", {{"id", com_movimento}}),
            Json({{"eliminado", false}, {"desactivado", true}, {"documentos", 0}}));
  EXPECT_EQ(linha(com_movimento)["ativo"], 0);
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM entidade_enderecos WHERE entidade_id = ?", {com_movimento}), 1);

  // The CRIAR rows of the setup are filtered out. The action left in each row tells a real
  // deletion from a deactivation.
  EXPECT_EQ(c.linhas("SELECT acao, registo_id FROM auditoria WHERE entidade = 'entidades' AND acao <> 'CRIAR' "
                     "ORDER BY id"),
            Json::parse(R"([{"acao":"ELIMINAR","registo_id":")" + std::to_string(livre) +
                        R"("},{"acao":"DESACTIVAR","registo_id":")" + std::to_string(com_documento) +
                        R"("},{"acao":"DESACTIVAR","registo_id":")" + std::to_string(com_movimento) + R"("}])"));

  EXPECT_EQ(loja.erro("entidades.eliminar", {{"id", 1}}),
            "O cliente \"Consumidor Final\" não pode ser eliminado nem desactivado.");
  EXPECT_EQ(loja.erro("entidades.eliminar", {{"id", 999}}), "Registo não encontrado.");
  // The call carries just the id, so the permission goes by the type stored with the entity, here
  // F.
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("entidades.eliminar", {{"id", fornecedor}}), "Sem permissão para esta operação.");
  loja.entrar_com({"fornecedores"});
  EXPECT_EQ(loja.chamar("entidades.eliminar", {{"id", fornecedor}}), Json({{"eliminado", true}}));
  // This session lacks the clientes permission, yet the answer is the protection of entity 1: that
  // check comes before the permission.
  EXPECT_EQ(loja.erro("entidades.eliminar", {{"id", 1}}),
            "O cliente \"Consumidor Final\" não pode ser eliminado nem desactivado.");
}

}  // namespace
}  // namespace mercalo
