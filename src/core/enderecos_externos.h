// The outside addresses of the system, kept together: the tax authority's
// public consultation portal, the messaging service's short links, the
// maker's web site and the code-hosting service that publishes the tunnel
// client.
#pragma once
#include <string_view>

namespace mercalo {

// Scheme and host of the tax authority's taxpayer portal (the e-invoice
// check page lives under it).
inline constexpr std::string_view kPortalContribuinteAgt = "https://portaldocontribuinte.minfin.gov.ao";

// The WhatsApp short-link base: a number (possibly none) and "?text=" follow.
inline constexpr std::string_view kBaseLigacaoWhatsapp = "https://wa.me/";

// The maker's web site (its root, without the final "/"), and the path of
// its update page, where the update manifest and packages are published.
inline constexpr std::string_view kSiteMercalo = "https://mercalo.ao";
inline constexpr std::string_view kCaminhoActualizacoes = "/actualizacoes";

// The code-hosting service where the tunnel client's releases are published:
// its release feed (a JSON API) and its web host, under which the release
// files are downloaded.
inline constexpr std::string_view kApiGithub = "https://api.github.com";
inline constexpr std::string_view kSiteGithub = "https://github.com";

}  // namespace mercalo
