/*
 * Turns an export file, plain or gzip, into rows for the importers in two stages. The indexer goes
 * through the file once, copies its decompressed lines to a temporary file and notes where each
 * table's rows start and how many there are. Reading a table then opens that copy, seeks to the
 * start and parses just those rows. The index shares ownership of the temporary file, so the
 * tables can be read for as long as a copy of the index lives. The first line must be the header;
 * later lines are rows, opening with '[', or control objects, opening with '{'.
 */
#include "services/importacao/exportacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/base64.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "services/importacao/leitor_linhas.h"
#include "state/estado.h"

namespace mercalo::importacao {

namespace fs = std::filesystem;

namespace {

const char* const kNaoEExportacao =
    "Este ficheiro não é uma exportação do DORUNA (use o ExportarDORUNA no computador do DORUNA).";

std::string erro_sistema(int e) { return std::system_category().message(e); }

// Closes a descriptor when it leaves scope.
struct Descritor {
  // -1 means nothing to close; code that closes the descriptor itself must put it back to -1.
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) ::close(fd);
  }
};

// The process id and the clock make a clash unlikely, and should the name be taken all the same,
// the exclusive open in EscritaTemporaria fails instead of reusing the file.
fs::path nome_temporario() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::error_code ec;
  fs::path pasta = fs::temp_directory_path(ec);
  if (ec) pasta = "/tmp";
  return pasta / ("doruna-importacao-" + std::to_string(::getpid()) + "-" + std::to_string(ns < 0 ? 0 : ns) +
                  ".jsonl");
}

// The temporary file's writer: only this user may read it, and an existing
// file or a planted link at its name is never written through.
class EscritaTemporaria {
 public:
  explicit EscritaTemporaria(const fs::path& caminho) {
    fd_.fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_.fd < 0) throw erro_msg("Não foi possível criar um ficheiro temporário: " + erro_sistema(errno));
    buffer_.reserve(kTamanho);
  }
  // Flushes before the buffer would pass 64 KiB: with 60000 bytes held, a line of 10000 first
  // sends those out and is then buffered. A piece of 64 KiB or more goes straight to the file,
  // after what was held, so the order is kept.
  void escrever(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kTamanho) despejar();
    if (bytes.size() >= kTamanho)
      escrever_tudo(bytes);
    else
      buffer_.append(bytes);
  }
  // Must be called once everything is written: the destructor closes the descriptor but does not
  // flush, so buffered lines would be lost. A failing close is reported too, since some file
  // systems report a write error only there.
  void fechar() {
    despejar();
    if (::close(fd_.fd) != 0) {
      fd_.fd = -1;
      throw erro_msg("Sem espaço para descomprimir o ficheiro: " + erro_sistema(errno));
    }
    fd_.fd = -1;
  }

 private:
  static constexpr size_t kTamanho = 64 * 1024;
  void despejar() {
    escrever_tudo(buffer_);
    buffer_.clear();
  }
  // A write may take only part of the bytes, so the loop goes on with the rest; a result of zero
  // is reported as a full disk rather than tried for ever.
  void escrever_tudo(std::string_view b) {
    while (!b.empty()) {
      ssize_t r = ::write(fd_.fd, b.data(), b.size());
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) throw erro_msg("Sem espaço para descomprimir o ficheiro: " + erro_sistema(r < 0 ? errno : ENOSPC));
      b.remove_prefix(size_t(r));
    }
  }
  Descritor fd_;
  std::string buffer_;
};

// A missing member and one that is not a string both give an empty text.
std::string texto_membro(const Json& o, const char* chave) {
  auto it = o.find(chave);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> colunas_texto(const Json& o) {
  std::vector<std::string> r;
  auto it = o.find("colunas");
  if (it == o.end() || !it->is_array()) return r;
  for (const Json& c : *it)
    if (c.is_string()) r.push_back(c.get<std::string>());
  return r;
}

}  // namespace

FicheiroTemporario::~FicheiroTemporario() {
  // The error code form is used because a destructor must not throw; a file already gone is no
  // error.
  std::error_code ec;
  fs::remove(caminho_, ec);
}

