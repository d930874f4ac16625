#include <gtest/gtest.h>

#include "agt/assinatura.h"
#include "agt/chaves.h"
#include "agt/rsa.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "core/erro.h"
#include "services/saft/integridade.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;

const std::string kAssinaturaNaoConfere =
    "A assinatura não confere: os dados do documento foram alterados, a cadeia foi quebrada ou foi assinado com uma "
    "chave desconhecida.";

// A database prepared by hand: documents of type FT written straight into
// the tables, each with one line, owed in full, and the issue row an older
// issue left, signed with the key given over the previous signature given,
// as a tampered or damaged database holds them.
class IntegridadePreparada : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  agt::ChaveRsa atual, antiga = agt::ler_pkcs8_pem(teste::kChave1024).chave,
                       desconhecida = agt::ler_pkcs8_pem(teste::kChave512).chave;

  void SetUp() override {
    loja.entrar_como_admin();
    atual = agt::carregar_chave_assinatura(loja.estado());
    // The key used before, registered as the program registers one: with the
    // audit row that names it.
    auto c = loja.pool().obter();
    c.executar("INSERT INTO agt_chaves (chave_publica, origem) VALUES (?, 'ANTERIOR')",
               {std::string(teste::kChave1024Publica)});
    c.executar(
        "INSERT INTO auditoria (acao, detalhe, depois) VALUES ('AGT_CHAVE', 'Chave de assinatura registada', "
        "json_object('chave_publica', ?))",
        {std::string(teste::kChave1024Publica)});
  }

  // Signs and stores document `numero` of series `serie`; gives its signature.
  std::string documento(const std::string& serie, int64_t numero, const std::string& anterior,
                        const agt::ChaveRsa& chave, int64_t total_linhas = 1140) {
    const std::string numero_doc = "FT " + serie + "/" + std::to_string(numero);
    const std::string hash =
        agt::assinar_rsa_sha1(chave, agt::texto_assinado("2025-03-07", "2025-03-07T10:15:00", numero_doc, 1140, anterior));
    auto c = loja.pool().obter();
    const int64_t id = c.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, total_liquido, total_iva, total, valor_pendente, hash, hash_controlo) "
        "VALUES ('FT', ?, ?, ?, '2025-03-07', '2025-03-07T10:15:00', 'Consumidor Final', '999999999', 1, 1000, 140, "
        "1140, 1140, ?, ?)",
        {serie, numero, numero_doc, hash, agt::caracteres_controlo(hash)});
    c.executar(
        "INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario, "
        "valor_liquido, valor_iva, total) VALUES (?, 1, 'ARZ', 'Arroz', 1, 1000, ?, 140, ?)",
        {id, total_linhas - 140, total_linhas});
    // Its issue row as issues before this one wrote it: the number alone.
    c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (1, 'EMITIR', ?)", {numero_doc});
    return hash;
  }
  void serie(const std::string& s, int64_t ultimo, const std::string& hash) {
    loja.pool().obter().executar(
        "INSERT INTO series (tipo_codigo, serie, ultimo_numero, ultimo_hash) VALUES ('FT', ?, ?, ?)", {s, ultimo, hash});
  }
  static Json serie_do(const Json& r, const std::string& s) {
    for (const Json& x : r["series"])
      if (x["serie"] == s) return x;
    return nullptr;
  }
};

