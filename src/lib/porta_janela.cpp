#include "lib/porta_janela.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "http/servidor.h"
#include "lib/comandos.h"
#include "web/ficheiros.h"

namespace mercalo {

namespace {

RespostaHttp json(uint16_t estado, const Json& corpo) {
  RespostaHttp r;
  r.estado = estado;
  r.cabecalhos.push_back({"Content-Type", "application/json; charset=utf-8"});
  r.cabecalhos.push_back({"Cache-Control", "no-store"});
  r.corpo = json_compacto(corpo);
  return r;
}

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

PortaJanela::PortaJanela(Estado estado, uint16_t porta)
    : estado_(std::move(estado)), token_(para_hex(bytes_aleatorios(32))) {
  OpcoesServidorHttp op;
  op.endereco = "127.0.0.1";
  op.porta = porta;
  servidor_ = std::make_unique<ServidorHttp>(op, [this](const PedidoHttp& p) -> RespostaHttp {
    if (!local(p.cabecalho("Host"), false) || !local(p.cabecalho("Origin"), true))
      return json(403, {{"erro", "Acesso recusado."}});
    std::string caminho = p.caminho();
    if (p.metodo == "GET" || p.metodo == "HEAD") {
      auto f = web::ler_ficheiro_web(caminho);
      if (!f) return json(404, {{"erro", "Não encontrado."}});
      RespostaHttp r;
      r.estado = 200;
      r.cabecalhos.push_back({"Content-Type", f->tipo});
      r.corpo = std::move(f->conteudo);
      return r;
    }
    if (p.metodo != "POST" || !caminho.starts_with("/janela/")) return json(404, {{"erro", "Não encontrado."}});
    auto autorizacao = p.cabecalho("Authorization").value_or("");
    if (!autorizacao.starts_with("Bearer ") || !mesmo_token(autorizacao.substr(7), token_))
      return json(401, {{"erro", "Sessão da janela inválida."}});
    std::string comando = caminho.substr(8);
    Json corpo = Json::parse(p.corpo, nullptr, false);
    if (comando == "rpc") {
      if (corpo.is_discarded() || !corpo.is_object() || !corpo.contains("method") || !corpo["method"].is_string() ||
          !corpo.contains("params"))
        return json(400, {{"erro", "Pedido inválido: indique method e params."}});
      try {
        return json(200, comando_rpc(*estado_, corpo["method"].get<std::string>(), corpo["params"]));
      } catch (const Erro& e) {
        return json(400, {{"erro", e.mensagem()}});
      }
    }
    if (comando == "imprimir") return json(200, nullptr);  // the browser prints its own page
    if (comando == "reiniciar") {
      std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reiniciar_aplicacao();
      }).detach();
      return json(200, nullptr);
    }
    return json(404, {{"erro", "Comando desconhecido: " + comando}});
  });
  escrever_ficheiro_porta(estado_->pasta_dados, servidor_->porta(), token_);
}

PortaJanela::~PortaJanela() = default;

uint16_t PortaJanela::porta() const { return servidor_->porta(); }

std::string PortaJanela::endereco() const {
  return "http://127.0.0.1:" + std::to_string(porta()) + "/#token=" + token_;
}

}  // namespace mercalo
