// The database itself refuses to change what is signed or sealed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "apoio/base_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"
#include "core/erro.h"
#include "db/escrita_do_programa.h"

namespace mercalo {
namespace {

// A signed invoice with one line, one payment and one withholding, a series
// that has issued it and the audit row of its issue; a signed receipt that
// settles it, issued too; an unsigned pro-forma with one line, one payment,
// one withholding and one settlement; one sealed audit row.
void preparar(db::Executor& c) {
  // The cases below address these rows by id: document 1 is signed, 2 has an empty hash, 5 is the
  // signed receipt, and audit row 1001 has a seal while 1002 has none. The amounts agree with each
  // other: 1000 plus 140 of tax gives 1140, 6.5% of 1000 gives 65, and 6.5% of 500 is 32.5, stored
  // as 33. The two EMITIR rows come last because a signed document takes no more lines, payments,
  // withholdings or settlements once its issue is recorded; moved up, they would make the
  // fixture's own inserts fail.
  c.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
    INSERT INTO series (id, tipo_codigo, serie, ultimo_numero, ultimo_hash) VALUES (1, 'FT', '2025', 1, 'HASH1');
    INSERT INTO series (id, tipo_codigo, serie) VALUES (2, 'FR', 'VAZIA');
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, total, hash)
      VALUES (1, 'FT', '2025', 1, 'FT 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, 'Consumidor Final',
              '999999999', 1, 1140, 'HASH1');
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, total, hash)
      VALUES (2, 'PP', '2025', 1, 'PP 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, 'Consumidor Final',
              '999999999', 1, 500, '');
    INSERT INTO documento_linhas (id, documento_id, linha, referencia, descricao, quantidade, preco_unitario,
                                  valor_liquido, valor_iva, total)
      VALUES (1, 1, 1, 'A1', 'Artigo', 1, 1000, 1000, 140, 1140);
    INSERT INTO documento_pagamentos (id, documento_id, modo_codigo, valor) VALUES (1, 1, 'NU', 1140);
    INSERT INTO documento_linhas (id, documento_id, linha, referencia, descricao, quantidade, preco_unitario,
                                  valor_liquido, valor_iva, total)
      VALUES (2, 2, 1, 'A2', 'Outro', 1, 500, 500, 0, 500);
    INSERT INTO documento_pagamentos (id, documento_id, modo_codigo, valor) VALUES (2, 2, 'NU', 500);
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, total, hash)
      VALUES (5, 'RC', '2025', 1, 'RC 2025/1', '2025-03-07', '2025-03-07T11:00:00', 1, 'Consumidor Final',
              '999999999', 1, 1140, 'HASH3');
    INSERT INTO recibo_documentos (id, recibo_id, documento_id, valor) VALUES (1, 5, 1, 1140);
    INSERT INTO recibo_documentos (id, recibo_id, documento_id, valor) VALUES (2, 2, 1, 500);
    INSERT INTO documento_retencoes (id, documento_id, codigo, descricao, percentagem, base, valor)
      VALUES (1, 1, 'II', 'Imposto Industrial', 6.5, 1000, 65);
    INSERT INTO documento_retencoes (id, documento_id, codigo, descricao, percentagem, base, valor)
      VALUES (2, 2, 'II', 'Imposto Industrial', 6.5, 500, 33);
    INSERT INTO auditoria (id, acao, detalhe, selo) VALUES (1001, 'LOGIN', 'x', 'SELO');
    INSERT INTO auditoria (id, acao, detalhe) VALUES (1002, 'LOGIN', 'y');
    INSERT INTO auditoria (id, acao, detalhe) VALUES (1003, 'EMITIR', 'FT 2025/1');
    INSERT INTO auditoria (id, acao, detalhe) VALUES (1004, 'EMITIR', 'RC 2025/1');
  )");
}

