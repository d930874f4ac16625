/*
 * Carries a client workstation's calls to its server. A call resolves the address, takes the salt
 * from the cache or from a GET, derives the channel key, seals the request, posts it on a new TCP
 * connection and opens the sealed answer. The limits and the salt cache are shared between
 * threads, each behind its own mutex, and neither lock is held during network traffic. ligar_tcp
 * reports failures as FalhaLigarTcp rather than as a finished sentence, so each caller can add its
 * own wording.
 */
#include "rede/cliente_rede.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "rede/canal.h"

namespace mercalo::rede {

namespace {

struct LimitesGlobais {
  std::mutex m;
  LimitesClienteRede l;
};
LimitesGlobais& limites_globais() {
  static LimitesGlobais g;
  return g;
}

// Keyed by the text endereco_servidor gives, so the same host on two ports has two entries. A
// retry in chamar_servidor overwrites the entry with the salt it has just fetched.
struct CacheSalServidor {
  std::mutex m;
  std::map<std::string, std::string> sais;  // "host:port" → the server's salt
};
CacheSalServidor& cache_sal_servidor() {
  static CacheSalServidor c;
  return c;
}

constexpr std::string_view kErroVersaoAntiga =
    "O servidor tem uma versão antiga do Mercalo (sem rede cifrada). Actualize o servidor para a versão 1.4.2 ou "
    "superior.";
constexpr std::string_view kErroServidorGenerico = "Erro no servidor.";

// Host and port of "host:port" or "[v6]:port" (no port: none).
std::pair<std::string, std::optional<std::string>> separar_host_porta(const std::string& endereco) {
  // The brackets have to go, because getaddrinfo takes a bare IPv6 literal: "[::1]:9100" gives
  // host "::1" and port "9100". Without a closing bracket the text falls through to the split
  // below.
  if (!endereco.empty() && endereco.front() == '[') {
    auto fecho = endereco.find(']');
    if (fecho != std::string::npos) {
      std::string host = endereco.substr(1, fecho - 1);
      if (fecho + 1 < endereco.size() && endereco[fecho + 1] == ':') return {host, endereco.substr(fecho + 2)};
      return {host, std::nullopt};
    }
  }
  // Splits at the last colon, so an IPv6 address must arrive in brackets: a bare "::1" would
  // become host ":" and port "1". endereco_com_porta adds those brackets.
  auto dois_pontos = endereco.rfind(':');
  if (dois_pontos == std::string::npos) return {endereco, std::nullopt};
  return {endereco.substr(0, dois_pontos), endereco.substr(dois_pontos + 1)};
}

// Owns the getaddrinfo list and frees it on destruction, so the addrinfo nodes may be used only
// while this object lives. erro_sistema is filled only when codigo is EAI_SYSTEM.
struct ResolucaoTcp {
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> lista{nullptr, freeaddrinfo};
  int codigo = 0;  // getaddrinfo's
  int erro_sistema = 0;
};

ResolucaoTcp resolver_tcp(const std::string& endereco) {
  auto [host, porta] = separar_host_porta(endereco);
  addrinfo pistas{};
  // Both IPv4 and IPv6 addresses are wanted. Fixing the socket type keeps getaddrinfo from listing
  // the same address once for each type.
  pistas.ai_family = AF_UNSPEC;
  pistas.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  ResolucaoTcp r;
  r.codigo = getaddrinfo(host.c_str(), porta ? porta->c_str() : nullptr, &pistas, &lista);
  // EAI_SYSTEM only says that the cause is in errno, which must be copied before another call
  // overwrites it.
  if (r.codigo == EAI_SYSTEM) r.erro_sistema = errno;
  if (r.codigo == 0) r.lista.reset(lista);
  return r;
}

std::string texto_resolucao(const ResolucaoTcp& r) {
  return texto_da_resolucao(r.codigo, r.erro_sistema);
}

bool e_ipv6_completo(const std::string& texto) {
  in6_addr a{};
  return inet_pton(AF_INET6, texto.c_str(), &a) == 1;
}

// When there is no line break, fim is npos and substr takes the whole text.
std::string primeira_linha_aparada(std::string_view cabeca) {
  auto fim = cabeca.find_first_of("\r\n");
  return std::string(aparar_unicode(cabeca.substr(0, fim)));
}

}  // namespace

void definir_limites_cliente_rede(const LimitesClienteRede& l) {
  auto& g = limites_globais();
  std::lock_guard lk(g.m);
  g.l = l;
}

LimitesClienteRede limites_cliente_rede() {
  auto& g = limites_globais();
  std::lock_guard lk(g.m);
  return g.l;
}

// The limit applies to each address in turn, so a name with three addresses and a 5-second limit
// can take about 15 seconds, besides the name resolution. The flag passed to FalhaLigarTcp is true
// for the two resolution failures and false once addresses were tried.
Ligacao ligar_tcp(const std::string& endereco, std::chrono::milliseconds limite) {
  ResolucaoTcp r = resolver_tcp(endereco);
  if (r.codigo != 0) throw FalhaLigarTcp(texto_resolucao(r), true);
  if (!r.lista) throw FalhaLigarTcp("Endereço sem resolução: " + endereco, true);
  int erro = 0;
  for (const addrinfo* a = r.lista.get(); a; a = a->ai_next) {
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program this process executes.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      erro = errno;
      continue;
    }
    // Gives 0 or an error number. On success the descriptor passes to Ligacao; on failure it is
    // closed here before the next address, and erro keeps the latest cause for the final throw.
    erro = ligar_com_limite(fd, a->ai_addr, a->ai_addrlen, limite);
    if (erro == 0) {
      Ligacao lig(fd);
      lig.definir_tempos(std::chrono::seconds(60), std::chrono::seconds(30));
      return lig;
    }
    ::close(fd);
  }
  throw FalhaLigarTcp(texto_do_sistema(erro), false);
}

