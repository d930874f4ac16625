// The outside addresses that documents link to, kept together: the tax
// authority's public consultation portal and the messaging service's short
// links.
#pragma once
#include <string_view>

namespace mercalo {

// Scheme and host of the tax authority's taxpayer portal (the e-invoice
// check page lives under it).
inline constexpr std::string_view kPortalContribuinteAgt = "https://portaldocontribuinte.minfin.gov.ao";

// The WhatsApp short-link base: a number (possibly none) and "?text=" follow.
inline constexpr std::string_view kBaseLigacaoWhatsapp = "https://wa.me/";

}  // namespace mercalo
