// The account lockout shared by every way of proving a secret: whether an
// account is locked now, and the counting of a failed attempt.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "acesso/politica.h"
#include "core/erro.h"
#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// The row's `bloqueado_ate` while it lies in the future; none otherwise.
std::optional<std::string> ler_bloqueio(const Json& utilizador);

// "Conta bloqueada por tentativas falhadas até às HH:MM. Peça ao
// administrador para a desbloquear." for a lock that ends at that time.
std::string mensagem_bloqueio_em_curso(const std::string& bloqueado_ate);

struct FalhaRegistada {
  Erro erro;        // the message to give the caller
  bool bloqueada;   // the account is locked now: by this failure or by one before it
};

// Counts one failed attempt of the account (an increment in the database,
// so attempts made at the same moment each count), locks it when the policy's
// limit is reached, writes the "FALHA" (and "BLOQUEIO") events and gives the
// message to show. A failure that finds a lock running (one that was on its
// way while another failure set it) is not counted: it writes "FALHA" with
// "conta bloqueada" and gives the message of a running lock.
FalhaRegistada registar_falha_login(const EstadoApp& estado, const PoliticaSeguranca& politica,
                                    const std::string& login, const std::string& detalhe, int64_t utilizador_id);

// A wrong secret typed inside a signed-in session (the current password of a
// password change, the password that switches two-step verification on or
// off): counted like a failed sign-in, and an account locked now takes the
// caller's session with it. Gives the error to answer: the lockout's message
// when the account is locked, `mensagem` otherwise.
Erro falha_na_sessao(EstadoApp& estado, const PoliticaSeguranca& politica, const Sessao& sessao,
                     const std::string& detalhe, const std::string& mensagem);

// "HH:MM" of a "%Y-%m-%dT%H:%M:%S" text; anything shorter comes back whole.
std::string hora_minuto(const std::string& data_hora);

}  // namespace mercalo::acesso
