// Fetching the tunnel client: the release of the pinned version is read from
// the code-hosting service's release feed, the file for this machine is
// downloaded, checked against the SHA-256 digest published with it, and only
// then written, executable by its owner alone, under its final name.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace mercalo::acesso_web {

// The release file for this machine's architecture.
#if defined(__x86_64__)
inline constexpr std::string_view kFicheiroCloudflared = "cloudflared-linux-amd64";
#elif defined(__aarch64__)
inline constexpr std::string_view kFicheiroCloudflared = "cloudflared-linux-arm64";
#else
// Other architectures have no file here: no release lists this name, so the
// supervisor says the file is missing and keeps waiting.
inline constexpr std::string_view kFicheiroCloudflared = "cloudflared-linux-arquitectura-desconhecida";
#endif

// What the release publishes for this machine's file.
struct FicheiroPublicado {
  std::string resumo;  // 64 lower-case hexadecimal digits
  std::string url;
};

// Reads the release feed's answer: the first object of "assets" named
// kFicheiroCloudflared; its "digest" must be "sha256:" and 64 hexadecimal
// digits (of either case) and its "browser_download_url" must begin with
// `prefixo_descarga`. Failures: "Resposta inesperada do GitHub ao procurar o
// cloudflared." (not JSON) and "A release {} do cloudflared não tem o
// ficheiro {} com resumo." (the tag, the file name).
FicheiroPublicado ler_release_cloudflared(std::string_view corpo, std::string_view prefixo_descarga);

// Fetches the tunnel client of the pinned version into `destino` (the local
// file) through the program's HTTP client, with its proxy settings. The
// feed and the download area are kApiGithub and kSiteGithub, or both the
// address in MERCALO_GITHUB_URL when set and not blank (the tests' fake);
// each is reached only by https, or by plain http to a loopback address.
// Nothing is left under `destino` unless the digest matched. Failures: an
// Erro with the sentence the supervisor shows.
void obter_cloudflared(const std::filesystem::path& destino);

}  // namespace mercalo::acesso_web
