/*
 * Appends the link's pieces in order to one string; a number such as "FT A/12" ends the link as
 * "FT%20A/12".
 */
#include "agt/verificacao.h"

#include "core/enderecos_externos.h"

namespace mercalo::agt {

std::string ligacao_verificacao_agt(std::string_view nif, std::string_view numero_doc) {
  std::string r(kPortalContribuinteAgt);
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
