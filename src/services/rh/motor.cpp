/*
 * Works out a month's salaries from the employee records, the month's changes, the rubric
 * settings, the tax brackets and the configured rates, and writes nothing to the database.
 * calcular_salarios reads everything through one executor, leaves out employees outside the month
 * and passes the rest to calcular_um_salario, which only calculates on what was loaded. A caller
 * that holds a transaction can pass it as the executor, so that the figures and its own writes
 * rest on the same data. The remaining helpers read settings and rubrics or prepare SQL
 * assignments and parameters.
 */
#include "services/rh/motor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"

namespace mercalo::servicos {

namespace {

// The first and last day of the month as texts; a month outside 1..12 (only
// a simulation passes one) ends on the 31st.
std::pair<std::string, std::string> limites_do_mes_rh(int64_t ano, int64_t mes) {
  int ultimo = 31;
  if (mes == 4 || mes == 6 || mes == 9 || mes == 11) ultimo = 30;
  // The Gregorian leap rule: 2000 and 2024 give 29, 1900 and 2023 give 28.
  if (mes == 2) ultimo = (ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0)) ? 29 : 28;
  // The zero padding lets these texts compare in date order; 2024 and 2 give 2024-02-01 and
  // 2024-02-29. 48 bytes hold even two 20-character integers with the rest of the date.
  char de[48], ate[48];
  std::snprintf(de, sizeof de, "%04lld-%02lld-01", static_cast<long long>(ano), static_cast<long long>(mes));
  std::snprintf(ate, sizeof ate, "%04lld-%02lld-%02d", static_cast<long long>(ano), static_cast<long long>(mes), ultimo);
  return {de, ate};
}

// An employee's date as the run reads it: none when absent or blank. A text
// that is no date stops the run naming the employee, as a bad amount does,
// rather than leaving him out of the month without a word.
std::optional<std::string> data_da_ficha(const std::optional<std::string>& texto, const std::string& nome,
                                         std::string_view campo) {
  if (!texto) return std::nullopt;
  const std::string_view t = aparar_unicode(*texto);
  if (t.empty()) return std::nullopt;
  if (!ler_data_iso(t))
    throw erro_msg("A ficha de " + nome + " tem uma data inválida em «" + std::string(campo) + "».");
  // Returned trimmed, since a leading blank would spoil the text comparison with the month's
  // limits.
  return std::string(t);
}

// The IRT of a taxable base: the first bracket that holds it.
int64_t irt_do_escalao(const std::vector<EscalaoIrt>& escaloes, int64_t base, const std::string& frase) {
  for (const auto& e : escaloes) {
    // Both ends belong to the bracket and a missing ate means no upper end. The brackets come
    // ordered by de, so where two hold the same base the lower one is used.
    if (e.de > base || (e.ate && base > *e.ate)) continue;
    int64_t irt = e.parcela_fixa;
    // The rate applies to the part of the base above excesso, not to all of it. With a fixed part
    // of 2000, a rate of 10 and an excesso of 100000, a base of 150000 gives 2000 + 5000 = 7000.
    if (e.taxa > 0)
      irt = somar_centimos(irt, centimos_verificados(e.taxa * double(base - e.excesso) / 100, frase), frase);
    return irt;
  }
  // A base that no bracket holds pays no tax, as with an empty table.
  return 0;
}

// campo picks which flag of the rubric is read, and fora_do_mapa is the answer for a code without
// settings. Earnings pass true for social security and deductions false, so an unknown deduction
// never lowers a base.
bool incide_rubrica_rh(const MapaRubricas& rubricas, const std::string& codigo, bool Rubrica::*campo, bool fora_do_mapa) {
  auto it = rubricas.find(codigo);
  return it == rubricas.end() ? fora_do_mapa : it->second.*campo;
}

// Builds one payslip: earnings and deductions first, then social security, then tax, then the net.
// The order is fixed because each step needs the sums of the one before it. An amount that cannot
// be accepted throws with the employee's name in the sentence, so no half-calculated payslip is
// returned.
SalarioFuncionario calcular_um_salario(const FuncionarioSalario& f, const std::vector<Alteracao>& alteracoes,
                                       const ParametrosRh& p, const MapaRubricas& rubricas,
                                       const std::vector<EscalaoIrt>& escaloes) {
  SalarioFuncionario s;
  s.funcionario = f;
  // A payslip past the money bounds is refused, naming the employee.
  const std::string frase = "Valor inválido no salário de " + f.nome + ".";
  const auto soma = [&](int64_t a, int64_t b) { return somar_centimos(a, b, frase); };
  const auto centimos = [&](double v) { return centimos_verificados(v, frase); };
  // The record's own amounts first, so the sentence names the field to correct.
  const auto campo_da_ficha = [&](int64_t valor, const std::string& campo) {
    exigir_centimos(valor, "A ficha de " + f.nome + " tem um valor inválido em «" + campo + "».");
  };
  campo_da_ficha(f.salario_base, "Salário base");
  // subsidios runs parallel to kRubricasFixas: position i of one holds the amount for the code at
  // position i of the other.
  for (size_t i = 0; i < kRubricasFixas.size(); ++i)
    campo_da_ficha(f.subsidios[i], descricao_rubrica(rubricas, kRubricasFixas[i].first));
  // A NaN would fail the test for a positive discount further down and drop it without a word, so
  // it stops the run here.
  if (!std::isfinite(f.desconto_sindicato))
    throw erro_msg("A ficha de " + f.nome + " tem um valor inválido em «" + descricao_rubrica(rubricas, "103") + "».");
  const double base = double(f.salario_base);
  // The tests avoid a division by zero; without working days or hours the rate is 0. A salary of
  // 220000 with 22 days of 8 hours gives 10000 a day and 1250 an hour.
  const double diaria = p.dias_uteis > 0 ? base / p.dias_uteis : 0;
  const double horaria = p.dias_uteis * p.horas_dia > 0 ? base / (p.dias_uteis * p.horas_dia) : 0;

  std::vector<LinhaRecibo> remuneracoes, descontos;
  juntar_remuneracao(remuneracoes, rubricas, "001", f.salario_base, std::nullopt, std::nullopt);
  PercursoRubricasFixas percurso;
  while (auto par = proxima_rubrica_fixa(percurso, f))
    juntar_remuneracao(remuneracoes, rubricas, par->first, par->second, std::nullopt, std::nullopt);

  for (const auto& a : alteracoes) {
    exigir_quantidade(a.quantidade, "Quantidade inválida na alteração «" + descricao_rubrica(rubricas, a.rubrica) +
                                        "» de " + f.nome + ".");
    exigir_centimos(a.valor, frase);
    // A quantity of 0 is shown on the payslip as none, so a change made by amount alone carries no
    // quantity.
    const std::optional<double> quantidade = a.quantidade > 0 ? std::optional<double>(a.quantidade) : std::nullopt;
    auto r = rubricas.find(a.rubrica);
    // A change is a deduction only if its rubric is known and has the type DESCONTO; an unknown
    // code goes on to be treated as an earning.
    if (r != rubricas.end() && r->second.tipo == "DESCONTO") {
      // A given amount wins. Without one only 101 is worked out, at the daily rate, so 2 days at
      // 10000 take off 20000; another deduction without an amount stays at 0 and leaves no line.
      int64_t valor = 0;
      if (a.valor > 0)
        valor = a.valor;
      else if (a.rubrica == "101")
        valor = centimos(a.quantidade * diaria);
      if (valor > 0)
        descontos.push_back({a.rubrica, a.descricao ? *a.descricao : descricao_rubrica(rubricas, a.rubrica),
                             "DESCONTO", quantidade, valor});
      continue;
    }
    // A given amount wins again. Otherwise 006 pays hours with the surcharge, so 4 hours at 1250
    // with 50% give 7500. Codes 004 and 005 pay a percentage of the base salary, 50 when no
    // quantity is given, so 110000 on 220000. The remaining codes pay days at the daily rate.
    int64_t valor;
    if (a.valor > 0)
      valor = a.valor;
    else if (a.rubrica == "006")
      valor = centimos(horaria * a.quantidade * (p.acrescimo_horas_extra / 100 + 1));
    else if (a.rubrica == "004" || a.rubrica == "005")
      valor = centimos((a.quantidade > 0 ? a.quantidade : 50) * base / 100);
    else
      valor = centimos(diaria * a.quantidade);
    juntar_remuneracao(remuneracoes, rubricas, a.rubrica, valor, quantidade, a.descricao);
  }

  // Taken on the base salary alone, not on all earnings: 1% of 220000 is 2200. It joins the
  // deductions before they are summed, so the settings of 103 decide whether it also lowers the
  // two bases.
  if (f.desconto_sindicato > 0)
    descontos.push_back({"103", descricao_rubrica(rubricas, "103"), "DESCONTO", f.desconto_sindicato,
                         centimos(base * f.desconto_sindicato / 100)});

  int64_t inss_rem = 0, inss_desc = 0, irt_rem = 0, irt_desc = 0, soma_descontos = 0;
  for (const auto& l : remuneracoes) {
    s.total_remuneracoes = soma(s.total_remuneracoes, l.valor);
    // An earning without settings counts towards the social security base but not towards the tax
    // base, which asks for a known rubric.
    if (incide_rubrica_rh(rubricas, l.rubrica, &Rubrica::incide_inss, true)) inss_rem = soma(inss_rem, l.valor);
    auto r = rubricas.find(l.rubrica);
    // Only the part above the exemption is taxed, line by line: 25000 with 20000 exempt adds 5000.
    if (r != rubricas.end() && r->second.incide_irt && l.valor > r->second.isento_irt_ate)
      irt_rem = soma(irt_rem, l.valor - r->second.isento_irt_ate);
  }
  for (const auto& l : descontos) {
    soma_descontos = soma(soma_descontos, l.valor);
    if (incide_rubrica_rh(rubricas, l.rubrica, &Rubrica::incide_inss, false)) inss_desc = soma(inss_desc, l.valor);
    if (incide_rubrica_rh(rubricas, l.rubrica, &Rubrica::incide_irt, false)) irt_desc = soma(irt_desc, l.valor);
  }

  // Deductions greater than the earnings would give a negative base, so it is held at 0.
  s.base_inss = std::max<int64_t>(0, soma(inss_rem, -inss_desc));
  // With 3% and 8%, a base of 220000 gives 6600 and 17600. For any other value of desconta_inss
  // both shares stay at 0, the employer's too, while base_inss is still reported.
  if (f.desconta_inss == 1) {
    s.inss_trabalhador = centimos(p.inss_trabalhador * double(s.base_inss) / 100);
    s.inss_empregador = centimos(double(s.base_inss) * p.inss_empregador / 100);
  }
  // The worker's contribution comes off the tax base, so it must be known by now: 220000 less 6600
  // leaves 213400. The employer's share does not enter.
  s.base_irt = std::max<int64_t>(0, soma(soma(irt_rem, -irt_desc), -s.inss_trabalhador));
  if (s.base_irt > 0 && f.desconta_irt == 1) s.irt = irt_do_escalao(escaloes, s.base_irt, frase);

  // These two lines are added only after the deductions were summed. The total below adds both
  // amounts itself, so putting the lines in earlier would count them twice.
  if (s.inss_trabalhador > 0)
    descontos.push_back({"INSS", "Segurança Social (" + decimal_curto(p.inss_trabalhador) + "%)", "DESCONTO",
                         std::nullopt, s.inss_trabalhador});
  if (s.irt > 0) descontos.push_back({"IRT", "IRT", "DESCONTO", std::nullopt, s.irt});

  // The employer's share is not taken from the worker, so it stays out of the total.
  s.total_descontos = soma(soma(soma_descontos, s.inss_trabalhador), s.irt);
  s.liquido = soma(s.total_remuneracoes, -s.total_descontos);
  // Earnings come first on the payslip, deductions after. Both lists are moved from and must not
  // be read again.
  s.linhas = std::move(remuneracoes);
  s.linhas.insert(s.linhas.end(), std::make_move_iterator(descontos.begin()), std::make_move_iterator(descontos.end()));
  return s;
}

}  // namespace

