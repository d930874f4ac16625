// The dashboard: the day's and the month's figures, the analytics panels, the
// 30-day chart, what needs attention, the age of receivables, receipts by mode,
// the ranking and the latest documents. Amounts hide on the device's flag.
import { lazy, Suspense } from "preact/compat";
import { useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/painel";
import { useConsulta } from "../../estado/consultas";
import { GraficoColunas } from "../../ui/Grafico";
import { montante, valoresOcultos, definirOcultos } from "../../ui/ocultar";
import { CabecalhoPagina, CartaoNumero, Distintivo } from "../../ui/pagina";
import { dataHora, numero } from "../../util/formatos";
import { gravarLocal } from "../../util/armazenamento";
import { Analise } from "./Analise";
import { linhasDeAtencao, vencido } from "./atencao";
import { dataPorExtenso, trintaDias } from "./datas";
import { CHAVE_RANKING, type Escolha, lerEscolha, ordens, PERIODOS, quantidadeDoRanking, TIPOS, tituloDoRanking } from "./ranking";
import { teclaNaLinha } from "../../ui/tabela";

const Visualizador = lazy(() => import("../documentos/Visualizador"));

/** A horizontal bar row: label, bar (width max(minimo, share)), amount and share. */
function Barra({ rotulo, valor, maior, total, minimo = 3 }: { rotulo: string; valor: number; maior: number; total: number; minimo?: number }) {
  const largura = Math.max(minimo, maior > 0 ? (valor / maior) * 100 : 0);
  return (
    <div class="painel-barra">
      <span>{rotulo}</span>
      <div class="painel-barra-fundo"><div style={{ width: `${largura}%` }} /></div>
      <strong class="num">{montante(valor)}</strong>
      <small class="num">{total > 0 ? Math.round((valor / total) * 100) : 0}%</small>
    </div>
  );
}

function Antiguidade({ d }: { d: any }) {
  const a = d?.antiguidade;
  const linhas: [string, number][] = a
    ? [["Por vencer", a.por_vencer ?? 0], ["1–30 dias", a.d1_30 ?? 0], ["31–60 dias", a.d31_60 ?? 0], ["61–90 dias", a.d61_90 ?? 0], ["Mais de 90 dias", a.mais_90 ?? 0]]
    : [];
  const maior = Math.max(0, ...linhas.map((l) => l[1]));
  return (
    <section class="cartao" aria-label="Antiguidade de saldos">
      <div class="painel-cab"><div><h2>Antiguidade de saldos</h2><p class="nota">A receber, por dias desde o vencimento</p></div><a href="#/avisos">Ver avisos</a></div>
      {!d ? <p class="nota">…</p> : !a ? <p class="nota">Disponível depois de actualizar o Mercalo no servidor.</p>
        : maior === 0 ? <p class="nota">Nenhum valor por receber.</p>
        : linhas.map(([r, v]) => <Barra rotulo={r} valor={v} maior={maior} total={d.a_receber ?? 0} />)}
    </section>
  );
}

function Recebimentos({ d }: { d: any }) {
  const modos: { descricao: string; total: number }[] = d?.por_modo ?? [];
  const soma = modos.reduce((s, m) => s + m.total, 0);
  const maior = Math.max(0, ...modos.map((m) => m.total));
  return (
    <section class="cartao" aria-label="Recebimentos do mês">
      <h2>Recebimentos do mês</h2>
      <p class="nota">Por meio de pagamento (FR, recibos e adiantamentos)</p>
      {!d ? <p class="nota">…</p> : modos.length === 0 ? <p class="nota">Ainda sem recebimentos este mês.</p>
        : modos.map((m) => <Barra rotulo={m.descricao} valor={m.total} maior={maior} total={soma} />)}
    </section>
  );
}

function Ranking() {
  const [escolha, setEscolha] = useState<Escolha>(lerEscolha);
  const { dados } = useConsulta(["painel.top", escolha], () => enviar(ch.top(escolha.tipo, escolha.periodo, escolha.ordem)), { intervaloMs: 60_000 });
  // The previous list stays while a new choice loads.
  const ultimo = useRef<any>(null);
  if (dados) ultimo.current = dados;
  const r: any = dados ?? ultimo.current;
  const mudar = (m: Partial<Escolha>) => {
    const e = { ...escolha, ...m };
    setEscolha(e);
    gravarLocal(CHAVE_RANKING, JSON.stringify(e));
  };
  const linhas: any[] = r?.linhas ?? [];
  const maior = Math.max(0, ...linhas.map((l) => (escolha.ordem === "valor" ? l.total : l.quantidade)));
  const periodo = PERIODOS.find((p) => p.valor === escolha.periodo)!.rotulo;
  const seleccao = (rotulo: string, valor: string, opcoes: { valor: string; rotulo: string }[], f: (v: string) => void) => (
    <select aria-label={rotulo} value={valor} onChange={(e) => f((e.target as HTMLSelectElement).value)}>
      {opcoes.map((o) => <option value={o.valor}>{o.rotulo}</option>)}
    </select>
  );
  return (
    <section class="cartao" aria-label="Ranking">
      <div class="painel-cab">
        <h2>{tituloDoRanking(escolha.tipo)}</h2>
        <div class="linha-botoes">
          {seleccao("O quê", escolha.tipo, TIPOS.map((t) => ({ valor: t.valor, rotulo: t.titulo })), (tipo) => mudar({ tipo }))}
          {seleccao("Período", escolha.periodo, PERIODOS, (periodo) => mudar({ periodo }))}
          {seleccao("Ordem", escolha.ordem, ordens(escolha.tipo), (ordem) => mudar({ ordem }))}
        </div>
      </div>
      {r && linhas.length === 0 && <p class="nota">Sem vendas {periodo}.</p>}
      <ol class="painel-ranking">
        {linhas.map((l, i) => {
          const v = escolha.ordem === "valor" ? l.total : l.quantidade;
          const parte = r.total_periodo > 0 ? Math.round((l.total / r.total_periodo) * 100) : 0;
          return (
            <li>
              <span class="painel-rank">{i + 1}</span>
              <div>
                <strong>{l.nome}</strong>
                <div class="painel-barra-fundo"><div style={{ width: `${Math.max(4, maior > 0 ? (v / maior) * 100 : 0)}%` }} /></div>
                <small>{quantidadeDoRanking(escolha.tipo, l.quantidade, (q) => numero(q, 3))} · {parte}% das vendas</small>
              </div>
              <strong class="num">{montante(l.total)}</strong>
            </li>
          );
        })}
      </ol>
    </section>
  );
}

export default function Painel() {
  const { dados: d } = useConsulta(["dashboard"], () => enviar(ch.dashboard()), { intervaloMs: 60_000 });
  const [tabela, setTabela] = useState(false);
  const [aberto, setAberto] = useState<number | null>(null);
  const oculto = valoresOcultos.value;
  const v = (c: number | undefined) => (d ? montante(c ?? 0) : "…");
  const hoje = new Date();
  const dias = trintaDias(d?.serie ?? [], hoje);
  const atencao = linhasDeAtencao(d);
  const venc = vencido(d?.antiguidade);
  const al = d?.alertas ?? {};
  const ultimos: any[] = d?.ultimos ?? [];
  return (
    <div class="painel">
      <CabecalhoPagina titulo="Painel" subtitulo={dataPorExtenso(hoje)} accoes={<>
        <a class="btn btn-secundario btn-sm" href="#/tv" title="O painel de vendas em ecrã inteiro, para uma televisão">Modo TV</a>
        <button type="button" class="btn btn-secundario btn-sm" title={oculto ? "Mostrar os valores do painel" : "Ocultar os valores do painel"}
          onClick={() => definirOcultos(!oculto)}>{oculto ? "Mostrar valores" : "Ocultar valores"}</button>
        <a class="btn btn-primario btn-sm" href="#/documentos/novo/FT">Nova factura</a>
        <a class="btn btn-destaque btn-sm" href="#/pos">Abrir POS</a>
      </>} />
      <div class="painel-cartoes">
        <CartaoNumero rotulo="Vendas de hoje" valor={v(d?.vendas_hoje)} actual={d?.vendas_hoje} anterior={d?.vendas_ontem} periodo="vs ontem"
          dica={d ? `${d.docs_hoje} ${d.docs_hoje === 1 ? "documento" : "documentos"} · ontem ${montante(d.vendas_ontem)}` : undefined} />
        <CartaoNumero rotulo="Vendas do mês" valor={v(d?.vendas_mes)} actual={d?.vendas_mes} anterior={d?.vendas_mes_anterior} periodo="vs mês anterior"
          dica={d ? `IVA liquidado ${montante(d.iva_mes)} · ticket médio ${montante(d.ticket_medio)}` : undefined} />
        <div class="cartao cartao-numero tom-destaque">
          <small>A receber de clientes</small>
          <strong class="num">{v(d?.a_receber)}</strong>
          {d && (venc > 0 ? <a class="nota" href="#/avisos">Vencido: {montante(venc)}</a> : <p class="nota">Nada vencido</p>)}
        </div>
        <div class="cartao cartao-numero tom-perigo">
          <small>A pagar a fornecedores</small>
          <strong class="num">{v(d?.a_pagar)}</strong>
          {d && <a class="nota" href="#/contas/pagar">{al.valor_compras_vencidas > 0 ? `Em atraso: ${montante(al.valor_compras_vencidas)}` : "Ver contas a pagar"}</a>}
        </div>
      </div>
      <Analise />
      <div class="painel-grelha">
        <section class="cartao" aria-label="Vendas — últimos 30 dias">
          <div class="painel-cab">
            <div><h2>Vendas — últimos 30 dias</h2><p class="nota">Valores com IVA, líquidos de notas de crédito</p></div>
            <button type="button" class="btn btn-fantasma btn-sm" onClick={() => setTabela(!tabela)}>{tabela ? "Gráfico" : "Tabela"}</button>
          </div>
          {tabela ? (
            <div class="painel-rolar">
              <table class="tabela"><thead><tr><th>Dia</th><th class="num">Vendas</th></tr></thead>
                <tbody>{[...dias].reverse().map((x) => <tr><td>{x.chave}</td><td class="num">{montante(x.valor)}</td></tr>)}</tbody>
              </table>
            </div>
          ) : <GraficoColunas pontos={dias} />}
        </section>
        <section class="cartao" aria-label="A sua atenção">
          <h2>A sua atenção <Distintivo tom={atencao.some((l) => l.tom === "perigo") ? "perigo" : "destaque"}>{atencao.length}</Distintivo></h2>
          {d && atencao.length === 0 ? (
            <div class="vazio-curto"><strong>Está tudo em dia</strong><p class="nota">Sem documentos vencidos, stock em falta, lotes a expirar nem facturas pendentes na AGT.</p></div>
          ) : (
            <ul class="painel-lista">
              {atencao.map((l) => (
                <li><a href={`#${l.rota}`} class={`tom-${l.tom}`}><span class={`ponto-tom ${l.tom}`} aria-hidden="true" />
                  <span>{l.texto}{l.valor !== undefined && <small>{montante(l.valor)}</small>}</span></a></li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <div class="painel-grelha3">
        <Antiguidade d={d} />
        <Recebimentos d={d} />
        <Ranking />
      </div>
      <section class="cartao" aria-label="Últimos documentos">
        <div class="painel-cab"><h2>Últimos documentos</h2><a href="#/documentos">Ver todos</a></div>
        {d && ultimos.length === 0 ? <p class="nota">Ainda não foram emitidos documentos.</p> : (
          <table class="tabela">
            <thead><tr><th>Documento</th><th>Cliente</th><th>Data</th><th class="num">Total</th></tr></thead>
            <tbody>
              {ultimos.map((u) => (
                <tr class="clicavel" tabIndex={0} onClick={() => setAberto(u.id)} onKeyDown={(e) => teclaNaLinha(e, () => setAberto(u.id))}>
                  <td>{u.numero_doc} {u.estado === "A" && <Distintivo tom="perigo">Anulado</Distintivo>}</td>
                  <td>{u.entidade_nome}</td><td>{dataHora(u.data_hora)}</td><td class="num">{montante(u.total)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      {aberto !== null && <Suspense fallback={null}><Visualizador id={aberto} fechar={() => setAberto(null)} /></Suspense>}
    </div>
  );
}
