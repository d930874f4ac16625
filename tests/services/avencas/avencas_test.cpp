// The avencas. area: contracts saved, listed and deleted, and the billing run.
#include <gtest/gtest.h>

#include "apoio/sqlite_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "core/texto.h"
#include "services/avencas/periodos.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

// The helpers build a valid contract that each test then bends, save it through the call path, and
// read the tables directly where the answer of a call would not prove what was stored.
class Avencas : public ::testing::Test {
 protected:
  LojaDeEmissao loja;

  // The blanks round the description are there to be trimmed, and {periodo} is replaced by the
  // period's label on each invoice. The price is in cêntimos: 50000 is 500 Kz before VAT.
  Json contrato(const std::string& periodicidade, const std::string& proxima) {
    return {{"entidade_id", loja.cliente},
            {"descricao", " Contabilidade mensal "},
            {"periodicidade", periodicidade},
            {"proxima", proxima},
            {"linhas", Json::array({{{"artigo_id", loja.arroz}, {"descricao", "Serviço {periodo}"},
                                     {"quantidade", 1}, {"preco", 50000}}})}};
  }
  int64_t guardar(const Json& c) { return loja.chamar("avencas.guardar", c)["id"]; }
  // The statement needs exactly one placeholder, which takes the contract's id.
  int64_t contar(const std::string& sql, int64_t id) { return loja.inteiro(sql, id); }
  // The contract must exist, because the result is dereferenced unchecked.
  std::string proxima(int64_t id) {
    return *loja.pool().obter().texto("SELECT proxima FROM avencas WHERE id = ?", {id});
  }
};

// A label covers the months from the start date, whatever its day: a quarter from 15 November runs
// to January of the next year. A year that starts in January is shown by its number alone; from
// February it needs both ends.
TEST(PeriodosDeAvenca, RotulosEPassos) {
  struct Caso {
    const char* inicio;
    const char* periodicidade;
    const char* rotulo;
  } casos[] = {
      {"2026-03-01", "MENSAL", "Março 2026"},
      {"2026-03-01", "TRIMESTRAL", "Março 2026 a Maio 2026"},
      {"2026-11-15", "TRIMESTRAL", "Novembro 2026 a Janeiro 2027"},
      {"2026-01-01", "ANUAL", "2026"},
      {"2026-02-01", "ANUAL", "Fevereiro 2026 a Janeiro 2027"},
      {"2026-03-01", "mensal", "Março 2026"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(servicos::nome_mes(*ler_data_iso(c.inicio), c.periodicidade), c.rotulo) << c.inicio << c.periodicidade;
  // The day is cut to the length of the month reached: 31 January plus one month is 29 February in
  // the leap year 2024.
  EXPECT_EQ(data_iso(servicos::somar_meses(*ler_data_iso("2024-01-31"), 1)), "2024-02-29");
  // A day once cut does not grow back: 28 February leads to 28 March, although the contract may
  // have begun on a 31st.
  EXPECT_EQ(data_iso(servicos::somar_meses(*ler_data_iso("2026-02-28"), 1)), "2026-03-28");
  EXPECT_EQ(data_iso(servicos::somar_meses(*ler_data_iso("2026-08-31"), 6)), "2027-02-28");
}

// One run bills each period due up to the date given, and moves the contract on after each.
// Running it again with the same date must therefore find nothing.
TEST_F(Avencas, QuatroMesesNumaCorridaESegundaCorridaNada) {
  const int64_t id = guardar(contrato("MENSAL", "2026-01-31"));
  const Json r = loja.chamar("avencas.emitir", {{"ate", "2026-04-30"}});
  ASSERT_EQ(r["erros"], Json::array()) << r.dump();
  // The count is asserted so that the loop below does not index past the end of the answer.
  ASSERT_EQ(r["emitidos"].size(), 4u);
  const char* rotulos[] = {"Janeiro 2026", "Fevereiro 2026", "Março 2026", "Abril 2026"};
  for (size_t i = 0; i < 4; ++i) {
    const Json& e = r["emitidos"][i];
    EXPECT_EQ(e["periodo"], rotulos[i]);
    EXPECT_EQ(e["avenca"], "Contabilidade mensal");
    EXPECT_EQ(e["avenca_id"], id);
    EXPECT_EQ(e["total"], 57000);  // 50 000 plus 14 % VAT
    // Each entry of the answer is checked against the invoice it names: number, type, reference,
    // notes and the filled-in line text.
    const Json doc = loja.chamar("documentos.obter", {{"id", e["documento_id"]}});
    EXPECT_EQ(doc["documento"]["numero_doc"], e["numero"]);
    EXPECT_EQ(doc["documento"]["tipo_codigo"], "FT");
    EXPECT_EQ(doc["documento"]["referencia"], std::string("Avença ") + rotulos[i]);
    EXPECT_EQ(doc["documento"]["observacoes"], std::string("Avença: Contabilidade mensal — ") + rotulos[i]);
    EXPECT_EQ(doc["linhas"][0]["descricao"], std::string("Serviço ") + rotulos[i]);
  }
  // The date moves from 31 January to 28 February, 28 March, 28 April and then 28 May. April's 28
  // still falls within the run's limit of the 30th, May's does not.
  EXPECT_EQ(proxima(id), "2026-05-28");
  // Each billed period leaves a row tied to its invoice.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avenca_emissoes WHERE avenca_id = ? AND documento_id IS NOT NULL", id), 4);

  const Json outra = loja.chamar("avencas.emitir", {{"ate", "2026-04-30"}});
  EXPECT_EQ(outra, Json({{"emitidos", Json::array()}, {"erros", Json::array()}}));

  const Json lista = loja.chamar("avencas.listar");
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]["emitidas"], 4);
  EXPECT_EQ(lista[0]["ultimo_documento"], r["emitidos"][3]["numero"]);
  // The list shows the period that comes next, not the last one billed.
  EXPECT_EQ(lista[0]["periodo"], "Maio 2026");
  EXPECT_EQ(lista[0]["valor"], 57000);
  // A contract that has issued invoices is switched off, not erased, so its history stays. One
  // without invoices is erased, as the editing test shows.
  EXPECT_EQ(loja.chamar("avencas.apagar", {{"id", id}}), Json({{"desactivada", true}}));
}

