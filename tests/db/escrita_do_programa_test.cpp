// The fiscal record takes writes from the program's own connections only: a
// plain SQLite connection (the sqlite3 shell, another client) has every
// INSERT, UPDATE and DELETE on its tables refused, and may still read them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "apoio/base_de_teste.h"
#include "core/erro.h"

namespace mercalo {
// Named: the unity batches put this file beside others with their own fixtures.
namespace barreira {

constexpr const char* kRecusa = "O registo fiscal só pode ser alterado pelo Mercalo.";

// A user, an unsigned pro-forma (id 100) for the rows that hang on a
// document, and a regularisation of the customer's account (id 100).
void preparar(db::Executor& c) {
  c.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, total, hash)
      VALUES (100, 'PP', '2025', 1, 'PP 2025/1', '2025-03-07', '2025-03-07T10:00:00', 1, 'Consumidor Final',
              '999999999', 1, 500, '');
    INSERT INTO cc_regularizacoes (id, data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id)
      VALUES (100, '2025-03-07', '2025-03-07T10:00:00', 1, 'CREDITO', 500, 'Acerto', 1);
  )");
}

// One table of the fiscal record: a row written, changed and deleted, the
// count of the row the three touch, and what the program's delete meets (""
// when it goes through).
struct Tabela {
  const char* nome;
  const char* inserir;
  const char* alterar;
  const char* apagar;
  const char* contar;
  const char* apagar_pelo_programa = "";
};

