#include "web/respostas_web.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/gzip.h"
#include "rede/config_rede.h"
#include "web/ficheiros.h"

namespace mercalo::web {

namespace {

// The robot check of Internet sign-ins loads its script and frame from here.
constexpr std::string_view kOrigemTurnstile = "https://challenges.cloudflare.com";

std::string politica_conteudo() {
  return "default-src 'self'; script-src 'self' " + std::string(kOrigemTurnstile) + "; frame-src " +
         std::string(kOrigemTurnstile) +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
         "worker-src 'self'; manifest-src 'self'; media-src 'self' blob:; object-src 'none'; base-uri 'self'; "
         "form-action 'none'; frame-ancestors 'none'";
}

// One compressed body per file name, for the content it was made from.
struct CacheGzip {
  std::mutex m;
  std::map<std::string, std::pair<size_t, std::string>, std::less<>> entradas;  // name → (hash, gzip)
};
CacheGzip& cache_gzip() {
  static CacheGzip c;
  return c;
}

std::string gzip_em_cache(const std::string& nome, const std::string& bytes) {
  size_t resumo = std::hash<std::string>{}(bytes);
  auto& c = cache_gzip();
  {
    std::lock_guard lk(c.m);
    auto it = c.entradas.find(nome);
    if (it != c.entradas.end() && it->second.first == resumo) return it->second.second;
  }
  std::string comprimido = comprimir_gzip(bytes);
  std::lock_guard lk(c.m);
  c.entradas[nome] = {resumo, comprimido};
  return comprimido;
}

void cabecalhos_seguranca(RespostaHttp& r) {
  r.cabecalhos.push_back({"X-Content-Type-Options", "nosniff"});
  r.cabecalhos.push_back({"Referrer-Policy", "no-referrer"});
  r.cabecalhos.push_back({"X-Frame-Options", "DENY"});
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

RespostaHttp responder_ficheiro_web(std::string_view caminho, bool gzip) {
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

  auto f = servir_ficheiro_web(nome);
  if (!f) {
    if (nome == "index.html")
      return responder_http(503, "Aplicação web indisponível",
                            "Esta instalação do Mercalo não traz a aplicação para o browser (versão de "
                            "desenvolvimento). Use a versão instalada.");
    return nao_encontrado();
  }
  // A page given for a name that is not a page is the source's fallback, not the file.
  if (f->tipo.starts_with("text/html") && !nome.ends_with(".html")) return nao_encontrado();

  std::string tipo = tipo_mime(nome).value_or(f->tipo);
  RespostaHttp r;
  r.estado = 200;
  r.cabecalhos.push_back({"Content-Type", tipo});
  r.cabecalhos.push_back({"Cache-Control", nome.starts_with("assets/") ? "public, max-age=31536000, immutable" : "no-cache"});
  bool compressivel = tipo.starts_with("text/") || tipo.find("json") != std::string::npos ||
                      tipo.find("javascript") != std::string::npos || tipo.starts_with("image/svg");
  if (gzip && compressivel && f->conteudo.size() > kLimiarGzipWeb) {
    r.corpo = gzip_em_cache(nome, f->conteudo);
    r.cabecalhos.push_back({"Content-Encoding", "gzip"});
    r.cabecalhos.push_back({"Vary", "Accept-Encoding"});
  } else {
    r.corpo = std::move(f->conteudo);
  }
  if (tipo.starts_with("text/html")) r.cabecalhos.push_back({"Content-Security-Policy", politica_conteudo()});
  if (nome == "sw.js") r.cabecalhos.push_back({"Service-Worker-Allowed", "/"});
  cabecalhos_seguranca(r);
  r.cabecalhos.push_back({"Permissions-Policy", "camera=(self), geolocation=(), microphone=()"});
  return r;
}

void esvaziar_cache_gzip() {
  auto& c = cache_gzip();
  std::lock_guard lk(c.m);
  c.entradas.clear();
}

}  // namespace mercalo::web
