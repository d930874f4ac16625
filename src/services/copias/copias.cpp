/*
 * Makes, checks, lists, prunes and mirrors backup copies of the database, and judges whether one
 * may be restored. fazer_copia is the main path: under one mutex it writes a provisional copy,
 * examines it, publishes it under its final name, prunes old ones and then tries the external
 * mirror. The start-up, periodic and cash-closing entry points lead to it and do nothing on a
 * client post. Copies are recognised by file name and dated by modification time, and a sibling
 * .verificada file marks a checked one. examinar_copia gathers the facts on which the checks
 * decide.
 */
#include "services/copias/copias.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "core/erro.h"
#include "core/ficheiro_provisorio.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "db/esquema.h"
#include "db/migracoes.h"
#include "db/registo_das_migracoes.h"
#include "rede/config_rede.h"
#include "segredos/segredos.h"
#include "services/copias/cifra_copia.h"

namespace mercalo::servicos {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kParcialCopia = ".parcial";

// "copias.intervalo_horas": decimal with an optional sign; 4 when it does not
// parse; clamped to 0..168.
int64_t intervalo_do_texto(const std::string& t) {
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  int64_t n = 0;
  auto [fim, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Testing for empty first keeps v[0] in range. Only one plus sign was removed, so "++4" is
  // refused here. A minus sign does parse: -5 is clamped to 0, which switches the interval off in
  // copia_devida, and 200 becomes 168.
  if (v.empty() || ec != std::errc() || fim != v.data() + v.size() || v[0] == '+') return 4;
  return std::clamp<int64_t>(n, 0, 168);
}

// "copias.manter": decimal with an optional "+"; 30 when invalid; 3..365.
uint64_t manter_do_texto(const std::string& t) {
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  uint64_t n = 0;
  auto [fim, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || v[0] == '-' || v[0] == '+' || ec != std::errc() || fim != v.data() + v.size()) return 30;
  // A stored 1 becomes 3, so the setting cannot make podar_copias leave fewer than three copies.
  return std::clamp<uint64_t>(n, 3, 365);
}

int64_t ms_do_ficheiro(fs::file_time_type t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::file_clock::to_sys(t).time_since_epoch())
      .count();
}

// What a killed process left behind: half-written copies with their
// journals (the provisional files, and the ".parcial" files of earlier
// versions), and verification markers whose copy is gone.
void limpar_copias_parciais(const fs::path& pasta, std::string_view prefixo) {
  limpar_provisorios(pasta);
  std::error_code ec;
  // With an error code the iteration does not throw: a folder that is missing or unreadable just
  // ends the loop.
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const fs::path& p = it->path();
    std::string nome = p.filename().string();
    if (!nome.starts_with(prefixo)) continue;
    std::error_code ignorar;
    const bool parcial = nome.ends_with(kParcialCopia) || nome.ends_with(std::string(kParcialCopia) + "-journal");
    // A marker shares its copy's stem, so a .db or a .mcc beside it is enough to keep it.
    const bool marcador_sem_copia = p.extension() == ".verificada" &&
                                    !fs::exists(fs::path(p).replace_extension(".db"), ignorar) &&
                                    !fs::exists(fs::path(p).replace_extension(".mcc"), ignorar);
    if (parcial || marcador_sem_copia) fs::remove(p, ignorar);
  }
}

// What a look inside a copy finds.
struct ExameDaCopia {
  std::string integridade;
  int tabelas = 0;  // of documentos, config, empresa, _migracoes
  // Empty when the ledger is missing, unreadable or has no rows.
  std::optional<int64_t> versao;
  std::set<int64_t> versoes;  // of the ledger
  db::RegistoDasMigracoes registo;
  db::Esquema esquema;
};

constexpr const char* kSemProtecoes = "A cópia não tem as protecções dos documentos assinados.";

