#include "lib/porta_janela.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "http/servidor.h"
#include "lib/comandos.h"
#include "web/ficheiros.h"
#include "web/respostas_web.h"

namespace mercalo {

namespace {

// Set in the environment of a restart asked through the door.
constexpr const char* kVariavelReinicio = "MERCALO_REINICIO_PORTA";

RespostaHttp json_escrito(uint16_t estado, std::string corpo) {
  RespostaHttp r;
  r.estado = estado;
  r.cabecalhos.push_back({"Content-Type", "application/json; charset=utf-8"});
  r.cabecalhos.push_back({"Cache-Control", "no-store"});
  r.corpo = std::move(corpo);
  return r;
}

RespostaHttp json(uint16_t estado, const Json& corpo) { return json_escrito(estado, json_compacto(corpo)); }

// Only pages of this computer may talk to the door: the Host and, when
// present, the Origin must name the loopback address.
bool local(const std::optional<std::string>& valor, bool com_esquema) {
  if (!valor) return com_esquema;  // a request without Host is refused; one without Origin is not a page's
  std::string_view v = *valor;
  if (com_esquema) {
    if (!v.starts_with("http://")) return false;
    v.remove_prefix(7);
  }
  auto dois_pontos = v.rfind(':');
  std::string_view host = dois_pontos == std::string_view::npos ? v : v.substr(0, dois_pontos);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Constant-time comparison of the token.
bool mesmo_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

void escrever_ficheiro_porta(const std::filesystem::path& pasta, uint16_t porta, const std::string& token) {
  auto caminho = pasta / "porta-janela.json";
  std::string conteudo = json_compacto(Json{{"porta", porta}, {"token", token}});
  ::unlink(caminho.c_str());
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw erro_msg("Não foi possível gravar " + caminho.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, conteudo.data(), conteudo.size()) == ssize_t(conteudo.size());
  ::close(fd);
  if (!ok) throw erro_msg("Não foi possível gravar " + caminho.string() + ": " + std::strerror(errno));
}

}  // namespace

PortaJanela::PortaJanela(Estado estado, uint16_t porta, std::string token, size_t ligacoes_maximas)
    : estado_(std::move(estado)), token_(token.empty() ? para_hex(bytes_aleatorios(32)) : std::move(token)) {
  // Checked on the head, before a byte of the body is read.
  auto da_maquina = [](const PedidoHttp& p) -> std::optional<RecusaHttp> {
    if (!local(p.cabecalho("Host"), false) || !local(p.cabecalho("Origin"), true))
      return RecusaHttp{403, "Acesso recusado."};
    return std::nullopt;
  };
  // The application's files are also asked for by the frame its page builds a
  // long printout in: sandboxed, so its requests say the Origin "null". They
  // are the files the network server gives any browser, and nothing a page
  // elsewhere could read; the calls stay refused to such an origin.
  auto ficheiro_da_maquina = [da_maquina](const PedidoHttp& p) -> std::optional<RecusaHttp> {
    if (p.cabecalho("Origin") == std::optional<std::string>("null"))
      return local(p.cabecalho("Host"), false) ? std::nullopt : std::optional(RecusaHttp{403, "Acesso recusado."});
    return da_maquina(p);
  };
  auto com_token = [this, da_maquina](const PedidoHttp& p) -> std::optional<RecusaHttp> {
    if (auto recusa = da_maquina(p)) return recusa;
    auto autorizacao = p.cabecalho("Authorization").value_or("");
    if (!autorizacao.starts_with("Bearer ") || !mesmo_token(autorizacao.substr(7), token_))
      return RecusaHttp{401, "Sessão da janela inválida."};
    return std::nullopt;
  };
  auto ficheiro = [](const PedidoHttp& p) {
    // The application's files go out as the network server sends them: the
    // stored brotli to a browser that takes it, the hashed assets cached.
    const std::string caminho = p.caminho();
    if (caminho.starts_with('/') && caminho.find('?') == std::string::npos) {
      const std::string nome = caminho.size() == 1 ? std::string("index.html") : caminho.substr(1);
      if (auto r = web::responder_ficheiro_encontrado(nome, p.cabecalho("Accept-Encoding").value_or(""),
                                                      web::kPoliticaJanela)) {
        if (r->estado == 200 && !cabecalho(r->cabecalhos, "Content-Security-Policy"))
          r->cabecalhos.push_back({"Content-Security-Policy", std::string(web::kPoliticaJanela)});
        return std::move(*r);
      }
    }
    auto f = web::ler_ficheiro_web(caminho);
    if (!f) return json(404, {{"erro", "Não encontrado."}});
    RespostaHttp r;
    r.estado = 200;
    r.cabecalhos.push_back({"Content-Type", f->tipo});
    r.cabecalhos.push_back({"Content-Security-Policy", std::string(web::kPoliticaJanela)});
    r.corpo = std::move(f->conteudo);
    return r;
  };
  auto rpc = [this](const PedidoHttp& p) {
    try {
      Json corpo;
      try {
        corpo = ler_json(p.corpo);
      } catch (const Erro& e) {
        if (e.tipo() != Erro::Tipo::Json) throw;  // nested too deep: its own sentence
        corpo = nullptr;
      }
      if (!corpo.is_object() || !corpo.contains("method") || !corpo["method"].is_string() ||
          !corpo.contains("params"))
        return json(400, {{"erro", "Pedido inválido: indique method e params."}});
      // The answer's text goes out as it was written: a long list's rows are never read back.
      return json_escrito(200, comando_rpc(*estado_, corpo["method"].get<std::string>(), corpo["params"]).texto());
    } catch (const Erro& e) {
      return json(400, {{"erro", e.mensagem()}});
    }
  };
  auto imprimir = [](const PedidoHttp&) { return json(200, nullptr); };  // the browser prints its own page
  auto reiniciar = [](const PedidoHttp&) {
    // The new process opens the door on the same port with the same token.
    ::setenv(kVariavelReinicio, "1", 1);
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      reiniciar_aplicacao();
    }).detach();
    return json(200, nullptr);
  };
  auto desconhecido = [](const PedidoHttp& p) {
    return json(404, {{"erro", "Comando desconhecido: " + p.caminho().substr(8)}});
  };

