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
#include "services/copias/copias.h"

namespace mercalo {

namespace fs = std::filesystem;

namespace {

// The database file and its journal files, each kept aside under the same
// name with this ending while the restored copy is tried.
constexpr std::array<const char*, 3> kFicheirosDaBase = {"doruna.db", "doruna.db-wal", "doruna.db-shm"};
constexpr const char* kPostoDeParte = ".antes-do-restauro";
// Present from just before the current database is set aside until the
// restored one has opened: a start that finds it knows that the last one
// stopped mid-way, and puts the set-aside database back.
constexpr const char* kRestauroEmCurso = "doruna.db-restauro-em-curso";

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

// Why the file may not replace the database: not an SQLite file (its
// header), damaged (integrity_check), or of a newer program (its ledger).
std::string defeito_do_ficheiro_a_restaurar(const fs::path& ficheiro) {
  static constexpr char kCabecalho[16] = "SQLite format 3";  // with its final NUL
  char lido[sizeof kCabecalho] = {};
  std::ifstream f(ficheiro, std::ios::binary);
  f.read(lido, sizeof lido);
  if (f.gcount() != sizeof lido || std::memcmp(lido, kCabecalho, sizeof lido) != 0)
    return "o ficheiro não é uma base de dados SQLite";
  return servicos::recusa_da_copia_a_restaurar(ficheiro);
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

bool restauro_em_curso(const fs::path& pasta) {
  std::error_code ec;
  return fs::exists(pasta / kRestauroEmCurso, ec);
}

// The restore is settled (put back or done): the mark goes.
void fechar_restauro(const fs::path& pasta) {
  std::error_code ec;
  fs::remove(pasta / kRestauroEmCurso, ec);
  fs::remove(pasta / "doruna.db-restaurar", ec);
}

// A start after a restore cut short (the process killed, the power gone):
// with the mark present the set-aside database is put back; without it the
// restore had finished and what was set aside is only left over.
void recuperar_restauro_interrompido(const fs::path& pasta) {
  if (!restauro_em_curso(pasta)) {
    apagar_base_anterior(pasta);
    std::error_code ec;
    fs::remove(pasta / "doruna.db-restaurar", ec);
    return;
  }
  std::error_code ec;
  bool repor = fs::exists(pasta / (std::string("doruna.db") + kPostoDeParte), ec);
  bool ok = true;
  if (repor) {
    ok = repor_base_anterior(pasta);
  } else {
    // The database was never moved: only journals may have been.
    for (const char* nome : {"doruna.db-wal", "doruna.db-shm"}) {
      fs::path guardado = pasta / (std::string(nome) + kPostoDeParte);
      if (!fs::exists(guardado, ec)) continue;
      fs::rename(guardado, pasta / nome, ec);
      ok = ok && !ec;
    }
  }
  if (!ok) return;  // the mark stays: the next start tries again
  fechar_restauro(pasta);
  restauro_falhou("o Mercalo parou a meio do restauro; a base de dados anterior foi reposta");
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
  if (auto defeito = defeito_do_ficheiro_a_restaurar(temporario); !defeito.empty()) {
    apagar_base(temporario);
    return defeito;
  }
  apagar_base_anterior(pasta);
  try {
    servicos::gravar_ficheiro_inteiro(pasta / kRestauroEmCurso, "");
  } catch (const std::system_error& e) {
    apagar_base(temporario);
    return e.code().message();
  }
  for (const char* nome : kFicheirosDaBase) {
    if (!fs::exists(pasta / nome, ec)) continue;
    fs::rename(pasta / nome, pasta / (std::string(nome) + kPostoDeParte), ec);
    if (ec) {
      std::string razao = "a base de dados atual não pôde ser posta de parte (" + ec.message() + ")";
      apagar_base(temporario);
      if (repor_base_anterior(pasta)) fechar_restauro(pasta);
      return razao;
    }
  }
  fs::rename(temporario, pasta / "doruna.db", ec);
  if (ec) {
    std::string razao = ec.message();
    apagar_base(temporario);
    if (repor_base_anterior(pasta)) fechar_restauro(pasta);
    return razao;
  }
  return {};
}

}  // namespace

db::Pool abrir_base_com_restauro(const fs::path& pasta) {
  const std::string base = (pasta / "doruna.db").string();
  recuperar_restauro_interrompido(pasta);
  auto pedido = ler_pedido_restauro(pasta);
  if (!pedido) return db::abrir_base_dados(base);
  if (auto razao = por_copia_no_lugar(pasta, pedido->copia); !razao.empty()) {
    restauro_falhou(razao);
    return db::abrir_base_dados(base);
  }
  std::string razao;
  try {
    db::Pool pool = db::abrir_base_dados(base);
    fechar_restauro(pasta);  // from here the restore stands
    apagar_base_anterior(pasta);
    std::error_code ec;
    fs::remove(pedido->copia, ec);
    if (pedido->origem) std::cerr << "Cópia de segurança restaurada: " << *pedido->origem << std::endl;
    return pool;
  } catch (const std::exception& e) {
    razao = "a cópia não abre neste Mercalo (" + std::string(e.what()) + ")";
  }
  const bool reposta = repor_base_anterior(pasta);
  if (reposta) fechar_restauro(pasta);
  razao += reposta ? "; a base de dados anterior foi reposta"
                   : "; a base de dados anterior não pôde ser reposta por inteiro";
  restauro_falhou(razao);
  return db::abrir_base_dados(base);
}

}  // namespace mercalo