// The document tables and the types' signing flags as they stand.
Json documentos_gravados(db::Executor& c) {
  // Whole rows in a fixed order, so two calls compare equal only if no column changed and no row
  // came or went. Series and audit rows are not part of it: for cases on those tables the refusal
  // and its message are what is checked.
  return Json{{"documentos", c.linhas("SELECT * FROM documentos ORDER BY id")},
              {"linhas", c.linhas("SELECT * FROM documento_linhas ORDER BY id")},
              {"pagamentos", c.linhas("SELECT * FROM documento_pagamentos ORDER BY id")},
              {"retencoes", c.linhas("SELECT * FROM documento_retencoes ORDER BY id")},
              {"liquidacoes", c.linhas("SELECT * FROM recibo_documentos ORDER BY id")},
              {"tipos", c.linhas("SELECT codigo, assinado FROM tipos_documento ORDER BY codigo")}};
}

// Fourteen columns, to be matched by position in each VALUES that follows. The last three values
// are the ones the cases play with: total, hash (empty for an unsigned document) and the imported
// mark, 0 or 1.
constexpr const char* kColunasDoc =
    "(id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, entidade_nome, entidade_nif, "
    "utilizador_id, total, hash, importado)";
constexpr const char* kColunasLinha =
    "(id, documento_id, linha, referencia, descricao, quantidade, preco_unitario, valor_liquido, valor_iva, total)";

