// The rules of a cancellation that the check of the signature chain holds
// too, so both read them from here: the reason the cancellation accepts, and
// the receipts and credit notes that keep a document from being cancelled.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/conexao.h"

namespace mercalo::servicos {

// A reason is accepted when, trimmed of the Unicode spaces at its ends, it
// has at least 5 bytes (the database's cancellation trigger holds the same).
bool motivo_de_anulacao_aceite(std::string_view motivo);

// The numbers of the receipts and credit notes in force (not cancelled) that
// settle or credit the document, in the order they were written; while there
// is one, the document is not cancelled.
std::vector<std::string> recibos_e_notas_em_vigor(db::Executor& c, int64_t documento_id);

}  // namespace mercalo::servicos
