// relatorios.vendas (the sales of a period grouped nineteen ways, whole or
// its first rows with the others summed) and
// relatorios.sintese (a year month by month beside the year before), with
// the reader of the group C income-tax rate.
#include <charconv>
#include <cmath>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/json_texto.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/config.h"
#include "services/relatorios/regra_vendas.h"
#include "services/relatorios/relatorios.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// In percent. It stands in both when the setting is absent and when its text is refused by
// ler_taxa_irt_c.
constexpr double kTaxaIrtCPadrao = 6.5;

// The label of a VAT rate with its exemption reason, over the line `l`.
constexpr std::string_view kEtiquetaIva = "'IVA ' || l.taxa_iva_pct || '%' || COALESCE(' — ' || l.motivo_isencao, '')";

// The statement of one grouping; ?1..?6 are de, ate, the customer, the
// workstation, the warehouse and the channel.
std::string sql_agrupamento_vendas(std::string_view agrupar, double taxa_irt) {
  // The SQL factor placed before each summed amount of the documents and lines; the payment
  // grouping alone does without it.
  const std::string s(SINAL_VENDA);
  // For statements with one row per document. Over a join with the lines these sums would count a
  // document once per line, which is why the line groupings use valores_linha instead.
  const std::string docs = "COUNT(*) AS docs, SUM(" + s + " * d.total_liquido) AS liquido, SUM(" + s +
                           " * d.total_iva) AS iva, SUM(" + s + " * d.total) AS total";
  const std::string valores_linha =
      "SUM(" + s + " * l.valor_liquido) AS liquido, SUM(" + s + " * l.valor_iva) AS iva, SUM(" + s + " * l.total) AS total";
  const std::string linhas = "SUM(" + s + " * l.quantidade) AS quantidade, " + valores_linha;
  const std::string de_docs = " FROM documentos d";
  const std::string de_linhas = " FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id";
  // A null parameter switches its condition off, so one text serves every mix of filters. It
  // starts with AND and must follow a first condition. BETWEEN includes both dates.
  const std::string filtros =
      " AND d.data_emissao BETWEEN ?1 AND ?2 AND (?3 IS NULL OR d.entidade_id = ?3) AND (?4 IS NULL OR d.posto_id = ?4)"
      " AND (?5 IS NULL OR d.armazem_id = ?5) AND " +
      condicao_canal(6);
  const std::string onde = " WHERE " + std::string(REGRA_VENDAS) + filtros;
  const std::string mes = "substr(d.data_emissao, 1, 7)";
  const std::string armazem = "COALESCE(ar.nome, 'Sem armazém')";
  const std::string posto = "COALESCE(ps.descricao, 'Sem posto')";
  const std::string familia = "COALESCE(f.descricao, '(sem família)')";
  const std::string familias = " LEFT JOIN artigos a ON a.id = l.artigo_id LEFT JOIN familias f ON f.id = a.familia_id";
  const std::string iva(kEtiquetaIva);

  // The grouping name is only compared, never joined into the SQL, and an unknown one reaches the
  // throw at the end. Each statement names its label column chave and sets its own order, which
  // decides the rows that primeiras_e_restantes keeps whole.
  if (agrupar == "dia")
    return "SELECT d.data_emissao AS chave, " + docs + de_docs + onde + " GROUP BY d.data_emissao ORDER BY d.data_emissao";
  if (agrupar == "mes") return "SELECT " + mes + " AS chave, " + docs + de_docs + onde + " GROUP BY chave ORDER BY chave";
  // Imported documents are left out here. The tax is rounded once on the month's sum, not per
  // document: a net of 100001 at 6.5 gives 6500.065, stored as 6500. The rate is written into the
  // text because the six parameters are already taken by the filters.
  if (agrupar == "irt_c")
    return "SELECT " + mes + " AS chave, " + docs + ", CAST(ROUND(SUM(" + s + " * d.total_liquido) * " +
           decimal_curto(taxa_irt) + " / 100.0) AS INTEGER) AS irt" + de_docs + " WHERE " + std::string(REGRA_VENDAS) +
           " AND d.importado = 0" + filtros + " GROUP BY chave ORDER BY chave";
  // The key is the name and tax number written on the document, so one customer billed under two
  // names gives two rows.
  if (agrupar == "cliente")
    return "SELECT d.entidade_nome || ' (' || d.entidade_nif || ')' AS chave, " + docs + de_docs + onde +
           " GROUP BY chave ORDER BY total DESC, chave";
  // Here f is the employee table; in the family groupings the same alias is the family table. The
  // two never meet in one statement.
  if (agrupar == "vendedor")
    return "SELECT COALESCE(f.nome, '(sem vendedor)') AS chave, " + docs + de_docs +
           " LEFT JOIN funcionarios f ON f.id = d.vendedor_id" + onde + " GROUP BY chave ORDER BY total DESC, chave";
  if (agrupar == "operador")
    return "SELECT u.nome AS chave, " + docs + de_docs + " JOIN utilizadores u ON u.id = d.utilizador_id" + onde +
           " GROUP BY u.nome ORDER BY total DESC, u.nome";
  // Grouped by id, so two warehouses of the same name stay apart. The posto grouping below goes by
  // label and merges equal descriptions.
  if (agrupar == "armazem")
    return "SELECT " + armazem + " AS chave, d.armazem_id AS armazem_id, " + docs + de_docs +
           " LEFT JOIN armazens ar ON ar.id = d.armazem_id" + onde + " GROUP BY d.armazem_id ORDER BY total DESC, d.armazem_id";
  if (agrupar == "posto")
    return "SELECT " + posto + " AS chave, " + docs + de_docs + " LEFT JOIN postos ps ON ps.id = d.posto_id" + onde +
           " GROUP BY chave ORDER BY total DESC, chave";
  // Month and warehouse are returned both joined in the label and as separate columns. Without a
  // warehouse the label says 'Sem armazém' while the armazem column stays null.
  if (agrupar == "mes_armazem")
    return "SELECT " + mes + " || ' · ' || " + armazem + " AS chave, " + mes +
           " AS mes, d.armazem_id AS armazem_id, ar.nome AS armazem, " + docs + de_docs +
           " LEFT JOIN armazens ar ON ar.id = d.armazem_id" + onde + " GROUP BY mes, d.armazem_id ORDER BY mes, ar.nome, d.armazem_id";
  if (agrupar == "mes_posto")
    return "SELECT " + mes + " || ' · ' || " + posto + " AS chave, " + mes +
           " AS mes, d.posto_id AS posto_id, ps.descricao AS posto, " + docs + de_docs +
           " LEFT JOIN postos ps ON ps.id = d.posto_id" + onde + " GROUP BY mes, d.posto_id ORDER BY mes, ps.descricao, d.posto_id";
  // The cost is rounded on each line before the sum: cost 333 by quantity 1.5 is 499.5, rounded to
  // 500, so a net of 800 leaves 300. MAX yields a single article id, since the group is made by
  // reference and description.
  if (agrupar == "artigo")
    return "SELECT l.referencia || ' — ' || l.descricao AS chave, MAX(l.artigo_id) AS artigo_id, l.referencia AS referencia, " +
           linhas + ", SUM(" + s + " * (l.valor_liquido - CAST(ROUND(l.custo * l.quantidade) AS INTEGER))) AS lucro" +
           de_linhas + onde + " GROUP BY l.referencia, l.descricao ORDER BY total DESC, l.referencia, l.descricao";
  if (agrupar == "familia")
    return "SELECT " + familia + " AS chave, " + linhas + de_linhas + familias + onde + " GROUP BY chave ORDER BY total DESC, chave";
  if (agrupar == "iva")
    return "SELECT " + iva + " AS chave, " + valores_linha + de_linhas + onde +
           " GROUP BY l.taxa_iva_pct, l.motivo_isencao ORDER BY l.taxa_iva_pct DESC, l.motivo_isencao";
  // DISTINCT is needed because the join repeats a document for each line. A document with lines at
  // two rates still counts once in each of the two rows.
  if (agrupar == "iva_dia")
    return "SELECT d.data_emissao || '  ·  ' || " + iva + " AS chave, COUNT(DISTINCT d.id) AS docs, " + valores_linha +
           de_linhas + onde +
           " GROUP BY d.data_emissao, l.taxa_iva_pct, l.motivo_isencao ORDER BY d.data_emissao, l.taxa_iva_pct DESC, l.motivo_isencao";
  if (agrupar == "iva_familia")
    return "SELECT " + familia + " || '  ·  ' || " + iva + " AS chave, " + linhas + de_linhas + familias + onde +
           " GROUP BY f.descricao, l.taxa_iva_pct, l.motivo_isencao ORDER BY f.descricao, l.taxa_iva_pct DESC, l.motivo_isencao";
  // Grouping by the document id keeps documents with equal labels apart.
  if (agrupar == "documento")
    return "SELECT d.data_emissao || '  ' || d.numero_doc || ' · ' || d.entidade_nome || ' · ' || u.nome AS chave, " +
           linhas + de_linhas + " JOIN utilizadores u ON u.id = d.utilizador_id" + onde +
           " GROUP BY d.id ORDER BY d.data_emissao, d.id";
  if (agrupar == "artigo_entidade")
    return "SELECT d.entidade_nome || ' · ' || l.descricao AS chave, " + linhas + de_linhas + onde +
           " GROUP BY d.entidade_nome, l.descricao ORDER BY d.entidade_nome, total DESC, l.descricao";
  if (agrupar == "artigo_operador")
    return "SELECT u.nome || ' · ' || l.descricao AS chave, " + linhas + de_linhas +
           " JOIN utilizadores u ON u.id = d.utilizador_id" + onde +
           " GROUP BY u.nome, l.descricao ORDER BY u.nome, total DESC, l.descricao";
  // This one does not use onde: it has its own test on the state and adds only the shared filters.
  // It sums the payment values as stored, and a document paid twice in the same mode counts once
  // in docs.
  if (agrupar == "pagamento")
    return "SELECT m.descricao AS chave, COUNT(DISTINCT d.id) AS docs, SUM(p.valor) AS total"
           " FROM documento_pagamentos p JOIN documentos d ON d.id = p.documento_id"
           " JOIN modos_pagamento m ON m.codigo = p.modo_codigo WHERE d.estado <> 'A'" +
           filtros + " GROUP BY m.descricao ORDER BY total DESC, m.descricao";
  throw erro_msg("Agrupamento inválido.");
}

