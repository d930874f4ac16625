// The dashboard's count of open proformas that expire within the week.
#pragma once
#include <string_view>

namespace mercalo::servicos {

// The types of class PROFORMA, open: the same condition as the partial index
// idx_doc_vencimento, which holds only these documents (the types are fixed
// by the schema). Named, because without statistics the planner would rather
// walk every proforma ever issued through the index of type and number; a
// condition that stopped matching the index fails when prepared.
inline constexpr std::string_view SQL_PROFORMAS_A_EXPIRAR =
    "SELECT COUNT(*) FROM documentos d INDEXED BY idx_doc_vencimento"
    " WHERE (d.tipo_codigo = 'PP' OR d.tipo_codigo = 'NE' OR d.tipo_codigo = 'OR') AND d.estado = 'N'"
    " AND d.data_vencimento BETWEEN ?1 AND date(?1, '+7 day')";

}  // namespace mercalo::servicos
