// A start stopped at any instant (a power cut, the window closed) comes back
// clean at the next: the first start of a new data folder, and the upgrade
// of a shop of each schema the project has shipped, each stopped after every
// step its opening commits (each is a transaction of its own, so a stop at
// any other instant leaves the file as the step before it did). The next
// start reaches the wizard or the shop as it was, records nothing, and the
// check reads "cadeia íntegra"; the copy taken before the upgrade restores
// over the upgraded shop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "apoio/integridade_de_teste.h"
#include "apoio/loja_reaberta.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "auditoria/selo.h"
#include "db/conexao.h"
#include "db/migracoes.h"
#include "lib/restauro.h"
#include "segredos/chave_mestra.h"
#include "services/copias/copias.h"
#include "services/copias/restauro_pedido.h"
#include "services/sistema/setup.h"
#include "state/estado.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// The file as an opening left it after each step it committed, in order:
// what a stop right after that step leaves (a copy of the file's committed
// state, taken there by another connection); only of the steps `tirar`
// takes, when given (the others' paths empty).
std::vector<fs::path> paragens(const fs::path& base, const std::function<bool(size_t passo)>& tirar = {}) {
  std::vector<fs::path> r;
  auditoria::abrir_base_dados(base.string(), [&] {
    const size_t passo = r.size();
    r.emplace_back();
    if (tirar && !tirar(passo)) return;
    r.back() = base.parent_path() / ("paragem-" + std::to_string(passo) + ".db");
    teste::executar_sql_em(base, "VACUUM INTO '" + r.back().string() + "'");
  });
  return r;
}

// Nothing recorded: no finding of any kind in the audit log, whose chain is
// whole and sealed to its end, and every migration in the ledger.
void esperar_nada_registado(const db::Pool& pool) {
  auto c = pool.obter();
  EXPECT_EQ(c.linhas("SELECT id, acao, detalhe FROM auditoria WHERE acao IN ('AUDITORIA_ALHEIA', 'AUDITORIA_QUEBRA', "
                     "'MIGRACOES_ALTERADAS', 'ESQUEMA_ALHEIO', 'ESQUEMA_EM_FALTA', 'ESQUEMA_ALTERADO')"),
            Json::array());
  const auditoria::Verificacao v = auditoria::verificar_cadeia(pool);
  EXPECT_EQ(v.conferidas, v.total);
  EXPECT_EQ(v.alheias, 0) << v.linhas_alheias.dump();
  EXPECT_EQ(v.quebras, 0);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM _migracoes WHERE success = 1"),
            int64_t(db::migracoes_embutidas().size()));
}

// ---- Files as earlier releases left them --------------------------------

// Migrations of this release's scripts applied as an earlier release applied
// them: each in its transaction with its ledger row, nothing recorded or
// sealed with it.
void aplicar_como_antes(const fs::path& base, const std::set<int64_t>& versoes) {
  db::Conexao c(base.string());
  for (const auto& m : db::migracoes_embutidas())
    if (versoes.count(m.versao)) db::aplicar_migracao(c, m, false, nullptr);
}

// Runs `escrever` in a transaction that seals, before its commit, every row
// after the last sealed one: as the releases before the write barrier did.
void selado_como_antes(const fs::path& base, const std::function<void(db::Executor&)>& escrever = {}) {
  db::Conexao c(base.string());
  c.executar_script("BEGIN IMMEDIATE");
  if (escrever) escrever(c);
  auditoria::selar_na_transacao(c, [](const auditoria::LinhaSelada&) { return true; });
  c.executar_script("COMMIT");
}

