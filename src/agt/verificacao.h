// The link of the tax authority's public page that verifies an e-invoiced
// document, as printed in the receipt's QR code.
#pragma once
#include <string>
#include <string_view>

namespace mercalo::agt {

// The portal address, "/facturacao-eletronica/consultar-fe?emissor=" and the
// NIF as given (a caller that needs it encoded encodes it first),
// "&document=" and the number with each space as "%20".
std::string ligacao_verificacao_agt(std::string_view nif, std::string_view numero_doc);

}  // namespace mercalo::agt
