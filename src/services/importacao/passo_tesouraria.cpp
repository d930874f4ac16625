// The treasury brought over by history: accounts keep an opening balance of
// 0 and take their balance from the imported cash-flow movements. Every kind
// of row has a key by which a second import recognises it.
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/relogio.h"
#include "core/unicode.h"
#include "services/importacao/passo_tesouraria.h"

namespace mercalo::importacao {

namespace {

// Substring of the lower-cased "symbol description" to ISO code, tried in order.
constexpr std::pair<std::string_view, std::string_view> kMoedasPorNomeTesouraria[] = {
    {"usd", "USD"}, {"dólar", "USD"},  {"dolar", "USD"},     {"us$", "USD"}, {"eur", "EUR"},   {"€", "EUR"},
    {"zar", "ZAR"}, {"rand", "ZAR"},   {"cny", "CNY"},       {"yuan", "CNY"}, {"renminbi", "CNY"},
    {"gbp", "GBP"}, {"libra", "GBP"},  {"brl", "BRL"},       {"real", "BRL"}, {"aoa", "AOA"},  {"kwanza", "AOA"},
};

// The first entry of the table found in the text wins, so an entry's position matters when a text
// contains two patterns. For example "r$ real" reaches BRL through "real". No match gives nothing,
// and the caller skips the currency.
std::optional<std::string_view> moeda_por_nome(const std::string& texto) {
  const std::string t = minusculas_unicode(texto);
  for (const auto& [padrao, codigo] : kMoedasPorNomeTesouraria)
    if (t.find(padrao) != std::string::npos) return codigo;
  return std::nullopt;
}

// A session instant: the date and time of the column, else its date followed
// by `hora`.
std::optional<std::string> instante_sessao_origem(const LinhaOrigem& l, std::string_view coluna, const char* hora) {
  if (auto t = data_hora_origem(l, {coluna})) return t;
  // With a column that holds only 2024-03-05, the closing time passed by the caller gives
  // 2024-03-05T23:59:59.
  if (auto d = data_origem(l, {coluna})) return *d + hora;
  return std::nullopt;
}

// Rows whose user is missing or was not mapped are attributed to the user held in the context, so
// a valid local id is not required of the source.
int64_t utilizador_tesouraria(const ContextoImportacao& ctx, std::optional<int64_t> origem) {
  if (origem)
    if (auto it = ctx.mapas.utilizadores.find(*origem); it != ctx.mapas.utilizadores.end()) return it->second;
  return ctx.utilizador_id;
}

// Finds or creates each cost centre by description and fills `centros`, which the movements use
// later to translate their source key.
void importar_centros_custo(ContextoImportacao& ctx, std::unordered_map<int64_t, int64_t>& centros) {
  const auto& linhas = ctx.de("centros_custo");
  for (const LinhaOrigem& l : linhas) {
    const auto descricao = texto_origem(l, {"Descritivo", "Descricao"});
    if (!descricao) continue;
    auto id = ctx.tx.inteiro("SELECT id FROM centros_custo WHERE lower(descricao) = lower(?)", {*descricao});
    // The type applies only to new centres; one that already exists keeps its own.
    if (!id) id = ctx.tx.inserir("INSERT INTO centros_custo (descricao, tipo) VALUES (?, 'DESPESA')", {*descricao});
    if (auto origem = inteiro_origem(l, {"Id", "ID"})) centros[*origem] = *id;
  }
  // The figure is the number of distinct source keys mapped, so rows without a key are not part of
  // it.
  if (!linhas.empty()) ctx.contar_importados("Centros de custo", int64_t(centros.size()));
}

// Fills `contas`, the only way a movement finds its account. A row needs both a key and a
// description; one without them leaves its movements without an account.
void importar_contas_tesouraria(ContextoImportacao& ctx, std::unordered_map<int64_t, int64_t>& contas) {
  for (const LinhaOrigem& l : ctx.de("tes_contas")) {
    const auto id = inteiro_origem(l, {"ID", "Id"});
    const auto descricao = texto_origem(l, {"Descricao"});
    if (!id || !descricao) continue;
    const auto iban = texto_origem(l, {"Conta_Iban", "IBAN"});
    // Either sign is enough: a type containing "banc", or an IBAN even when the type says
    // something else.
    const bool banco = minusculas_unicode(texto_origem(l, {"Tipo"}).value_or("")).find("banc") != std::string::npos;
    // The FC prefix keeps these keys apart from the bank accounts, which use BC: source key 3 can
    // exist in both tables and becomes FC:3 and BC:3.
    contas[*id] = garantir_conta(ctx.tx, *descricao, banco || iban ? "BANCO" : "CAIXA", std::nullopt, std::nullopt,
                                 std::nullopt, iban, "FC:" + std::to_string(*id));
  }
}

// Brings over the bank accounts and returns how many were handled, including those already
// present. They are not entered in the map used by the movements, which refer to the keys of
// tes_contas.
int64_t importar_contas_bancarias(ContextoImportacao& ctx) {
  std::unordered_map<std::string, std::string> nomes;
  for (const LinhaOrigem& l : ctx.de("bancos")) {
    auto codigo = texto_origem(l, {"Codigo", "CodBanco", "Id"});
    auto nome = texto_origem(l, {"Nome", "Descricao"});
    if (codigo && nome) nomes[*codigo] = *nome;
  }
  int64_t contadas = 0;
  for (const LinhaOrigem& l : ctx.de("bancos_contas")) {
    const auto id = inteiro_origem(l, {"Id", "ID"});
    const auto descricao = texto_origem(l, {"Descricao", "Conta"});
    if (!id || !descricao) continue;
    std::optional<std::string> banco;
    // A bank code without a match leaves the bank empty; the account is still imported.
    if (auto codigo = texto_origem(l, {"CodBanco"}))
      if (auto it = nomes.find(*codigo); it != nomes.end()) banco = it->second;
    garantir_conta(ctx.tx, *descricao, "BANCO", banco, texto_origem(l, {"AgenciaRef", "Agencia"}),
                   texto_origem(l, {"Conta", "NumeroConta"}), texto_origem(l, {"IBAN", "Iban"}),
                   "BC:" + std::to_string(*id));
    ++contadas;
  }
  return contadas;
}

// Writes each cash-flow movement once, against an account from `contas`. Accounts and centres must
// be mapped before this runs.
void importar_movimentos_tesouraria(ContextoImportacao& ctx, const std::unordered_map<int64_t, int64_t>& contas,
                                    const std::unordered_map<int64_t, int64_t>& centros) {
  const auto& linhas = ctx.de("tes_movimentos");
  int64_t inseridos = 0, sem_conta = 0;
  for (size_t posicao = 0; posicao < linhas.size(); ++posicao) {
    const LinhaOrigem& l = linhas[posicao];
    const auto conta_origem = inteiro_origem(l, {"IdConta", "IdContaCaixa", "Conta"});
    // A missing key is made to look like an unknown one, so the single test below covers both.
    const auto conta = conta_origem ? contas.find(*conta_origem) : contas.end();
    if (conta == contas.end()) {
      ++sem_conta;
      continue;
    }
    const auto tipo_valor = tipo_valor_movimento(l);
    // A row without an amount is passed over and does not enter the count of missing accounts.
    if (!tipo_valor) continue;
    const auto& [tipo, valor] = *tipo_valor;
    const std::string data =
        data_origem(l, {"Data", "DataMovimento", "DataEmissao", "DataRegisto", "DataDocumento", "DataOperacao"})
            .value_or(hoje_iso());
    const std::string data_hora =
        data_hora_origem(l, {"DataHora", "DataHoraEmissao", "DataRegisto"}).value_or(data + "T00:00:00");
    std::string chave;
    // Without a key of its own, a movement is identified by position, date, account and amount, as
    // in FX:12:2024-03-05:4:150000. The position tells apart two equal movements on the same day,
    // and it means the row must keep its place in the source to be recognised again.
    if (auto t = texto_origem(l, {"Id", "ID", "Referencia"}))
      chave = *t;
    else
      chave = std::to_string(posicao) + ":" + data + ":" + std::to_string(conta->second) + ":" + std::to_string(valor);
    const std::string id_origem = "FX:" + chave;
    // Besides earlier imports, this catches a key repeated within the same source: the first
    // movement stays.
    if (ctx.tx.inteiro("SELECT id FROM movimentos_tesouraria WHERE id_origem = ?", {id_origem})) continue;

    std::optional<int64_t> centro;
    // An unknown cost centre does not hold the movement back; the column is left null.
    if (auto c = inteiro_origem(l, {"Id_CentroCusto", "IdCentroCusto"}))
      if (auto it = centros.find(*c); it != centros.end()) centro = it->second;
    ctx.tx.executar(
        "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, centro_custo_id, "
        "documento, utilizador_id, id_origem)\n"
        "             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {data, data_hora, conta->second, tipo, valor,
         texto_origem(l, {"Desc_Geral", "Descricao", "Historico", "Observacao", "Desc_CCusto"})
             .value_or("Movimento importado do DORUNA"),
         centro, texto_origem(l, {"RefDocumento", "Documento", "NumDocumento"}),
         utilizador_tesouraria(ctx, inteiro_origem(l, {"IdUsuario"})), id_origem});
    ++inseridos;
  }
  // The test stands after the loop, which does nothing on an empty source; it only keeps a count
  // of zero out of the summary.
  if (linhas.empty()) return;
  ctx.contar_importados("Movimentos do fluxo de caixa", inseridos);
  if (sem_conta > 0)
    ctx.avisos.push_back(std::to_string(sem_conta) +
                         " movimento(s) do fluxo de caixa sem conta conhecida não foram importados.");
}

// Stores past till sessions as closed ones, with no till attached. The opening instant is required
// because it also serves as the key when the row has no reference.
void importar_fechos_caixa(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("caixa_fechos");
  int64_t inseridas = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto aberta_em = instante_sessao_origem(l, "DataAbertura", "T00:00:00");
    if (!aberta_em) continue;
    const std::string chave = texto_origem(l, {"Referencia", "Id", "ID"}).value_or(*aberta_em);
    if (ctx.tx.inteiro("SELECT id FROM caixa_sessoes WHERE id_origem = ?", {chave})) continue;
    // A closing date without a time takes the end of that day. With no closing date at all the
    // session closes at the instant it opened, so it is not left open.
    const std::string fechada_em = instante_sessao_origem(l, "DataFecho", "T23:59:59").value_or(*aberta_em);
    ctx.tx.executar(
        "INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, fechada_em, valor_inicial, valor_contado, "
        "estado, id_origem) VALUES (NULL, ?, ?, ?, ?, ?, 'FECHADA', ?)",
        {utilizador_tesouraria(ctx, inteiro_origem(l, {"IdUsusario", "IdUsuario"})), *aberta_em, fechada_em,
         centimos_origem(l, {"Saldo_Inicial", "SaldoInicial"}), centimos_origem(l, {"SaldoFinal", "Saldo_Final"}),
         chave});
    ++inseridas;
  }
  if (!linhas.empty()) ctx.contar_importados("Fechos de caixa (histórico)", inseridas);
}