// A document's submission to the AGT, in the state the release of schema 93
// gave it, with its FE_ESTADO row.
std::function<void(db::Executor&)> enviado_a_agt(const std::string& numero_doc) {
  return [numero_doc](db::Executor& tx) {
    tx.executar(
        "INSERT INTO fe_envios (documento_id, estado, request_id, ambiente) "
        "SELECT id, 'VALIDO', 'req-1', 'HML' FROM documentos WHERE numero_doc = ?",
        {numero_doc});
    tx.executar(
        "INSERT INTO auditoria (acao, detalhe, entidade, registo_id, depois, origem) "
        "SELECT 'FE_ESTADO', numero_doc, 'fe_envios', CAST(id AS TEXT), "
        "json_object('estado', 'VALIDO', 'request_id', 'req-1'), 'local' FROM documentos WHERE numero_doc = ?",
        {numero_doc});
  };
}

// A sign-in those releases wrote outside a transaction, the process stopped
// before it was sealed.
void entrada_por_selar(const fs::path& base) {
  teste::executar_sql_em(base, "INSERT INTO auditoria (acao, utilizador_id, origem) VALUES ('LOGIN', 1, 'local')");
}

// A copy taken before the upgrade, offered to the upgraded shop: taken at
// the request, then restored by the next start, which opens it whole.
void restaurar_ao_arrancar(const fs::path& pasta_dados, const fs::path& copia) {
  EXPECT_NO_THROW(servicos::verificar_copia_a_restaurar(copia));
  const fs::path pendente = servicos::copia_pendente(pasta_dados);
  fs::create_directories(pendente.parent_path());
  fs::copy_file(copia, pendente);
  const auto pedido = servicos::pedido_de_restauro(std::string(32, 'T'), pendente, "pen USB", "2026-03-10T09:15:30");
  ASSERT_TRUE(pedido);
  teste::escrever_ficheiro(pasta_dados / "restaurar.json", json_compacto(*pedido));
  db::Pool pool = abrir_base_com_restauro(pasta_dados);
  EXPECT_EQ(pool.obter().texto("SELECT acao FROM auditoria ORDER BY id DESC LIMIT 1"), "RESTAURO_APLICADO");
  esperar_nada_registado(pool);
}

TEST(AberturaInterrompida, PrimeiroArranqueParadoEmQualquerPassoArrancaDeNovo) {
  const auto& migracoes = db::migracoes_embutidas();
  // Each start again costs nearly a whole opening. The stops where the file
  // changes kind stand for the rest: after its first migration, around the
  // one that gives the audit log its seal (37), and after those that write
  // audit rows or the write barrier (92 to 94) and the last; between them
  // each stop holds a schema, its ledger and its sealed MIGRACAO rows.
  const std::set<int64_t> depois_de = {1, 36, 37, 38, 91, 92, 93, 94, db::versao_maxima()};
  teste::PastaTemporaria pasta;
  const std::vector<fs::path> copias =
      paragens(pasta / "doruna.db", [&](size_t passo) { return depois_de.count(migracoes[passo].versao) > 0; });
  ASSERT_EQ(copias.size(), migracoes.size());
  // Stopped before its first migration: the ledger's table alone.
  std::vector<std::pair<std::string, fs::path>> casos = {{"antes da primeira migração", pasta / "so-o-registo.db"}};
  {
    db::Conexao c(casos[0].second.string());
    db::criar_tabela_do_registo(c);
  }
  for (size_t i = 0; i < copias.size(); ++i)
    if (depois_de.count(migracoes[i].versao))
      casos.emplace_back("depois da migração " + std::to_string(migracoes[i].versao), copias[i]);
  ASSERT_EQ(casos.size(), depois_de.size() + 1);
  for (const auto& [nome, copia] : casos) {
    SCOPED_TRACE(nome);
    EstadoApp estado(auditoria::abrir_base_dados(copia.string()));
    EXPECT_EQ(servicos::setup_estado(estado)["inicializado"], false);  // the wizard
    esperar_nada_registado(estado.pool);
  }
}