// Accepts a comma or a point as the decimal sign, so "3,5" gives 3.5. A missing setting, or a text
// that is not a number down to its last character, gives omissao: "3%", " 3" and "1.234,5" all
// fall back.
double ler_numero_config(db::Executor& c, std::string_view chave, double omissao) {
  const auto texto = db::ler_config(c, chave);
  if (!texto) return omissao;
  std::string t = *texto;
  for (char& ch : t)
    if (ch == ',') ch = '.';
  // A leading '+' is a sign like '-'; from_chars only takes the latter.
  std::string_view v = t;
  // The sign after the plus is tested because "+-5" would otherwise lose its plus and read as -5.
  if (v.size() > 1 && v[0] == '+' && v[1] != '-' && v[1] != '+') v.remove_prefix(1);
  double r = 0;
  auto [fim, ec] = std::from_chars(v.data(), v.data() + v.size(), r);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // has to be compared as well. A number out of range also falls back.
  if (ec != std::errc() || fim != v.data() + v.size()) return omissao;
  return r;
}

// Borrows a connection for this single read. Code inside a transaction should pass its own
// executor to the other form, as a separate connection does not see changes that are not yet
// committed.
double ler_numero_config(const db::Pool& pool, std::string_view chave, double omissao) {
  auto c = pool.obter();
  return ler_numero_config(c, chave, omissao);
}

