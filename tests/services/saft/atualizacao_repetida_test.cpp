// The one-time seal of the upgrade to the write barrier, on a shop's file:
// replayed (migration 94's triggers dropped and its ledger row deleted, with
// a forged cancellation), it seals nothing and the check names the ledger,
// and the file is refused as a copy to restore; a file of the release
// before it, with the rows that release could leave unsealed, still reads
// "cadeia íntegra", and a forged row in it is named.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/atualizacao_repetida_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/loja_reaberta.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/selo.h"
#include "segredos/chave_mestra.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using L = teste::LojaDeEmissao;

const std::string kRegistoSemA94 =
    "O registo das migrações foi alterado fora do Mercalo: não tem a migração 94, que o registo de auditoria mostra "
    "aplicada.";

int64_t ultima_linha(const fs::path& base) {
  return std::stoll(teste::texto_sql_em(base, "SELECT MAX(id) FROM auditoria"));
}

bool selada(db::Pool& pool, int64_t id) {
  return pool.obter().inteiro("SELECT 1 FROM auditoria WHERE id = ? AND selo IS NOT NULL", {id}).has_value();
}

TEST(AtualizacaoRepetida, NaoSelaNadaENomeiaORegistoAoAbrirEComoCopia) {
  teste::PastaTemporaria pasta;
  const fs::path base = pasta / "loja.db", copia = pasta / "copia.db";
  {
    L loja;
    const Json fr = loja.emitir(
        {{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}});
    ASSERT_FALSE(fr.contains("erro")) << fr.dump();
    loja.pool().obter().executar("VACUUM INTO ?", {base.string()});
  }
  teste::executar_sql_em(base,
                         teste::sql_da_atualizacao_repetida("INSERT INTO auditoria (acao, detalhe, utilizador_id) "
                                                            "VALUES ('ANULAR', 'FR 2025/1: Erro do operador', 1)"));
  const int64_t forjada = ultima_linha(base);
  fs::copy_file(base, copia);

  {
    teste::LojaReaberta loja(base);
    const Json r = loja.chamar("agt.verificarIntegridade");
    EXPECT_FALSE(r["ok"]) << r.dump();
    EXPECT_NE(r["resumo"].get<std::string>().find("1 alteração ao registo das migrações feita fora do Mercalo."),
              std::string::npos)
        << r["resumo"];
    EXPECT_EQ(r["protecao"]["ativa"], false);
    EXPECT_EQ(r["protecao"]["registadas"], Json::array({kRegistoSemA94}));
    EXPECT_EQ(r["auditoria"]["problema"], auditoria::frase_das_linhas_alheias({forjada}, 1));
    EXPECT_FALSE(selada(loja.pool(), forjada));
  }

  // Offered as a copy, it is refused at the request, naming the ledger.
  teste::LojaDeTeste outra;
  outra.entrar_como_admin();
  EXPECT_EQ(outra.erro("sistema.restaurar", {{"ficheiro", copia.string()}}), kRegistoSemA94);
  EXPECT_FALSE(fs::exists(outra.pasta().caminho() / "restaurar.json"));
}

TEST(AtualizacaoRepetida, VersaoAnteriorSelaSoOQueEssaVersaoDeixavaPorSelar) {
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
  struct Caso {
    const char* ficheiro;
    const char* linha;   // written unsealed after the file's last row
    const char* resumo;  // of the check, when whole
  };
  const Caso casos[] = {
      {"usada.db", "('COPIA_SEGURANCA', 'Cópia automática', NULL)", "7 documentos verificados: cadeia íntegra."},
      {"importada.db", "('LOGIN', NULL, 1)", "2 documentos verificados: cadeia íntegra."},
      {"usada.db", "('ANULAR', 'FR 2025/1: Erro do operador', 1)", nullptr},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.ficheiro) + " " + caso.linha);
    teste::PastaTemporaria pasta;
    const fs::path base = pasta / "doruna.db";
    fs::copy_file(fs::path(MERCALO_DADOS_TESTE) / "versao_anterior" / caso.ficheiro, base);
    teste::executar_sql_em(base,
                           std::string("INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ") + caso.linha);
    const int64_t id = ultima_linha(base);
    teste::LojaReaberta loja(base);
    const Json r = loja.chamar("agt.verificarIntegridade");
    EXPECT_EQ(selada(loja.pool(), id), caso.resumo != nullptr);
    if (caso.resumo) {
      EXPECT_EQ(r["resumo"], caso.resumo) << r.dump();
    } else {
      EXPECT_FALSE(r["ok"]) << r.dump();
      EXPECT_EQ(r["auditoria"]["problema"], auditoria::frase_das_linhas_alheias({id}, 1));
    }
  }
}

}  // namespace
}  // namespace mercalo
