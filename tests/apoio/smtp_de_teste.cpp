/*
 * Gives the e-mail tests two SMTP peers. The first is a Python script written to a temporary
 * folder and run as a child process: its standard output is the only channel back, so the port,
 * the logins and the messages are all parsed from tagged lines. The port must have been read
 * before a client can connect, which is why the constructor blocks until it is printed. The second
 * plays a fixed list of replies over a raw connection and records what the client sent, under a
 * mutex shared with the reading test.
 */
#include "apoio/smtp_de_teste.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace mercalo::teste {

namespace {

// The server: prints "PORTA n" once it listens, "AUTH mech" for each good
// login and "MENSAGEM {json}" for each message, and runs until killed.
constexpr const char* kGuiaoSmtp = R"PY(
import asyncio, json, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

modo, certificado, chave, utilizador, senha, so_login = sys.argv[1:7]

class Recolha:
    async def handle_DATA(self, server, session, envelope):
        conteudo = envelope.original_content or envelope.content
        print("MENSAGEM " + json.dumps({"de": envelope.mail_from, "para": envelope.rcpt_tos,
                                        "conteudo": conteudo.decode("ascii", "replace")}), flush=True)
        return "250 Mensagem aceite para entrega"

def autenticador(server, session, envelope, mecanismo, dados):
    ok = (isinstance(dados, LoginPassword) and dados.login == utilizador.encode()
          and dados.password == senha.encode())
    if ok:
        print("AUTH " + mecanismo, flush=True)
    return AuthResult(success=ok, handled=False)

contexto = None
if modo != "NENHUMA":
    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(certificado, chave)
opcoes = dict(hostname="smtp.teste", authenticator=autenticador,
              auth_exclude_mechanism=["PLAIN"] if so_login == "1" else None)
if modo == "STARTTLS":
    opcoes.update(tls_context=contexto, require_starttls=True)
else:
    opcoes.update(auth_require_tls=False)

async def principal():
    laco = asyncio.get_running_loop()
    servidor = await laco.create_server(lambda: SMTP(Recolha(), **opcoes), "127.0.0.1", 0,
                                        ssl=contexto if modo == "SSL" else None)
    print("PORTA %d" % servidor.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()

asyncio.run(principal())
)PY";

}  // namespace

ServidorSmtpDeTeste::ServidorSmtpDeTeste(Modo modo, const std::optional<ParTls>& tls, bool so_login) {
  escrever_ficheiro(pasta_ / "servidor.py", kGuiaoSmtp);
  // Without a certificate both PEM files are empty, which is fine for Nenhuma only: in the other
  // modes the script loads them before it listens, fails, and the constructor throws.
  escrever_ficheiro(pasta_ / "certificado.pem", tls ? tls->certificado_pem : "");
  escrever_ficheiro(pasta_ / "chave.pem", tls ? tls->chave_pem : "");
  // The script compares these exact words, so a change here needs the same change in kGuiaoSmtp.
  const char* nome_modo = modo == Modo::Ssl ? "SSL" : modo == Modo::Starttls ? "STARTTLS" : "NENHUMA";
  // The six values after the script's path are unpacked by position from sys.argv[1:7], so their
  // order must match the script's. Only "1" as the last one takes PLAIN out of the offer.
  processo_ = std::make_unique<ProcessoMercalo>(
      pasta_ / "dados",
      std::vector<std::string>{(pasta_ / "servidor.py").string(), nome_modo, (pasta_ / "certificado.pem").string(),
                               (pasta_ / "chave.pem").string(), kUtilizador, kSenha, so_login ? "1" : "0"},
      std::map<std::string, std::string>{}, "/usr/bin/python3");
  // The script prints its port after the socket is listening, so a client may connect as soon as
  // this returns true.
  if (!processo_->esperar_saida("PORTA ", std::chrono::seconds(20)))
    throw std::runtime_error("o servidor SMTP de teste não arrancou: " + processo_->erros());
  const std::string saida = processo_->saida();
  // For "PORTA 40123" the number starts 6 characters after the tag, and stoi stops at the line's
  // end, so later output does no harm.
  porta_ = uint16_t(std::stoi(saida.substr(saida.find("PORTA ") + 6)));
}

