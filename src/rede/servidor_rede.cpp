/*
 * Answers the shop's network over HTTP: channel parameters and web files in clear, calls through
 * the enciphered channel. A call passes the failure limiter, JSON parsing, deciphering, the clock
 * check and the repeat check before executar_pedido_rede runs it. Refusals up to deciphering go
 * out in clear with their own status; later answers are sealed inside a 200. The handlers share
 * one Dados, filled before the HTTP server is created. The last part keeps a single server for the
 * process, with its port, behind a mutex.
 */
#include "rede/servidor_rede.h"

#include <mutex>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "http/servidor.h"
#include "rede/canal.h"
#include "rede/enderecos.h"
#include "rede/pedido_rede.h"
#include "web/respostas_web.h"

namespace mercalo::rede {

namespace {

constexpr size_t kAgenteMaximo = 300;
constexpr size_t kLocalMaximo = 60;

RespostaHttp linha_estado_http(uint16_t estado, const Json& valor) {
  RespostaHttp r;
  // Only these four statuses go out as they are; anything else becomes 400, so a 500 leaves as
  // 400.
  r.estado = estado == 200 || estado == 401 || estado == 429 || estado == 503 ? estado : 400;
  r.cabecalhos.push_back({"Content-Type", "application/json; charset=utf-8"});
  r.cabecalhos.push_back({"Cache-Control", "no-store"});
  r.cabecalhos.push_back({"X-Content-Type-Options", "nosniff"});
  r.corpo = json_compacto(valor);
  return r;
}

RespostaHttp recusa_rede(uint16_t estado, std::string_view erro) {
  return linha_estado_http(estado, Json{{"ok", false}, {"erro", erro}});
}

// The core's own refusals, in this server's words.
RespostaHttp recusa_do_nucleo(const RecusaNucleoHttp& r) {
  // These cases replace the text, since linha_estado_http would turn the statuses into 400 anyway.
  // Other refusals keep the core's text, and a 503 also keeps its status.
  if (r.estado == 431) return recusa_rede(400, "Cabeçalho demasiado grande.");
  if (r.estado == 413) return recusa_rede(400, "Pedido demasiado grande.");
  if (r.estado == 404 || r.estado == 405) return recusa_rede(400, "Pedido inválido.");
  return recusa_rede(r.estado, r.erro);
}

std::string cortar(std::string_view texto, size_t caracteres) {
  // The limit counts characters while substr counts bytes, so it is converted first and an
  // accented letter is not split.
  return std::string(texto.substr(0, bytes_dos_primeiros(texto, caracteres)));
}

// Who sent a request: the peer, or for the tunnel (a peer on this computer
// naming a forwarded address) that address.
struct Origem {
  std::string endereco;
  bool pela_internet = false;
};

Origem origem_do_pedido(const PedidoHttp& p) {
  auto valor = p.cabecalho("cf-connecting-ip");
  auto encaminhado = valor ? ler_ip(*valor) : std::nullopt;
  if (encaminhado && ip_de_loopback(p.endereco_remoto)) return {*encaminhado, true};
  return {p.endereco_remoto, false};
}

std::string local_do_pedido(const PedidoHttp& p, bool pela_internet) {
  if (!pela_internet) return "Rede da loja";
  std::string local;
  for (const char* nome : {"cf-ipcity", "cf-region", "cf-ipcountry"}) {
    auto v = p.cabecalho(nome);
    if (!v) continue;
    std::string parte = cortar(*v, kLocalMaximo);
    // XX and T1 are Cloudflare's country codes for an unknown country and for Tor, so they name no
    // place. City "Luanda" with country "XX" gives "Luanda"; when all parts are skipped the result
    // is "Internet".
    if (parte.empty() || parte == "XX" || parte == "T1") continue;
    if (!local.empty()) local += ", ";
    local += parte;
  }
  return local.empty() ? "Internet" : local;
}

bool contem_texto(const std::optional<std::string>& v, std::string_view parte) {
  return v && v->find(parte) != std::string::npos;
}

}  // namespace

struct ServidorRede::Dados {
  Estado estado;
  std::string sal;
  std::string chave;  // the channel key

  // Sent in clear because a client needs the salt to derive the channel key before it can encipher
  // anything. The salt is fixed when the server is built, while the web setting is read at each
  // request.
  RespostaHttp informacao() const {
    return linha_estado_http(200, Json{{"ok", true},
                                       {"app", "doruna"},
                                       {"versao", kVersaoRede},
                                       {"protocolo", 2},
                                       {"sal", sal},
                                       {"web", config_rede().web}});
  }

