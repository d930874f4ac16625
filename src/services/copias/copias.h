// Backup copies of doruna.db: dated copies in the folder "copias" of the data
// directory, verified and pruned, mirrored to an optional external folder
// (plain or enciphered), and the automatic callers (start-up, the periodic
// task, the till close).
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ficheiro_provisorio.h"
#include "core/json.h"
#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The settings "copias.*" as read (numbers clamped, defaults for bad text).
struct CopiasConfig {
  int64_t intervalo_horas = 4;
  uint64_t manter = 30;
  std::string pasta_externa;
  bool cifrar_externa = false;
};
CopiasConfig ler_config_copias(const db::Pool& pool);

// One listed copy: its modification time (file clock ticks) and full path.
struct EntradaCopia {
  std::filesystem::file_time_type modificado;
  std::filesystem::path caminho;
};

std::filesystem::path pasta_copias(const EstadoApp& estado);
// The local time now as "%Y%m%d-%H%M%S", which names copies.
std::string carimbo_copia();
// The verification marker of a copy: the same name with ".verificada".
std::filesystem::path marcador_copia(const std::filesystem::path& copia);

// Copies are made one at a time in this process: they share names, the
// folder's pruning and its clean-up of half-written files.
std::mutex& vez_das_copias();

// A consistent copy of the open database (VACUUM INTO) in a provisional file
// of the folder (private, removed unless published): an interrupted copy
// never leaves a file under a copy's name.
FicheiroProvisorio copia_provisoria(const db::Pool& pool, const std::filesystem::path& pasta);
// The same copy into a provisional file the caller made.
void escrever_copia(const db::Pool& pool, const FicheiroProvisorio& ficheiro);
// Puts the provisional copy in place under `destino`, over a file there;
// "Não foi possível gravar {destino}: {razão}".
void publicar_copia(FicheiroProvisorio& copia, const std::filesystem::path& destino);
// Both in one: the copy, flushed to disk and renamed over `destino`.
void copiar_base(const db::Pool& pool, const std::filesystem::path& destino);

// Accepts a copy or fails with the sentence that refuses it: damaged
// (integrity_check), not a Mercalo database (documentos, config, empresa and
// the ledger _migracoes), or of a newer program (ledger above ours). A file
// that is the program's own copy of another is named by `mostrado`.
void verificar_copia(const std::filesystem::path& ficheiro, const std::filesystem::path& mostrado = {});
// A copy about to be restored passes those checks, has a ledger that the
// opening takes and that agrees with its sealed record in the audit log
// (db/registo_das_migracoes.h: else refused with the sentence that names the
// ledger), and holds exactly the schema that the migrations of its ledger
// create (the protections of signed documents and of the audit log
// unchanged, nothing added), else fails with "A cópia foi alterada fora do
// Mercalo: " naming what differs.
void verificar_copia_a_restaurar(const std::filesystem::path& ficheiro, const std::filesystem::path& mostrado = {});
// The same checks at start-up, where the tables are not required; empty when
// accepted, else why not.
std::string recusa_da_copia_a_restaurar(const std::filesystem::path& ficheiro);

// Files whose name begins with the prefix and ends in ".db" or ".mcc",
// oldest first (then by path); an unreadable folder gives none.
std::vector<EntradaCopia> listar_copias(const std::filesystem::path& pasta, std::string_view prefixo);
// Deletes all but the newest `manter` of them, with their markers.
void podar_copias(const std::filesystem::path& pasta, std::string_view prefixo, uint64_t manter);
// The screen's items: ficheiro, nome, bytes, data (local), verificada, cifrada.
Json copias_para_json(const std::vector<EntradaCopia>& lista);

// Writes a whole file under a provisional name beside it (FicheiroProvisorio),
// flushes it and renames it into place; throws std::system_error.
void gravar_ficheiro_inteiro(const std::filesystem::path& destino, std::string_view bytes);
std::string ler_ficheiro_inteiro(const std::filesystem::path& caminho);
// One plain write that creates or replaces the file (no temporary name, so a
// failure part-way may leave part of it); throws std::system_error.
void gravar_ficheiro_simples(const std::filesystem::path& destino, std::string_view bytes);

// Makes, verifies and prunes one local copy, mirrors it to the external
// folder, records the state keys and the audit row.
// {"ficheiro": local copy, "externa": external copy or null}.
Json fazer_copia(EstadoApp& estado, std::string_view razao);

// Whether an automatic copy is due (none yet, older than the interval, or
// with `por_dia` made on another local day).
bool copia_devida(EstadoApp& estado, bool por_dia);

// Whether this computer is a client workstation whose data live on a
// server (the network settings in mode "cliente" with a server address).
bool posto_cliente(const EstadoApp& estado);

// At start-up, what copies and restore requests cut short left behind:
// provisional files with their journals (FicheiroProvisorio) in the copies
// folder, the export folder and the external folder, and what earlier
// versions left (".parcial" files, the prepared restore, an export's empty
// reserved name).
void limpar_copias_interrompidas(EstadoApp& estado);

// The automatic callers; their failures go to the standard error stream.
void copia_ao_arrancar(EstadoApp& estado);
void passo_copia_periodica(EstadoApp& estado);
// The periodic task: every 600 s a pass. Never returns.
[[noreturn]] void copia_periodica(Estado estado);
// After a till close: the copy runs on the blocking pool.
void copia_apos_fecho(EstadoApp& estado);

}  // namespace mercalo::servicos
