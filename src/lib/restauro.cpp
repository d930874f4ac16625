#include "lib/restauro.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "core/erro.h"
#include "core/json.h"
#include "db/migracoes.h"

namespace mercalo {

namespace fs = std::filesystem;

namespace {

// The database file and its journal files, each kept aside under the same
// name with this ending while the restored copy is tried.
constexpr std::array<const char*, 3> kFicheirosDaBase = {"doruna.db", "doruna.db-wal", "doruna.db-shm"};
constexpr const char* kPostoDeParte = ".antes-do-restauro";

void restauro_falhou(const std::string& razao) {
  std::cerr << "O restauro da cópia de segurança falhou: Não foi possível restaurar a cópia: " << razao << std::endl;
}

struct PedidoRestauro {
  fs::path copia;
  std::optional<std::string> origem;
};

// Reads and deletes restaurar.json; a request only when it names an existing file.
std::optional<PedidoRestauro> ler_pedido_restauro(const fs::path& pasta) {
  const fs::path pedido = pasta / "restaurar.json";
  std::ifstream f(pedido, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  f.close();
  Json j = Json::parse(s.str(), nullptr, false);
  std::error_code ec;
  fs::remove(pedido, ec);
  if (j.is_discarded() || !j.is_object() || !j.contains("ficheiro") || !j["ficheiro"].is_string()) return std::nullopt;
  PedidoRestauro r{j["ficheiro"].get<std::string>(), std::nullopt};
  if (!fs::is_regular_file(r.copia, ec)) return std::nullopt;
  if (j.contains("origem") && j["origem"].is_string()) r.origem = j["origem"].get<std::string>();
  return r;
}

// Why the named file may not be restored: the live database itself, or any
// other file of the data directory (journals, the key, the restore's own
// working files). The copies folder below it is where restores come from.
std::string recusa_da_origem(const fs::path& pasta, const fs::path& copia) {
  std::error_code ec;
  if (fs::equivalent(copia, pasta / "doruna.db", ec)) return "o ficheiro indicado é a própria base de dados em uso";
  fs::path real = fs::canonical(copia, ec);
  if (ec) return ec.message();
  if (fs::equivalent(real.parent_path(), pasta, ec))
    return "o ficheiro " + copia.string() + " é da pasta de dados do Mercalo, não uma cópia de segurança";
  return {};
}

// Why the file is not a sound SQLite database: its header, then quick_check.
std::string defeito_da_copia(const fs::path& ficheiro) {
  static constexpr char kCabecalho[16] = "SQLite format 3";  // with its final NUL
  char lido[sizeof kCabecalho] = {};
  std::ifstream f(ficheiro, std::ios::binary);
  f.read(lido, sizeof lido);
  if (f.gcount() != sizeof lido || std::memcmp(lido, kCabecalho, sizeof lido) != 0)
    return "o ficheiro não é uma base de dados SQLite";
  try {
    db::Conexao c(ficheiro.string());
    auto resultado = c.texto("PRAGMA quick_check");
    if (resultado != "ok") return "a cópia está danificada (" + resultado.value_or("sem resultado") + ")";
  } catch (const Erro& e) {
    return "a cópia está danificada (" + e.causa() + ")";
  }
  return {};
}

void apagar_base(const fs::path& base) {
  std::error_code ec;
  for (const char* fim : {"", "-wal", "-shm"}) fs::remove(base.string() + fim, ec);
}

// Puts back whatever of the current database was kept aside, over what the
// restore left in its place. False when a file could not be put back.
bool repor_base_anterior(const fs::path& pasta) {
  bool ok = true;
  std::error_code ec;
  apagar_base(pasta / "doruna.db");
  for (const char* nome : kFicheirosDaBase) {
    fs::path guardado = pasta / (std::string(nome) + kPostoDeParte);
    if (!fs::exists(guardado, ec)) continue;
    fs::rename(guardado, pasta / nome, ec);
    ok = ok && !ec;
  }
  return ok;
}

void apagar_base_anterior(const fs::path& pasta) {
  std::error_code ec;
  for (const char* nome : kFicheirosDaBase) fs::remove(pasta / (std::string(nome) + kPostoDeParte), ec);
}

// Checks the copy and puts it in place of doruna.db, keeping the current
// database and its journals aside (their journals must not be applied to the
// restored file). Empty on success, else why not; nothing is then changed.
std::string por_copia_no_lugar(const fs::path& pasta, const fs::path& copia) {
  if (auto recusa = recusa_da_origem(pasta, copia); !recusa.empty()) return recusa;
  const fs::path temporario = pasta / "doruna.db-restaurar";
  std::error_code ec;
  fs::copy_file(copia, temporario, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::string razao = ec.message();
    apagar_base(temporario);
    return razao;
  }
  // A read-only copy would become a database that cannot be written.
  fs::permissions(temporario, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (auto defeito = defeito_da_copia(temporario); !defeito.empty()) {
    apagar_base(temporario);
    return defeito;
  }
  apagar_base_anterior(pasta);
  for (const char* nome : kFicheirosDaBase) {
    if (!fs::exists(pasta / nome, ec)) continue;
    fs::rename(pasta / nome, pasta / (std::string(nome) + kPostoDeParte), ec);
    if (ec) {
      std::string razao = "a base de dados atual não pôde ser posta de parte (" + ec.message() + ")";
      apagar_base(temporario);
      repor_base_anterior(pasta);
      return razao;
    }
  }
  fs::rename(temporario, pasta / "doruna.db", ec);
  if (ec) {
    std::string razao = ec.message();
    apagar_base(temporario);
    repor_base_anterior(pasta);
    return razao;
  }
  return {};
}

}  // namespace

db::Pool abrir_base_com_restauro(const fs::path& pasta) {
  const std::string base = (pasta / "doruna.db").string();
  auto pedido = ler_pedido_restauro(pasta);
  if (!pedido) return db::abrir_base_dados(base);
  if (auto razao = por_copia_no_lugar(pasta, pedido->copia); !razao.empty()) {
    restauro_falhou(razao);
    return db::abrir_base_dados(base);
  }
  std::string razao;
  try {
    db::Pool pool = db::abrir_base_dados(base);
    apagar_base_anterior(pasta);
    std::error_code ec;
    fs::remove(pedido->copia, ec);
    if (pedido->origem) std::cerr << "Cópia de segurança restaurada: " << *pedido->origem << std::endl;
    return pool;
  } catch (const std::exception& e) {
    razao = "a cópia não abre neste Mercalo (" + std::string(e.what()) + ")";
  }
  razao += repor_base_anterior(pasta) ? "; a base de dados anterior foi reposta"
                                      : "; a base de dados anterior não pôde ser reposta por inteiro";
  restauro_falhou(razao);
  return db::abrir_base_dados(base);
}

}  // namespace mercalo
