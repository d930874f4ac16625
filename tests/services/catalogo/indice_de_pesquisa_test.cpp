// The articles' search index is derived data: whatever another client does
// to its tables, while the program runs or while it is stopped, a price
// change and a new article go through, searching finds the articles by
// their new names, the index made again is recorded (sealed, named by the
// check of the signature chain), and that record commits with the save.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "apoio/loja_de_teste.h"
#include "apoio/loja_reaberta.h"
#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "db/indice_de_pesquisa.h"
#include "db/migracoes.h"
#include "db/pool.h"

namespace mercalo {
namespace {

// What another client does to the index's tables, whether FTS5 then
// refuses the program's next write or search of an article (otherwise only
// the opening's look at the index finds it: a row taken out of the index
// goes unseen by a running program until then), and whether the program
// running meets it first (a table dropped while it runs is met first by the
// schema's guard, whose mend inside a call's transaction is its own to make
// good).
struct Estrago {
  const char* nome;
  const char* sql;
  bool recusado;
  bool a_andar = true;
};

const Estrago kEstragos[] = {
    {"versão alterada", "UPDATE artigos_pesquisa_config SET v = 99 WHERE k = 'version'", true},
    {"bytes ao acaso nos dados", "UPDATE artigos_pesquisa_data SET block = randomblob(length(block))", true},
    {"configuração apagada", "DELETE FROM artigos_pesquisa_config", true},
    {"linha dos totais apagada", "DELETE FROM artigos_pesquisa_data WHERE id = 1", true},
    {"artigo tirado do índice", "DELETE FROM artigos_pesquisa WHERE rowid = (SELECT max(rowid) FROM artigos_pesquisa)",
     false},
    {"tamanho de um artigo apagado",
     "DELETE FROM artigos_pesquisa_docsize WHERE id = (SELECT max(id) FROM artigos_pesquisa_docsize)", false},
    {"tabela do índice apagada", "DROP TABLE artigos_pesquisa", true, false},
    {"tabela dos termos apagada", "DROP TABLE artigos_pesquisa_idx", true, false},
};

// A plain client, as the sqlite3 shell is: FTS5's tables take its writes.
void estragar_como_outro_cliente(const std::string& base, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  char* erro = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "");
  sqlite3_free(erro);
  sqlite3_close(db);
}

int64_t refeitos(const db::Pool& pool) {
  return *pool.obter().inteiro("SELECT count(*) FROM auditoria WHERE acao = ? AND selo IS NOT NULL",
                               {db::kAcaoPesquisaRefeita});
}

std::vector<std::string> referencias(const Json& lista) {
  std::vector<std::string> r;
  for (const auto& l : lista) r.push_back(l["referencia"]);
  return r;
}

// A shop, or the same one started again: its articles saved and searched
// through the calls.
template <class Loja>
struct Catalogo {
  Loja& loja;

