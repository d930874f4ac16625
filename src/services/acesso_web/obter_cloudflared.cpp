#include "services/acesso_web/obter_cloudflared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/cripto.h"
#include "core/enderecos_externos.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/texto.h"
#include "http/cliente.h"
#include "http/ligacao.h"
#include "rede/enderecos.h"
#include "rede/servico_online.h"
#include "services/acesso_web/tunel.h"

namespace mercalo::acesso_web {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefixoResumo = "sha256:";
constexpr size_t kDigitosResumo = 64;
constexpr unsigned kTempoConsulta = 30, kTempoDescarga = 600;

std::string sha256_ficheiro(std::string_view bytes) { return para_hex(sha256(bytes)); }

// A GET through the program's HTTP client; an address that would travel in
// clear is refused before anything is sent.
RespostaHttp obter_por_http(const std::string& url, const CabecalhosHttp& cabecalhos, unsigned tempo_limite) {
  if (!rede::cifrado_ou_neste_computador(url))
    throw erro_msg("o endereço " + url + " não é https (http só neste computador: 127.0.0.1 ou ::1).");
  // The whole call ends too, however slowly the bytes keep coming.
  return pedido_http("GET", url, cabecalhos, std::nullopt, tempo_limite, 0, std::chrono::seconds(3 * tempo_limite));
}

// Supervisor threads of this process write the file one at a time (a
// retired one may still be finishing its download), so the partial file a
// thread renames is always the one it wrote.
std::mutex trinco_instalacao;

[[noreturn]] void falha_do_sistema(int erro) { throw erro_msg(texto_do_sistema(erro)); }

// Writes the checked bytes to the partial file (created anew, never through
// a link, only for the owner), makes it executable by the owner alone and
// renames it to `destino`; a failure leaves no partial file behind.
void instalar_cloudflared(const fs::path& destino, std::string_view bytes) {
  const fs::path pasta = destino.parent_path();
  const fs::path parcial = pasta / (std::string(kFicheiroCloudflared) + ".parcial");
  std::lock_guard lk(trinco_instalacao);
  std::error_code ec;
  fs::create_directories(pasta.parent_path(), ec);
  if (ec) falha_do_sistema(ec.value());
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) falha_do_sistema(errno);
  if (::unlink(parcial.c_str()) != 0 && errno != ENOENT) falha_do_sistema(errno);
  const int fd = ::open(parcial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) falha_do_sistema(errno);
  int erro = 0;
  for (size_t feito = 0; feito < bytes.size() && erro == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno != EINTR) erro = errno;
    if (n == 0) erro = ENOSPC;
    if (n > 0) feito += size_t(n);
  }
  if (erro == 0 && ::fchmod(fd, 0700) != 0) erro = errno;
  if (erro == 0 && ::fsync(fd) != 0) erro = errno;
  if (::close(fd) != 0 && erro == 0) erro = errno;
  if (erro == 0 && ::rename(parcial.c_str(), destino.c_str()) != 0) erro = errno;
  if (erro != 0) {
    ::unlink(parcial.c_str());
    falha_do_sistema(erro);
  }
}

}  // namespace

FicheiroPublicado ler_release_cloudflared(std::string_view corpo, std::string_view prefixo_descarga) {
  Json release;
  try {
    release = ler_json(corpo);
  } catch (const Erro&) {
    throw erro_msg("Resposta inesperada do GitHub ao procurar o cloudflared.");
  }
  const auto sem_ficheiro = [] {
    return erro_msg("A release " + std::string(kVersaoCloudflared) + " do cloudflared não tem o ficheiro " +
                    std::string(kFicheiroCloudflared) + " com resumo.");
  };
  if (!release.is_object() || !release.contains("assets") || !release["assets"].is_array()) throw sem_ficheiro();
  for (const Json& a : release["assets"]) {
    if (!a.is_object() || !a.contains("name") || a["name"] != kFicheiroCloudflared) continue;
    // Only the first file of that name counts.
    const Json resumo = a.value("digest", Json()), url = a.value("browser_download_url", Json());
    if (!resumo.is_string() || !url.is_string()) throw sem_ficheiro();
    std::string_view r = resumo.get_ref<const std::string&>();
    if (!r.starts_with(kPrefixoResumo)) throw sem_ficheiro();
    FicheiroPublicado f{minusculas_ascii(r.substr(kPrefixoResumo.size())), url.get<std::string>()};
    if (f.resumo.size() != kDigitosResumo || f.resumo.find_first_not_of("0123456789abcdef") != std::string::npos ||
        !f.url.starts_with(prefixo_descarga))
      throw sem_ficheiro();
    return f;
  }
  throw sem_ficheiro();
}

void obter_cloudflared(const fs::path& destino) {
  const std::string tag(kVersaoCloudflared);
  RespostaHttp release;
  try {
    release = obter_por_http(rede::url_do_ambiente("MERCALO_GITHUB_URL", kApiGithub) +
                                 "/repos/cloudflare/cloudflared/releases/tags/" + tag,
                             {{"Accept", "application/vnd.github+json"}}, kTempoConsulta);
  } catch (const Erro& e) {
    throw erro_msg("Não foi possível obter o cloudflared (sem ligação ao GitHub?): " + e.mensagem());
  }
  const FicheiroPublicado ficheiro = ler_release_cloudflared(
      release.corpo,
      rede::url_do_ambiente("MERCALO_GITHUB_URL", kSiteGithub) + "/cloudflare/cloudflared/releases/download/");
  RespostaHttp descarga;
  try {
    descarga = obter_por_http(ficheiro.url, {}, kTempoDescarga);
  } catch (const Erro& e) {
    throw erro_msg("A transferência do cloudflared falhou: " + e.mensagem());
  }
  if (descarga.estado != 200 || sha256_ficheiro(descarga.corpo) != ficheiro.resumo)
    throw erro_msg("O cloudflared descarregado não confere com o resumo publicado: não foi instalado.");
  instalar_cloudflared(destino, descarga.corpo);
}

}  // namespace mercalo::acesso_web
