// The fee grid and the debtors: escola.propinas and escola.devedores, both
// built by grelha_propinas from the enrolments, their contracts' billed
// months and the invoices' pending amounts. Nothing here writes.
#include <algorithm>
#include <unordered_map>

#include "core/erro.h"
#include "db/pool.h"
#include "services/escola/escola.h"
#include "state/permissoes.h"

namespace mercalo::servicos::escola {

namespace {

// One month a contract billed, with its invoice (none when the emission row
// has no invoice yet).
struct MesFacturado {
  std::string mes;  // YYYY-MM
  std::optional<int64_t> documento_id;
  std::optional<std::string> numero_doc;
  int64_t total = 0;
  int64_t pendente = 0;
  std::optional<std::string> estado;
};

// The billed months of every contract of the year's (or the class's)
// enrolments, by contract, read in one query.
std::unordered_map<int64_t, std::vector<MesFacturado>> meses_facturados_do_ano(db::Executor& c, int64_t ano,
                                                                               std::optional<int64_t> turma_id) {
  std::unordered_map<int64_t, std::vector<MesFacturado>> r;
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
    r[st.inteiro(0)].push_back(std::move(f));
  }
  return r;
}

Json opcional_json(const auto& v) { return v ? Json(*v) : Json(nullptr); }

struct SomasDaLinha {
  int64_t em_divida = 0, pago = 0, por_facturar = 0, meses_em_divida = 0;
  std::optional<std::string> divida_desde;
};

// The cell of a billed month, its amounts added to the row's sums.
Json celula_facturada(const MesFacturado& f, SomasDaLinha& s) {
  std::string estado;
  if (!f.estado) {
    estado = "POR_FACTURAR";  // the emission row is there, its invoice is not
  } else if (*f.estado != "N") {
    estado = "ANULADA";
  } else if (f.pendente == 0) {
    estado = "PAGA";
    s.pago += f.total;
  } else {
    estado = f.pendente >= f.total ? "DIVIDA" : "PARCIAL";
    s.em_divida += f.pendente;
    s.pago += f.total - f.pendente;
    s.meses_em_divida += 1;
    if (!s.divida_desde) s.divida_desde = f.mes;
  }
  return {{"mes", f.mes},
          {"estado", std::move(estado)},
          {"total", f.total},
          {"pendente", f.pendente},
          {"documento_id", opcional_json(f.documento_id)},
          {"numero_doc", opcional_json(f.numero_doc)}};
}

int64_t inteiro_da_grelha(const Json& v) { return v.is_number_integer() ? v.get<int64_t>() : 0; }

std::optional<int64_t> ano_do_filtro(const EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  auto c = estado.pool.obter();
  return ano_lectivo_corrente(c, in.ano_lectivo_id);
}

std::string desde_do_devedor(const Json& d) { return d["desde"].is_string() ? d["desde"].get<std::string>() : ""; }

}  // namespace

GrelhaPropinas grelha_propinas(const EstadoApp& estado, int64_t ano_lectivo_id, std::optional<int64_t> turma_id) {
  GrelhaPropinas g;
  auto c = estado.pool.obter();
  std::string inicio_texto, fim_texto;
  {
    auto st = c.consultar("SELECT inicio, fim FROM anos_lectivos WHERE id = ?", {ano_lectivo_id});
    if (!st.passo()) throw Erro::nao_encontrado();
    inicio_texto = st.texto(0);
    fim_texto = st.texto(1);
  }
  const Data inicio = mes_do_texto(inicio_texto);
  const Data fim = mes_do_texto(fim_texto);
  for (Data m : meses_entre(inicio, fim)) g.meses.push_back(texto_do_mes(m));
  const std::string agora = texto_do_mes(mes_corrente());

  const auto facturados = meses_facturados_do_ano(c, ano_lectivo_id, turma_id);
  const std::vector<MesFacturado> nenhum;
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
  const std::vector<int> ordem = st.ordem_das_colunas();
  while (st.passo()) {
    Json linha = st.linha_json(ordem);
    const std::optional<int64_t> avenca_id = st.inteiro_opt(2);
    const bool plano_activo = st.texto(4) == "ACTIVA" && st.inteiro_opt(11) == 1;
    const std::optional<std::string> proxima = st.texto_opt(10);
    const int64_t valor_mes = st.nulo(12) ? 0 : static_cast<int64_t>(st.real(12));

    const std::vector<MesFacturado>* meses = &nenhum;
    if (avenca_id)
      if (auto it = facturados.find(*avenca_id); it != facturados.end()) meses = &it->second;
    // The plan starts at the contract's next month or at the earliest month it billed.
    std::optional<std::string> primeiro;
    if (proxima) primeiro = proxima->substr(0, 7);
    for (const MesFacturado& f : *meses)
      if (!primeiro || f.mes < *primeiro) primeiro = f.mes;

    SomasDaLinha s;
    Json celulas = Json::array();
    for (const std::string& mes : g.meses) {
      if (!avenca_id) {
        celulas.push_back({{"mes", mes}, {"estado", "BOLSA"}});
        continue;
      }
      const auto f = std::find_if(meses->begin(), meses->end(), [&](const MesFacturado& m) { return m.mes == mes; });
      if (f != meses->end()) {
        celulas.push_back(celula_facturada(*f, s));
        continue;
      }
      const char* estado_celula = "FUTURO";
      if (!primeiro || mes < *primeiro || !plano_activo) {
        estado_celula = "FORA";
      } else if (mes <= agora) {
        estado_celula = "POR_FACTURAR";
        s.por_facturar += 1;
      }
      celulas.push_back({{"mes", mes}, {"estado", estado_celula}, {"total", valor_mes}});
    }
    linha["valor_mes"] = valor_mes;
    linha["celulas"] = std::move(celulas);
    linha["em_divida"] = s.em_divida;
    linha["pago"] = s.pago;
    linha["por_facturar"] = s.por_facturar;
    linha["meses_em_divida"] = s.meses_em_divida;
    linha["divida_desde"] = opcional_json(s.divida_desde);
    g.linhas.push_back(std::move(linha));
  }
  return g;
}

