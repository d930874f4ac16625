#include "lib/restauro.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "auditoria/abertura.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/texto.h"
#include "db/migracoes.h"
#include "segredos/chave_mestra.h"
#include "services/copias/copias.h"
#include "services/copias/restauro_pedido.h"

namespace mercalo {

namespace fs = std::filesystem;

namespace {

// The database file and its journal files, each kept aside under the same
// name with this ending while the restored copy is tried.
constexpr std::array<const char*, 3> kFicheirosDaBase = {"doruna.db", "doruna.db-wal", "doruna.db-shm"};
constexpr const char* kPostoDeParte = ".antes-do-restauro";
// Present from just before the current database is set aside until the
// restore is settled, holding the number of the attempt: a start that finds
// it knows that the last one stopped mid-way, and puts the set-aside
// database back.
constexpr const char* kRestauroEmCurso = "doruna.db-restauro-em-curso";
// Written once the restored database has opened and its audit row is in:
// from then on the restore stands, whatever stops the process.
constexpr const char* kRestauroFeito = "doruna.db-restauro-feito";
constexpr const char* kPedido = "restaurar.json";
// Attempts cut short by the end of the process before a request fails.
constexpr int kTentativasDeRestauro = 3;

void restauro_falhou(const std::string& razao) {
  std::cerr << "O restauro da cópia de segurança falhou: Não foi possível restaurar a cópia: " << razao << std::endl;
}

struct PedidoRestauro {
  fs::path copia;
  std::string origem = "?";
  std::string recusa;  // why it is not honoured; empty when it is
};

std::optional<std::string> texto_do_ficheiro(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Reads restaurar.json (none when there is no such file) and checks that
// this installation wrote it for the copy that is in place.
std::optional<PedidoRestauro> ler_pedido_restauro(const fs::path& pasta) {
  auto texto = texto_do_ficheiro(pasta / kPedido);
  if (!texto) return std::nullopt;
  PedidoRestauro r;
  Json j = Json::parse(*texto, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    r.recusa = "o pedido de restauro não se lê";
    return r;
  }
  auto membro = [&j](const char* chave) { return texto_do_membro(j, chave).value_or(""); };
  if (auto origem = membro("origem"); !origem.empty()) r.origem = origem;
  const std::string prova = membro("prova");
  Json conteudo = j;
  conteudo.erase("prova");
  const bool completo = !membro("ficheiro").empty() && !membro("sha256").empty();
  if (!completo || prova.empty() || prova != servicos::prova_do_pedido(segredos::chave_mestra(), conteudo)) {
    r.recusa = "o pedido de restauro não foi feito por este Mercalo";
    return r;
  }
  r.copia = membro("ficheiro");
  if (r.copia.lexically_normal() != servicos::copia_pendente(pasta).lexically_normal()) {
    r.recusa = "o pedido de restauro indica " + r.copia.string() + ", que não é a cópia que o pedido preparou";
    return r;
  }
  std::error_code ec;
  auto resumo = fs::is_regular_file(fs::symlink_status(r.copia, ec)) ? sha256_do_ficheiro(r.copia) : std::nullopt;
  if (!resumo || para_hex(*resumo) != membro("sha256"))
    r.recusa = "a cópia que o pedido preparou já não existe ou foi alterada";
  return r;
}

// Why the file may not replace the database: not an SQLite file (its
// header), damaged (integrity_check), of a newer program (its ledger), or
// without the schema its migrations create.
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

// The restore is settled (put back or done): the mark goes.
void fechar_restauro(const fs::path& pasta) {
  std::error_code ec;
  fs::remove(pasta / kRestauroEmCurso, ec);
  apagar_base(pasta / "doruna.db-restaurar");
}

// The restored database stands: the request, the copy it named, the
// set-aside database and the marks go, the mark of a finished restore last.
void concluir_restauro(const fs::path& pasta) {
  std::error_code ec;
  fs::remove(pasta / kPedido, ec);
  fechar_restauro(pasta);
  apagar_base_anterior(pasta);
  fs::remove(servicos::copia_pendente(pasta), ec);
  fs::remove(pasta / kRestauroFeito, ec);
}

// The attempt recorded in the mark of a restore in progress (0 when unreadable).
int tentativa_registada(const fs::path& pasta) {
  auto texto = texto_do_ficheiro(pasta / kRestauroEmCurso);
  int n = 0;
  if (texto) std::istringstream(*texto) >> n;
  return n;
}

// A start after a restore cut short (the process killed, the power gone).
// A finished restore stands; with the mark of one in progress the set-aside
// database is put back; without it what was set aside is only left over.
// Gives the number of the attempt that was cut short (0 when none), or none
// when the set-aside database could not be put back whole (the mark stays:
// the next start tries again, and no restore runs before).
std::optional<int> recuperar_restauro_interrompido(const fs::path& pasta) {
  std::error_code ec;
  if (fs::exists(pasta / kRestauroFeito, ec)) {
    concluir_restauro(pasta);
    return 0;
  }
  if (!fs::exists(pasta / kRestauroEmCurso, ec)) {
    apagar_base_anterior(pasta);
    apagar_base(pasta / "doruna.db-restaurar");
    return 0;
  }
  const int tentativa = tentativa_registada(pasta);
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
  if (!ok) return std::nullopt;
  fechar_restauro(pasta);
  // With the request still there, the start that follows says what became of it.
  if (!fs::exists(pasta / kPedido, ec))
    restauro_falhou("o Mercalo parou a meio do restauro; a base de dados anterior foi reposta");
  else if (tentativa < kTentativasDeRestauro)
    std::cerr << "O restauro da cópia de segurança foi interrompido: a base de dados anterior foi reposta e o "
                 "restauro volta a ser tentado."
              << std::endl;
  return std::max(tentativa, 1);
}

// Checks the copy and puts it in place of doruna.db, keeping the current
// database and its journals aside (their journals must not be applied to the
// restored file). Empty on success, else why not; nothing is then changed.
std::string por_copia_no_lugar(const fs::path& pasta, const fs::path& copia, int tentativa) {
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
  // Looking inside a copy of a database in WAL mode leaves its (empty)
  // journal files: they go before the copy takes the database's place.
  for (const char* fim : {"-wal", "-shm"}) fs::remove(temporario.string() + fim, ec);
  apagar_base_anterior(pasta);
  try {
    servicos::gravar_ficheiro_inteiro(pasta / kRestauroEmCurso, std::to_string(tentativa));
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

void registar_desfecho(const db::Pool& pool, const char* acao, const std::string& detalhe) {
  pool.obter().executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (NULL, ?, ?)", {acao, detalhe});
}

// Opens the restored database and settles the restore: its audit row, then
// the mark that makes it stand. Fails with why it does not open.
db::Pool abrir_restaurada(const fs::path& pasta, const PedidoRestauro& pedido) {
  db::Pool pool = auditoria::abrir_base_dados((pasta / "doruna.db").string());
  registar_desfecho(pool, "RESTAURO_APLICADO", "Cópia de segurança restaurada: " + pedido.origem);
  servicos::gravar_ficheiro_inteiro(pasta / kRestauroFeito, "");
  concluir_restauro(pasta);
  std::cerr << "Cópia de segurança restaurada: " << pedido.origem << std::endl;
  return pool;
}

}  // namespace

db::Pool abrir_base_com_restauro(const fs::path& pasta) {
  const std::string base = (pasta / "doruna.db").string();
  const auto interrompida = recuperar_restauro_interrompido(pasta);
  if (!interrompida) return auditoria::abrir_base_dados(base);
  auto pedido = ler_pedido_restauro(pasta);
  if (!pedido) return auditoria::abrir_base_dados(base);
  std::string razao = pedido->recusa;
  if (razao.empty() && *interrompida >= kTentativasDeRestauro)
    razao = "o Mercalo parou a meio do restauro " + std::to_string(*interrompida) + " vezes";
  if (razao.empty()) razao = por_copia_no_lugar(pasta, pedido->copia, *interrompida + 1);
  if (razao.empty()) {
    try {
      return abrir_restaurada(pasta, *pedido);
    } catch (const std::exception& e) {
      razao = "a cópia não abre neste Mercalo (" + std::string(e.what()) + ")";
    }
    const bool reposta = repor_base_anterior(pasta);
    if (reposta) fechar_restauro(pasta);
    razao += reposta ? "; a base de dados anterior foi reposta"
                     : "; a base de dados anterior não pôde ser reposta por inteiro";
  }
  std::error_code ec;
  fs::remove(pasta / kPedido, ec);
  restauro_falhou(razao);
  db::Pool pool = auditoria::abrir_base_dados(base);
  registar_desfecho(pool, "RESTAURO_FALHOU", "Restauro de " + pedido->origem + " falhou: " + razao);
  return pool;
}

}  // namespace mercalo