std::optional<std::string> ler_config_rh(const db::Pool& pool, std::string_view chave) {
  return db::ler_config(pool, chave);
}

// Only a run in the state PROCESSADO closes the month; a run in another state leaves it open.
bool mes_processado(db::Executor& c, int64_t ano, int64_t mes) {
  return c.inteiro("SELECT COUNT(*) FROM rh_processamentos WHERE ano = ? AND mes = ? AND estado = 'PROCESSADO'",
                   {ano, mes})
             .value_or(0) > 0;
}

bool mes_processado(const db::Pool& pool, int64_t ano, int64_t mes) {
  auto c = pool.obter();
  return mes_processado(c, ano, mes);
}

MapaRubricas carregar_rubricas(db::Executor& c) {
  MapaRubricas m;
  auto q = c.consultar("SELECT * FROM rh_rubricas");
  // The positions are looked up by name because SELECT * follows the table's own column order.
  const int codigo = q.indice("codigo"), descricao = q.indice("descricao"), tipo = q.indice("tipo"),
            inss = q.indice("incide_inss"), irt = q.indice("incide_irt"), isento = q.indice("isento_irt_ate");
  while (q.passo()) {
    // A flag is true only when it holds 1; null and other numbers count as false.
    Rubrica r{q.texto(codigo), q.texto(descricao), q.texto(tipo), !q.nulo(inss) && q.inteiro(inss) == 1,
              !q.nulo(irt) && q.inteiro(irt) == 1, q.inteiro(isento)};
    // The key is a separate copy, so that moving r into the map cannot empty the text used as its
    // key.
    std::string chave = r.codigo;
    m.insert_or_assign(std::move(chave), std::move(r));
  }
  return m;
}