// The columns a remainder row sums: the counts and amounts of the
// groupings. Amounts and counts are integers; the quantity is a real.
constexpr std::string_view kColunasSomadas[] = {"docs", "quantidade", "liquido", "iva", "total", "lucro", "irt"};

// The running sum of one result column. Only real is used for quantidade and only inteiro for the
// others. The name is a view into kColunasSomadas, which lives as long as the program.
struct SomaDeColuna {
  int indice;
  std::string_view nome;
  int64_t inteiro = 0;
  double real = 0;
};

// {"linhas": the first `primeiras` rows as they come, "restantes": the other
// rows summed into one, with "linhas" their count (null when none is left)}.
std::string primeiras_e_restantes(db::Instrucao q, int64_t primeiras) {
  std::vector<SomaDeColuna> somas;
  // Columns are found by name, so one function serves all the groupings: the remainder holds just
  // the sums its statement has, and labels and ids are left out.
  for (int i = 0; i < q.colunas(); ++i)
    for (std::string_view nome : kColunasSomadas)
      if (q.nome(i) == nome) somas.push_back({i, nome});
  // The head of the list is written straight to text; only the remainder is built as a Json
  // object.
  std::string saida = "{\"linhas\":[";
  int64_t escritas = 0, restantes = 0;
  while (q.passo()) {
    if (escritas < primeiras) {
      // The test sees the count before the increment, so a comma goes before each row but the
      // first.
      if (escritas++) saida += ',';
      q.escrever_linha_json(saida);
      continue;
    }
    // With primeiras 2 and five rows, two are written and this count ends at 3. The loop must read
    // to the end for the sums to be whole.
    ++restantes;
    for (auto& s : somas) {
      // A null adds nothing to its sum.
      if (q.nulo(s.indice)) continue;
      if (s.nome == "quantidade")
        s.real += q.real(s.indice);
      else
        s.inteiro = somar_centimos(s.inteiro, q.inteiro(s.indice), "Total do relatório inválido.");
    }
  }
  saida += "],\"restantes\":";
  // A null tells the caller that all rows were shown, which a row of zeros would not.
  if (!restantes) return saida + "null}";
  Json resto = Json::object();
  resto["linhas"] = restantes;
  for (const auto& s : somas) resto[std::string(s.nome)] = s.nome == "quantidade" ? Json(s.real) : Json(s.inteiro);
  return saida + json_compacto(resto) + "}";
}

