// The pure side of reading the earlier product's SQL Server: where a
// connection goes, which table names may be sent, and how the client's
// column values become source values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rpc/records/importar.h"
#include "services/importacao/origem.h"

namespace mercalo::importacao {

// Where one connection goes: TCP to the port when there is one or no
// instance (1433 by default), else the instance's port asked of the
// Browser service on the host.
struct EnderecoSql {
  std::string host;
  std::optional<std::string> instancia;
  std::optional<uint16_t> porta;
  bool operator==(const EnderecoSql&) const = default;
};

EnderecoSql endereco_sql(const rpc::importar::ConexaoIn& conexao);

// Only ASCII letters, digits and "_" go into a statement; anything else
// fails with "Nome de tabela inválido." before the server is asked.
void exigir_nome_tabela_sql(std::string_view nome);

// The column types as the client delivers them.
enum class TipoSql {
  inteiro,      // int, bigint, smallint, tinyint
  bit,
  real,         // float, real
  moeda,        // money, smallmoney: ten-thousandths
  decimal,      // decimal, numeric
  texto,        // char, varchar, nchar, nvarchar, text, ntext
  data_hora,    // datetime, smalldatetime, datetime2
  data,
  binario,      // binary, varbinary, image
  outro,        // uniqueidentifier, time, datetimeoffset, xml and the rest
};

// One value as the client hands it over, already out of its buffer: the
// field that its type uses is set.
struct ValorSql {
  bool nulo = false;
  int64_t inteiro = 0;            // integers, bit, money in ten-thousandths
  double real = 0;
  std::string bytes;              // text, binary, or a decimal's magnitude (big-endian)
  bool negativo = false;          // decimal sign
  int escala = 0;                 // decimal scale
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;  // dates
  int nanossegundo = 0;           // dropped: source times keep whole seconds
};

ValorOrigem converter_valor_sql(TipoSql tipo, const ValorSql& valor);

}  // namespace mercalo::importacao