// Opens the file read-only as its own connection. Fails with the sentence
// for a file that does not open or cannot be queried, which names the file
// as the owner knows it (`mostrado`, when the file is the program's own
// copy of it).
ExameDaCopia examinar_copia(const fs::path& ficheiro, const fs::path& mostrado) {
  sqlite3* db = nullptr;
  auto nao_e_copia = [&](const char* razao) {
    return erro_msg((mostrado.empty() ? ficheiro : mostrado).string() + " não é uma cópia de segurança do Mercalo (" +
                    razao + ").");
  };
  if (sqlite3_open_v2(ficheiro.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // The sentence is built before closing because SQLite's message belongs to the connection. A
    // failed open usually still hands back a handle, which has to be closed as well.
    Erro e = nao_e_copia(db ? sqlite3_errmsg(db) : "sem memória");
    sqlite3_close(db);
    throw e;
  }
  // Closes the connection on the throws below as well as on return. Statements must be finalised
  // before that, since sqlite3_close refuses a connection that still has some.
  struct Fechar {
    sqlite3* db;
    ~Fechar() { sqlite3_close(db); }
  } fechar{db};
  // Runs a query and hands its first row to `ler`. SQLITE_ROW as result means that a row was read;
  // other codes mean no row or an error, which the caller judges.
  auto primeira = [&](const char* sql, auto&& ler) -> int {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) ler(st);
    }
    sqlite3_finalize(st);
    return rc;
  };
  ExameDaCopia r;
  int rc = primeira("PRAGMA integrity_check", [&](sqlite3_stmt* st) {
    auto t = sqlite3_column_text(st, 0);
    r.integridade = t ? reinterpret_cast<const char*>(t) : "";
  });
  // A damaged database still answers integrity_check with rows that describe the damage. No row at
  // all means that the file could not be queried.
  if (rc != SQLITE_ROW) throw nao_e_copia(sqlite3_errmsg(db));
  rc = primeira(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('documentos', 'config', 'empresa', "
      "'_migracoes')",
      [&](sqlite3_stmt* st) { r.tabelas = sqlite3_column_int(st, 0); });
  if (rc != SQLITE_ROW) throw Erro::db(sqlite3_errmsg(db));
  // A ledger that cannot be read counts as no version.
  primeira("SELECT MAX(version) FROM _migracoes", [&](sqlite3_stmt* st) {
    // MAX over an empty ledger returns one row holding NULL, which must not pass for version 0.
    if (sqlite3_column_type(st, 0) != SQLITE_NULL) r.versao = sqlite3_column_int64(st, 0);
  });
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT version FROM _migracoes", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) r.versoes.insert(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  // Read only from a file that passed the integrity check; the callers refuse a damaged one before
  // they look at this field.
  if (r.integridade == "ok") r.registo = db::ler_registo_das_migracoes(db);
  r.esquema = db::ler_esquema(db);
  return r;
}

// The ledger is read before the schema it accounts for: one the opening
// would refuse, or that disagrees with the sealed record of the audit log,
// refuses the copy with the sentence that names it.
std::string recusa_do_registo_da_copia(const ExameDaCopia& e) {
  if (auto recusa = db::recusa_do_registo(e.registo)) return recusa->frase;
  return db::desacordo_do_registo(e.registo).value_or("");
}