// The script waits on an event that is never set, so it ends only by being killed.
ServidorSmtpDeTeste::~ServidorSmtpDeTeste() { processo_->matar(); }

// Gives the rest of each complete output line that starts with the prefix: "AUTH PLAIN" asked with
// "AUTH " gives "PLAIN". The prefix must hold no line break, so that a match ends before fim and
// the length cannot go below zero.
std::vector<std::string> ServidorSmtpDeTeste::linhas(const std::string& prefixo) const {
  std::vector<std::string> r;
  const std::string saida = processo_->saida();
  size_t i = 0;
  while (i < saida.size()) {
    size_t fim = saida.find('\n', i);
    if (fim == std::string::npos) break;  // a line still being written
    if (saida.compare(i, prefixo.size(), prefixo) == 0) r.push_back(saida.substr(i + prefixo.size(), fim - i - prefixo.size()));
    i = fim + 1;
  }
  return r;
}

// json.dumps escapes line breaks, so a whole message fits on one output line. The script decodes
// the content as ASCII, so each byte outside it arrives here as a replacement character.
std::vector<MensagemRecebida> ServidorSmtpDeTeste::mensagens() const {
  std::vector<MensagemRecebida> r;
  for (const std::string& l : linhas("MENSAGEM ")) {
    const auto j = nlohmann::json::parse(l);
    r.push_back({j["de"].get<std::string>(), j["para"].get<std::vector<std::string>>(),
                 j["conteudo"].get<std::string>()});
  }
  return r;
}

std::vector<std::string> ServidorSmtpDeTeste::autenticacoes() const { return linhas("AUTH "); }

// servidor_ is the last member, so the replies, the hook and the mutex exist before a connection
// can reach atender, and outlive the server on destruction.
SmtpGuionado::SmtpGuionado(std::vector<std::string> respostas, std::function<void()> com_mensagem)
    : respostas_(std::move(respostas)),
      com_mensagem_(std::move(com_mensagem)),
      servidor_([this](Ligacao& lig) { atender(lig); }) {}

std::vector<std::string> SmtpGuionado::recebidas() const {
  std::lock_guard<std::mutex> g(trinco_);
  return recebidas_;
}

// Each connection plays the replies from the first one again, while recebidas_ keeps growing. With
// a greeting, a 250, a 354 and a 250, it greets, reads a line, answers 250, reads a line, answers
// 354, reads the whole message and answers 250.
void SmtpGuionado::atender(Ligacao& lig) {
  // Only CR LF ends a line; a lone LF stays inside it. False means the connection gave no more
  // bytes, and the half-read line is dropped.
  auto ler_linha_guionada = [&lig](std::string& linha) {
    linha.clear();
    char c;
    while (!linha.ends_with("\r\n"))
      if (lig.ler(&c, 1) != 1) return false;
      else linha.push_back(c);
    linha.resize(linha.size() - 2);
    return true;
  };
  bool dados = false;
  for (size_t i = 0; i < respostas_.size(); ++i) {
    if (i > 0) {
      std::string linha, bloco;
      if (!ler_linha_guionada(linha)) return;
      // Dots doubled by the client are kept, as only a line that is exactly "." ends the loop. The
      // lines "oi" and "." are recorded as "oi", CR LF and ".".
      if (dados)  // the message, up to its lone "."
        while (linha != ".") {
          bloco += linha + "\r\n";
          if (!ler_linha_guionada(linha)) return;
        }
      {
        // The lock is released before com_mensagem_ runs, so a test can call recebidas() while the
        // hook holds the sender.
        std::lock_guard<std::mutex> g(trinco_);
        recebidas_.push_back(dados ? bloco + "." : linha);
      }
      if (dados && com_mensagem_) com_mensagem_();
    }
    // The client's line has already been read and recorded here, so a test can see what was sent
    // before the connection was dropped.
    if (respostas_[i].empty()) return;
    lig.escrever(respostas_[i]);
    dados = respostas_[i].starts_with("354");
  }
  esperar_fecho(lig);
}

}  // namespace mercalo::teste
