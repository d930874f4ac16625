// The digest of one document as the SAF-T (AO) sales file prints it. The
// issue keeps it in the document's EMITIR audit row and the integrity check
// makes it again, both through the file's own writer (EscritaSaft recording
// into a ResumoSaft instead of writing text), so a change to any value the
// file prints for the document is found and the element named.
//
// The kept text is short: 12 characters of a digest of everything printed,
// in the file's order (every element with its value and the tags that hold
// them), then, for each element name printed, its one-character code and 3
// characters of a digest of its values (a repeated element's values joined
// in order). The whole's digest finds any change; the short ones only name
// what changed. The codes are the positions in the table of resumo.cpp,
// which only ever grows at its end: rows already written use them.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mercalo::saft {

class ResumoSaft {
 public:
  ResumoSaft();
  ~ResumoSaft();
  // An opening or closing tag: in the whole's digest only.
  void estrutura(std::string_view literal);
  // A printed element's value, as printed (cut to the schema's length).
  void elemento(std::string_view tag, std::string_view valor);
  // The text kept in the audit row.
  std::string texto() const;

  static constexpr size_t kCodigos = 64;

 private:
  std::string todo_;
  std::array<std::string, kCodigos> valores_;
  std::array<bool, kCodigos> impressos_{};
};

// One sentence for each element whose values differ between the text kept at
// issue (`emitido`) and the one made now (`atual`), naming the element; one
// sentence for a change that names none (the order of the elements, or a kept
// text that cannot be read).
std::vector<std::string> diferencas_do_resumo(std::string_view emitido, std::string_view atual);

}  // namespace mercalo::saft
