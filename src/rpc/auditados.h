// Which calls leave a change row in the audit log, and about what.
#pragma once
#include <optional>
#include <string_view>

#include "auditoria/registo.h"
#include "core/json.h"

namespace mercalo::rpc {

// The audit target of a call, or none for a method that is not audited.
std::optional<auditoria::AlvoAuditoria> alvo_auditoria(std::string_view metodo, const Json& params);

}  // namespace mercalo::rpc
