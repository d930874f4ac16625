/*
 * Reads an SQL Server database as an import source and serves the two requests made of it,
 * analysis and execution. Both check the permission before anything connects, then open the
 * connection through `estado.bloqueante`. Analysis lists the tables, resolves them to the known
 * sets and reads the column names within that one blocking call. Execution wraps the open
 * connection in a FonteSqlServer and hands it to the general import, which reads tables through
 * it.
 */
#include "services/importacao/sql_server.h"

#include "core/erro.h"
#include "core/unicode.h"
#include "state/permissoes.h"

namespace mercalo::importacao {

std::unique_ptr<LigacaoSql> ligar_sql_server(const rpc::importar::ConexaoIn& conexao, ConectorSql& conector) {
  const EnderecoSql endereco = endereco_sql(conexao);
  TentativaSql com_tls = conector.tentar(endereco, conexao, true);
  if (com_tls.ligacao) return std::move(com_tls.ligacao);
  std::string sem_tls;
  // A refusal at or after the login skips the second attempt, and the fixed text below takes the
  // place of its failure message.
  if (com_tls.falha == FalhaTentativa::antes_do_login) {
    TentativaSql simples = conector.tentar(endereco, conexao, false);
    if (simples.ligacao) return std::move(simples.ligacao);
    sem_tls = simples.texto;
  } else {
    sem_tls = "não tentada sem TLS: o servidor recusou o início de sessão com TLS";
  }
  throw erro_msg("Não foi possível ligar ao SQL Server: " + sem_tls + " (com TLS: " + com_tls.texto + ")");
}

std::vector<TabelaOrigem> listar_tabelas_origem(LigacaoSql& ligacao) {
  // Index 0 is a table without a clustered index and 1 is the clustered index; a table has one or
  // the other, so rows are not counted again for its further indexes. SUM joins the partitions:
  // 600 and 400 rows give 1000.
  const ResultadoSql r = ligacao.consultar(
      "SELECT t.name, CAST(SUM(p.rows) AS BIGINT) AS linhas FROM sys.tables t\n"
      "JOIN sys.partitions p ON p.object_id = t.object_id AND p.index_id IN (0, 1) GROUP BY t.name\n"
      "UNION ALL SELECT v.name, CAST(-1 AS BIGINT) FROM sys.views v");
  std::vector<TabelaOrigem> tabelas;
  for (const std::vector<ValorOrigem>& linha : r.linhas) {
    if (linha.empty() || !std::holds_alternative<std::string>(linha[0])) continue;
    // A count that is missing or not a 64-bit integer becomes -1, the same mark that views carry.
    const int64_t* n = linha.size() > 1 ? std::get_if<int64_t>(&linha[1]) : nullptr;
    tabelas.push_back({std::get<std::string>(linha[0]), n ? *n : -1});
  }
  return tabelas;
}

std::vector<LinhaOrigem> ler_tabela_sql(const std::string& conjunto, LigacaoSql& ligacao, const MapaTabelas& mapa) {
  const auto it = mapa.find(conjunto);
  if (it == mapa.end()) return {};
  const std::string& tabela = it->second.nome;
  // The name becomes part of the SQL text, between brackets, so this check must stay ahead of the
  // query.
  exigir_nome_tabela_sql(tabela);
  ResultadoSql r;
  try {
    r = ligacao.consultar("SELECT * FROM [" + tabela + "]");
  } catch (const Erro& e) {
    throw erro_msg(tabela + ": " + e.mensagem());
  }
  std::vector<std::string> chaves;
  chaves.reserve(r.colunas.size());
  // Keys are lower-cased so that reading a field does not depend on how the database spells its
  // columns. Columns differing only in case, such as "Nome" and "NOME", share one key and the
  // later value stands.
  for (const std::string& c : r.colunas) chaves.push_back(minusculas_unicode(c));
  std::vector<LinhaOrigem> linhas;
  linhas.reserve(r.linhas.size());
  for (std::vector<ValorOrigem>& valores : r.linhas) {
    LinhaOrigem linha;
    // Pairs values with columns by position up to the shorter of the two; the values are moved
    // out, so `r` is spent afterwards.
    for (size_t i = 0; i < valores.size() && i < chaves.size(); ++i) linha[chaves[i]] = std::move(valores[i]);
    linhas.push_back(std::move(linha));
  }
  return linhas;
}

MapaColunas colunas_sql(LigacaoSql& ligacao) {
  MapaColunas colunas;
  try {
    const ResultadoSql r = ligacao.consultar(
        "SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS ORDER BY TABLE_NAME, ORDINAL_POSITION");
    for (const std::vector<ValorOrigem>& linha : r.linhas) {
      if (linha.size() < 2) continue;
      const std::string* tabela = std::get_if<std::string>(&linha[0]);
      const std::string* coluna = std::get_if<std::string>(&linha[1]);
      if (tabela && coluna) colunas[*tabela].push_back(*coluna);
    }
  } catch (const Erro&) {
    return {};  // without rights to the catalogue the analysis goes on with empty column lists
  }
  return colunas;
}

Json importar_analisar(EstadoApp& estado, const rpc::importar::ConexaoIn& conexao, ConectorSql& conector) {
  exigir_permissao(estado, "sistema.importar");
  return estado.bloqueante.correr([&] {
    const std::unique_ptr<LigacaoSql> ligacao = ligar_sql_server(conexao, conector);
    const std::vector<TabelaOrigem> fonte = listar_tabelas_origem(*ligacao);
    const MapaTabelas mapa = resolver_tabelas(fonte);
    return analise_importacao(fonte, mapa, colunas_sql(*ligacao));
  });
}

Json importar_executar(EstadoApp& estado, const rpc::importar::ExecutarIn& in, ConectorSql& conector) {
  exigir_permissao(estado, "sistema.importar");
  // The connection must outlive `fonte`, which keeps just a reference to it; declared first, it is
  // destroyed last, after the import has returned.
  const std::unique_ptr<LigacaoSql> ligacao =
      estado.bloqueante.correr([&] { return ligar_sql_server(in.conexao, conector); });
  FonteSqlServer fonte(*ligacao);
  return importar_dados(estado, fonte, in.opcoes, in.conexao.servidor + "/" + in.conexao.base);
}

}  // namespace mercalo::importacao