TEST_F(IntegridadePreparada, EncontraSaltoCadeiaQuebradaEChaveAntiga) {
  // A: 1, 2, 4 correctly chained: one gap.
  std::string h = documento("A", 1, "", atual);
  h = documento("A", 2, h, atual);
  h = documento("A", 4, h, atual);
  serie("A", 4, h);
  // B: 2 signed over a signature that is not 1's: the chain is broken there.
  h = documento("B", 1, "", atual);
  std::string h2 = documento("B", 2, "outra assinatura", atual);
  h = documento("B", 3, h2, atual);
  serie("B", 3, h);
  // C: signed with the key used before this one (kept in agt_chaves): sound.
  h = documento("C", 1, "", antiga);
  h = documento("C", 2, h, antiga);
  serie("C", 2, h);
  // D: signed with a key known nowhere; its series row records 2 documents.
  h = documento("D", 1, "", desconhecida);
  serie("D", 2, h);
  // E: lines that do not add up to the document's total.
  h = documento("E", 1, "", atual, 2280);
  serie("E", 1, h);

  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]);
  EXPECT_EQ(r["documentos"], 10);
  EXPECT_EQ(r["chaves"], 2);
  EXPECT_EQ(r["resumo"],
            "10 documentos verificados. 4 séries com problemas nos documentos assinados: FT A, FT B, FT D e FT E.");
  EXPECT_EQ(r["protecao"], Json({{"ativa", true},
                                 {"em_falta", Json::array()},
                                 {"alteradas", Json::array()},
                                 {"alheios", Json::array()},
                                 {"registadas", Json::array()}}));
  EXPECT_EQ(r["chaves_sem_registo"], Json::array());
  struct Esperado {
    std::string serie;
    Json erros;
  } esperados[] = {
      {"A", {{{"documento", "FT A/4"}, {"problema", "Numeração com salto: falta o n.º 3 (documentos apagados?)."}}}},
      {"B", {{{"documento", "FT B/2"}, {"problema", kAssinaturaNaoConfere}}}},
      {"C", Json::array()},
      {"D",
       {{{"documento", "FT D/1"}, {"problema", kAssinaturaNaoConfere}},
        {{"documento", "FT D/1"},
         {"problema", "A série indica o n.º 2 como último documento, mas o último existente é o n.º 1."}}}},
      {"E", {{{"documento", "FT E/1"}, {"problema", "Os totais não correspondem às linhas (documento 11,40 Kz, linhas 22,80 Kz)."}}}},
  };
  for (const auto& e : esperados) {
    Json s = serie_do(r, e.serie);
    ASSERT_FALSE(s.is_null()) << e.serie;
    EXPECT_EQ(s["erros"], e.erros) << e.serie;
    EXPECT_EQ(s["total_erros"], e.erros.size()) << e.serie;
    EXPECT_EQ(s["tipo"], "FT");
  }
  EXPECT_EQ(serie_do(r, "A")["primeiro"], "FT A/1");
  EXPECT_EQ(serie_do(r, "A")["ultimo"], "FT A/4");
  EXPECT_EQ(loja.pool().obter().texto(
                "SELECT detalhe FROM auditoria WHERE acao = 'VERIFICAR_INTEGRIDADE' ORDER BY id DESC LIMIT 1"),
            r["resumo"]);

  // Without the old key in the register, its documents no longer verify.
  loja.pool().obter().executar("DELETE FROM agt_chaves");
  EXPECT_EQ(serie_do(loja.chamar("agt.verificarIntegridade"), "C")["total_erros"], 2);
}

// A key put in agt_chaves without the audit row the program writes with
// every key it registers: what it signed verifies, and is reported with it.
TEST_F(IntegridadePreparada, ChaveSemRegistoNaAuditoriaNomeiaOQueAssinou) {
  loja.pool().obter().executar("INSERT INTO agt_chaves (chave_publica, origem) VALUES (?, 'PRODUTOR')",
                               {agt::pem_publica(desconhecida)});
  std::string h = documento("A", 1, "", atual);
  h = documento("A", 2, h, desconhecida);
  serie("A", 2, h);
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]);
  EXPECT_EQ(r["resumo"],
            "2 documentos verificados. 1 série com problemas nos documentos assinados: FT A. 1 chave de assinatura "
            "sem registo na auditoria: n.º 3 de agt_chaves (PRODUTOR).");
  const std::string chave = "n.º 3 de agt_chaves (PRODUTOR)";
  EXPECT_EQ(r["chaves_sem_registo"],
            Json::array({{{"chave", chave},
                          {"documentos", {"FT A/2"}},
                          {"problema", "A chave " + chave +
                                           " não consta do registo de auditoria (nenhuma linha AGT_CHAVE a regista): "
                                           "foi posta na base de dados fora do Mercalo. Documentos assinados com ela: "
                                           "FT A/2."}}}));
  EXPECT_EQ(serie_do(r, "A")["erros"],
            Json::array({{{"documento", "FT A/2"},
                          {"problema", "Foi assinado com a chave " + chave +
                                           ", que não consta do registo de auditoria: a chave foi posta na base de "
                                           "dados fora do Mercalo e o documento pode ter sido forjado."}}}));
}