// A copy to restore holds exactly the objects that the migrations of its
// ledger create, each with their SQL: a protection trigger emptied or
// dropped, or a trigger or view added, would otherwise come in with it.
std::string recusa_das_protecoes(const ExameDaCopia& e) {
  // The reference is the schema that the ledger's own set of versions would build, so an older
  // copy is compared with its own version and not with the current one.
  auto referencia = db::esquema_das_migracoes(e.versoes);
  if (!referencia) return kSemProtecoes;
  const db::DiferencasDoEsquema d = db::comparar_esquemas(e.esquema, *referencia);
  if (d.vazio()) return {};
  // The schema of the built-in migrations up to one version, under a ledger
  // that lacks some of them: what was edited is the ledger, not the schema.
  const int64_t desde = e.versoes.empty() ? 0 : *e.versoes.rbegin();
  std::set<int64_t> ate;
  // Take built-in migrations 1 to 5, each changing the schema, a ledger of 1, 2 and 4, and a copy
  // with the schema of all five. Sets ending below 4, the ledger's highest, are skipped; 1 to 4
  // does not match, 1 to 5 does, and the sentence names 3 and 5 as missing.
  for (const auto& m : db::migracoes_embutidas()) {
    ate.insert(m.versao);
    if (m.versao < desde) continue;
    auto esquema = db::esquema_das_migracoes(ate);
    if (!esquema || !db::comparar_esquemas(e.esquema, *esquema).vazio()) continue;
    std::vector<int64_t> faltam;
    for (int64_t v : ate)
      if (!e.versoes.count(v)) faltam.push_back(v);
    // The schema matches and the ledger lacks nothing, so the ledger is not the cause and the
    // general list of differences is given.
    if (faltam.empty()) break;
    return "A cópia foi alterada fora do Mercalo: o registo das migrações não tem " +
           std::string(faltam.size() == 1 ? "a migração " : "as migrações ") +
           numeros_por_extenso(faltam, int64_t(faltam.size()), 10) + ", que a cópia tem " +
           (faltam.size() == 1 ? "aplicada." : "aplicadas.");
  }
  return "A cópia foi alterada fora do Mercalo: " + db::descrever_diferencas(d) + ".";
}

std::string recusa_do_exame(const ExameDaCopia& e, bool exigir_tabelas) {
  if (e.integridade != "ok") return "A cópia está danificada (" + e.integridade + ").";
  if (exigir_tabelas && e.tabelas < 4) return "O ficheiro não é uma cópia de segurança do Mercalo.";
  // An older version passes; a copy without a version is not judged here.
  if (e.versao && db::de_um_mercalo_mais_recente(*e.versao))
    return "A cópia é de uma versão mais recente do Mercalo. Actualize este Mercalo antes de a restaurar.";
  return {};
}

void gravar_estado_copias(const db::Pool& pool, std::string_view chave, std::string_view valor) {
  db::gravar_config(pool, chave, valor);
}

// The external mirror of a local copy; gives its path, or fails with the
// lower-case sentence recorded in "copias.erro_externa".
fs::path copia_externa(EstadoApp& estado, const CopiasConfig& cfg, const fs::path& local, const std::string& carimbo) {
  const std::string pasta_texto(aparar_unicode(cfg.pasta_externa));
  const fs::path pasta(pasta_texto);
  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) throw erro_msg("a pasta externa " + pasta_texto + " não está acessível (pen desligada?)");
  std::string nif(aparar_unicode(
      estado.pool.obter().texto("SELECT nif FROM empresa WHERE id = 1").value_or("")));
  // The company's nif is part of the prefix, so the pruning of an external folder shared by
  // several companies counts each one's copies apart.
  const std::string prefixo = "mercalo-" + nif + "-";
  std::string bytes;
  // System errors are turned into Erro because that is the type fazer_copia catches around the
  // mirror; another type would escape after the local copy was already made.
  try {
    bytes = ler_ficheiro_inteiro(local);
  } catch (const std::system_error& e) {
    throw erro_msg(e.code().message());
  }
  fs::path destino;
  if (cfg.cifrar_externa) {
    auto senha = segredos::ler_segredo(estado.pool, "copias.senha");
    // Without a password the mirror fails; it does not fall back to writing a plain copy.
    if (!senha || senha->empty()) throw erro_msg("falta a senha das cópias cifradas");
    bytes = cifrar_copia(bytes, *senha);
    destino = pasta / (prefixo + carimbo + ".mcc");
  } else {
    destino = pasta / (prefixo + carimbo + ".db");
  }
  limpar_copias_parciais(pasta, prefixo);
  try {
    gravar_ficheiro_inteiro(destino, bytes);
  } catch (const std::system_error& e) {
    throw erro_msg("não foi possível gravar em " + destino.string() + ": " + e.code().message());
  }
  // Pruning comes after the new file is in place, so a failed write costs no older copy.
  podar_copias(pasta, prefixo, cfg.manter);
  return destino;
}

