// The file layer the connections open the database through: the system's
// own files, with the write-ahead log's writes of one commit gathered into one.
//
// SQLite writes each page of a commit to the log as two calls (the frame's
// header, then the page), about sixty system calls for a document; here they
// are kept in memory, in order, and written in one call when the commit's
// last page arrives, before the commit is published to the other
// connections. What reaches the file, and when the commit counts as done,
// are the same as before: only the number of calls changes.
#pragma once

#include <cstdint>

namespace mercalo::db {

// The name to open connections with; registered on the first call (never as
// the process's default, so other code that opens SQLite files is unchanged).
const char* vfs_do_log_agrupado();

// Calls that wrote gathered log pages to a file since the process started.
uint64_t escritas_do_log_agrupado();

}  // namespace mercalo::db