// One statement run against a fresh fixture, with the outcome expected of it. The text is a
// std::string because several cases join a column list to their VALUES.
struct Caso {
  // Also becomes the last part of the test's name, so it must be unique among the cases and hold
  // only characters GoogleTest accepts there: letters and digits, no spaces or accents.
  const char* nome;
  std::string sql;
  const char* mensagem;  // nullptr: the change is allowed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Caso.
// It makes a failure show the case's name instead of a dump of the struct's bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// Holds no state: each case builds its own database in the test body, so a statement that goes
// through in one case cannot affect another. The plain TEST(Protecao, ...) tests further down do
// not use this class.
class Protecao : public ::testing::TestWithParam<Caso> {};

// Takes one of two paths. An allowed change only has to run without an exception; a refused one
// has to fail with the exact sentence of the expected trigger and leave the document tables as
// they were before it.
TEST_P(Protecao, GatilhoRecusaOuDeixaPassar) {
  teste::BaseDeTeste base;
  // A connection of the program's own, outside the pool: each statement
  // meets the triggers as it is, and the audit rows the fixture leaves
  // unsealed stay so (the pool's connections seal what they write).
  db::Conexao c(base.caminho());
  preparar(c);
  // Inside an import run, so that a case writing an imported row meets the
  // guard it is about rather than the one that keeps imported rows to runs.
  teste::abrir_importacao_de_teste(c);
  const Caso& caso = GetParam();
  // The number of rows changed is not looked at here, so an allowed case must name an id that the
  // fixture really has: an UPDATE that matches no row would not throw either.
  if (!caso.mensagem) {
    EXPECT_NO_THROW(c.executar(caso.sql));
    return;
  }
  // Taken after the fixture and the import run are in place, so that the case's own statement is
  // all that lies between the two snapshots.
  const Json antes = documentos_gravados(c);
  try {
    c.executar(caso.sql);
    // FAIL returns from the test, so when the change is wrongly accepted the comparison of the
    // tables below is not reached and this message is the one reported.
    FAIL() << "devia ser recusado: " << caso.sql;
  } catch (const Erro& e) {
    // Type and full text are both compared. A statement stopped by something else, such as a
    // UNIQUE or NOT NULL constraint or a different trigger, therefore fails the test instead of
    // passing as a refusal.
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
    EXPECT_EQ(e.mensagem(), std::string("Erro de base de dados: ") + caso.mensagem);
  }
  // Matters most for the OR REPLACE cases: they remove the row they collide with as part of the
  // same statement, so a refusal has to bring that row back as well as keep the new one out.
  EXPECT_EQ(documentos_gravados(c), antes);
}

// The answer to INSERT OR REPLACE, whichever key collides: the id, the document number, or type,
// series and number together. The last of the replacement tests expects the same sentence on a
// plain SQLite connection.
const char* const kDocSubstituido =
    "Documento assinado: não pode ser substituído. Corrija com uma nota de crédito ou de débito.";
// The answer to UPDATE OR REPLACE as well as to a plain DELETE: the row in the way is deleted, and
// SQLite fires delete triggers for such a removal only when recursive triggers are on for the
// connection.
const char* const kDocApagado = "Documento assinado: não pode ser apagado. Anule-o com motivo.";

// Many refusals stand beside a near twin that passes, which marks where the guard ends. Setting
// total to 1 on document 1 is refused, but setting it to 1140, the value it has, is not: values
// are compared, not columns named. Series 1 may go from number 1 to 2 with a new hash, but may not
// change the hash while staying at 1. When adding a case, use the fixture's ids and copy the
// trigger's sentence exactly; the lambda at the end turns nome into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Casos, Protecao,
    ::testing::Values(
        Caso{"TotalDeAssinado", "UPDATE documentos SET total = 1 WHERE id = 1",
             "Documento assinado: os dados fiscais não podem ser alterados. Corrija com uma nota de crédito ou de "
             "débito."},
        Caso{"HashDeAssinado", "UPDATE documentos SET hash = 'outro' WHERE id = 1",
             "Documento assinado: os dados fiscais não podem ser alterados. Corrija com uma nota de crédito ou de "
             "débito."},
        Caso{"MesmoValorPassa", "UPDATE documentos SET total = 1140 WHERE id = 1", nullptr},
        Caso{"ObservacoesPassam", "UPDATE documentos SET observacoes = 'nota' WHERE id = 1", nullptr},
        Caso{"AnularSemRegistoDaAnulacao",
             "UPDATE documentos SET estado = 'A', motivo_anulacao = 'erro do operador' WHERE id = 1",
             "Um documento assinado só se anula pela anulação, com o motivo e o seu registo na auditoria."},
        Caso{"AnularNaoAssinadoPassa", "UPDATE documentos SET estado = 'A' WHERE id = 2", nullptr},
        Caso{"NaoAssinadoMuda", "UPDATE documentos SET total = 1 WHERE id = 2", nullptr},
        Caso{"ApagarAssinado", "DELETE FROM documentos WHERE id = 1",
             "Documento assinado: não pode ser apagado. Anule-o com motivo."},
        Caso{"ApagarNaoAssinado", "DELETE FROM documentos WHERE id = 2", nullptr},
        Caso{"LinhaAlterada", "UPDATE documento_linhas SET quantidade = 2 WHERE id = 1",
             "Linha de um documento assinado: não pode ser alterada."},
        Caso{"LinhaApagada", "DELETE FROM documento_linhas WHERE id = 1",
             "Linha de um documento assinado: não pode ser apagada."},
        Caso{"PagamentoAlterado", "UPDATE documento_pagamentos SET valor = 1 WHERE id = 1",
             "Pagamento de um documento assinado: não pode ser alterado."},
        Caso{"PagamentoApagado", "DELETE FROM documento_pagamentos WHERE id = 1",
             "Pagamento de um documento assinado: não pode ser apagado."},
        Caso{"SerieRecua", "UPDATE series SET ultimo_numero = 0 WHERE id = 1",
             "A numeração e a cadeia de assinaturas de uma série não podem recuar."},
        Caso{"SerieTrocaHash", "UPDATE series SET ultimo_hash = 'X' WHERE id = 1",
             "A numeração e a cadeia de assinaturas de uma série não podem recuar."},
        Caso{"SerieAvanca", "UPDATE series SET ultimo_numero = 2, ultimo_hash = 'HASH2' WHERE id = 1", nullptr},
        Caso{"SerieComDocumentosApagada", "DELETE FROM series WHERE id = 1",
             "Uma série com documentos não pode ser apagada."},
        Caso{"SerieVaziaApagada", "DELETE FROM series WHERE id = 2", nullptr},
        Caso{"VersaoDaChaveUmaVez", "UPDATE documentos SET hash_versao = '1' WHERE id = 1", nullptr},
        Caso{"AssinadoPassaAImportado", "UPDATE documentos SET importado = 1 WHERE id = 1",
             "Um documento emitido neste sistema não pode passar a importado."},
        Caso{"NaoAssinadoPassaAImportado", "UPDATE documentos SET importado = 1 WHERE id = 2",
             "Um documento emitido neste sistema não pode passar a importado."},
        Caso{"ImportadoMesmoValorPassa", "UPDATE documentos SET importado = 0 WHERE id = 1", nullptr},
        Caso{"AuditoriaApagada", "DELETE FROM auditoria WHERE id = 1002", "O registo de auditoria não se apaga."},
        Caso{"AuditoriaSeladaAlterada", "UPDATE auditoria SET detalhe = 'z' WHERE id = 1001",
             "O registo de auditoria não se altera."},
        Caso{"AuditoriaSeladaResselada", "UPDATE auditoria SET selo = 'OUTRO' WHERE id = 1001",
             "O registo de auditoria não se altera."},
        Caso{"AuditoriaNaoSeladaAlterada", "UPDATE auditoria SET detalhe = 'z' WHERE id = 1002",
             "O registo de auditoria não se altera."},
        Caso{"AuditoriaSelarPassa", "UPDATE auditoria SET selo = 'S2' WHERE id = 1002", nullptr},
        // INSERT OR REPLACE and UPDATE OR REPLACE delete the row they collide
        // with; none may take a row of a signed document, and a signed
        // document whose issue is over takes no new lines or payments.
        Caso{"TotalEHashForjados",
             std::string("INSERT OR REPLACE INTO documentos ") + kColunasDoc +
                 " VALUES (1, 'FT', '2025', 1, 'FT 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, "
                 "'Consumidor Final', '999999999', 1, 1, 'FORJADO', 0)",
             kDocSubstituido},
        Caso{"RemarcadoImportado",
             std::string("REPLACE INTO documentos ") + kColunasDoc +
                 " VALUES (1, 'FT', '2025', 1, 'FT 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, "
                 "'Consumidor Final', '999999999', 1, 1140, 'HASH1', 1)",
             kDocSubstituido},
        Caso{"PeloNumeroDoDocumento",
             std::string("INSERT OR REPLACE INTO documentos ") + kColunasDoc +
                 " VALUES (9, 'FR', 'X', 9, 'FT 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, "
                 "'Consumidor Final', '999999999', 1, 1, '', 0)",
             kDocSubstituido},
        Caso{"PelaSerieENumero",
             std::string("INSERT OR REPLACE INTO documentos ") + kColunasDoc +
                 " VALUES (9, 'FT', '2025', 1, 'OUTRO/1', '2025-03-07', '2025-03-07T10:00:00', 1, "
                 "'Consumidor Final', '999999999', 1, 1, '', 0)",
             kDocSubstituido},
        Caso{"UpdateOrReplacePeloId", "UPDATE OR REPLACE documentos SET id = 1 WHERE id = 2", kDocApagado},
        Caso{"UpdateOrReplacePeloNumero", "UPDATE OR REPLACE documentos SET numero_doc = 'FT 2025/1' WHERE id = 2",
             kDocApagado},
        Caso{"LinhaForjada",
             std::string("INSERT OR REPLACE INTO documento_linhas ") + kColunasLinha +
                 " VALUES (1, 1, 1, 'A1', 'Artigo', 1, 1, 1, 0, 1)",
             "Linha de um documento assinado: não pode ser substituída."},
        Caso{"LinhaLevadaParaOutro",
             std::string("REPLACE INTO documento_linhas ") + kColunasLinha +
                 " VALUES (1, 2, 1, 'A1', 'Artigo', 1, 1, 1, 0, 1)",
             "Linha de um documento assinado: não pode ser substituída."},
        Caso{"LinhaApagadaPorUpdateOrReplace", "UPDATE OR REPLACE documento_linhas SET id = 1 WHERE id = 2",
             "Linha de um documento assinado: não pode ser apagada."},
        Caso{"LinhaNovaEmEmitido",
             std::string("INSERT INTO documento_linhas ") + kColunasLinha +
                 " VALUES (9, 1, 2, 'A9', 'Mais', 1, 100, 100, 0, 100)",
             "Documento assinado: não pode receber linhas novas."},
        Caso{"LinhaMudadaParaAssinado", "UPDATE documento_linhas SET documento_id = 1 WHERE id = 2",
             "Documento assinado: não pode receber linhas novas."},
        Caso{"PagamentoForjado",
             "INSERT OR REPLACE INTO documento_pagamentos (id, documento_id, modo_codigo, valor) "
             "VALUES (1, 1, 'NU', 1)",
             "Pagamento de um documento assinado: não pode ser substituído."},
        Caso{"PagamentoApagadoPorUpdateOrReplace", "UPDATE OR REPLACE documento_pagamentos SET id = 1 WHERE id = 2",
             "Pagamento de um documento assinado: não pode ser apagado."},
        Caso{"PagamentoNovoEmEmitido",
             "INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (1, 'NU', 1)",
             "Documento assinado: não pode receber pagamentos novos."},
        Caso{"PagamentoMudadoParaAssinado", "UPDATE documento_pagamentos SET documento_id = 1 WHERE id = 2",
             "Documento assinado: não pode receber pagamentos novos."},
        // What a signed document withholds and settles is fixed like its lines.
        Caso{"RetencaoAlterada", "UPDATE documento_retencoes SET valor = 1 WHERE id = 1",
             "Retenção de um documento assinado: não pode ser alterada."},
        Caso{"RetencaoApagada", "DELETE FROM documento_retencoes WHERE id = 1",
             "Retenção de um documento assinado: não pode ser apagada."},
        Caso{"RetencaoForjada",
             "INSERT OR REPLACE INTO documento_retencoes (id, documento_id, codigo, descricao, percentagem, base, "
             "valor) VALUES (1, 1, 'II', 'Imposto Industrial', 6.5, 1000, 1)",
             "Retenção de um documento assinado: não pode ser substituída."},
        Caso{"RetencaoNovaEmEmitido",
             "INSERT INTO documento_retencoes (documento_id, codigo, descricao, percentagem, base, valor) "
             "VALUES (1, 'IRT', 'IRT', 6.5, 1000, 65)",
             "Documento assinado: não pode receber retenções novas."},
        Caso{"RetencaoMudadaParaAssinado", "UPDATE documento_retencoes SET documento_id = 1 WHERE id = 2",
             "Documento assinado: não pode receber retenções novas."},
        Caso{"RetencaoDeNaoAssinadoMuda", "UPDATE documento_retencoes SET valor = 1 WHERE id = 2", nullptr},
        Caso{"LiquidacaoAlterada", "UPDATE recibo_documentos SET valor = 1 WHERE id = 1",
             "Documento liquidado por um documento assinado: não pode ser alterado."},
        Caso{"LiquidacaoApagada", "DELETE FROM recibo_documentos WHERE id = 1",
             "Documento liquidado por um documento assinado: não pode ser apagado."},
        Caso{"LiquidacaoForjada",
             "INSERT OR REPLACE INTO recibo_documentos (id, recibo_id, documento_id, valor) VALUES (1, 5, 1, 1)",
             "Documento liquidado por um documento assinado: não pode ser substituído."},
        Caso{"LiquidacaoNovaEmEmitido", "INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES (5, 2, 1)",
             "Documento assinado: não pode liquidar documentos novos."},
        Caso{"LiquidacaoMudadaParaAssinado", "UPDATE recibo_documentos SET recibo_id = 5 WHERE id = 2",
             "Documento assinado: não pode liquidar documentos novos."},
        Caso{"LiquidacaoDeNaoAssinadoMuda", "UPDATE recibo_documentos SET valor = 1 WHERE id = 2", nullptr},
        // Signing stays on for a type that has signed documents.
        Caso{"AssinaturaDesligada", "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FT'",
             "Este tipo tem documentos assinados: a assinatura não pode ser desligada."},
        Caso{"AssinaturaTrocada", "UPDATE tipos_documento SET assinado = 2 WHERE codigo = 'RC'",
             "Este tipo tem documentos assinados: a assinatura não pode ser desligada."},
        // A type that must sign keeps signing before its first document too.
        Caso{"AssinaturaDesligadaSemAssinados", "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'ND'",
             "Os documentos deste tipo são sempre assinados: a assinatura não pode ser desligada."},
        Caso{"TipoSubstituidoPorOutroSemAssinatura",
             "INSERT OR REPLACE INTO tipos_documento (codigo, descricao, classe, assinado) VALUES ('GT', 'Guia', "
             "'TRANSPORTE', 0)",
             "Os documentos deste tipo são sempre assinados: a assinatura não pode ser desligada."},
        Caso{"CodigoDadoAOutroTipo", "UPDATE tipos_documento SET codigo = 'NE' WHERE codigo = 'ES'",
             "Os documentos deste tipo são sempre assinados: a assinatura não pode ser desligada."},
        Caso{"AssinaturaDesligadaNoutroTipo", "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FC'", nullptr},
        Caso{"AssinaturaLigada", "UPDATE tipos_documento SET assinado = 1 WHERE codigo = 'FC'", nullptr}),
    [](const auto& info) { return std::string(info.param.nome); });

