#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "auditoria/selo.h"
#include "core/cripto.h"
#include "core/texto.h"
#include "db/config.h"

namespace mercalo::auditoria {
namespace {

// Recomputes the chain from the first row and checks every stored seal.
void conferir_cadeia_toda(db::Executor& c) {
  std::string anterior;
  auto st = c.consultar(std::string(kColunasSelo) + " ORDER BY id");
  while (st.passo()) {
    auto l = ler_linha_selada(st);
    ASSERT_TRUE(l.selo) << l.id;
    ASSERT_EQ(*l.selo, selo_da_linha(anterior, l)) << l.id;
    anterior = *l.selo;
  }
}

// The newest row of a new database: what its opening sealed (its MIGRACAO
// rows), the rows of a test coming after it.
struct Ultima {
  int64_t id = 0;
  std::string selo;
};
Ultima ultima_selada(db::Executor& c) {
  auto l = c.linha("SELECT id, selo FROM auditoria WHERE selo IS NOT NULL ORDER BY id DESC LIMIT 1");
  return l ? Ultima{(*l)["id"].get<int64_t>(), (*l)["selo"].get<std::string>()} : Ultima{};
}

TEST(Selo, NadaPorSelarNaoSelaNada) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  const auto linhas = c.inteiro("SELECT COUNT(*) FROM auditoria");
  const auto ponteiro = db::ler_config(c, "auditoria.ultimo_selo");
  EXPECT_EQ(selar_auditoria(base.pool()), 0);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria"), linhas);
  EXPECT_EQ(db::ler_config(c, "auditoria.ultimo_selo"), ponteiro);
  conferir_cadeia_toda(c);
}

TEST(Selo, LinhaSeguraAFormula) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  const Ultima antes = ultima_selada(c);
  const std::string id1 = std::to_string(antes.id + 1), id2 = std::to_string(antes.id + 2);
  c.executar("INSERT INTO auditoria (data_hora, acao, detalhe) VALUES ('2025-03-07 10:15:00', 'LOGIN', 'Entrou')");
  c.executar(
      "INSERT INTO auditoria (data_hora, utilizador_id, acao, detalhe, entidade, registo_id, antes, depois, posto_id, "
      "origem) VALUES ('2025-03-07 10:16:00', 5, 'ALTERAR', 'd', 'artigos', '12', '{\"a\":1}', '{\"a\":2}', 3, 'rede')");
  EXPECT_EQ(selar_auditoria(base.pool()), 0);  // each sealed as it was written
  const std::string us = "\x1f";
  std::string s1 = para_hex(sha256(antes.selo + us + id1 + us + "2025-03-07 10:15:00" + us + us + "LOGIN" + us +
                                   "Entrou" + us + us + us + us + us + us));
  std::string s2 = para_hex(sha256(s1 + us + id2 + us + "2025-03-07 10:16:00" + us + "5" + us + "ALTERAR" + us + "d" +
                                   us + "artigos" + us + "12" + us + "{\"a\":1}" + us + "{\"a\":2}" + us + "3" + us +
                                   "rede"));
  EXPECT_EQ(c.texto("SELECT selo FROM auditoria WHERE id = ?", {antes.id + 1}), s1);
  EXPECT_EQ(c.texto("SELECT selo FROM auditoria WHERE id = ?", {antes.id + 2}), s2);
  EXPECT_EQ(db::ler_config(c, "auditoria.ultimo_selo"), id2 + ":" + s2);
  EXPECT_EQ(selar_auditoria(base.pool()), 0);
}

TEST(Selo, AtrasoDe4500LinhasEmLotes) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  c.executar_script(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) "
      "INSERT INTO auditoria (acao, detalhe) SELECT 'EVENTO', 'linha ' || i FROM n");
  EXPECT_EQ(selar_auditoria(base.pool()), 4500);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
  conferir_cadeia_toda(c);
  const Ultima ultima = ultima_selada(c);
  EXPECT_EQ(db::ler_config(c, "auditoria.ultimo_selo"), std::to_string(ultima.id) + ":" + ultima.selo);
  EXPECT_EQ(selar_auditoria(base.pool()), 0);
}

