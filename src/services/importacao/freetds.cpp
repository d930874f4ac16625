// The SQL Server connector through FreeTDS's DB-Library. Debian's 1.3.17
// library refuses the per-login encryption setting (DBSETENCRYPT fails), so
// each attempt writes its settings as the one section of a private
// freetds.conf (FREETDSCONF, 0600 in a 0700 folder) and opens that section.
// The password goes only into the login record, never into the file.
// Kept out of the unity units: the DB-Library headers define many macros.
#define MSDBLIB 1
#include <sybfront.h>
#include <sybdb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "core/erro.h"
#include "services/importacao/sql_server.h"

namespace mercalo::importacao {

namespace {

// Bounds the login in two places: DB-Library's own login time and the connect timeout written to
// the configuration file.
constexpr int kSegundosLoginFreetds = 15;
constexpr DBINT kLoginRecusadoFreetds = 18456;

// What the library reported during one call on this thread.
struct ColetorFreetds {
  std::string texto;
  bool servidor_respondeu = false;
  bool login_recusado = false;
  // Keeps each distinct message once, joined with "; ". The test is by substring, so a text
  // already contained in a longer one collected before adds nothing.
  void juntar(const std::string& t) {
    if (t.empty() || texto.find(t) != std::string::npos) return;
    if (!texto.empty()) texto += "; ";
    texto += t;
  }
};

// The DB-Library handlers are installed for the whole process, so this pointer leads them to the
// collector of the call running on their own thread. While it is null, messages are dropped.
thread_local ColetorFreetds* coletor_freetds = nullptr;

// INT_CANCEL makes the DB-Library call that failed return its failure code, which the callers
// below test for.
int erro_freetds(DBPROCESS*, int, int, int, char* dberrstr, char* oserrstr) {
  if (coletor_freetds) {
    if (dberrstr) coletor_freetds->juntar(dberrstr);
    if (oserrstr && *oserrstr) coletor_freetds->juntar(oserrstr);
  }
  return INT_CANCEL;
}

int mensagem_freetds(DBPROCESS*, DBINT msgno, int, int severity, char* msgtext, char*, char*, int) {
  // Severities up to 10 are informational, such as a change of database, and must not count as an
  // answer that explains a failure.
  if (coletor_freetds && severity > 10) {
    coletor_freetds->servidor_respondeu = true;
    if (msgno == kLoginRecusadoFreetds) coletor_freetds->login_recusado = true;
    if (msgtext) coletor_freetds->juntar(msgtext);
  }
  return 0;
}

// Routes the handlers' messages to `c` for one scope. The destructor sets null instead of
// restoring an earlier collector, so two of these must not be nested on one thread, and the object
// must stay where it was built because its address is registered.
struct ColetaFreetds {
  ColetorFreetds c;
  ColetaFreetds() { coletor_freetds = &c; }
  ~ColetaFreetds() { coletor_freetds = nullptr; }
};

// Every attempt uses the same file path, so the lock must cover writing the file, opening the
// connection and removing the file.
std::mutex& mutex_conf_freetds() {
  static std::mutex m;
  return m;
}

// The private configuration file; the library reads it on every open.
const std::filesystem::path& conf_freetds() {
  // Runs once, on first use: the library is initialised before its handlers are set, and
  // FREETDSCONF is set before any connection opens. If the folder can't be made the exception
  // leaves the static uninitialised, and the next call tries again.
  static const std::filesystem::path caminho = [] {
    dbinit();
    dberrhandle(erro_freetds);
    dbmsghandle(mensagem_freetds);
    dbsetlogintime(kSegundosLoginFreetds);
    std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-tds-XXXXXX").string();
    // mkdtemp replaces the X's in `modelo` itself, so the path below is built from the final name.
    if (!mkdtemp(modelo.data())) throw erro_msg("Não foi possível criar a configuração do cliente SQL Server.");
    const std::filesystem::path p = std::filesystem::path(modelo) / "freetds.conf";
    setenv("FREETDSCONF", p.c_str(), 1);
    return p;
  }();
  return caminho;
}

// Refuses characters that could end the line, start a comment or section, or split a key from its
// value. A host holding a line feed, for instance, could otherwise add a setting of its own. Empty
// values are refused too.
bool valor_conf_seguro(const std::string& v) {
  for (const char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == ';' || c == '#' || c == '[' || c == ']' || c == '=') return false;
  return !v.empty();
}

void escrever_conf_freetds(const EnderecoSql& e, bool tls) {
  const std::filesystem::path& p = conf_freetds();
  // Truncating drops whatever an earlier attempt left, and the mode is narrowed before any content
  // is written.
  std::ofstream f(p, std::ios::trunc);
  ::chmod(p.c_str(), 0600);
  f << "[mercalo]\n\thost = " << e.host << "\n";
  // An explicit port wins over the instance name; with neither, the default port 1433 is written.
  if (e.porta)
    f << "\tport = " << *e.porta << "\n";
  else if (e.instancia)
    f << "\tinstance = " << *e.instancia << "\n";
  else
    f << "\tport = 1433\n";
  f << "\ttds version = 7.4\n\tclient charset = UTF-8\n\tconnect timeout = " << kSegundosLoginFreetds
    << "\n\tencryption = " << (tls ? "require" : "off") << "\n";
  // Flushing puts the settings on disk before dbopen reads them and brings out a write error here,
  // not later as a puzzling connection failure.
  if (!f.flush()) throw erro_msg("Não foi possível criar a configuração do cliente SQL Server.");
}

TipoSql tipo_freetds(int tipo) {
  switch (tipo) {
    case SYBINT1: case SYBINT2: case SYBINT4: case SYBINT8: case SYBINTN: return TipoSql::inteiro;
    case SYBBIT: case SYBBITN: return TipoSql::bit;
    case SYBFLT8: case SYBREAL: case SYBFLTN: return TipoSql::real;
    case SYBMONEY: case SYBMONEY4: case SYBMONEYN: return TipoSql::moeda;
    case SYBDECIMAL: case SYBNUMERIC: return TipoSql::decimal;
    case SYBCHAR: case SYBVARCHAR: case SYBTEXT: case SYBNTEXT: case SYBNVARCHAR: return TipoSql::texto;
    case SYBDATETIME: case SYBDATETIME4: case SYBDATETIMN: case SYBMSDATETIME2: return TipoSql::data_hora;
    case SYBMSDATE: return TipoSql::data;
    case SYBBINARY: case SYBVARBINARY: case SYBIMAGE: return TipoSql::binario;
    default: return TipoSql::outro;
  }
}

// Bytes of a numeric's magnitude for each precision (after the sign byte).
int bytes_numeric_freetds(int precisao) {
  // Each entry counts the sign byte as well, hence the -1: precision 18 gives 9 - 1 = 8 bytes. A
  // precision outside 0 to 38 gives 16, the longest magnitude.
  static const int tabela[39] = {1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 9, 9, 9,
                                 10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 16, 17, 17};
  return precisao >= 0 && precisao <= 38 ? tabela[precisao] - 1 : 16;
}

ValorOrigem valor_freetds(DBPROCESS* db, int coluna) {
  const int tipo = dbcoltype(db, coluna);
  const BYTE* d = dbdata(db, coluna);
  const DBINT n = dbdatlen(db, coluna);
  ValorSql v;
  const TipoSql t = tipo_freetds(tipo);
  // A null pointer is a SQL null. Length 0 is still a value for text and binary, where it means
  // empty.
  if (!d || (n <= 0 && t != TipoSql::texto && t != TipoSql::binario)) return std::monostate{};
  switch (t) {
    case TipoSql::inteiro: case TipoSql::bit:
      // The length, not the type, picks the width, since the nullable types come in several. One
      // byte is read unsigned (0 to 255), and memcpy avoids relying on the alignment of the row
      // buffer.
      if (n == 1) v.inteiro = *d;
      else if (n == 2) { int16_t x; std::memcpy(&x, d, 2); v.inteiro = x; }
      else if (n == 4) { int32_t x; std::memcpy(&x, d, 4); v.inteiro = x; }
      else { int64_t x; std::memcpy(&x, d, 8); v.inteiro = x; }
      break;
    case TipoSql::real:
      if (n == 4) { float x; std::memcpy(&x, d, 4); v.real = x; }
      else std::memcpy(&v.real, d, 8);
      break;
    case TipoSql::moeda:
      // SQL Server money is an integer count of ten-thousandths, so 1.25 arrives as 12500. The
      // eight-byte form comes as two halves: the high one carries the sign and the low one is
      // unsigned.
      if (n == 4) { int32_t x; std::memcpy(&x, d, 4); v.inteiro = x; }
      else { DBMONEY m; std::memcpy(&m, d, sizeof m); v.inteiro = (int64_t(m.mnyhigh) << 32) | int64_t(m.mnylow); }
      break;
    case TipoSql::decimal: {
      DBNUMERIC num;
      std::memcpy(&num, d, std::min<size_t>(sizeof num, size_t(n)));
      v.escala = num.scale;
      // The first byte of the array is the sign, nonzero for negative; the magnitude follows it.
      v.negativo = num.array[0] != 0;
      v.bytes.assign(reinterpret_cast<const char*>(num.array) + 1, size_t(bytes_numeric_freetds(num.precision)));
      break;
    }
    case TipoSql::texto: case TipoSql::binario:
      v.bytes.assign(reinterpret_cast<const char*>(d), size_t(std::max<DBINT>(n, 0)));
      break;
    case TipoSql::data_hora: case TipoSql::data: {
      int tipo_data = tipo;
      // The nullable type doesn't tell which format it holds, so the length decides: 4 bytes is
      // the short form, otherwise the long one.
      if (tipo == SYBDATETIMN) tipo_data = n == 4 ? SYBDATETIME4 : SYBDATETIME;
      DBDATEREC2 r{};
      // A date that can't be split into its parts is delivered as null, without failing the row.
      if (dbanydatecrack(db, &r, tipo_data, d) != SUCCEED) return std::monostate{};
      v.ano = r.year; v.mes = r.month; v.dia = r.day; v.hora = r.hour; v.minuto = r.minute; v.segundo = r.second;
      v.nanossegundo = r.nanosecond;
      break;
    }
    case TipoSql::outro: return std::monostate{};
  }
  return converter_valor_sql(t, v);
}

// Owns the open DBPROCESS and closes it when destroyed.
class LigacaoFreetds : public LigacaoSql {
 public:
  explicit LigacaoFreetds(DBPROCESS* db) : db_(db) {}
  ~LigacaoFreetds() override { dbclose(db_); }

