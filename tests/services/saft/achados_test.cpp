// The findings of the check of the signature chain as the user reads them:
// one advice per kind, true to it; counts agreeing with their nouns and
// amounts as the screens write them; a summary (and the audit row that keeps
// it) of bounded size however much was found.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "apoio/chaves_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "core/json.h"
#include "services/saft/integridade_achados.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;
using saft::TipoDeAchado;

// Keeps the order of the report and any repeated kind, so comparing the result with a case's list
// checks order and count as well as the names.
std::vector<std::string> tipos(const Json& r) {
  std::vector<std::string> t;
  for (const Json& a : r["achados"]) t.push_back(a["tipo"]);
  return t;
}

// What a technician's tool, or an intruder's, does to the shop's file beside
// the program.
void por_fora(L& loja, const std::string& sql) { teste::executar_sql_em(loja.pool().caminho(), sql); }

// Each kind of finding, made as it happens in a shop: the kinds the check
// then reports, and what the one advice of the first must say.
TEST(AchadosDaVerificacao, CadaTipoTemUmSoConselhoVerdadeiro) {
  // `preparar` is a plain function pointer, so the lambdas in the table can't capture anything;
  // whatever a case needs has to come from the shop passed to it.
  struct Caso {
    const char* nome;
    void (*preparar)(L&);
    // In the order the check reports them. The first entry is the one `conselho` is compared with,
    // so reordering a list changes which advice is tested.
    std::vector<std::string> tipos;
    const char* conselho;  // part of the first kind's advice
  } casos[] = {
      {"gatilho posto por fora", [](L& l) { por_fora(l, "CREATE TRIGGER zz_plantado AFTER UPDATE ON utilizadores "
                                                      "BEGIN SELECT 1; END;"); },
       {"OBJETO_ALHEIO"}, "nunca correu numa venda nem num documento, e não há nada a restaurar"},
      {"tabela criada por fora", [](L& l) { por_fora(l, "CREATE TABLE zz_notas (texto TEXT)"); },
       {"TABELA_ALHEIA"}, "não lê nem escreve uma tabela que não cria"},
      {"protecção apagada por fora", [](L& l) { por_fora(l, "DROP TRIGGER trg_serie_del"); },
       {"OBJETO_REPOSTO"}, "repô-lo tal como o cria"},
      {"tabela alterada por fora", [](L& l) { por_fora(l, "ALTER TABLE centros_custo ADD COLUMN zz TEXT"); },
       {"POR_REPOR"}, "Não restaure uma cópia de segurança por conta própria"},
      {"linha de auditoria escrita por fora",
       [](L& l) { por_fora(l, "INSERT INTO auditoria (acao, detalhe) VALUES ('ANULAR', 'FT 2025/1: engano')"); },
       {"AUDITORIA_ALHEIA"}, "ficam à vista, por selar"},
      {"linha selada mudada por fora",
       [](L& l) {
         // One script, two findings: the dropped trigger comes back as OBJETO_REPOSTO and the
         // edited row as AUDITORIA_QUEBRADA, reported first. The subquery needs a row already
         // sealed, which the loop's first check provides.
         por_fora(l, "DROP TRIGGER auditoria_nao_se_altera; UPDATE auditoria SET detalhe = 'mexido' "
                     "WHERE id = (SELECT MIN(id) FROM auditoria WHERE selo IS NOT NULL)");
       },
       {"AUDITORIA_QUEBRADA", "OBJETO_REPOSTO"}, "que é a prova, e contacte o suporte"},
      {"documento gravado por fora",
       [](L& l) {
         // The amounts agree with each other (1000 + 140 = 1140, all of it still open), so the row
         // raises DOCUMENTOS alone and no SALDOS beside it.
         l.pool().obter().executar(
             "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
             "entidade_nif, utilizador_id, total_liquido, total_iva, total, valor_pendente) VALUES ('FT', 'ZZ', 1, "
             "'FT ZZ/1', '2025-03-07', '2025-03-07T10:15:00', 'Consumidor Final', '999999999', 1, 1000, 140, 1140, "
             "1140)");
       },
       {"DOCUMENTOS"}, "Não os corrija nem os volte a emitir à mão"},
      {"chave posta por fora",
       [](L& l) {
         // The key goes in with no audit row to account for it, which is what the finding reports.
         l.pool().obter().executar("INSERT INTO agt_chaves (chave_publica, origem) VALUES (?, 'PRODUTOR')",
                                   {std::string(teste::kChave1024Publica)});
       },
       {"CHAVES_SEM_REGISTO"}, "podem ter sido forjados"},
      {"valor em aberto que não confere",
       [](L& l) {
         // The document is issued by the program itself, so its series stays in order and only the
         // open amount changed next is out of place.
         const Json ft = l.emitir({{"tipo", "FT"}, {"entidade_id", l.cliente}, {"linhas", {L::linha(l.arroz, 1)}}});
         l.pool().obter().executar("UPDATE documentos SET valor_pendente = valor_pendente + 300000 WHERE id = ?",
                                   {ft["documento"]["id"].get<int64_t>()});
       },
       {"SALDOS"}, "Confira cada um antes de receber, devolver ou fechar a caixa"},
      {"registo das migrações editado",
       [](L& l) {
         // The ledger itself isn't touched: the audit row alone raises the finding. It is written
         // through the shop's own pool, and the case expects no AUDITORIA_ALHEIA, unlike the row
         // written with `por_fora` above.
         l.pool().obter().executar(
             "INSERT INTO auditoria (acao, detalhe) VALUES ('MIGRACOES_ALTERADAS', 'A migração 12 foi apagada.')");
       },
       {"MIGRACOES_ALTERADAS"}, "Não actualize nem restaure o Mercalo"},
  };
  std::map<std::string, std::string> conselhos;  // by kind, across the cases
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // A new shop for each case, so the findings of one don't show up in the next.
    L loja;
    loja.chamar("agt.verificarIntegridade");  // seals what the setup wrote
    caso.preparar(loja);
    const Json r = loja.chamar("agt.verificarIntegridade");
    EXPECT_FALSE(r["ok"]);
    // Stops the test here when the kinds differ, because the next line reads the first finding and
    // the list could be empty.
    ASSERT_EQ(tipos(r), caso.tipos) << r["achados"].dump();
    EXPECT_NE(r["achados"][0]["conselho"].get<std::string>().find(caso.conselho), std::string::npos)
        << r["achados"][0]["conselho"];
    for (const Json& a : r["achados"]) {
      const std::string conselho = a["conselho"];
      // `emplace` leaves an entry already there as it is and returns it, so a kind met again is
      // compared with the advice it gave first. OBJETO_REPOSTO is such a kind: it comes from the
      // dropped trigger and again from the edited sealed row.
      EXPECT_EQ(conselhos.emplace(a["tipo"], conselho).first->second, conselho) << a["tipo"];
      EXPECT_EQ(r["resumo"].get<std::string>().find(conselho), std::string::npos) << "o resumo repete o conselho";
      EXPECT_NE(r["resumo"].get<std::string>().find(a["frase"].get<std::string>()), std::string::npos);
    }
  }
  // Ten kinds, ten different pieces of advice.
  std::set<std::string> diferentes;
  for (const auto& [tipo, conselho] : conselhos) diferentes.insert(conselho);
  // The ten cases list eleven findings, with OBJETO_REPOSTO twice. A case for a new kind has to
  // raise this number.
  EXPECT_EQ(conselhos.size(), 10u);
  // The set merges equal texts, so it comes out smaller than the map as soon as two kinds share
  // one advice.
  EXPECT_EQ(diferentes.size(), conselhos.size());
}

