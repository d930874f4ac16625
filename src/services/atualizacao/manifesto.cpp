/*
 * Finds the update manifest of a source, reads it under a size limit and turns it into checked
 * records, then resolves package locations and compares versions. ler_manifesto drives the work:
 * it normalises the source, picks the manifest's location and the base, has obter_recurso fetch
 * the bytes, and decodes them. Decoding helpers report a bad field by throwing
 * ManifestoMalFormado, which ler_manifesto turns into the user's message. The base it returns is
 * what resolver_pacote needs for relative package names. No state is kept between calls.
 */
#include "services/atualizacao/manifesto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <filesystem>
#include <system_error>
#include <vector>

#include "agt/servico_fe.h"
#include "core/base64.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/json_sem_repetidos.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "http/cliente.h"
#include "http/endereco.h"
#include "rede/enderecos.h"
#include "services/atualizacao/config_atualizacao.h"
#include "services/copias/copias.h"

namespace mercalo::servicos {

namespace {

// A manifest that is not the record it should be: the reason goes into the
// sentence that names the file.
struct ManifestoMalFormado {
  std::string descricao;
};

std::string texto_do_manifesto(const Json& objeto, const char* chave, bool obrigatorio) {
  auto it = objeto.find(chave);
  if (it == objeto.end()) {
    if (obrigatorio) throw ManifestoMalFormado{std::string("falta o campo \"") + chave + "\""};
    return {};
  }
  if (!it->is_string()) throw ManifestoMalFormado{std::string("o campo \"") + chave + "\" não é texto"};
  return it->get<std::string>();
}

std::optional<std::string> texto_ou_nulo_do_manifesto(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ManifestoMalFormado{std::string("o campo \"") + chave + "\" não é texto nem null"};
  return it->get<std::string>();
}

std::optional<uint64_t> tamanho_do_pacote(const Json& p) {
  auto it = p.find("tamanho");
  if (it == p.end() || it->is_null()) return std::nullopt;
  // The sign test reads the number as signed, so an unsigned value from 2^63 up comes out negative
  // and is refused along with zero. A fraction such as 10.5 is refused too.
  if (!it->is_number_integer() || it->get<int64_t>() <= 0)
    throw ManifestoMalFormado{"o campo \"tamanho\" não é um número de bytes"};
  return it->get<uint64_t>();
}

Manifesto manifesto_do_json(const Json& j) {
  if (!j.is_object()) throw ManifestoMalFormado{"o manifesto não é um objecto JSON"};
  Manifesto m;
  m.versao = texto_do_manifesto(j, "versao", true);
  m.notas = texto_ou_nulo_do_manifesto(j, "notas");
  m.data = texto_ou_nulo_do_manifesto(j, "data");
  if (auto it = j.find("pacotes"); it != j.end()) {
    if (!it->is_object()) throw ManifestoMalFormado{"o campo \"pacotes\" não é um objecto"};
    for (const auto& [plataforma, p] : it->items()) {
      if (!p.is_object()) throw ManifestoMalFormado{"o pacote \"" + plataforma + "\" não é um objecto"};
      // The field readers do not know which package they read, so the platform is put in front of
      // their reason here, as in: pacote "linux-x86_64": falta o campo "sha256". One bad package
      // makes the whole manifest fail, even when it is for another platform.
      try {
        m.pacotes[plataforma] = {texto_do_manifesto(p, "ficheiro", true), texto_do_manifesto(p, "sha256", true),
                                 texto_ou_nulo_do_manifesto(p, "assinatura"), tamanho_do_pacote(p)};
      } catch (const ManifestoMalFormado& e) {
        throw ManifestoMalFormado{"pacote \"" + plataforma + "\": " + e.descricao};
      }
    }
  }
  return m;
}

// Every trailing "/" and "\" removed.
std::string_view sem_separadores_finais(std::string_view s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  return s;
}

// One number of a version: digits only, within 64 bits; anything else is 0.
uint64_t numero_da_versao(std::string_view peca) {
  uint64_t n = 0;
  if (peca.empty() || !so_digitos(peca)) return 0;
  auto [fim, erro] = std::from_chars(peca.data(), peca.data() + peca.size(), n);
  // A number too large for 64 bits makes from_chars report an error and counts as 0.
  return erro == std::errc{} && fim == peca.data() + peca.size() ? n : 0;
}

// Gives exactly three numbers, so two results compare number by number. "v1.10.3-rc1" gives 1, 10,
// 3 and stops there; "2.1" gives 2, 1, 0. The signs "-" and "+" separate just as "." does, so
// "1.2-5" reads as 1, 2, 5. Only a lower-case "v" is skipped; with "V1.2" the first piece is not a
// number and becomes 0.
std::vector<uint64_t> numeros_da_versao(std::string_view texto) {
  std::string_view s = aparar_unicode(texto);
  while (s.starts_with('v')) s.remove_prefix(1);
  std::vector<uint64_t> r;
  while (r.size() < 3) {
    size_t corte = s.find_first_of(".-+");
    r.push_back(numero_da_versao(s.substr(0, corte)));
    if (corte == std::string_view::npos) break;
    s.remove_prefix(corte + 1);
  }
  r.resize(3, 0);
  return r;
}

}  // namespace

bool e_endereco_web(std::string_view texto) { return texto.starts_with("http://") || texto.starts_with("https://"); }

std::string ler_chave_publica(std::string_view texto) {
  std::string_view s = aparar_unicode(texto);
  // This test comes before the decoding because a bare key line is itself Base64 and must be kept
  // as text.
  if (s.starts_with("untrusted comment") || s.starts_with("RW")) return std::string(s);
  if (auto bytes = base64_decodificar(s); bytes && utf8_valido(*bytes)) return *bytes;
  return std::string(s);
}

// Works on the paths as given, without touching the disk, so the caller resolves links and ".."
// first. Comparing components keeps "/a/bc" out of "/a/b", which a plain prefix test would let in.
// The folder itself counts as inside.
bool dentro_da_pasta(const std::filesystem::path& pasta, const std::filesystem::path& caminho) {
  auto p = pasta.begin(), c = caminho.begin();
  for (; p != pasta.end(); ++p, ++c) {
    if (p->empty() && std::next(p) == pasta.end()) break;  // a trailing separator
    if (c == caminho.end() || *p != *c) return false;
  }
  return true;
}

// Takes one of two ways, by the form of `local`: a web request, or a file that must resolve to a
// place inside the source's folder. Both end in the same size limit and return the whole content
// in memory, so `maximo` also bounds what a caller has to hold.
std::string obter_recurso(const std::string& local, const std::string& pasta_da_fonte, uint64_t maximo) {
  const auto grande = [&] {
    return erro_msg(local + " excede " + std::to_string(maximo) + " bytes: actualização recusada.");
  };
  if (e_endereco_web(local)) {
    if (!local.starts_with("https://")) {
      std::string host = ler_endereco_http(local).host;
      // An IPv6 host may come in brackets: "[::1]" becomes "::1" before the loopback test.
      if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
      if (host != "localhost" && !rede::ip_de_loopback(host))
        throw erro_msg("As actualizações só se obtêm por https: " + local);
    }
    // The whole fetch ends too: two minutes, and as much longer as the
    // largest answer takes at 32 KiB/s.
    const auto prazo = std::chrono::seconds(120 + maximo / 32768);
    // The limit passed is one byte above `maximo`, so that the test below can tell an answer of
    // exactly the allowed size from a longer one. For a manifest of at most 1048576 bytes the
    // deadline is 120 + 32 = 152 seconds.
    RespostaHttp r = pedido_http("GET", local, {}, std::nullopt, 120, size_t(maximo) + 1, prazo);
    if (r.estado != 200)
      throw erro_msg("O servidor de actualizações respondeu " + std::to_string(r.estado) + " para " + local + ".");
    if (r.corpo.size() > maximo) throw grande();
    return std::move(r.corpo);
  }
  const std::string caminho = local.starts_with("file://") ? local.substr(7) : local;
  // An empty folder is how ler_manifesto says that the source is on the web; no local file is
  // opened then.
  if (pasta_da_fonte.empty())
    throw erro_msg("Um manifesto na web não pode indicar ficheiros deste computador: " + caminho);
  const std::string pasta = pasta_da_fonte.starts_with("file://") ? pasta_da_fonte.substr(7) : pasta_da_fonte;
  const auto ilegivel = [&](int erro) {
    return erro_msg("Não foi possível ler " + caminho + ": " + std::generic_category().message(erro));
  };
  std::error_code ec;
  // Both paths are resolved before they are compared, so a symbolic link or ".." that leads out of
  // the folder is judged by where it really ends. canonical needs an existing file, so a missing
  // one fails here with the system's reason.
  const std::filesystem::path real = std::filesystem::canonical(caminho, ec);
  if (ec) throw ilegivel(ec.value());
  const std::filesystem::path raiz = std::filesystem::canonical(pasta, ec);
  if (ec || !dentro_da_pasta(raiz, real))
    throw erro_msg("O ficheiro " + caminho + " está fora da pasta das actualizações: actualização recusada.");
  // Not blocking, so a FIFO planted there is refused instead of waited on.
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) throw ilegivel(errno);
  // Closes the descriptor on every way out from here on, the exceptions included.
  std::unique_ptr<int, void (*)(int*)> fecho(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  // The open descriptor is examined, not the path, so the file judged is the one that is read.
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw ilegivel(errno);
  if (!S_ISREG(st.st_mode)) throw erro_msg("O ficheiro " + caminho + " não é um ficheiro comum: actualização recusada.");
  if (uint64_t(st.st_size) > maximo) throw grande();
  std::string bytes;
  char bloco[65536];
  while (true) {
    const ssize_t n = ::read(fd, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ilegivel(errno);
    if (n == 0) break;
    bytes.append(bloco, size_t(n));
    // The size is counted again while reading, since the file can grow after fstat.
    if (bytes.size() > maximo) throw grande();
  }
  return bytes;
}

ManifestoLido ler_manifesto(std::string_view fonte) {
  if (aparar_unicode(fonte).empty())
    throw erro_msg("Indique primeiro a origem das actualizações (endereço ou pasta partilhada).");
  // Trimming and removing separators can each uncover the other: "pasta/ /" leaves
  // normalizar_fonte as "pasta/ ", then loses the space and the last "/" here. The result is
  // copied because the view points into a temporary string.
  const std::string s(sem_separadores_finais(aparar_unicode(normalizar_fonte(fonte))));
  std::string local;
  ManifestoLido lido;
  // A source that ends in ".json" is the manifest itself and its folder becomes the base:
  // "/mnt/loja/novo.json" gives "/mnt/loja". Otherwise the source is the base and the fixed
  // manifest name is added to it.
  if (s.size() > 4 && minusculas_ascii(s).ends_with(".json")) {
    local = s;
    size_t barra = s.find_last_of("/\\");
    lido.base = barra == std::string::npos ? std::string() : s.substr(0, barra);
  } else if (e_endereco_web(s)) {
    local = s + "/" + std::string(kManifestoAtualizacao);
    lido.base = s;
  } else {
    local = (std::filesystem::path(s) / kManifestoAtualizacao).string();
    lido.base = s;
  }
  std::string bytes = obter_recurso(local, e_endereco_web(s) ? std::string() : lido.base, kManifestoMaximo);
  const std::string invalido = "O ficheiro " + std::string(kManifestoAtualizacao) + " é inválido: ";
  try {
    lido.manifesto = manifesto_do_json(ler_json_sem_repetidos(bytes));
  } catch (const Erro& e) {
    // The parser's cause is preferred because it is more specific; its message serves when there
    // is none.
    throw erro_msg(invalido + (e.causa().empty() ? e.mensagem() : e.causa()));
  } catch (const ManifestoMalFormado& e) {
    throw erro_msg(invalido + e.descricao);
  }
  return lido;
}

// Joins text only and checks nothing: whether a local result may be read is decided in
// obter_recurso. A web base from ler_manifesto has no trailing "/", so exactly one is put between
// the parts.
std::string resolver_pacote(const std::string& base, const std::string& ficheiro) {
  if (e_endereco_web(ficheiro) || ficheiro.starts_with('/')) return ficheiro;
  if (e_endereco_web(base)) return base + "/" + ficheiro;
  return (std::filesystem::path(base) / ficheiro).string();
}

// The vectors compare from the first number on, as numbers, so 2.10.0 is newer than 2.9.3. Text
// after the third number has no weight: 2.4.0-rc1 equals 2.4.0 and is not newer than it.
bool comparar_versao(std::string_view versao) {
  return numeros_da_versao(versao) > numeros_da_versao(agt::kVersaoProduto);
}

bool mesma_versao(std::string_view a, std::string_view b) { return numeros_da_versao(a) == numeros_da_versao(b); }

}  // namespace mercalo::servicos
