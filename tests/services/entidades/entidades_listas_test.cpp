/*
 * Checks the list, balance, batch and address calls of the `entidades.` area by sending named
 * calls with JSON parameters to a test shop and comparing the answer or the error text. Rows are
 * mostly planted by direct SQL, so a test can set up inactive entities, cancelled documents or a
 * chosen open amount without using the save call. The fixture signs in as administrator, and the
 * tests that look at permissions or a missing session change the session near their end. Where a
 * call writes, the tables or the audit trail are read back by SQL as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

// GoogleTest builds a new fixture, and with it a new `loja`, for each test. The shop starts with
// the entity "Consumidor Final", id 1, which the expected lists and totals below include.
class EntidadesListas : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }

  // Writes the row straight into the table, past the checks of the save call, and returns the new
  // id. The default NIF 999999999 is the generic one that many entities may share; pass another to
  // test a number that points to one holder.
  int64_t inserir(const char* nome, const char* tipo = "C", const char* nif = "999999999", int64_t ativo = 1,
                  std::optional<std::string> telefone = std::nullopt, std::optional<std::string> email = std::nullopt) {
    return loja.pool().obter().inserir(
        "INSERT INTO entidades (nome, tipo, nif, ativo, telefone, email) VALUES (?, ?, ?, ?, ?, ?)",
        {nome, tipo, nif, ativo, telefone, email});
  }
  // A bare unsigned document of the entity with its open amount and credit.
  int64_t documento(int64_t entidade, const char* tipo, const char* estado, int64_t pendente, int64_t credito,
                    const char* data = "2025-03-01") {
    auto c = loja.pool().obter();
    // The row count plus one stays unique as long as a test deletes no documents.
    const int64_t n = *c.inteiro("SELECT COUNT(*) + 1 FROM documentos");
    // The numbered placeholders reuse one value in several columns: ?1 is the type and the start
    // of numero_doc, ?3 the issue date and the day in data_hora, ?6 both the total and the open
    // amount. The values must keep this order. An FT planted second gets the numero_doc "FT T/2".
    return c.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
        "entidade_nome, entidade_nif, utilizador_id, estado, total, valor_pendente, credito_disponivel) "
        "VALUES (?1, 'T', ?2, ?1 || ' T/' || ?2, ?3, ?3 || 'T10:00:00', ?4, 'X', '999999999', 1, ?5, ?6, ?6, ?7)",
        {tipo, n, data, entidade, estado, pendente, credito});
  }
  // Keeps the order of the answer, so comparing with a fixed list checks the sorting as well as
  // the filter.
  std::vector<std::string> nomes(const Json& filtro) {
    std::vector<std::string> r;
    for (const auto& e : loja.chamar("entidades.listar", filtro)) r.push_back(e["nome"]);
    return r;
  }
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
};

using Nomes = std::vector<std::string>;

// "Consumidor Final" comes ahead of the alphabetical order and inactive entities come after the
// active ones, which is why "Antiga" follows "Zulu". An entity of type A answers to both the F and
// the C filter, so "Alfa" appears under each.
TEST_F(EntidadesListas, ListarFiltros) {
  inserir("Zulu", "C", "999999999", 1, "923 111 222");
  inserir("Beta", "F", "5000123456", 1, std::nullopt, "vendas@beta.ao");
  inserir("Alfa", "A");
  inserir("Antiga", "C", "999999999", 0);
  // The search term is trimmed, matched without case and looked up in several columns: " 111 "
  // finds Zulu by telephone, "BETA.AO" finds Beta by e-mail and "50001" by NIF. A blank tipo
  // filters nothing. The array in the last case passes the parameters by position, a null tipo and
  // then the term "u", which "Consumidor Final" and "Zulu" contain.
  struct Caso {
    Json filtro;
    Nomes nomes;
  } casos[] = {
      {nullptr, {"Consumidor Final", "Alfa", "Beta", "Zulu"}},
      {Json::object(), {"Consumidor Final", "Alfa", "Beta", "Zulu"}},
      {{{"inativos", true}}, {"Consumidor Final", "Alfa", "Beta", "Zulu", "Antiga"}},
      {{{"tipo", "F"}}, {"Alfa", "Beta"}},
      {{{"tipo", "C"}}, {"Consumidor Final", "Alfa", "Zulu"}},
      {{{"tipo", " "}}, {"Consumidor Final", "Alfa", "Beta", "Zulu"}},
      {{{"q", " 111 "}}, {"Zulu"}},
      {{{"q", "BETA.AO"}}, {"Beta"}},
      {{{"q", "50001"}}, {"Beta"}},
      {{{"q", "alf"}}, {"Alfa"}},
      {{{"q", "ant"}, {"inativos", true}}, {"Antiga"}},
      {{{"q", "a_f"}}, {"Alfa"}},  // the LIKE wildcards keep their meaning
      {nlohmann::json::array({nullptr, "u"}), {"Consumidor Final", "Zulu"}},
  };
  for (const auto& c : casos) EXPECT_EQ(nomes(c.filtro), c.nomes) << c.filtro;

  loja.sair();
  EXPECT_EQ(loja.erro("entidades.listar"), "Sessão inválida. Inicie sessão novamente.");
}

// A list of more than one page is read whole page after page: the pages join
// without a gap or a repeat, ties in the name cut by id; each page keeps the cap.
TEST_F(EntidadesListas, LidaPorPaginasSemFaltas) {
  auto c = loja.pool().obter();
  // The names repeat after 700 rows, so three entities share each one and the name alone cannot
  // fix the order. With "Consumidor Final", which type C also lists, there are 2101 rows: a page
  // of 2000 and a rest of 101.
  c.executar_script(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
      "INSERT INTO entidades (nome, tipo, nif, ativo) SELECT 'Cliente ' || (i % 700), 'C', '999999999', 1 FROM n;");
  const Json primeira = loja.chamar("entidades.listar", {{"tipo", "C"}});
  EXPECT_EQ(primeira.size(), 2000u);
  EXPECT_EQ(loja.chamar("entidades.listar", {{"tipo", "C"}, {"inicio", 0}}), primeira);
  const Json segunda = loja.chamar("entidades.listar", {{"tipo", "C"}, {"inicio", 2000}});
  ASSERT_EQ(segunda.size(), 101u);
  // The set drops repeats, so 2101 distinct ids out of 2000 + 101 rows show that no entity came
  // twice and none was skipped.
  std::set<int64_t> ids;
  for (const Json* p : {&primeira, &segunda})
    for (const auto& e : *p) ids.insert(e["id"].get<int64_t>());
  EXPECT_EQ(ids.size(), 2101u);
  // The last row is at offset 2100, so 2101 is just past the end and gives an empty list, not an
  // error. A negative offset reads from the start.
  EXPECT_EQ(loja.chamar("entidades.listar", {{"tipo", "C"}, {"inicio", 2101}}), Json::array());
  EXPECT_EQ(loja.chamar("entidades.listar", {{"tipo", "C"}, {"inicio", -5}}), primeira);
}

TEST_F(EntidadesListas, Saldos) {
  const int64_t devedor = inserir("Devedor");
  const int64_t anulado = inserir("Só anulados");
  const int64_t credor = inserir("Credor");
  const int64_t sem = inserir("Sem documentos");
  // The balance is open amounts minus available credit: 5000 + 2500 - 1000 = 6500. The documents
  // in state A and state F add nothing to it.
  documento(devedor, "FT", "N", 5000, 0);
  documento(devedor, "FT", "N", 2500, 0);
  documento(devedor, "NC", "N", 0, 1000);
  documento(devedor, "FT", "A", 9000, 0);  // cancelled
  documento(devedor, "PP", "F", 700, 0);   // invoiced
  // Carries both an open amount and a credit, so a sum that forgot to leave out cancelled
  // documents would show up in either field.
  documento(anulado, "FT", "A", 3000, 400);
  documento(credor, "NC", "N", 0, 1200);

  // A balance may be negative: 1200 of credit with no debt gives -1200. An entity without
  // documents gets 0 in both fields, not null.
  struct Caso {
    int64_t id;
    int64_t saldo, credito;
  } casos[] = {{devedor, 6500, 1000}, {anulado, 0, 0}, {credor, -1200, 1200}, {sem, 0, 0}, {1, 0, 0}};
  Json lista = loja.chamar("entidades.listar");
  for (const auto& c : casos) {
    Json e = loja.chamar("entidades.obter", {{"id", c.id}});
    EXPECT_EQ(e["saldo"], c.saldo) << c.id;
    EXPECT_EQ(e["credito"], c.credito) << c.id;
    // Stays null when the id is not in the list, so a missing entity fails the comparison.
    // Comparing whole objects also requires the list and the single read to carry the same
    // columns.
    Json na_lista;
    for (const auto& l : lista)
      if (l["id"] == c.id) na_lista = l;
    EXPECT_EQ(na_lista, e) << c.id;
  }
  // Every column of the entity comes too.
  Json e = loja.chamar("entidades.obter", {{"id", devedor}});
  EXPECT_EQ(e["nome"], "Devedor");
  EXPECT_TRUE(e.contains("vendedor_id") && e.contains("alterado_em") && e.contains("criado_em"));

  // A deactivated entity, which the list leaves out by default, can still be read by its id.
  loja.pool().obter().executar("UPDATE entidades SET ativo = 0 WHERE id = ?", {sem});
  EXPECT_EQ(loja.chamar("entidades.obter", {{"id", sem}})["ativo"], 0);
  EXPECT_EQ(loja.erro("entidades.obter", {{"id", 999}}), "Registo não encontrado.");
}

TEST_F(EntidadesListas, Pendentes) {
  const int64_t e = inserir("Devedor");
  // Planted first but dated last, so insertion order cannot pass for the expected order by date.
  // The two documents of 2025-02-01 keep the order in which they were planted.
  const int64_t tarde = documento(e, "FT", "N", 100, 0, "2025-03-05");
  const int64_t cedo = documento(e, "FT", "N", 200, 0, "2025-02-01");
  const int64_t cedo2 = documento(e, "ND", "N", 300, 0, "2025-02-01");
  // These three must stay out of the answer: nothing left open, cancelled, and a credit note that
  // has credit but no open amount.
  documento(e, "FT", "N", 0, 0);
  documento(e, "FT", "A", 400, 0);
  documento(e, "NC", "N", 0, 50);
  std::vector<int64_t> ids;
  Json r = loja.chamar("entidades.pendentes", {{"id", e}});
  for (const auto& d : r) ids.push_back(d["id"]);
  EXPECT_EQ(ids, (std::vector<int64_t>{cedo, cedo2, tarde}));
  EXPECT_EQ(r[0], Json({{"id", cedo},
                        {"numero_doc", "FT T/2"},
                        {"tipo_codigo", "FT"},
                        {"data_emissao", "2025-02-01"},
                        {"data_vencimento", nullptr},
                        {"total", 200},
                        {"valor_pendente", 200}}));
  // An unknown entity gives an empty list here, where `entidades.obter` answers with an error.
  EXPECT_EQ(loja.chamar("entidades.pendentes", {{"id", 999}}), Json::array());
}

TEST_F(EntidadesListas, NifUsado) {
  const int64_t alfa = inserir("Alfa", "C", "5000123456");
  inserir("Antiga", "C", "5000999999", 0);
  inserir("Genérico");
  // The number is normalised before the search, so "500-012.3456 " finds 5000123456. The id sent
  // is left out of the search, which lets an entity keep its own number. Inactive holders do not
  // count, and the generic number gives null although "Genérico" holds it. Blanks alone, the
  // no-break space included, give null too, while a missing field is an error.
  struct Caso {
    Json params;
    Json resposta;
  } casos[] = {
      {{{"nif", "500-012.3456 "}}, {{"id", alfa}, {"nome", "Alfa"}}},
      {{{"nif", "5000123456"}, {"id", alfa}}, nullptr},
      {{{"nif", "5000123456"}, {"id", alfa + 1}}, {{"id", alfa}, {"nome", "Alfa"}}},
      {{{"nif", "5000999999"}}, nullptr},
      {{{"nif", "999999999"}}, nullptr},
      {{{"nif", " \u00A0 "}}, nullptr},
      {{{"nif", "1"}}, nullptr},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.chamar("entidades.nifUsado", c.params), c.resposta) << c.params;
  EXPECT_EQ(loja.erro("entidades.nifUsado", Json::object()), "Parâmetros inválidos: missing field `nif`");
}

TEST_F(EntidadesListas, Lote) {
  const int64_t a = inserir("A");
  const int64_t b = inserir("B");
  const int64_t f = inserir("F", "F");
  const int64_t auditoria = contar("SELECT COUNT(*) FROM auditoria");

  // The action is checked before the list, so with both wrong the unknown action is reported. Its
  // name is matched with case: "Activar" is unknown too.
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", Json::array()}, {"accao", "apagar"}}), "Acção desconhecida.");
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {a}}, {"accao", "Activar"}}), "Acção desconhecida.");
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", Json::array()}, {"accao", "activar"}}),
            "Escolha pelo menos uma ficha.");

  // Already in the requested state: nothing counted, nothing audited.
  EXPECT_EQ(loja.chamar("entidades.lote", {{"ids", {a, b}}, {"accao", "activar"}}), Json({{"alterados", 0}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria"), auditoria);

  EXPECT_EQ(loja.chamar("entidades.lote", {{"ids", {a, b, f}}, {"accao", "desactivar"}}), Json({{"alterados", 3}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades WHERE ativo = 0"), 3);
  // One row per changed entity, in the order the ids were sent. The columns antes and depois hold
  // JSON as text, so they are parsed before a field is read.
  Json linhas = loja.pool().obter().linhas(
      "SELECT acao, registo_id, antes, depois FROM auditoria WHERE entidade = 'entidades' ORDER BY id");
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0]["acao"], "ALTERAR");
  EXPECT_EQ(linhas[0]["registo_id"], std::to_string(a));
  EXPECT_EQ(linhas[2]["registo_id"], std::to_string(f));
  EXPECT_EQ(Json::parse(linhas[0]["antes"].get<std::string>())["ativo"], 1);
  EXPECT_EQ(Json::parse(linhas[0]["depois"].get<std::string>())["ativo"], 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);

  // The batch stops at the first refusal; the entities before it stay changed.
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {a, 1, b}}, {"accao", "activar"}}),
            "O cliente \"Consumidor Final\" não pode ser eliminado nem desactivado.");
  // The batch above stopped before b, so it is this one that reactivates b, and b stays active
  // although 999 fails after it.
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {b, 999}}, {"accao", "activar"}}), "Registo não encontrado.");
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {f}}, {"accao", "activar"}}), "Sem permissão para esta operação.");
  // Here a and b are active and f is not. Had the refused batches been rolled back, a and b would
  // still be at 0.
  EXPECT_EQ(loja.pool().obter().linhas("SELECT id, ativo FROM entidades WHERE id IN (?, ?, ?) ORDER BY id", {a, b, f}),
            Json::parse("[{\"id\":" + std::to_string(a) + ",\"ativo\":1},{\"id\":" + std::to_string(b) +
                        ",\"ativo\":1},{\"id\":" + std::to_string(f) + ",\"ativo\":0}]"));
  loja.sair();
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {a}}, {"accao", "desactivar"}}),
            "Sessão inválida. Inicie sessão novamente.");
}

// A deactivated entity does not reserve its NIF, so another may have taken it by the time it is
// reactivated. The check therefore runs again on reactivation, with the generic number exempt.
TEST_F(EntidadesListas, LoteReactivarComNifEmUso) {
  const int64_t antiga = inserir("Antiga", "C", "5000123456", 0);
  inserir("Nova", "C", "5000123456");
  const int64_t g1 = inserir("Genérico 1", "C", "999999999", 0);
  const int64_t g2 = inserir("Genérico 2", "C", "999999999", 0);
  // g1 comes first and is reactivated before the refusal. Once g2 follows, "Antiga" is the one
  // entity still inactive.
  EXPECT_EQ(loja.erro("entidades.lote", {{"ids", {g1, antiga}}, {"accao", "activar"}}),
            "Não se reactiva: o NIF já está na ficha activa \"Nova\".");
  EXPECT_EQ(loja.chamar("entidades.lote", {{"ids", {g2}}, {"accao", "activar"}}), Json({{"alterados", 1}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades WHERE ativo = 0"), 1);
}

TEST_F(EntidadesListas, Enderecos) {
  const int64_t e = inserir("Cliente");
  const int64_t outra = inserir("Outra");
  auto guardar = [&](Json p) { return loja.chamar("entidades.enderecoGuardar", p)["id"].get<int64_t>(); };
  // A new address is created active even when ativo false is sent: the list below shows it with 1.
  // Description and street are trimmed and " pt " becomes "PT", while localidade keeps its blanks.
  const int64_t sede =
      guardar({{"entidade_id", e}, {"descricao", " Sede "}, {"endereco", " Rua A "}, {"pais", " pt "},
               {"localidade", " Luanda "}, {"ativo", false}});
  // "Portugal" is not a two-letter code, and the address is stored with "AO" instead of being
  // refused.
  const int64_t armazem = guardar({{"entidade_id", e}, {"descricao", "Armazém"}, {"endereco", "Rua B"},
                                   {"pais", "Portugal"}});
  guardar({{"entidade_id", outra}, {"descricao", "Loja"}, {"endereco", "Rua C"}});

  // Sorted by description, so "Armazém" comes first although it was saved second. The address of
  // the other entity stays out.
  Json lista = loja.chamar("entidades.enderecos", {{"id", e}});
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]["descricao"], "Armazém");
  EXPECT_EQ(lista[0]["pais"], "AO");
  EXPECT_EQ(lista[1], Json({{"id", sede},
                            {"entidade_id", e},
                            {"descricao", "Sede"},
                            {"endereco", "Rua A"},
                            {"localidade", " Luanda "},
                            {"provincia", nullptr},
                            {"pais", "PT"},
                            {"ativo", 1}}));

  // Saved with ativo false it leaves the list; it is never deleted.
  EXPECT_EQ(guardar({{"id", sede}, {"entidade_id", e}, {"descricao", "Sede"}, {"endereco", "Rua A"},
                     {"ativo", false}}),
            sede);
  lista = loja.chamar("entidades.enderecos", {{"id", e}});
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]["id"], armazem);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidade_enderecos"), 3);

  // An address cannot be handed to another entity: sede sent with the id of outra is "not found".
  // An unknown entity on a new address gets the text for a reference to a missing row. The
  // no-break space counts as blank.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"entidade_id", e}, {"descricao", " "}, {"endereco", "Rua"}}, "Indique a descrição e o endereço."},
      {{{"entidade_id", e}, {"descricao", "Sede"}, {"endereco", "\u00A0"}}, "Indique a descrição e o endereço."},
      {{{"id", 999}, {"entidade_id", e}, {"descricao", "X"}, {"endereco", "Y"}}, "Registo não encontrado."},
      {{{"id", sede}, {"entidade_id", outra}, {"descricao", "X"}, {"endereco", "Y"}}, "Registo não encontrado."},
      {{{"entidade_id", 999}, {"descricao", "X"}, {"endereco", "Y"}},
       "Um dos valores indicados não existe (ou o registo ainda está em uso noutro lado)."},
      {{{"entidade_id", e}, {"descricao", "X"}}, "Parâmetros inválidos: missing field `endereco`"},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("entidades.enderecoGuardar", c.params), c.erro) << c.params;
  EXPECT_EQ(loja.pool().obter().texto("SELECT descricao FROM entidade_enderecos WHERE id = ?", {sede}), "Sede");

  // The call frame audits each save on the address table.
  EXPECT_EQ(loja.pool().obter().linhas(
                "SELECT acao, registo_id FROM auditoria WHERE entidade = 'entidade_enderecos' ORDER BY id"),
            Json::parse("[{\"acao\":\"CRIAR\",\"registo_id\":\"" + std::to_string(sede) +
                        "\"},{\"acao\":\"CRIAR\",\"registo_id\":\"" + std::to_string(armazem) +
                        "\"},{\"acao\":\"CRIAR\",\"registo_id\":\"" + std::to_string(armazem + 1) +
                        "\"},{\"acao\":\"ALTERAR\",\"registo_id\":\"" + std::to_string(sede) + "\"}]"));
  loja.sair();
  EXPECT_EQ(loja.erro("entidades.enderecos", {{"id", e}}), "Sessão inválida. Inicie sessão novamente.");
}

}  // namespace
}  // namespace mercalo
