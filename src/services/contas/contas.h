// Current accounts of customers and suppliers: what is open, overdue, the
// statement, the unused credits; and the regularisations and refunds that
// change them.
#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "rpc/records/contas.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The side of an account: "COMPRAS" or "VENDAS" when `grupo` says so exactly,
// else "COMPRAS" for an entity of kind "F" and "VENDAS" for any other.
std::string resolver_grupo(const std::optional<std::string>& grupo, std::string_view tipo_entidade);
// The side of the two list methods, from the entity kind letter.
inline std::string grupo_do_tipo(const std::optional<std::string>& tipo) {
  return tipo && *tipo == "F" ? "COMPRAS" : "VENDAS";
}

Json contas_pendentes(EstadoApp& estado, const rpc::contas::PendentesIn& in);
Json contas_vencidos(EstadoApp& estado, const rpc::contas::VencidosIn& in);
Json contas_extrato(EstadoApp& estado, const rpc::contas::ExtratoIn& in);
Json contas_creditos(EstadoApp& estado, const rpc::contas::EntidadeIn& in);

}  // namespace mercalo::servicos

namespace mercalo::servicos {

Json contas_regularizar(EstadoApp& estado, const rpc::contas::RegularizarIn& in);
Json contas_regularizacoes(EstadoApp& estado, const rpc::contas::EntidadeIn& in);
Json contas_regularizacao_anular(EstadoApp& estado, const rpc::contas::AnularRegIn& in);
Json contas_devolver(EstadoApp& estado, const rpc::contas::DevolverIn& in);

}  // namespace mercalo::servicos
