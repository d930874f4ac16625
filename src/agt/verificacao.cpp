#include "agt/verificacao.h"

namespace mercalo::agt {

namespace {
constexpr std::string_view kPortalAgt = "https://portaldocontribuinte.minfin.gov.ao";
}

std::string ligacao_verificacao_agt(std::string_view nif, std::string_view numero_doc) {
  std::string r(kPortalAgt);
  r += "/facturacao-eletronica/consultar-fe?emissor=";
  r += nif;
  r += "&document=";
  for (char c : numero_doc) {
    if (c == ' ')
      r += "%20";
    else
      r += c;
  }
  return r;
}

}  // namespace mercalo::agt