// Recognises each currency by its symbol and description, then adds it or refreshes its rate.
void importar_moedas_tesouraria(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("moedas");
  int64_t contadas = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto simbolo = texto_origem(l, {"Simbolo"});
    const auto descricao = texto_origem(l, {"Descricao"});
    // Symbol and description are searched as one text, so either can identify the currency.
    const auto codigo = moeda_por_nome(simbolo.value_or("") + " " + descricao.value_or(""));
    if (!codigo || *codigo == "AOA") continue;  // the base currency is never touched
    double cambio = numero_origem(l, {"Cambio", "Taxa"}).value_or(0);
    if (std::isnan(cambio)) cambio = 0;  // a NaN would be stored as NULL
    const std::string c(*codigo);
    // For a currency already present, only the rate and the active mark change. The rate is
    // replaced just when the source gives one above 0, so an empty column does not wipe a rate in
    // use; local description and symbol stay.
    ctx.tx.executar(
        "INSERT INTO moedas (codigo, descricao, simbolo, cambio) VALUES (?1, ?2, ?3, ?4)\n"
        "             ON CONFLICT(codigo) DO UPDATE SET cambio = CASE WHEN ?4 > 0 THEN ?4 ELSE cambio END, ativo = 1",
        {c, descricao.value_or(c), simbolo.value_or(c), cambio});
    ++contadas;
  }
  if (!linhas.empty()) ctx.contar_importados("Moedas e câmbios", contadas);
}

