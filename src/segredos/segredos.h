// Stored secrets: values enciphered with AES-256-GCM under the master key,
// written as "mcs1:" + Base64(nonce ‖ ciphertext ‖ tag).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"

namespace mercalo::segredos {

// The configuration keys that must hold enciphered values.
const std::vector<std::string>& chaves_secretas();

std::string cifrar_valor(std::string_view valor);

// The plain text, or the short lower-case reason it cannot be read.
struct Decifrado {
  std::optional<std::string> valor;
  std::string erro;
  // Well formed but enciphered under another master key (a copy restored
  // from another installation), as opposed to a damaged value.
  bool outra_chave = false;
};
// Texts that do not start with "mcs1:" pass unchanged.
Decifrado decifrar_valor(std::string_view guardado);
// As decifrar_valor, failing with a sentence naming what could not be read.
std::string decifrar_ou_falhar(std::string_view guardado, std::string_view nome);

// The plain value of a secret setting, none when never written.
std::optional<std::string> ler_segredo(const db::Pool& pool, std::string_view chave);
std::optional<std::string> ler_segredo(db::Executor& c, std::string_view chave);
// Writes a secret setting enciphered, on its own connection or on the
// caller's transaction.
void gravar_segredo(const db::Pool& pool, std::string_view chave, std::string_view valor);
void gravar_segredo_tx(db::Executor& tx, std::string_view chave, std::string_view valor);

// Start-up pass: enciphers secret settings still stored in plain. Returns how many.
int cifrar_segredos_guardados(const db::Pool& pool);

}  // namespace mercalo::segredos