MapaRubricas carregar_rubricas(const db::Pool& pool) {
  auto c = pool.obter();
  return carregar_rubricas(c);
}

// An unknown code stands in as its own description, so a payslip line can still be identified.
std::string descricao_rubrica(const MapaRubricas& rubricas, std::string_view codigo) {
  auto it = rubricas.find(codigo);
  return it == rubricas.end() ? std::string(codigo) : it->second.descricao;
}

void juntar_remuneracao(std::vector<LinhaRecibo>& remuneracoes, const MapaRubricas& rubricas, std::string_view codigo,
                        int64_t valor, std::optional<double> quantidade, const std::optional<std::string>& descricao) {
  // A zero amount leaves no line, so a base salary of 0 does not appear on the payslip.
  if (valor == 0) return;
  remuneracoes.push_back({std::string(codigo), descricao ? *descricao : descricao_rubrica(rubricas, codigo),
                          "REMUNERACAO", quantidade, valor});
}

// Hands out the fixed allowances above zero one call at a time, keeping the position in p. With
// amounts 0, 5000, 0 and 300 followed by zeros, the calls give the second, the fourth and then
// nothing. The position belongs to one walk, so each employee needs a fresh one.
std::optional<std::pair<const char*, int64_t>> proxima_rubrica_fixa(PercursoRubricasFixas& p,
                                                                   const FuncionarioSalario& f) {
  while (p.i < kRubricasFixas.size()) {
    const size_t i = p.i++;
    if (f.subsidios[i] > 0) return std::pair{kRubricasFixas[i].first, f.subsidios[i]};
  }
  return std::nullopt;
}