// Covers the changes that are allowed once and then closed: cancelling a signed document and
// giving it a key version. Both need an earlier successful write, which the one-statement cases
// above have no room for.
TEST(Protecao, AnuladoNaoVoltaNemVersaoMuda) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // Runs outside any explicit transaction, so its rows are already in the file when the second
  // connection opens its own transaction below.
  preparar(c);
  // Cancelled as the cancellation does it, in one transaction: its audit
  // row, then the state with the reason.
  {
    // A second connection from the pool, beside c. SQLite allows one writer at a time, so c must
    // have no transaction open at this point.
    auto tx = db::iniciar_transacao(base.pool());
    // The detail is the document's number, a colon and the reason, with the same reason text as
    // the UPDATE that follows. This row has to come first: without it the same UPDATE is refused,
    // as the case AnularSemRegistoDaAnulacao shows.
    tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (1, 'ANULAR', 'FT 2025/1: erro do operador')");
    tx.executar("UPDATE documentos SET estado = 'A', motivo_anulacao = 'erro do operador' WHERE id = 1");
    // The fixture gives document 1 no key version, so this is the first one and is accepted, even
    // though the document has just been cancelled. Changing it to '2' is what must fail below.
    tx.executar("UPDATE documentos SET hash_versao = '1' WHERE id = 1");
    // The statements below run on c, another connection, which sees the cancelled state and the
    // key version only after this commit.
    tx.commit();
  }
  // The two do not depend on each other's order: each is refused, so the document is still
  // cancelled, with version '1', when the next one runs.
  struct {
    const char* sql;
    const char* msg;
  } casos[] = {
      {"UPDATE documentos SET estado = 'N' WHERE id = 1", "Um documento anulado não pode voltar a ficar válido."},
      {"UPDATE documentos SET hash_versao = '2' WHERE id = 1",
       "Documento assinado: a versão da chave não pode ser alterada."},
  };
  for (const auto& caso : casos) {
    try {
      c.executar(caso.sql);
      // ADD_FAILURE rather than FAIL, so that the loop goes on and the second statement is tried
      // even if the first was accepted.
      ADD_FAILURE() << caso.sql;
    } catch (const Erro& e) {
      // causa() is compared with the trigger's bare sentence; mensagem(), used in the
      // parameterised test, has "Erro de base de dados: " in front of it.
      EXPECT_EQ(e.causa(), caso.msg);
    }
  }
}

