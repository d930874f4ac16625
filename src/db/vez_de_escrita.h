// The write turn of a database file within this process. SQLite lets one
// writer at a time and makes the others poll its lock, sleeping longer and
// longer between tries, so a writer that arrived first may go last. The
// connections that open a write transaction take the turn here instead, in
// the order they asked; readers never take it.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace mercalo::db {

class FilaDeEscrita;

// The queue of one file (made on first use, kept for the process).
FilaDeEscrita& fila_de_escrita(const std::string& caminho);

// Waits for the turn, in arrival order, at most `espera`; true when taken.
// False at once when this thread holds it already (a second connection of
// the same thread then meets SQLite's own lock, as before), false after the
// wait (the caller goes on to SQLite's lock, which decides).
bool tomar_vez(FilaDeEscrita& fila, std::chrono::milliseconds espera);
void largar_vez(FilaDeEscrita& fila);
// How many wait for the turn now.
size_t a_esperar_vez(FilaDeEscrita& fila);

// Before a long read starts: waits until the writers waiting for the turn
// now have taken it (or given up), so that a writer in line does not wait
// for processors busy reading; writers that come later do not hold it back.
// At once when none waits, or when this thread holds the turn (a writer in
// line waits for this very call).
void deixar_passar_escrita(FilaDeEscrita& fila);
// How many long reads wait so now.
size_t a_deixar_passar_escrita(FilaDeEscrita& fila);

}  // namespace mercalo::db
