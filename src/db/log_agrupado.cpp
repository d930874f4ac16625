#include "db/log_agrupado.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

namespace mercalo::db {

namespace {

// A frame of the log is its header, written alone, then its page. Bytes 4 to
// 7 of the header hold the database's size in pages after a commit, and only
// in the last frame of a commit: its page ends the commit.
constexpr int kCabecalhoDoQuadro = 24;
// Past this much a large transaction's pages are written at once anyway.
constexpr size_t kMaximoJunto = size_t(1) << 20;
// The most one write of the layer below takes (it keeps only the low 17 bits
// of a write's size).
constexpr size_t kMaiorEscrita = 0x1ffff;

std::atomic<uint64_t> escritas{0};

// The log's writes not yet in the file, as one run of bytes from `inicio`.
struct Junto {
  std::string bytes;
  sqlite3_int64 inicio = 0;
  bool fecha_commit = false;  // the last header written was a commit's last frame
  bool tem_commit = false;    // a commit's last frame is among the bytes
};

struct Ficheiro {
  sqlite3_file base;
  sqlite3_file* real;      // the file of the layer below, right after this record
  Junto* junto;            // a write-ahead log's; none for any other file
  Ficheiro* log;           // of a database file: its log while both are open
  Ficheiro* principal;     // of a log: its database file
};

constexpr int kDeslocamento = int((sizeof(Ficheiro) + 7) & ~size_t(7));

Ficheiro* de(sqlite3_file* f) { return reinterpret_cast<Ficheiro*>(f); }
const sqlite3_io_methods& m(Ficheiro* f) { return *f->real->pMethods; }
sqlite3_vfs* abaixo(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

// Writes the gathered bytes; they are gone from memory whatever the outcome
// (a failed commit is written again from its first frame).
int despejar(Ficheiro* f) {
  Junto& j = *f->junto;
  if (j.bytes.empty()) return SQLITE_OK;
  int rc = SQLITE_OK;
  for (size_t feito = 0; feito < j.bytes.size() && rc == SQLITE_OK; feito += kMaiorEscrita) {
    const size_t n = std::min(kMaiorEscrita, j.bytes.size() - feito);
    rc = m(f).xWrite(f->real, j.bytes.data() + feito, int(n), j.inicio + sqlite3_int64(feito));
    escritas.fetch_add(1, std::memory_order_relaxed);
  }
  j.bytes.clear();
  j.fecha_commit = j.tem_commit = false;
  return rc;
}

int despejar_se_log(Ficheiro* f) { return f->junto ? despejar(f) : SQLITE_OK; }

int fechar(sqlite3_file* fi) {
  Ficheiro* f = de(fi);
  int rc = despejar_se_log(f);
  if (f->principal) f->principal->log = nullptr;
  if (f->log) f->log->principal = nullptr;
  delete f->junto;
  f->junto = nullptr;
  const int rc_fecho = m(f).xClose(f->real);
  return rc != SQLITE_OK ? rc : rc_fecho;
}

int ler(sqlite3_file* fi, void* destino, int n, sqlite3_int64 onde) {
  Ficheiro* f = de(fi);
  if (int rc = despejar_se_log(f); rc != SQLITE_OK) return rc;
  return m(f).xRead(f->real, destino, n, onde);
}

int escrever(sqlite3_file* fi, const void* dados, int n, sqlite3_int64 onde) {
  Ficheiro* f = de(fi);
  if (!f->junto) return m(f).xWrite(f->real, dados, n, onde);
  Junto& j = *f->junto;
  // Only a write that carries on from the gathered bytes joins them; any
  // other (a frame written again, a new transaction's start) goes after them.
  if (!j.bytes.empty() && onde != j.inicio + sqlite3_int64(j.bytes.size()))
    if (int rc = despejar(f); rc != SQLITE_OK) return rc;
  if (j.bytes.empty()) j.inicio = onde;
  try {
    j.bytes.append(static_cast<const char*>(dados), size_t(n));
  } catch (const std::bad_alloc&) {
    if (int rc = despejar(f); rc != SQLITE_OK) return rc;
    return m(f).xWrite(f->real, dados, n, onde);
  }
  if (n == kCabecalhoDoQuadro) {
    const auto* b = static_cast<const unsigned char*>(dados);
    j.fecha_commit = (b[4] | b[5] | b[6] | b[7]) != 0;
    j.tem_commit = j.tem_commit || j.fecha_commit;
    return SQLITE_OK;
  }
  if (j.fecha_commit || j.bytes.size() >= kMaximoJunto) return despejar(f);
  return SQLITE_OK;
}

int truncar(sqlite3_file* fi, sqlite3_int64 tamanho) {
  Ficheiro* f = de(fi);
  if (int rc = despejar_se_log(f); rc != SQLITE_OK) return rc;
  return m(f).xTruncate(f->real, tamanho);
}

int sincronizar(sqlite3_file* fi, int flags) {
  Ficheiro* f = de(fi);
  if (int rc = despejar_se_log(f); rc != SQLITE_OK) return rc;
  return m(f).xSync(f->real, flags);
}

int tamanho(sqlite3_file* fi, sqlite3_int64* t) {
  Ficheiro* f = de(fi);
  if (int rc = despejar_se_log(f); rc != SQLITE_OK) return rc;
  return m(f).xFileSize(f->real, t);
}

int trancar(sqlite3_file* fi, int n) { return m(de(fi)).xLock(de(fi)->real, n); }
int destrancar(sqlite3_file* fi, int n) { return m(de(fi)).xUnlock(de(fi)->real, n); }
int reservado(sqlite3_file* fi, int* r) { return m(de(fi)).xCheckReservedLock(de(fi)->real, r); }

int controlar(sqlite3_file* fi, int op, void* arg) {
  Ficheiro* f = de(fi);
  if (int rc = despejar_se_log(f); rc != SQLITE_OK) return rc;
  return m(f).xFileControl(f->real, op, arg);
}

int setor(sqlite3_file* fi) { return m(de(fi)).xSectorSize(de(fi)->real); }
int caracteristicas(sqlite3_file* fi) { return m(de(fi)).xDeviceCharacteristics(de(fi)->real); }

int shm_mapear(sqlite3_file* fi, int pagina, int tam, int estender, void volatile** p) {
  Ficheiro* f = de(fi);
  if (m(f).iVersion < 2 || !m(f).xShmMap) return SQLITE_IOERR_SHMMAP;
  return m(f).xShmMap(f->real, pagina, tam, estender, p);
}

int shm_trancar(sqlite3_file* fi, int deslocamento, int n, int flags) {
  Ficheiro* f = de(fi);
  if (m(f).iVersion < 2 || !m(f).xShmLock) return SQLITE_IOERR_SHMLOCK;
  return m(f).xShmLock(f->real, deslocamento, n, flags);
}

// SQLite calls this just before a new log header becomes visible to other
// connections. Every commit's pages were written when its last page came, so
// what may still wait here are frames of a transaction not committed, which
// no one reads; a commit among them would mean pages missing from a
// published commit, and the process stops rather than corrupt the file.
void shm_barreira(sqlite3_file* fi) {
  Ficheiro* f = de(fi);
  if (Ficheiro* log = f->log; log && log->junto && !log->junto->bytes.empty()) {
    const bool tem_commit = log->junto->tem_commit;
    if (despejar(log) != SQLITE_OK && tem_commit) {
      std::fputs("mercalo: páginas de um commit não chegaram ao log da base; o programa pára.\n", stderr);
      std::abort();
    }
  }
  if (m(f).iVersion >= 2 && m(f).xShmBarrier) m(f).xShmBarrier(f->real);
}

int shm_largar(sqlite3_file* fi, int apagar) {
  Ficheiro* f = de(fi);
  if (m(f).iVersion < 2 || !m(f).xShmUnmap) return SQLITE_OK;
  return m(f).xShmUnmap(f->real, apagar);
}

int buscar(sqlite3_file* fi, sqlite3_int64 onde, int n, void** p) {
  Ficheiro* f = de(fi);
  *p = nullptr;
  if (m(f).iVersion < 3 || !m(f).xFetch) return SQLITE_OK;
  return m(f).xFetch(f->real, onde, n, p);
}

int largar_busca(sqlite3_file* fi, sqlite3_int64 onde, void* p) {
  Ficheiro* f = de(fi);
  if (m(f).iVersion < 3 || !m(f).xUnfetch) return SQLITE_OK;
  return m(f).xUnfetch(f->real, onde, p);
}

const sqlite3_io_methods kMetodos = {3,           fechar,        ler,          escrever,        truncar,
                                     sincronizar, tamanho,       trancar,      destrancar,      reservado,
                                     controlar,   setor,         caracteristicas, shm_mapear,   shm_trancar,
                                     shm_barreira, shm_largar,   buscar,       largar_busca};

int abrir(sqlite3_vfs* vfs, sqlite3_filename nome, sqlite3_file* fi, int flags, int* flags_saida) {
  Ficheiro* f = de(fi);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kDeslocamento);
  f->real->pMethods = nullptr;
  f->junto = nullptr;
  f->log = f->principal = nullptr;
  const int rc = abaixo(vfs)->xOpen(abaixo(vfs), nome, f->real, flags, flags_saida);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  if (flags & SQLITE_OPEN_WAL) {
    f->junto = new (std::nothrow) Junto;
    if (!f->junto) {
      f->real->pMethods->xClose(f->real);
      return SQLITE_NOMEM;
    }
    sqlite3_file* principal = nome ? sqlite3_database_file_object(nome) : nullptr;
    if (principal && principal->pMethods == &kMetodos) {
      f->principal = de(principal);
      f->principal->log = f;
    }
  }
  f->base.pMethods = &kMetodos;
  return SQLITE_OK;
}

sqlite3_vfs* registar() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  static sqlite3_vfs v{};
  v.iVersion = base->iVersion < 3 ? base->iVersion : 3;
  v.szOsFile = kDeslocamento + base->szOsFile;
  v.mxPathname = base->mxPathname;
  v.zName = "mercalo-log-agrupado";
  v.pAppData = base;
  v.xOpen = abrir;
  v.xDelete = [](sqlite3_vfs* s, const char* n, int sync) { return abaixo(s)->xDelete(abaixo(s), n, sync); };
  v.xAccess = [](sqlite3_vfs* s, const char* n, int f, int* r) { return abaixo(s)->xAccess(abaixo(s), n, f, r); };
  v.xFullPathname = [](sqlite3_vfs* s, const char* n, int t, char* r) {
    return abaixo(s)->xFullPathname(abaixo(s), n, t, r);
  };
  v.xDlOpen = [](sqlite3_vfs* s, const char* n) { return abaixo(s)->xDlOpen(abaixo(s), n); };
  v.xDlError = [](sqlite3_vfs* s, int n, char* r) { abaixo(s)->xDlError(abaixo(s), n, r); };
  v.xDlSym = [](sqlite3_vfs* s, void* h, const char* n) { return abaixo(s)->xDlSym(abaixo(s), h, n); };
  v.xDlClose = [](sqlite3_vfs* s, void* h) { abaixo(s)->xDlClose(abaixo(s), h); };
  v.xRandomness = [](sqlite3_vfs* s, int n, char* r) { return abaixo(s)->xRandomness(abaixo(s), n, r); };
  v.xSleep = [](sqlite3_vfs* s, int us) { return abaixo(s)->xSleep(abaixo(s), us); };
  v.xCurrentTime = [](sqlite3_vfs* s, double* r) { return abaixo(s)->xCurrentTime(abaixo(s), r); };
  v.xGetLastError = [](sqlite3_vfs* s, int n, char* r) { return abaixo(s)->xGetLastError(abaixo(s), n, r); };
  if (v.iVersion >= 2)
    v.xCurrentTimeInt64 = [](sqlite3_vfs* s, sqlite3_int64* r) {
      return abaixo(s)->xCurrentTimeInt64(abaixo(s), r);
    };
  if (v.iVersion >= 3) {
    v.xSetSystemCall = [](sqlite3_vfs* s, const char* n, sqlite3_syscall_ptr p) {
      return abaixo(s)->xSetSystemCall(abaixo(s), n, p);
    };
    v.xGetSystemCall = [](sqlite3_vfs* s, const char* n) { return abaixo(s)->xGetSystemCall(abaixo(s), n); };
    v.xNextSystemCall = [](sqlite3_vfs* s, const char* n) { return abaixo(s)->xNextSystemCall(abaixo(s), n); };
  }
  if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) return nullptr;
  return &v;
}

}  // namespace

const char* vfs_do_log_agrupado() {
  static sqlite3_vfs* v = registar();
  return v ? v->zName : nullptr;
}

uint64_t escritas_do_log_agrupado() { return escritas.load(std::memory_order_relaxed); }

}  // namespace mercalo::db