// Imported documents keep the old system's data and stay exempt; the mark
// itself cannot be put on a document issued here, which would lift every
// protection of its row.
TEST(Protecao, ImportadoIsentoMasNaoSeMarca) {
  // Follows one row, document 3, through its states in order: inserted as imported, changed
  // freely, its mark removed, and the mark then refused. Each step relies on the one before it.
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  preparar(c);
  // Rows marked as imported are accepted only during an import run, so this has to come before the
  // insert.
  teste::abrir_importacao_de_teste(c);
  // The hash is not empty, so apart from the mark this row looks just like a signed document; the
  // mark alone is what exempts it.
  c.executar(
      "INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, total, hash, importado) VALUES (3, 'FT', 'D', 1, 'FT D/1', '2019-01-02', "
      "'2019-01-02T09:00:00', 'Cliente', '999999999', 1, 500, 'ANTIGO', 1)");
  // Total and hash together, the very columns that are refused for document 1. The result 1 is the
  // number of rows changed, which shows that the UPDATE found its row.
  EXPECT_EQ(c.executar("UPDATE documentos SET total = 600, hash = 'OUTRO' WHERE id = 3"), 1);
  // Taking the mark off is allowed, and it narrows what may be done to the row: from here it is a
  // document with a hash and no exemption.
  EXPECT_EQ(c.executar("UPDATE documentos SET importado = 0 WHERE id = 3"), 1);
  try {
    // Refused although the row did come from an import and the run is still open: the rule is
    // about the step from 0 to 1, not about where the row came from.
    c.executar("UPDATE documentos SET importado = 1 WHERE id = 3");
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.causa(), "Um documento emitido neste sistema não pode passar a importado.");
  }
  // The ten protection rules keep their names; the mark has one of its own.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ('trg_doc_assinado_upd', "
                      "'trg_doc_anulado', 'trg_doc_assinado_del', 'trg_linha_assinada_upd', 'trg_linha_assinada_del', "
                      "'trg_pagamento_assinado_upd', 'trg_pagamento_assinado_del', 'trg_serie_recuar', "
                      "'trg_serie_del', 'trg_doc_hash_versao', 'trg_doc_importado')"),
            11);
}