  // The HTTP status is 200 even for a failed call; the failure is told only inside the sealed
  // body.
  RespostaHttp selado(RespostaJson resposta) const {
    return linha_estado_http(200, selar_resposta(chave, kRotuloRespostaRede, std::move(resposta).texto()));
  }

  RespostaHttp chamada(const PedidoHttp& p) const {
    Origem origem = origem_do_pedido(p);
    // Tested again although the POST routes test it on the head: the address may have become
    // blocked while this body was being read.
    if (falhas_chave().bloqueado(origem.endereco)) return recusa_rede(429, kErroBloqueioRede);
    Json corpo;
    try {
      corpo = ler_json(p.corpo);
    } catch (const Erro& e) {
      return recusa_rede(400, "Pedido inválido: " + (e.tipo() == Erro::Tipo::Json ? e.causa() : e.mensagem()));
    }
    // An older client is recognised before deciphering is tried, so its requests get the advice to
    // update and add no key failure to its address.
    if (corpo.is_object() && corpo.contains("chave"))
      return recusa_rede(400, "Este posto tem uma versão antiga do Mercalo. Actualize-o para a versão " +
                                  std::string(kVersaoRede) + " (a do servidor) para voltar a trabalhar em rede.");
    // A body that does not open counts as a wrong key against the origin address, which is what
    // leads to the 429 above.
    auto claro = abrir_pedido_cifrado(chave, kRotuloPedidoRede, corpo);
    if (!claro) {
      falhas_chave().registar_falha(origem.endereco);
      return recusa_rede(401, kErroChaveRede);
    }
    Pedido pedido;
    try {
      // The body has opened, so the sender holds the key and can read sealed answers from here on.
      // A request that fails to decode is answered without an id, as none was obtained.
      pedido = decodificar_pedido(*claro);
    } catch (const Erro& e) {
      return selado(Json{{"ok", false},
                         {"erro", "Pedido inválido: " + (e.tipo() == Erro::Tipo::Json ? e.causa() : e.mensagem())}});
    }
    if (auto recusa = recusa_relogio(pedido.t)) return selado(Json{{"ok", false}, {"id", pedido.id}, {"erro", *recusa}});
    if (pedido_repetido(pedido.id)) return selado(Json{{"ok", false}, {"id", pedido.id}, {"erro", kErroPedidoRepetido}});
    std::optional<std::string> agente;
    if (auto a = p.cabecalho("user-agent")) agente = cortar(*a, kAgenteMaximo);
    return selado(executar_pedido_rede(*estado, pedido, origem.endereco, origem.pela_internet, agente,
                                       local_do_pedido(p, origem.pela_internet)));
  }