  // Runs one statement and returns its first result set, wholly in memory. A statement that yields
  // no result set also ends in `falhar`, because dbresults then returns something other than
  // SUCCEED.
  ResultadoSql consultar(const std::string& sql) override {
    ColetaFreetds coleta;
    ResultadoSql r;
    if (dbcmd(db_, sql.c_str()) != SUCCEED || dbsqlexec(db_) != SUCCEED || dbresults(db_) != SUCCEED) falhar(coleta);
    const int colunas = dbnumcols(db_);
    // DB-Library numbers columns from 1.
    for (int c = 1; c <= colunas; ++c) r.colunas.emplace_back(dbcolname(db_, c) ? dbcolname(db_, c) : "");
    STATUS s;
    while ((s = dbnextrow(db_)) != NO_MORE_ROWS) {
      if (s == FAIL) falhar(coleta);
      if (s != REG_ROW) continue;  // compute rows are not table rows
      std::vector<ValorOrigem> linha;
      linha.reserve(size_t(colunas));
      for (int c = 1; c <= colunas; ++c) linha.push_back(valor_freetds(db_, c));
      r.linhas.push_back(std::move(linha));
    }
    // Discards any further results, so that the connection can take the next statement.
    dbcancel(db_);
    return r;
  }

 private:
  // Cancels before throwing, so that pending results don't block a later statement on this
  // connection.
  [[noreturn]] void falhar(const ColetaFreetds& coleta) {
    dbcancel(db_);
    throw erro_msg(coleta.c.texto.empty() ? std::string("erro do cliente SQL Server") : coleta.c.texto);
  }
  DBPROCESS* db_;
};

class ConectorFreetds : public ConectorSql {
 public:
  // Makes one attempt with the given encryption. Success sets `ligacao`; failure leaves it empty
  // and sets `texto`, and a failed open also sets `falha` to the stage reached.
  TentativaSql tentar(const EnderecoSql& e, const rpc::importar::ConexaoIn& conexao, bool tls) override {
    TentativaSql t;
    // The instance is checked only when it will be written, that is, when no port is given.
    if (!valor_conf_seguro(e.host) || (e.instancia && !e.porta && !valor_conf_seguro(*e.instancia))) {
      t.texto = "Nome de servidor ou instância inválido.";
      return t;
    }
    std::lock_guard trinco(mutex_conf_freetds());
    escrever_conf_freetds(e, tls);
    ColetaFreetds coleta;
    LOGINREC* login = dblogin();
    if (!login) {
      t.texto = "erro do cliente SQL Server";
      return t;
    }
    DBSETLUSER(login, conexao.utilizador.c_str());
    DBSETLPWD(login, conexao.senha.c_str());
    DBSETLAPP(login, "Mercalo");
    DBSETLCHARSET(login, "UTF-8");
    DBSETLDBNAME(login, conexao.base.c_str());
    // "mercalo" is the section name in the private file, from which the library takes the real
    // host and port.
    DBPROCESS* db = dbopen(login, "mercalo");
    dbloginfree(login);
    // The file has served once dbopen returns, whatever the outcome; its folder stays for the next
    // attempt.
    std::filesystem::remove(conf_freetds());
    if (db) {
      t.ligacao = std::make_unique<LigacaoFreetds>(db);
      return t;
    }
    t.texto = coleta.c.texto.empty() ? std::string("erro do cliente SQL Server") : coleta.c.texto;
    // The order matters: a refused login sets both flags, so it has to be tested before the
    // general case of a server that answered.
    t.falha = coleta.c.login_recusado      ? FalhaTentativa::login_recusado
              : coleta.c.servidor_respondeu ? FalhaTentativa::depois_do_login
                                            : FalhaTentativa::antes_do_login;
    return t;
  }
};

}  // namespace

ConectorSql& conector_freetds() {
  static ConectorFreetds conector;
  return conector;
}

}  // namespace mercalo::importacao
