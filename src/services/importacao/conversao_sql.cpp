/*
 * Turns connection settings into an address, checks table names and maps SQL Server values to
 * source values. These are independent steps without shared state or input and output of their
 * own. Only the table name check reports failure, by throwing; a value of an unsupported type
 * becomes an empty one.
 */
#include "services/importacao/conversao_sql.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::importacao {

// A server of ".\SQL1" gives host "localhost" and instance "SQL1".
EnderecoSql endereco_sql(const rpc::importar::ConexaoIn& conexao) {
  EnderecoSql e;
  const std::string_view servidor = aparar_unicode(conexao.servidor);
  const size_t barra = servidor.find('\\');
  e.host = std::string(aparar_unicode(servidor.substr(0, barra)));
  if (barra != std::string_view::npos) {
    const std::string_view instancia = aparar_unicode(servidor.substr(barra + 1));
    if (!instancia.empty()) e.instancia = std::string(instancia);
  }
  // A filled instance field overrides the one after the backslash; a blank one leaves it alone.
  if (conexao.instancia && !aparar_unicode(*conexao.instancia).empty()) e.instancia = *conexao.instancia;
  if (e.host == ".") e.host = "localhost";
  e.porta = conexao.porta;
  return e;
}

void exigir_nome_tabela_sql(std::string_view nome) {
  bool valido = !nome.empty();
  for (const char c : nome) {
    const unsigned char u = static_cast<unsigned char>(c);
    // isalnum follows the locale, so the 0x80 limit is what keeps accented bytes out.
    if (!(std::isalnum(u) != 0 && u < 0x80) && c != '_') valido = false;
  }
  if (!valido) throw erro_msg("Nome de tabela inválido.");
}

namespace {

double decimal_sql_real(const ValorSql& v) {
  unsigned __int128 magnitude = 0;
  // Big-endian: bytes 0x04 0xD2 give 1234, and a scale of 2 makes it 12.34.
  for (const char c : v.bytes) magnitude = (magnitude << 8) | static_cast<unsigned char>(c);
  const double r = static_cast<double>(magnitude) / std::pow(10.0, v.escala);
  return v.negativo ? -r : r;
}

std::string data_sql_texto(const ValorSql& v, bool com_hora) {
  char b[32];
  if (com_hora)
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", v.ano, v.mes, v.dia, v.hora, v.minuto, v.segundo);
  else
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", v.ano, v.mes, v.dia);
  return b;
}

}  // namespace

ValorOrigem converter_valor_sql(TipoSql tipo, const ValorSql& v) {
  if (v.nulo) return std::monostate{};
  switch (tipo) {
    case TipoSql::inteiro: return v.inteiro;
    case TipoSql::bit: return int64_t(v.inteiro != 0 ? 1 : 0);
    case TipoSql::real: return v.real;
    // Ten-thousandths, so 123400 becomes 12.34.
    case TipoSql::moeda: return static_cast<double>(v.inteiro) / 10000.0;
    case TipoSql::decimal: return decimal_sql_real(v);
    case TipoSql::texto: return v.bytes;
    case TipoSql::data_hora: return data_sql_texto(v, true);
    case TipoSql::data: return data_sql_texto(v, false);
    case TipoSql::binario: return BytesOrigem{v.bytes};
    // Ends as an empty value, indistinguishable from NULL.
    case TipoSql::outro: break;
  }
  return std::monostate{};
}

}  // namespace mercalo::importacao
