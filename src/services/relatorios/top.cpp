// relatorios.top: the best sellers of a short period ending today.
#include <algorithm>
#include <chrono>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "services/relatorios/regra_vendas.h"
#include "services/relatorios/relatorios.h"

namespace mercalo::servicos {

namespace {

// Today less some calendar days, as "%Y-%m-%d".
std::string dias_antes_de(const std::string& hoje, int dias) {
  // The optional is read without a test, so hoje must already be a valid ISO date; the callers
  // pass on the text from hoje_iso().
  const Data d = *ler_data_iso(hoje);
  // Going through sys_days counts real days, so month and year ends need no extra code: 2024-03-03
  // less 6 days gives 2024-02-26.
  return data_iso(Data(std::chrono::sys_days(d) - std::chrono::days(dias)));
}

std::string inicio_do_periodo_top(std::string_view periodo, const std::string& hoje) {
  if (periodo == "hoje") return hoje;
  // Both ends of the period are included, so 6 days back makes seven days with today, and 29 back
  // makes thirty.
  if (periodo == "semana") return dias_antes_de(hoje, 6);
  if (periodo == "30dias") return dias_antes_de(hoje, 29);
  if (periodo == "mes") return hoje.substr(0, 7) + "-01";
  if (periodo == "ano") return hoje.substr(0, 4) + "-01-01";
  throw erro_msg("Período inválido: hoje, semana, mes, 30dias ou ano.");
}

// The parts of the statement that change with the type. With por_linha the query runs over
// document lines and sums l.total; without it, it runs over documents and sums d.total, which a
// join to the lines would repeat once per line.
struct PecasTop {
  std::string chave_nome, quantidade, juncao;
  bool por_linha;
};

PecasTop pecas_do_tipo_top(std::string_view tipo, const std::string& s) {
  // The reference alone is the key, so MAX picks one name when its lines carry different
  // descriptions.
  if (tipo == "artigos")
    return {"l.referencia AS chave, MAX(l.descricao) AS nome", "SUM(" + s + " * l.quantidade)", "", true};
  if (tipo == "familias")
    return {"COALESCE(f.id, 0) AS chave, COALESCE(MAX(f.descricao), '(sem família)') AS nome",
            "SUM(" + s + " * l.quantidade)",
            "LEFT JOIN artigos a ON a.id = l.artigo_id LEFT JOIN familias f ON f.id = a.familia_id", true};
  // Documents with no customer share key 1 with entity 1. MAX skips nulls, so the name falls back
  // to the one on the document only when no entity matched.
  if (tipo == "clientes")
    return {"COALESCE(d.entidade_id, 1) AS chave, COALESCE(MAX(e.nome), MAX(d.entidade_nome), 'Consumidor Final') AS nome",
            "COUNT(DISTINCT d.id)", "LEFT JOIN entidades e ON e.id = d.entidade_id", false};
  if (tipo == "vendedores")
    return {"COALESCE(v.id, 0) AS chave, COALESCE(MAX(v.nome), '(sem vendedor)') AS nome", "COUNT(DISTINCT d.id)",
            "LEFT JOIN funcionarios v ON v.id = d.vendedor_id", false};
  if (tipo == "operadores")
    return {"COALESCE(u.id, 0) AS chave, COALESCE(MAX(u.nome), '—') AS nome", "COUNT(DISTINCT d.id)",
            "LEFT JOIN utilizadores u ON u.id = d.utilizador_id", false};
  throw erro_msg("Tipo inválido: artigos, clientes, familias, vendedores ou operadores.");
}

}  // namespace

Json relatorios_top(EstadoApp& estado, const rpc::relatorios::TopIn& in) {
  sessao_obrigatoria(estado);
  const std::string loja = filtro_armazem(armazem_da_sessao(estado));
  const std::string hoje = hoje_iso();
  const std::string desde = inicio_do_periodo_top(in.periodo.value_or("mes"), hoje);
  // This word is joined into the SQL text, so anything but "quantidade" becomes "total".
  const std::string ordem = in.ordem == "quantidade" ? "quantidade" : "total";
  // A request for 1 row gives 3, one for 50 gives 20, and none gives 6.
  const int64_t n = in.n ? std::clamp<int64_t>(*in.n, 3, 20) : 6;
  const std::string s(SINAL_VENDA);
  const PecasTop p = pecas_do_tipo_top(in.tipo.value_or("artigos"), s);

  const std::string sql =
      "SELECT " + p.chave_nome + ", " + p.quantidade + " AS quantidade, " +
      (p.por_linha ? "SUM(" + s + " * l.total) AS total" : "SUM(" + s + " * d.total) AS total") +
      (p.por_linha ? " FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id" : " FROM documentos d") +
      (p.juncao.empty() ? "" : " " + p.juncao) + " WHERE " + std::string(REGRA_VENDAS) +
      " AND d.data_emissao >= ?1 AND d.data_emissao <= ?2" + loja + " GROUP BY chave ORDER BY " + ordem +
      " DESC LIMIT " + std::to_string(n);
  auto c = estado.pool.obter();
  Json linhas = c.linhas(sql, {desde, hoje});
  // Summed over all documents of the period, so the LIMIT above does not lower it. An aggregate
  // without GROUP BY returns one row and COALESCE turns an empty period into 0, so the result can
  // be dereferenced.
  const int64_t total = *c.inteiro("SELECT COALESCE(SUM(" + s + " * d.total), 0) FROM documentos d WHERE " +
                                       std::string(REGRA_VENDAS) + " AND d.data_emissao >= ? AND d.data_emissao <= ?" +
                                       loja,
                                   {desde, hoje});
  Json r = Json::object();
  r["ate"] = hoje;
  r["desde"] = desde;
  r["linhas"] = std::move(linhas);
  r["total_periodo"] = total;
  return r;
}

}  // namespace mercalo::servicos
