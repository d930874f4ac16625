// The sealed record of the ledger: each migration leaves a sealed MIGRACAO
// row; the opening of a database of the release before the write barrier
// seals only what that release could have left unsealed, and nothing when the
// sealed record shows the upgrade already happened (a replay of it is named).
#include "db/registo_das_migracoes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <set>

#include "apoio/atualizacao_repetida_de_teste.h"
#include "apoio/base_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "auditoria/selo.h"
#include "core/cripto.h"
#include "core/texto.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/migracoes.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// The findings of an edited ledger without migration 94: shown applied by
// its sealed MIGRACAO row, or by a sealed row of a kind only a release with
// the barrier writes.
constexpr const char* kAplicada =
    "O registo das migrações foi alterado fora do Mercalo: não tem a migração 94, que o registo de auditoria mostra "
    "aplicada.";
constexpr const char* kJaRecebida =
    "O registo das migrações foi alterado fora do Mercalo: não tem a migração 94, mas o registo de auditoria mostra "
    "que a base de dados já a tinha recebido.";

// A file as an earlier release left it: the schema and ledger of the
// built-in migrations below `ate`, without any MIGRACAO row, and, when
// given, audit rows written and sealed by that release.
void base_anterior(const fs::path& caminho, int64_t ate, const std::vector<std::string>& acoes_seladas = {}) {
  std::set<int64_t> versoes;
  for (const auto& m : db::migracoes_embutidas())
    if (m.versao < ate) versoes.insert(m.versao);
  db::Conexao c(caminho.string());
  ASSERT_TRUE(db::criar_esquema_das_migracoes(c, versoes));
  for (const auto& m : db::migracoes_embutidas())
    if (versoes.count(m.versao))
      c.executar(
          "INSERT INTO _migracoes (version, description, success, checksum, execution_time) VALUES (?, ?, 1, ?, 0)",
          {m.versao, m.descricao, db::Blob{sha384(m.sql)}});
  if (acoes_seladas.empty()) return;
  c.executar_script("BEGIN IMMEDIATE");
  for (const auto& acao : acoes_seladas)
    c.executar("INSERT INTO auditoria (acao, detalhe) VALUES (?, 'da versão anterior')", {acao});
  auditoria::selar_na_transacao(c);
  c.executar_script("COMMIT");
}

int64_t contar(db::Executor& c, const std::string& sql, const std::vector<db::Parametro>& params = {}) {
  return c.inteiro(sql, params).value_or(-1);
}

// The ids of the audit rows of an action, in order.
std::vector<int64_t> ids_de(db::Executor& c, const std::string& acao) {
  std::vector<int64_t> r;
  auto st = c.consultar("SELECT id FROM auditoria WHERE acao = ? ORDER BY id", {acao});
  while (st.passo()) r.push_back(st.inteiro(0));
  return r;
}

TEST(RegistoDasMigracoes, CadaMigracaoDeixaUmaLinhaSeladaComASuaSoma) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  const Json esperado =
      c.linhas("SELECT version AS registo_id, hex(checksum) AS soma FROM _migracoes ORDER BY version");
  ASSERT_EQ(esperado.size(), db::migracoes_embutidas().size());
  const Json selado = c.linhas(
      "SELECT CAST(registo_id AS INTEGER) AS registo_id, upper(json_extract(depois, '$.checksum')) AS soma FROM "
      "auditoria WHERE acao = 'MIGRACAO' AND entidade = 'esquema' AND selo IS NOT NULL "
      "AND json_extract(depois, '$.versao') = CAST(registo_id AS INTEGER) ORDER BY CAST(registo_id AS INTEGER)");
  EXPECT_EQ(selado, esperado);
  const auditoria::Verificacao v = auditoria::verificar_cadeia(base.pool());
  EXPECT_EQ(v.conferidas, v.total);
  EXPECT_EQ(v.alheias, 0);
  // Opened again, nothing is recorded twice.
  const int64_t linhas = contar(c, "SELECT COUNT(*) FROM auditoria");
  db::Pool outra = auditoria::abrir_base_dados(base.caminho());
  EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM auditoria"), linhas);
}