void relatar_copia(const std::string& prefixo, const std::string& mensagem) {
  std::cerr << prefixo << mensagem << std::endl;
}

}  // namespace

// The two numbers keep the defaults of CopiasConfig when their keys are not stored. Enciphering is
// on only for the exact value "1".
CopiasConfig ler_config_copias(const db::Pool& pool) {
  auto c = pool.obter();
  CopiasConfig r;
  if (auto v = db::ler_config(c, "copias.intervalo_horas")) r.intervalo_horas = intervalo_do_texto(*v);
  if (auto v = db::ler_config(c, "copias.manter")) r.manter = manter_do_texto(*v);
  r.pasta_externa = db::ler_config(c, "copias.pasta_externa").value_or("");
  r.cifrar_externa = db::ler_config(c, "copias.cifrar_externa") == "1";
  return r;
}

void gravar_ficheiro_inteiro(const fs::path& destino, std::string_view bytes) {
  // The bytes go to a provisional file in the destination's own folder and take the final name
  // afterwards, so a write that throws leaves `destino` as it was.
  FicheiroProvisorio provisorio(destino.parent_path());
  provisorio.escrever(bytes);
  provisorio.publicar(destino, true);
}

void gravar_ficheiro_simples(const fs::path& destino, std::string_view bytes) {
  std::ofstream f(destino, std::ios::binary | std::ios::trunc);
  // Each step runs only while the stream is good. Closing is checked as well, because buffered
  // bytes may fail to reach the disk only then. The destination is written directly and is emptied
  // on opening.
  if (f) f.write(bytes.data(), std::streamsize(bytes.size()));
  if (f) f.close();
  if (!f) throw std::system_error(errno ? errno : EIO, std::generic_category());
}

std::string ler_ficheiro_inteiro(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::system_error(errno ? errno : ENOENT, std::generic_category());
  std::ostringstream s;
  // An empty file sets the fail state of `s`, which is not tested, so the result is simply an
  // empty string.
  s << f.rdbuf();
  if (f.bad()) throw std::system_error(EIO, std::generic_category());
  return std::move(s).str();
}

fs::path pasta_copias(const EstadoApp& estado) { return estado.pasta_dados / "copias"; }

std::string carimbo_copia() {
  std::string iso = agora_iso();  // %Y-%m-%dT%H:%M:%S
  std::string r;
  // YYYY-MM-DDTHH:MM:SS becomes YYYYMMDD-HHMMSS, so the names sort by time and hold no colons.
  for (char ch : iso) {
    if (ch == 'T')
      r += '-';
    else if (ch != '-' && ch != ':')
      r += ch;
  }
  return r;
}

fs::path marcador_copia(const fs::path& copia) {
  fs::path m = copia;
  m.replace_extension("verificada");
  return m;
}

// One mutex for the whole process. It is not recursive: code that already holds it must not call
// fazer_copia, which keeps it for its entire run.
std::mutex& vez_das_copias() {
  static std::mutex m;
  return m;
}

FicheiroProvisorio copia_provisoria(const db::Pool& pool, const fs::path& pasta) {
  // The optional lets the try cover only the creation of the file; a database error while writing
  // reaches the caller with its own text.
  std::optional<FicheiroProvisorio> provisorio;
  try {
    provisorio.emplace(pasta);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar em " + pasta.string() + ": " + e.code().message());
  }
  escrever_copia(pool, *provisorio);
  return std::move(*provisorio);
}

void escrever_copia(const db::Pool& pool, const FicheiroProvisorio& ficheiro) {
  // VACUUM INTO writes a compact and consistent snapshot of the database. It refuses a target that
  // already has content, so the provisional file must be empty or not exist yet.
  pool.obter().executar("VACUUM INTO ?", {ficheiro.caminho().string()});
}

void publicar_copia(FicheiroProvisorio& copia, const fs::path& destino) {
  try {
    copia.publicar(destino, true);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar " + destino.string() + ": " + e.code().message());
  }
}

