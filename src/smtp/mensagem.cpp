/*
 * Builds the complete text of an e-mail from the sender's parameters and the message.
 * compor_mensagem writes the headers, passing the display name and the subject through
 * cabecalho_codificado, then appends each body through parte_base64. Bodies travel as base64,
 * which has no hyphen, so they cannot contain the boundary.
 */
#include "smtp/mensagem.h"

#include <cinttypes>
#include <cstdio>
#include <random>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/relogio.h"

namespace mercalo::smtp {

namespace {

// The boundary and the Message-ID number: unpredictable from one message to
// the next, drawn from a generator of the calling thread seeded at random.
uint64_t numero_da_mensagem() {
  // The seed is drawn once per thread, its eight bytes folded into one number; later calls only
  // advance the generator.
  thread_local std::mt19937_64 gerador = [] {
    const std::string semente = bytes_aleatorios(sizeof(uint64_t));
    uint64_t s = 0;
    for (unsigned char c : semente) s = (s << 8) | c;
    return std::mt19937_64(s);
  }();
  return gerador();
}

void parte_base64(std::string& r, std::string_view tipo, std::string_view corpo) {
  r += "Content-Type: ";
  r += tipo;
  r += "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  r += base64_linhas(corpo);
  r += "\r\n";
}

}  // namespace

std::string cabecalho_codificado(std::string_view valor) {
  std::string limpo;
  limpo.reserve(valor.size());
  // Without line breaks a value cannot start a header line of its own.
  for (char c : valor)
    if (c != '\r' && c != '\n') limpo += c;
  // One byte outside printable ASCII, a tab included, encodes the whole value: "José" becomes
  // "=?UTF-8?B?Sm9zw6k=?=".
  for (unsigned char c : limpo)
    if (c < 32 || c > 126) return "=?UTF-8?B?" + base64_codificar(limpo) + "?=";
  return limpo;
}

std::string base64_linhas(std::string_view valor) {
  const std::string b = base64_codificar(valor);
  std::string r;
  // Each full 76 characters can add a two-byte CR LF: 100 characters reserve 102 and become lines
  // of 76 and 24.
  r.reserve(b.size() + b.size() / 38);
  for (size_t i = 0; i < b.size(); i += 76) {
    if (i > 0) r += "\r\n";
    r.append(b, i, 76);
  }
  return r;
}

std::string compor_mensagem(const ParametrosSmtp& p, const MensagemEmail& m) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "%" PRIx64, numero_da_mensagem());
  const std::string fronteira = std::string("mercalo-") + hex;
  const size_t arroba = p.remetente.find('@');
  const std::string dominio =
      arroba == std::string::npos ? std::string(kNomeLocal) : p.remetente.substr(arroba + 1);

  std::string para;
  for (const auto& e : m.para) para += (para.empty() ? "" : ", ") + e;
  std::string r;
  r += "From: " + cabecalho_codificado(p.nome) + " <" + p.remetente + ">\r\n";
  r += "To: " + para + "\r\n";
  r += "Subject: " + cabecalho_codificado(m.assunto) + "\r\n";
  r += "Date: " + data_rfc2822_de_ms(agora_ms()) + "\r\n";
  std::snprintf(hex, sizeof hex, "%" PRIx32, uint32_t(numero_da_mensagem()));
  r += "Message-ID: <" + std::to_string(agora_ms() / 1000) + "." + hex + "@" + dominio + ">\r\n";
  r += "MIME-Version: 1.0\r\n";
  r += "X-Mailer: Mercalo\r\n";
  // Here the part's own headers continue the message headers, and its blank line closes them.
  if (!m.html) {
    parte_base64(r, "text/plain", m.texto);
    return r;
  }
  r += "Content-Type: multipart/alternative; boundary=\"" + fronteira + "\"\r\n\r\n";
  r += "--" + fronteira + "\r\n";
  // Plain text goes first because readers of multipart/alternative prefer the last part they can
  // show.
  parte_base64(r, "text/plain", m.texto);
  r += "--" + fronteira + "\r\n";
  parte_base64(r, "text/html", *m.html);
  r += "--" + fronteira + "--\r\n";
  return r;
}

}  // namespace mercalo::smtp