TEST_F(IntegridadePreparada, SerieQueComecaForaDoUmEContagemLimitada) {
  std::string h = documento("A", 3, "", atual);
  Json a = serie_do(loja.chamar("agt.verificarIntegridade"), "A");
  EXPECT_EQ(a["erros"], Json::array({{{"documento", "FT A/3"}, {"problema", "A série começa no n.º 3 em vez do n.º 1."}}}));
  for (int i = 1; i <= 30; ++i) h = documento("B", i, "quebrada", atual, 1000);  // 2 problems each
  Json b = serie_do(loja.chamar("agt.verificarIntegridade"), "B");
  EXPECT_EQ(b["total_erros"], 60);
  EXPECT_EQ(b["erros"].size(), 50u);
}

TEST(Integridade, EmissaoNormalEProtecoesEmFalta) {
  teste::LojaDeEmissao loja;
  Json vazia = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(vazia["ok"]);  // no key yet
  EXPECT_EQ(vazia["resumo"], "0 documentos verificados.");
  loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}});
  loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}});
  // A new key: what the old one signed still verifies.
  loja.chamar("agt.importarChave", {{"pem", agt::pem_privada(agt::gerar_chave_rsa(1024))}});
  loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}});
  Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["resumo"], "3 documentos verificados: cadeia íntegra.");

  loja.pool().obter().executar("DROP TRIGGER trg_serie_del");
  r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]);
  EXPECT_EQ(r["protecao"]["em_falta"], Json::array({"trg_serie_del"}));

  loja.entrar_com({"sistema.auditoria"});
  EXPECT_NO_THROW(loja.chamar("agt.verificarIntegridade"));
  loja.entrar_com({"sistema.saft"});
  EXPECT_EQ(loja.erro("agt.verificarIntegridade"), "Sem permissão para esta operação.");
}

