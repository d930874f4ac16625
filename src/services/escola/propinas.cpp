// The fee grid and the debtors: escola.propinas and escola.devedores, both
// read by percorrer_grelha from the enrolments, their contracts' billed
// months and the invoices' pending amounts. A row's cells are worked out as
// plain values; only the rows an answer sends are written, as JSON text.
// Nothing here writes.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "core/erro.h"
#include "core/json_texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/escola/escola.h"
#include "state/permissoes.h"

namespace mercalo::servicos::escola {

namespace {

// One month a contract billed, with its invoice (none when the emission row
// has no invoice yet).
struct MesFacturado {
  // Cut from the emission's periodo so that it can be compared directly with the text from
  // texto_do_mes.
  std::string mes;  // YYYY-MM
  std::optional<int64_t> documento_id;
  std::optional<std::string> numero_doc;
  // Both amounts are 0 when there is no invoice, so they cannot tell a paid month from an unissued
  // one; estado must be tested first.
  int64_t total = 0;
  int64_t pendente = 0;
  std::optional<std::string> estado;
};

// The billed months of every contract of the year's (or the class's)
// enrolments, by contract, read in one query.
std::unordered_map<int64_t, std::vector<MesFacturado>> meses_facturados_do_ano(db::Executor& c, int64_t ano,
                                                                               std::optional<int64_t> turma_id) {
  std::unordered_map<int64_t, std::vector<MesFacturado>> r;
  // A null ?2 switches the class filter off. The LEFT JOIN keeps emissions that have no invoice.
  // The rows come in no set order, so readers of these lists must not take the first one as the
  // earliest.
  auto st = c.consultar(
      "SELECT x.avenca_id, substr(x.periodo, 1, 7), d.id, d.numero_doc, d.total, d.valor_pendente, d.estado "
      "FROM avenca_emissoes x LEFT JOIN documentos d ON d.id = x.documento_id "
      "WHERE x.avenca_id IN (SELECT m.avenca_id FROM matriculas m WHERE m.ano_lectivo_id = ?1 "
      "AND (?2 IS NULL OR m.turma_id = ?2) AND m.avenca_id IS NOT NULL)",
      {ano, turma_id});
  while (st.passo()) {
    MesFacturado f;
    f.mes = st.texto(1);
    f.documento_id = st.inteiro_opt(2);
    f.numero_doc = st.texto_opt(3);
    f.total = st.inteiro_opt(4).value_or(0);
    f.pendente = st.inteiro_opt(5).value_or(0);
    f.estado = st.texto_opt(6);
    // A contract that billed nothing gets no key, so look it up with find.
    r[st.inteiro(0)].push_back(std::move(f));
  }
  return r;
}

Json opcional_json(const auto& v) { return v ? Json(*v) : Json(nullptr); }

// Sums of one row: estado_facturado adds the billed amounts and percorrer_grelha counts the months
// still to bill.
struct SomasDaLinha {
  int64_t em_divida = 0, pago = 0, por_facturar = 0, meses_em_divida = 0;
  std::optional<std::string> divida_desde;
};

// The state of a billed month's cell, its amounts added to the row's sums.
const char* estado_facturado(const MesFacturado& f, SomasDaLinha& s) {
  if (!f.estado) return "POR_FACTURAR";  // the emission row is there, its invoice is not
  // An invoice in any state but N adds nothing to debt or payments.
  if (*f.estado != "N") return "ANULADA";
  if (f.pendente == 0) {
    s.pago += f.total;
    return "PAGA";
  }
  // With a total of 5000 and 2000 pending, 2000 goes to the debt, 3000 to the paid sum and the
  // cell is PARCIAL; with all 5000 pending it is DIVIDA and the paid sum gains 0.
  s.em_divida += f.pendente;
  s.pago += f.total - f.pendente;
  s.meses_em_divida += 1;
  // Keeps the first month seen, which is the oldest only because the caller goes through the
  // months in ascending order.
  if (!s.divida_desde) s.divida_desde = f.mes;
  return f.pendente >= f.total ? "DIVIDA" : "PARCIAL";
}

// One month's cell: its state and, when billed, the month it was billed as.
struct CelulaPropina {
  const char* estado = "FORA";
  // Points into the billed-months map of percorrer_grelha and owns nothing, so a cell must not
  // outlive that call.
  const MesFacturado* facturado = nullptr;
};

// Writes the comma, key and colon; the caller must append exactly one value right after. Pass
// primeiro for an object's first member, or the text starts with a stray comma.
void escrever_membro_grelha(std::string& saida, std::string_view chave, bool primeiro = false) {
  if (!primeiro) saida += ',';
  escrever_texto_json(saida, chave);
  saida += ':';
}

void escrever_opcional_grelha(std::string& saida, const std::optional<int64_t>& v) {
  if (v) escrever_inteiro_json(saida, *v);
  else saida += "null";
}

void escrever_opcional_grelha(std::string& saida, const std::optional<std::string>& v) {
  if (v) escrever_texto_json(saida, *v);
  else saida += "null";
}

// The cells as the text of their JSON array, each object's keys in order.
std::string celulas_em_texto(const std::vector<std::string>& meses, const std::vector<CelulaPropina>& celulas, int64_t valor_mes) {
  std::string t = "[";
  // celulas[i] belongs to meses[i]; both have the same length.
  for (size_t i = 0; i < celulas.size(); ++i) {
    if (i) t += ',';
    const CelulaPropina& c = celulas[i];
    t += '{';
    // A billed cell shows its invoice's own total, while the other branch shows what the contract
    // would charge now, so the two may differ after a change of fee.
    if (const MesFacturado* f = c.facturado) {
      escrever_membro_grelha(t, "documento_id", true);
      escrever_opcional_grelha(t, f->documento_id);
      escrever_membro_grelha(t, "estado");
      escrever_texto_json(t, c.estado);
      escrever_membro_grelha(t, "mes");
      escrever_texto_json(t, meses[i]);
      escrever_membro_grelha(t, "numero_doc");
      escrever_opcional_grelha(t, f->numero_doc);
      escrever_membro_grelha(t, "pendente");
      escrever_inteiro_json(t, f->pendente);
      escrever_membro_grelha(t, "total");
      escrever_inteiro_json(t, f->total);
    } else {
      escrever_membro_grelha(t, "estado", true);
      escrever_texto_json(t, c.estado);
      escrever_membro_grelha(t, "mes");
      escrever_texto_json(t, meses[i]);
      // Without a contract there is no monthly value to show. FORA and FUTURO cells do carry one.
      if (std::string_view(c.estado) != "BOLSA") {
        escrever_membro_grelha(t, "total");
        escrever_inteiro_json(t, valor_mes);
      }
    }
    t += '}';
  }
  return t + "]";
}

std::string inteiro_da_grelha_texto(int64_t v) {
  std::string t;
  escrever_inteiro_json(t, v);
  return t;
}

std::string opcional_da_grelha_texto(const std::optional<std::string>& v) {
  std::string t;
  escrever_opcional_grelha(t, v);
  return t;
}

std::optional<int64_t> ano_do_filtro(const EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  // The connection is local to this function, so it is not still in use when percorrer_grelha
  // obtains its own.
  auto c = estado.pool.obter();
  return ano_lectivo_corrente(c, in.ano_lectivo_id);
}

// A debtor as the debtors list carries it, with its class.
struct DevedorPropina {
  // desde and valor repeat what linha holds, as plain values for sorting and adding up without
  // reading the JSON back.
  int64_t turma_id = 0;
  std::string turma;
  Json linha;
  std::string desde;
  int64_t valor = 0;
};

}  // namespace

// Loads the months and all billed months first, then walks one statement, filling the cells and
// sums of a row before passing it to `linha`. The row's view refers to the live statement, and the
// cells are overwritten by the next row, so a callback must copy what it keeps and call `escrever`
// before it returns.
void percorrer_grelha(const EstadoApp& estado, int64_t ano_lectivo_id, std::optional<int64_t> turma_id,
                      const std::function<void(const std::vector<std::string>&)>& meses_do_ano,
                      const std::function<void(const LinhaDaGrelha&)>& linha) {
  auto c = estado.pool.obter();
  std::string inicio_texto, fim_texto;
  {
    auto st = c.consultar("SELECT inicio, fim FROM anos_lectivos WHERE id = ?", {ano_lectivo_id});
    // An id given by the caller was not checked earlier, so an unknown year is caught here.
    if (!st.passo()) throw Erro::nao_encontrado();
    inicio_texto = st.texto(0);
    fim_texto = st.texto(1);
  }
  std::vector<std::string> meses;
  for (Data m : meses_entre(mes_do_texto(inicio_texto), mes_do_texto(fim_texto))) meses.push_back(texto_do_mes(m));
  // Told before any row is read, so the months arrive even when the year has no enrolments.
  meses_do_ano(meses);
  // Zero-padded "YYYY-MM" texts sort as dates do ("2025-09" before "2025-10"), so the months below
  // are compared as strings.
  const std::string agora = texto_do_mes(mes_corrente());

  // Built whole and const before the walk, because the cells keep pointers into its lists.
  const auto facturados = meses_facturados_do_ano(c, ano_lectivo_id, turma_id);
  const std::vector<MesFacturado> nenhum;
  // The columns are read by position, here and in both callers' callbacks (5 the name, 8 the class
  // id), so a new one belongs at the end. valor_mes is the contract's price now: 10000 less 20%
  // plus 14% tax gives 9120, with a NULL price taking preco1. The cast sorts classes by their
  // leading number, so "7.ª" comes before "10.ª".
  auto st = c.consultar(
      "SELECT m.id AS matricula_id, m.entidade_id, m.avenca_id, m.desconto, m.estado, e.nome, e.nif, e.telefone, "
      "t.id AS turma_id, t.classe || ' ' || t.turma AS turma, v.proxima, v.ativo AS propina_activa, "
      "(SELECT ROUND(SUM(l.quantidade * COALESCE(l.preco, ar.preco1) * (1 - l.desconto / 100.0) * "
      "(1 + tx.percentagem / 100.0))) FROM avenca_linhas l JOIN artigos ar ON ar.id = l.artigo_id "
      "JOIN taxas_iva tx ON tx.id = ar.taxa_iva_id WHERE l.avenca_id = m.avenca_id) AS valor_mes "
      "FROM matriculas m JOIN entidades e ON e.id = m.entidade_id JOIN turmas t ON t.id = m.turma_id "
      "LEFT JOIN avencas v ON v.id = m.avenca_id "
      "WHERE m.ano_lectivo_id = ?1 AND (?2 IS NULL OR m.turma_id = ?2) AND (m.estado = 'ACTIVA' OR EXISTS "
      "(SELECT 1 FROM avenca_emissoes x WHERE x.avenca_id = m.avenca_id)) "
      "ORDER BY CAST(t.classe AS INTEGER), t.classe, t.turma, e.nome",
      {ano_lectivo_id, turma_id});
  // One buffer serves all rows, to avoid an allocation for each.
  std::vector<CelulaPropina> celulas(meses.size());
  while (st.passo()) {
    const std::optional<int64_t> avenca_id = st.inteiro_opt(2);
    // Both the enrolment and its contract must be active. Without a contract column 11 is null,
    // which does not equal 1.
    const bool plano_activo = st.texto(4) == "ACTIVA" && st.inteiro_opt(11) == 1;
    const std::optional<std::string> proxima = st.texto_opt(10);
    // The sum is NULL when there is no contract or it has no lines. ROUND has already removed the
    // fraction, so the cast only changes the type.
    const int64_t valor_mes = st.nulo(12) ? 0 : static_cast<int64_t>(st.real(12));

    // Defaults to the empty list so that the loops below need no null test.
    const std::vector<MesFacturado>* facturados_da_linha = &nenhum;
    if (avenca_id)
      if (auto it = facturados.find(*avenca_id); it != facturados.end()) facturados_da_linha = &it->second;
    // The plan starts at the contract's next month or at the earliest month it billed.
    std::optional<std::string> primeiro;
    // The next month alone is not enough: with proxima at 2026-01 and a first billed month of
    // 2025-10, an unbilled 2025-11 must count as due and not as before the plan.
    if (proxima) primeiro = proxima->substr(0, 7);
    for (const MesFacturado& f : *facturados_da_linha)
      if (!primeiro || f.mes < *primeiro) primeiro = f.mes;

    SomasDaLinha s;
    // The ascending order is what makes divida_desde the oldest month in debt.
    for (size_t i = 0; i < meses.size(); ++i) {
      const std::string& mes = meses[i];
      CelulaPropina& celula = celulas[i];
      // Clears the pointer left by the previous row; otherwise an unbilled month would be written
      // with another pupil's invoice.
      celula = CelulaPropina{};
      if (!avenca_id) {
        celula.estado = "BOLSA";
        continue;
      }
      // Looked up before the plan's limits are tested, so a cancelled enrolment or a stopped
      // contract still shows the months it billed, with their debt.
      const auto f = std::find_if(facturados_da_linha->begin(), facturados_da_linha->end(),
                                  [&](const MesFacturado& m) { return m.mes == mes; });
      if (f != facturados_da_linha->end()) {
        celula.facturado = &*f;
        celula.estado = estado_facturado(*f, s);
        continue;
      }
      // With the plan starting in 2025-10, nothing billed and 2025-11 as the current month,
      // 2025-09 is FORA, 2025-10 and 2025-11 are POR_FACTURAR and 2025-12 stays FUTURO. An
      // inactive plan turns all its unbilled months into FORA.
      celula.estado = "FUTURO";
      if (!primeiro || mes < *primeiro || !plano_activo) {
        celula.estado = "FORA";
      } else if (mes <= agora) {
        celula.estado = "POR_FACTURAR";
        // Counts months with no emission row; a cell that estado_facturado marks POR_FACTURAR is
        // not added.
        s.por_facturar += 1;
      }
    }
    // The last member is a function and not ready text, so rows that are only summed or filtered
    // out cost no JSON. It captures this iteration's locals by reference and is valid only during
    // the call to `linha`.
    const LinhaDaGrelha l{st,
                          avenca_id,
                          s.em_divida,
                          s.pago,
                          s.por_facturar,
                          s.meses_em_divida,
                          s.divida_desde,
                          [&](std::string& saida) {
                            const std::string texto_celulas = celulas_em_texto(meses, celulas, valor_mes);
                            const std::string em_divida = inteiro_da_grelha_texto(s.em_divida), pago = inteiro_da_grelha_texto(s.pago),
                                              por_facturar = inteiro_da_grelha_texto(s.por_facturar),
                                              meses_em_divida = inteiro_da_grelha_texto(s.meses_em_divida),
                                              desde = opcional_da_grelha_texto(s.divida_desde),
                                              valor = inteiro_da_grelha_texto(valor_mes);
                            // In key order, as escrever_linha_json merges them.
                            const db::MembroJson outros[] = {{"celulas", texto_celulas}, {"divida_desde", desde},
                                                             {"em_divida", em_divida},   {"meses_em_divida", meses_em_divida},
                                                             {"pago", pago},             {"por_facturar", por_facturar},
                                                             {"valor_mes", valor}};
                            st.escrever_linha_json(saida, outros);
                          }};
    linha(l);
  }
}

Json escola_propinas(EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  exigir_permissao(estado, kPermissaoEscola);
  const auto ano = ano_do_filtro(estado, in);
  if (!ano) return {{"ano_lectivo_id", nullptr}, {"meses", Json::array()}, {"linhas", Json::array()}};
  // The search (in the name or the NIF, in any letter case) and the page cut
  // the rows sent; the totals and the contracts due are the whole list's.
  const std::string procura = minusculas_unicode(aparar_unicode(in.q.value_or("")));
  // A negative offset counts as 0; without limite the page runs to the end.
  const int64_t desde = std::max<int64_t>(0, in.desde.value_or(0));
  const std::optional<int64_t> limite = in.limite;
  int64_t em_divida = 0, pago = 0, por_facturar = 0, alunos = 0, achadas = 0;
  // Each text starts with its bracket, so a size above 1 means an element is already there and a
  // comma is due.
  std::string meses = "[", linhas = "[", avencas = "[";
  percorrer_grelha(
      estado, *ano, in.turma_id,
      [&](const std::vector<std::string>& ms) {
        for (size_t i = 0; i < ms.size(); ++i) {
          if (i) meses += ',';
          escrever_texto_json(meses, ms[i]);
        }
      },
      [&](const LinhaDaGrelha& l) {
        // The sums must stay above the returns for the search and the page, or they would cover
        // only the rows sent.
        ++alunos;
        em_divida += l.em_divida;
        pago += l.pago;
        por_facturar += l.por_facturar;
        // A contract is listed once, however many of its months are due.
        if (l.por_facturar > 0 && l.avenca_id) {
          if (avencas.size() > 1) avencas += ',';
          escrever_inteiro_json(avencas, *l.avenca_id);
        }
        // The row is dropped only when both the name and the NIF miss; an absent NIF is searched
        // as empty text.
        if (!procura.empty() && minusculas_unicode(l.st.texto(5)).find(procura) == std::string::npos &&
            minusculas_unicode(l.st.texto_opt(6).value_or("")).find(procura) == std::string::npos)
          return;
        // Numbered after the search and before the page cut: with 35 matches, desde 20 and limite
        // 10, the rows 20 to 29 are sent and total_linhas is 35. The walk goes on past the page
        // because the totals need the remaining rows.
        const int64_t n = achadas++;
        if (n < desde || (limite && n >= desde + *limite)) return;
        if (linhas.size() > 1) linhas += ',';
        l.escrever(linhas);
      });
  meses += ']';
  linhas += ']';
  avencas += ']';
  // The members in key order, as json_compacto writes them.
  std::string t = "{";
  escrever_membro_grelha(t, "alunos", true);
  escrever_inteiro_json(t, alunos);
  escrever_membro_grelha(t, "ano_lectivo_id");
  escrever_inteiro_json(t, *ano);
  escrever_membro_grelha(t, "avencas_por_facturar");
  // Already JSON text, as are linhas and meses, so it is appended without quoting or escaping.
  t += avencas;
  escrever_membro_grelha(t, "linhas");
  t += linhas;
  escrever_membro_grelha(t, "meses");
  t += meses;
  escrever_membro_grelha(t, "total_linhas");
  escrever_inteiro_json(t, achadas);
  escrever_membro_grelha(t, "totais");
  t += "{\"em_divida\":" + inteiro_da_grelha_texto(em_divida) + ",\"meses_por_facturar\":" + inteiro_da_grelha_texto(por_facturar) +
       ",\"pago\":" + inteiro_da_grelha_texto(pago) + "}}";
  // The area's answer is a value: a page's rows are read back from their text (a whole list only when no page is asked for).
  return ler_json(t);
}

Json escola_devedores(EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  exigir_permissao(estado, kPermissaoEscola);
  const auto ano = ano_do_filtro(estado, in);
  if (!ano) return {{"ano_lectivo_id", nullptr}, {"turmas", Json::array()}, {"total", 0}};
  // The classes in the grid's order, each with its debtors.
  std::vector<std::pair<int64_t, std::vector<DevedorPropina>>> por_turma;
  // Maps a class to its position in por_turma. A position stays valid when the vector grows, where
  // a pointer or reference would not.
  std::unordered_map<int64_t, size_t> indice;
  percorrer_grelha(
      estado, *ano, in.turma_id, [](const std::vector<std::string>&) {},
      [&](const LinhaDaGrelha& l) {
        // Pupils without debt are left out before their class is recorded, so a class appears only
        // with at least one debtor; the front() below depends on that. Cancelled enrolments that
        // still owe are kept.
        if (l.em_divida <= 0) return;
        DevedorPropina d;
        d.turma_id = l.st.inteiro(8);
        d.turma = l.st.texto(9);
        d.valor = l.em_divida;
        d.desde = l.divida_desde.value_or("");
        d.linha = {{"entidade_id", l.st.inteiro(1)}, {"nome", l.st.texto(5)},
                   {"telefone", opcional_json(l.st.texto_opt(7))}, {"meses", l.meses_em_divida},
                   {"desde", opcional_json(l.divida_desde)},     {"valor", l.em_divida}};
        // The size is taken before the push, so it is the position the new class is about to get;
        // a known class keeps its own.
        auto [it, nova] = indice.try_emplace(d.turma_id, por_turma.size());
        if (nova) por_turma.push_back({d.turma_id, {}});
        por_turma[it->second].second.push_back(std::move(d));
      });
  Json turmas = Json::array();
  int64_t total = 0;
  for (auto& [turma_id, devedores] : por_turma) {
    // The oldest debt first, then the largest.
    std::stable_sort(devedores.begin(), devedores.end(), [](const DevedorPropina& a, const DevedorPropina& b) {
      // A debt of 3000 since 2025-09 comes before one of 9000 since 2025-10, and among those since
      // 2025-10 the 9000 comes before a 4000. Full ties keep the grid's order by name, since the
      // sort is stable.
      if (a.desde != b.desde) return a.desde < b.desde;
      return a.valor > b.valor;
    });
    int64_t da_turma = 0;
    Json alunos = Json::array();
    for (DevedorPropina& d : devedores) {
      da_turma += d.valor;
      // Only linha is moved out; turma stays intact in each debtor and is still read from the
      // first one below.
      alunos.push_back(std::move(d.linha));
    }
    turmas.push_back({{"turma_id", turma_id}, {"turma", devedores.front().turma}, {"total", da_turma}, {"alunos", std::move(alunos)}});
    total += da_turma;
  }
  return {{"ano_lectivo_id", *ano}, {"turmas", std::move(turmas)}, {"total", total}};
}

}  // namespace mercalo::servicos::escola
