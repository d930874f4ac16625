// The analytics panels of the dashboard: yesterday's summary, the forecasts and
// the unusual events. Read every 5 minutes, never retried; hidden when the read fails.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/painel";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { montante } from "../../ui/ocultar";
import { Distintivo, Tendencia } from "../../ui/pagina";
import { data, numero } from "../../util/formatos";
import { textoDoAlerta, type Alerta } from "./alertas";
import { capitalizar, diaDaSemana, diaNoPlural } from "./datas";
import { DialogoResumo } from "./DialogoResumo";

const dias = (n: number) => `${n} ${n === 1 ? "dia" : "dias"}`;

function Resumo({ r }: { r: any }) {
  const [dialogo, setDialogo] = useState(false);
  const semana = r.dia_semana || (r.dia ? diaDaSemana(r.dia) : "");
  const plural = diaNoPlural(semana);
  return (
    <section class="cartao" aria-label="Resumo de ontem">
      <div class="painel-cab">
        <div><h2>Resumo de ontem</h2><p class="nota">{capitalizar(semana)}, {data(r.dia)}</p></div>
        {tem("sistema.configuracoes") && (
          <button type="button" class="btn btn-fantasma btn-sm" title="Receber este resumo por email todas as manhãs" onClick={() => setDialogo(true)}>Por email</button>
        )}
      </div>
      {!(r.docs > 0) ? (
        <p>Ontem não houve vendas.{r.habitual ? ` Às ${plural}, costuma vender ${montante(r.habitual)}.` : ""}</p>
      ) : (
        <>
          <strong class="num painel-grande">{montante(r.vendas)}</strong>
          {r.variacao !== null && r.variacao !== undefined && r.habitual ? (
            <p class={r.variacao >= 0 ? "texto-ok" : "texto-perigo"}>
              {r.variacao >= 0 ? "+" : ""}{r.variacao}% face ao habitual às {plural} ({montante(r.habitual)})
            </p>
          ) : null}
          <dl class="painel-dl">
            <dt>Documentos</dt><dd>{r.docs} · ticket médio {montante(r.ticket)}</dd>
            {r.margem !== null && r.margem !== undefined && <><dt>Margem</dt><dd>{numero(r.margem, 1)}%{r.lucro !== null && r.lucro !== undefined ? ` · lucro ${montante(r.lucro)}` : ""}</dd></>}
            {r.top_artigo && <><dt>Mais vendido</dt><dd>{r.top_artigo.descricao} ({numero(r.top_artigo.quantidade, 3)})</dd></>}
            {r.melhor_cliente && <><dt>Melhor cliente</dt><dd><a href={`#/clientes?id=${r.melhor_cliente.id}`}>{r.melhor_cliente.nome} · {montante(r.melhor_cliente.total)}</a></dd></>}
          </dl>
        </>
      )}
      {dialogo && <DialogoResumo fechar={() => setDialogo(false)} />}
    </section>
  );
}

function Previsoes({ p }: { p: any }) {
  const f = p.fecho_mes;
  const t = p.tesouraria;
  const ru = p.ruptura ?? { artigos: [], n: 0 };
  const atrasos = t ? [t.entra_atraso > 0 && `${montante(t.entra_atraso)} a receber`, t.sai_atraso > 0 && `${montante(t.sai_atraso)} a pagar`].filter(Boolean) : [];
  return (
    <section class="cartao" aria-label="Previsões">
      <h2>Previsões</h2>
      <p class="nota">Ao ritmo das últimas semanas</p>
      <a class="painel-bloco" href="#/relatorios?agrupar=mes">
        <small>Fecho do mês</small>
        {f && f.previsto !== null && f.previsto !== undefined ? (
          <>
            <strong class="num">≈ {montante(f.previsto)}</strong>
            <span class="nota">{montante(f.vendas_ate_hoje)} até hoje · {f.dias_restantes > 0 ? `faltam ${dias(f.dias_restantes)}` : "último dia"}</span>
            <Tendencia actual={f.previsto} anterior={f.mes_anterior} periodo="vs mês anterior" />
          </>
        ) : <span class="nota">A previsão aparece com 14 dias de vendas.</span>}
      </a>
      {t && (
        <a class="painel-bloco" href="#/contas/receber">
          <small>Próximos 30 dias (vencimentos)</small>
          <span>Entram {montante(t.entra)}, saem {montante(t.sai)}</span>
          {atrasos.length > 0 && <span class="nota">Já em atraso: {atrasos.join(", ")}</span>}
        </a>
      )}
      <div class="painel-bloco">
        <small>Vão esgotar em 7 dias {ru.n > 0 && <a href="#/compras/sugestao">Sugestão de encomendas</a>}</small>
        {ru.n === 0 ? <span class="nota">Nenhum artigo, ao ritmo actual.</span> : (
          <ul class="painel-lista-curta">
            {ru.artigos.slice(0, 3).map((a: any) => (
              <li>{a.descricao} <small>{numero(a.stock, 3)} em stock · {a.dias <= 0 ? "esgota hoje" : `~${dias(a.dias)}`}</small></li>
            ))}
            {ru.n > 3 && <li class="nota">e mais {ru.n - 3}</li>}
          </ul>
        )}
      </div>
    </section>
  );
}

function Alertas({ lista }: { lista: Alerta[] }) {
  const perigo = lista.some((a) => a.tom === "danger");
  return (
    <section class="cartao" aria-label="Alertas inteligentes">
      <h2>Alertas inteligentes {lista.length > 0 && <Distintivo tom={perigo ? "perigo" : "destaque"}>{lista.length}</Distintivo>}</h2>
      <p class="nota">O que foge ao habitual nos seus dados</p>
      {lista.length === 0 ? (
        <div class="vazio-curto"><strong>Nada fora do habitual</strong><p class="nota">Vendas, margens, fechos de caixa, preços e clientes dentro do normal.</p></div>
      ) : (
        <ul class="painel-lista">
          {lista.map((a) => {
            const t = textoDoAlerta(a, montante);
            const tom = a.tom === "danger" ? "perigo" : a.tom === "accent" ? "destaque" : "neutro";
            return (
              <li><a href={`#${a.ligacao ?? "/"}`}><span class={`ponto-tom ${tom}`} aria-hidden="true" />
                <span>{t.titulo}{t.detalhe && <small>{t.detalhe}</small>}</span></a></li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function Analise() {
  const { dados, erro } = useConsulta(["inteligencia.painel"], () => enviar(ch.inteligenciaPainel()), { intervaloMs: 300_000, frescoMs: 300_000 });
  if (erro || !dados) return null;
  const d: any = dados;
  return (
    <div class="painel-grelha3">
      {d.resumo && <Resumo r={d.resumo} />}
      {d.previsoes && <Previsoes p={d.previsoes} />}
      <Alertas lista={d.alertas ?? []} />
    </div>
  );
}
