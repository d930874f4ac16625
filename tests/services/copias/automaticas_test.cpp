// The copies nobody asks for: at start-up, the periodic pass and after a till
// close; their failures go to the standard error stream only.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "services/copias/copias.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using namespace servicos;

struct CopiasAutomaticas : ::testing::Test {
  teste::LojaDeTeste loja;
  EstadoApp& estado = loja.estado();
  fs::path pasta = pasta_copias(loja.estado());
  // The copies' dates are the files' own: the clock runs as they do.
  void SetUp() override { relogio::libertar(); }
  std::vector<std::string> razoes() {
    std::vector<std::string> r;
    auto linhas = loja.pool().obter().linhas("SELECT detalhe FROM auditoria WHERE acao = 'COPIA_SEGURANCA' ORDER BY id");
    for (const auto& l : linhas) {
      std::string d = l["detalhe"];
      r.push_back(d.substr(0, d.find(':')));
    }
    return r;
  }
  // Runs an automatic caller with the copies folder taken by a plain file.
  std::string falha_de(const std::function<void()>& chamador) {
    teste::escrever_ficheiro(pasta, "não é uma pasta");
    ::testing::internal::CaptureStderr();
    chamador();
    std::string erros = ::testing::internal::GetCapturedStderr();
    fs::remove(pasta);
    return erros;
  }
};

TEST_F(CopiasAutomaticas, AoArrancarUmaPorDia) {
  copia_ao_arrancar(estado);
  copia_ao_arrancar(estado);  // the same day, within the interval: none
  EXPECT_EQ(razoes(), std::vector<std::string>{"Cópia automática ao abrir"});
  EXPECT_EQ(listar_copias(pasta, "mercalo-").size(), 1u);
  fs::remove_all(pasta);
  EXPECT_EQ(falha_de([&] { copia_ao_arrancar(estado); }).rfind("Cópia de segurança automática falhou: ", 0), 0u);
}

TEST_F(CopiasAutomaticas, PassoPeriodico) {
  passo_copia_periodica(estado);
  passo_copia_periodica(estado);
  EXPECT_EQ(razoes(), std::vector<std::string>{"Cópia automática periódica"});
  fs::remove_all(pasta);
  EXPECT_EQ(falha_de([&] { passo_copia_periodica(estado); }).rfind("Cópia de segurança periódica falhou: ", 0), 0u);
  loja.pool().obter().executar("DROP TABLE config");
  EXPECT_EQ(falha_de([&] { passo_copia_periodica(estado); }).rfind("Cópia de segurança periódica: ", 0), 0u);
}

TEST_F(CopiasAutomaticas, DepoisDoFechoDeCaixa) {
  loja.entrar_como_admin();
  loja.chamar("caixa.abrir", {{"valor_inicial", 0}});
  loja.chamar("caixa.fechar", {{"valor_contado", 0}});
  // The copy runs in the background: the close answers first.
  for (int i = 0; i < 300 && razoes().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(razoes(), std::vector<std::string>{"Cópia no fecho de caixa"});
  auto lista = listar_copias(pasta, "mercalo-");
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_TRUE(fs::exists(marcador_copia(lista[0].caminho)));
}

}  // namespace
}  // namespace mercalo
