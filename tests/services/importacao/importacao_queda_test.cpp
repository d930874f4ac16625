// A process killed (SIGKILL) in the middle of a large import: after the
// restart nothing of the import is in the database, which is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "apoio/base_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/processo.h"
#include "auditoria/abertura.h"
#include "db/migracoes.h"
#include "services/importacao/execucao.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kVariavelImportador = "MERCALO_TESTE_IMPORTADOR";
// Enough for the transaction to spill its pages into the write-ahead log
// before the kill (the test checks that it did).
constexpr int kArtigosDaQueda = 12'000;

// The child: imports 12 000 articles, then says so and waits inside the
// import's transaction until it is killed (or for 90 s at most).
TEST(QuedaDuranteImportacao, ImportadorFilho) {
  const char* caminho = std::getenv(kVariavelImportador);
  if (!caminho) GTEST_SKIP() << "corre só como processo filho do teste da queda";
  EstadoApp estado(auditoria::abrir_base_dados(caminho));
  Sessao s;
  s.id = 1;
  s.login = "admin";
  s.perfil = "ADMIN";
  s.nivel = 3;
  s.permissoes = todas_permissoes();
  definir_sessao(estado, s);

  teste::FonteDeTeste fonte;
  auto& artigos = fonte.tabelas["tbArtigos"];
  for (int i = 1; i <= kArtigosDaQueda; ++i)
    artigos.push_back(teste::linha_origem({{"IdArtigo", int64_t(i)},
                                           {"Referencia", "Q" + std::to_string(i)},
                                           {"Descricao", "Artigo da queda " + std::to_string(i)},
                                           {"PrecoVenda", 10.5}}));
  importacao::PassosImportacao passos = importacao::passos_importacao();
  passos.rh = [](importacao::ContextoImportacao&) {
    std::printf("IMPORTACAO A MEIO\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(90s);
  };
  importacao::Opcoes opcoes = teste::opcoes_importacao_vazias();
  opcoes.artigos = true;
  importacao::importar_dados(estado, fonte, opcoes, "queda", passos);
}

TEST(QuedaDuranteImportacao, NadaDaImportacaoFicaNaBase) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Administrador', 'admin', 'x', "
      "'ADMIN')");
  auto contar = [&](const char* sql) { return *base.pool().obter().inteiro(sql); };
  const int64_t artigos = contar("SELECT COUNT(*) FROM artigos");
  const int64_t auditoria = contar("SELECT COUNT(*) FROM auditoria");
  {
    teste::ProcessoMercalo filho(base.pasta() / "filho", {"--gtest_filter=QuedaDuranteImportacao.ImportadorFilho"},
                                 {{kVariavelImportador, base.caminho()}},
                                 std::filesystem::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(filho.esperar_saida("IMPORTACAO A MEIO", 120s)) << filho.saida() << filho.erros();
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(base.caminho() + "-wal", ec), uintmax_t(1) << 20) << ec.message();
    EXPECT_EQ(filho.matar(), 128 + 9) << filho.saida() << filho.erros();
  }

  db::Pool reaberta = auditoria::abrir_base_dados(base.caminho());
  auto c = reaberta.obter();
  EXPECT_EQ(c.texto("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigos"), artigos);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigos WHERE id_origem IS NOT NULL"), 0);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM importacoes"), 0);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria"), auditoria);
}

}  // namespace
}  // namespace mercalo