  Json chamar(const std::string& metodo, const Json& params) {
    const Json r = loja.chamar(metodo, params);
    EXPECT_FALSE(r.is_object() && r.contains("erro")) << metodo << ": " << r.dump();
    return r;
  }
  // Article 1, ARZ, and another.
  void semear() {
    const Json arroz = {{"referencia", "ARZ"}, {"descricao", "Arroz agulha"}, {"taxa_iva_id", 1}, {"preco1", 1000}};
    EXPECT_EQ(chamar("artigos.guardar", arroz)["id"], 1);
    chamar("artigos.guardar",
           {{"referencia", "FEJ"}, {"descricao", "Feijão manteiga"}, {"taxa_iva_id", 1}, {"preco1", 800}});
  }
  // A price change with a new name, and a new article.
  void guardar() {
    chamar("artigos.guardar", {{"id", 1}, {"referencia", "ARZ"}, {"descricao", "Arroz carolino"}, {"taxa_iva_id", 1},
                               {"preco1", 1250}});
    chamar("artigos.guardar",
           {{"referencia", "MAS"}, {"descricao", "Massa esparguete"}, {"taxa_iva_id", 1}, {"preco1", 500}});
  }
  std::vector<std::string> pesquisar(const std::string& q) {
    return referencias(chamar("artigos.listar", {{"q", q}}));
  }
  void conferir_pesquisa(const std::string& caso) {
    EXPECT_EQ(pesquisar("carolino"), std::vector<std::string>{"ARZ"}) << caso;
    EXPECT_EQ(pesquisar("agulha"), std::vector<std::string>{}) << caso;
    EXPECT_EQ(pesquisar("esparguete"), std::vector<std::string>{"MAS"}) << caso;
    EXPECT_EQ(pesquisar("manteiga"), std::vector<std::string>{"FEJ"}) << caso;
  }
};

TEST(IndiceDePesquisa, EstragadoComOProgramaAAndar) {
  for (const auto& e : kEstragos) {
    if (!e.recusado || !e.a_andar) continue;
    teste::LojaDeTeste loja;
    loja.entrar_como_admin();
    Catalogo<teste::LojaDeTeste> catalogo{loja};
    catalogo.semear();
    estragar_como_outro_cliente(loja.pool().caminho(), e.sql);
    catalogo.guardar();
    catalogo.conferir_pesquisa(e.nome);
    EXPECT_EQ(refeitos(loja.pool()), 1) << e.nome;
    EXPECT_EQ(loja.pool().obter().inteiro("SELECT preco1 FROM artigos WHERE id = 1"), 1250) << e.nome;
  }
}

TEST(IndiceDePesquisa, EstragadoComOProgramaParadoERefeitoAoAbrir) {
  for (const auto& e : kEstragos) {
    teste::PastaTemporaria pasta;
    const auto base = pasta / "doruna.db";
    {
      teste::LojaReaberta loja(base);
      Catalogo<teste::LojaReaberta>{loja}.semear();
    }
    estragar_como_outro_cliente(base.string(), e.sql);
    {
      teste::LojaReaberta loja(base);
      EXPECT_EQ(refeitos(loja.pool()), 1) << e.nome;
      Catalogo<teste::LojaReaberta> catalogo{loja};
      catalogo.guardar();
      catalogo.conferir_pesquisa(e.nome);
      // Named by the check as the program's object put back, never as one to put back.
      const Json r = loja.chamar("agt.verificarIntegridade");
      ASSERT_EQ(r["achados"].size(), 1u) << e.nome << ": " << r.dump();
      EXPECT_EQ(r["achados"][0]["tipo"], "OBJETO_REPOSTO") << e.nome;
      EXPECT_NE(r["achados"][0]["frase"].get<std::string>().find("artigos_pesquisa"), std::string::npos) << e.nome;
      EXPECT_GE(r["registados"]["por_reconhecer"], 1) << e.nome;  // the dashboard counts it
    }
    // Sound from then on: the next start makes nothing again.
    teste::LojaReaberta loja(base);
    EXPECT_EQ(refeitos(loja.pool()), 1) << e.nome;
    Catalogo<teste::LojaReaberta>{loja}.conferir_pesquisa(e.nome);
  }
}

// The index made again inside a transaction is undone with it, record and
// all: it is made again, once, by the save that commits.
TEST(IndiceDePesquisa, RefeitoComAEscritaQueConfirma) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  Catalogo<teste::LojaDeTeste> catalogo{loja};
  catalogo.semear();
  estragar_como_outro_cliente(loja.pool().caminho(), "DELETE FROM artigos_pesquisa_data WHERE id = 1");
  {
    auto tx = db::iniciar_transacao(loja.pool());
    tx.executar("UPDATE artigos SET descricao = 'Arroz basmati' WHERE id = 1");
    EXPECT_EQ(tx.inteiro("SELECT count(*) FROM auditoria WHERE acao = ?", {db::kAcaoPesquisaRefeita}), 1);
  }
  EXPECT_EQ(refeitos(loja.pool()), 0);
  EXPECT_EQ(loja.pool().obter().texto("SELECT descricao FROM artigos WHERE id = 1"), "Arroz agulha");
  catalogo.guardar();
  catalogo.conferir_pesquisa("depois de desfeito");
  EXPECT_EQ(refeitos(loja.pool()), 1);
}

// A write that fails for something else fails as it did, with SQLite's own
// words, and the index is left as it is.
TEST(IndiceDePesquisa, OutraFalhaNaoEDoIndice) {
  teste::LojaDeTeste loja;
  auto c = loja.pool().obter();
  try {
    c.executar("INSERT INTO config (chave, valor) VALUES ('malformado', json_extract('{', '$.a'))");
    ADD_FAILURE() << "a JSON malformado passou";
  } catch (const Erro& e) {
    EXPECT_EQ(e.causa(), "malformed JSON");
  }
  EXPECT_EQ(refeitos(loja.pool()), 0);
}

}  // namespace
}  // namespace mercalo