// A database already past migration 94 when this release first opens it gets
// its record once, of the ledger as it stands.
TEST(RegistoDasMigracoes, BaseJaActualizadaRecebeORegistoUmaVez) {
  teste::PastaTemporaria pasta;
  const fs::path caminho = pasta / "doruna.db";
  base_anterior(caminho, db::versao_maxima() + 1);
  for (int vez = 0; vez < 2; ++vez) {
    db::Pool pool = auditoria::abrir_base_dados(caminho.string());
    auto c = pool.obter();
    EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM auditoria WHERE acao = 'MIGRACAO' AND selo IS NOT NULL"),
              int64_t(db::migracoes_embutidas().size()));
    EXPECT_EQ(contar(c, "SELECT COUNT(DISTINCT registo_id) FROM auditoria WHERE acao = 'MIGRACAO'"),
              int64_t(db::migracoes_embutidas().size()));
  }
}

// The rows a database of the release before the barrier holds unsealed
// after its last sealed one: those of the actions it wrote outside a
// transaction are sealed as it would have; any other is named. When the
// sealed record shows that a release with the barrier already opened the
// file, none is sealed, and the ledger's edit is recorded.
TEST(RegistoDasMigracoes, AberturaDaVersaoAnteriorSelaSoOQueEssaVersaoDeixava) {
  struct Caso {
    const char* nome;
    std::vector<std::string> seladas;  // by that release, or by one with the barrier
    std::set<std::string> seladas_ao_abrir;
    const char* achado;  // the MIGRACOES_ALTERADAS sentence, or none
  };
  const Caso casos[] = {
      {"da versão anterior", {"EMITIR"}, {"COPIA_SEGURANCA", "LOGIN"}, nullptr},
      {"já aberta por uma versão com a barreira", {"EMITIR", "ESQUEMA_ALHEIO"}, {}, kJaRecebida},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::PastaTemporaria pasta;
    const fs::path caminho = pasta / "doruna.db";
    base_anterior(caminho, 92, caso.seladas);
    teste::executar_sql_em(caminho,
                           "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES "
                           "('COPIA_SEGURANCA', 'Cópia automática', NULL), ('ANULAR', 'FR 2025/1: forjada', 1), "
                           "('LOGIN', NULL, 1)");
    db::Pool pool = auditoria::abrir_base_dados(caminho.string());
    auto c = pool.obter();
    std::vector<int64_t> nomeadas;
    for (const char* acao : {"COPIA_SEGURANCA", "ANULAR", "LOGIN"}) {
      const bool selada = contar(c, "SELECT COUNT(*) FROM auditoria WHERE acao = ? AND selo IS NOT NULL", {acao}) == 1;
      EXPECT_EQ(selada, caso.seladas_ao_abrir.count(acao) > 0) << acao;
      if (!selada) nomeadas.push_back(ids_de(c, acao).at(0));
    }
    std::sort(nomeadas.begin(), nomeadas.end());
    EXPECT_EQ(
        contar(c, "SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA' AND detalhe = ? AND selo IS NOT NULL",
               {auditoria::frase_das_linhas_alheias(nomeadas, int64_t(nomeadas.size()))}),
        1);
    EXPECT_EQ(c.linhas("SELECT detalhe FROM auditoria WHERE acao = 'MIGRACOES_ALTERADAS' AND selo IS NOT NULL"),
              caso.achado ? Json::array({{{"detalhe", caso.achado}}}) : Json::array());
  }
}