TEST(AchadosDaVerificacao, ContagensConcordamENomesLimitados) {
  // Five names is the most a sentence lists. With a count of 5 they are all written, the last
  // after "e"; with 1234 the same five are followed by the rest, 1234 - 5 = 1229.
  const std::vector<std::string> cinco = {"FT A", "FT B", "FR A", "NC A", "RC A"};
  struct Caso {
    saft::Achado achado;
    std::string frase;
  } casos[] = {
      {saft::achado_contado(TipoDeAchado::Saldos, 1), "1 saldo que não confere com os documentos."},
      {saft::achado_contado(TipoDeAchado::Saldos, 2), "2 saldos que não conferem com os documentos."},
      {saft::achado_contado(TipoDeAchado::Documentos, 1, {"FT A"}),
       "1 série com problemas nos documentos assinados: FT A."},
      {saft::achado_contado(TipoDeAchado::Documentos, 3, {"FT A", "FT B", "FR A"}),
       "3 séries com problemas nos documentos assinados: FT A, FT B e FR A."},
      {saft::achado_contado(TipoDeAchado::Documentos, 5, cinco),
       "5 séries com problemas nos documentos assinados: FT A, FT B, FR A, NC A e RC A."},
      {saft::achado_contado(TipoDeAchado::Documentos, 1234, cinco),
       "1\u00a0234 séries com problemas nos documentos assinados: FT A, FT B, FR A, NC A, RC A e mais 1\u00a0229."},
      {saft::achado_contado(TipoDeAchado::ChavesSemRegisto, 1, {"n.º 3 de agt_chaves (PRODUTOR)"}),
       "1 chave de assinatura sem registo na auditoria: n.º 3 de agt_chaves (PRODUTOR)."},
      {saft::achado_contado(TipoDeAchado::TabelaAlheia, 2, {"a tabela a", "a tabela b"}),
       "2 tabelas criadas na base de dados fora do Mercalo: a tabela a e a tabela b."},
  };
  for (const auto& c : casos) EXPECT_EQ(c.achado.frase, c.frase);
  EXPECT_EQ(saft::resumo_da_verificacao(1, true, {}), "1 documento verificado: cadeia íntegra.");
  // Zero takes the plural, and without the flag that the chain is whole the summary claims nothing
  // about it, even with no findings.
  EXPECT_EQ(saft::resumo_da_verificacao(0, false, {}), "0 documentos verificados.");
  // Picks its findings by position in the table above (one balance, one series), so moving those
  // rows changes the sentence expected here. They are joined in the order given.
  EXPECT_EQ(saft::resumo_da_verificacao(12000, false, {casos[0].achado, casos[2].achado}),
            "12\u00a0000 documentos verificados. 1 saldo que não confere com os documentos. 1 série com problemas "
            "nos documentos assinados: FT A.");
}