TEST(Selo, LinhaApagadaForaDoProgramaDeixaQuebra) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  c.executar_script("INSERT INTO auditoria (acao) VALUES ('A'); INSERT INTO auditoria (acao) VALUES ('B');");
  selar_auditoria(base.pool());
  const int64_t b = ultima_selada(c).id;
  // Another tool drops the trigger and deletes the last sealed row.
  c.executar_script("DROP TRIGGER auditoria_nao_se_apaga; DELETE FROM auditoria WHERE acao = 'B';");
  // The next write finds the trigger gone (puts it back and records it) and
  // the last sealed row gone: both recorded and sealed with row C.
  c.executar("INSERT INTO auditoria (acao) VALUES ('C')");
  selar_auditoria(base.pool());
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'ESQUEMA_EM_FALTA' AND registo_id = "
                      "'auditoria_nao_se_apaga'"),
            1);
  auto quebra = c.linha("SELECT acao, detalhe, utilizador_id FROM auditoria WHERE acao = 'AUDITORIA_QUEBRA'");
  ASSERT_TRUE(quebra);
  EXPECT_EQ((*quebra)["detalhe"],
            "O registo de auditoria foi mexido fora do Mercalo: a linha n.º " + std::to_string(b) +
                ", a última selada, foi apagada ou alterada.");
  EXPECT_TRUE((*quebra)["utilizador_id"].is_null());
  conferir_cadeia_toda(c);  // chained to row A, the newest sealed row left
  EXPECT_EQ(selar_auditoria(base.pool()), 0);
}

// The pointer to the last sealed row is checked against the newest sealed
// row; when they differ, against the row it names. A seal changed or erased
// outside, or a pointer naming a row that is gone, leaves one break row; a
// pointer to an older row still intact, or none at all, leaves none. Every
// row ends sealed and the pointer names the newest.
TEST(Selo, PonteiroDoUltimoSelo) {
  struct Caso {
    const char* nome;
    const char* mexida;  // run on rows A, B, C once sealed
    std::string ponteiro;  // written over the pointer when not empty ("B:" gets row B's id and seal)
    int64_t quebras;
  };
  const Caso casos[] = {
      {"nada mexido", "", "", 0},
      {"selo da última alterado",
       "DROP TRIGGER auditoria_nao_se_altera; UPDATE auditoria SET selo = 'x' WHERE acao = 'C'", "", 1},
      {"selo da última apagado",
       "DROP TRIGGER auditoria_nao_se_altera; UPDATE auditoria SET selo = NULL WHERE acao = 'C'", "", 1},
      {"ponteiro para uma linha que não existe", "", "999999:abc", 1},
      {"ponteiro para uma linha antiga intacta", "", "B:", 0},
      {"ponteiro sem forma", "", "lixo", 0},
      {"sem ponteiro", "DELETE FROM config WHERE chave = 'auditoria.ultimo_selo'", "", 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::BaseDeTeste base;
    auto c = base.pool().obter();
    c.executar_script("INSERT INTO auditoria (acao) VALUES ('A'); INSERT INTO auditoria (acao) VALUES ('B'); "
                      "INSERT INTO auditoria (acao) VALUES ('C');");
    ASSERT_EQ(selar_auditoria(base.pool()), 3);
    if (*caso.mexida) c.executar_script(caso.mexida);
    if (caso.ponteiro == "B:")
      db::gravar_config(c, "auditoria.ultimo_selo",
                        *c.texto("SELECT id || ':' || selo FROM auditoria WHERE acao = 'B'"));
    else if (!caso.ponteiro.empty())
      db::gravar_config(c, "auditoria.ultimo_selo", caso.ponteiro);
    c.executar("INSERT INTO auditoria (acao) VALUES ('D')");
    selar_auditoria(base.pool());
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_QUEBRA'"), caso.quebras);
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
    auto ultima = c.linha("SELECT id, selo FROM auditoria ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(db::ler_config(c, "auditoria.ultimo_selo"),
              std::to_string((*ultima)["id"].get<int64_t>()) + ":" + (*ultima)["selo"].get<std::string>());
    EXPECT_EQ(selar_auditoria(base.pool()), 0);
  }
}

// A row is sealed by the transaction that adds it, before it commits; a row
// added outside any transaction, by the transaction of its own it is written in.
TEST(Selo, LinhaNovaSeladaAoConfirmarOuAoDevolver) {
  teste::BaseDeTeste base;
  const int64_t linhas = *base.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria");
  auto por_selar = [&] { return *base.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"); };
  {
    auto tx = db::iniciar_transacao(base.pool());
    tx.executar("INSERT INTO auditoria (acao) VALUES ('A')");
    tx.commit();
  }
  EXPECT_EQ(por_selar(), 0);
  {
    auto c = base.pool().obter();
    c.executar("INSERT INTO auditoria (acao) VALUES ('B')");
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
  }
  EXPECT_EQ(por_selar(), 0);
  {
    auto tx = db::iniciar_transacao(base.pool());
    tx.executar("INSERT INTO auditoria (acao) VALUES ('C')");
  }  // rolled back: nothing to seal, nothing left
  EXPECT_EQ(*base.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria"), linhas + 2);
  {
    auto c = base.pool().obter();
    conferir_cadeia_toda(c);
  }
  auto ultimo = base.pool().obter().texto("SELECT id || ':' || selo FROM auditoria WHERE acao = 'B'");
  EXPECT_EQ(db::ler_config(base.pool(), "auditoria.ultimo_selo"), *ultimo);
}

}  // namespace
}  // namespace mercalo::auditoria
