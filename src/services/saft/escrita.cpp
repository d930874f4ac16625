/*
 * Turns calls for lines and elements either into indented XML text or into entries of a summary,
 * depending on which constructor was used, so the same export code can serve both. For a stream,
 * text gathers in a block that is written out when it passes a threshold, and `terminar` must be
 * called at the end to write the rest. The functions after the class format single values into the
 * forms the file accepts.
 */
#include "services/saft/escrita.h"

#include <cstdio>
#include <set>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "services/saft/resumo.h"

namespace mercalo::saft {

namespace {
constexpr size_t kBlocoSaft = 256 * 1024;
}

// The extra 4096 bytes leave room for the piece that crosses the threshold, since the size is
// checked only after appending.
EscritaSaft::EscritaSaft(std::ostream& destino) : destino_(&destino) { bloco_.reserve(kBlocoSaft + 4096); }

EscritaSaft::EscritaSaft(ResumoSaft& resumo) : resumo_(&resumo) {}

EscritaSaft::~EscritaSaft() = default;

void EscritaSaft::despejar() {
  if (bloco_.empty()) return;
  destino_->write(bloco_.data(), std::streamsize(bloco_.size()));
  // Bytes are counted after this check, so a block that failed is not included.
  if (!*destino_) throw erro_msg("Não foi possível escrever o ficheiro SAF-T.");
  bytes_ += bloco_.size();
  bloco_.clear();
}

// The literal is not escaped: it must be ready markup, never text from data.
void EscritaSaft::linha(int indent, std::string_view literal) {
  if (resumo_) return resumo_->estrutura(literal);
  bloco_.append(size_t(indent), ' ');
  bloco_ += literal;
  bloco_ += '\n';
  if (bloco_.size() >= kBlocoSaft) despejar();
}

void EscritaSaft::elemento(int indent, std::string_view tag, std::string_view valor, size_t maximo) {
  // The cut comes before escaping, so it cannot split an entity; 0 means no limit.
  if (maximo > 0) valor = valor.substr(0, bytes_dos_primeiros(valor, maximo));
  if (resumo_) return resumo_->elemento(tag, valor);
  bloco_.append(size_t(indent), ' ');
  bloco_ += '<';
  bloco_ += tag;
  bloco_ += '>';
  // Runs of ordinary bytes are copied whole; only the five predefined
  // entities and control characters are looked at one by one.
  size_t inicio = 0;
  for (size_t i = 0; i < valor.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(valor[i]);
    if (c >= 32 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') continue;
    // Tab and newline are kept; a carriage return is dropped with the other control characters.
    if (c < 32 && (c == '\t' || c == '\n')) continue;
    // For "A&B" this copies "A" and then adds the entity; the "B" is copied after the loop.
    bloco_.append(valor.substr(inicio, i - inicio));
    inicio = i + 1;
    switch (c) {
      case '&': bloco_ += "&amp;"; break;
      case '<': bloco_ += "&lt;"; break;
      case '>': bloco_ += "&gt;"; break;
      case '"': bloco_ += "&quot;"; break;
      case '\'': bloco_ += "&apos;"; break;
      default: break;  // other control characters are dropped
    }
  }
  bloco_.append(valor.substr(inicio));
  bloco_ += "</";
  bloco_ += tag;
  bloco_ += ">\n";
  if (bloco_.size() >= kBlocoSaft) despejar();
}

// The file gets the current value, the summary only the stored one, uncut, and nothing if none was
// stored.
void EscritaSaft::elemento_mutavel(int indent, std::string_view tag, std::string_view valor, size_t maximo,
                                   std::optional<std::string_view> guardado) {
  if (!resumo_) return elemento(indent, tag, valor, maximo);
  if (guardado) resumo_->elemento(tag, *guardado);
}

// Does nothing for a summary. The destructor writes nothing, so without this call the last block
// is lost.
void EscritaSaft::terminar() {
  if (!destino_) return;
  despejar();
  destino_->flush();
  if (!*destino_) throw erro_msg("Não foi possível escrever o ficheiro SAF-T.");
}

std::string montante_saft(int64_t centimos) { return formatar_centimos(centimos); }

std::string percentagem_saft(double valor) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", valor);
  return b;
}

std::string seis_casas_saft(double valor) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", valor);
  return b;
}

// The month "03" gives "3" and "10" stays "10"; text shorter than seven characters gives an empty
// result.
std::string periodo_mes_saft(std::string_view data) {
  std::string mes(data.size() >= 7 ? data.substr(5, 2) : std::string_view{});
  while (!mes.empty() && mes.front() == '0') mes.erase(0, 1);
  return mes;
}

// Two ASCII letters are upper-cased, so " pt " gives "PT"; anything else becomes "AO".
std::string pais_saft(std::string_view pais) {
  std::string_view t = aparar_unicode(pais);
  if (t.size() != 2) return "AO";
  std::string r;
  for (char c : t) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return "AO";
    r += c;
  }
  return r;
}

// Blankness is judged on trimmed text, but the text returned keeps its spaces.
std::string ou_desconhecido(const std::optional<std::string>& texto, std::string_view alternativa) {
  if (!texto || aparar_unicode(*texto).empty()) return std::string(alternativa);
  return *texto;
}

// The comparison is exact, so a lower-case code also becomes "OU".
std::string tipo_retencao_saft(const std::string& codigo) {
  static const std::set<std::string> validos = {"IRT", "II", "IS", "IVA", "IPU", "IAC", "OU"};
  return validos.count(codigo) ? codigo : "OU";
}

}  // namespace mercalo::saft