// Blanks go first, then the quotes they surrounded; blanks inside the quotes are kept.
std::string limpar_caminho_exportacao(const std::string& caminho) {
  std::string_view s = aparar_unicode(caminho);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

IndiceExportacao ler_exportacao(EstadoApp& estado, const std::string& caminho) {
  const std::string limpo = limpar_caminho_exportacao(caminho);
  std::error_code ec;
  if (limpo.empty() || !fs::is_regular_file(limpo, ec)) throw erro_msg("Ficheiro não encontrado: " + limpo);
  // An Erro passes through unchanged, keeping its message; other standard exceptions are turned
  // into one with the same text.
  try {
    return estado.bloqueante.correr([&] { return ler_ficheiro_exportacao(limpo); });
  } catch (const Erro&) {
    throw;
  } catch (const std::exception& e) {
    throw erro_msg(e.what());
  }
}

IndiceExportacao ler_ficheiro_exportacao(const fs::path& caminho) {
  const std::string nome = caminho.string();
  Descritor f;
  f.fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) throw erro_msg("Não foi possível ler " + nome + ": " + erro_sistema(errno));
  unsigned char assinatura[2] = {0, 0};
  ssize_t lidos;
  // Reading at offset 0 with pread leaves the file position alone, so the byte source made below
  // still starts at the first byte.
  do lidos = ::pread(f.fd, assinatura, 2, 0);
  while (lidos < 0 && errno == EINTR);
  if (lidos < 0) throw erro_msg("Não foi possível ler " + nome + ": " + erro_sistema(errno));
  const bool gzip = lidos == 2 && assinatura[0] == 0x1F && assinatura[1] == 0x8B;
  std::unique_ptr<FonteBytes> bytes = gzip ? bytes_gzip(f.fd) : bytes_do_descritor(f.fd);
  LeitorLinhas linhas(*bytes);

  // The writer is declared before the index, so on any failure the index
  // (and with it the temporary file) goes first, then the descriptor.
  const fs::path temporario = nome_temporario();
  EscritaTemporaria escrita(temporario);
  IndiceExportacao indice;
  // Ownership is taken only after the writer has created the file. Had the exclusive open failed
  // because the name existed, removing it would delete a file that is not ours.
  indice.ficheiro_temporario = std::make_shared<FicheiroTemporario>(temporario);

  bool cabecalho = false;
  TabelaExportada* aberta = nullptr;
  // Bytes handed to the writer so far, which are offsets in the decompressed copy and not in a
  // gzip source.
  uint64_t posicao = 0;
  for (;;) {
    std::string_view linha;
    try {
      if (!linhas.proxima(linha)) break;
      if (!utf8_valido(linha)) throw std::runtime_error("stream did not contain valid UTF-8");
    } catch (const std::runtime_error& e) {
      // Until the header is accepted, a read failure means the file is not an export; after it,
      // the same failure means a damaged one.
      if (!cabecalho) throw erro_msg(kNaoEExportacao);
      throw erro_msg(std::string("O ficheiro está danificado ou incompleto: ") + e.what());
    }
    escrita.escrever(linha);
    posicao += linha.size();
    const std::string_view v = aparar_linha_indice(linha);

    if (!cabecalho) {
      Json h = Json::parse(v.begin(), v.end(), nullptr, false);
      // White space before the header is not removed: it must open the line.
      if (v.empty() || v.front() != '{' || h.is_discarded() || !h.is_object() ||
          texto_membro(h, "formato") != "doruna-exportacao")
        throw erro_msg(kNaoEExportacao);
      indice.origem = texto_membro(h, "origem");
      indice.data = texto_membro(h, "data");
      indice.computador = texto_membro(h, "computador");
      cabecalho = true;
      continue;
    }
    if (v.empty()) continue;
    if (v.front() == '[') {
      // Rows are only counted here; their JSON is parsed when the table is read. Rows outside an
      // open table are not counted.
      if (aberta) ++aberta->registos;
      continue;
    }
    if (v.front() != '{') continue;
    Json o;
    try {
      o = Json::parse(v.begin(), v.end());
    } catch (const Json::parse_error& e) {
      throw erro_msg(std::string("Linha de controlo inválida no ficheiro: ") + e.what());
    }
    if (!o.is_object()) continue;
    if (auto t = o.find("tabela"); t != o.end() && t->is_string()) {
      // `posicao` already includes this control line, so it is the offset of the next one: after a
      // header of 100 bytes and a table line of 60, the rows start at 160.
      indice.tabelas.push_back({t->get<std::string>(), colunas_texto(o), posicao, 0});
      // Taken again after each push_back, which may move the elements and leave an earlier pointer
      // dangling.
      aberta = &indice.tabelas.back();
    } else if (auto fim = o.find("fim"); fim != o.end() && fim->is_string()) {
      if (auto erro = o.find("erro"); erro != o.end() && erro->is_string())
        indice.erros.push_back(fim->get<std::string>() + ": " + erro->get<std::string>());
      aberta = nullptr;
    } else if (auto c = o.find("concluido"); c != o.end() && c->is_boolean() && c->get<bool>()) {
      // Stays false when the file ends without this line, which is how a caller can tell an export
      // that was cut short.
      indice.concluido = true;
    }
  }
  // Reached without a header only when the file has no lines at all.
  if (!cabecalho) throw erro_msg(kNaoEExportacao);
  // Later reads open the file by its path, so the buffered lines have to be in it before the index
  // is returned.
  escrita.fechar();
  return indice;
}