  RespostaHttp ficheiro(const PedidoHttp& p) const {
    std::string caminho = p.caminho();
    // A browser asking for "/" accepts text/html and gets the page; a program that does not name
    // it gets the channel parameters.
    if (caminho == "/" && !contem_texto(p.cabecalho("accept"), "text/html")) return informacao();
    return web::responder_ficheiro_web(caminho, p.cabecalho("accept-encoding").value_or(""));
  }
};

ServidorRede::ServidorRede(Estado estado, const ConfigRede& config, OpcoesServidorRede opcoes)
    : dados_(std::make_shared<Dados>()) {
  dados_->estado = std::move(estado);
  dados_->sal = config.sal;
  // The key is trimmed here as in the length check of iniciar_servidor_rede, so spaces around it
  // do not change the channel key.
  dados_->chave = derivar_chave_rede(aparar_unicode(config.chave), config.sal);
  // The handlers hold their own shared pointer, so Dados lasts as long as any of them does.
  auto d = dados_;
  auto info = [d](const PedidoHttp&) { return d->informacao(); };
  auto ficheiro = [d](const PedidoHttp& p) { return d->ficheiro(p); };
  auto chamada = [d](const PedidoHttp& p) { return d->chamada(p); };
  // The limiter's block is answered on the head, before the body is read.
  auto sem_bloqueio = [](const PedidoHttp& p) -> std::optional<RecusaHttp> {
    if (falhas_chave().bloqueado(origem_do_pedido(p).endereco)) return RecusaHttp{429, std::string(kErroBloqueioRede)};
    return std::nullopt;
  };
  auto invalido = [](const PedidoHttp&) { return recusa_rede(400, "Pedido inválido."); };

  OpcoesServidorHttp op;
  op.endereco = opcoes.endereco;
  op.porta = opcoes.porta;
  op.fios = opcoes.fios;
  op.trabalhadores = opcoes.trabalhadores;
  op.ligacoes_maximas = opcoes.ligacoes_maximas;
  op.ligacoes_por_endereco = kLigacoesRedePorEndereco;
  op.prazos.cabeca = op.prazos.corpo = op.prazos.escrita = std::chrono::seconds(30);
  op.recusa = recusa_do_nucleo;
  // Both POST paths run the same call handler with the same limits, and the last row gives the
  // remaining requests a 400 in this server's JSON form.
  std::vector<RotaHttp> rotas = {
      {"GET", "/rede/info", 0, {}, info},
      {"HEAD", "/rede/info", 0, {}, info},
      {"GET", "/*", 0, {}, ficheiro},
      {"HEAD", "/*", 0, {}, ficheiro},
      {"POST", "/rpc", kCorpoRedeMaximo, sem_bloqueio, chamada},
      {"POST", "/", kCorpoRedeMaximo, sem_bloqueio, chamada},
      {"", "*", kCorpoRedeMaximo, {}, invalido},
  };
  http_ = std::make_unique<ServidorHttp>(op, std::move(rotas));
}

ServidorRede::~ServidorRede() = default;

uint16_t ServidorRede::porta() const { return http_->porta(); }

void ServidorRede::parar() { http_->parar(); }

namespace {
// The mutex guards both fields, which change together; port 0 means closed and is what
// iniciar_servidor_rede tests.
struct ServidorDoProcesso {
  std::mutex m;
  std::unique_ptr<ServidorRede> servidor;
  uint16_t porta = 0;
};
ServidorDoProcesso& servidor_do_processo() {
  static auto* s = new ServidorDoProcesso;  // lives until the process ends
  return *s;
}
}  // namespace

uint16_t porta_servida() {
  auto& s = servidor_do_processo();
  std::lock_guard lk(s.m);
  return s.porta;
}

void fechar_servidor_rede() {
  auto& s = servidor_do_processo();
  std::unique_ptr<ServidorRede> servidor;
  {
    std::lock_guard lk(s.m);
    servidor = std::move(s.servidor);
    s.porta = 0;
  }
  // Stopped after the lock is released, so porta_servida does not wait for the shutdown and
  // already gives 0.
  if (servidor) servidor->parar();
}

uint16_t iniciar_servidor_rede(Estado estado, ConfigRede config) {
  // Counts characters after trimming: " abc12 " has 5 and is refused.
  if (contar_caracteres(aparar_unicode(config.chave)) < 6)
    throw erro_msg("Defina uma chave de rede com pelo menos 6 caracteres antes de abrir o servidor.");
  auto& s = servidor_do_processo();
  std::lock_guard lk(s.m);
  if (s.porta != 0) {
    // The running server keeps the key and salt it started with; those in this config are not
    // applied.
    if (s.porta == config.porta) return s.porta;
    throw erro_msg("O servidor já está a servir na porta " + std::to_string(s.porta) +
                   ". Feche e reabra a aplicação para mudar de porta.");
  }
  bool sal_novo = aparar_unicode(config.sal).empty();
  // Must come before the server is built, because its constructor derives the channel key from the
  // salt.
  if (sal_novo) config.sal = base64_codificar(bytes_aleatorios(16));
  std::unique_ptr<ServidorRede> servidor;
  try {
    // "::" takes IPv6 and IPv4 together. If it cannot be opened, as on a computer without IPv6,
    // IPv4 alone is tried, and only the second failure is reported.
    servidor = std::make_unique<ServidorRede>(estado, config, OpcoesServidorRede{"::", config.porta});
  } catch (const Erro&) {
    try {
      servidor = std::make_unique<ServidorRede>(estado, config, OpcoesServidorRede{"0.0.0.0", config.porta});
    } catch (const Erro& e) {
      // The core names the address; this sentence names the port and the cause.
      std::string causa = e.mensagem().substr(e.mensagem().rfind(": ") + 2);
      throw erro_msg("Não foi possível abrir a porta " + std::to_string(config.porta) + ": " + causa +
                     ". Escolha outra porta ou autorize a aplicação na firewall.");
    }
  }
  // Saved only once the port is open, so a failed opening leaves no new salt in the settings. On a
  // throw here s.porta is still 0, and a later call can try again.
  if (sal_novo) guardar_config_rede(estado->pasta_dados, config);  // a failure closes the server
  instalar_config_rede(config);
  s.servidor = std::move(servidor);
  s.porta = config.porta;
  return s.porta;
}

}  // namespace mercalo::rede