// Every way the program itself moves an open amount, a credit or a till
// leaves the reconciliation of what is owed clean: an invoice partly paid
// by a receipt, then a credit note on it larger than what it still owed (the
// rest stays as credit), that credit used to pay a sale, part refunded
// through the treasury and that movement cancelled, adjustments both ways
// and one cancelled, a receipt cancelled, an advance, and the till closed.
TEST(Integridade, OsMovimentosDoProgramaDeixamOsSaldosCertos) {
  teste::LojaDeEmissao loja;
  auto id = [](const Json& r) { return r["documento"]["id"].get<int64_t>(); };
  const int64_t cliente = loja.cliente;
  loja.chamar("caixa.abrir", {{"valor_inicial", 0}});
  const int64_t ft = id(loja.emitir({{"tipo", "FT"}, {"entidade_id", cliente}, {"linhas", {L::linha(loja.arroz, 2)}}}));
  const int64_t ft2 =
      id(loja.emitir({{"tipo", "FT"}, {"entidade_id", cliente}, {"linhas", {L::linha(loja.feijao, 4)}}}));
  loja.emitir({{"tipo", "RC"},
               {"entidade_id", cliente},
               {"liquidar", {{{"documento_id", ft}, {"valor", 2000}}}},
               {"pagamentos", {L::pagamento("NU", 2000)}}});
  const int64_t nc = id(loja.emitir({{"tipo", "NC"},
                                     {"entidade_id", cliente},
                                     {"doc_origem_id", ft},
                                     {"motivo", "Devolução"},
                                     {"linhas", {L::linha(loja.arroz, 1)}}}));
  loja.emitir({{"tipo", "FR"},
               {"entidade_id", cliente},
               {"linhas", {L::linha(loja.feijao, 1)}},
               {"pagamentos", {L::pagamento("CS", 500), L::pagamento("NU", 1780)}}});
  loja.chamar("contas.devolver", {{"credito_id", nc}, {"valor", 100}, {"conta_id", 1}});
  const int64_t saida = loja.pool().obter().inteiro("SELECT MAX(id) FROM movimentos_tesouraria").value_or(0);
  loja.chamar("tesouraria.anular", {{"id", saida}, {"motivo", "Não foi pago"}});
  loja.chamar("contas.devolver", {{"credito_id", nc}, {"valor", 50}, {"conta_id", 1}});
  loja.chamar("contas.regularizar",
              {{"entidade_id", cliente}, {"tipo", "DEBITO"}, {"valor", 60}, {"justificacao", "Acerto de contas"}});
  const int64_t reg = loja.chamar("contas.regularizar", {{"entidade_id", cliente},
                                                         {"tipo", "CREDITO"},
                                                         {"valor", 1000},
                                                         {"justificacao", "Acerto de contas"}})["id"];
  loja.chamar("contas.regularizacaoAnular", {{"id", reg}, {"motivo", "Lançado por engano"}});
  loja.chamar("contas.regularizar",
              {{"entidade_id", cliente}, {"tipo", "CREDITO"}, {"valor", 120}, {"justificacao", "Acerto de contas"}});
  const int64_t rc = id(loja.emitir({{"tipo", "RC"},
                                     {"entidade_id", cliente},
                                     {"liquidar", {{{"documento_id", ft2}, {"valor", 500}}}},
                                     {"pagamentos", {L::pagamento("NU", 500)}}}));
  loja.chamar("documentos.anular", {{"id", rc}, {"motivo", "Erro do operador"}});
  loja.emitir({{"tipo", "RA"}, {"entidade_id", cliente}, {"valor", 3000}, {"pagamentos", {L::pagamento("NU", 3000)}}});
  loja.chamar("caixa.fechar", {{"valor_contado", 0}});

  auto c = loja.pool().obter();
  ASSERT_EQ(c.inteiro("SELECT credito_disponivel FROM documentos WHERE id = ?", {nc}), 1140 - 280 - 500 - 50 - 60);
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_EQ(r["saldos"], Json::array()) << r.dump();
  EXPECT_TRUE(r["ok"]) << r.dump();
}

// The direct edits that used to pass: each is refused and the chain still
// checks sound; with the signing guard dropped and signing turned off, the
// invoice that follows is signed all the same and the check names the
// missing guard.
TEST(Integridade, EdicoesDirectasRecusadasESerieSemAssinaturaEncontrada) {
  teste::LojaDeEmissao loja;
  const Json ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 100)}}});
  const int64_t ft_id = ft["documento"]["id"];
  const int64_t rc_id = loja.emitir({{"tipo", "RC"},
                                     {"entidade_id", loja.cliente},
                                     {"liquidar", {{{"documento_id", ft_id}, {"valor", 114000}}}},
                                     {"retencoes", {{{"codigo", "II"}}}},
                                     {"pagamentos", {L::pagamento("NU", 107500)}}})["documento"]["id"];
  const std::string id = std::to_string(rc_id);
  const std::vector<std::string> sqls = {
      "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FT'",
      "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'RC'",
      "UPDATE documento_retencoes SET valor = 1 WHERE documento_id = " + id,
      "DELETE FROM documento_retencoes WHERE documento_id = " + id,
      "UPDATE recibo_documentos SET valor = 1 WHERE recibo_id = " + id,
      "DELETE FROM recibo_documentos WHERE recibo_id = " + id,
  };
  auto gravado = [&] {
    auto c = loja.pool().obter();
    return Json::array({c.linhas("SELECT * FROM documento_retencoes"), c.linhas("SELECT * FROM recibo_documentos"),
                        c.linhas("SELECT codigo, assinado FROM tipos_documento")});
  };
  const Json antes = gravado();
  for (const auto& sql : sqls) EXPECT_THROW(loja.pool().obter().executar(sql), Erro) << sql;
  EXPECT_EQ(gravado(), antes);
  Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["resumo"], "2 documentos verificados: cadeia íntegra.");

  loja.pool().obter().executar_script(
      "DROP TRIGGER trg_tipo_assinado; UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FT';");
  const Json ft2 = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 1)}}});
  ASSERT_NE(ft2["documento"]["hash"], "");
  r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]);
  EXPECT_EQ(r["protecao"]["em_falta"], Json::array({"trg_tipo_assinado"}));
  Json serie_ft = nullptr;
  for (const Json& x : r["series"])
    if (x["tipo"] == "FT") serie_ft = x;
  ASSERT_FALSE(serie_ft.is_null()) << r.dump();
  EXPECT_EQ(serie_ft["documentos"], 2);
  EXPECT_EQ(serie_ft["erros"], Json::array());
}