// The issue stores the document already signed, then its lines and payments
// and last the EMITIR audit row, all in one transaction; unsigned and
// imported rows may still be replaced.
TEST(Substituicao, EmissaoEOutrasEscritasPassam) {
  // The counterpart of the refusals: the guards must leave room for the program's normal writes.
  // It goes through a complete issue, then the replacement of an unsigned document, then that of
  // an imported one.
  teste::BaseDeTeste base;
  {
    // The block ends the loan of this connection before the transaction below asks the pool for
    // one.
    auto c = base.pool().obter();
    preparar(c);
  }
  {
    auto tx = db::iniciar_transacao(base.pool());
    // Stored with its hash from the first statement, so the document counts as signed while its
    // lines are still to come. Number 2 follows the fixture's FT 2025/1.
    tx.executar(std::string("INSERT INTO documentos ") + kColunasDoc +
                " VALUES (3, 'FT', '2025', 2, 'FT 2025/2', '2025-03-07', '2025-03-07T11:00:00', 1, "
                "'Consumidor Final', '999999999', 1, 570, 'HASH2', 0)");
    // Accepted because no EMITIR row names FT 2025/2 yet. The same kind of insert into document 1,
    // whose issue is recorded, is the refused case LinhaNovaEmEmitido. The amounts add up: 500
    // plus 70 is 570, the document's total.
    tx.executar(std::string("INSERT INTO documento_linhas ") + kColunasLinha +
                " VALUES (3, 3, 1, 'A1', 'Artigo', 1, 500, 500, 70, 570)");
    // These two columns can still be filled in on a line of a signed document during its issue,
    // unlike the quantity in the case LinhaAlterada.
    tx.executar("UPDATE documento_linhas SET lote = 'L1', validade = '2026-01-01' WHERE id = 3");
    tx.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (3, 'NU', 570)");
    // Closes the issue: the detail is exactly the document's number, and from this row on the
    // document takes no more lines or payments. Written any earlier, it would make the inserts
    // above fail.
    tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (1, 'EMITIR', 'FT 2025/2')");
    tx.commit();
  }
  auto c = base.pool().obter();
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM documento_linhas WHERE documento_id = 3"), 1);
  // The same insert as in the transaction, apart from the amount, now refused because the issue is
  // over. Only the exception's type is checked here; the sentence is covered by
  // PagamentoNovoEmEmitido.
  EXPECT_THROW(c.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (3, 'NU', 1)"),
               Erro);

  // Collides with document 2 by id, by number and by series, and passes because the hash is empty;
  // the total goes from 500 to 700. The count is 1 because SQLite does not count the row that
  // REPLACE removes.
  EXPECT_EQ(c.executar(std::string("INSERT OR REPLACE INTO documentos ") + kColunasDoc +
                       " VALUES (2, 'PP', '2025', 1, 'PP 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, "
                       "'Consumidor Final', '999999999', 1, 700, '', 0)"),
            1);
  // Needed for the two writes below, which both carry the mark 1 in their last value.
  teste::abrir_importacao_de_teste(c);
  c.executar(std::string("INSERT INTO documentos ") + kColunasDoc +
             " VALUES (4, 'FT', 'D', 1, 'FT D/1', '2019-01-02', '2019-01-02T09:00:00', 1, 'Cliente', '999999999', 1, "
             "500, 'ANTIGO', 1)");
  // The hash 'ANTIGO' is not empty, yet the replacement passes thanks to the mark on the stored
  // row. With 0 there, as in document 1, it would be the refused case TotalEHashForjados.
  EXPECT_EQ(c.executar(std::string("INSERT OR REPLACE INTO documentos ") + kColunasDoc +
                       " VALUES (4, 'FT', 'D', 1, 'FT D/1', '2019-01-02', '2019-01-02T09:00:00', 1, 'Cliente', "
                       "'999999999', 1, 600, 'ANTIGO', 1)"),
            1);
  // The new total, 600 instead of 500, proves that the second row took the place of the first and
  // was not silently ignored.
  EXPECT_EQ(c.inteiro("SELECT total FROM documentos WHERE id = 4"), 600);
}

