// The cancelled documents of a series whose effects are still there. The
// cancellation undoes, before it marks a document cancelled, what the issue
// did elsewhere: it answers each stock movement with the opposite one, gives
// back the credits the document used and sets its open amount and its credit
// to zero; and it refuses a credit whose money was paid back (from the till,
// or through a treasury movement still standing). A cancellation that left
// any of these was not made by the program, even when its reason and its
// ANULAR row are there. So was one whose reason the cancellation refuses, or
// that a receipt or credit note in force still settles or credits (the rules
// of the cancellation itself, read from the same place).
#pragma once
#include <string>

#include "db/conexao.h"
#include "services/saft/integridade.h"

namespace mercalo::saft {

void verificar_efeitos_das_anulacoes(db::Executor& c, const std::string& tipo, const std::string& serie,
                                     VerificacaoSerie& v);

}  // namespace mercalo::saft