// The sentences of the money: the amounts as the screens write them, and
// "os valores não conferem" where only figures differ.
TEST(AchadosDaVerificacao, ValoresComoOEcraOsEscreve) {
  L loja;
  const Json ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}});
  // Amounts are held in hundredths: 1140 + 300000 = 301140, written 3 011,40 Kz, against the 11,40
  // Kz the documents leave.
  loja.pool().obter().executar("UPDATE documentos SET valor_pendente = valor_pendente + 300000 WHERE id = ?",
                               {ft["documento"]["id"].get<int64_t>()});
  const Json r = loja.chamar("agt.verificarIntegridade");
  // The next line reads the first balance, so the test ends here if there is none.
  ASSERT_EQ(r["saldos"].size(), 1u) << r.dump();
  EXPECT_EQ(r["saldos"][0]["problema"],
            "O valor em aberto é 3\u00a0011,40 Kz, mas o total do documento, menos os recibos, notas de crédito e "
            "regularizações em vigor que o liquidam, deixa 11,40 Kz (diferença 3\u00a0000,00 Kz). Os valores não "
            "conferem.");
  EXPECT_EQ(r["resumo"], "1 documento verificado. 1 saldo que não confere com os documentos.");
}

// 2 001 objects put in beside the program: the summary names five (each name
// cut to a readable length) and counts the rest; the audit row it leaves is
// the summary, as short.
TEST(AchadosDaVerificacao, ResumoLimitadoComDoisMilObjetos) {
  L loja;
  // Sorts right after zz_0000, since it begins with that whole name, and so falls among the five
  // names written, where the cut can be seen.
  const std::string longo = "zz_" + std::string(300, '0');
  std::string sql = "CREATE VIEW " + longo + " AS SELECT 1;";
  for (int i = 0; i < 2000; ++i) {
    char nome[16];
    // Padding to four digits makes the order of the names the order of the numbers. A name takes 8
    // bytes with its terminator, within the 16 of the buffer.
    std::snprintf(nome, sizeof nome, "zz_%04d", i);
    sql += std::string("CREATE VIEW ") + nome + " AS SELECT 1;";
  }
  por_fora(loja, sql);
  const Json r = loja.chamar("agt.verificarIntegridade");
  // The long name keeps 72 characters, "zz_" and 69 zeros, before the ellipsis. The 2000 numbered
  // views and the long one make 2001; less the five named, 1996 are left to count.
  const std::string frase =
      "2\u00a0001 objectos postos na base de dados fora do Mercalo e retirados: a vista zz_0000, a vista zz_" +
      std::string(69, '0') + "…, a vista zz_0001, a vista zz_0002, a vista zz_0003 e mais 1\u00a0996.";
  ASSERT_EQ(tipos(r), std::vector<std::string>{"OBJETO_ALHEIO"});
  EXPECT_EQ(r["achados"][0]["frase"], frase);
  EXPECT_EQ(r["resumo"], "0 documentos verificados. " + frase);
  // Only the sentence is shortened: the result still lists each object.
  EXPECT_EQ(r["protecao"]["alheios"].size(), 2001u);
  // The check writes this row itself; the highest id is the one left by the call above.
  const auto guardado = loja.pool().obter().texto(
      "SELECT detalhe FROM auditoria WHERE acao = 'VERIFICAR_INTEGRIDADE' ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(guardado, r["resumo"]);
  // Counts bytes, not characters, so accents, the ellipsis and the non-breaking spaces weigh more
  // than one each. A missing row would pass here as an empty text, but the comparison before it
  // fails in that case.
  EXPECT_LT(guardado.value_or("").size(), 400u);
}

}  // namespace
}  // namespace mercalo
