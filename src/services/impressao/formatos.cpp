/*
 * Formats dates and percentages for print, reads JSON fields tolerantly and composes the
 * certification line of a document. The readers answer a missing key, a wrong type or a non-object
 * with an empty value or zero, so callers can chain them without checks. Those that return
 * references point into the given JSON or at a shared static, so the JSON must outlive the result.
 */
#include "services/impressao/formatos.h"

#include <cstdio>
#include <limits>

#include "agt/certificado.h"
#include "core/unicode.h"

namespace mercalo::servicos {

std::string data_dmy(std::string_view texto) {
  // Ten bytes are needed, and the eleventh must not be a UTF-8 continuation byte, or the cut at
  // ten would split a character.
  if (texto.size() < 10 || (texto.size() > 10 && (static_cast<unsigned char>(texto[10]) & 0xC0) == 0x80))
    return std::string(texto);
  const std::string_view dia = texto.substr(0, 10);
  const size_t a = dia.find('-');
  const size_t b = a == std::string_view::npos ? a : dia.find('-', a + 1);
  // Exactly two hyphens are required, otherwise the text comes back unchanged. "aaaa-mm-ddT10:00"
  // gives "dd/mm/aaaa"; whether the parts are digits is not checked.
  if (b == std::string_view::npos || dia.find('-', b + 1) != std::string_view::npos) return std::string(texto);
  return std::string(dia.substr(b + 1)) + "/" + std::string(dia.substr(a + 1, b - a - 1)) + "/" +
         std::string(dia.substr(0, a));
}

std::string percentagem_texto(double valor) { return quantidade_texto(valor) + "%"; }

// The result is trimmed, so a text of blanks alone counts as empty; numbers also give an empty
// string.
std::string json_texto(const Json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return "";
  const auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_string()) return "";
  return std::string(aparar_unicode(it->get_ref<const std::string&>()));
}

const Json& json_membro(const Json& objeto, std::string_view chave) {
  // Static because a reference to it is returned.
  static const Json nulo;
  if (!objeto.is_object()) return nulo;
  const auto it = objeto.find(chave);
  return it != objeto.end() ? *it : nulo;
}

const Json& json_lista(const Json& objeto, std::string_view chave) {
  static const Json vazia = Json::array();
  if (!objeto.is_object()) return vazia;
  const auto it = objeto.find(chave);
  return it != objeto.end() && it->is_array() ? *it : vazia;
}

int64_t json_valor(const Json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return 0;
  const auto it = objeto.find(chave);
  if (it == objeto.end()) return 0;
  // Unsigned values are tested first because the JSON library also counts them as integers. One
  // above the int64_t maximum gives 0 instead of wrapping negative; fractional numbers give 0 too.
  if (it->is_number_unsigned())
    return it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()) ? int64_t(it->get<uint64_t>()) : 0;
  return it->is_number_integer() ? it->get<int64_t>() : 0;
}

double json_real(const Json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return 0;
  const auto it = objeto.find(chave);
  return it != objeto.end() && it->is_number() ? it->get<double>() : 0;
}

std::optional<std::string> linha_certificacao(const Json& documento) {
  const Json& doc = json_membro(documento, "documento");
  const Json& empresa = json_membro(documento, "empresa");
  const std::string hash = json_texto(doc, "hash_controlo");
  // Without a control hash there is no certification line at all.
  if (hash.empty()) return std::nullopt;
  const Json& importado = json_membro(doc, "importado");
  // Only the integer 1 marks an imported document; true or "1" does not. Such a document names the
  // earlier certificate, so hash "AbCd" with "12/X" gives "AbCd-Processado por programa válido n.º
  // 12/X".
  if (importado.is_number_integer() && importado.get<int64_t>() == 1) {
    const std::string anterior = json_texto(empresa, "certificado_anterior");
    return hash + "-Processado por programa válido n.º " + (anterior.empty() ? "(DORUNA)" : anterior);
  }
  const std::string certificado = json_texto(empresa, "certificado");
  return hash + "-Processado por programa válido n.º " + agt::certificado_impresso(certificado);
}

}  // namespace mercalo::servicos