// Writes beside the destination and publishes after that, but does not examine the copy as
// fazer_copia does.
void copiar_base(const db::Pool& pool, const fs::path& destino) {
  FicheiroProvisorio copia = copia_provisoria(pool, destino.parent_path());
  publicar_copia(copia, destino);
}

void verificar_copia(const fs::path& ficheiro, const fs::path& mostrado) {
  if (auto recusa = recusa_do_exame(examinar_copia(ficheiro, mostrado), true); !recusa.empty()) throw erro_msg(recusa);
}

// One examination feeds three tests in order: the file, its ledger, its schema. The schema test
// builds its reference from the ledger's versions, so the ledger has to be accepted first.
void verificar_copia_a_restaurar(const fs::path& ficheiro, const fs::path& mostrado) {
  const ExameDaCopia e = examinar_copia(ficheiro, mostrado);
  if (auto recusa = recusa_do_exame(e, true); !recusa.empty()) throw erro_msg(recusa);
  if (auto recusa = recusa_do_registo_da_copia(e); !recusa.empty()) throw erro_msg(recusa);
  if (auto recusa = recusa_das_protecoes(e); !recusa.empty()) throw erro_msg(recusa);
}

// Answers with the reason as text where verificar_copia_a_restaurar throws; an empty answer means
// that no reason was found. A file that cannot be examined is itself a reason.
std::string recusa_da_copia_a_restaurar(const fs::path& ficheiro) {
  ExameDaCopia e;
  try {
    e = examinar_copia(ficheiro, {});
  } catch (const Erro& erro) {
    return "a cópia não se lê (" + erro.mensagem() + ")";
  }
  if (e.integridade != "ok") return "a cópia está danificada (" + e.integridade + ")";
  if (e.versao && db::de_um_mercalo_mais_recente(*e.versao))
    return "a cópia é de uma versão mais recente do Mercalo (" + db::esquemas_comparados(*e.versao) + ")";
  if (auto recusa = recusa_do_registo_da_copia(e); !recusa.empty()) return recusa;
  return recusa_das_protecoes(e);
}

std::vector<EntradaCopia> listar_copias(const fs::path& pasta, std::string_view prefixo) {
  std::vector<EntradaCopia> r;
  std::error_code ec;
  // A folder that is missing gives an empty list and no exception, which copia_devida takes as a
  // copy being due.
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::string nome = it->path().filename().string();
    if (!nome.starts_with(prefixo) || !(nome.ends_with(".db") || nome.ends_with(".mcc"))) continue;
    std::error_code ec_data;
    auto quando = fs::last_write_time(it->path(), ec_data);
    // A date that cannot be read counts as the oldest, so such an entry is the first to be pruned.
    r.push_back({ec_data ? fs::file_time_type::min() : quando, it->path()});
  }
  // Oldest first: podar_copias removes from the front and copia_devida takes the newest from the
  // back. The path settles equal dates.
  std::sort(r.begin(), r.end(), [](const EntradaCopia& a, const EntradaCopia& b) {
    if (a.modificado != b.modificado) return a.modificado < b.modificado;
    return a.caminho < b.caminho;
  });
  return r;
}

void podar_copias(const fs::path& pasta, std::string_view prefixo, uint64_t manter) {
  auto lista = listar_copias(pasta, prefixo);
  std::error_code ec;
  // Adding on the left avoids the wrap-around of an unsigned size() - manter when the list is
  // short. With 5 files and manter 3, i takes 0 and 1, so the two oldest go.
  for (size_t i = 0; i + manter < lista.size(); ++i) {
    fs::remove(lista[i].caminho, ec);
    // The marker goes with its copy; left behind, it would keep the name taken in fazer_copia.
    fs::remove(marcador_copia(lista[i].caminho), ec);
  }
}