std::vector<TabelaOrigem> tabelas_ficheiro(const IndiceExportacao& indice) {
  std::vector<TabelaOrigem> r;
  r.reserve(indice.tabelas.size());
  // Counts above the signed 64-bit limit are held at that limit.
  for (const TabelaExportada& t : indice.tabelas)
    r.push_back({t.nome, t.registos > uint64_t(std::numeric_limits<int64_t>::max())
                             ? std::numeric_limits<int64_t>::max()
                             : int64_t(t.registos)});
  return r;
}

ValorOrigem valor_de_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return int64_t(v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return v.get<int64_t>();
    // The parser gives non-negative whole numbers this type, so an ordinary 5 comes through here.
    // Values beyond int64_t become a double and may lose their last digits.
    case Json::value_t::number_unsigned: {
      const uint64_t u = v.get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return int64_t(u);
      return double(u);
    }
    case Json::value_t::number_float:
      return v.get<double>();
    case Json::value_t::string:
      return v.get<std::string>();
    // Binary data comes as an object: {"b64": "QUI="} gives the two bytes "AB". Other objects and
    // undecodable text give an empty value, as null and lists do below.
    case Json::value_t::object: {
      auto b = v.find("b64");
      if (b == v.end() || !b->is_string()) return std::monostate{};
      auto bytes = base64_decodificar(b->get_ref<const std::string&>());
      if (!bytes) return std::monostate{};
      return BytesOrigem{std::move(*bytes)};
    }
    default:
      return std::monostate{};
  }
}

// Goes from the conjunto to the source table through the map, then to the first indexed table of
// that name. A conjunto without either gives no rows rather than an error.
std::vector<LinhaOrigem> ler_tabela_ficheiro(const IndiceExportacao& indice, const MapaTabelas& mapa,
                                             const std::string& chave) {
  auto m = mapa.find(chave);
  if (m == mapa.end()) return {};
  const TabelaExportada* tabela = nullptr;
  for (const TabelaExportada& t : indice.tabelas)
    if (mesmo_nome_tabela(t.nome, m->second.nome)) {
      tabela = &t;
      break;
    }
  if (!tabela || !indice.ficheiro_temporario) return {};

  Descritor f;
  // Each call has its own descriptor and position, so reading one table does not disturb another
  // read.
  f.fd = ::open(indice.ficheiro_temporario->caminho().c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) throw erro_msg("Ficheiro temporário da importação: " + erro_sistema(errno));
  if (::lseek(f.fd, off_t(tabela->inicio), SEEK_SET) < 0) throw erro_msg(erro_sistema(errno));

  std::vector<std::string> chaves;
  chaves.reserve(tabela->colunas.size());
  // Lower-cased once for the whole table, so rows are keyed by lower-case column names whatever
  // case the source used.
  for (const std::string& c : tabela->colunas) chaves.push_back(minusculas_unicode(c));

  std::vector<LinhaOrigem> linhas;
  linhas.reserve(size_t(tabela->registos));
  auto bytes = bytes_do_descritor(f.fd);
  LeitorLinhas leitor(*bytes);
  for (uint64_t i = 0; i < tabela->registos; ++i) {
    std::string_view linha;
    try {
      if (!leitor.proxima(linha)) break;
    } catch (const std::runtime_error& e) {
      throw erro_msg(e.what());
    }
    if (!utf8_valido(linha)) throw erro_msg("stream did not contain valid UTF-8");
    const std::string_view v = aparar_fim(linha);
    if (v.empty() || v.front() != '[') break;
    Json valores;
    try {
      valores = Json::parse(v.begin(), v.end());
    } catch (const Json::parse_error& e) {
      throw erro_msg(m->second.nome + ": registo inválido no ficheiro (" + e.what() + ")");
    }
    if (!valores.is_array()) throw erro_msg(m->second.nome + ": registo inválido no ficheiro (não é uma lista)");
    LinhaOrigem row;
    // With three columns and two values, the row simply lacks the third key; values beyond the
    // last column are ignored.
    const size_t n = std::min(chaves.size(), valores.size());
    row.reserve(n);
    // When two columns differ only in case, the later value replaces the earlier.
    for (size_t k = 0; k < n; ++k) row.insert_or_assign(chaves[k], valor_de_json(valores[k]));
    linhas.push_back(std::move(row));
  }
  return linhas;
}

}  // namespace mercalo::importacao
