// The read routes of the integration API (articles, stock, customers and
// suppliers, documents) and the cancellation of a document. The dispatcher
// has tested the route's key permission and read the {id} segment; a
// database failure is thrown and answered by the dispatcher.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/rotas.h"
#include "state/estado.h"

namespace mercalo::api {

struct ChamadaApi;

RespostaApi listar_artigos_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido);
RespostaApi obter_artigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido, int64_t id);
RespostaApi artigo_por_codigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                  const std::string& codigo);
// Reads its own number from the segment; its failures carry their own text.
RespostaApi foto_do_artigo_api(EstadoApp& estado, const std::string& segmento);
RespostaApi listar_stock_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido);
RespostaApi movimentos_stock_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido);

// tipo: "C" for /clientes, "F" for /fornecedores.
RespostaApi listar_entidades_api(EstadoApp& estado, const PedidoApi& pedido, std::string_view tipo);
RespostaApi uma_entidade_api(EstadoApp& estado, int64_t id, std::string_view tipo);
RespostaApi pendentes_da_entidade_api(EstadoApp& estado, const ChamadaApi& chamada, int64_t id, std::string_view tipo);
RespostaApi listar_documentos_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido);
RespostaApi um_documento_api(EstadoApp& estado, const ChamadaApi& chamada, int64_t id);
RespostaApi anular_documento_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido, int64_t id);

// The same routes as rows of the dispatcher's table: each reads its {id}
// segment (404 "Identificador inválido: {}") and the collection's type.
using SegmentosApi = std::vector<std::string>;
RespostaApi rota_artigos(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_um_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_artigo_por_codigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_foto_do_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_stock(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_movimentos_stock(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_entidades(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_uma_entidade(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_pendentes(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_documentos(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_um_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);
RespostaApi rota_anular_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s);

}  // namespace mercalo::api
