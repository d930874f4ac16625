// The earlier product's SQL Server as an import source: the connection with
// its two attempts (TLS required, then none), the table list, whole tables
// read as source rows, and the column lists.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "rpc/records/importar.h"
#include "services/importacao/conjuntos.h"
#include "services/importacao/conversao_sql.h"
#include "services/importacao/execucao.h"
#include "services/importacao/origem.h"

namespace mercalo::importacao {

// The first result set of one statement: column names in result order and
// the rows' values already converted.
struct ResultadoSql {
  std::vector<std::string> colunas;
  std::vector<std::vector<ValorOrigem>> linhas;
};

// An open connection. `consultar` fails with the client's error text.
class LigacaoSql {
 public:
  virtual ~LigacaoSql() = default;
  virtual ResultadoSql consultar(const std::string& sql) = 0;
};

// How far a failed attempt got.
enum class FalhaTentativa {
  antes_do_login,   // address, connection, pre-login or TLS handshake: the login was never sent
  login_recusado,   // the server refused the login (message 18456)
  depois_do_login,  // the server answered the login with another refusal
};

struct TentativaSql {
  std::unique_ptr<LigacaoSql> ligacao;  // set on success
  FalhaTentativa falha = FalhaTentativa::antes_do_login;
  std::string texto;                    // the client's failure text (never the password)
};

// Opens one attempt; `tls` true requires encryption for the whole session,
// false uses none.
class ConectorSql {
 public:
  virtual ~ConectorSql() = default;
  virtual TentativaSql tentar(const EnderecoSql& endereco, const rpc::importar::ConexaoIn& conexao, bool tls) = 0;
};

// The connector through FreeTDS (DB-Library).
ConectorSql& conector_freetds();

// TLS first; without TLS only when the TLS attempt failed before the login
// was sent, so a password is never sent in clear after a refused login.
// Fails with "Não foi possível ligar ao SQL Server: {sem TLS} (com TLS: {com TLS})".
std::unique_ptr<LigacaoSql> ligar_sql_server(const rpc::importar::ConexaoIn& conexao,
                                             ConectorSql& conector = conector_freetds());

// Tables with their row counts, then views with -1, as the server lists them.
std::vector<TabelaOrigem> listar_tabelas_origem(LigacaoSql& ligacao);

// The whole table the conjunto resolved to (none when it has no table); a
// failure is "{tabela}: {client's text}".
std::vector<LinhaOrigem> ler_tabela_sql(const std::string& conjunto, LigacaoSql& ligacao, const MapaTabelas& mapa);

// Every table's and view's column names from INFORMATION_SCHEMA; empty when
// the catalogue cannot be read.
MapaColunas colunas_sql(LigacaoSql& ligacao);

class FonteSqlServer : public FonteImportacao {
 public:
  explicit FonteSqlServer(LigacaoSql& ligacao) : ligacao_(ligacao) {}
  std::vector<TabelaOrigem> listar() override { return listar_tabelas_origem(ligacao_); }
  std::vector<LinhaOrigem> ler(const std::string& conjunto, const MapaTabelas& mapa) override {
    return ler_tabela_sql(conjunto, ligacao_, mapa);
  }

 private:
  LigacaoSql& ligacao_;
};

// importar.analisar and importar.executar.
Json importar_analisar(EstadoApp& estado, const rpc::importar::ConexaoIn& conexao,
                       ConectorSql& conector = conector_freetds());
Json importar_executar(EstadoApp& estado, const rpc::importar::ExecutarIn& in,
                       ConectorSql& conector = conector_freetds());

}  // namespace mercalo::importacao
