// sistema.info: the installation's facts for the settings screen and support.
#include <filesystem>

#include "agt/servico_fe.h"
#include "core/erro.h"
#include "rpc/tabela.h"
#include "services/atualizacao/manifesto.h"
#include "services/copias/copias.h"
#include "state/estado.h"

namespace mercalo::servicos {

namespace {

// A query that gives no value counts as 0. Errors are not caught here, so a caller that can do
// without the count needs its own try.
int64_t contar_registos(db::Executor& c, std::string_view sql) { return c.inteiro(sql).value_or(0); }

// The outcome of the last restore that a start carried out, as its audit
// row says: {"data", "aplicado", "detalhe"}, or null when there was none.
Json ultimo_restauro(db::Executor& c) {
  // The highest id decides which restore is the last, not data_hora. SQLite gives the comparison
  // as 0 or 1, and it is turned into a JSON boolean before the row is returned.
  auto linha = c.linha(
      "SELECT data_hora AS data, acao = 'RESTAURO_APLICADO' AS aplicado, detalhe FROM auditoria "
      "WHERE acao IN ('RESTAURO_APLICADO', 'RESTAURO_FALHOU') ORDER BY id DESC LIMIT 1");
  if (!linha) return nullptr;
  (*linha)["aplicado"] = (*linha)["aplicado"] == 1;
  return *linha;
}

}  // namespace

Json sistema_info(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  std::error_code ec;
  // With the error code a database file that cannot be measured is reported as 0 bytes instead of
  // failing the whole call.
  auto tamanho = std::filesystem::file_size(estado.pasta_dados / "doruna.db", ec);
  int64_t base_bytes = ec ? 0 : int64_t(tamanho);
  auto c = estado.pool.obter();
  std::string versao_sqlite = c.texto("SELECT sqlite_version()").value_or("");
  int64_t migracoes = 0;
  // If the migrations table cannot be read, the count stays 0 and the other facts are still given.
  // The counts further down have no such guard: an error there fails the call.
  try {
    migracoes = contar_registos(c, "SELECT COUNT(*) FROM _migracoes");
  } catch (const Erro&) {
  }
  // The last entry is shown as the latest copy, which relies on listar_copias giving oldest first.
  // Only its file name goes out, not the folder.
  auto copias = listar_copias(pasta_copias(estado), "mercalo-");
  Json ultima = copias.empty() ? Json(nullptr) : Json(copias.back().caminho.filename().string());
  Json r;
  r["versao"] = agt::kVersaoProduto;
  r["plataforma"] = std::string(kSistemaOperativo) + " " + std::string(kArquitectura);
  r["sqlite"] = versao_sqlite;
  r["migracoes"] = migracoes;
  r["pasta_dados"] = estado.pasta_dados.string();
  r["pasta_exportacao"] = estado.pasta_exportacao.string();
  r["base_bytes"] = base_bytes;
  r["ultima_copia"] = ultima;
  r["ultimo_restauro"] = ultimo_restauro(c);
  r["artigos"] = contar_registos(c, "SELECT COUNT(*) FROM artigos");
  r["entidades"] = contar_registos(c, "SELECT COUNT(*) FROM entidades");
  r["documentos"] = contar_registos(c, "SELECT COUNT(*) FROM documentos");
  // These are a part of the "documentos" count above, not an addition to it.
  r["importados"] = contar_registos(c, "SELECT COUNT(*) FROM documentos WHERE importado = 1");
  r["utilizadores"] = contar_registos(c, "SELECT COUNT(*) FROM utilizadores");
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_sistema_info(Tabela& t) { t.adicionar("sistema.info", sem_parametros(&servicos::sistema_info)); }

}  // namespace mercalo::rpc
