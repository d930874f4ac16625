#include "web/respostas_web.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/gzip.h"
#include "core/texto.h"
#include "rede/config_rede.h"
#include "web/ficheiros.h"
#include "web/tabela_web.h"

namespace mercalo::web {

namespace {

// The robot check of Internet sign-ins loads its script and frame from here.
constexpr std::string_view kOrigemTurnstile = "https://challenges.cloudflare.com";

std::string politica_conteudo() {
  return "default-src 'self'; script-src 'self' " + std::string(kOrigemTurnstile) + "; frame-src 'self' " +
         std::string(kOrigemTurnstile) +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
         "worker-src 'self'; manifest-src 'self'; media-src 'self' blob:; object-src 'none'; base-uri 'self'; "
         "form-action 'none'; frame-ancestors 'none'";
}

// The page a long printout is built and printed in, inside a sandboxed frame
// of the application's own page (printouts in a browser): its own script, the
// styles the page sends it, pictures of its own or written in; framed by the
// application's page and by nothing else.
constexpr std::string_view kPaginaImpressao = "impressao.html";
constexpr std::string_view kPoliticaImpressao =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self' data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'self'";

// One gzip body per file name, made once: for an embedded file while its
// entry stays the same, for a file of the folder while its bytes do.
struct GzipGuardado {
  const EntradaWeb* embutida = nullptr;
  size_t resumo = 0;
  std::string gzip;
};
struct CacheGzip {
  std::mutex m;
  std::map<std::string, GzipGuardado, std::less<>> entradas;
  std::atomic<size_t> feitos{0};
};
CacheGzip& cache_gzip() {
  static CacheGzip c;
  return c;
}

// The gzip body of a file, or none when an embedded entry does not
// decompress. Made under the lock, so each file is compressed once.
std::optional<std::string> gzip_em_cache(const std::string& nome, const FicheiroWeb& f) {
  const size_t resumo = f.embutida ? 0 : std::hash<std::string>{}(f.conteudo);
  auto& c = cache_gzip();
  std::lock_guard lk(c.m);
  auto it = c.entradas.find(nome);
  if (it != c.entradas.end() && it->second.embutida == f.embutida && it->second.resumo == resumo)
    return it->second.gzip;
  std::optional<std::string> plano;
  if (f.embutida && !(plano = descomprimir_entrada_web(*f.embutida))) return std::nullopt;
  c.feitos.fetch_add(1, std::memory_order_relaxed);
  auto& guardado = c.entradas[nome];
  guardado = {f.embutida, resumo, comprimir_gzip(plano ? *plano : f.conteudo)};
  return guardado.gzip;
}

// Whether an Accept-Encoding value takes a coding: named (or "*") with a
// weight above zero, and not refused by name.
bool aceita_codificacao(std::string_view aceita, std::string_view codificacao) {
  std::optional<bool> nomeada, qualquer;
  while (!aceita.empty()) {
    size_t virgula = aceita.find(',');
    std::string_view item = aceita.substr(0, virgula);
    aceita = virgula == std::string_view::npos ? std::string_view{} : aceita.substr(virgula + 1);
    size_t ponto_virgula = item.find(';');
    const std::string nome = minusculas_ascii(aparar(item.substr(0, ponto_virgula)));
    bool aceite = true;
    if (ponto_virgula != std::string_view::npos) {
      const std::string parametro = minusculas_ascii(aparar(item.substr(ponto_virgula + 1)));
      if (parametro.starts_with("q=")) aceite = std::strtod(parametro.c_str() + 2, nullptr) > 0;
    }
    if (nome == codificacao) nomeada = aceite;
    if (nome == "*") qualquer = aceite;
  }
  return nomeada.value_or(qualquer.value_or(false));
}

void cabecalhos_seguranca(RespostaHttp& r, bool emolduravel = false) {
  r.cabecalhos.push_back({"X-Content-Type-Options", "nosniff"});
  r.cabecalhos.push_back({"Referrer-Policy", "no-referrer"});
  r.cabecalhos.push_back({"X-Frame-Options", emolduravel ? "SAMEORIGIN" : "DENY"});
}

const RespostaHttp& nao_encontrado() {
  static const RespostaHttp r = responder_http(404, "Não encontrado", "O ficheiro pedido não existe.");
  return r;
}

}  // namespace

RespostaHttp responder_http(uint16_t estado, std::string_view titulo, std::string_view mensagem) {
  RespostaHttp r;
  r.estado = estado;
  r.cabecalhos.push_back({"Content-Type", "text/html; charset=utf-8"});
  r.cabecalhos.push_back({"Cache-Control", "no-store"});
  cabecalhos_seguranca(r);
  r.corpo = "<!doctype html><html lang=\"pt\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
            "content=\"width=device-width,initial-scale=1\"><title>Mercalo</title></head><body "
            "style=\"font-family:system-ui,sans-serif;max-width:32rem;margin:15vh auto;padding:0 "
            "1.5rem;color:#1f2937\"><h1 style=\"font-size:1.4rem\">" +
            std::string(titulo) + "</h1><p style=\"line-height:1.5\">" + std::string(mensagem) +
            "</p></body></html>";
  return r;
}

std::string_view politica_da_rede() {
  static const std::string p = politica_conteudo();
  return p;
}

std::optional<RespostaHttp> responder_ficheiro_encontrado(const std::string& nome, std::string_view aceita,
                                                          std::string_view politica) {
  auto f = procurar_ficheiro_web(nome);
  if (!f) return std::nullopt;
  // A page given for a name that is not a page is the source's fallback, not the file.
  if (f->tipo.starts_with("text/html") && !nome.ends_with(".html")) return nao_encontrado();

  std::string tipo = tipo_mime(nome).value_or(f->tipo);
  RespostaHttp r;
  r.estado = 200;
  r.cabecalhos.push_back({"Content-Type", tipo});
  r.cabecalhos.push_back({"Cache-Control", nome.starts_with("assets/") ? "public, max-age=31536000, immutable" : "no-cache"});
  const size_t tamanho = f->embutida ? f->embutida->tamanho : f->conteudo.size();
  bool compressivel = (tipo.starts_with("text/") || tipo.find("json") != std::string::npos ||
                       tipo.find("javascript") != std::string::npos || tipo.starts_with("image/svg")) &&
                      tamanho > kLimiarGzipWeb;
  // An embedded file's brotli stream goes out as it is stored; gzip comes
  // from the cache; only plain answers decompress it.
  if (f->embutida && aceita_codificacao(aceita, "br")) {
    r.corpo = std::string(f->embutida->brotli);
    r.cabecalhos.push_back({"Content-Encoding", "br"});
  } else if (compressivel && aceita_codificacao(aceita, "gzip")) {
    auto gzip = gzip_em_cache(nome, *f);
    if (!gzip) return nao_encontrado();
    r.corpo = std::move(*gzip);
    r.cabecalhos.push_back({"Content-Encoding", "gzip"});
  } else if (f->embutida) {
    auto plano = descomprimir_entrada_web(*f->embutida);
    if (!plano) return nao_encontrado();
    r.corpo = std::move(*plano);
  } else {
    r.corpo = std::move(f->conteudo);
  }
  if (f->embutida || compressivel) r.cabecalhos.push_back({"Vary", "Accept-Encoding"});
  const bool impressao = nome == kPaginaImpressao;
  if (tipo.starts_with("text/html"))
    r.cabecalhos.push_back({"Content-Security-Policy", std::string(impressao ? kPoliticaImpressao : politica)});
  if (nome == "sw.js") r.cabecalhos.push_back({"Service-Worker-Allowed", "/"});
  cabecalhos_seguranca(r, impressao);
  r.cabecalhos.push_back({"Permissions-Policy", "camera=(self), geolocation=(), microphone=()"});
  return r;
}

RespostaHttp responder_ficheiro_web(std::string_view caminho, std::string_view aceita) {
  if (!rede::config_rede().web)
    return responder_http(404, "Acesso pelo browser desligado",
                          "Este computador é um servidor Mercalo, mas o acesso pelo browser está desligado. Ligue-o "
                          "no Mercalo do servidor, em Configurações → Rede → «Permitir postos pelo browser».");
  caminho = caminho.substr(0, caminho.find_first_of("?#"));
  while (caminho.starts_with('/')) caminho.remove_prefix(1);
  if (caminho.find("..") != std::string_view::npos || caminho.find('\\') != std::string_view::npos ||
      caminho.find('\0') != std::string_view::npos || caminho.find("//") != std::string_view::npos ||
      caminho.find('%') != std::string_view::npos)
    return responder_http(400, "Pedido inválido", "Endereço inválido.");
  std::string_view ultimo = caminho.substr(caminho.rfind('/') == std::string_view::npos ? 0 : caminho.rfind('/') + 1);
  std::string nome = caminho.empty() || ultimo.find('.') == std::string_view::npos ? "index.html" : std::string(caminho);

  if (auto r = responder_ficheiro_encontrado(nome, aceita, politica_da_rede())) return std::move(*r);
  if (nome == "index.html")
    return responder_http(503, "Aplicação web indisponível",
                          "Esta instalação do Mercalo não traz a aplicação para o browser (versão de "
                          "desenvolvimento). Use a versão instalada.");
  return nao_encontrado();
}

size_t gzips_feitos() { return cache_gzip().feitos.load(std::memory_order_relaxed); }

void esvaziar_cache_gzip() {
  auto& c = cache_gzip();
  std::lock_guard lk(c.m);
  c.entradas.clear();
}

}  // namespace mercalo::web
