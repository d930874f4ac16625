// Calls that only read: while a SoLeitura lives on a thread, the pools lend
// that thread their reading connections, opened beside the ones that may
// write (as many, on the same file). SQLite refuses any write on them
// (query_only: "attempt to write a readonly database"), and a call that only
// reads never waits for a connection a writer holds; WAL lets it read beside
// the one writer. They compare the schema too: a statement on one that read
// its schema again since it was last compared gives out no row before the
// schema it ran on is the program's (db/vigia_do_esquema.h,
// conferir_na_leitura). Inside a call's transaction (TransacaoDaChamada) the call's
// own connection is lent as ever, so it sees what the call wrote.
// SoLeitura(false) ends it for a nested call that may write.
#pragma once

namespace mercalo::db {

class SoLeitura {
 public:
  explicit SoLeitura(bool ativa = true);
  ~SoLeitura();
  SoLeitura(const SoLeitura&) = delete;
  SoLeitura& operator=(const SoLeitura&) = delete;

 private:
  bool anterior_;
};

}  // namespace mercalo::db