Json copias_para_json(const std::vector<EntradaCopia>& lista) {
  Json r = Json::array();
  for (const auto& e : lista) {
    std::error_code ec;
    auto bytes = fs::file_size(e.caminho, ec);
    // Braced elements are evaluated in order, so `ec` still tells of file_size when "bytes" reads
    // it; the later call to exists overwrites it.
    r.push_back({{"ficheiro", e.caminho.string()},
                 {"nome", e.caminho.filename().string()},
                 {"bytes", ec ? 0 : int64_t(bytes)},
                 {"data", local_iso_de_ms(ms_do_ficheiro(e.modificado))},
                 {"verificada", fs::exists(marcador_copia(e.caminho), ec)},
                 {"cifrada", e.caminho.extension() == ".mcc"}});
  }
  return r;
}

Json fazer_copia(EstadoApp& estado, std::string_view razao) {
  // Held to the end, so that the cleaning, the choice of name and the pruning never overlap with
  // those of another fazer_copia.
  std::lock_guard vez(vez_das_copias());
  CopiasConfig cfg = ler_config_copias(estado.pool);
  const fs::path pasta = pasta_copias(estado);
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) throw erro_msg(ec.message());
  limpar_copias_parciais(pasta, "mercalo-");

  // Two copies in the same second take distinct names: neither replaces nor
  // prunes the other's file before it is complete.
  std::string carimbo = carimbo_copia();
  // Tries the plain stamp first, then a fresh stamp with -2, -3 and so on. A marker alone also
  // blocks a name, so that a new copy does not inherit the verified mark of an old one.
  for (int n = 2; fs::exists(pasta / ("mercalo-" + carimbo + ".db"), ec) ||
                  fs::exists(marcador_copia(pasta / ("mercalo-" + carimbo + ".db")), ec);
       ++n)
    carimbo = carimbo_copia() + "-" + std::to_string(n);
  const fs::path local = pasta / ("mercalo-" + carimbo + ".db");

  // Checked before it takes its name: a copy listed is a whole one.
  FicheiroProvisorio copia = copia_provisoria(estado.pool, pasta);
  // The provisional file is examined, while a file that cannot be read is reported under its final
  // path. A refusal here comes before the pruning, so the earlier copies stay.
  verificar_copia(copia.caminho(), local);
  publicar_copia(copia, local);
  // The marker is not essential: if it cannot be written, the copy stays and is listed with
  // "verificada" false.
  try {
    gravar_ficheiro_inteiro(marcador_copia(local), agora_iso());
  } catch (const std::system_error&) {
  }
  podar_copias(pasta, "mercalo-", cfg.manter);
  gravar_estado_copias(estado.pool, "copias.ultima", agora_iso());

  // The local copy stands whatever happens to the mirror. A failure is recorded with its time
  // instead of being thrown, and "externa" stays null, as it does when no folder is set.
  Json externa = nullptr;
  if (!aparar_unicode(cfg.pasta_externa).empty()) {
    std::string falha;
    try {
      externa = copia_externa(estado, cfg, local, carimbo).string();
    } catch (const Erro& e) {
      falha = e.mensagem();
    }
    if (falha.empty()) {
      gravar_estado_copias(estado.pool, "copias.ultima_externa", agora_iso());
      // Success clears the earlier error, so the key speaks of the latest attempt.
      gravar_estado_copias(estado.pool, "copias.erro_externa", "");
    } else {
      gravar_estado_copias(estado.pool, "copias.erro_externa", agora_iso() + " — " + falha);
    }
  }
  // The entry carries no user; `razao` tells what set the copy off.
  estado.pool.obter().executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (NULL, 'COPIA_SEGURANCA', ?)",
      {std::string(razao) + ": " + local.string()});
  return {{"ficheiro", local.string()}, {"externa", externa}};
}