  OpcoesServidorHttp op;
  op.endereco = "127.0.0.1";
  op.porta = porta;
  op.ligacoes_maximas = ligacoes_maximas;
  std::vector<RotaHttp> rotas = {
      {"GET", "/*", 0, ficheiro_da_maquina, ficheiro},
      {"HEAD", "/*", 0, ficheiro_da_maquina, ficheiro},
      {"POST", "/janela/rpc", kCorpoRpcPortaJanela, com_token, rpc},
      {"POST", "/janela/imprimir", kCorpoComandoPortaJanela, com_token, imprimir},
      {"POST", "/janela/reiniciar", kCorpoComandoPortaJanela, com_token, reiniciar},
      {"POST", "/janela/*", kCorpoComandoPortaJanela, com_token, desconhecido},
  };
  servidor_ = std::make_unique<ServidorHttp>(op, std::move(rotas));
  escrever_ficheiro_porta(estado_->pasta_dados, servidor_->porta(), token_);
}

PortaJanela::~PortaJanela() = default;

uint16_t PortaJanela::porta() const { return servidor_->porta(); }

std::optional<PortaAnterior> porta_antes_do_reinicio(const std::filesystem::path& pasta_dados) {
  if (!std::getenv(kVariavelReinicio)) return std::nullopt;
  ::unsetenv(kVariavelReinicio);
  std::ifstream f(pasta_dados / "porta-janela.json", std::ios::binary);
  std::stringstream texto;
  texto << f.rdbuf();
  try {
    Json j = ler_json(texto.str());
    auto porta = inteiro_do_membro(j, "porta");
    auto token = texto_do_membro(j, "token");
    if (!porta || *porta <= 0 || *porta > 65535 || !token || token->size() != 64) return std::nullopt;
    return PortaAnterior{uint16_t(*porta), *token};
  } catch (const Erro&) {
    return std::nullopt;
  }
}

std::string PortaJanela::endereco() const {
  return "http://127.0.0.1:" + std::to_string(porta()) + "/#token=" + token_;
}

}  // namespace mercalo
