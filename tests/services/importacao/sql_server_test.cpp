// The SQL Server source without a server: the two attempts through a fake
// connector, the table list, whole tables, the column map, and one real
// FreeTDS call to a closed port.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "apoio/servidor_tcp.h"
#include "core/erro.h"
#include "services/importacao/sql_server.h"

namespace mercalo::importacao {
namespace {

// Answers each statement from a script, and records what was sent.
class LigacaoSqlFalsa : public LigacaoSql {
 public:
  // Keys are tried in map order and the first one that begins the statement wins, so a key that is
  // a prefix of another hides the longer one.
  std::map<std::string, ResultadoSql> respostas;  // by the statement's start
  std::vector<std::string> enviadas;
  ResultadoSql consultar(const std::string& sql) override {
    enviadas.push_back(sql);
    for (const auto& [inicio, r] : respostas)
      if (sql.rfind(inicio, 0) == 0) return r;
    // A statement without a script fails as if the table did not exist. An object with empty
    // respostas therefore acts as a connection on which every query is refused.
    throw erro_msg("Invalid object name");
  }
};

struct TentativaFalsa {
  bool ok;
  FalhaTentativa falha;
  std::string texto;
};

class ConectorSqlFalso : public ConectorSql {
 public:
  std::deque<TentativaFalsa> guiao;
  std::vector<bool> tentativas_tls;
  std::vector<EnderecoSql> enderecos;
  // Takes one script entry per call and records the TLS flag and address first, so a test can
  // check both how many attempts were made and in which order.
  TentativaSql tentar(const EnderecoSql& e, const rpc::importar::ConexaoIn&, bool tls) override {
    tentativas_tls.push_back(tls);
    enderecos.push_back(e);
    // The script needs an entry for each attempt: front on an empty deque is undefined behaviour,
    // not a test failure.
    TentativaFalsa f = guiao.front();
    guiao.pop_front();
    TentativaSql t;
    // On failure ligacao stays null, and the caller has just falha and texto to go by.
    if (f.ok) t.ligacao = std::make_unique<LigacaoSqlFalsa>();
    t.falha = f.falha;
    t.texto = f.texto;
    return t;
  }
};

rpc::importar::ConexaoIn conexao_sql_teste(std::string servidor = "SRV\\SQLEXPRESS") {
  rpc::importar::ConexaoIn c;
  c.servidor = std::move(servidor);
  c.base = "DorunaGC";
  c.utilizador = "sa";
  c.senha = "S3gr3do!";
  return c;
}

// Turns both outcomes into text, so a case table can compare a successful connection ("ligou") and
// an error message in the same way.
std::string mensagem_ligar(ConectorSqlFalso& conector) {
  try {
    ligar_sql_server(conexao_sql_teste(), conector);
  } catch (const Erro& e) {
    return e.mensagem();
  }
  return "ligou";
}

TEST(LigarSqlServer, Tentativas) {
  using F = FalhaTentativa;
  struct Caso {
    const char* nome;
    std::vector<TentativaFalsa> guiao;
    std::vector<bool> tentativas;
    std::string mensagem;
  };
  // The kind of failure decides whether a second attempt follows. With antes_do_login the
  // connector is asked again without TLS, giving {true, false}; login_recusado and depois_do_login
  // end after {true}. When both attempts fail, the message puts the error without TLS first and
  // the TLS error in brackets.
  const std::vector<Caso> casos = {
      {"TLS liga", {{true, F::antes_do_login, ""}}, {true}, "ligou"},
      {"servidor sem TLS", {{false, F::antes_do_login, "TLS recusado"}, {true, F::antes_do_login, ""}}, {true, false},
       "ligou"},
      {"ambas falham antes do login",
       {{false, F::antes_do_login, "handshake falhou"}, {false, F::antes_do_login, "encriptação exigida"}},
       {true, false},
       "Não foi possível ligar ao SQL Server: encriptação exigida (com TLS: handshake falhou)"},
      {"login recusado com TLS é final",
       {{false, F::login_recusado, "Login failed for user 'sa'."}},
       {true},
       "Não foi possível ligar ao SQL Server: não tentada sem TLS: o servidor recusou o início de sessão com TLS "
       "(com TLS: Login failed for user 'sa'.)"},
      {"outra recusa depois do login é final",
       {{false, F::depois_do_login, "Cannot open database"}},
       {true},
       "Não foi possível ligar ao SQL Server: não tentada sem TLS: o servidor recusou o início de sessão com TLS "
       "(com TLS: Cannot open database)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ConectorSqlFalso conector;
    conector.guiao.assign(c.guiao.begin(), c.guiao.end());
    const std::string m = mensagem_ligar(conector);
    EXPECT_EQ(m, c.mensagem);
    EXPECT_EQ(conector.tentativas_tls, c.tentativas);
    // The password from conexao_sql_teste must not leak into the text, whichever way the attempts
    // end.
    EXPECT_EQ(m.find("S3gr3do!"), std::string::npos);
    // Stops here when no attempt was recorded, since the next line reads element 0.
    ASSERT_FALSE(conector.enderecos.empty());
    // The server text is split at the backslash into host and instance, and the port stays unset.
    EXPECT_EQ(conector.enderecos[0], (EnderecoSql{"SRV", "SQLEXPRESS", std::nullopt}));
  }
}

TEST(FonteSqlServer, ListaDeTabelas) {
  LigacaoSqlFalsa l;
  // Five rows give four tables: the row with a null name is dropped, so tbVazia moves up to index
  // 1.
  l.respostas["SELECT t.name"] = {{"name", "linhas"},
                                  {{std::string("tbClientes"), int64_t(12)},
                                   {std::monostate{}, int64_t(3)},
                                   {std::string("tbVazia"), int64_t(0)},
                                   {std::string("vsClientes"), int64_t(-1)},
                                   {std::string("tbEstranha"), std::monostate{}}}};
  const std::vector<TabelaOrigem> t = listar_tabelas_origem(l);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].nome, "tbClientes");
  EXPECT_EQ(t[0].registos, 12);
  // An empty table reports 0, which has to stay distinct from -1, the value for a count that is
  // not known.
  EXPECT_EQ(t[1].registos, 0);
  EXPECT_EQ(t[2].registos, -1);
  // A null count becomes -1, the same value the query itself gives for views.
  EXPECT_EQ(t[3].registos, -1);
  EXPECT_NE(l.enviadas[0].find("UNION ALL SELECT v.name, CAST(-1 AS BIGINT) FROM sys.views v"), std::string::npos);