// One contract's failure is reported beside the others' invoices and does not end the run. The
// failing contract has the earlier date and the lower id, so the good one is not simply served
// first.
TEST_F(Avencas, ContratoRecusadoNaoParaOsOutrosNemDeixaPeriodo) {
  const int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('C', 'Passa a fornecedor', '5000000002')");
  Json mau = contrato("MENSAL", "2026-01-01");
  mau["entidade_id"] = fornecedor;
  const int64_t recusada = guardar(mau);
  const int64_t boa = guardar(contrato("MENSAL", "2026-01-15"));
  // Saving refuses a supplier, so the entity is a customer when the contract is saved and changes
  // type afterwards, behind the service's back.
  loja.pool().obter().executar("UPDATE entidades SET tipo = 'F' WHERE id = ?", {fornecedor});

  const Json r = loja.chamar("avencas.emitir", {{"ate", "2026-01-31"}});
  ASSERT_EQ(r["erros"].size(), 1u);
  EXPECT_EQ(r["erros"][0], Json({{"avenca_id", recusada},
                                 {"avenca", "Contabilidade mensal"},
                                 {"periodo", "Janeiro 2026"},
                                 {"erro", "A entidade seleccionada não é um cliente."}}));
  ASSERT_EQ(r["emitidos"].size(), 1u);
  EXPECT_EQ(r["emitidos"][0]["avenca_id"], boa);
  // With no period row and the date unmoved, a later run can bill January once the entity is put
  // right.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avenca_emissoes WHERE avenca_id = ?", recusada), 0);
  EXPECT_EQ(proxima(recusada), "2026-01-01");
}

// A run cut after the invoice is written but before the contract moves on
// leaves neither invoice nor period row, so the next run bills that period.
TEST_F(Avencas, CorridaInterrompidaNaoDeixaPeriodoPorFacturar) {
  const int64_t id = guardar(contrato("TRIMESTRAL", "2026-01-01"));
  auto c = loja.pool().obter();
  // The trigger fails the update of the next date, which is the last step of a period, so the
  // invoice and its row are already written when the abort comes.
  teste::mudar_esquema_pelo_teste(loja.pool(), "CREATE TRIGGER corte BEFORE UPDATE OF proxima ON avencas BEGIN SELECT RAISE(ABORT, 'corte'); END");
  const Json r = loja.chamar("avencas.emitir", {{"ate", "2026-01-01"}});
  EXPECT_EQ(r["emitidos"], Json::array());
  ASSERT_EQ(r["erros"].size(), 1u);
  // No invoice left behind means that the period's writes share one transaction and are undone
  // together.
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM documentos"), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avenca_emissoes WHERE avenca_id = ?", id), 0);

  c.executar("DROP TRIGGER corte");
  const Json depois = loja.chamar("avencas.emitir", {{"ate", "2026-01-01"}});
  ASSERT_EQ(depois["emitidos"].size(), 1u);
  EXPECT_EQ(depois["emitidos"][0]["periodo"], "Janeiro 2026 a Março 2026");
  EXPECT_EQ(proxima(id), "2026-04-01");
}

