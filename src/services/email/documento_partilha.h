// The two renderings of a document sent to a customer, made from the view of
// documentos.obter: the plain text (the e-mail's text body and, with
// emphasis and at most 15 lines, the message-link text) and the inline-styled
// HTML body of the e-mail. Missing or mistyped members read as empty texts or
// zero amounts; nothing here fails.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace mercalo::servicos {

// Percent-encoding for a link's query: every UTF-8 byte other than A-Z, a-z,
// 0-9, "-", ".", "_" and "~" becomes "%" and two upper-case hex digits.
std::string codificar_url(std::string_view texto);

// "&", "<", ">", the double quote and, unless `apostrofo` is false, the
// apostrophe as entities.
std::string escapar_html(std::string_view texto, bool apostrofo = true);

// The company's trade name, else its name.
std::string nome_empresa_documento(const Json& vista);

// "Pontos de fidelização: ..." when the document earned or spent points.
std::optional<std::string> bloco_fidelizacao(const Json& vista);

// The tax authority's check page of an e-invoiced document (the view has an
// `fe` object); none otherwise.
std::optional<std::string> link_verificacao_agt(const Json& vista);

// The text rendering; `negrito` marks the company and the total with
// asterisks and lists at most 15 lines.
std::string texto_documento_partilha(const Json& vista, bool negrito);

// One complete HTML document without line breaks.
std::string html_email_documento(const Json& vista);

}  // namespace mercalo::servicos
