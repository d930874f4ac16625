// The group importers that complete the documents history: receipts,
// withholdings, extra purchase costs, and pro-formas, quotations and orders.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/importacao/execucao.h"

namespace mercalo::importacao {

// Receipts and payments to suppliers, with the documents they settled and
// their means of payment.
void importar_recibos(ContextoImportacao& ctx);
// Withholdings at source of imported documents.
void importar_retencoes(ContextoImportacao& ctx);
// Extra costs (freight, insurance, customs...) of imported purchases.
void importar_custos(ContextoImportacao& ctx);
// Pro-formas, quotations and customer orders with their lines.
void importar_proformas(ContextoImportacao& ctx);

// Source rows grouped once by the document number they belong to, in
// source order; rows without it are dropped.
using LinhasPorNumero = std::unordered_map<std::string, std::vector<const LinhaOrigem*>>;
LinhasPorNumero agrupar_por_numero(const std::vector<LinhaOrigem>& linhas, Candidatos chave);
// The rows of one number (none when it has no rows).
const std::vector<const LinhaOrigem*>& linhas_do_numero(const LinhasPorNumero& grupos, const std::string& numero);

// The user that the users map gives for the row's IdUsuario, else the
// importing user.
int64_t utilizador_por_origem(const ContextoImportacao& ctx, const LinhaOrigem& linha);

// The text of a document number before its first white space ("FT" of
// "FT 2021/3"); the whole text when it has none.
std::string_view primeira_palavra_numero(std::string_view numero_doc);

// The sum of the lines' amounts in cêntimos over the candidates (0 for none).
int64_t somar_linhas(const std::vector<const LinhaOrigem*>& linhas, Candidatos candidatos);

}  // namespace mercalo::importacao
