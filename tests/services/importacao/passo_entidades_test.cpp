// Customers and suppliers, users with provisional passwords, and the series
// prefix of workstation 1.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "acesso/senhas.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Imports customers, suppliers, users and document headers from source tables and checks what
// lands in the shop's database. A test fills fonte.tabelas under the source's table names, turns
// on the steps it wants in an Opcoes and passes it to importar, which hands the source and the
// shop's state to importar_dados. It then compares the returned report (counts, avisos, senhas)
// and the rows read back with ler. The constructor logs in as admin before any import, and the
// database keeps its rows between runs inside one test, which is how repeated imports are checked.
struct ImportarEntidades : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportarEntidades() { loja.entrar_como_admin(); }
  Json importar(Opcoes o) { return importar_dados(loja.estado(), fonte, o, "teste"); }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
  // Starts from the empty options, so a test that needs another step has to set it on the result.
  static Opcoes com(bool clientes, bool fornecedores) {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.clientes = clientes;
    o.fornecedores = fornecedores;
    return o;
  }
};

TEST_F(ImportarEntidades, ClientesEFornecedoresSemDuplicar) {
  // Matched through its nif to source customer 12: the row keeps its name, type 'A' and telefone2,
  // and gains the sexo and profissao it lacked. Its id of 50 also makes the new rows start at 51.
  executar("INSERT INTO entidades (id, tipo, nome, nif, telefone2) VALUES (50, 'A', 'Ambos Lda', '5000000050', '911')");
  // A discount is held within 0 to 100 (150 gives 100, -5 gives 0) and a credit limit is stored in
  // hundredths (1000.5 gives 100050). A mobile equal to the telephone is not stored twice, while a
  // mobile alone fills both columns. "Ana" and "ana" come without a nif and stay two entities,
  // although both get 999999999.
  fonte.tabelas["tbClientes"] = {
      linha_origem({{"IdCliente", int64_t(12)}, {"Nome", std::string("Ambos")}, {"NIF", std::string("5000000050")},
                    {"Profissao", std::string("Comércio")}, {"Sexo", std::string("feminino")}}),
      linha_origem({{"IdCliente", int64_t(13)}, {"Nome", std::string("Ana")}, {"Desconto", 150.0},
                    {"Telefone", std::string("923")}, {"Telemovel", std::string("923")}, {"Sexo", std::string("Outro")}}),
      linha_origem({{"IdCliente", int64_t(14)}, {"Nome", std::string("ana")}, {"Desconto", -5.0},
                    {"LimiteCredito", 1000.5}, {"Telemovel", std::string("924")}, {"DataNascimento", std::string("1990-05-04 00:00")}}),
      linha_origem({{"IdCliente", int64_t(15)}, {"Nome", std::string("Real")}, {"NIF", std::string("5000000099")}}),
      linha_origem({{"IdCliente", int64_t(16)}}),  // no name: skipped
  };
  // Same name and nif as customer 15, yet it gets a row of its own with type 'F'. The C: and F:
  // prefixes in id_origem keep customer and supplier numbers apart.
  fonte.tabelas["tbFornecedores"] = {
      linha_origem({{"IdFornecedor", int64_t(3)}, {"Nome", std::string("Real")}, {"NIF", std::string("5000000099")}})};
  Json r = importar(com(true, true));
  // Five rows less the nameless one and customer 12, since a match with an existing entity is not
  // counted.
  EXPECT_EQ(teste::contagem_importada(r, "Clientes"), 3);
  EXPECT_EQ(teste::contagem_importada(r, "Fornecedores"), 1);
  EXPECT_EQ(ler("SELECT id, tipo, nome, nif, desconto, limite_credito, telefone, telefone2, sexo, data_nascimento, "
                "profissao, id_origem FROM entidades WHERE id > 1 ORDER BY id"),
            Json::parse(R"([
  {"id":50,"tipo":"A","nome":"Ambos Lda","nif":"5000000050","desconto":0.0,"limite_credito":0,"telefone":null,
   "telefone2":"911","sexo":"F","data_nascimento":null,"profissao":"Comércio","id_origem":null},
  {"id":51,"tipo":"C","nome":"Ana","nif":"999999999","desconto":100.0,"limite_credito":0,"telefone":"923",
   "telefone2":null,"sexo":null,"data_nascimento":null,"profissao":null,"id_origem":"C:13"},
  {"id":52,"tipo":"C","nome":"ana","nif":"999999999","desconto":0.0,"limite_credito":100050,"telefone":"924",
   "telefone2":"924","sexo":null,"data_nascimento":"1990-05-04","profissao":null,"id_origem":"C:14"},
  {"id":53,"tipo":"C","nome":"Real","nif":"5000000099","desconto":0.0,"limite_credito":0,"telefone":null,
   "telefone2":null,"sexo":null,"data_nascimento":null,"profissao":null,"id_origem":"C:15"},
  {"id":54,"tipo":"F","nome":"Real","nif":"5000000099","desconto":0.0,"limite_credito":0,"telefone":null,
   "telefone2":null,"sexo":null,"data_nascimento":null,"profissao":null,"id_origem":"F:3"}])"));

  // A second run matches every one of them.
  r = importar(com(true, true));
  // Row 50 kept a null id_origem, so customer 12 has to be found again by something other than its
  // source id.
  EXPECT_EQ(teste::contagem_importada(r, "Clientes"), 0);
  EXPECT_EQ(teste::contagem_importada(r, "Fornecedores"), 0);
  // The entity with id 1 that the shop starts with, row 50 and the four imported ones.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM entidades")[0]["n"], 6);
  EXPECT_EQ(r["avisos"], Json::array());
}

