// inteligencia.painel: the manager's one-screen reading of the business,
// over one daily sales series built for the caller's warehouse.
#include "core/texto.h"
#include "rpc/tabela.h"
#include "services/inteligencia/inteligencia.h"
#include "services/relatorios/regra_vendas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json dados_painel(const EstadoApp& estado, std::optional<int64_t> armazem, Data hoje) {
  // The series is built once and lent to the readings below, so the summary, forecast, stock cover
  // and alerts rest on the same figures, warehouse and day.
  const VendasDiarias serie = vendas_diarias(armazem, estado.pool, hoje);
  // The summary is for yesterday, the last complete day; today's partial sales would look poor
  // against the habitual figure.
  Json resumo = melhores_clientes_artigos(armazem, estado.pool, serie, somar_dias(hoje, -1));
  // Needs no warehouse or pool: it works from the series alone.
  Json fecho_mes = previsao_mes(serie, hoje);
  Json ruptura = cobertura_stock(armazem, estado.pool, serie, hoje);
  Json tesouraria = previsao_tesouraria(armazem, estado.pool, hoje);
  Json lista = alertas(estado, armazem, serie, hoje);
  return Json{{"hoje", data_iso(hoje)},
              {"resumo", std::move(resumo)},
              {"previsoes", Json{{"fecho_mes", std::move(fecho_mes)},
                                 {"ruptura", std::move(ruptura)},
                                 {"tesouraria", std::move(tesouraria)}}},
              {"alertas", std::move(lista)}};
}

Json inteligencia_painel(EstadoApp& estado) {
  // The permission is demanded before any figure is read.
  exigir_permissao(estado, "relatorios.ver");
  // Falls back to agora_local when the text of today's date cannot be read as a date.
  const Data hoje = data_do_texto(hoje_iso()).value_or(agora_local());
  return dados_painel(estado, armazem_da_sessao(estado), hoje);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_inteligencia(Tabela& t) {
  t.adicionar("inteligencia.painel", sem_parametros(&servicos::inteligencia_painel));
}

}  // namespace mercalo::rpc