TEST(AberturaInterrompida, AtualizacaoParadaEmQualquerPassoDaCadeiaIntegra) {
  // The signing keys in the files are enciphered under the tests' master key.
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
  const fs::path anterior = fs::path(MERCALO_DADOS_TESTE) / "versao_anterior";
  struct Caso {
    const char* nome;
    const char* ficheiro;  // of the release of schema 91
    int documentos;
    std::function<void(const fs::path&)> como_ficou;  // by the releases after it, before this one
  };
  const std::vector<Caso> casos = {
      {"91", "usada.db", 7, nullptr},
      {"91 importada", "importada.db", 2, nullptr},
      {"92", "usada.db", 7,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92});
         selado_como_antes(b);
       }},
      {"93, com uma entrada por selar", "usada.db", 7,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92, 93});
         selado_como_antes(b);
         entrada_por_selar(b);
       }},
      {"93 com envios à AGT", "usada.db", 7,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92, 93});
         selado_como_antes(b, enviado_a_agt("FT 2025/2"));
       }},
      {"93 importada", "importada.db", 2,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92, 93});
         selado_como_antes(b);
       }},
      {"93 importada com envios à AGT", "importada.db", 2,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92, 93});
         selado_como_antes(b, enviado_a_agt("FR N2025/1"));
       }},
      {"93 sem a 92", "usada.db", 7,
       [](const fs::path& b) {
         aplicar_como_antes(b, {93});
         selado_como_antes(b);
       }},
      // The release of schema 93 stopped after its migrations, before the
      // pass that sealed the rows migration 93 wrote.
      {"93 importada, parada antes do selo", "importada.db", 2, [](const fs::path& b) { aplicar_como_antes(b, {92, 93}); }},
      // A release with the barrier, before its sealed record of the ledger,
      // stopped after a sign-in written outside a transaction.
      {"94 sem o registo selado, com uma entrada por selar", "usada.db", 7,
       [](const fs::path& b) {
         aplicar_como_antes(b, {92, 93, 94});
         selado_como_antes(b);
         entrada_por_selar(b);
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::PastaTemporaria pasta;
    const fs::path base = pasta / "doruna.db", copia = pasta / "copia.db";
    fs::copy_file(anterior / caso.ficheiro, base);
    if (caso.como_ficou) caso.como_ficou(base);
    fs::copy_file(base, copia);

    const std::vector<fs::path> copias = paragens(base);
    for (size_t i = 0; i < copias.size(); ++i) {
      SCOPED_TRACE("parada no passo " + std::to_string(i + 1) + " de " + std::to_string(copias.size()));
      teste::LojaReaberta loja(copias[i]);
      teste::esperar_integra(loja.chamar("agt.verificarIntegridade"), caso.documentos);
      esperar_nada_registado(loja.pool());
    }
    restaurar_ao_arrancar(pasta.caminho(), copia);
  }
}

// A shop of schema 91 with a trigger another client put in (that release let
// any client write): the upgrade takes it out and records it once, and a stop
// after any step reads the same, never as an upgrade replayed.
TEST(AberturaInterrompida, AtualizacaoComUmAchadoParadaEmQualquerPassoRegistaOAchadoUmaVez) {
  teste::PastaTemporaria pasta;
  const fs::path base = pasta / "doruna.db";
  fs::copy_file(fs::path(MERCALO_DADOS_TESTE) / "versao_anterior" / "usada.db", base);
  teste::executar_sql_em(base, "CREATE TRIGGER zz AFTER UPDATE ON utilizadores BEGIN SELECT 1; END");
  for (const fs::path& copia : paragens(base)) {
    SCOPED_TRACE(copia.filename().string());
    db::Pool pool = auditoria::abrir_base_dados(copia.string());
    EXPECT_EQ(pool.obter().linhas("SELECT acao, registo_id FROM auditoria WHERE acao IN ('ESQUEMA_ALHEIO', "
                                  "'MIGRACOES_ALTERADAS', 'AUDITORIA_ALHEIA')"),
              Json::array({{{"acao", "ESQUEMA_ALHEIO"}, {"registo_id", "zz"}}}));
    const auditoria::Verificacao v = auditoria::verificar_cadeia(pool);
    EXPECT_EQ(v.conferidas, v.total);
  }
}

}  // namespace
}  // namespace mercalo
