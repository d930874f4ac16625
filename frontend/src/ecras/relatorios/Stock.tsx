// /relatorios/stock: the eight stock situations of a warehouse, with their spreadsheet and printed page.
import { useMemo, useState } from "preact/hooks";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { useConsulta } from "../../estado/consultas";
import { sessao } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { useTabelas } from "../../estado/tabelas";
import { rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { desenharTabelaImpressa } from "../../impressao/tabela_impressa";
import { useFocoInicial } from "../../ui/dialogo";
import { Botao, useAccao } from "../../ui/botao";
import { useExcelEmFatias } from "../../ui/excel_em_fatias";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, type Ordem, ordenarLinhasEmFatias, type Paginada, Tabela } from "../../ui/tabela";
import { contagem, data, dinheiro, numero, quantidade } from "../../util/formatos";
import type { Celula } from "../../util/xlsx";
import { badgeValidade, lerDias, margem, SITUACOES, situacaoDe, somasStock } from "./regras_stock";
import "./relatorios.css";

type L = Record<string, any>;
/** The rows read first and drawn while the whole report comes. */
export const PRIMEIRAS_LINHAS = 200;
/** For the table: the first rows, the rest coming (kept in the report's order, its count unknown). */
const PARTE: Paginada = { quantas: 0, aChegar: true, seguinte: () => {}, todas: () => {} };
const kz = (v: unknown): string => dinheiro(Number(v) || 0);
const kzOuTraco = (v: unknown): string => (Number(v) ? kz(v) : "—");
const qtd = (l: L) => `${quantidade(Number(l.quantidade) || 0)}${l.unidade ? " " + l.unidade : ""}`;
const margemDe = (l: L) => margem(l.preco1, l.custo ?? l.custo_medio);
const familia = (l: L) => [l.familia, l.subfamilia].filter(Boolean).join(" · ") || "—";
const emPerigo = (cond: boolean, texto: string) => (cond ? <span class="perigo">{texto}</span> : texto);

function colunasDe(situacao: string): Coluna<L>[] {
  const ref: Coluna<L> = { id: "referencia", titulo: "Referência" };
  const artigo: Coluna<L> = { id: "descricao", titulo: "Artigo" };
  const fam: Coluna<L> = { id: "familia", titulo: "Família", valor: familia, celula: familia };
  const valorCusto: Coluna<L> = { id: "valor_custo", titulo: "Valor ao custo", num: true, celula: (l) => kz(l.valor_custo) };
  const existencia = (minimo: boolean): Coluna<L> => ({
    id: "quantidade", titulo: "Existência", num: true,
    celula: (l) => {
      const q = Number(l.quantidade) || 0;
      return <span class={q <= 0 ? "perigo" : minimo && q <= Number(l.qtd_minima ?? -Infinity) ? "destaque" : ""}>{qtd(l)}</span>;
    },
  });
  const custoMedio: Coluna<L> = { id: "custo_medio", titulo: "Custo médio", num: true, celula: (l) => kz(l.custo_medio) };
  if (situacao === "precos")
    return [
      ref,
      { id: "descricao", titulo: "Artigo", celula: (l) => <>{l.descricao} {Number(l.promo_atual) > 0 && <Distintivo tom="destaque">−{numero(Number(l.promo_atual), 2)}%</Distintivo>}</> },
      fam,
      { id: "custo", titulo: "Custo", num: true, celula: (l) => kzOuTraco(l.custo) },
      { id: "pvp1", titulo: "PVP 1", num: true, celula: (l) => kz(l.pvp1) },
      ...[2, 3, 4].map((i) => ({ id: `pvp${i}`, titulo: `PVP ${i}`, num: true, celula: (l: L) => kzOuTraco(l[`pvp${i}`]) })),
      { id: "margem", titulo: "Margem", num: true, valor: margemDe, celula: (l) => { const m = margemDe(l); return m === null ? "—" : emPerigo(m < 0, `${numero(m, 1, 1)}%`); } },
    ];
  if (situacao === "existencias") return [ref, artigo, fam, existencia(true), custoMedio, valorCusto];
  if (situacao === "previsao")
    // In a narrow window the reference and the family fold under the article's name: the five amounts stay in sight.
    return [{ ...ref, classe: "dobra" },
      { ...artigo, celula: (l) => <>{l.descricao}<small class="dobrado">{[l.referencia, familia(l)].filter(Boolean).join(" · ")}</small></> },
      { ...fam, classe: "dobra" }, existencia(false), custoMedio,
      { id: "preco1", titulo: "PVP 1 s/ IVA", num: true, celula: (l) => kz(l.preco1) }, valorCusto,
      { id: "valor_venda", titulo: "Valor de venda", num: true, celula: (l) => kz(l.valor_venda) },
      { id: "lucro", titulo: "Lucro previsto", num: true, celula: (l) => emPerigo(Number(l.lucro) < 0, kz(l.lucro)) }];
  const cols: Coluna<L>[] = [ref, artigo];
  if (situacao === "validade")
    cols.push({ id: "lote", titulo: "Lote" }, {
      id: "validade", titulo: "Validade", valor: (l) => l.dias_validade,
      celula: (l) => { const b = badgeValidade(Number(l.dias_validade)); return <>{data(l.validade)} <Distintivo tom={b.tom}>{b.texto}</Distintivo></>; },
    });
  cols.push({ id: "quantidade", titulo: "Existência", num: true, celula: (l) => emPerigo(Number(l.quantidade) <= 0, qtd(l)) });
  if (situacao !== "validade" && situacao !== "parado") cols.push({ id: "qtd_minima", titulo: "Mínimo", num: true, celula: (l) => quantidade(Number(l.qtd_minima) || 0) });
  if (situacao === "excesso") cols.push({ id: "qtd_maxima", titulo: "Máximo", num: true, celula: (l) => quantidade(Number(l.qtd_maxima) || 0) });
  if (situacao === "parado")
    cols.push({ id: "dias_sem_saida", titulo: "Dias sem saída", num: true, celula: (l) => (l.dias_sem_saida ?? "—") },
      { id: "ultima_saida", titulo: "Última saída", celula: (l) => (l.ultima_saida ? data(l.ultima_saida) : "nunca") });
  return [...cols, valorCusto];
}