// Adds only payment terms whose number of days is not yet known.
void importar_prazos_pagamento(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("prazos");
  int64_t contados = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto descricao = texto_origem(l, {"Descricao"});
    const auto dias = inteiro_origem(l, {"Dias"});
    if (!descricao || !dias) continue;
    // Terms are compared by days, not by name: if a 30-day term exists, another one under a
    // different description is not added.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM prazos_pagamento WHERE dias = ?", {*dias}).value_or(0) > 0) continue;
    // The code is derived from the days, so 30 gives D30. OR IGNORE lets a row that breaks a
    // uniqueness rule be passed over without an error that would stop the import.
    ctx.tx.executar("INSERT OR IGNORE INTO prazos_pagamento (codigo, descricao, dias) VALUES (?, ?, ?)",
                    {"D" + std::to_string(*dias), *descricao, *dias});
    ++contados;
  }
  if (!linhas.empty()) ctx.contar_importados("Prazos de pagamento novos", contados);
}

}  // namespace

// Looks for the account in three steps: by source key, then by description among accounts without
// one, and otherwise a new row. The result is a local id in each case, and a second import ends at
// the first step without changing the account.
int64_t garantir_conta(db::Executor& tx, const std::string& descricao, const std::string& tipo,
                       const std::optional<std::string>& banco, const std::optional<std::string>& agencia,
                       const std::optional<std::string>& numero, const std::optional<std::string>& iban,
                       const std::string& id_origem) {
  if (auto id = tx.inteiro("SELECT id FROM contas WHERE id_origem = ?", {id_origem})) return *id;
  // The IS NULL condition stops one source account from taking over another with the same name. If
  // FC:1 and FC:2 are both "Caixa", the first may adopt a local "Caixa" and the second gets a row
  // of its own.
  if (auto id = tx.inteiro("SELECT id FROM contas WHERE lower(descricao) = lower(?) AND id_origem IS NULL", {descricao})) {
    // Writing the source key makes the next import find the account at the first step. COALESCE
    // keeps the local IBAN and bank where the source has none; type, branch and number are left as
    // they were.
    tx.executar("UPDATE contas SET id_origem = ?, iban = COALESCE(?, iban), banco = COALESCE(?, banco) WHERE id = ?",
                {id_origem, iban, banco, *id});
    return *id;
  }
  return tx.inserir("INSERT INTO contas (descricao, tipo, banco, agencia, numero, iban, id_origem) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {descricao, tipo, banco, agencia, numero, iban, id_origem});
}

// Tries the credit column, then the debit column, then a single amount whose direction comes from
// a word or from the sign. The amount returned is always above 0, since the direction is carried
// by the type.
std::optional<std::pair<std::string, int64_t>> tipo_valor_movimento(const LinhaOrigem& l) {
  // An absent column gives 0 cêntimos, so "above 0" also means "present".
  if (const int64_t credito = centimos_origem(l, {"ValorCredito", "Credito", "Entrada"}); credito > 0)
    return std::pair<std::string, int64_t>{"ENTRADA", credito};
  if (const int64_t debito = centimos_origem(l, {"ValorDebito", "Debito", "Saida"}); debito > 0)
    return std::pair<std::string, int64_t>{"SAIDA", debito};
  const int64_t v = centimos_origem(l, {"Valor", "TotalDocs"});
  // No amount in any of the columns means there is no movement to write, and the caller skips the
  // row.
  if (v == 0) return std::nullopt;
  // The amount without its sign; the lowest int64 saturates to the highest.
  const int64_t absoluto = v > 0 ? v : (v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v);
  // A word for money going out outweighs the sign: 5000 marked "Saída" gives SAIDA with 5000.
  // Other words do not decide and leave it to the sign.
  if (auto m = texto_origem(l, {"Movimento", "TipoMovimento", "Tipo"})) {
    const std::string t = minusculas_unicode(*m);
    // Débito, Saída, Despesa, Pagamento (and Depósito, which begins with d).
    if (t.starts_with('d') || t.starts_with('s') || t.find("pag") != std::string::npos)
      return std::pair<std::string, int64_t>{"SAIDA", absoluto};
  }
  // By sign alone, -5000 gives SAIDA with 5000 and 5000 gives ENTRADA with 5000.
  return std::pair<std::string, int64_t>{v > 0 ? "ENTRADA" : "SAIDA", absoluto};
}

// Centres and accounts come first because they fill the two maps that the movements read. The
// accounts of tes_contas also go before the bank accounts, so they have first claim on a local
// account that matches by description.
void importar_tesouraria(ContextoImportacao& ctx) {
  std::unordered_map<int64_t, int64_t> centros, contas;
  importar_centros_custo(ctx, centros);
  importar_contas_tesouraria(ctx, contas);
  const int64_t bancarias = importar_contas_bancarias(ctx);
  // The two kinds of account are reported as one figure, left out when the source has neither.
  if (!ctx.de("tes_contas").empty() || bancarias > 0)
    ctx.contar_importados("Contas de tesouraria e bancárias", bancarias + int64_t(contas.size()));
  importar_movimentos_tesouraria(ctx, contas, centros);
  importar_fechos_caixa(ctx);
  importar_moedas_tesouraria(ctx);
  importar_prazos_pagamento(ctx);
}

}  // namespace mercalo::importacao
