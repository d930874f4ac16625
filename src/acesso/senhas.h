// Passwords and PINs: the stored hash, its verification and the rule that
// refuses weak new passwords. No state, no tables, no audit rows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mercalo::acesso {

// Argon2id (v=19, m=19456, t=2, p=1, 16-byte salt, 32-byte output) in the PHC
// string form. Fails (Msg with the hasher's text) only if Argon2 itself fails.
std::string hash_senha(std::string_view segredo);

// Whether the typed secret matches a stored hash: an Argon2 PHC string (any
// variant, version and parameters it states) or "pbkdf2-sha256$iter$salt$hash".
// A stored text that cannot be read is a plain mismatch; never fails.
bool verificar_senha(std::string_view segredo, std::string_view guardado);

// Verifies the typed secret against a hash of the same cost that nobody
// holds (made once per process), and forgets the answer: a sign-in whose
// login matches no account then takes as long as a wrong password.
void verificar_sem_conta(std::string_view segredo);

// Argon2 runs (hashing and verifying) go at most one per core at once: each
// holds 19 MiB, so a burst of sign-ins waits its turn instead of growing
// memory without bound. Runs wait in the order they came. What the runs did
// since the start or the last reset is counted (tests and benchmarks).
// Each run's working memory is mapped for it alone and unmapped at its end.
struct CorridasArgon2 {
  uint64_t feitas = 0;        // runs started
  unsigned simultaneas = 0;   // the most that ran at once
  uint64_t mapeadas = 0;      // working memories mapped
  uint64_t desmapeadas = 0;   // working memories unmapped
};
CorridasArgon2 corridas_argon2();
void repor_corridas_argon2();

// Refuses a new password shorter than the minimum (in characters) or too
// predictable (blank, or one character repeated); passes otherwise.
void senha_fraca(std::string_view senha, uint64_t minimo);

}  // namespace mercalo::acesso
