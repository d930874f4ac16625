// This computer's Internet settings methods (internet.estado,
// internet.guardar): the own proxy, its credentials and exceptions, and the
// proxy that outgoing requests to the maker's web site take.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/internet.h"
#include "state/estado.h"

namespace mercalo::rede {

// The maker's web site without the final "/": MERCALO_SITE_URL when set and
// not blank (tests point it at a fake), else kSiteMercalo.
std::string url_site_mercalo();
// The maker's update page: the site and "/actualizacoes".
std::string origem_actualizacoes();

// The host of an address: what follows the first "://" up to the first "/"
// or ":"; empty when there is no "://".
std::string host_do_endereco(std::string_view endereco);

// How the HTTP client reaches a host with the settings in force: null when
// it goes direct, else {"endereco": "host:port", "origem", "autenticacao"}.
Json proxy_efectivo(std::string_view host, bool https);

Json internet_estado(EstadoApp& estado);
// Validates, enciphers the password, writes internet.json, installs the
// settings and leaves an INTERNET audit row; answers as internet_estado.
Json internet_guardar(EstadoApp& estado, const rpc::internet::GuardarIn& in);

}  // namespace mercalo::rede