/** The spreadsheet of a situation: its file name, headings and rows. */
export function folhaStock(situacao: string, linhas: L[]): { nome: string; linhas: Celula[][] } {
  const m = (v: unknown): Celula => ({ kz: Number(v) || 0 });
  if (situacao === "precos")
    return {
      nome: "lista-de-precos.xlsx",
      linhas: [["Referência", "Artigo", "Família", "Subfamília", "Custo", "PVP 1", "PVP 2", "PVP 3", "PVP 4", "Margem PVP 1 (%)", "Promoção (%)"],
        ...linhas.map((l) => { const mg = margemDe(l); return [l.referencia, l.descricao, l.familia, l.subfamilia, m(l.custo), m(l.pvp1), m(l.pvp2), m(l.pvp3), m(l.pvp4),
          mg === null ? null : Math.round(mg * 100) / 100, Number(l.promo_atual) > 0 ? Number(l.promo_atual) : null]; })],
    };
  if (situacao === "existencias")
    return { nome: "lista-de-stock.xlsx", linhas: [["Referência", "Artigo", "Família", "Unidade", "Existência", "Custo médio", "Valor ao custo"],
      ...linhas.map((l) => [l.referencia, l.descricao, l.familia, l.unidade, Number(l.quantidade) || 0, m(l.custo_medio), m(l.valor_custo)])] };
  if (situacao === "previsao")
    return { nome: "previsao-de-venda.xlsx", linhas: [["Referência", "Artigo", "Família", "Quantidade", "Custo médio", "PVP 1 s/ IVA", "Valor ao custo", "Valor de venda", "Lucro previsto"],
      ...linhas.map((l) => [l.referencia, l.descricao, l.familia, Number(l.quantidade) || 0, m(l.custo_medio), m(l.preco1), m(l.valor_custo), m(l.valor_venda), m(l.lucro)])] };
  if (situacao === "validade")
    return { nome: "stock-validade.xlsx", linhas: [["Referência", "Artigo", "Armazém", "Lote", "Validade", "Dias", "Quantidade", "Valor ao custo"],
      ...linhas.map((l) => [l.referencia, l.descricao, l.armazem, l.lote, { data: l.validade }, l.dias_validade, Number(l.quantidade) || 0, m(l.valor_custo)])] };
  return { nome: `stock-${situacao}.xlsx`, linhas: [["Referência", "Artigo", "Armazém", "Quantidade", "Mínimo", "Máximo", "Dias sem saída", "Valor ao custo"],
    ...linhas.map((l) => [l.referencia, l.descricao, l.armazem, Number(l.quantidade) || 0, l.qtd_minima ?? null, l.qtd_maxima ?? null, l.dias_sem_saida ?? null, m(l.valor_custo)])] };
}

