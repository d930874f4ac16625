/*
 * Checks what the audit log records about a change, from the wording of single values to whole
 * rows. The first tests are tables over functions that need no database: masking, labels and
 * record ids. The Auditar tests pass a record's before and after states to auditar_chamada, or
 * write inside an open transaction, then read the newest row back. The before and after columns
 * are compared as JSON text, so key order and spacing count too.
 */
#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "auditoria/nomes.h"
#include "auditoria/registo.h"
#include "db/config.h"
#include "apoio/erro_de_teste.h"

namespace mercalo::auditoria {
namespace {

using teste::repetir;

// The field's name decides the masking, and numbers are masked like text. An image's size is about
// three quarters of its text, as in base64: 40000 characters give 30 KB, and a bare "data:" still
// counts as 1 KB. The limit of 2000 counts characters, not bytes, so a run of two-byte "é" is cut
// after the 2000th and never inside one.
TEST(ValorAuditado, MascarasImagensETextosLongos) {
  struct Caso {
    std::string campo;
    Json valor;
    Json esperado;
  } casos[] = {
      {"senha_hash", "x", "•••"},
      {"pin_hash", 1234, "•••"},
      {"fe.senha", "x", "•••"},
      {"config.web.token", "x", "•••"},
      {"TOTP_segredo", "x", "•••"},
      {"totp", "x", "•••"},
      {"tot", "x", "x"},
      {"totp_ultimo", 5, "•••"},
      {"copias.senha", "x", "•••"},
      {"nota", nullptr, nullptr},
      {"foto", "data:" + std::string(39995, 'A'), "(imagem, 30 KB)"},
      {"foto", "data", "data"},
      {"foto", "data:", "(imagem, 1 KB)"},
      {"descricao", std::string(2000, 'a'), std::string(2000, 'a')},
      {"descricao", std::string(2001, 'a'), std::string(2000, 'a') + "…"},
      {"descricao", repetir("é", 2001), repetir("é", 2000) + "…"},
      {"preco1", 1000, 1000},
  };
  for (const auto& c : casos) EXPECT_EQ(valor_auditado(c.campo, c.valor), c.esperado) << c.campo;
}

// A number after "preco" is set apart, but "preco" alone has no label and comes back as it is.
// Other unknown fields just have their underscores turned into spaces, and an unknown table keeps
// its name.
TEST(Nomes, RotulosEEntidades) {
  EXPECT_EQ(rotulo_do_campo("preco1"), "preço 1");
  EXPECT_EQ(rotulo_do_campo("preco12"), "preço 12");
  EXPECT_EQ(rotulo_do_campo("preco"), "preco");
  EXPECT_EQ(rotulo_do_campo("data_nascimento"), "data nascimento");
  EXPECT_EQ(rotulo_do_campo("senha_hash"), "senha");
  EXPECT_EQ(rotulo_do_campo("armazem_id"), "loja");
  EXPECT_EQ(nome_da_entidade("taxas_iva"), "Taxa de IVA");
  EXPECT_EQ(nome_da_entidade("outra_tabela"), "outra_tabela");
}

// Zero, blank text, booleans, null and arrays are no id. Trimming comes before the test for zero
// and covers Unicode spaces, so a "0" between no-break spaces is no id either. The largest
// unsigned 64-bit number must keep every digit, which a pass through a double or a signed integer
// would lose.
TEST(IdDoRegisto, TextoDoId) {
  struct Caso {
    Json valor;
    std::optional<std::string> esperado;
  } casos[] = {{"0", std::nullopt}, {" 0 ", std::nullopt}, {0, std::nullopt}, {" 12 ", "12"}, {12.5, "12.5"},
               {-3, "-3"},          {Json(18446744073709551615ull), "18446744073709551615"},
               {true, std::nullopt}, {nullptr, std::nullopt}, {Json::array({1}), std::nullopt}, {"", std::nullopt},
               {"\u00a012\u3000", "12"}, {"\u00a00\u00a0", std::nullopt}, {"\u2003", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(texto_do_id(c.valor), c.esperado) << c.valor.dump();
  EXPECT_EQ(id_do_registo({"moedas", "codigo", "codigo"}, {{"codigo", "usd"}}), "USD");
  // The ligature is one character that becomes two capitals, so upper-casing letter for letter
  // would not give "FFX".
  EXPECT_EQ(id_do_registo({"moedas", "codigo", "codigo"}, {{"codigo", "\u00a0ﬀx"}}), "FFX");  // full Unicode
  EXPECT_EQ(id_do_registo({"empresa", "id", ""}, Json::object()), "1");
  EXPECT_EQ(id_do_registo({"artigos"}, Json::array()), std::nullopt);
}

class Auditar : public ::testing::Test {
 protected:
  teste::BaseDeTeste base;
  EstadoApp estado{base.pool()};

  // Needs at least one row, as the result is dereferenced unchecked. `antes` and `depois` come
  // back as text, not as parsed JSON.
  Json ultima() {
    return *base.pool().obter().linha(
        "SELECT acao, detalhe, entidade, registo_id, antes, depois, utilizador_id, posto_id, origem, selo, data_hora "
        "FROM auditoria ORDER BY id DESC LIMIT 1");
  }
  // Leaves out the MIGRACAO rows, so a test can expect 0 before it has audited anything.
  int64_t linhas() { return *base.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao <> 'MIGRACAO'"); }
};

TEST_F(Auditar, ArtigoAlteradoMostraCamposMudados) {
  auto c = base.pool().obter();
  c.executar(
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1) VALUES (12, 'A12', 'Arroz', 1, 1000)");
  AlvoAuditoria alvo{"artigos"};
  // The snapshots have to be taken on either side of the UPDATE: the differences are worked out
  // from these two values. alterado_em changes as well, yet appears in neither column of the row.
  auto antes = instantaneo_registo(estado, alvo, "12");
  c.executar(
      "UPDATE artigos SET descricao = 'Arroz 1 kg', preco1 = 1100, alterado_em = '2030-01-01T00:00:00' WHERE id = 12");
  auto depois = instantaneo_registo(estado, alvo, "12");
  Sessao s;
  s.id = 4;
  definir_sessao(estado, s);
  auditar_chamada(estado, alvo, "12", antes, depois);
  Json r = ultima();
  EXPECT_EQ(r["acao"], "ALTERAR");
  EXPECT_EQ(r["detalhe"], "Artigo «Arroz 1 kg» (n.º 12): descrição, preço 1");
  EXPECT_EQ(r["antes"], R"({"descricao":"Arroz","preco1":1000})");
  EXPECT_EQ(r["depois"], R"({"descricao":"Arroz 1 kg","preco1":1100})");
  EXPECT_EQ(r["utilizador_id"], 4);
  EXPECT_EQ(r["posto_id"], 1);
  EXPECT_EQ(r["origem"], "local");
  EXPECT_EQ(r["data_hora"], "2025-03-07 10:15:00");
  EXPECT_FALSE(r["selo"].is_null());
}

// Both hashes mask to the same text, so the later one is marked "(novo)"; without it the row would
// show no difference.
TEST_F(Auditar, SenhaMudadaMascaradaComNovo) {
  Json antes = {{"id", 3}, {"login", "ana"}, {"senha_hash", "$argon2id$a"}};
  Json depois = {{"id", 3}, {"login", "ana"}, {"senha_hash", "$argon2id$b"}};
  auditar_chamada(estado, {"utilizadores"}, "3", antes, depois);
  Json r = ultima();
  EXPECT_EQ(r["antes"], R"({"senha_hash":"•••"})");
  // The delimiter j is needed because the text itself holds a parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(r["depois"], R"j({"senha_hash":"••• (novo)"})j");
  EXPECT_EQ(r["detalhe"], "Utilizador «ana» (n.º 3): senha");
}

// No earlier state means CRIAR. The id, the empty address, the zero balance and criado_em are left
// out of the recorded state.
TEST_F(Auditar, CriarEliminarEDesactivar) {
  Json ficha = {{"id", 7}, {"nome", "Loja"}, {"ativo", 1}, {"morada", ""}, {"saldo", 0}, {"criado_em", "x"}};
  auditar_chamada(estado, {"armazens"}, "7", std::nullopt, ficha);
  EXPECT_EQ(ultima()["acao"], "CRIAR");
  EXPECT_EQ(ultima()["depois"], R"({"ativo":1,"nome":"Loja"})");
  EXPECT_EQ(ultima()["detalhe"], "Armazém «Loja» (n.º 7)");
  // A deletion that leaves the record in place is recorded as DESACTIVAR; only when no later state
  // is given, as below, does it stay ELIMINAR.
  auditar_chamada(estado, {"armazens", "id", "id", "ELIMINAR"}, "7", ficha, ficha);
  EXPECT_EQ(ultima()["acao"], "DESACTIVAR");
  auditar_chamada(estado, {"armazens", "id", "id", "ELIMINAR"}, "7", ficha, std::nullopt);
  EXPECT_EQ(ultima()["acao"], "ELIMINAR");
  EXPECT_EQ(ultima()["antes"], R"({"ativo":1,"nome":"Loja"})");
  EXPECT_TRUE(ultima()["depois"].is_null());
}

// Equal states write no row unless the target names its action: ANULAR is recorded even with
// nothing to compare, and both columns stay null. A reason made of spaces counts as none.
TEST_F(Auditar, SemMudancaSoComAccaoFixa) {
  Json f = {{"id", 88}, {"numero_doc", "FR A/88"}, {"total", 5}, {"taxa", 1.0}};
  auditar_chamada(estado, {"documentos"}, "88", f, f);
  EXPECT_EQ(linhas(), 0);
  Json g = f;
  // The JSON library's own == takes 1.0 and 1 as equal, so the count of 1 below depends on a
  // comparison that also looks at the type.
  g["taxa"] = 1;  // an integer is never equal to a float
  auditar_chamada(estado, {"documentos"}, "88", f, g);
  EXPECT_EQ(linhas(), 1);
  auditar_chamada(estado, {"documentos", "id", "id", "ANULAR"}, "88", f, f, std::string("   "));
  Json r = ultima();
  EXPECT_EQ(r["acao"], "ANULAR");
  EXPECT_EQ(r["detalhe"], "Documento «FR A/88» (n.º 88)");
  EXPECT_TRUE(r["antes"].is_null());
  EXPECT_TRUE(r["depois"].is_null());
  auditar_chamada(estado, {"documentos", "id", "id", "ANULAR"}, "88", f, f, std::string("Erro no cliente"));
  EXPECT_EQ(ultima()["detalhe"], "Documento «FR A/88» (n.º 88) — motivo: Erro no cliente");
}

// With no id the snapshot covers the settings as a whole. Both calls compare against the same
// `antes`, so fe.ultimo_envio and auditoria.qualquer still differ in the second one, and their
// absence from its row shows they are filtered by name.
TEST_F(Auditar, ConfiguracoesIgnoramContabilidadeDoSistema) {
  AlvoAuditoria alvo{"config", "chave", ""};
  auto antes = instantaneo_registo(estado, alvo, std::nullopt);
  db::gravar_config(base.pool(), "fe.ultimo_envio", "2025-01-01");
  db::gravar_config(base.pool(), "auditoria.qualquer", "x");
  auditar_chamada(estado, alvo, std::nullopt, antes, instantaneo_registo(estado, alvo, std::nullopt));
  EXPECT_EQ(linhas(), 0);
  db::gravar_config(base.pool(), "fe.ativo", "1");
  db::gravar_config(base.pool(), "fe.senha", "mcs1:xyz");
  auditar_chamada(estado, alvo, std::nullopt, antes, instantaneo_registo(estado, alvo, std::nullopt));
  Json r = ultima();
  EXPECT_EQ(r["detalhe"], "Configurações: fe.ativo, fe.senha");
  EXPECT_TRUE(r["registo_id"].is_null());
  EXPECT_EQ(r["depois"], R"({"fe.ativo":"1","fe.senha":"•••"})");
}

// The first INSERT takes SQLite's write lock, so an audit row written through another connection
// would have to wait for this transaction. Passing tx writes it on the same one.
TEST_F(Auditar, DentroDaTransacaoDoServicoNaoEspera) {
  auto tx = db::iniciar_transacao(base.pool());
  tx.executar("INSERT INTO config (chave, valor) VALUES ('x.y', '1')");
  gravar_auditoria_tx(tx, linha_do_chamador(estado, "TESTE", "dentro"));
  // ultima() reads through the pool, so the row has to be committed before it can be seen there.
  tx.commit();
  EXPECT_EQ(ultima()["detalhe"], "dentro");
  EXPECT_FALSE(ultima()["selo"].is_null());  // sealed by the same transaction
}

}  // namespace
}  // namespace mercalo::auditoria
