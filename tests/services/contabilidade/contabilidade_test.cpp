/*
 * Drives the accounting service by writing documents, payments and service lines straight into a
 * test shop's database, then reading back the journal and trial balance the service derives for a
 * range of dates. One table of cases fixes the entries of each document kind, and a second test
 * fixes which documents a period takes in and how accounts are summed. The rest cover refused
 * periods, the map of account codes with its stored overrides, and the permissions needed to
 * change it. The fixture logs in as administrator before each test, and tests of refusals then log
 * in again with fewer permissions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apoio/base_de_teste.h"
#include "apoio/catalogo_de_teste.h"
#include "apoio/documentos_de_relatorio.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "db/config.h"
#include "services/contabilidade/contabilidade.h"

namespace mercalo {
namespace {

using teste::DocumentoDeRelatorio;

// The same text is expected for reading the journal and for saving the account map, so a change of
// wording in the service breaks both tests.
const std::string kSemPermissaoContabil = "Sem permissão para esta operação.";

// A journal line as "conta D|C valor descricao".
std::vector<std::string> resumo_do_diario(const Json& r) {
  std::vector<std::string> v;
  for (const auto& l : r["linhas"]) {
    // The side is read from a non-zero debit: {debito 0, credito 140000} gives "C 140000". A line
    // holding amounts on both sides would show its debit only.
    const bool debito = l["debito"].get<int64_t>() != 0;
    v.push_back(l["conta"].get<std::string>() + (debito ? " D " : " C ") +
                std::to_string((debito ? l["debito"] : l["credito"]).get<int64_t>()) + " " +
                l["descricao"].get<std::string>());
  }
  return v;
}

class Contabilidade : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so documents, stored account map and audit rows of
  // one test are not seen by the next.
  teste::LojaDeTeste loja;
  // Filled by SetUp; documento() needs it for its service lines.
  int64_t servico = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    servico = teste::inserir_artigo(c, "MO", "Mão de obra");
    // Type 'S' is what sends the value of this article's lines to the services account 62.1
    // instead of 61.1 in the expected entries.
    c.executar("UPDATE artigos SET tipo = 'S' WHERE id = ?", {servico});
  }
  // Writes a document with its payments and, when above 0, a service line.
  int64_t documento(const DocumentoDeRelatorio& d, const std::vector<std::pair<std::string, int64_t>>& pagamentos = {},
                    int64_t servicos = 0) {
    auto c = loja.pool().obter();
    const int64_t id = teste::inserir_documento_relatorio(c, d);
    for (const auto& [modo, valor] : pagamentos) teste::inserir_pagamento_relatorio(c, id, modo, valor);
    // The line leaves the document's own totals as d gave them. With 300000 of services in a net
    // 1000000, the journal is expected to split the sale into 700000 on 61.1 and 300000 on 62.1.
    if (servicos > 0) teste::inserir_linha_relatorio(c, id, servico, 1, servicos, servicos);
    return id;
  }
  Json diario(const std::string& de, const std::string& ate) {
    return loja.chamar("contabilidade.lancamentos", {{"de", de}, {"ate", ate}});
  }
  // "(nada)" means the key was never stored, which the tests must tell apart from a stored empty
  // map, "{}".
  std::string texto_guardado() { return db::ler_config(loja.pool(), "contabilidade.contas").value_or("(nada)"); }
};

// Net 1000000 plus 140000 of VAT makes the total of 1140000, so entries built from these three
// amounts balance. Callers that change one of them must keep that sum.
DocumentoDeRelatorio venda_contabil(std::string tipo, std::string data) {
  DocumentoDeRelatorio d;
  d.tipo = std::move(tipo);
  d.data = std::move(data);
  d.total_liquido = 1000000;
  d.total_iva = 140000;
  d.total = 1140000;
  return d;
}

// Every case has a date of its own and is read back with a range of that single day. The documents
// pile up in one database, so a new case that reused a date would bring the other case's lines
// into its journal.
TEST_F(Contabilidade, EntradasDeCadaDocumento) {
  struct Caso {
    const char* nome;
    DocumentoDeRelatorio doc;
    std::vector<std::pair<std::string, int64_t>> pagamentos;
    int64_t servicos;
    std::vector<std::string> linhas;
  };
  DocumentoDeRelatorio retencao = venda_contabil("FT", "2024-01-05");
  // The amount withheld comes off what the customer owes: 1140000 - 65000 = 1075000 on 31.1.1 and
  // 65000 on 34.1, which together still match the credits of 1140000.
  retencao.total_retencao = 65000;
  DocumentoDeRelatorio recibo;
  recibo.tipo = "RC";
  recibo.data = "2024-01-06";
  // Paid with 500000 in NU and 200000 in CS. Only the 500000 is expected in the journal, on both
  // sides: in a receipt the CS part makes no entry.
  recibo.total = 700000;
  DocumentoDeRelatorio pagamento;
  pagamento.tipo = "VRC";
  pagamento.data = "2024-01-07";
  pagamento.entidade_nome = "Armazéns Lda";
  pagamento.total = 800000;
  DocumentoDeRelatorio compra = venda_contabil("FC", "2024-01-08");
  compra.entidade_nome = "Armazéns Lda";
  compra.total_liquido = 500000;
  compra.total_iva = 70000;
  compra.total = 570000;
  // Copied once the amounts of compra are final, so both documents carry the same supplier and
  // values, and the expected entries differ only in their side.
  DocumentoDeRelatorio devolucao = compra;
  devolucao.tipo = "VNC";
  devolucao.data = "2024-01-09";
  // Its service line equals the whole net value, which leaves 0 for goods; the expected entries
  // then have no 61.1 line at all instead of one of zero.
  DocumentoDeRelatorio so_servicos = venda_contabil("FT", "2024-01-10");
  DocumentoDeRelatorio a_zero = venda_contabil("FT", "2024-01-11");
  // Zero amounts must produce no lines, and the empty journal still counts as balanced.
  a_zero.total_liquido = a_zero.total_iva = a_zero.total = 0;

  // Lines are compared in order as well as in content. The NC case is paid in NU, yet its total is
  // expected on the customer account 31.1.1 and not on 45.1. In the last case the CS payment of an
  // FR does make an entry, on 43.1, unlike the CS part of the receipt above; 140000 + 1000000 add
  // up to the 1140000 total.
  const std::vector<Caso> casos = {
      {"FR paga em NU e MB", venda_contabil("FR", "2024-01-01"), {{"NU", 600000}, {"MB", 540000}}, 0,
       {"45.1 D 600000 Cliente Bom", "43.1 D 540000 Cliente Bom", "61.1 C 1000000 Vendas",
        "34.5.3 C 140000 IVA liquidado"}},
      {"FT a crédito", venda_contabil("FT", "2024-01-02"), {}, 0,
       {"31.1.1 D 1140000 Cliente Bom", "61.1 C 1000000 Vendas", "34.5.3 C 140000 IVA liquidado"}},
      {"NC troca os lados", venda_contabil("NC", "2024-01-03"), {{"NU", 1140000}}, 0,
       {"31.1.1 C 1140000 Cliente Bom", "61.1 D 1000000 Vendas", "34.5.3 D 140000 IVA liquidado"}},
      {"serviços", venda_contabil("FT", "2024-01-04"), {}, 300000,
       {"31.1.1 D 1140000 Cliente Bom", "61.1 C 700000 Vendas", "62.1 C 300000 Prestações de serviços",
        "34.5.3 C 140000 IVA liquidado"}},
      {"retenção na fonte", retencao, {}, 0,
       {"31.1.1 D 1075000 Cliente Bom", "34.1 D 65000 Retenção na fonte", "61.1 C 1000000 Vendas",
        "34.5.3 C 140000 IVA liquidado"}},
      {"recibo com compensação", recibo, {{"NU", 500000}, {"CS", 200000}}, 0,
       {"45.1 D 500000 Cliente Bom", "31.1.1 C 500000 Cliente Bom"}},
      {"pagamento a fornecedor", pagamento, {{"TB", 800000}}, 0,
       {"32.1.1 D 800000 Armazéns Lda", "43.1 C 800000 Armazéns Lda"}},
      {"factura de fornecedor", compra, {}, 0,
       {"21.1 D 500000 Compras", "34.5.2 D 70000 IVA dedutível", "32.1.1 C 570000 Armazéns Lda"}},
      {"nota de crédito de fornecedor", devolucao, {}, 0,
       {"21.1 C 500000 Compras", "34.5.2 C 70000 IVA dedutível", "32.1.1 D 570000 Armazéns Lda"}},
      {"só serviços", so_servicos, {}, 1000000,
       {"31.1.1 D 1140000 Cliente Bom", "62.1 C 1000000 Prestações de serviços", "34.5.3 C 140000 IVA liquidado"}},
      {"tudo a zero", a_zero, {}, 0, {}},
      {"pontos de fidelização e CS numa FR", venda_contabil("FR", "2024-01-12"), {{"DE", 140000}, {"CS", 1000000}}, 0,
       {"37.9 D 140000 Cliente Bom", "43.1 D 1000000 Cliente Bom", "61.1 C 1000000 Vendas",
        "34.5.3 C 140000 IVA liquidado"}},
  };
  for (const auto& k : casos) {
    documento(k.doc, k.pagamentos, k.servicos);
    // The same day at both ends also shows that the range includes both its limits.
    const Json r = diario(k.doc.data, k.doc.data);
    EXPECT_EQ(resumo_do_diario(r), k.linhas) << k.nome;
    EXPECT_TRUE(r["equilibrado"].get<bool>()) << k.nome;
  }
}

// The range ends on the day that also holds the excluded documents, so each of those is left out
// for its own state or type and not for its date. Only the last one falls outside by date.
TEST_F(Contabilidade, DiarioDoPeriodoEBalancete) {
  documento(venda_contabil("FR", "2024-03-01"), {{"NU", 600000}, {"MB", 540000}});
  documento(venda_contabil("FT", "2024-03-02"));
  // Left out: cancelled, imported history, a pro-forma, and a day outside.
  DocumentoDeRelatorio anulada = venda_contabil("FT", "2024-03-02");
  anulada.estado = "A";
  DocumentoDeRelatorio importada = venda_contabil("FT", "2024-03-02");
  importada.importado = 1;
  documento(anulada);
  documento(importada);
  documento(venda_contabil("PP", "2024-03-02"));
  documento(venda_contabil("FT", "2024-03-03"));

  const Json r = diario("2024-03-01", "2024-03-02");
  // Four lines from the FR (two payments, sales, VAT) and three from the FT (customer, sales,
  // VAT). The assertion stops the test here because the next check indexes the first line.
  ASSERT_EQ(r["linhas"].size(), 7u);
  // The whole object is compared, so a field added to the journal line fails here too.
  EXPECT_EQ(r["linhas"][0], (Json{{"conta", "45.1"}, {"credito", 0}, {"data", "2024-03-01"}, {"debito", 600000},
                                  {"descricao", "Cliente Bom"}, {"diario", "Vendas"}, {"documento", "FR R/1"},
                                  {"nif", "500111222"}}));
  // Two documents of 1140000 each; any excluded document that slipped in would raise this.
  EXPECT_EQ(r["debito"], 2280000);
  EXPECT_EQ(r["credito"], 2280000);
  EXPECT_EQ(r["equilibrado"], true);
  EXPECT_EQ(r["gerado"], teste::kAgoraDeTeste);
  EXPECT_EQ(r["de"], "2024-03-01");
  EXPECT_EQ(r["ate"], "2024-03-02");
  // One element per account, ordered by code, with saldo as debit minus credit: 34.5.3 collects
  // 140000 twice and shows -280000. Since the journal balances, the five saldos add up to zero.
  EXPECT_EQ(r["balancete"], ler_json(R"([
    {"conta":"31.1.1","credito":0,"debito":1140000,"saldo":1140000},
    {"conta":"34.5.3","credito":280000,"debito":0,"saldo":-280000},
    {"conta":"43.1","credito":0,"debito":540000,"saldo":540000},
    {"conta":"45.1","credito":0,"debito":600000,"saldo":600000},
    {"conta":"61.1","credito":2000000,"debito":0,"saldo":-2000000}])"));

  // Cash and banks on one code share one element of the trial balance.
  loja.chamar("contabilidade.contasGuardar", {{"bancos", "45"}, {"caixa", "45"}});
  // The FR was written before the map changed, yet its entries follow the new codes: accounts are
  // resolved when the journal is read. Cash 600000 and banks 540000 meet as 1140000 on 45.
  const Json b = diario("2024-03-01", "2024-03-01");
  ASSERT_EQ(b["balancete"].size(), 3u);
  EXPECT_EQ(b["balancete"][0], (Json{{"conta", "34.5.3"}, {"credito", 140000}, {"debito", 0}, {"saldo", -140000}}));
  EXPECT_EQ(b["balancete"][1], (Json{{"conta", "45"}, {"credito", 0}, {"debito", 1140000}, {"saldo", 1140000}}));

  // A period without documents gives empty arrays, not null, and is balanced.
  const Json vazio = diario("2023-01-01", "2023-12-31");
  EXPECT_EQ(vazio["linhas"], Json::array());
  EXPECT_EQ(vazio["balancete"], Json::array());
  EXPECT_EQ(vazio["equilibrado"], true);
}

TEST_F(Contabilidade, PeriodoInvalido) {
  // In order: a day that does not exist, a start after the end, a month without its leading zero,
  // and an empty date.
  for (const auto& [de, ate] : std::vector<std::pair<std::string, std::string>>{
           {"2024-02-30", "2024-03-01"}, {"2024-03-10", "2024-03-09"}, {"2024-03-01", "2024-3-31"}, {"", "2024-03-01"}})
    EXPECT_EQ(loja.erro("contabilidade.lancamentos", {{"de", de}, {"ate", ate}}), "Período inválido.") << de << " " << ate;
  // An absent parameter is refused while the parameters are read, with a different message from
  // that of a malformed period.
  EXPECT_EQ(loja.erro("contabilidade.lancamentos", {{"de", "2024-03-01"}}),
            "Parâmetros inválidos: missing field `ate`");
  // The period used next is valid, so the refusal can come only from the permissions.
  loja.entrar_com({"sistema.configuracoes"});
  EXPECT_EQ(loja.erro("contabilidade.lancamentos", {{"de", "2024-03-01"}, {"ate", "2024-03-01"}}), kSemPermissaoContabil);
}

TEST_F(Contabilidade, MapaDeContas) {
  const Json padrao = loja.chamar("contabilidade.contas")["padrao"];
  ASSERT_EQ(padrao.size(), 12u);
  // With nothing stored, the map in force equals the defaults.
  EXPECT_EQ(loja.chamar("contabilidade.contas")["contas"], padrao);

  // Stored as given, shown trimmed of Unicode blanks; unknown keys dropped;
  // the stored text lists its keys in byte order.
  const Json r = loja.chamar("contabilidade.contasGuardar",
                             {{"vendas_servicos", "62.2"}, {"caixa", "\u00a045.2 "}, {"vendas", "71"}, {"bancos", "\u3000"}});
  EXPECT_EQ(texto_guardado(), "{\"bancos\":\"\u3000\",\"caixa\":\"\u00a045.2 \",\"vendas_servicos\":\"62.2\"}");
  EXPECT_EQ(r["contas"]["caixa"], "45.2");
  EXPECT_EQ(r["padrao"]["caixa"], "45.1");
  // The stored blank stays in the text but counts as no override once trimmed, so the default 43.1
  // applies.
  EXPECT_EQ(r["contas"]["bancos"], "43.1");
  EXPECT_EQ(r["contas"]["vendas_servicos"], "62.2");
  EXPECT_FALSE(r["contas"].contains("vendas"));
  // Saving answers with the same object that a later reading gives.
  EXPECT_EQ(loja.chamar("contabilidade.contas"), r);
  // Each change of the map leaves one audit row of the configuration.
  EXPECT_EQ(loja.pool().obter().texto("SELECT acao FROM auditoria WHERE entidade = 'config' ORDER BY id DESC"),
            "ALTERAR");

  // A value that is not a text changes nothing.
  const std::string antes = texto_guardado();
  EXPECT_EQ(loja.erro("contabilidade.contasGuardar", {{"caixa", 45.2}}),
            "Parâmetros inválidos: invalid type: floating point `45.2`, expected a string");
  EXPECT_EQ(texto_guardado(), antes);

  // A later save replaces every earlier override.
  EXPECT_EQ(loja.chamar("contabilidade.contasGuardar", {{"bancos", "43.9"}})["contas"]["caixa"], "45.1");
  EXPECT_EQ(texto_guardado(), "{\"bancos\":\"43.9\"}");
  // Null, an empty object and an object of unknown keys all clear the overrides. The key stays in
  // the configuration with "{}" instead of being removed.
  for (const Json& vazio : {Json(nullptr), Json::object(), Json{{"outra", "1"}}}) {
    EXPECT_EQ(loja.chamar("contabilidade.contasGuardar", vazio)["contas"], padrao) << vazio;
    EXPECT_EQ(texto_guardado(), "{}");
  }

  // An unreadable stored text gives the defaults, without error.
  for (const char* texto : {"7", "{", R"({"caixa":1})", R"(["45.2"])", R"({"caixa":"45.2"} x)"}) {
    db::gravar_config(loja.pool(), "contabilidade.contas", texto);
    EXPECT_EQ(loja.chamar("contabilidade.contas")["contas"], padrao) << texto;
  }
}

// Saving needs both sistema.configuracoes and relatorios.ver. Each is tried alone and refused
// before the two together succeed.
TEST_F(Contabilidade, GuardarExigeVerOMapaAntesDeEscrever) {
  loja.entrar_com({"sistema.configuracoes"});
  EXPECT_EQ(loja.erro("contabilidade.contasGuardar", {{"caixa", "45.2"}}), kSemPermissaoContabil);
  EXPECT_EQ(texto_guardado(), "(nada)");
  // The call frame rolls a refused call back; the service itself, run
  // outside it, must not have written either.
  EXPECT_EQ(teste::erro_de([&] { servicos::contabilidade_contas_guardar(loja.estado(), {{"caixa", "45.2"}}); }),
            kSemPermissaoContabil);
  EXPECT_EQ(texto_guardado(), "(nada)");
  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("contabilidade.contasGuardar", {{"caixa", "45.2"}}), kSemPermissaoContabil);
  EXPECT_EQ(texto_guardado(), "(nada)");
  // Refused attempts leave no audit row either.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'config'"), 0);

  loja.entrar_com({"sistema.configuracoes", "relatorios.ver"});
  EXPECT_EQ(loja.chamar("contabilidade.contasGuardar", {{"caixa", "45.2"}})["contas"]["caixa"], "45.2");
  EXPECT_EQ(texto_guardado(), "{\"caixa\":\"45.2\"}");
}

}  // namespace
}  // namespace mercalo
