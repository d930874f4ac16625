/*
 * Recognises the certification number's full form, and uses that one test both to clean a stored
 * value and to decide whether the printed text still needs its suffix.
 */
#include "agt/certificado.h"

#include "core/texto.h"

namespace mercalo::agt {

namespace {

constexpr std::string_view kSufixoCertificadoImpresso = "/AGT";

}  // namespace

std::optional<std::string> forma_certificado(std::string_view texto) {
  const size_t barra = texto.find('/');
  if (barra == std::string_view::npos) return std::nullopt;
  const std::string_view numero = texto.substr(0, barra);
  const std::string_view resto = texto.substr(barra);  // "/AGT/AAAA"
  // The length test comes first because "/AGT/" plus four digits is exactly 9 characters, and
  // substr(5) would throw on a text shorter than 5. "12/agt/2026" passes and is rebuilt as
  // "12/AGT/2026".
  if (!so_digitos(numero) || resto.size() != 9 || maiusculas_ascii(resto.substr(0, 5)) != "/AGT/" ||
      !so_digitos(resto.substr(5)))
    return std::nullopt;
  return std::string(numero) + "/AGT/" + std::string(resto.substr(5));
}

std::string certificado_lido(std::string_view guardado) {
  if (auto f = forma_certificado(guardado)) return *f;
  // The suffix is cut only if what remains has the full form: "123/AGT/2026/AGT" becomes
  // "123/AGT/2026", while "123/AGT" is returned untouched.
  if (guardado.size() > kSufixoCertificadoImpresso.size() &&
      maiusculas_ascii(guardado.substr(guardado.size() - kSufixoCertificadoImpresso.size())) == kSufixoCertificadoImpresso)
    if (auto f = forma_certificado(guardado.substr(0, guardado.size() - kSufixoCertificadoImpresso.size()))) return *f;
  return std::string(guardado);
}

std::string certificado_impresso(std::string_view certificado) {
  if (certificado.empty()) return "(por certificar)";
  // A full form already contains "/AGT/", so only other values get the suffix: "123" prints as
  // "123/AGT".
  if (forma_certificado(certificado)) return std::string(certificado);
  return std::string(certificado) + std::string(kSufixoCertificadoImpresso);
}

}  // namespace mercalo::agt
