/*
 * Sends one email over SMTP, from connecting to QUIT. sessao_smtp drives the dialogue in strict
 * turns: comando_smtp writes a line, reads the full reply and throws unless its code is among
 * those accepted, so a refusal at one step stops the later ones. Replies come through LigacaoSmtp,
 * which buffers the connection and hands out lines. The capabilities from EHLO decide whether
 * STARTTLS can go ahead and which login is used. executar_envio_smtp runs the session away from
 * the caller through TrabalhoBloqueante, and failures surface as Erro with a text for the user.
 */
#include "smtp/cliente.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "core/base64.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "http/mensagem.h"
#include "rede/cliente_rede.h"
#include "smtp/enderecos.h"

namespace mercalo::smtp {

namespace {

// This is the size of one read, not a limit on a line: ler_linha joins as many reads as a line
// needs.
constexpr size_t kBufferSmtp = 8192;
constexpr std::string_view kPassoEhlo = "Apresentação (EHLO)";
constexpr std::string_view kPassoAutenticacao = "Autenticação";
constexpr std::string_view kPassoEnvio = "Envio da mensagem";
constexpr std::string_view kConfirmeSenha =
    ". Confirme o utilizador e a senha (no Gmail e no Outlook use uma «senha de aplicação»).";

// Strips spaces and the characters from tab to carriage return, which covers the CRLF that ends a
// reply line.
std::string_view sem_espacos_finais(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

// The lines of a reply's text.
std::vector<std::string_view> linhas_de(std::string_view texto) {
  std::vector<std::string_view> r;
  size_t inicio = 0;
  // The test is <= so that the piece after the last newline is kept: "a\nb" gives two lines, and
  // an empty text gives one empty line.
  while (inicio <= texto.size()) {
    size_t fim = texto.find('\n', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    r.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return r;
}

// A credential line of authentication: its failure, whatever it is, asks the
// user to check the account.
void credencial_smtp(LigacaoSmtp& l, std::string_view comando, uint16_t aceite) {
  try {
    comando_smtp(l, comando, {aceite}, kPassoAutenticacao);
  } catch (const Erro& e) {
    // The server's own answer stays in front, with the hint added after it.
    throw erro_msg(e.mensagem() + std::string(kConfirmeSenha));
  }
}

// Prefers AUTH PLAIN, which sends user and password in one line, and falls back to AUTH LOGIN,
// which sends them one after the other. Code 334 asks for the next piece and 235 closes a login
// that worked.
void autenticar_smtp(LigacaoSmtp& l, const ParametrosSmtp& p, std::string_view capacidades) {
  if (autenticacao_plain(capacidades)) {
    std::string credenciais;
    // The zero bytes are appended as characters, because a "\0" literal would be read as an empty
    // string. They mark where user and password begin.
    credenciais += '\0';
    credenciais += p.utilizador;
    credenciais += '\0';
    credenciais += p.senha;
    credencial_smtp(l, "AUTH PLAIN " + base64_codificar(credenciais), 235);
    return;
  }
  // This line carries no credential, so its refusal does not bring the hint about the password.
  comando_smtp(l, "AUTH LOGIN", {334}, kPassoAutenticacao);
  credencial_smtp(l, base64_codificar(p.utilizador), 334);
  credencial_smtp(l, base64_codificar(p.senha), 235);
}

// Each resolved address of the server in turn, within the limit.
Ligacao ligar_ao_servidor(const ParametrosSmtp& p, std::chrono::milliseconds limite) {
  try {
    return rede::ligar_tcp(rede::endereco_com_porta(p.servidor, p.porta), limite);
  } catch (const rede::FalhaLigarTcp& f) {
    // A name that cannot be resolved and a server that cannot be reached get different texts,
    // since the user corrects them differently.
    if (f.resolucao) throw erro_msg("Não foi possível encontrar o servidor de email " + p.servidor + ": " + f.what());
    throw erro_msg("Sem ligação ao servidor de email " + p.servidor + ":" + std::to_string(p.porta) + ": " + f.what());
  }
}

}  // namespace

LigacaoSmtp::LigacaoSmtp(Ligacao& fluxo, std::string servidor)
    : fluxo_(fluxo), servidor_(std::move(servidor)), buffer_(kBufferSmtp) {}

// Returns a line with its newline still on it. At the end of the connection it returns whatever
// was gathered, so an empty string can only mean that the server closed with nothing pending.
// Bytes after the newline stay in the buffer for the next call: two lines arriving together cost
// one read.
std::string LigacaoSmtp::ler_linha() {
  std::string linha;
  while (true) {
    if (inicio_ < fim_) {
      const char* a = buffer_.data() + inicio_;
      const char* b = buffer_.data() + fim_;
      const char* nl = std::find(a, b, '\n');
      if (nl != b) {
        linha.append(a, nl + 1);
        inicio_ += size_t(nl + 1 - a);
        return linha;
      }
      linha.append(a, b);
    }
    // The buffered rest is already in linha, so the buffer can be filled again from its start.
    inicio_ = fim_ = 0;
    try {
      fim_ = fluxo_.ler(buffer_.data(), buffer_.size());
    } catch (const FalhaLigacao& f) {
      throw erro_msg("O servidor de email " + servidor_ + " não respondeu: " + f.what());
    }
    if (fim_ == 0) return linha;
  }
}

// Reads one whole reply, which may span several lines. "250-SIZE" followed by "250 HELP" gives
// code 250 and the text "SIZE\nHELP": a hyphen after the code announces another line, and anything
// else ends the reply.
RespostaSmtp ler_resposta_smtp(LigacaoSmtp& l) {
  RespostaSmtp r;
  std::string texto;
  while (true) {
    const std::string bruta = l.ler_linha();
    if (bruta.empty()) throw erro_msg("O servidor de email " + l.servidor() + " fechou a ligação.");
    if (!utf8_valido(bruta))
      throw erro_msg("O servidor de email " + l.servidor() + " não respondeu: a resposta não é texto UTF-8");
    const std::string_view linha = sem_espacos_finais(bruta);
    // The three digits are checked before the arithmetic below relies on them.
    if (linha.size() < 3 || !so_digitos(linha.substr(0, 3)))
      throw erro_msg("Resposta inválida do servidor de email: " + std::string(linha));
    // Each line overwrites the code, so the last line's code is the one returned.
    r.codigo = uint16_t((linha[0] - '0') * 100 + (linha[1] - '0') * 10 + (linha[2] - '0'));
    bool continua = false;
    if (linha.size() > 3) {
      // The separator is skipped as a whole character, so a multi-byte one is not cut in half. A
      // bare "250" skips this step and adds an empty line.
      size_t n = 1;
      ler_caracter_utf8(linha, 3, n);
      continua = linha[3] == '-';
      texto.append(linha.substr(std::min(linha.size(), 3 + n)));
    }
    texto += '\n';
    if (!continua) break;
  }
  r.texto = std::string(sem_espacos_finais(texto));
  return r;
}

// The command and its CRLF go out in one write. The message body passes through here too, and this
// CRLF completes its closing dot line.
void escrever_comando_smtp(LigacaoSmtp& l, std::string_view comando) {
  std::string linha;
  linha.reserve(comando.size() + 2);
  linha.append(comando);
  linha += "\r\n";
  try {
    l.fluxo().escrever(linha);
  } catch (const FalhaLigacao& f) {
    throw erro_msg(std::string("Falha ao enviar para o servidor de email: ") + f.what());
  }
}

// Returns the reply's text, which for EHLO is the list of capabilities. The error is built from
// the step and the reply and leaves the command out, as that may be an encoded password.
std::string comando_smtp(LigacaoSmtp& l, std::string_view comando, std::initializer_list<uint16_t> aceites,
                         std::string_view passo) {
  escrever_comando_smtp(l, comando);
  RespostaSmtp r = ler_resposta_smtp(l);
  if (std::find(aceites.begin(), aceites.end(), r.codigo) == aceites.end())
    throw erro_msg(std::string(passo) + ": o servidor de email respondeu " + std::to_string(r.codigo) + " " +
                   r.texto);
  return std::move(r.texto);
}

void ligar_tls(const std::string& servidor, Ligacao& ligacao) {
  try {
    ligacao.tls_cliente(servidor);
  } catch (const FalhaLigacao& f) {
    throw erro_msg("Ligação segura ao servidor de email " + servidor + " falhou: " + f.what());
  }
}

// The whole line must match, in either case; a longer word that merely begins with STARTTLS does
// not count.
bool oferece_starttls(std::string_view capacidades) {
  for (std::string_view linha : linhas_de(capacidades))
    if (iguais_sem_caixa(aparar(linha), "STARTTLS")) return true;
  return false;
}

// Answers false only when the first AUTH line offers LOGIN without PLAIN. "AUTH LOGIN" gives
// false, "AUTH LOGIN PLAIN" gives true, and a server that lists no AUTH line at all is tried with
// PLAIN.
bool autenticacao_plain(std::string_view capacidades) {
  std::string auth;
  for (std::string_view linha : linhas_de(capacidades)) {
    std::string m = maiusculas_ascii(linha);
    if (m.starts_with("AUTH")) {
      auth = std::move(m);
      break;
    }
  }
  const auto p = palavras(auth);
  const bool plain = std::find(p.begin(), p.end(), "PLAIN") != p.end();
  const bool login = std::find(p.begin(), p.end(), "LOGIN") != p.end();
  return plain || !login;
}

// Prepares the body for DATA, where a line holding a single dot ends the message. A line that
// begins with a dot gets a second one, so ".a\r\nb\r\n" becomes "..a\r\nb\r\n.".
std::string dados_transparentes(std::string_view mensagem) {
  std::string r;
  r.reserve(mensagem.size() + mensagem.size() / 64 + 8);
  size_t inicio = 0;
  while (inicio <= mensagem.size()) {
    size_t fim = mensagem.find("\r\n", inicio);
    if (fim == std::string_view::npos) fim = mensagem.size();
    const std::string_view linha = mensagem.substr(inicio, fim - inicio);
    if (linha.starts_with('.')) r += '.';
    r.append(linha);
    r += "\r\n";
    inicio = fim + 2;
  }
  while (r.ends_with("\r\n")) r.resize(r.size() - 2);
  // Trailing line breaks were dropped above so that exactly one stands before the closing dot. The
  // CRLF after the dot is left to escrever_comando_smtp.
  r += "\r\n.";
  return r;
}

std::string sessao_smtp(const ParametrosSmtp& p, const MensagemEmail& m, const TemposSmtp& tempos) {
  if (m.para.empty()) throw erro_msg("Indique o endereço de email do destinatário.");
  if (!validar_email(p.remetente)) throw erro_msg("Configure o email do remetente (Configurações › Email).");

  // The deadline is fixed before connecting, so time spent there is taken from the session's
  // total. The read and write limits below apply within it.
  const auto prazo = std::chrono::steady_clock::now() + tempos.total;
  Ligacao fluxo = ligar_ao_servidor(p, std::min(tempos.ligacao, tempos.total));
  fluxo.definir_tempos(tempos.leitura, tempos.escrita);
  fluxo.definir_prazo(prazo);
  // With Ssl the handshake comes before the greeting; with Starttls the talk begins in plain text
  // and is upgraded further down.
  if (p.seguranca == SegurancaEmail::Ssl) ligar_tls(p.servidor, fluxo);

  std::optional<LigacaoSmtp> l;
  l.emplace(fluxo, p.servidor);
  // The server speaks first, so the greeting is read without sending a command.
  const RespostaSmtp saudacao = ler_resposta_smtp(*l);
  if (saudacao.codigo != 220)
    throw erro_msg("O servidor de email recusou a ligação: " + std::to_string(saudacao.codigo) + " " +
                   saudacao.texto);
  const std::string ehlo = "EHLO " + std::string(kNomeLocal);
  std::string capacidades = comando_smtp(*l, ehlo, {250}, kPassoEhlo);

  if (p.seguranca == SegurancaEmail::Starttls) {
    if (!oferece_starttls(capacidades))
      throw erro_msg("O servidor de email não aceita STARTTLS: escolha SSL/TLS (porta 465).");
    comando_smtp(*l, "STARTTLS", {220}, "Início da ligação segura (STARTTLS)");
    // Whatever the server sent past its 220 goes with the plain reader.
    l.reset();
    ligar_tls(p.servidor, fluxo);
    // A new reader starts with an empty buffer on the encrypted connection. EHLO is repeated
    // because the server may offer other capabilities after TLS, and the login below must follow
    // the new list.
    l.emplace(fluxo, p.servidor);
    capacidades = comando_smtp(*l, ehlo, {250}, kPassoEhlo);
  }

  // An empty user means a server that takes mail without a login.
  if (!p.utilizador.empty()) autenticar_smtp(*l, p, capacidades);
  comando_smtp(*l, "MAIL FROM:<" + p.remetente + ">", {250}, "Remetente");
  // Copies are announced just like the main recipients. One refused address throws before DATA, so
  // the message then goes to nobody.
  for (const auto* lista : {&m.para, &m.copia})
    for (const std::string& destinatario : *lista)
      comando_smtp(*l, "RCPT TO:<" + destinatario + ">", {250, 251}, "Destinatário " + destinatario);
  comando_smtp(*l, "DATA", {354}, kPassoEnvio);
  // The 250 after the body is the server's acceptance of the message; its text is what the caller
  // gets back.
  std::string resposta = comando_smtp(*l, dados_transparentes(compor_mensagem(p, m)), {250}, kPassoEnvio);
  try {
    escrever_comando_smtp(*l, "QUIT");
  } catch (const Erro&) {
    // The message is delivered; a goodbye that cannot be written changes nothing.
  }
  return resposta;
}

// Parameters and message are moved into the task and the limits are copied, so the work does not
// lean on the caller's variables.
std::string executar_envio_smtp(TrabalhoBloqueante& bloqueante, ParametrosSmtp parametros, MensagemEmail mensagem,
                                const TemposSmtp& tempos) {
  try {
    return bloqueante.correr_fora(ServicoExterno::Email, [p = std::move(parametros), m = std::move(mensagem), tempos] {
      return sessao_smtp(p, m, tempos);
    });
  } catch (const Erro&) {
    // This clause stands first so that an Erro keeps its own text and type; other standard
    // exceptions are turned into an Erro below.
    throw;
  } catch (const std::exception& e) {
    throw erro_msg(e.what());
  }
}

}  // namespace mercalo::smtp