// The warehouse a report covers: the session's when the user is bound to
// one, else the one asked for.
std::optional<int64_t> armazem_do_relatorio(const EstadoApp& estado, std::optional<int64_t> pedido) {
  auto da_sessao = armazem_da_sessao(estado);
  // A bound user who asks for another warehouse gets no error: the request is replaced by the
  // session's own.
  return da_sessao ? da_sessao : pedido;
}

// A stored rate: the whole text a point-decimal number, finite, 0..100.
std::optional<double> ler_taxa_irt_c(std::string_view texto) {
  double v = 0;
  // from_chars ignores the locale and stops at the first character it cannot use. "6.5" is read to
  // the end, while "6,5" stops at the comma and is refused by the next test.
  auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v, std::chars_format::general);
  if (texto.empty() || ec != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  // The general format also reads "nan" and "inf". NaN would pass both range comparisons, so it
  // needs the finite test.
  if (!std::isfinite(v) || v < 0 || v > 100) return std::nullopt;
  return v;
}

// One row of the synthesis query. It is filled by position, so the fields must keep the order of
// the selected columns.
struct LinhaSintese {
  int64_t ano, mes, docs, total, liquido, importado;
};

// One month of the synthesis: the current and previous year's figures.
Json mes_sintese(const std::vector<LinhaSintese>& linhas, int64_t ano, int64_t mes) {
  const LinhaSintese* atual = nullptr;
  const LinhaSintese* anterior = nullptr;
  // The query groups by year and month, so at most one row matches each pointer. A pointer stays
  // null when that month had no documents.
  for (const auto& l : linhas) {
    if (l.mes != mes) continue;
    if (l.ano == ano) atual = &l;
    if (l.ano == ano - 1) anterior = &l;
  }
  Json m = Json::object();
  m["mes"] = mes;
  // A null amount means no documents, which differs from sales that add up to 0. The counts use a
  // plain 0 instead.
  m["atual"] = atual ? Json(atual->total) : Json(nullptr);
  m["docs_atual"] = atual ? atual->docs : 0;
  m["liquido_atual"] = atual ? Json(atual->liquido) : Json(nullptr);
  m["anterior"] = anterior ? Json(anterior->total) : Json(nullptr);
  m["docs_anterior"] = anterior ? anterior->docs : 0;
  m["liquido_anterior"] = anterior ? Json(anterior->liquido) : Json(nullptr);
  return m;
}

}  // namespace

