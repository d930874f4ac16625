// Writing a SAF-T (AO) file as a stream: one element per line, two spaces
// of indentation per level, values escaped as XML requires, and the number
// formats every element shares. The text goes to its destination in blocks,
// so a file of any size never sits whole in memory. In its recording form
// the same calls write no text: what one document would print goes to a
// ResumoSaft, the digest its issue keeps in the audit log.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace mercalo::saft {

class ResumoSaft;  // services/saft/resumo.h

class EscritaSaft {
 public:
  explicit EscritaSaft(std::ostream& destino);
  // Writes no text: each element goes to `resumo` as printed.
  explicit EscritaSaft(ResumoSaft& resumo);
  ~EscritaSaft();
  EscritaSaft(const EscritaSaft&) = delete;
  EscritaSaft& operator=(const EscritaSaft&) = delete;

  // An opening or closing tag alone on its line, as given.
  void linha(int indent, std::string_view literal);
  // <tag>value</tag>: the five predefined entities replaced, control
  // characters other than tab and line feed dropped; with `maximo` above 0,
  // only the first `maximo` characters of the value are kept (the schema's
  // length limit of the element).
  void elemento(int indent, std::string_view tag, std::string_view valor, size_t maximo = 0);
  // An element whose printed value can change while the document stays as
  // issued (its status, a name the program lets users change, the export's
  // own fallback): printed as `elemento` prints it; the digest keeps
  // `guardado` instead (what the document itself holds), or nothing.
  void elemento_mutavel(int indent, std::string_view tag, std::string_view valor, size_t maximo,
                        std::optional<std::string_view> guardado);
  // Sends what is still buffered; fails with the stream's error.
  void terminar();
  uint64_t bytes() const { return bytes_; }

 private:
  void despejar();
  std::ostream* destino_ = nullptr;
  ResumoSaft* resumo_ = nullptr;
  std::string bloco_;
  uint64_t bytes_ = 0;
};

// "1234.56" from cêntimos (formatar_centimos).
std::string montante_saft(int64_t centimos);
// Two decimals: 14 gives "14.00".
std::string percentagem_saft(double valor);
// Six decimals: unit prices and exchange rates.
std::string seis_casas_saft(double valor);
// The month of "AAAA-MM-DD" without leading zeros: 2026-03-15 gives "3".
std::string periodo_mes_saft(std::string_view data);
// A country code as the schema takes it: trimmed, in capitals, when that is
// two letters A to Z; otherwise "AO".
std::string pais_saft(std::string_view pais);
// A text, or the fallback when it is blank (the schema refuses empty values).
std::string ou_desconhecido(const std::optional<std::string>& texto, std::string_view alternativa = "Desconhecido");

// A withholding code as the schema takes it; others are "OU" (others).
std::string tipo_retencao_saft(const std::string& codigo);

}  // namespace mercalo::saft