// The replay of the upgrade (migration 94's triggers dropped and its ledger
// row deleted, with a forged cancellation), on a file of this release and on
// one of a release with the barrier but before the sealed record: the
// forged row stays unsealed and is named, the edit of the ledger is recorded
// once, and migration 94 is back.
TEST(RegistoDasMigracoes, AtualizacaoRepetidaNaoSelaNadaEFicaRegistada) {
  struct Caso {
    const char* nome;
    bool com_registo_selado;
    const char* achado;
  };
  const Caso casos[] = {
      {"desta versão", true, kAplicada},
      {"de uma versão com a barreira, sem o registo selado", false, kJaRecebida},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::PastaTemporaria pasta;
    const fs::path caminho = pasta / "doruna.db";
    if (caso.com_registo_selado) {
      db::Pool p = auditoria::abrir_base_dados(caminho.string());
    } else {
      base_anterior(caminho, db::versao_maxima() + 1, {"ESQUEMA_ALHEIO"});
    }
    teste::executar_sql_em(caminho,
                           teste::sql_da_atualizacao_repetida("INSERT INTO auditoria (acao, detalhe, utilizador_id) "
                                                              "VALUES ('ANULAR', 'FR 2025/1: forjada', 1)"));
    const int64_t forjada = std::stoll(teste::texto_sql_em(caminho, "SELECT MAX(id) FROM auditoria"));
    for (int vez = 0; vez < 2; ++vez) {
      db::Pool pool = auditoria::abrir_base_dados(caminho.string());
      auto c = pool.obter();
      EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM auditoria WHERE id = ? AND selo IS NULL", {forjada}), 1);
      EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA' AND detalhe = ?",
                       {auditoria::frase_das_linhas_alheias({forjada}, 1)}),
                1);
      EXPECT_EQ(c.linhas("SELECT detalhe FROM auditoria WHERE acao = 'MIGRACOES_ALTERADAS' AND selo IS NOT NULL"),
                Json::array({{{"detalhe", caso.achado}}}))
          << "uma vez, não a cada arranque";
      EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM _migracoes WHERE version = ?", {db::kVersaoDaBarreiraGeral}), 1);
      for (const auto& g : teste::gatilhos_da_barreira_geral())
        EXPECT_EQ(contar(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?", {g}), 1) << g;
    }
  }
}

// The sentences that name the ledger: one per kind of edit, the versions
// named up to ten and the rest counted.
TEST(RegistoDasMigracoes, FrasesDoRegisto) {
  const auto& embutidas = db::migracoes_embutidas();
  auto linha = [](const db::MigracaoEmbutida& m) { return db::LinhaDoRegisto{m.versao, true, sha384(m.sql)}; };
  db::RegistoDasMigracoes inteiro;
  for (const auto& m : embutidas) {
    inteiro.linhas.push_back(linha(m));
    inteiro.selado.emplace_back(m.versao, para_hex(sha384(m.sql)));
  }
  EXPECT_FALSE(db::recusa_do_registo(inteiro));
  EXPECT_FALSE(db::desacordo_do_registo(inteiro));

  const std::string prefixo = "O registo das migrações foi alterado fora do Mercalo: ";
  struct Caso {
    const char* nome;
    std::function<void(db::RegistoDasMigracoes&)> editar;
    std::string recusa, desacordo;
  };
  const std::vector<Caso> casos = {
      {"soma alterada", [](auto& r) { r.linhas[4].soma = "x"; },
       prefixo + "tem a migração 5 com uma soma de controlo que não é a deste Mercalo.",
       prefixo + "tem a migração 5 com uma soma de controlo que não é a que o registo de auditoria mostra."},
      {"duas não concluídas", [](auto& r) { r.linhas[0].concluida = r.linhas[1].concluida = false; },
       prefixo + "tem as migrações 1 e 2 marcadas como não concluídas.", ""},
      {"versão que este Mercalo não tem",
       [](auto& r) {
         r.linhas.insert(r.linhas.begin() + 49, {60, true, "x"});
       },
       prefixo + "tem a migração 60, que este Mercalo não conhece.", ""},
      {"registo apagado", [](auto& r) { r.linhas.clear(); }, "",
       prefixo + "não tem as migrações 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 e mais " + std::to_string(embutidas.size() - 10) +
           ", que o registo de auditoria mostra aplicadas."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    db::RegistoDasMigracoes r = inteiro;
    caso.editar(r);
    const auto recusa = db::recusa_do_registo(r);
    EXPECT_EQ(recusa ? recusa->frase : "", caso.recusa);
    if (recusa) {
      EXPECT_NE(recusa->causa.find("migration "), std::string::npos) << recusa->causa;
    }
    EXPECT_EQ(db::desacordo_do_registo(r).value_or(""), caso.desacordo);
  }
}

}  // namespace
}  // namespace mercalo
