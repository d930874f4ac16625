// GET /, /tabelas, /relatorios/vendas, /relatorios/sintese,
// /relatorios/stock and /saft.
#include <algorithm>
#include <sstream>

#include "agt/servico_fe.h"
#include "api/chamada.h"
#include "api/gerais.h"
#include "api/parametros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "services/saft/compras.h"
#include "services/saft/vendas.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

// Each route reads its query into typed values or a JSON object and stops at the first refusal,
// before any report or export starts. The helpers return that refusal, or nothing to go on, and
// hand their result back through a reference. The reports run through executar_servico_api, and
// the filters read for the sales report serve both as its input and as the echo in its answer. The
// description and the reference tables are read straight from the pool. The SAF-T route calls the
// file writers directly, so it sets up the call context itself.
constexpr std::string_view kPeriodoEmFalta = "Indique o período: de=AAAA-MM-DD&ate=AAAA-MM-DD.";

// The reference tables, in the order of the answer.
struct TabelaDeReferencia {
  // The member of the answer that holds this table's rows.
  const char* nome;
  const char* sql;
};
// A new row here is enough to publish another table, since rota_tabelas runs each statement as it
// stands, without parameters. Statements with ativo = 1 leave inactive rows out; the others list
// their table whole.
constexpr TabelaDeReferencia kTabelasDeReferencia[] = {
    {"familias", "SELECT id, descricao FROM familias ORDER BY descricao"},
    {"subfamilias", "SELECT id, familia_id, descricao FROM subfamilias ORDER BY descricao"},
    {"unidades", "SELECT id, descricao, abreviatura FROM unidades ORDER BY descricao"},
    {"taxas_iva", "SELECT id, codigo, descricao, percentagem FROM taxas_iva WHERE ativo = 1 ORDER BY percentagem DESC"},
    {"motivos_isencao", "SELECT codigo, descricao FROM motivos_isencao ORDER BY codigo"},
    {"armazens", "SELECT id, nome FROM armazens WHERE ativo = 1 ORDER BY id"},
    {"postos", "SELECT id, descricao, armazem_id, serie_prefixo FROM postos ORDER BY id"},
    {"modos_pagamento", "SELECT codigo, descricao FROM modos_pagamento WHERE ativo = 1 ORDER BY ordem"},
    {"tipos_documento", "SELECT codigo, descricao, classe, grupo FROM tipos_documento WHERE ativo = 1 ORDER BY ordem"},
    {"prazos_pagamento", "SELECT codigo, descricao, dias FROM prazos_pagamento ORDER BY dias"},
    {"retencoes", "SELECT codigo, descricao, percentagem, base FROM retencoes WHERE ativo = 1 ORDER BY codigo"},
    {"moedas", "SELECT codigo, descricao, simbolo, cambio FROM moedas WHERE ativo = 1 ORDER BY codigo"},
};

// The separator goes in only once there is text before it: "api" and "balcao" give "api, balcao",
// and an empty list gives an empty string.
std::string valores_juntos_api(const std::vector<std::string_view>& valores) {
  std::string r;
  for (auto v : valores) {
    if (!r.empty()) r += ", ";
    r += v;
  }
  return r;
}

// The comparison is exact, so "Dia" does not match "dia".
bool um_dos_valores_api(const std::vector<std::string_view>& valores, std::string_view v) {
  return std::find(valores.begin(), valores.end(), v) != valores.end();
}

// A required date of a report or export: its refusal, or the text read.
RecusaApi data_obrigatoria_api(const PedidoApi& pedido, std::string_view nome, std::string& data) {
  std::optional<std::string> valor;
  if (auto r = parametro_data(pedido, nome, valor)) return r;
  // A missing date leaves `valor` empty without a refusal from the reader, so the required period
  // is enforced here.
  if (!valor) return resposta_erro_texto(400, "pedido_invalido", kPeriodoEmFalta);
  data = *cortar_data(valor);
  return std::nullopt;
}

// Absence is sent as JSON null, which keeps the member present in what the service receives.
Json inteiro_ou_nulo_api(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Both the check and the refusal text use this list, so they cannot drift apart. It is built on
// the first call and lives until the program ends, which keeps the returned reference valid. "dia"
// has to stay in it, being the default of parametros_vendas_api.
const std::vector<std::string_view>& agrupamentos_vendas_api() {
  static const std::vector<std::string_view> v = {
      "dia",   "mes",      "artigo",    "familia",     "operador", "cliente", "pagamento",
      "vendedor", "posto", "armazem",   "mes_posto",   "mes_armazem", "documento", "iva",
      "iva_dia", "iva_familia", "artigo_operador", "artigo_entidade"};
  return v;
}

// Built once and shared like the sales groupings; "existencias" has to stay in it as the default
// of parametros_stock_api.
const std::vector<std::string_view>& situacoes_stock_api() {
  static const std::vector<std::string_view> v = {"existencias", "ruptura", "minimo", "excesso",
                                                  "parado",      "validade", "precos", "previsao"};
  return v;
}

RecusaApi filtros_relatorio_api(const PedidoApi& pedido, Json& filtros) {
  // Emptied first, so nothing the caller left in the object passes for a filter and a request
  // without filters yields {} rather than null.
  filtros = Json::object();
  for (const char* nome : {"posto_id", "armazem_id"}) {
    std::optional<int64_t> v;
    if (auto r = parametro_inteiro(pedido, nome, v)) return r;
    if (v) filtros[nome] = *v;
  }
  if (auto canal = parametro_consulta(pedido, "canal")) {
    if (*canal != "api" && *canal != "balcao")
      return resposta_erro_texto(400, "pedido_invalido", "canal tem de ser «api» ou «balcao».");
    filtros["canal"] = *canal;
  }
  return std::nullopt;
}

void juntar_parametros(Json& alvo, const Json& fonte) {
  // Without this test an array would be copied in under its indexes, as members "0", "1" and so
  // on.
  if (!fonte.is_object()) return;
  for (const auto& [nome, valor] : fonte.items()) alvo[nome] = valor;
}

std::pair<std::string, std::string> par_de_datas(std::string_view de, std::string_view ate) {
  // The trimmed views are copied into strings, so the pair does not depend on the caller's text.
  return {std::string(aparar(de)), std::string(aparar(ate))};
}

// The checks run in a fixed order, dates first, and the first failure is the one answered.
// `params` is assigned only after all of them pass, while `filtros` may already be filled when
// entidade_id is refused.
RecusaApi parametros_vendas_api(const PedidoApi& pedido, Json& params, Json& filtros) {
  std::string de, ate;
  if (auto r = data_obrigatoria_api(pedido, "de", de)) return r;
  if (auto r = data_obrigatoria_api(pedido, "ate", ate)) return r;
  const std::string agrupar = parametro_consulta(pedido, "agrupar").value_or("dia");
  if (!um_dos_valores_api(agrupamentos_vendas_api(), agrupar))
    return resposta_erro(400, "pedido_invalido",
                         "agrupar tem de ser um de: " + valores_juntos_api(agrupamentos_vendas_api()) + ".");
  if (auto r = filtros_relatorio_api(pedido, filtros)) return r;
  std::optional<int64_t> entidade;
  if (auto r = parametro_inteiro(pedido, "entidade_id", entidade)) return r;
  params = Json{{"de", de}, {"ate", ate}, {"agrupar", agrupar}, {"entidade_id", inteiro_ou_nulo_api(entidade)}};
  // The filters are joined last; their names differ from the four members above, so they replace
  // none of them.
  juntar_parametros(params, filtros);
  return std::nullopt;
}

// Like the sales parameters, `params` is left untouched on a refusal. `dias` goes as null when
// absent, leaving that case to the report.
RecusaApi parametros_stock_api(const PedidoApi& pedido, const ChamadaApi& chamada, Json& params) {
  const std::string situacao = parametro_consulta(pedido, "situacao").value_or("existencias");
  if (!um_dos_valores_api(situacoes_stock_api(), situacao))
    return resposta_erro(400, "pedido_invalido",
                         "situacao tem de ser uma de: " + valores_juntos_api(situacoes_stock_api()) + ".");
  int64_t armazem = 0;
  if (auto r = parametro_armazem(pedido, chamada.posto.armazem_id, armazem)) return r;
  std::optional<int64_t> dias;
  if (auto r = parametro_inteiro(pedido, "dias", dias)) return r;
  params = Json{{"situacao", situacao}, {"armazem_id", armazem}, {"dias", inteiro_ou_nulo_api(dias)}};
  return std::nullopt;
}

// The period is resolved before any XML is written, and the same `p` supplies the tax number and
// dates of the file name. The flag changes both the variant written and the name's prefix,
// "ESTADO_" or none.
FicheiroSaftApi exportar_saft(EstadoApp& estado, const std::string& de, const std::string& ate, bool estado_publico) {
  const auto variante = estado_publico ? saft::VarianteSaft::Estado : saft::VarianteSaft::Normal;
  const saft::PeriodoSaft p = saft::periodo_saft(estado, rpc::saft::SaftIn{de, ate});
  std::ostringstream xml;
  saft::escrever_saft_vendas(estado.pool, p, variante, xml);
  // The stream is finished with, so its text is moved out rather than copied; the whole file is in
  // memory at this point.
  return {saft::nome_ficheiro_saft(estado_publico ? "ESTADO_" : "", p.nif, p.de, p.ate), std::move(xml).str()};
}

// Same steps as the sales export, with the purchases writer and a fixed "AQUISICAO_" prefix.
FicheiroSaftApi exportar_saft_compras(EstadoApp& estado, const std::string& de, const std::string& ate) {
  const saft::PeriodoSaft p = saft::periodo_saft(estado, rpc::saft::SaftIn{de, ate});
  std::ostringstream xml;
  saft::escrever_saft_compras(estado.pool, p, xml);
  return {saft::nome_ficheiro_saft("AQUISICAO_", p.nif, p.de, p.ate), std::move(xml).str()};
}

RespostaApi rota_servico(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi&, const SegmentosGeraisApi&) {
  auto empresa = estado.pool.obter().linha("SELECT nome, nif FROM empresa WHERE id = 1 LIMIT 1");
  // Without a company row, or without a value in the column, the text is empty, so nome and nif
  // are present in the answer either way.
  auto texto = [&](const char* coluna) {
    return empresa ? texto_do_membro(*empresa, coluna).value_or("") : std::string();
  };
  const Posto& posto = chamada.posto;
  return resposta_json(
      200, Json{{"app", "Mercalo"},
                {"versao", agt::kVersaoProduto},
                {"api", "v1"},
                {"hora", agora_iso()},
                {"empresa", {{"nome", texto("nome")}, {"nif", texto("nif")}}},
                {"chave",
                 {{"id", chamada.chave_id},
                  {"nome", chamada.nome},
                  {"prefixo", chamada.prefixo},
                  {"permissoes", chamada.permissoes},
                  {"limite_minuto", chamada.limite_minuto},
                  {"utilizador", chamada.sessao.nome}}},
                {"posto",
                 {{"id", posto.id},
                  {"descricao", posto.descricao},
                  {"armazem_id", posto.armazem_id},
                  {"serie_prefixo", posto.serie_prefixo}}}});
}

RespostaApi rota_tabelas(EstadoApp& estado, const ChamadaApi&, const PedidoApi&, const SegmentosGeraisApi&) {
  // One connection serves all the statements, instead of one being taken per table.
  auto c = estado.pool.obter();
  Json tabelas = Json::object();
  for (const auto& t : kTabelasDeReferencia) tabelas[t.nome] = c.linhas(t.sql);
  return resposta_json(200, tabelas);
}

RespostaApi rota_relatorio_vendas(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                  const SegmentosGeraisApi&) {
  Json params, filtros;
  if (auto r = parametros_vendas_api(pedido, params, filtros)) return *r;
  Json dados = executar_servico_api(estado, chamada, "relatorios.vendas", params);
  // Read only now: the report runs whole and is cut afterwards.
  std::optional<int64_t> limite;
  if (auto r = parametro_inteiro(pedido, "limite", limite)) return *r;
  if (limite && dados.is_array()) {
    // The limit is brought into 1 to 1000 rather than refused: 0 gives 1 row and 5000 gives 1000.
    // Without the parameter nothing is cut.
    const size_t n = size_t(std::clamp<int64_t>(*limite, 1, 1000));
    if (dados.size() > n) dados.erase(dados.begin() + int64_t(n), dados.end());
  }
  // Costs are taken out after the cut, so only the rows that will be sent are gone through.
  if (!tem_permissao(chamada.permissoes, "api.custos")) retirar_custos(dados);
  // The values echoed come from `params`, so a grouping that was not asked for shows as "dia".
  // Filters are added below only when they were given.
  Json r{{"de", params["de"]}, {"ate", params["ate"]}, {"agrupar", params["agrupar"]}, {"dados", std::move(dados)}};
  juntar_parametros(r, filtros);
  return resposta_json(200, r);
}

RespostaApi rota_relatorio_sintese(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                   const SegmentosGeraisApi&) {
  std::optional<int64_t> ano;
  if (auto r = parametro_inteiro(pedido, "ano", ano)) return *r;
  Json filtros;
  if (auto r = filtros_relatorio_api(pedido, filtros)) return *r;
  // The default year is the first four characters of today's ISO date: "2031-05-09" gives 2031.
  Json params{{"ano", ano ? *ano : int64_t(std::stoi(hoje_iso().substr(0, 4)))}};
  juntar_parametros(params, filtros);
  return resposta_json(200, executar_servico_api(estado, chamada, "relatorios.sintese", params));
}

RespostaApi rota_relatorio_stock(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                 const SegmentosGeraisApi&) {
  Json params;
  if (auto r = parametros_stock_api(pedido, chamada, params)) return *r;
  Json dados = executar_servico_api(estado, chamada, "relatorios.stock", params);
  if (!tem_permissao(chamada.permissoes, "api.custos")) retirar_custos(dados);
  // The echo shows the warehouse actually used, including the workstation's when the request named
  // none.
  return resposta_json(200, Json{{"situacao", params["situacao"]},
                                 {"armazem_id", params["armazem_id"]},
                                 {"dados", std::move(dados)}});
}

RespostaApi rota_saft(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                      const SegmentosGeraisApi&) {
  std::string de_pedido, ate_pedido;
  if (auto r = data_obrigatoria_api(pedido, "de", de_pedido)) return *r;
  if (auto r = data_obrigatoria_api(pedido, "ate", ate_pedido)) return *r;
  // The default is the ordinary sales file.
  const std::string tipo = parametro_consulta(pedido, "tipo").value_or("facturacao");
  const auto [de, ate] = par_de_datas(de_pedido, ate_pedido);
  ContextoChamada ctx = contexto_api(chamada);
  // The exports test their permission in the current context, so `com` has to be in place before
  // they run and last until they end. `ctx` is declared first and therefore outlives it.
  ComContexto com(ctx);
  // "estado" is the sales export with its flag set, not a third writer. An unknown type is thrown
  // to the dispatcher, unlike the date refusals, which are returned.
  FicheiroSaftApi f;
  if (tipo == "facturacao" || tipo == "estado")
    f = exportar_saft(estado, de, ate, tipo == "estado");
  else if (tipo == "aquisicao")
    f = exportar_saft_compras(estado, de, ate);
  else
    throw erro_msg("Tipo de SAF-T inválido (facturacao, estado ou aquisicao).");
  // Filled in by hand because the body is XML and resposta_json would not fit.
  RespostaApi r;
  r.estado = 200;
  r.tipo_conteudo = "application/xml; charset=utf-8";
  r.corpo = std::move(f.xml);
  // Only the XML was moved out of `f`, so its name can still be used here.
  return com_cabecalho(std::move(r), "Content-Disposition", "attachment; filename=\"" + f.nome + "\"");
}

}  // namespace mercalo::api