// A call bills at most twelve periods of each contract, so one long overdue needs several calls.
TEST_F(Avencas, DozePeriodosPorChamadaFimEInactivas) {
  // From January 2025 to January 2026 there are thirteen months due, one more than a call allows.
  const int64_t atrasada = guardar(contrato("MENSAL", "2025-01-01"));
  Json com_fim = contrato("MENSAL", "2026-01-10");
  // The end falls on the very day of the second period, which is still billed: the limit is
  // inclusive.
  com_fim["fim"] = "2026-02-10";
  const int64_t acaba = guardar(com_fim);
  Json parada = contrato("MENSAL", "2025-01-01");
  parada["ativo"] = false;
  const int64_t inactiva = guardar(parada);

  // The inactive contract is named on purpose: asking for it by id does not get it billed.
  Json r = loja.chamar("avencas.emitir", {{"ids", {atrasada, acaba, inactiva}}, {"ate", "2026-01-31"}});
  EXPECT_EQ(r["emitidos"].size(), 13u);  // 12 of the late one, January of the other
  // Twelve months from January 2025 leave January 2026 for the next call, though it was already
  // due.
  EXPECT_EQ(proxima(atrasada), "2026-01-01");
  r = loja.chamar("avencas.emitir", {{"ate", "2026-12-31"}});
  // The late one catches up to December; the other bills February and stops at its end.
  EXPECT_EQ(r["emitidos"].size(), 13u);
  // After the period of 10 February the date still moves on, to 10 March. It now lies past the
  // end, and that is what makes the contract count as finished below.
  EXPECT_EQ(proxima(acaba), "2026-03-10");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avenca_emissoes WHERE avenca_id = ?", inactiva), 0);
  const Json lista = loja.chamar("avencas.listar");
  // Inactive contracts come at the end of the list.
  EXPECT_EQ(lista.back()["id"], inactiva);
  for (const Json& v : lista) {
    if (v["id"] == acaba) {
      EXPECT_TRUE(v["terminada"].get<bool>());
    }
  }
}

// Each case replaces one field of a contract that is otherwise valid, so the sentence can only
// come from that field. A null sentence marks a value of the wrong type, refused while the
// parameters are read; there the start of the message is checked.
TEST_F(Avencas, GuardarRecusasEEdicao) {
  struct Caso {
    const char* campo;
    Json valor;
    const char* erro;
  } casos[] = {
      {"descricao", "   ", "Indique a descrição da avença (ex.: Contabilidade mensal)."},
      {"periodicidade", "mensal", "Periodicidade inválida."},
      {"entidade_id", 1, "A avença é de um cliente identificado (não do consumidor final)."},
      {"proxima", "2026-02-30", "Data inválida: 2026-02-30"},
      {"fim", "2026-02-28", "A data de fim é anterior à próxima factura."},
      {"linhas", Json::array(), "Indique pelo menos um serviço a facturar."},
      {"linhas", Json::array({{{"artigo_id", 1}, {"quantidade", 0}}}), "As quantidades têm de ser positivas."},
      {"linhas", Json::array({{{"artigo_id", 1}, {"quantidade", 1}, {"desconto", 101}}}),
       "O desconto tem de estar entre 0 e 100%."},
      {"linhas", Json::array({{{"artigo_id", 1}, {"quantidade", 1}, {"preco", -1}}}), "Preço inválido."},
      {"linhas", Json::array({{{"artigo_id", 999}, {"quantidade", 1}}}),
       "Um dos artigos da avença não existe ou está inactivo."},
      {"ativo", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    Json p = contrato("MENSAL", "2026-03-01");
    p[c.campo] = c.valor;
    const std::string e = loja.erro("avencas.guardar", p);
    if (c.erro) EXPECT_EQ(e, c.erro) << c.campo;
    else EXPECT_EQ(e.rfind("Parâmetros inválidos: ", 0), 0u) << e;
  }
  // None of the refusals may leave a contract behind.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM avencas"), 0);
  const int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Só fornecedor', '5000000003')");
  Json p = contrato("MENSAL", "2026-03-01");
  p["entidade_id"] = fornecedor;
  EXPECT_EQ(loja.erro("avencas.guardar", p), "Cliente inválido.");

  p = contrato("TRIMESTRAL", " 2026-03-01 ");
  // A blank end date means no end, and the blanks round the next date are trimmed before it is
  // read.
  p["fim"] = "  ";
  const int64_t id = guardar(p);
  // Sending the id edits the same contract. Its lines are replaced, not added to, so one line must
  // remain. A price of 0 is accepted, unlike -1, and a discount left out reads as 0.
  p["id"] = id;
  p["linhas"] = Json::array({{{"artigo_id", loja.feijao}, {"quantidade", 2}, {"preco", 0}}});
  guardar(p);
  const Json v = loja.chamar("avencas.listar")[0];
  EXPECT_EQ(v["descricao"], "Contabilidade mensal");
  EXPECT_EQ(v["proxima"], "2026-03-01");
  EXPECT_TRUE(v["fim"].is_null());
  EXPECT_TRUE(v["alterado_em"].is_string());
  EXPECT_EQ(v["periodo"], "Março 2026 a Maio 2026");
  ASSERT_EQ(v["linhas"].size(), 1u);
  EXPECT_EQ(v["linhas"][0]["artigo_id"], loja.feijao);
  EXPECT_EQ(v["linhas"][0]["desconto"], 0);
  EXPECT_EQ(loja.chamar("avencas.apagar", {{"id", id}}), Json({{"apagada", true}}));
  // Erasing the contract takes its lines with it, so no orphans stay.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avenca_linhas WHERE avenca_id = ?", id), 0);
  EXPECT_EQ(loja.erro("avencas.outra"), "Método desconhecido: avencas.outra");
}

}  // namespace
}  // namespace mercalo
