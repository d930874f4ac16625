// Two-step verification of an account: its stored secret, the recovery
// codes, and the one check of a typed code (a TOTP code or a recovery code).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// The account's secret bytes from its row (`totp_segredo`, deciphered and
// base32-decoded); none without two-step verification. A Msg when the value
// does not open on this installation or is not base32.
std::optional<std::string> ler_segredo_totp(const Json& utilizador);

// The digest kept of a recovery code: SHA-256 of a fixed label and the code's
// ASCII letters and digits in lower case, as 64 lower-case hex digits.
std::string resumo_codigo_recuperacao(std::string_view codigo);
// A new set of 8 recovery codes, "abcd-efgh" each.
std::vector<std::string> gerar_codigos_recuperacao();
std::vector<std::string> resumir_codigos_recuperacao(const std::vector<std::string>& codigos);
// The digests still stored in a row's `totp_recuperacao` (empty when unreadable).
std::vector<std::string> ler_resumos(const Json& valor);

enum class ResultadoCodigo { Aceite, Recusado, SemSegredo };

// Checks a typed code against the account of the row. A TOTP code is
// accepted only for a step after the last accepted one, and a recovery code
// only while it is still stored: each is taken by one conditional update, so
// of two checks racing with one code only one is accepted. A recovery code
// used is removed and audited with the occasion ("Entrada", "Recuperação da
// senha").
ResultadoCodigo verificar_codigo_dois_passos(const EstadoApp& estado, const Json& utilizador, std::string_view codigo,
                                             std::string_view ocasiao);

// An audit row "DOIS_PASSOS" of that user.
void auditar_dois_passos(const EstadoApp& estado, int64_t utilizador_id, const std::string& detalhe);

}  // namespace mercalo::acesso
