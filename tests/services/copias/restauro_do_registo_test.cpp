// A copy whose ledger of migrations was edited: refused before the restore,
// at the request and at the start that would carry it out, with a short
// sentence that names the ledger; no copy is taken that the restoring
// start's opening would then refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/atualizacao_repetida_de_teste.h"
#include "apoio/base_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "core/erro.h"
#include "db/migracoes.h"
#include "services/copias/copias.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// The refusal of a copy at the request ("" when taken).
std::string recusa_do_pedido(const fs::path& copia) {
  try {
    servicos::verificar_copia_a_restaurar(copia);
    return "";
  } catch (const Erro& e) {
    return e.mensagem();
  }
}

// The first number the ledger can hold that this program has no migration for.
int64_t versao_desconhecida() {
  int64_t v = 1;
  for (const auto& m : db::migracoes_embutidas())
    if (m.versao == v) ++v;
  return v;
}

TEST(RestauroDoRegisto, CopiaComORegistoAlteradoERecusadaOuAbre) {
  teste::PastaTemporaria pasta;
  const fs::path modelo = pasta / "modelo.db";
  {
    teste::BaseDeTeste base;
    base.pool().obter().executar("VACUUM INTO ?", {modelo.string()});
  }
  const std::string alterado = "O registo das migrações foi alterado fora do Mercalo: ";
  const std::string falta_a_94 = alterado + "não tem a migração 94, que o registo de auditoria mostra aplicada.";
  struct Caso {
    std::string nome, sql;
    std::string recusa;  // the whole sentence; empty: the copy is taken and opens
  };
  const std::vector<Caso> casos = {
      {"intacta", "", ""},
      {"soma da migração 90 alterada", "UPDATE _migracoes SET checksum = x'00' WHERE version = 90",
       alterado + "tem a migração 90 com uma soma de controlo que não é a deste Mercalo."},
      {"migração 94 não concluída", "UPDATE _migracoes SET success = 0 WHERE version = 94",
       alterado + "tem a migração 94 marcada como não concluída."},
      {"migração 94 apagada do registo", "DELETE FROM _migracoes WHERE version = 94", falta_a_94},
      {"actualização repetida com uma anulação forjada",
       teste::sql_da_atualizacao_repetida(
           "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FR 2025/1: forjada', 1)"),
       falta_a_94},
      {"migração 49 apagada do registo", "DELETE FROM _migracoes WHERE version = 49",
       alterado + "não tem a migração 49, que o registo de auditoria mostra aplicada."},
      {"versão que este Mercalo não tem",
       "INSERT INTO _migracoes (version, description, success, checksum, execution_time) VALUES (" +
           std::to_string(versao_desconhecida()) + ", 'outra', 1, x'00', 1)",
       alterado + "tem a migração " + std::to_string(versao_desconhecida()) + ", que este Mercalo não conhece."},
      {"versão mais recente",
       "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
       "SELECT MAX(version) + 1, 'futura', 1, x'00', 1 FROM _migracoes",
       "A cópia é de uma versão mais recente do Mercalo. Actualize este Mercalo antes de a restaurar."},
      {"registo apagado por inteiro", "DELETE FROM _migracoes",
       alterado + "não tem as migrações 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 e mais " +
           std::to_string(db::migracoes_embutidas().size() - 10) + ", que o registo de auditoria mostra aplicadas."},
      {"descrição e duração mudadas", "UPDATE _migracoes SET description = 'outra', execution_time = 7", ""},
      {"linha MIGRACAO forjada, por selar",
       "INSERT INTO auditoria (acao, detalhe, entidade, registo_id, depois) VALUES ('MIGRACAO', 'forjada', "
       "'esquema', '90', '{\"checksum\":\"00\",\"versao\":90}')",
       ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::PastaTemporaria aqui;
    const fs::path copia = aqui / "copia.db";
    fs::copy_file(modelo, copia);
    if (!caso.sql.empty()) teste::executar_sql_em(copia, caso.sql);
    const std::string pedido = recusa_do_pedido(copia);
    EXPECT_EQ(pedido, caso.recusa);
    EXPECT_LT(pedido.size(), 300u);
    // The start that carries a restore out takes it or refuses it the same way.
    EXPECT_EQ(servicos::recusa_da_copia_a_restaurar(copia).empty(), caso.recusa.empty())
        << servicos::recusa_da_copia_a_restaurar(copia);
    if (caso.recusa.empty()) {
      EXPECT_NO_THROW(auditoria::abrir_base_dados(copia.string()));
    }
  }
}

}  // namespace
}  // namespace mercalo
