// The write routes of the integration API: articles, customers and
// suppliers, and issuing documents. The dispatcher has tested the route's
// key permission (issuing tests its own, by document type) and read the {id}
// segment; a service's refusal or a database failure is thrown and answered
// by the dispatcher.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/rotas.h"
#include "state/estado.h"

namespace mercalo::api {

struct ChamadaApi;

// POST without an id (201 and Location), PUT or PATCH with one (200).
RespostaApi gravar_artigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                              std::optional<int64_t> id);
// colecao: "clientes" or "fornecedores".
RespostaApi gravar_entidade_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                std::string_view colecao, std::optional<int64_t> id);

// POST /documentos.
RespostaApi emitir_documento_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido);
// The key permission that issuing a type needs; none when the type is not
// issued through the API.
std::optional<std::string> permissao_tipo_api(std::string_view tipo);
// The limits of an issue body; a 422 refusal.
std::optional<RespostaApi> validar_corpo_documento(const Json& corpo);
// The Idempotency-Key header, trimmed; none when absent or blank.
std::optional<std::string> chave_idempotencia(const PedidoApi& pedido);

// The same routes as rows of the dispatcher's table.
RespostaApi rota_criar_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const std::vector<std::string>& s);
RespostaApi rota_alterar_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                const std::vector<std::string>& s);
RespostaApi rota_criar_entidade(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                const std::vector<std::string>& s);
RespostaApi rota_alterar_entidade(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                  const std::vector<std::string>& s);
RespostaApi rota_emitir_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                  const std::vector<std::string>& s);

}  // namespace mercalo::api