const std::vector<Tabela>& tabelas() {
  static const std::vector<Tabela> t = {
      {"documentos",
       "INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
       "entidade_nome, entidade_nif, utilizador_id, total, hash) VALUES (101, 'PP', '2025', 2, 'PP 2025/2', "
       "'2025-03-07', '2025-03-07T11:00:00', 1, 'Consumidor Final', '999999999', 1, 700, '')",
       "UPDATE documentos SET total = 1 WHERE id = 101", "DELETE FROM documentos WHERE id = 101",
       "SELECT COUNT(*) FROM documentos WHERE id = 101 AND total = 700"},
      {"documento_linhas",
       "INSERT INTO documento_linhas (id, documento_id, linha, referencia, descricao, quantidade, preco_unitario, "
       "valor_liquido, valor_iva, total) VALUES (7, 100, 1, 'A1', 'Artigo', 1, 500, 500, 0, 500)",
       "UPDATE documento_linhas SET quantidade = 9 WHERE id = 7", "DELETE FROM documento_linhas WHERE id = 7",
       "SELECT COUNT(*) FROM documento_linhas WHERE id = 7 AND quantidade = 1"},
      {"documento_pagamentos",
       "INSERT INTO documento_pagamentos (id, documento_id, modo_codigo, valor) VALUES (7, 100, 'NU', 500)",
       "UPDATE documento_pagamentos SET valor = 1 WHERE id = 7", "DELETE FROM documento_pagamentos WHERE id = 7",
       "SELECT COUNT(*) FROM documento_pagamentos WHERE id = 7 AND valor = 500"},
      {"documento_retencoes",
       "INSERT INTO documento_retencoes (id, documento_id, codigo, descricao, percentagem, base, valor) "
       "VALUES (7, 100, 'II', 'Imposto Industrial', 6.5, 500, 33)",
       "UPDATE documento_retencoes SET valor = 1 WHERE id = 7", "DELETE FROM documento_retencoes WHERE id = 7",
       "SELECT COUNT(*) FROM documento_retencoes WHERE id = 7 AND valor = 33"},
      {"recibo_documentos",
       "INSERT INTO recibo_documentos (id, recibo_id, documento_id, valor) VALUES (7, 100, 100, 500)",
       "UPDATE recibo_documentos SET valor = 1 WHERE id = 7", "DELETE FROM recibo_documentos WHERE id = 7",
       "SELECT COUNT(*) FROM recibo_documentos WHERE id = 7 AND valor = 500"},
      {"credito_utilizacoes",
       "INSERT INTO credito_utilizacoes (id, documento_id, credito_id, valor) VALUES (7, 100, 100, 500)",
       "UPDATE credito_utilizacoes SET valor = 1 WHERE id = 7", "DELETE FROM credito_utilizacoes WHERE id = 7",
       "SELECT COUNT(*) FROM credito_utilizacoes WHERE id = 7 AND valor = 500"},
      {"credito_devolucoes",
       "INSERT INTO credito_devolucoes (id, credito_id, valor, data) VALUES (7, 100, 500, '2025-03-07')",
       "UPDATE credito_devolucoes SET valor = 1 WHERE id = 7", "DELETE FROM credito_devolucoes WHERE id = 7",
       "SELECT COUNT(*) FROM credito_devolucoes WHERE id = 7 AND valor = 500"},
      {"cc_regularizacoes",
       "INSERT INTO cc_regularizacoes (id, data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id) "
       "VALUES (7, '2025-03-07', '2025-03-07T11:00:00', 1, 'DEBITO', 500, 'Acerto', 1)",
       "UPDATE cc_regularizacoes SET anulado = 1 WHERE id = 7", "DELETE FROM cc_regularizacoes WHERE id = 7",
       "SELECT COUNT(*) FROM cc_regularizacoes WHERE id = 7 AND anulado = 0"},
      {"cc_regularizacao_docs",
       "INSERT INTO cc_regularizacao_docs (regularizacao_id, documento_id, valor) VALUES (100, 100, 500)",
       "UPDATE cc_regularizacao_docs SET valor = 1 WHERE regularizacao_id = 100",
       "DELETE FROM cc_regularizacao_docs WHERE regularizacao_id = 100",
       "SELECT COUNT(*) FROM cc_regularizacao_docs WHERE regularizacao_id = 100 AND valor = 500"},
      {"series", "INSERT INTO series (id, tipo_codigo, serie) VALUES (7, 'FT', 'NOVA')",
       "UPDATE series SET data_ultimo = '2020-01-01' WHERE id = 7", "DELETE FROM series WHERE id = 7",
       "SELECT COUNT(*) FROM series WHERE id = 7 AND data_ultimo IS NULL"},
      {"tipos_documento",
       "INSERT INTO tipos_documento (codigo, descricao, classe, assinado) VALUES ('XX', 'Interno', 'OUTRO', 0)",
       "UPDATE tipos_documento SET descricao = 'Outro' WHERE codigo = 'XX'",
       "DELETE FROM tipos_documento WHERE codigo = 'XX'",
       "SELECT COUNT(*) FROM tipos_documento WHERE codigo = 'XX' AND descricao = 'Interno'"},
      {"taxas_iva", "INSERT INTO taxas_iva (id, codigo, descricao, percentagem) VALUES (7, 'OUT', 'IVA 2%', 2)",
       "UPDATE taxas_iva SET codigo = 'ISE' WHERE id = 7", "DELETE FROM taxas_iva WHERE id = 7",
       "SELECT COUNT(*) FROM taxas_iva WHERE id = 7 AND codigo = 'OUT'"},
      {"motivos_isencao", "INSERT INTO motivos_isencao (codigo, descricao) VALUES ('M98', 'Outro motivo')",
       "UPDATE motivos_isencao SET descricao = 'Mudado' WHERE codigo = 'M98'",
       "DELETE FROM motivos_isencao WHERE codigo = 'M98'",
       "SELECT COUNT(*) FROM motivos_isencao WHERE codigo = 'M98' AND descricao = 'Outro motivo'"},
      {"importacoes",
       "INSERT INTO importacoes (id, data_hora, origem, relatorio) VALUES (7, '2025-03-07T10:00:00', 'teste', '{}')",
       "UPDATE importacoes SET em_curso = 1 WHERE id = 7", "DELETE FROM importacoes WHERE id = 7",
       "SELECT COUNT(*) FROM importacoes WHERE id = 7 AND em_curso = 0"},
      {"agt_chaves", "INSERT INTO agt_chaves (id, chave_publica, origem) VALUES (7, 'CHAVE', 'PRODUTOR')",
       "UPDATE agt_chaves SET chave_publica = 'OUTRA' WHERE id = 7", "DELETE FROM agt_chaves WHERE id = 7",
       "SELECT COUNT(*) FROM agt_chaves WHERE id = 7 AND chave_publica = 'CHAVE'"},
      {"fe_envios", "INSERT INTO fe_envios (id, documento_id, estado) VALUES (7, 100, 'ENVIADO')",
       "UPDATE fe_envios SET estado = 'INVALIDO' WHERE id = 7", "DELETE FROM fe_envios WHERE id = 7",
       "SELECT COUNT(*) FROM fe_envios WHERE id = 7 AND estado = 'ENVIADO'"},
      // The program itself never deletes from the audit log, and changes a
      // row only to seal it.
      {"auditoria", "INSERT INTO auditoria (id, acao, detalhe) VALUES (7007, 'LOGIN', 'ana')",
       "UPDATE auditoria SET selo = 'SELO' WHERE id = 7007", "DELETE FROM auditoria WHERE id = 7007",
       "SELECT COUNT(*) FROM auditoria WHERE id = 7007 AND selo IS NULL",
       "O registo de auditoria não se apaga."},
  };
  return t;
}

