// A process killed (SIGKILL) while several threads run audited calls: after
// the restart every change has its audit row and the seal chain is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "apoio/base_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/processo.h"
#include "auditoria/abertura.h"
#include "auditoria/selo.h"
#include "core/erro.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

// Carries the database path from the parent test to the child process. When it is not set, the
// writer below is skipped, so an ordinary run of the whole binary does not start it.
constexpr const char* kVariavelEscritor = "MERCALO_TESTE_ESCRITOR";

// The child: six threads create and change workstations until it is killed
// (or for 90 s at most).
TEST(QuedaDuranteEscritas, EscritorFilho) {
  const char* caminho = std::getenv(kVariavelEscritor);
  if (!caminho) GTEST_SKIP() << "corre só como processo filho do teste da queda";
  EstadoApp estado(auditoria::abrir_base_dados(caminho));
  teste::entrar_como_administrador(estado);
  const auto fim = std::chrono::steady_clock::now() + 90s;
  std::vector<std::thread> fios;
  for (int t = 0; t < 6; ++t)
    fios.emplace_back([&, t] {
      for (int i = 0; std::chrono::steady_clock::now() < fim; ++i) {
        // Thread and counter together keep the names apart: thread 3 on its round 17 creates
        // "Q3-17" and then renames it "Q3-17 b".
        std::string nome = "Q" + std::to_string(t) + "-" + std::to_string(i);
        try {
          Json r = rpc::executar_rpc(estado, "posto.guardar", {{"descricao", nome}, {"armazem_id", 1}});
          // The kill can fall between the two calls, so a workstation may be left under either
          // name. The parent therefore compares it with its newest audit row and not with a fixed
          // text.
          rpc::executar_rpc(estado, "posto.guardar", {{"id", r["id"]}, {"descricao", nome + " b"}, {"armazem_id", 1}});
        } catch (const Erro& e) {
          // An exception that left the thread's function would end the process through
          // std::terminate, so the failure is recorded and the loop goes on.
          ADD_FAILURE() << e.mensagem();
        }
      }
    });
  for (auto& f : fios) f.join();
}

TEST(QuedaDuranteEscritas, NenhumaAlteracaoSemLinhaDeAuditoria) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Administrador', 'admin', 'x', "
      "'ADMIN')");
  auto postos = [&] { return *base.pool().obter().inteiro("SELECT COUNT(*) FROM postos"); };
  const int64_t iniciais = postos();
  {
    // The child is this same test binary, found through /proc/self/exe and filtered down to the
    // writer test.
    teste::ProcessoMercalo filho(base.pasta() / "filho", {"--gtest_filter=QuedaDuranteEscritas.EscritorFilho"},
                                 {{kVariavelEscritor, base.caminho()}},
                                 std::filesystem::read_symlink("/proc/self/exe").string());
    // The wait ends at 60 s, before the child's own 90 s, so the child should still be writing
    // when it is killed.
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (postos() < iniciais + 40 && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(20ms);
    ASSERT_GE(postos(), iniciais + 40) << filho.saida() << filho.erros();
    // A process ended by signal 9 (SIGKILL) is reported as 128 + 9 = 137; one that finished by
    // itself would give another code.
    EXPECT_EQ(filho.matar(), 128 + 9) << filho.saida() << filho.erros();  // killed mid-way, not finished
  }

  db::Pool reaberta = auditoria::abrir_base_dados(base.caminho());
  auto c = reaberta.obter();
  Json criados = c.linhas("SELECT id, descricao FROM postos WHERE id > 1");
  ASSERT_GE(criados.size(), 40u);
  for (const Json& p : criados) {
    // Its newest audit row records what the workstation now is.
    auto ultima = c.linha(
        "SELECT depois FROM auditoria WHERE entidade = 'postos' AND registo_id = ? ORDER BY id DESC LIMIT 1",
        {std::to_string(p["id"].get<int64_t>())});
    ASSERT_TRUE(ultima) << "posto " << p["id"] << " sem linha de auditoria";
    EXPECT_EQ(Json::parse((*ultima)["depois"].get<std::string>())["descricao"], p["descricao"]) << p.dump();
  }
  // The opposite direction: no audit row may name a workstation that was not stored. registo_id is
  // text, hence the cast.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria a WHERE entidade = 'postos' AND NOT EXISTS "
                      "(SELECT 1 FROM postos p WHERE p.id = CAST(a.registo_id AS INTEGER))"),
            0);

  EstadoApp estado(reaberta);
  teste::entrar_como_administrador(estado);
  Json v = rpc::executar_rpc(estado, "auditoria.verificar", nullptr);
  EXPECT_EQ(v["integra"], true) << v.dump();
  EXPECT_EQ(v["pendentes"], 0);
  // Checking as many rows as there are shows that the verification did not stop early or leave
  // some out.
  EXPECT_EQ(v["conferidas"], v["total"]);
}

}  // namespace
}  // namespace mercalo
