// The payroll history: processed months with their payslips and lines, the
// fees of independent workers, and the monthly changes and advance
// instalments the earlier product had not processed yet.
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dinheiro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "services/importacao/passos_rh.h"

namespace mercalo::importacao {

namespace {

// An employee found by his source key, with what his payslips copy of him.
struct FuncionarioImportado {
  int64_t id = 0;
  std::optional<std::string> nome, numero, nif, inss_numero;
};

// Every employee with a source key, by that key lower-cased (the first
// employee wins where two keys differ only in case). One scan replaces a
// lower() query per row, which no index serves.
std::unordered_map<std::string, FuncionarioImportado> funcionarios_por_origem(db::Executor& tx) {
  std::unordered_map<std::string, FuncionarioImportado> mapa;
  auto q = tx.consultar(
      "SELECT id, id_origem, nome, numero, nif, inss_numero FROM funcionarios WHERE id_origem IS NOT NULL ORDER BY id");
  while (q.passo())
    mapa.try_emplace(minusculas_unicode(q.texto(1)),
                     FuncionarioImportado{q.inteiro(0), q.texto_opt(2), q.texto_opt(3), q.texto_opt(4), q.texto_opt(5)});
  return mapa;
}

// The employee a row names through the candidates; none without a key.
const FuncionarioImportado* funcionario_por_origem(
    const std::unordered_map<std::string, FuncionarioImportado>& mapa, const LinhaOrigem& l, Candidatos candidatos) {
  auto chave = texto_origem(l, candidatos);
  if (!chave) return nullptr;
  auto it = mapa.find(minusculas_unicode(*chave));
  // The pointer leads into the map, so it is good only while the map lives and the entry is not
  // erased.
  return it == mapa.end() ? nullptr : &it->second;
}

// What the payslip row says, else what the employee's record says.
std::optional<std::string> ou_do_funcionario(std::optional<std::string> da_linha,
                                             const std::optional<std::string>& do_funcionario) {
  return da_linha ? da_linha : do_funcionario;
}

// The date an imported month is recorded on: its 28th.
std::string data_do_mes_importado(int64_t ano, int mes) {
  // Day 28 exists in every month, so no calendar check is needed: 2024 and 3 give "2024-03-28".
  // The widest year takes 20 characters and the widest int 11; with "-", "-28" and the terminator
  // that makes 36, within the 40 bytes.
  char b[40];
  std::snprintf(b, sizeof b, "%04lld-%02d-28", static_cast<long long>(ano), mes);
  return b;
}

// Adds without wrapping round. An overflow needs two operands of the same sign, so the sign of b
// alone tells which limit to return.
int64_t soma_saturada_processamento(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// gross − net, or 0 when that is not above 0.
int64_t descontos_do_recibo(int64_t iliquido, int64_t liquido) {
  int64_t r;
  // A subtraction overflows only when the signs differ, so comparing the two amounts shows whether
  // the true result was too large or too small. Too large gives the maximum, too small gives 0.
  if (__builtin_sub_overflow(iliquido, liquido, &r)) return iliquido > liquido ? std::numeric_limits<int64_t>::max() : 0;
  return r > 0 ? r : 0;
}

// A payslip line's type when its code is not a local rubric: a discount for
// "d…", "-1" or "2", else a remuneration.
const char* tipo_linha_por_movimento(const LinhaOrigem& l) {
  // A missing movement reads as an empty text and so counts as a remuneration.
  const std::string m = minusculas_unicode(texto_origem(l, {"Movimento", "Tipo"}).value_or(""));
  return m.starts_with("d") || m == "-1" || m == "2" ? "DESCONTO" : "REMUNERACAO";
}

// Whether a change or advance row was already processed by the earlier product.
bool ja_processado_origem(const LinhaOrigem& l) {
  const std::string s = minusculas_unicode(texto_origem(l, {"StatusProcessamento", "Estado"}).value_or(""));
  auto tem = [&s](const char* t) { return s.find(t) != std::string::npos; };
  // "1", "s" and "sim" must be the whole text, because a search for "s" inside it would match
  // nearly any word.
  const bool processado = tem("process") || s == "1" || s == "s" || s == "sim";
  // The negative words overrule the match: "Não processado" contains "process" yet is still to be
  // imported, and so is "Pendente". A missing state also counts as not processed.
  return processado && !tem("não") && !tem("nao") && !tem("pend");
}

// The key payslip lines are grouped by: the employee key lower-cased, year and month.
std::string chave_recibo_origem(const std::string& funcionario, int64_t ano, int mes) {
  // The separators keep periods from running together: month 1 with employee "15" gives
  // "2024/1/15", month 11 with employee "5" gives "2024/11/5". Lower-casing is left to the caller,
  // and both callers must do it or the lines won't be found.
  return std::to_string(ano) + '/' + std::to_string(mes) + '/' + funcionario;
}

}  // namespace

// Reads a month given as a number or as a Portuguese name. The first candidate present in the row
// decides: if its value can't be read the result is empty, and the candidates after it are not
// tried.
std::optional<int> mes_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  for (std::string_view nome : candidatos) {
    if (!campo_origem(linha, {nome})) continue;
    if (auto n = numero_origem(linha, {nome})) {
      // The helper serves here just to round to a whole number. A value outside 1 to 12, such as
      // 13, goes on to the name test, fails there and gives no month.
      const int64_t m = arredondar_centimos(*n);
      if (m >= 1 && m <= 12) return int(m);
    }
    const std::string t = minusculas_unicode(texto_origem(linha, {nome}).value_or(""));
    static constexpr const char* kPrefixos[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                "jul", "ago", "set", "out", "nov", "dez"};
    // Three letters are enough to tell the names apart: "Março" gives "mar" and 3, "Maio" gives
    // "mai" and 5.
    for (int i = 0; i < 12; ++i)
      if (t.starts_with(kPrefixos[i])) return i + 1;
    return std::nullopt;
  }
  return std::nullopt;
}

// Loads the rubrics and employees once, then writes the past months, the fees and the pending
// changes in turn. The employees must already be in their table when this starts, since a row
// whose employee is not found is skipped in all three parts.
void importar_processamentos(ContextoImportacao& ctx) {
  const auto& cabecalhos = ctx.de("rh_proc_cab");
  const auto& linhas = ctx.de("rh_proc_linhas");
  const auto& honorarios = ctx.de("rh_honorarios");
  const auto& alteracoes = ctx.de("rh_alteracoes");
  const auto& adiantamentos = ctx.de("rh_adiantamentos");
  // The payslip lines are not tested: they are reached only through a header, so lines alone give
  // nothing to import.
  if (cabecalhos.empty() && honorarios.empty() && alteracoes.empty() && adiantamentos.empty()) return;

  std::unordered_map<std::string, std::string> rubricas;
  // Has two uses: it gives the type of each payslip line, and it decides which monthly changes can
  // be accepted.
  for (auto q = ctx.tx.consultar("SELECT codigo, tipo FROM rh_rubricas"); q.passo();) rubricas[q.texto(0)] = q.texto(1);
  const auto funcionarios = funcionarios_por_origem(ctx.tx);

  // The payslip headers by month, in ascending order; within a month in
  // source order.
  std::map<std::pair<int64_t, int>, std::vector<const LinhaOrigem*>> meses;
  for (const LinhaOrigem& l : cabecalhos) {
    const auto ano = inteiro_origem(l, {"Ano", "AnoProcessamento"});
    const auto mes = mes_origem(l, {"Mes", "MesProcessamento", "MesExtenso"});
    // A header without a readable year or month can't be placed and is left out.
    if (ano && mes) meses[{*ano, *mes}].push_back(&l);
  }
  // The payslip lines by employee, year and month, in source order, grouped
  // once so that each payslip finds its own without scanning them all.
  std::unordered_map<std::string, std::vector<const LinhaOrigem*>> linhas_do_recibo;
  if (!meses.empty())
    for (const LinhaOrigem& l : linhas) {
      const auto funcionario = texto_origem(l, {"IdFuncionario"});
      const auto ano = inteiro_origem(l, {"Ano", "AnoProcessamento"});
      const auto mes = mes_origem(l, {"Mes", "MesProcessamento", "MesExtenso"});
      if (funcionario && ano && mes)
        linhas_do_recibo[chave_recibo_origem(minusculas_unicode(*funcionario), *ano, *mes)].push_back(&l);
    }

  int64_t n_meses = 0, n_recibos = 0;
  for (const auto& [periodo, recibos] : meses) {
    const auto [ano, mes] = periodo;
    // A month already processed is left whole, so a repeated import adds no payslips to it. A
    // month in another state does not block the import.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM rh_processamentos WHERE ano = ? AND mes = ? AND estado = 'PROCESSADO'",
                       {ano, mes})
            .value_or(0) > 0)
      continue;
    // The month goes in first with a total of 0 because its payslips need its id. The real total
    // is written after them. It is marked as paid and imported.
    const int64_t processamento = ctx.tx.inserir(
        "INSERT INTO rh_processamentos (ano, mes, data, estado, utilizador_id, total_liquido, pago, importado) "
        "VALUES (?, ?, ?, 'PROCESSADO', ?, 0, 1, 1)",
        {ano, mes, data_do_mes_importado(ano, mes), ctx.utilizador_id});
    int64_t total = 0;
    for (const LinhaOrigem* r : recibos) {
      const LinhaOrigem& l = *r;
      const FuncionarioImportado* f = funcionario_por_origem(funcionarios, l, {"IdFuncionario", "Id"});
      // A payslip of an unknown employee is skipped and stays out of the month's total. The month
      // itself is still written and counted.
      if (!f) continue;
      const int64_t liquido = centimos_origem(l, {"Liquido", "TotalLiquido", "ValorLiquido"});
      int64_t remuneracoes = centimos_origem(l, {"Iliquido", "TotalIliquido", "TotalRemuneracoes"});
      // Without a gross amount the net takes its place, so the discounts worked out below come to
      // 0 rather than a negative figure.
      if (remuneracoes <= 0) remuneracoes = liquido;
      const int64_t base_inss = centimos_origem(l, {"BaseTributavelINSS", "BaseINSS"});
      int64_t inss_empregador = centimos_origem(l, {"INSSEmpresa", "ContribuicaoINSSEmpresa", "INSSEntidade"});
      // When the source gives no employer contribution it is taken as 8% of the INSS base: a base
      // of 10000000 cents gives 800000.
      if (inss_empregador <= 0) inss_empregador = arredondar_centimos(double(base_inss) * 0.08);
      // The payslip keeps its own copy of the employee's data. Name, NIF and INSS number come from
      // the source row first and the employee's record second; the employee number always comes
      // from the record. The total of discounts is gross less net, not a sum of the lines: 250000
      // and 215000 give 35000.
      const int64_t recibo = ctx.tx.inserir(
          "INSERT INTO rh_recibos (processamento_id, funcionario_id, numero, nome, nif, inss_numero, departamento, "
          "funcao, categoria, iban, salario_base, total_remuneracoes, base_inss, inss_trabalhador, inss_empregador, "
          "base_irt, irt, total_descontos, liquido) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {processamento, f->id, f->numero, ou_do_funcionario(texto_origem(l, {"Nome"}), f->nome),
           ou_do_funcionario(texto_origem(l, {"NIF"}), f->nif),
           ou_do_funcionario(texto_origem(l, {"NumeroINSS"}), f->inss_numero),
           texto_origem(l, {"Departamento"}), texto_origem(l, {"Funcao"}), texto_origem(l, {"Categoria"}),
           texto_origem(l, {"pagto_IBAN", "IBAN"}), centimos_origem(l, {"SalarioBase", "Salario_Base"}), remuneracoes,
           base_inss, centimos_origem(l, {"ContribuicaoINSS", "INSS", "INSSTrabalhador"}), inss_empregador,
           centimos_origem(l, {"BaseTributavelIRT", "BaseIRT"}), centimos_origem(l, {"IRT"}),
           descontos_do_recibo(remuneracoes, liquido), liquido});

