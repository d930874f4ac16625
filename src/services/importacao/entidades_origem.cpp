/*
 * Answers three lookups for the importers: the local entity behind an earlier product's key, the
 * name and tax number that entity has here, and the payment mode for a free-text name. The id
 * given by the first can go to the second, which throws when no row has it. Nothing is written.
 */
#include "services/importacao/entidades_origem.h"

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::importacao {

std::optional<int64_t> entidade_por_origem(db::Executor& tx, const MapasOrigem& mapas,
                                           const std::optional<std::string>& chave, bool fornecedor) {
  if (!chave) return std::nullopt;
  const auto& mapa = fornecedor ? mapas.fornecedores : mapas.clientes;
  if (auto it = mapa.find(*chave); it != mapa.end()) return it->second;
  // The prefix keeps the two kinds apart: key 12 is looked up as F:12 for a supplier and as C:12
  // for a customer.
  return tx.inteiro("SELECT id FROM entidades WHERE id_origem = ?", {(fornecedor ? "F:" : "C:") + *chave});
}

NomeNifEntidade nome_nif_entidade(db::Executor& tx, int64_t entidade_id) {
  const auto e = tx.linha("SELECT nome, nif FROM entidades WHERE id = ?", {entidade_id});
  if (!e) throw erro_msg("A entidade " + std::to_string(entidade_id) + " não existe.");
  return {e->at("nome").get<std::string>(), e->at("nif").get<std::string>()};
}

const char* modo_pagamento_por_nome(std::string_view nome) {
  // The first name part found decides, in this order.
  static constexpr std::pair<std::string_view, const char*> kModosPorParteDoNome[] = {
      {"numer", "NU"},   {"dinheiro", "NU"}, {"cash", "NU"},  {"multicaixa", "MB"}, {"tpa", "MB"},
      {"cart", "MB"},    {"débito", "MB"},   {"debito", "MB"}, {"transf", "TB"},     {"banc", "TB"},
      {"depós", "TB"},   {"depos", "TB"},    {"cheq", "CH"}};
  // Lower-cased because the parts are; "Cartão bancário" holds both "cart" and "banc" and gives
  // MB, since "cart" comes first.
  const std::string texto = minusculas_unicode(nome);
  for (const auto& [parte, modo] : kModosPorParteDoNome)
    if (texto.find(parte) != std::string::npos) return modo;
  return "OU";
}

}  // namespace mercalo::importacao