TEST_F(ImportarEntidades, OConsumidorFinalEAEntidadeUmMesmoSemAOpcao) {
  // Source customer 1 lands on the existing entity 1 and brings its profissao even with the
  // customers option off; customer 2 must leave no row.
  fonte.tabelas["tbClientes"] = {
      linha_origem({{"IdCliente", int64_t(1)}, {"Nome", std::string("Consumidor Final")}, {"Profissao", std::string("Vários")}}),
      linha_origem({{"IdCliente", int64_t(2)}, {"Nome", std::string("Outro")}})};
  fonte.tabelas["tbDocumentosCabessalho"] = {};
  Opcoes o = com(false, false);
  o.documentos = true;  // the customers are read, but not imported
  Json r = importar(o);
  // No count at all, unlike the 0 reported by a step that was asked for and added nobody.
  EXPECT_EQ(teste::contagem_importada(r, "Clientes"), std::nullopt);
  EXPECT_EQ(ler("SELECT id, nome, profissao FROM entidades"),
            Json::parse(R"([{"id":1,"nome":"Consumidor Final","profissao":"Vários"}])"));
}

TEST(SenhaProvisoria, SeisDigitosAoAcaso) {
  std::set<std::string> vistas;
  for (int i = 0; i < 200; ++i) {
    const std::string s = senha_provisoria();
    // regex_match has to cover the whole string, so a value below 100000 must keep its leading
    // zeros.
    EXPECT_TRUE(std::regex_match(s, std::regex("[0-9]{6}"))) << s;
    vistas.insert(s);
  }
  // Repeats are legal but rare: 200 draws from a million values give about 0.02 equal pairs on
  // average, and the limit tolerates nine repeats.
  EXPECT_GT(vistas.size(), 190u);
}

