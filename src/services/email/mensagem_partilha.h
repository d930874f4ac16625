// Sharing a document through a WhatsApp link: documentos.mensagem composes
// the text, finds and normalises the customer's number and gives the link;
// partilha.abrir opens such a link (and only such a link) in the browser.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/documentos_lista.h"
#include "rpc/records/partilha.h"
#include "state/estado.h"

namespace mercalo::servicos {

// A typed or stored telephone as the link's number: the ASCII digits, one
// leading "00" dropped, "244" put before nine digits starting with 9 (unless
// the text began with "+"); none unless 10 to 15 digits remain.
std::optional<std::string> telefone_whatsapp(std::string_view texto);

Json documentos_mensagem(EstadoApp& estado, const rpc::documentos::MensagemIn& in);
Json partilha_abrir(EstadoApp& estado, const rpc::partilha::AbrirIn& in);

}  // namespace mercalo::servicos
