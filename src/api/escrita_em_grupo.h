// Small writes that many request threads make at the same moment (a log row
// and a counter per request), gathered into one write transaction. Alone,
// each would take the database's write lock and commit on its own, and the
// threads would queue behind one another, one commit each. Here the thread
// that finds no group being written becomes the group's writer: it takes
// every write handed over so far, runs them in one transaction and commits,
// then wakes their threads; what arrives meanwhile waits for the next group.
// No thread of its own: the writer is always one of the callers.
#pragma once
#include <functional>

#include "db/pool.h"

namespace mercalo::api {

// Runs `escrever` inside a write transaction shared with the writes other
// threads hand over on the same database file, and returns once that
// transaction ended: true when it committed, false when it failed (any write
// of the group threw, or the transaction could not open or commit); then
// nothing of the group was kept and each caller writes alone. False at once,
// without running anything, where a group cannot be shared: a database in
// memory, or a thread that holds a write transaction on the pool already.
bool escrever_em_grupo(const db::Pool& pool, const std::function<void(db::Executor&)>& escrever);

}  // namespace mercalo::api