double taxa_irt_grupo_c(const db::Pool& pool) {
  auto valor = db::ler_config(pool, "irt.grupo_c_taxa");
  if (!valor) return kTaxaIrtCPadrao;
  // A stored "0" is valid and stays 0; only text that cannot be read or is out of range gives the
  // default.
  return ler_taxa_irt_c(*valor).value_or(kTaxaIrtCPadrao);
}

RespostaJson relatorios_vendas(EstadoApp& estado, const rpc::relatorios::VendasIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  canal_valido(in.canal);
  // Read for every grouping, though only irt_c puts it in its statement.
  const double taxa = taxa_irt_grupo_c(estado.pool);
  const std::string sql = sql_agrupamento_vendas(in.agrupar, taxa);
  if (in.primeiras && *in.primeiras < 1) throw erro_msg("Número de linhas inválido.");
  // The order must match ?1 to ?6 in sql_agrupamento_vendas, since the values are bound by
  // position.
  const std::vector<db::Parametro> ps{in.de, in.ate, in.entidade_id, in.posto_id,
                                      armazem_do_relatorio(estado, in.armazem_id), in.canal};
  auto c = estado.pool.obter();
  if (!in.primeiras) return RespostaJson::de_texto(c.linhas_texto(sql, ps).texto);
  return RespostaJson::de_texto(primeiras_e_restantes(c.consultar(sql, ps), *in.primeiras));
}