      // The key is sure to be there, because the employee was found above through the same two
      // candidates. Both lists must stay the same, or this could read an empty optional.
      const std::string chave = minusculas_unicode(*texto_origem(l, {"IdFuncionario", "Id"}));
      if (auto it = linhas_do_recibo.find(chave_recibo_origem(chave, ano, mes)); it != linhas_do_recibo.end())
        for (const LinhaOrigem* pl : it->second) {
          const LinhaOrigem& ln = *pl;
          // A line without a code is filed under "OUT", and that code also serves as its
          // description if the source has none.
          const std::string rubrica = texto_origem(ln, {"CodDescritivo", "Codigo", "Rubrica"}).value_or("OUT");
          auto conhecida = rubricas.find(rubrica);
          // The type of a local rubric takes precedence; the source's movement is consulted only
          // for a code not in rh_rubricas.
          const std::string tipo = conhecida != rubricas.end() ? conhecida->second : tipo_linha_por_movimento(ln);
          ctx.tx.executar(
              "INSERT INTO rh_recibo_linhas (recibo_id, rubrica, descricao, tipo, quantidade, valor) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              {recibo, rubrica, texto_origem(ln, {"Descritivo", "Descricao", "Abreviatura"}).value_or(rubrica), tipo,
               numero_origem(ln, {"Quantidade", "QTD", "Qtd"}), centimos_origem(ln, {"Valor"})});
        }
      // The total adds up the net amounts of the payslips written, so it matches them even where
      // the lines say something else.
      total = soma_saturada_processamento(total, liquido);
      ++n_recibos;
    }
    ctx.tx.executar("UPDATE rh_processamentos SET total_liquido = ? WHERE id = ?", {total, processamento});
    ++n_meses;
  }
  // With headers in the source the counts are reported even at 0, which shows that the data was
  // seen but nothing was new.
  if (!cabecalhos.empty()) {
    ctx.contar_importados("Processamentos salariais (meses)", n_meses);
    ctx.contar_importados("Recibos de salário", n_recibos);
  }

  int64_t n_honorarios = 0;
  for (const LinhaOrigem& l : honorarios) {
    const FuncionarioImportado* f = funcionario_por_origem(funcionarios, l, {"IdDiarista", "IdFuncionario"});
    const auto ano = inteiro_origem(l, {"Ano"});
    const auto mes = mes_origem(l, {"Mes", "MesExtenso"});
    // A fee needs a known employee and a full period; a row lacking any of these is skipped
    // without a warning.
    if (!f || !ano || !mes) continue;
    const int64_t iliquido = centimos_origem(l, {"ValorIliquido", "Iliquido"});
    // The same employee, period and gross amount mean that the fee is already there. Two fees in
    // one month with different amounts are both kept.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM rh_honorarios WHERE funcionario_id = ? AND ano = ? AND mes = ? AND "
                       "iliquido = ?",
                       {f->id, *ano, *mes, iliquido})
            .value_or(0) > 0)
      continue;
    const std::string t = minusculas_unicode(texto_origem(l, {"TipoProcessamento"}).value_or(""));
    // "hora" is tested before "dia", so a text with both becomes HORA. A missing or unknown text
    // becomes MENSAL.
    const char* tipo = t.find("hora") != std::string::npos  ? "HORA"
                       : t.find("dia") != std::string::npos ? "DIA"
                                                            : "MENSAL";
    // Done only for a fee that is really going in, as the checks above have already left the loop
    // for the others.
    ctx.tx.executar("UPDATE funcionarios SET independente = 1 WHERE id = ?", {f->id});
    // The tax and net amounts are taken as the source gives them, not worked out again. A missing
    // date becomes the 28th of the fee's month, and a missing quantity becomes 1.
    ctx.tx.executar(
        "INSERT INTO rh_honorarios (funcionario_id, data, ano, mes, tipo, valor_base, quantidade, iliquido, irt_pct, "
        "irt, liquido, descricao, estado, pago, utilizador_id, importado) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Importado do DORUNA', 'PROCESSADO', 1, ?, 1)",
        {f->id, data_origem(l, {"DataProcessamento", "Data"}).value_or(data_do_mes_importado(*ano, *mes)), *ano, *mes,
         tipo, centimos_origem(l, {"Honorario", "ValorBase"}), numero_origem(l, {"TotalDias", "Quantidade"}).value_or(1),
         iliquido, numero_origem(l, {"IRTPorcento", "TaxaIRT"}).value_or(0), centimos_origem(l, {"IRT"}),
         centimos_origem(l, {"TotalLiquido", "Liquido"}), ctx.utilizador_id});
    ++n_honorarios;
  }
  if (!honorarios.empty()) ctx.contar_importados("Honorários (histórico)", n_honorarios);

  // Changes and advance instalments go in unprocessed, for the month's own
  // payroll run to take in.
  const std::string hoje = hoje_iso();
  int64_t n_alteracoes = 0, recusadas = 0;
  // Serves both lists, and a return here only skips the row at hand. Rows already processed, or
  // without an employee or period, leave before the rubric test, so they never count as refused.
  auto alteracao = [&](const LinhaOrigem& l, bool adiantamento) {
    if (ja_processado_origem(l)) return;
    const FuncionarioImportado* f = funcionario_por_origem(funcionarios, l, {"IdFuncionario"});
    const auto ano = inteiro_origem(l, {"AnoProcessamento", "Ano"});
    const auto mes = mes_origem(l, {"MesProcessamento", "Mes"});
    if (!f || !ano || !mes) return;
    std::optional<std::string> rubrica, descricao;
    int64_t valor = 0;
    double quantidade = 0;
    // The source row of an advance has no rubric read from it: the code is fixed, the quantity
    // stays 0 and the instalment is the value. The instalment number goes into the description, as
    // in "parcela 2".
    if (adiantamento) {
      rubrica = "102";
      valor = centimos_origem(l, {"ValorParcela", "Valor"});
      descricao = "Adiantamento (DORUNA) — parcela " + texto_origem(l, {"Parcela"}).value_or("");
    } else {
      rubrica = texto_origem(l, {"CodDescritivo", "Codigo"});
      // A change without a code is skipped silently; only a code that is present but unknown
      // locally is counted as refused.
      if (!rubrica) return;
      valor = centimos_origem(l, {"Valor"});
      quantidade = numero_origem(l, {"Quantidade", "QTD"}).value_or(0);
      descricao = texto_origem(l, {"Descritivo"});
    }
    // The fixed code of the advances must pass this test too. If rh_rubricas lacks it, every
    // advance that gets this far is refused and shows up in the warning.
    if (!rubricas.contains(*rubrica)) {
      ++recusadas;
      return;
    }
    // A row equal in employee, month, rubric, value and quantity is taken as already imported, so
    // running the import again does not charge or pay it twice. The description plays no part in
    // the comparison.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM rh_alteracoes WHERE funcionario_id = ? AND ano = ? AND mes = ? AND "
                       "rubrica = ? AND valor = ? AND quantidade = ?",
                       {f->id, *ano, *mes, *rubrica, valor, quantidade})
            .value_or(0) > 0)
      return;
    ctx.tx.executar(
        "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor, descricao, data) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {f->id, *ano, *mes, *rubrica, quantidade, valor, descricao, hoje});
    ++n_alteracoes;
  };
  // Both lists feed the same two counters, so the report and the warning below give one figure for
  // changes and advances together.
  for (const LinhaOrigem& l : alteracoes) alteracao(l, false);
  for (const LinhaOrigem& l : adiantamentos) alteracao(l, true);
  if (!alteracoes.empty() || !adiantamentos.empty())
    ctx.contar_importados("Alterações e adiantamentos por processar", n_alteracoes);
  if (recusadas > 0)
    ctx.avisos.push_back(std::to_string(recusadas) +
                         " alteração(ões) mensal(is) com rubricas que não existem no Mercalo não foram importadas; "
                         "lance-as em Alterações do Mês.");
}

}  // namespace mercalo::importacao
