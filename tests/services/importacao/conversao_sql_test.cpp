// Where a SQL Server connection goes, which table names may be sent, and how
// the client's values become source values.
#include <gtest/gtest.h>

#include "core/erro.h"
#include "services/importacao/conversao_sql.h"

namespace mercalo::importacao {
namespace {

// Checks three steps of reading from SQL Server, each without a connection: working out the
// address from what the user typed, refusing table names, and turning column values into source
// values. The helper here fills a connection request in which only server, instance and port vary,
// since endereco_sql is tested on those. The later helpers build raw values in the form the client
// delivers them, for the conversion table at the end.
rpc::importar::ConexaoIn conexao_para(std::string servidor, std::optional<std::string> instancia,
                                      std::optional<uint16_t> porta) {
  rpc::importar::ConexaoIn c;
  c.servidor = std::move(servidor);
  c.instancia = std::move(instancia);
  c.porta = porta;
  c.base = "DorunaGC";
  c.utilizador = "sa";
  c.senha = "segredo";
  return c;
}

TEST(EnderecoSql, CincoCasos) {
  struct Caso {
    std::string servidor;
    std::optional<std::string> instancia;
    std::optional<uint16_t> porta;
    EnderecoSql esperado;
  };
  // The server text is trimmed and split at the backslash, and a dot stands for localhost. A port
  // is kept beside the instance and does not replace it, and an instance of blanks counts as none.
  const std::vector<Caso> casos = {
      {"  SRV\\SQLEXPRESS ", std::nullopt, std::nullopt, {"SRV", "SQLEXPRESS", std::nullopt}},
      {"  SRV\\SQLEXPRESS ", std::nullopt, 1500, {"SRV", "SQLEXPRESS", 1500}},
      {".\\SQLEXPRESS", std::nullopt, std::nullopt, {"localhost", "SQLEXPRESS", std::nullopt}},
      {"SRV", "OUTRA", std::nullopt, {"SRV", "OUTRA", std::nullopt}},
      {"SRV", "   ", std::nullopt, {"SRV", std::nullopt, std::nullopt}},
      // the given instance replaces the written one and is used unchanged
      {"SRV\\A", " B ", std::nullopt, {"SRV", " B ", std::nullopt}},
      {".", std::nullopt, std::nullopt, {"localhost", std::nullopt, std::nullopt}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.servidor);
    EXPECT_EQ(endereco_sql(conexao_para(c.servidor, c.instancia, c.porta)), c.esperado);
  }
}

TEST(NomeTabelaSql, SoLetrasAlgarismosESublinhado) {
  EXPECT_NO_THROW(exigir_nome_tabela_sql("tbClientes_2"));
  // SQL Server cannot take a table name as a bound parameter, so the name itself must be harmless.
  // Accented letters are refused too, and so is the dot, which rules out a schema prefix.
  for (const std::string nome : {"tb Clientes", "tb]; DROP TABLE x; --", "tbAção", "", "dbo.tb"}) {
    SCOPED_TRACE(nome);
    try {
      exigir_nome_tabela_sql(nome);
      // Reached only if the name was accepted. It records the failure without stopping, so the
      // remaining names are still tried.
      ADD_FAILURE();
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), "Nome de tabela inválido.");
    }
  }
}

// Serves integers, bits and also money, which arrives as a whole number of ten-thousandths: 123456
// becomes 12.3456.
ValorSql inteiro_sql(int64_t n) {
  ValorSql v;
  v.inteiro = n;
  return v;
}

// The magnitude is unsigned, most significant byte first, with the sign kept apart. For example 00
// 7b is 123; with scale 2 and the negative mark it becomes -1.23.
ValorSql decimal_sql(std::string magnitude, int escala, bool negativo = false) {
  ValorSql v;
  v.bytes = std::move(magnitude);
  v.escala = escala;
  v.negativo = negativo;
  return v;
}

ValorSql data_sql(int ano, int mes, int dia, int h = 0, int m = 0, int s = 0, int ns = 0) {
  ValorSql v;
  v.ano = ano, v.mes = mes, v.dia = dia, v.hora = h, v.minuto = m, v.segundo = s, v.nanossegundo = ns;
  return v;
}

TEST(ConversaoSql, TabelaDeTipos) {
  ValorSql texto;
  texto.bytes = "Açúcar";
  ValorSql real;
  real.real = 2.5;
  ValorSql nulo;
  nulo.nulo = true;
  // The number is set on purpose: the null mark must win over any value left beside it.
  nulo.inteiro = 7;
  ValorSql binario;
  // The length is given because the last byte is zero; without it the string would end before that
  // byte.
  binario.bytes = std::string("\x89PNG\0", 5);
  struct Caso {
    const char* nome;
    TipoSql tipo;
    ValorSql valor;
    ValorOrigem esperado;
  };
  // Fractions of a second are cut off, not rounded: 9.997 seconds gives 09. A type without a
  // conversion of its own yields an empty value, even though its bytes are filled in.
  const std::vector<Caso> casos = {
      {"int", TipoSql::inteiro, inteiro_sql(-42), int64_t(-42)},
      {"bigint", TipoSql::inteiro, inteiro_sql(9000000000), int64_t(9000000000)},
      {"bit", TipoSql::bit, inteiro_sql(1), int64_t(1)},
      {"bit 0", TipoSql::bit, inteiro_sql(0), int64_t(0)},
      {"float", TipoSql::real, real, 2.5},
      {"money", TipoSql::moeda, inteiro_sql(123456), 12.3456},
      {"money negativo", TipoSql::moeda, inteiro_sql(-50000), -5.0},
      // decimal(18,4) 12.5 = 125000 unscaled
      {"decimal(18,4)", TipoSql::decimal, decimal_sql(std::string("\x00\x00\x00\x00\x00\x01\xe8\x48", 8), 4), 12.5},
      {"decimal negativo", TipoSql::decimal, decimal_sql(std::string("\x00\x7b", 2), 2, true), -1.23},
      {"nvarchar", TipoSql::texto, texto, std::string("Açúcar")},
      {"datetime", TipoSql::data_hora, data_sql(2024, 3, 5, 14, 7, 9, 997000000), std::string("2024-03-05 14:07:09")},
      {"date", TipoSql::data, data_sql(2024, 12, 31), std::string("2024-12-31")},
      {"varbinary", TipoSql::binario, binario, BytesOrigem{std::string("\x89PNG\0", 5)}},
      {"uniqueidentifier", TipoSql::outro, texto, std::monostate{}},
      {"NULL", TipoSql::inteiro, nulo, std::monostate{}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(converter_valor_sql(c.tipo, c.valor), c.esperado);
  }
}

}  // namespace
}  // namespace mercalo::importacao