// With port 7799, "[::1]:9000" stays as it is, "[::1]" and "::1" both become "[::1]:7799", and
// "caixa" becomes "caixa:7799".
std::string endereco_com_porta(std::string_view endereco, uint16_t porta) {
  std::string t(aparar_unicode(endereco));
  std::string p = std::to_string(porta);
  if (!t.empty() && t.front() == '[') {
    std::string resto = t.substr(1);
    if (resto.find("]:") != std::string::npos) return t;
    while (!resto.empty() && resto.back() == ']') resto.pop_back();
    return "[" + resto + "]:" + p;
  }
  // Must come before the colon test below, which would otherwise take a bare "::1" for an address
  // that already has its port.
  if (e_ipv6_completo(t)) return "[" + t + "]:" + p;
  if (t.find(':') != std::string::npos) return t;
  return t + ":" + p;
}

// A configured port of 0 means the default one. The resolved list serves only as a check and is
// dropped; ligar_tcp resolves the returned text again when it connects.
std::string endereco_servidor(const ConfigRede& config) {
  std::string texto = endereco_com_porta(config.servidor, config.porta == 0 ? kPortaRedeOmissao : config.porta);
  ResolucaoTcp r = resolver_tcp(texto);
  if (r.codigo != 0) throw erro_msg("Endereço do servidor inválido (" + texto + "): " + texto_resolucao(r));
  if (!r.lista) throw erro_msg("Endereço do servidor inválido: " + texto);
  return texto;
}

Json ler_resposta_http(const ConfigRede& config, std::string_view metodo, std::optional<std::string_view> corpo) {
  std::string endereco = endereco_servidor(config);
  LimitesClienteRede limites = limites_cliente_rede();
  Ligacao lig;
  try {
    lig = ligar_tcp(endereco, limites.ligar);
  } catch (const FalhaLigarTcp& f) {
    throw erro_msg("Sem ligação ao servidor " + config.servidor + ": " + f.what());
  }
  // Replaces the fixed 60 and 30 seconds set by ligar_tcp with the configured limits.
  lig.definir_tempos(limites.leitura, limites.escrita);

  std::string_view dados = corpo.value_or("");
  std::string pedido = std::string(metodo) + " " + (metodo == "GET" ? "/rede/info" : "/") + " HTTP/1.1\r\n";
  pedido += "Host: " + std::string(aparar_unicode(config.servidor)) + "\r\n";
  pedido += "Content-Type: application/json; charset=utf-8\r\n";
  pedido += "Content-Length: " + std::to_string(dados.size()) + "\r\n";
  // Asking the server to close lets the loop below read to the end of the stream without
  // interpreting a length in the answer's head.
  pedido += "Connection: close\r\n\r\n";
  pedido += dados;
  try {
    lig.escrever(pedido);
  } catch (const FalhaLigacao& f) {
    throw erro_msg(std::string("Falha a falar com o servidor: ") + f.what());
  }

  // Until the server closes; an answer beyond the cap is cut off as broken
  // rather than held in memory without bound.
  std::string resposta;
  resposta.reserve(4096);
  try {
    char bloco[16384];
    // A count of 0 ends the loop. The cap is checked before the append, so resposta never grows
    // past resposta_maxima.
    while (size_t n = lig.ler(bloco, sizeof bloco)) {
      if (resposta.size() + n > limites.resposta_maxima)
        throw erro_msg("Resposta do servidor interrompida: a resposta excede " +
                       std::to_string(limites.resposta_maxima) + " bytes");
      resposta.append(bloco, n);
    }
  } catch (const FalhaLigacao& f) {
    throw erro_msg(std::string("Resposta do servidor interrompida: ") + f.what());
  }
  lig.fechar();

  // Head and body are converted together, so the position found next refers to the converted text.
  // The 4 added to it later skips the blank line's two CR LF pairs.
  std::string texto = utf8_substituido(resposta);
  auto vazio = texto.find("\r\n\r\n");
  if (vazio == std::string::npos) throw erro_msg("Resposta do servidor ilegível.");
  std::string_view corpo_resposta = aparar_unicode(std::string_view(texto).substr(vazio + 4));
  // A body that is not JSON, such as another program's HTML page, is reported by the status line,
  // for example "HTTP/1.1 404 Not Found".
  try {
    return ler_json(corpo_resposta);
  } catch (const Erro&) {
    throw erro_msg("O servidor respondeu de forma inesperada: " +
                   primeira_linha_aparada(std::string_view(texto).substr(0, vazio)));
  }
}