// A record that is refused throws out of the whole calculation, so the caller gets either all the
// month's payslips or none. A month without eligible employees gives an empty list.
std::vector<SalarioFuncionario> calcular_salarios(db::Executor& c, int64_t ano, int64_t mes) {
  ParametrosRh p;
  // The last argument is the value used when the setting is missing or unreadable. Percentages are
  // written as 3 for 3% and divided by 100 where they are applied.
  p.inss_trabalhador = ler_numero_config(c, "rh.inss_trabalhador", 3);
  p.inss_empregador = ler_numero_config(c, "rh.inss_empregador", 8);
  p.dias_uteis = ler_numero_config(c, "rh.dias_uteis", 22);
  p.horas_dia = ler_numero_config(c, "rh.horas_dia", 8);
  p.acrescimo_horas_extra = ler_numero_config(c, "rh.acrescimo_horas_extra", 50);
  const MapaRubricas rubricas = carregar_rubricas(c);

  std::vector<EscalaoIrt> escaloes;
  {
    // irt_do_escalao takes the first bracket that fits, so it relies on this order.
    auto q = c.consultar("SELECT * FROM rh_irt_escaloes ORDER BY de");
    const int de = q.indice("de"), ate = q.indice("ate"), parcela = q.indice("parcela_fixa"), taxa = q.indice("taxa"),
              excesso = q.indice("excesso");
    while (q.passo()) escaloes.push_back({q.inteiro(de), q.inteiro_opt(ate), q.inteiro(parcela), q.real(taxa), q.inteiro(excesso)});
  }

  const auto [primeiro, ultimo] = limites_do_mes_rh(ano, mes);
  std::vector<FuncionarioSalario> funcionarios;
  {
    // The column order is tied to the numeric indexes below, so a column added in the middle
    // shifts those after it. A suspension leaves an employee out only if it covers the whole
    // month: for April 2024, one from 2024-03-20 to 2024-04-30 does, one ending on 2024-04-29 does
    // not.
    auto q = c.consultar(
        "SELECT f.id, f.numero, f.nome, f.nif, f.inss_numero, d.descricao, fu.descricao, ca.descricao, f.provincia, "
        "f.municipio, f.banco, f.iban, f.salario_base, f.sub_alimentacao, f.sub_transporte, f.sub_chefia, "
        "f.sub_turno, f.abono_falhas, f.sub_arrendamento, f.sub_atavio, f.sub_isencao_horario, f.sub_deslocacao, "
        "f.desconta_inss, f.desconta_irt, f.desconto_sindicato, f.data_admissao, f.data_saida "
        "FROM funcionarios f "
        "LEFT JOIN rh_departamentos d ON d.id = f.departamento_id "
        "LEFT JOIN rh_funcoes fu ON fu.id = f.funcao_id "
        "LEFT JOIN rh_categorias ca ON ca.id = f.categoria_id "
        "WHERE f.ativo = 1 AND f.independente = 0 "
        "AND NOT EXISTS (SELECT 1 FROM rh_prestacoes p WHERE p.funcionario_id = f.id AND p.suspensao = 1 "
        "AND p.data_inicio <= ?1 AND p.data_fim >= ?2) "
        "ORDER BY f.nome, f.id",
        {primeiro, ultimo});
    while (q.passo()) {
      FuncionarioSalario f;
      f.id = q.inteiro(0);
      f.numero = q.texto_opt(1);
      // The name is read before the dates because a bad date is reported with it.
      f.nome = q.texto(2);
      // Admitted after the month's last day or gone before its first: not
      // paid. Valid dates compare as texts.
      const auto admissao = data_da_ficha(q.texto_opt(25), f.nome, "Data de admissão");
      const auto saida = data_da_ficha(q.texto_opt(26), f.nome, "Data de saída");
      // One day inside the month is enough to stay in, and the record's monthly amounts are then
      // used whole: leaving on 2024-04-01 still counts for April.
      if ((admissao && *admissao > ultimo) || (saida && *saida < primeiro)) continue;
      f.nif = q.texto_opt(3);
      f.inss_numero = q.texto_opt(4);
      f.departamento = q.texto_opt(5);
      f.funcao = q.texto_opt(6);
      f.categoria = q.texto_opt(7);
      f.provincia = q.texto_opt(8);
      f.municipio = q.texto_opt(9);
      f.banco = q.texto_opt(10);
      f.iban = q.texto_opt(11);
      f.salario_base = q.inteiro(12);
      // Columns 13 to 21 of the query, which must stay in the order of kRubricasFixas.
      for (size_t i = 0; i < f.subsidios.size(); ++i) f.subsidios[i] = q.inteiro(13 + int(i));
      f.desconta_inss = q.inteiro(22);
      f.desconta_irt = q.inteiro(23);
      f.desconto_sindicato = q.real(24);
      funcionarios.push_back(std::move(f));
    }
  }

  std::unordered_map<int64_t, std::vector<Alteracao>> por_funcionario;
  {
    // Changes already marked as processed are left out. One query loads all employees' changes,
    // and the order by id sets the order of their lines on each payslip.
    auto q = c.consultar("SELECT * FROM rh_alteracoes WHERE ano = ? AND mes = ? AND processado = 0 ORDER BY id",
                         {ano, mes});
    const int func = q.indice("funcionario_id"), rubrica = q.indice("rubrica"), quantidade = q.indice("quantidade"),
              valor = q.indice("valor"), descricao = q.indice("descricao");
    while (q.passo())
      por_funcionario[q.inteiro(func)].push_back(
          {q.texto(rubrica), q.real(quantidade), q.inteiro(valor), q.texto_opt(descricao)});
  }

  // A named empty list lets both sides of the conditional below refer to an existing object, so no
  // employee's changes are copied.
  static const std::vector<Alteracao> kSemAlteracoes;
  std::vector<SalarioFuncionario> r;
  r.reserve(funcionarios.size());
  for (const auto& f : funcionarios) {
    auto it = por_funcionario.find(f.id);
    r.push_back(calcular_um_salario(f, it == por_funcionario.end() ? kSemAlteracoes : it->second, p, rubricas, escaloes));
  }
  return r;
}