Json escola_propinas(EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  exigir_permissao(estado, kPermissaoEscola);
  const auto ano = ano_do_filtro(estado, in);
  if (!ano) return {{"ano_lectivo_id", nullptr}, {"meses", Json::array()}, {"linhas", Json::array()}};
  GrelhaPropinas g = grelha_propinas(estado, *ano, in.turma_id);
  int64_t em_divida = 0, pago = 0, por_facturar = 0;
  Json avencas = Json::array();
  for (const Json& l : g.linhas) {
    em_divida += inteiro_da_grelha(l["em_divida"]);
    pago += inteiro_da_grelha(l["pago"]);
    const int64_t n = inteiro_da_grelha(l["por_facturar"]);
    por_facturar += n;
    if (n > 0 && l["avenca_id"].is_number_integer()) avencas.push_back(l["avenca_id"]);
  }
  return {{"ano_lectivo_id", *ano},
          {"meses", g.meses},
          {"linhas", std::move(g.linhas)},
          {"totais", {{"em_divida", em_divida}, {"pago", pago}, {"meses_por_facturar", por_facturar}}},
          {"avencas_por_facturar", std::move(avencas)}};
}

Json escola_devedores(EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  exigir_permissao(estado, kPermissaoEscola);
  const auto ano = ano_do_filtro(estado, in);
  if (!ano) return {{"ano_lectivo_id", nullptr}, {"turmas", Json::array()}, {"total", 0}};
  const GrelhaPropinas g = grelha_propinas(estado, *ano, in.turma_id);
  Json turmas = Json::array();
  for (const Json& l : g.linhas) {
    const int64_t valor = inteiro_da_grelha(l["em_divida"]);
    if (valor <= 0) continue;
    Json devedor = {{"entidade_id", l["entidade_id"]}, {"nome", l["nome"]},           {"telefone", l["telefone"]},
                    {"meses", l["meses_em_divida"]},   {"desde", l["divida_desde"]}, {"valor", valor}};
    auto grupo = std::find_if(turmas.begin(), turmas.end(), [&](const Json& t) { return t["turma_id"] == l["turma_id"]; });
    if (grupo == turmas.end()) {
      turmas.push_back({{"turma_id", l["turma_id"]}, {"turma", l["turma"]}, {"total", valor}, {"alunos", Json::array({devedor})}});
    } else {
      (*grupo)["total"] = (*grupo)["total"].get<int64_t>() + valor;
      (*grupo)["alunos"].push_back(std::move(devedor));
    }
  }
  int64_t total = 0;
  for (Json& t : turmas) {
    // The oldest debt first, then the largest.
    std::stable_sort(t["alunos"].begin(), t["alunos"].end(), [](const Json& a, const Json& b) {
      const std::string desde_a = desde_do_devedor(a), desde_b = desde_do_devedor(b);
      if (desde_a != desde_b) return desde_a < desde_b;
      return a["valor"].get<int64_t>() > b["valor"].get<int64_t>();
    });
    total += t["total"].get<int64_t>();
  }
  return {{"ano_lectivo_id", *ano}, {"turmas", std::move(turmas)}, {"total", total}};
}

}  // namespace mercalo::servicos::escola