// Without recursive triggers (another program on the file, one that declares
// the program's own function to get past the barrier of its writes) the
// insert triggers alone still refuse the replacement.
TEST(Substituicao, RecusadaSemGatilhosRecursivos) {
  // Uses the SQLite API directly, because the program's own connections have recursive triggers on
  // and the delete trigger could then hide a gap in the insert trigger.
  teste::BaseDeTeste base;
  {
    auto c = base.pool().obter();
    preparar(c);
  }
  // SQLite opens connections with recursive triggers off, so the removal that REPLACE makes fires
  // no delete trigger here. The variable does not get in the way of db:: below: a name before ::
  // is looked up only among namespaces and types.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(base.caminho().c_str(), &db), SQLITE_OK);
  // Without this function the statement would already fail to prepare, with "no such function",
  // and the test would never reach the trigger it is about.
  ASSERT_EQ(db::declarar_escrita_do_programa(db), SQLITE_OK);
  int rc = sqlite3_exec(db,
                        "INSERT OR REPLACE INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, "
                        "data_hora, entidade_nome, entidade_nif, utilizador_id, total, hash) VALUES (1, 'FT', '2025', "
                        "1, 'FT 2025/1', '2025-03-07', '2025-03-07T10:00:00', 'X', '999999999', 1, 1, 'FORJADO')",
                        nullptr, nullptr, nullptr);
  // Copied into a string before the connection is closed: the text sqlite3_errmsg returns belongs
  // to the connection and must not be read afterwards.
  std::string msg = sqlite3_errmsg(db);
  sqlite3_close(db);
  // The code SQLite gives when a trigger raises an error. Together with the exact sentence it
  // tells this refusal from a failure of syntax or of locking.
  EXPECT_EQ(rc, SQLITE_CONSTRAINT);
  EXPECT_EQ(msg, kDocSubstituido);
  // Read back through the pool, on a different connection, to see what is really in the file: the
  // original hash and not 'FORJADO'.
  EXPECT_EQ(base.pool().obter().texto("SELECT hash FROM documentos WHERE id = 1"), "HASH1");
}

