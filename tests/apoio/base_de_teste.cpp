#include "apoio/base_de_teste.h"

#include <unistd.h>

#include "auditoria/abertura.h"
#include "core/cripto.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/migracoes.h"
#include "segredos/chave_mestra.h"

namespace mercalo::teste {

namespace {

// A database with every migration applied, built once per set of migration
// scripts and copied by each test: applying 48 migrations per test is slow.
// Its name also tells the models apart by what the opening writes into a new
// database (since the sealed record of the ledger, a MIGRACAO audit row per
// migration), so no build takes one made by a build before it.
std::filesystem::path modelo() {
  std::string somas = "com o registo selado das migrações";
  for (const auto& m : db::migracoes_embutidas()) somas += sha384(m.sql);
  auto tmp = std::filesystem::temp_directory_path();
  auto caminho = tmp / ("mercalo-modelo-" + para_hex(sha256(somas)).substr(0, 16) + ".db");
  if (std::filesystem::exists(caminho)) return caminho;
  auto provisorio = tmp / ("mercalo-modelo-" + std::to_string(getpid()) + ".db");
  // The log leaves WAL mode on a connection of its own, once the pool (and
  // its checkpoint thread's connection) has closed.
  { db::Pool pool = auditoria::abrir_base_dados(provisorio.string()); }
  db::Conexao(provisorio.string()).executar_script("PRAGMA journal_mode = DELETE;");
  std::filesystem::rename(provisorio, caminho);
  return caminho;
}

}  // namespace

BaseDeTeste::BaseDeTeste() {
  relogio::fixar_local(kAgoraDeTeste);
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
  std::filesystem::copy_file(modelo(), caminho());
  pool_ = auditoria::abrir_base_dados(caminho());
}

BaseDeTeste::~BaseDeTeste() { relogio::libertar(); }

}  // namespace mercalo::teste
