// The open cash session of a workstation: the one lookup every cash
// operation and the document issue go through.
#pragma once
#include <cstdint>
#include <optional>

#include "db/conexao.h"

namespace mercalo::servicos {

// The id of the workstation's open session (the newest, should there ever be
// more than one), or none.
std::optional<int64_t> sessao_aberta_posto(db::Executor& c, int64_t posto_id);

}  // namespace mercalo::servicos