// A connection as another client opens the file, optionally with a function
// of the program's name that gives 0 (a client that imitates it badly).
class Cliente {
 public:
  Cliente(const std::string& caminho, bool com_funcao_falsa) {
    EXPECT_EQ(sqlite3_open(caminho.c_str(), &db_), SQLITE_OK);
    if (com_funcao_falsa)
      sqlite3_create_function_v2(
          db_, "escrita_do_programa", 0, SQLITE_UTF8, nullptr,
          [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr, nullptr, nullptr);
  }
  ~Cliente() { sqlite3_close(db_); }
  // SQLite's refusal, or "" when the statement went through.
  std::string executar(const std::string& sql) {
    char* erro = nullptr;
    std::string recusa;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) recusa = erro ? erro : "?";
    sqlite3_free(erro);
    return recusa;
  }
  std::string ler(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string r;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return r;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(EscritaDoPrograma, SoOProgramaEscreveNoRegistoFiscal) {
  teste::BaseDeTeste base;
  // A connection of the program's own, outside the pool, whose writes meet
  // the barrier as they are: the audit row it adds stays unsealed until it
  // seals it (the pool's connections seal what they write).
  db::Conexao c(base.caminho());
  preparar(c);
  for (const Tabela& t : tabelas()) {
    SCOPED_TRACE(t.nome);
    EXPECT_EQ(c.executar(t.inserir), 1);
    for (bool falsa : {false, true}) {
      Cliente cliente(base.caminho(), falsa);
      // Without the function SQLite cannot prepare the statement; with one
      // that gives anything but 1, the trigger refuses.
      const std::string recusa = falsa ? kRecusa : "no such function: escrita_do_programa";
      for (const char* sql : {t.inserir, t.alterar, t.apagar})
        EXPECT_NE(cliente.executar(sql).find(recusa), std::string::npos) << sql;
      EXPECT_EQ(cliente.ler(t.contar), "1") << "a leitura ficou fechada ou a linha mudou";
    }
    EXPECT_EQ(c.executar(t.alterar), 1);
    try {
      EXPECT_EQ(c.executar(t.apagar), 1);
      EXPECT_EQ(t.apagar_pelo_programa, std::string());
    } catch (const Erro& e) {
      EXPECT_NE(e.mensagem().find(t.apagar_pelo_programa), std::string::npos) << e.mensagem();
      EXPECT_NE(std::string(t.apagar_pelo_programa), "") << e.mensagem();
    }
  }
}

// Every table the schema puts behind the barrier is in the cases above, with
// its three triggers, and only those tables.
TEST(EscritaDoPrograma, AsTabelasDoRegistoFiscalSaoAsDaBarreira) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  std::set<std::string> gatilhos, esperados;
  // Every table has the barrier (guarda_da_base_test); these keep the fiscal record's sentence.
  auto st = c.consultar("SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE ?",
                        {std::string("%escrita_do_programa()%") + kRecusa + "%"});
  while (st.passo()) gatilhos.insert(st.texto(1) + ": " + st.texto(0));
  for (const Tabela& t : tabelas())
    for (const char* op : {"ins", "upd", "del"})
      esperados.insert(std::string(t.nome) + ": trg_programa_" + t.nome + "_" + op);
  EXPECT_EQ(gatilhos, esperados);
}

}  // namespace barreira
}  // namespace mercalo