// The static is initialised once, even with several threads calling, so the token stays the same
// until the process ends.
const std::string& token_cliente() {
  static const std::string token = [] {
    std::string t;
    // About 91% of bytes pass the test (234 of 256), so one draw of 32 usually fills the 24
    // letters; otherwise another is made. Byte 200 gives 200 % 26 = 18, the letter "s".
    while (t.size() < 24) {
      // 234 = 9 × 26: bytes past it are drawn again so every letter is equally likely.
      for (unsigned char b : bytes_aleatorios(32))
        if (b < 234 && t.size() < 24) t += char('a' + b % 26);
    }
    return t;
  }();
  return token;
}

void esquecer_sais_servidor() {
  auto& c = cache_sal_servidor();
  std::lock_guard lk(c.m);
  c.sais.clear();
}

Json chamar_servidor(const ConfigRede& config, std::string_view metodo, const Json& params, int64_t posto,
                     const std::string& descricao_posto) {
  return chamar_servidor(config, metodo, params, [&] { return PostoDoPedido{posto, descricao_posto}; });
}

// Makes at most two attempts. Each one derives the key again and builds a new request, so nothing
// sealed under an outdated salt is sent twice.
Json chamar_servidor(const ConfigRede& config, std::string_view metodo, const Json& params,
                     const std::function<PostoDoPedido()>& posto) {
  auto& cache = cache_sal_servidor();
  for (int tentativa = 1;; ++tentativa) {
    std::string endereco = endereco_servidor(config);
    std::optional<std::string> sal;
    // Only the first attempt may use the cache. The second must fetch, or it would repeat the salt
    // that was just refused.
    if (tentativa == 1) {
      std::lock_guard lk(cache.m);
      if (auto it = cache.sais.find(endereco); it != cache.sais.end()) sal = it->second;
    }
    if (!sal) {
      Json info = ler_resposta_http(config, "GET", std::nullopt);
      // An answer without a non-empty text "sal" is taken to come from a server without the
      // enciphered channel.
      if (!info.is_object() || !info.contains("sal") || !info["sal"].is_string() ||
          info["sal"].get_ref<const std::string&>().empty())
        throw erro_msg(std::string(kErroVersaoAntiga));
      sal = info["sal"].get<std::string>();
      std::lock_guard lk(cache.m);
      cache.sais[endereco] = *sal;
    }
    std::string chave = derivar_chave_rede(aparar_unicode(config.chave), *sal);
    // A new id for each attempt: the channel's replay check would refuse one already seen, and the
    // answer is matched against it below.
    std::string id = base64url_codificar(bytes_aleatorios(16));
    PostoDoPedido quem = posto();
    Json pedido{{"token", token_cliente()}, {"posto", quem.id},           {"metodo", metodo}, {"params", params},
                {"descricao_posto", quem.descricao}, {"t", agora_ms()}, {"id", id}};
    std::string corpo = json_compacto(selar_resposta(chave, kRotuloPedidoRede, json_compacto(pedido)));
    Json resposta = ler_resposta_http(config, "POST", corpo);

    // A "c" member marks a sealed answer. Anything else is handled after this block as a plain
    // refusal.
    if (resposta.is_object() && resposta.contains("c")) {
      auto claro = abrir_pedido_cifrado(chave, kRotuloRespostaRede, resposta);
      if (!claro) throw erro_msg("Resposta do servidor ilegível (a chave de rede é diferente?).");
      Json aberta = ler_json(*claro);
      // The answer must carry this request's id, so a correctly sealed answer to another request
      // is not accepted. The type is checked before the comparison.
      if (!aberta.is_object() || !aberta.contains("id") || !aberta["id"].is_string() || aberta["id"] != id)
        throw erro_msg("A resposta do servidor não corresponde ao pedido.");
      if (aberta.contains("ok") && aberta["ok"] == true) return aberta.value("dados", Json(nullptr));
      if (aberta.contains("erro") && aberta["erro"].is_string()) throw erro_msg(aberta["erro"].get<std::string>());
      throw erro_msg(std::string(kErroServidorGenerico));
    }
    std::string erro(kErroServidorGenerico);
    if (resposta.is_object() && resposta.contains("erro") && resposta["erro"].is_string())
      erro = resposta["erro"].get<std::string>();
    // The server's salt may have changed since it was cached, so the first wrong-key refusal leads
    // to one more round. The test looks for words from kErroChaveRede: rewording that sentence
    // without changing this line would end the retry.
    if (tentativa == 1 && erro.find("Chave de rede inválida") != std::string::npos) continue;
    throw erro_msg(erro);
  }
}

}  // namespace mercalo::rede