Json relatorios_sintese(EstadoApp& estado, const rpc::relatorios::SinteseIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  if (in.ano < 1990 || in.ano > 2100) throw erro_msg("Ano inválido.");
  canal_valido(in.canal);
  const std::string s(SINAL_VENDA);
  // One statement covers both years. The end date is excluded, so year 2024 reads from 2023-01-01
  // up to, but not including, 2025-01-01.
  const std::string sql =
      "SELECT CAST(substr(d.data_emissao, 1, 4) AS INTEGER), CAST(substr(d.data_emissao, 6, 2) AS INTEGER), COUNT(*),"
      " COALESCE(SUM(" + s + " * d.total), 0), COALESCE(SUM(" + s + " * d.total_liquido), 0),"
      " COALESCE(SUM(CASE WHEN d.importado = 1 THEN " + s + " * d.total ELSE 0 END), 0)"
      " FROM documentos d WHERE " + std::string(REGRA_VENDAS) +
      " AND d.data_emissao >= ?1 AND d.data_emissao < ?2 AND (?3 IS NULL OR d.posto_id = ?3)"
      " AND (?4 IS NULL OR d.armazem_id = ?4) AND " + condicao_canal(5) + " GROUP BY 1, 2";
  auto c = estado.pool.obter();
  std::vector<LinhaSintese> linhas;
  int64_t importado = 0;
  {
    auto q = c.consultar(sql, std::vector<db::Parametro>{std::to_string(in.ano - 1) + "-01-01",
                                                         std::to_string(in.ano + 1) + "-01-01", in.posto_id,
                                                         armazem_do_relatorio(estado, in.armazem_id), in.canal});
    while (q.passo()) {
      linhas.push_back({q.inteiro(0), q.inteiro(1), q.inteiro(2), q.inteiro(3), q.inteiro(4), q.inteiro(5)});
      // Adds the imported part of both years, not just the one asked for.
      importado = somar_centimos(importado, linhas.back().importado, "Total do relatório inválido.");
    }
  }
  Json meses = Json::array();
  // All twelve months are sent, with nulls where there were no documents, so the position in the
  // list always gives the month.
  for (int64_t m = 1; m <= 12; ++m) meses.push_back(mes_sintese(linhas, in.ano, m));
  Json anos = Json::array();
  {
    // No date limit here, so years outside the two compared are listed too, newest first.
    auto q = c.consultar("SELECT DISTINCT CAST(substr(d.data_emissao, 1, 4) AS INTEGER) FROM documentos d WHERE " +
                         std::string(REGRA_VENDAS) + " ORDER BY 1 DESC");
    while (q.passo()) anos.push_back(q.inteiro(0));
  }
  const std::string hoje = hoje_iso();
  Json mes_em_curso = nullptr;
  // Filled only when the year asked for is the current one, else null. From "2025-03-14" the two
  // characters "03" give 3.
  if (hoje.substr(0, 4) == std::to_string(in.ano)) mes_em_curso = std::stoi(hoje.substr(5, 2));
  Json r = Json::object();
  r["ano"] = in.ano;
  r["anterior"] = in.ano - 1;
  r["anos"] = std::move(anos);
  r["historico_doruna"] = importado;
  r["mes_em_curso"] = std::move(mes_em_curso);
  r["meses"] = std::move(meses);
  return r;
}

}  // namespace mercalo::servicos
