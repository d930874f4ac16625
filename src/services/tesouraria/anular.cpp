#include <charconv>

#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The id after `prefixo` in a payroll payment's reference ("RH-12",
// "HON-7"): an optional sign and digits within 64 bits, nothing else.
std::optional<int64_t> id_de_pagamento_rh(std::string_view documento, std::string_view prefixo) {
  if (!documento.starts_with(prefixo)) return std::nullopt;
  std::string_view resto = documento.substr(prefixo.size());
  if (resto.starts_with('+')) resto.remove_prefix(1);
  if (resto.empty() || resto.starts_with('+')) return std::nullopt;
  int64_t id = 0;
  const auto [fim, ec] = std::from_chars(resto.data(), resto.data() + resto.size(), id);
  if (ec != std::errc() || fim != resto.data() + resto.size()) return std::nullopt;
  return id;
}

}  // namespace

Json tesouraria_anular(EstadoApp& estado, const rpc::documentos::AnularIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  const std::string_view motivo = aparar_unicode(in.motivo);
  if (motivo.size() < 3) throw erro_msg("Indique o motivo da anulação.");

  // The movement's state is read inside the write transaction, so two
  // cancellations that race never both pass the check.
  auto tx = db::iniciar_transacao(estado.pool);
  const auto mov = tx.linha("SELECT transferencia, anulado, documento FROM movimentos_tesouraria WHERE id = ?", {in.id});
  if (!mov) throw Erro::nao_encontrado();
  if ((*mov)["anulado"].get<int64_t>() == 1) throw erro_msg("O movimento já está anulado.");
  const std::optional<int64_t> transferencia =
      (*mov)["transferencia"].is_null() ? std::nullopt : std::optional<int64_t>((*mov)["transferencia"].get<int64_t>());
  tx.executar(
      "UPDATE movimentos_tesouraria SET anulado = 1, motivo_anulacao = ? WHERE id = ? OR (? IS NOT NULL AND "
      "transferencia = ?)",
      {motivo, in.id, transferencia, transferencia});

  if ((*mov)["documento"].is_string()) {
    const std::string documento = (*mov)["documento"].get<std::string>();
    if (auto rh = id_de_pagamento_rh(documento, "RH-"))
      tx.executar("UPDATE rh_processamentos SET pago = 0 WHERE id = ?", {*rh});
    if (auto hon = id_de_pagamento_rh(documento, "HON-"))
      tx.executar("UPDATE rh_honorarios SET pago = 0 WHERE id = ?", {*hon});
  }

  // A refund paid by this movement gives its credit back.
  const Json devolucoes = tx.linhas("SELECT credito_id, valor FROM credito_devolucoes WHERE movimento_id = ?", {in.id});
  for (const auto& d : devolucoes)
    tx.executar("UPDATE documentos SET credito_disponivel = credito_disponivel + ? WHERE id = ? AND estado = 'N'",
                {d["valor"].get<int64_t>(), d["credito_id"].get<int64_t>()});
  tx.executar("DELETE FROM credito_devolucoes WHERE movimento_id = ?", {in.id});
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos
