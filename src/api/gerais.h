// The API's routes that belong to no one resource: the service description
// (GET /), the reference tables, the three reports run on behalf of the key
// and the SAF-T (AO) file of a period, answered as XML. None of them writes
// to the database.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/comum.h"
#include "api/rotas.h"
#include "state/estado.h"

namespace mercalo::api {

struct ChamadaApi;

// The groupings of the sales report and the situations of the stock report,
// in the order their refusals list them.
const std::vector<std::string_view>& agrupamentos_vendas_api();
const std::vector<std::string_view>& situacoes_stock_api();

// The report filters given in the query: posto_id and armazem_id (integers)
// and canal ("api" or "balcao"), each only when present.
RecusaApi filtros_relatorio_api(const PedidoApi& pedido, Json& filtros);
// Each member of `fonte` into `alvo`, replacing one of the same name.
void juntar_parametros(Json& alvo, const Json& fonte);
// The two dates of an export, trimmed of surrounding white space.
std::pair<std::string, std::string> par_de_datas(std::string_view de, std::string_view ate);

// What relatorios.vendas receives for the request ({de, ate, agrupar,
// entidade_id} with the filters), and the filters alone for the echo.
RecusaApi parametros_vendas_api(const PedidoApi& pedido, Json& params, Json& filtros);
// What relatorios.stock receives ({situacao, armazem_id, dias}); the
// warehouse defaults to the key workstation's.
RecusaApi parametros_stock_api(const PedidoApi& pedido, const ChamadaApi& chamada, Json& params);

// A SAF-T (AO) file built in memory: its name and its XML text.
struct FicheiroSaftApi {
  std::string nome;
  std::string xml;
};
// The sales file (ordinary or, with `estado`, the public-sector variant) and
// the purchases file of the period, in the current call context: they test
// "sistema.saft" and the period themselves.
FicheiroSaftApi exportar_saft(EstadoApp& estado, const std::string& de, const std::string& ate, bool estado_publico);
FicheiroSaftApi exportar_saft_compras(EstadoApp& estado, const std::string& de, const std::string& ate);

using SegmentosGeraisApi = std::vector<std::string>;
RespostaApi rota_servico(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);
RespostaApi rota_tabelas(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);
RespostaApi rota_relatorio_vendas(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);
RespostaApi rota_relatorio_sintese(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);
RespostaApi rota_relatorio_stock(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);
RespostaApi rota_saft(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosGeraisApi& s);

}  // namespace mercalo::api