void limpar_copias_interrompidas(EstadoApp& estado) {
  std::error_code ec;
  const fs::path copias = pasta_copias(estado);
  limpar_copias_parciais(copias, "mercalo-");
  // Earlier versions prepared a restore under this name.
  const fs::path preparado = copias / "restauro-pendente.db.novo";
  // SQLite's companion files go together with the database they belong to. A name that does not
  // exist is no error for fs::remove.
  for (const char* fim : {"", "-journal", "-wal", "-shm"}) fs::remove(preparado.string() + fim, ec);
  if (!estado.pasta_exportacao.empty()) {
    limpar_copias_parciais(estado.pasta_exportacao, "mercalo-copia-");
    // Earlier versions reserved an export's name with an empty file.
    for (const auto& e : listar_copias(estado.pasta_exportacao, "mercalo-copia-"))
      if (fs::file_size(e.caminho, ec) == 0 && !ec) fs::remove(e.caminho, ec);
  }
  try {
    const std::string externa(aparar_unicode(ler_config_copias(estado.pool).pasta_externa));
    // Only provisional files are cleared here; lone markers and .parcial files wait for
    // copia_externa, which works out the company's prefix.
    if (!externa.empty()) limpar_provisorios(externa);
  } catch (const Erro& e) {
    relatar_copia("Limpeza da pasta externa das cópias: ", e.mensagem());
  }
}

bool copia_devida(EstadoApp& estado, bool por_dia) {
  CopiasConfig cfg = ler_config_copias(estado.pool);
  auto lista = listar_copias(pasta_copias(estado), "mercalo-");
  if (lista.empty()) return true;
  const int64_t quando = ms_do_ficheiro(lista.back().modificado);
  // A copy dated in the future, as after the clock was set back, counts as age 0 and not as a
  // negative age.
  const int64_t idade_s = std::max<int64_t>(0, (agora_ms() - quando) / 1000);
  // An interval of 4 hours makes a copy due from 14400 seconds on; an interval of 0 switches this
  // test off.
  if (cfg.intervalo_horas > 0 && idade_s >= cfg.intervalo_horas * 3600) return true;
  // A copy made at 23:50 belongs to another day at 00:10, although it is only 20 minutes old.
  return por_dia && local_iso_de_ms(quando).substr(0, 10) != hoje_iso();
}

bool posto_cliente(const EstadoApp&) { return rede::e_posto_cliente(rede::config_rede()); }

void copia_ao_arrancar(EstadoApp& estado) {
  if (posto_cliente(estado)) return;
  try {
    // The day test is on here, so opening on a new day makes a copy even if the interval has not
    // passed. A failure is reported and the start goes on.
    if (copia_devida(estado, true)) fazer_copia(estado, "Cópia automática ao abrir");
  } catch (const Erro& e) {
    relatar_copia("Cópia de segurança automática falhou: ", e.mensagem());
  }
}

void passo_copia_periodica(EstadoApp& estado) {
  if (posto_cliente(estado)) return;
  bool devida = false;
  // Two try blocks keep the reports apart: one for failing to decide, one for failing to copy.
  try {
    devida = copia_devida(estado, false);
  } catch (const Erro& e) {
    relatar_copia("Cópia de segurança periódica: ", e.mensagem());
    return;
  }
  if (!devida) return;
  try {
    fazer_copia(estado, "Cópia automática periódica");
  } catch (const Erro& e) {
    relatar_copia("Cópia de segurança periódica falhou: ", e.mensagem());
  }
}

void copia_periodica(Estado estado) {
  // The loop has no exit, so it needs a thread of its own. It sleeps before the first check, and a
  // copy can start about ten minutes after it falls due.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(600));
    passo_copia_periodica(*estado);
  }
}

void copia_apos_fecho(EstadoApp& estado) {
  if (posto_cliente(estado)) return;
  // The task holds the state by reference, so the state must outlive it. Failures are reported
  // inside the task, with std::exception caught besides Erro, so that neither kind leaves it.
  estado.bloqueante.enviar([&estado] {
    const std::string razao = "Cópia no fecho de caixa";
    try {
      fazer_copia(estado, razao);
    } catch (const Erro& e) {
      relatar_copia("Cópia de segurança (" + razao + ") falhou: ", e.mensagem());
    } catch (const std::exception& e) {
      relatar_copia("Cópia de segurança (" + razao + ") falhou: ", e.what());
    }
  });
}

}  // namespace mercalo::servicos
