#include "lib/restauro.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "core/json.h"

namespace mercalo {

namespace fs = std::filesystem;

namespace {

void falhou(const std::string& razao) {
  std::cerr << "O restauro da cópia de segurança falhou: Não foi possível restaurar a cópia: " << razao << std::endl;
}

// Moves a journal file of the current database aside; false when it exists and cannot be moved.
bool afastar(const fs::path& ficheiro, const fs::path& destino) {
  std::error_code ec;
  if (!fs::exists(ficheiro, ec)) return true;
  fs::rename(ficheiro, destino, ec);
  return !ec;
}

void repor(const fs::path& afastado, const fs::path& original) {
  std::error_code ec;
  if (fs::exists(afastado, ec)) fs::rename(afastado, original, ec);
}

}  // namespace

void aplicar_restauro_pendente(const fs::path& pasta) {
  const fs::path pedido = pasta / "restaurar.json";
  std::ifstream f(pedido, std::ios::binary);
  if (!f) return;
  std::stringstream s;
  s << f.rdbuf();
  f.close();
  Json j = Json::parse(s.str(), nullptr, false);
  if (j.is_discarded()) j = nullptr;
  std::error_code ec;
  fs::remove(pedido, ec);

  if (!j.is_object() || !j.contains("ficheiro") || !j["ficheiro"].is_string()) return;
  const fs::path copia = j["ficheiro"].get<std::string>();
  if (!fs::is_regular_file(copia, ec)) return;

  const fs::path base = pasta / "doruna.db";
  const fs::path temporario = pasta / "doruna.db-restaurar";
  const fs::path wal = pasta / "doruna.db-wal", shm = pasta / "doruna.db-shm";
  const fs::path wal_antigo = pasta / "doruna.db-wal.antes-do-restauro";
  const fs::path shm_antigo = pasta / "doruna.db-shm.antes-do-restauro";

  fs::copy_file(copia, temporario, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::string razao = ec.message();
    fs::remove(temporario, ec);
    falhou(razao);
    return;
  }
  // The journal of the database being replaced must not be applied to the
  // restored file; it is only moved aside until the rename has succeeded, so
  // that a failed restore keeps the current database whole.
  if (!afastar(wal, wal_antigo) || !afastar(shm, shm_antigo)) {
    repor(wal_antigo, wal);
    fs::remove(temporario, ec);
    falhou("os ficheiros de diário da base de dados atual não puderam ser retirados");
    return;
  }
  fs::rename(temporario, base, ec);
  if (ec) {
    std::string razao = ec.message();
    repor(wal_antigo, wal);
    repor(shm_antigo, shm);
    fs::remove(temporario, ec);
    falhou(razao);
    return;
  }
  fs::remove(wal_antigo, ec);
  fs::remove(shm_antigo, ec);
  fs::remove(copia, ec);
  if (j.contains("origem") && j["origem"].is_string())
    std::cerr << "Cópia de segurança restaurada: " << j["origem"].get<std::string>() << std::endl;
}

}  // namespace mercalo