// The issue's audit row against the document as it stands: a row written
// before the customer, currency, payments and source document were kept is
// compared on what it holds; a row that keeps them names each changed field.
TEST(RegistoEmissao, RegistoAntigoSoComparaOQueGuardaEONovoNomeiaCadaCampo) {
  using emissao::pagamento_do_registo;
  auto emitido = [] {
    emissao::RegistoDocumento r;
    r.id = 7;
    r.data_emissao = "2025-03-07";
    r.data_hora = "2025-03-07T10:15:00";
    r.total = r.total_liquido = 2280;
    r.linhas = "ab12";
    r.entidade_nif = "5000000001";
    r.entidade_nome = "Cliente Bom";
    r.entidade_localidade = "Luanda";
    r.moeda = "USD";
    r.cambio = 912.5;
    r.pagamentos.push_back(pagamento_do_registo("NU", 2280, "USD", 300, 912.5));
    r.doc_origem = "FR 2025/3";
    return r;
  };
  emissao::RegistoDocumento atual = emitido();
  atual.entidade_nif = "5000000009";
  atual.entidade_endereco = "Rua Torta, 3";
  atual.cambio = 1000;
  atual.pagamentos = Json::array({pagamento_do_registo("MB", 2280, std::nullopt, 0, 0)});
  atual.doc_origem.reset();

  const std::string antigo = R"({"data_emissao":"2025-03-07","data_hora":"2025-03-07T10:15:00",)"
                             R"("id":7,"linhas":"ab12","liquidacoes":[],"retencoes":[],"total":2280,)"
                             R"("total_iva":0,"total_liquido":2280,"total_retencao":0})";
  EXPECT_EQ(emissao::diferencas_do_emitido(atual, antigo), std::vector<std::string>{});
  EXPECT_EQ(emissao::diferencas_do_emitido(emitido(), emissao::texto_do_registo(emitido())),
            std::vector<std::string>{});
  EXPECT_EQ(emissao::diferencas_do_emitido(atual, emissao::texto_do_registo(emitido())),
            (std::vector<std::string>{
                "O NIF do cliente não é o emitido: «5000000001» no registo de auditoria, «5000000009» no documento. "
                "Foi alterado fora do Mercalo.",
                "A morada do cliente não é a emitida: nenhuma no registo de auditoria, «Rua Torta, 3» no documento. "
                "Foi alterada fora do Mercalo.",
                "O documento de origem não é o emitido: «FR 2025/3» no registo de auditoria, nenhum no documento. "
                "Foi alterado fora do Mercalo.",
                "O câmbio não é o emitido: 912.5 no registo de auditoria, 1000 no documento. Foi alterado fora do "
                "Mercalo.",
                "Os modos de pagamento não são os emitidos: NU 22,80 Kz (USD 3,00 a 912.5) no registo de auditoria, "
                "MB 22,80 Kz no documento. Foram alterados fora do Mercalo."}));
}

}  // namespace
}  // namespace mercalo
