// Reading JSON files that must say each thing once.
#pragma once
#include <string_view>

#include "core/json.h"

namespace mercalo {

// ler_json for files that must say each thing once: a key given twice in any
// object, or a byte-order mark in front of the value, is Erro::Json with a
// description of the fault.
Json ler_json_sem_repetidos(std::string_view texto);

}  // namespace mercalo