// Recursive triggers must not loop on the change-date triggers: two changes
// of the same row within one second.
TEST(Substituicao, DataDeAlteracaoSemCicloRecursivo) {
  // A trigger that writes the change date updates the very row that fired it, so with recursive
  // triggers on it could fire itself again until SQLite's depth limit turns the user's UPDATE into
  // an error.
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  int64_t artigo = c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id) VALUES ('R1', 'Arroz', 1)");
  // Two updates in a row usually fall in the same second, when the new date equals the stored one.
  // Each must report 1: the count covers the row of the statement itself, not what triggers write.
  for (const char* d : {"Arroz 1 kg", "Arroz 5 kg"})
    EXPECT_EQ(c.executar("UPDATE artigos SET descricao = ? WHERE id = ?", {d, artigo}), 1);
  // The same check on a second table, using entity 1, which a new test database already has.
  for (const char* n : {"Ana", "Bia"}) EXPECT_EQ(c.executar("UPDATE entidades SET nome = ? WHERE id = 1", {n}), 1);
  // A NULL date is turned into an empty string, so it fails here too: stopping the cycle must not
  // leave the article without its change date.
  EXPECT_FALSE(c.texto("SELECT alterado_em FROM artigos WHERE id = ?", {artigo}).value_or("").empty());
}

}  // namespace
}  // namespace mercalo