TEST_F(ImportarEntidades, UtilizadoresComSenhasProvisoriasEPins) {
  // Differs from the source's admin2 only in case and must count as the same user, so the row
  // gains no PIN, source id or forced password change.
  executar("INSERT INTO utilizadores (nome, login, senha_hash) VALUES ('Existente', 'ADMIN2', 'x')");
  // "0123" is kept as a PIN; "123", "123456789" and "12a4" are dropped while their users are still
  // imported. A missing Nome falls back to the login, and a missing Ativo means active.
  fonte.tabelas["tbUsuario"] = {
      linha_origem({{"IdUsuario", int64_t(7)}, {"Usuario", std::string("admin2")}, {"CodPin", std::string("1234")}}),
      linha_origem({{"IdUsuario", int64_t(8)}, {"Usuario", std::string("administrador")}, {"CodPin", std::string("0123")}}),
      linha_origem({{"IdUsuario", int64_t(9)}, {"Usuario", std::string("gerente")}, {"Nome", std::string("Gerente G")},
                    {"Pin", std::string("123")}, {"Ativo", false}}),
      linha_origem({{"Usuario", std::string("caixa9")}, {"CodPin", std::string("123456789")}}),
      linha_origem({{"Usuario", std::string("caixa10")}, {"CodPin", std::string("12a4")}}),
      linha_origem({{"IdUsuario", int64_t(11)}}),  // no login: skipped
  };
  Opcoes o = teste::opcoes_importacao_vazias();
  o.utilizadores = true;
  Json r = importar(o);
  // Six rows less the matched admin2 and the one without a login.
  EXPECT_EQ(teste::contagem_importada(r, "Utilizadores"), 4);
  EXPECT_EQ(r["avisos"], Json({"Os utilizadores importados receberam senhas provisórias (listadas abaixo) e o perfil "
                               "CAIXA. Reveja perfis e permissões."}));
  EXPECT_EQ(ler("SELECT nome, login, perfil, ativo, pin_hash IS NOT NULL AS com_pin, id_origem, mudar_senha FROM "
                "utilizadores WHERE id > 1 ORDER BY id"),
            Json::parse(R"([
  {"nome":"Existente","login":"ADMIN2","perfil":"CAIXA","ativo":1,"com_pin":0,"id_origem":null,"mudar_senha":0},
  {"nome":"administrador","login":"administrador","perfil":"ADMIN","ativo":1,"com_pin":1,"id_origem":"8","mudar_senha":1},
  {"nome":"Gerente G","login":"gerente","perfil":"CAIXA","ativo":0,"com_pin":0,"id_origem":"9","mudar_senha":1},
  {"nome":"caixa9","login":"caixa9","perfil":"CAIXA","ativo":1,"com_pin":0,"id_origem":null,"mudar_senha":1},
  {"nome":"caixa10","login":"caixa10","perfil":"CAIXA","ativo":1,"com_pin":0,"id_origem":null,"mudar_senha":1}])"));

  // Each provisional password and the PIN with its leading zero match their
  // hashes; the passwords are nowhere in clear.
  ASSERT_EQ(r["senhas"].size(), 4u);
  // The first source row, admin2, already existed and so has no entry here.
  EXPECT_EQ(r["senhas"][0]["login"], "administrador");
  for (const Json& s : r["senhas"]) {
    auto hash = loja.pool().obter().texto("SELECT senha_hash FROM utilizadores WHERE login = ?",
                                          {s["login"].get<std::string>()});
    // Has to stop the test on failure, because the next check dereferences the optional.
    ASSERT_TRUE(hash);
    EXPECT_TRUE(acesso::verificar_senha(s["senha"].get<std::string>(), *hash));
    // instr returns 0 when the text is absent, so a count of 0 means no stored relatorio holds the
    // password that the returned report shows.
    EXPECT_EQ(ler("SELECT count(*) AS n FROM importacoes WHERE instr(relatorio, '" + s["senha"].get<std::string>() +
                  "') > 0")[0]["n"],
              0);
  }
  auto pin = loja.pool().obter().texto("SELECT pin_hash FROM utilizadores WHERE login = 'administrador'");
  // The PIN has to be hashed as text: read as a number it would become 123 and fail here.
  EXPECT_TRUE(acesso::verificar_senha("0123", *pin));

  // A second run creates nobody and gives no password and no warning.
  r = importar(o);
  // caixa9 and caixa10 were stored without an id_origem, so a source id cannot be what recognises
  // them now.
  EXPECT_EQ(teste::contagem_importada(r, "Utilizadores"), 0);
  EXPECT_EQ(r["senhas"], Json::array());
  EXPECT_EQ(r["avisos"], Json::array());
}

TEST_F(ImportarEntidades, OPrefixoNDoPostoUmSoQuandoEstaVazio) {
  // The prefix before the import, the prefix after it, and whether the change is announced. A
  // prefix that is already "N" is left alone just like "X", so neither brings a warning.
  struct Caso {
    const char* antes;
    const char* depois;
    bool aviso;
  } casos[] = {{"", "N", true}, {"X", "X", false}, {"N", "N", false}};
  fonte.tabelas["tbDocumentosCabessalho"] = {linha_origem({{"NumDoc", std::string("FR 1")}})};
  Opcoes o = teste::opcoes_importacao_vazias();
  o.documentos = true;
  for (const Caso& c : casos) {
    // The cases share one database, and the first import leaves "N" behind, so the starting prefix
    // is written anew for each case.
    loja.pool().obter().executar("UPDATE postos SET serie_prefixo = ? WHERE id = 1", {c.antes});
    Json r = importar(o);
    EXPECT_EQ(ler("SELECT serie_prefixo FROM postos WHERE id = 1")[0]["serie_prefixo"], c.depois) << c.antes;
    // The whole array is compared, so a further warning from the documents step would fail the
    // test too.
    const Json esperado = c.aviso ? Json({"As novas séries do Posto#1 passam a usar o prefixo \"N\" (ex.: FR N2026/1) "
                                          "para não colidirem com a numeração do DORUNA."})
                                  : Json::array();
    EXPECT_EQ(r["avisos"], esperado) << c.antes;
  }
}

}  // namespace
}  // namespace mercalo::importacao
