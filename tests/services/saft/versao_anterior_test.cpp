// Databases the previous release left (tests/dados/versao_anterior), opened
// by this one: its migrations run on them, and the check of the signature
// chain finds them whole, before and after one more sale.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/integridade_de_teste.h"
#include "apoio/loja_reaberta.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "db/migracoes.h"
#include "segredos/chave_mestra.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

const fs::path kPasta = fs::path(MERCALO_DADOS_TESTE) / "versao_anterior";

TEST(VersaoAnterior, BaseAbertaPorEstaVersaoDaCadeiaIntegraAntesEDepoisDeEmitir) {
  // The signing key in the files is enciphered under the tests' master key.
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
  struct Caso {
    const char* ficheiro;
    int documentos;     // signed here, before the sale
    const char* nova;   // the invoice-receipt issued after opening
  };
  for (const Caso& caso : {Caso{"usada.db", 7, "FR 2025/4"}, Caso{"importada.db", 2, "FR N2025/2"}}) {
    SCOPED_TRACE(caso.ficheiro);
    const fs::path origem = kPasta / caso.ficheiro;
    ASSERT_TRUE(fs::exists(origem));
    ASSERT_LT(std::stoll(teste::texto_sql_em(origem, "SELECT MAX(version) FROM _migracoes")), db::versao_maxima());
    teste::PastaTemporaria pasta;
    fs::copy_file(origem, pasta / "doruna.db");
    teste::LojaReaberta loja(pasta / "doruna.db");
    teste::esperar_integra(loja.chamar("agt.verificarIntegridade"), caso.documentos);

    const int64_t feijao = loja.pool().obter().inteiro("SELECT id FROM artigos WHERE referencia = 'FEJ'").value_or(0);
    const Json r = loja.chamar("documentos.emitir", {{"tipo", "FR"},
                                                     {"linhas", {{{"artigo_id", feijao}, {"quantidade", 1}}}},
                                                     {"pagamentos", {{{"modo", "NU"}, {"valor", 2280}}}}});
    ASSERT_FALSE(r.contains("erro")) << r.dump();
    EXPECT_EQ(r["documento"]["numero_doc"], caso.nova) << r.dump();
    teste::esperar_integra(loja.chamar("agt.verificarIntegridade"), caso.documentos + 1);
  }
}

}  // namespace
}  // namespace mercalo