  // With nothing scripted the query throws, and listing the tables lets that error through
  // unchanged.
  LigacaoSqlFalsa sem_direitos;
  try {
    listar_tabelas_origem(sem_direitos);
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "Invalid object name");
  }
}

TEST(FonteSqlServer, LerTabela) {
  LigacaoSqlFalsa l;
  // The key contains the bracketed name exactly as mapa gives it. Two of the columns differ just
  // in letter case, so they end up under one lowercase key.
  l.respostas["SELECT * FROM [TBCLIENTES]"] = {
      {"NomeCliente", "Código", "nomecliente"},
      {{std::string("A"), std::string("C1"), std::string("B")}, {std::monostate{}, std::string("C2"), int64_t(2)}}};
  MapaTabelas mapa{{"clientes", {"TBCLIENTES", 2}}, {"artigos", {"tb Artigos", 1}}};

  const std::vector<LinhaOrigem> linhas = ler_tabela_sql("clientes", l, mapa);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].at("código"), ValorOrigem(std::string("C1")));
  EXPECT_EQ(linhas[0].at("nomecliente"), ValorOrigem(std::string("B")));  // the later column wins
  // In this row the first of the two columns is null and the later one holds 2, so the result
  // again comes from the later column.
  EXPECT_EQ(linhas[1].at("nomecliente"), ValorOrigem(int64_t(2)));

  // A table absent from mapa reads as empty. No statement goes out for it, because the fake would
  // throw on an unscripted one.
  EXPECT_TRUE(ler_tabela_sql("fornecedores", l, mapa).empty());
  // Counted before the call so that the check below can show that the name with a space is refused
  // before anything is sent.
  const size_t enviadas = l.enviadas.size();
  try {
    ler_tabela_sql("artigos", l, mapa);
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "Nome de tabela inválido.");
  }
  EXPECT_EQ(l.enviadas.size(), enviadas);

  // A valid name whose query fails keeps the server's text but gains the table name in front,
  // which tells the user where the import stopped.
  mapa["stock"] = {"tbArtigosStock", 5};
  try {
    ler_tabela_sql("stock", l, mapa);
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "tbArtigosStock: Invalid object name");
  }
}

TEST(FonteSqlServer, MapaDeColunas) {
  LigacaoSqlFalsa l;
  // The row with a null column name is skipped, and the other columns keep the order of the rows.
  l.respostas["SELECT TABLE_NAME"] = {{"TABLE_NAME", "COLUMN_NAME"},
                                      {{std::string("tbArtigos"), std::string("IdArtigo")},
                                       {std::string("tbArtigos"), std::monostate{}},
                                       {std::string("tbArtigos"), std::string("Descricao")},
                                       {std::string("vsClientes"), std::string("Nome")}}};
  const MapaColunas c = colunas_sql(l);
  EXPECT_EQ(c.at("tbArtigos"), (std::vector<std::string>{"IdArtigo", "Descricao"}));
  EXPECT_EQ(c.at("vsClientes"), (std::vector<std::string>{"Nome"}));

  LigacaoSqlFalsa sem_direitos;
  // Unlike the table list, a refused query here gives an empty map and no exception.
  EXPECT_TRUE(colunas_sql(sem_direitos).empty());
}

TEST(LigarSqlServer, FreetdsPortaFechadaRespondeLogo) {
  rpc::importar::ConexaoIn c = conexao_sql_teste("127.0.0.1");
  // A closed local port refuses the connection at once, so the real library runs without a server
  // and without waiting for a timeout.
  c.porta = teste::porta_fechada_local();
  const auto inicio = std::chrono::steady_clock::now();
  try {
    ligar_sql_server(c);
    ADD_FAILURE();
  } catch (const Erro& e) {
    const std::string m = e.mensagem();
    EXPECT_EQ(m.rfind("Não foi possível ligar ao SQL Server: ", 0), 0u) << m;
    // The bracketed part shows that the TLS failure was reported along with the one from the
    // attempt without TLS.
    EXPECT_NE(m.find(" (com TLS: "), std::string::npos) << m;
    EXPECT_EQ(m.back(), ')');
    EXPECT_EQ(m.find("S3gr3do!"), std::string::npos);
  }
  // The limit covers the whole call, both attempts included, and catches a refusal that is waited
  // out instead of reported.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
}

}  // namespace
}  // namespace mercalo::importacao
