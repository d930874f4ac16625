// The webhook management methods of area `api` (permission "sistema.api"):
// list, save, delete, new secret, test notice, delivery sent again.
#pragma once
#include <string>

#include "core/json.h"
#include "rpc/records/api.h"
#include "state/estado.h"

namespace mercalo::webhooks {

// Fixed prefix and 40 random letters and digits: 46 characters.
inline constexpr std::string_view kPrefixoSegredoWebhook = "mcwhk_";
std::string gerar_segredo_webhook();

Json api_webhooks(EstadoApp& estado);
Json api_webhook_guardar(EstadoApp& estado, const rpc::api::WebhookIn& in);
Json api_webhook_apagar(EstadoApp& estado, const rpc::api::IdIn& in);
Json api_webhook_segredo(EstadoApp& estado, const rpc::api::IdIn& in);
Json api_webhook_testar(EstadoApp& estado, const rpc::api::IdIn& in);
Json api_entrega_reenviar(EstadoApp& estado, const rpc::api::IdIn& in);

}  // namespace mercalo::webhooks