std::vector<SalarioFuncionario> calcular_salarios(const db::Pool& pool, int64_t ano, int64_t mes) {
  auto c = pool.obter();
  return calcular_salarios(c, ano, mes);
}

// Turns nome into "nome = ?". The names enter the SQL as they are, so they must come from a fixed
// list, as in the employee save; only the values are bound.
std::vector<std::string> colunas_atribuicao(const std::vector<std::string>& colunas) {
  std::vector<std::string> r;
  r.reserve(colunas.size());
  for (const auto& c : colunas) r.push_back(c + " = ?");
  return r;
}

// Appends exactly one parameter for each value, null included, so the list stays in step with the
// placeholders. Arrays and objects are bound as compact JSON text.
void ligar_valor_json(std::vector<db::Parametro>& parametros, const Json& valor) {
  switch (valor.type()) {
    case Json::value_t::null: parametros.emplace_back(nullptr); break;
    case Json::value_t::boolean: parametros.emplace_back(valor.get<bool>()); break;
    case Json::value_t::number_integer: parametros.emplace_back(valor.get<int64_t>()); break;
    case Json::value_t::number_unsigned: {
      const uint64_t u = valor.get<uint64_t>();
      // An integer beyond int64 is bound as a double, which keeps its size but may lose its last
      // digits.
      if (u <= uint64_t(std::numeric_limits<int64_t>::max()))
        parametros.emplace_back(int64_t(u));
      else
        parametros.emplace_back(double(u));
      break;
    }
    case Json::value_t::number_float: parametros.emplace_back(valor.get<double>()); break;
    case Json::value_t::string: parametros.emplace_back(valor.get<std::string>()); break;
    default: parametros.emplace_back(json_compacto(valor)); break;
  }
}

}  // namespace mercalo::servicos