export default function Stock({ consulta }: { consulta: string }) {
  const raiz = useFocoInicial<HTMLElement>();
  // The situation is the address's: the menu's entries ("Lista de Preços", "Previsão de Venda") reach the screen
  // already open as a new query, and a situation picked here is written there.
  const situacao = situacaoDe(new URLSearchParams(consulta).get("situacao")).id;
  const tabelas = useTabelas();
  const [armazem, setArmazem] = useState<number | null>(null);
  const [dias, setDias] = useState("30");
  // The order belongs to the situation it was picked in.
  const [ordenada, setOrdenada] = useState<{ situacao: string; ordem: Ordem }>({ situacao, ordem: null });
  const ordem = ordenada.situacao === situacao ? ordenada.ordem : null;
  const setOrdem = (o: Ordem) => setOrdenada({ situacao, ordem: o });
  // A whole shop's price or stock list is a hundred thousand rows: its printout and spreadsheet are built a slice at a time.
  const impressao = useImpressaoEmFatias(4000);
  const folhaExcel = useExcelEmFatias();
  const [accao, correr] = useAccao();
  const armazens: { id: number; nome: string }[] = tabelas.dados?.armazens ?? [];
  const armazemId = armazem ?? tabelas.dados?.armazem_id ?? 1;
  const comDias = situacao === "validade" || situacao === "parado";
  const diasPedidos = comDias ? lerDias(dias) : undefined;
  const chamada = r.stock(situacao, armazemId, diasPedidos);
  // A report's first rows come at once (the whole takes the server a second or more): drawn until the whole comes, as part
  // of it. What is of the whole report (its count and sums, the order of a column, the spreadsheet, the print) waits.
  const primeiras = useConsulta<L[]>(["rel-stock-primeiras", chamada.params],
    () => enviar(r.stock(situacao, armazemId, diasPedidos, PRIMEIRAS_LINHAS)), { activa: !!tabelas.dados });
  const poucas = primeiras.dados && primeiras.dados.length < PRIMEIRAS_LINHAS ? primeiras.dados : undefined;
  // The whole is asked once they have come (or failed), unless they were all of it: the server runs one long read at
  // a time beside the rest, and the whole report asked beside them could hold them back.
  // A whole shop's situation is a hundred thousand rows: read in a worker and handed over in pieces, not on the page.
  const rel = useConsulta<L[]>(["rel-stock", chamada.params], () => enviarLonga(chamada),
    { activa: !!tabelas.dados && !poucas && (!!primeiras.dados || !!primeiras.erro) });
  const inteiras = rel.dados ?? poucas;
  const aChegar = !inteiras && !rel.erro && !!primeiras.dados;
  const linhas = inteiras ?? (aChegar ? primeiras.dados! : []);
  const s = situacaoDe(situacao);
  const colunas = colunasDe(situacao);
  const nomeArmazem = armazens.find((a) => a.id === armazemId)?.nome ?? "";
  // The sums of a hundred thousand rows, once per answer: a printout's progress draws the screen again a hundred times.
  const somas = useMemo(() => somasStock(situacao, linhas), [situacao, linhas]);
  const rodape = situacao === "existencias" ? ["Total", "", "", "", "", kz(somas.valor_custo)]
    : situacao === "previsao" ? ["Total", <span class="dobrado">Total</span>, "", "", "", "", kz(somas.valor_custo), kz(somas.valor_venda), kz(somas.lucro)] : undefined;
  const lucro = somas.lucro;
  // A whole shop's rows are put in the table's order a slice at a time too.
  const excel = () => folhaExcel.exportar(folhaStock(situacao, []).nome, async () => folhaStock(situacao, await ordenarLinhasEmFatias(linhas, colunas, ordem)).linhas,
    { titulo: `${s.rotulo} — ${nomeArmazem}` });
  const tituloImpresso = situacao === "existencias" ? "Lista de Stock" : situacao === "precos" || situacao === "previsao" ? s.rotulo : `Relatório de stock — ${s.rotulo}`;
  const imprimir = () => impressao.imprimir(async (folha, desenhar, total) => {
    const todas = await ordenarLinhasEmFatias(linhas, colunas, ordem);
    total(todas.length);
    await desenharTabelaImpressa(folha, desenhar, colunas, todas, {
      rodape,
      cabecalho: <>
        <h1>{tituloImpresso}</h1>
        <p>{nomeArmazem}{comDias ? ` · ${contagem(lerDias(dias), "dia")}` : ""} · emitido por {sessao.value?.nome ?? ""}</p>
      </>,
      depois: !["existencias", "precos", "previsao"].includes(situacao) && <p>Valor ao custo: {kz(somas.valor_custo)}</p>,
    });
  });
  return (
    <section class="ecra relatorios" ref={raiz}>
      <CabecalhoPagina titulo="Relatórios de Stock" subtitulo={s.texto} accoes={<>
        <Botao variante="secundario" disabled={!inteiras?.length} ocupado={accao === "excel"} onClick={() => correr("excel", excel)}>
          {rotuloProgresso("Excel", folhaExcel.progresso)}
        </Botao>
        <Botao variante="secundario" disabled={!inteiras?.length} ocupado={accao === "imprimir"} onClick={() => correr("imprimir", imprimir)}>
          {rotuloProgresso("Imprimir", impressao.progresso)}
        </Botao>
      </>} />
      <div class="filtros" role="group" aria-label="Situação">
        {SITUACOES.map((x) => (
          <Botao tamanho="sm" variante={x.id === situacao ? "primario" : "secundario"} aria-pressed={x.id === situacao}
            onClick={() => navegar(`/relatorios/stock?situacao=${x.id}`, true)}>{x.rotulo}</Botao>
        ))}
      </div>
      <div class="filtros relatorio-filtros">
        <select aria-label="Armazém" autofocus value={armazemId} onChange={(e) => setArmazem(Number((e.target as HTMLSelectElement).value))}>
          {armazens.map((a) => <option value={a.id}>{a.nome}</option>)}
        </select>
        {comDias && (
          <label class="campo-linha">{situacao === "validade" ? "A expirar em" : "Sem saída há"}
            <input inputMode="numeric" size={5} value={dias} onInput={(e) => setDias((e.target as HTMLInputElement).value.replace(/\D/g, ""))} /> dias
          </label>
        )}
        {inteiras && (
          <span class="nota resumo-stock">
            {linhas.length} {linhas.length === 1 ? "artigo" : "artigos"}
            {situacao === "previsao" ? <> · lucro previsto <span class={lucro < 0 ? "perigo" : ""}>{kz(lucro)}</span></>
              : situacao !== "precos" ? ` · valor ao custo ${kz(somas.valor_custo)}` : ""}
          </span>
        )}
      </div>
      {!inteiras && (primeiras.aCarregar || rel.aCarregar) && !linhas.length ? <p class="a-carregar">A carregar…</p> : linhas.length ? (
        <div class="tabela-rolante ajusta-largura">
          {/* A row's cells read only the row and the situation: a print's or a spreadsheet's progress draws no row again. */}
          <Tabela colunas={colunas} linhas={linhas} chave={(l) => `${l.referencia}|${l.lote ?? ""}|${l.armazem ?? ""}`} ordem={ordem} mudarOrdem={setOrdem} rodape={inteiras && rodape} longa
            paginada={aChegar ? PARTE : undefined}
            estadoDaLinha={() => situacao} />
        </div>
      ) : <EstadoVazio titulo="Nada a assinalar" texto={s.texto} />}
    </section>
  );
}
