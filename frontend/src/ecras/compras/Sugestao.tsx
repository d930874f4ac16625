// The purchase suggestion: what to order, grouped by supplier, turned into supplier orders (VNE).
import { lazy, memo, Suspense } from "preact/compat";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { comprasSugestao, encomendaEmitir } from "../../chamadas/compras";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { rotuloProgresso } from "../../impressao/em_fatias";
import { useExcelEmFatias } from "../../ui/excel_em_fatias";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useAImprimir, vigiarFim } from "../../ui/lista_longa";
import { SeletorEntidade } from "../../ui/seletores";
import { mostrarToast } from "../../ui/toasts";
import { useAccao, useOcupado } from "../../ui/botao";
import { useAtrasado } from "../../util/atraso";
import { mapearEmFatias } from "../../util/fatias";
import type { Celula } from "../../util/xlsx";
import { dinheiro, numero, quantidade } from "../../util/formatos";
import {
  agrupar, desenharGrupos, type Escolha, type Grupo, lerDias, linhasDaEncomenda, linhasEmLotes, observacoesEncomenda, valorDoGrupo,
} from "./sugestao";

const Visualizador = lazy(() => import("../documentos/Visualizador"));

// The focus in one of this many last lines drawn draws the next batch.
const PERTO_DO_FIM = 5;

// One line of a card. Drawn again only when its own choice changes, so a
// keystroke in one quantity redraws one row, not the whole suggestion.
const LinhaDoGrupo = memo(function LinhaDoGrupo(props: { l: any; escolha?: Escolha; mudar: (id: number, e: Escolha) => void }) {
  const { l, mudar } = props;
  const e = props.escolha ?? { marcada: true };
  return (
    <tr class={e.marcada ? "" : "esbatida"}>
      <td><input type="checkbox" aria-label={`Encomendar ${l.descricao}`} checked={e.marcada}
        onChange={(x) => mudar(l.artigo_id, { ...e, marcada: (x.target as HTMLInputElement).checked })} /></td>
      <td>{l.descricao}
        <small class="nota bloco">{l.referencia} · <Distintivo tom={l.motivo === "abaixo do mínimo" ? "perigo" : "marca"}>{l.motivo}</Distintivo>
          {l.dias_cobertura != null && ` dá para ${numero(l.dias_cobertura, 1)} dia(s)`}</small>
      </td>
      <td class="num">{quantidade(l.stock)}</td>
      <td class="num">{quantidade(l.encomendado)}</td>
      <td class="num">{quantidade(l.minimo)} / {l.maximo ? quantidade(l.maximo) : "\u2014"}</td>
      <td class="num">{numero(l.media_diaria, 2)}</td>
      <td><input class="num curto" inputMode="decimal" aria-label={`Quantidade de ${l.descricao}`}
        value={String(e.quantidade ?? l.sugerido).replace(".", ",")}
        onInput={(x) => {
          const v = Number((x.target as HTMLInputElement).value.replace(",", "."));
          mudar(l.artigo_id, { ...e, quantidade: Number.isFinite(v) ? v : 0 });
        }} /></td>
      <td class="num">{dinheiro(l.custo)}</td>
    </tr>
  );
});

// A supplier's card. Drawn again only when its own props change: the
// spreadsheet's progress or a toast draws none of the cards again.
const CartaoGrupo = memo(function CartaoGrupo(props: {
  g: Grupo; escolhas: Map<number, Escolha>; mudar: (id: number, e: Escolha) => void; dias: number; cobertura: number;
  /** How many of the group's lines to draw now (the card's value always counts them all). */
  desenhar: number;
  criada: (doc: { id: number; numero_doc: string }) => void;
}) {
  const { g, escolhas } = props;
  const [fornecedor, setFornecedor] = useState<any>(null);
  const [ocupado, correr] = useOcupado();
  const criar = () => correr(async () => {
    const r = linhasDaEncomenda(g, escolhas, fornecedor?.id ?? null);
    if (typeof r === "string") return mostrarToast(r, "erro");
    const d = await enviar<any>(encomendaEmitir(r.entidade_id, observacoesEncomenda(props.dias, props.cobertura), r.linhas));
    props.criada(d?.documento ?? d);
  });
  const linhas = props.desenhar < g.linhas.length ? g.linhas.slice(0, props.desenhar) : g.linhas;
  return (
    <Cartao class="cartao-grupo">
      <header>
        <h2>{g.fornecedor_id == null ? "Sem fornecedor habitual" : g.fornecedor}</h2>
        {g.fornecedor_id == null && <SeletorEntidade tipo="F" valor={fornecedor} mudar={setFornecedor} />}
        <strong>{dinheiro(valorDoGrupo(g, escolhas))}</strong>
        <Botao ocupado={ocupado} onClick={criar}>Criar encomenda</Botao>
      </header>
      <div class="rolo-tabela">
        <table class="tabela">
          <thead><tr><th /><th>Artigo</th><th class="num">Stock</th><th class="num">Encomendado</th><th class="num">Mín. / Máx.</th><th class="num">Venda/dia</th><th>A encomendar</th><th class="num">Custo</th></tr></thead>
          <tbody>
            {linhas.map((l: any) => <LinhaDoGrupo key={l.artigo_id} l={l} escolha={escolhas.get(l.artigo_id)} mudar={props.mudar} />)}
            {linhas.length < g.linhas.length && (
              <tr class="tabela-mais"><td colSpan={8}>A mostrar {linhas.length} de {g.linhas.length}…</td></tr>
            )}
          </tbody>
        </table>
      </div>
    </Cartao>
  );
});

export default function Sugestao() {
  const [diasTxt, setDiasTxt] = useState("30");
  const [cobTxt, setCobTxt] = useState("15");
  // The days are asked for once typing pauses; the lines on view stay until the answer comes.
  const dias = lerDias(useAtrasado(diasTxt, 300), 30);
  const cobertura = lerDias(useAtrasado(cobTxt, 300), 15);
  // Thousands of lines are a long answer: read in a worker, not on the page.
  const s = useConsulta<{ linhas: any[] }>(["compras", "sugestao", dias, cobertura], () => enviarLonga(comprasSugestao(dias, cobertura)), { manter: true });
  const [escolhas, setEscolhas] = useState<Map<number, Escolha>>(new Map());
  const [aberto, setAberto] = useState<number | null>(null);
  const [ultima, setUltima] = useState<{ id: number; numero_doc: string } | null>(null);
  const linhas: any[] = s.dados?.linhas ?? [];
  const grupos = useMemo(() => agrupar(linhas), [linhas]);
  const mudar = useCallback((id: number, e: Escolha) => setEscolhas((m) => new Map(m).set(id, e)), []);
  const refazer = useRef(s.refazer);
  refazer.current = s.refazer;
  const criada = useCallback((doc: { id: number; numero_doc: string }) => {
    mostrarToast(`${doc.numero_doc} criada.`);
    setUltima(doc);
    setEscolhas(new Map());
    refazer.current();
  }, []);
  // Thousands of lines over hundreds of cards are drawn a batch at a time, in their order (linhasEmLotes): the
  // next batch comes when the end of those drawn comes near the view, or the focus reaches one of the last
  // lines drawn (every line is reached with the keyboard). A printed page carries every line.
  const [lotes, setLotes] = useState(1);
  const aImprimir = useAImprimir(true);
  const emLotes = useMemo(() => linhasEmLotes(grupos, lotes), [grupos, lotes]);
  const mostradas = aImprimir ? linhas.length : Math.min(linhas.length, emLotes);
  const faltam = mostradas < linhas.length;
  // One batch more than those drawn, however many times it is asked before it is drawn.
  const seguinte = () => setLotes((n) => (n === lotes ? n + 1 : n));
  const fim = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    if (faltam) return vigiarFim(fim.current, seguinte);
  }, [faltam, mostradas]);
  const focoNoFim = (e: FocusEvent) => {
    if (!faltam) return;
    const cartoes = (e.currentTarget as HTMLElement).querySelectorAll(".cartao-grupo");
    const linhasDoUltimo = [...(cartoes[cartoes.length - 1]?.querySelectorAll("tbody tr:not(.tabela-mais)") ?? [])];
    const linha = (e.target as Element).closest("tr");
    if (linha && linhasDoUltimo.indexOf(linha) >= linhasDoUltimo.length - PERTO_DO_FIM) seguinte();
  };
  // The spreadsheet of thousands of lines is written a slice at a time, its progress on the button.
  const folhaExcel = useExcelEmFatias();
  const [accao, correr] = useAccao();
  const exportar = () => folhaExcel.exportar("sugestao-encomendas.xlsx", async () =>
    [["Fornecedor", "Referência", "Artigo", "Stock", "Encomendado", "Mínimo", "Máximo", "Venda/dia", "A encomendar", "Custo", "Valor", "Motivo"] as Celula[]]
      .concat(await mapearEmFatias(linhas, (l): Celula[] => [l.fornecedor ?? "", l.referencia, l.descricao, l.stock, l.encomendado, l.minimo, l.maximo,
        l.media_diaria, l.sugerido, { kz: l.custo }, { kz: l.valor ?? Math.round(l.sugerido * l.custo) }, l.motivo])),
  { titulo: "Sugestão de encomendas a fornecedores" });
  return (
    <div>
      <CabecalhoPagina titulo="Sugestão de Encomendas"
        subtitulo="Artigos abaixo do mínimo, ou cujo stock não cobre os próximos dias ao ritmo de venda, já descontando o que está encomendado"
        accoes={<Botao variante="secundario" disabled={!linhas.length} ocupado={accao === "excel"} onClick={() => correr("excel", exportar)}>
          {rotuloProgresso("Exportar Excel", folhaExcel.progresso)}
        </Botao>} />
      <div class="filtros">
        <Campo rotulo="Rotação: vendas dos últimos (dias)" id="su-dias">
          <input id="su-dias" type="number" min={1} max={365} autoFocus value={diasTxt} onInput={(e) => setDiasTxt((e.target as HTMLInputElement).value)} />
        </Campo>
        <Campo rotulo="O stock deve cobrir (dias)" id="su-cob">
          <input id="su-cob" type="number" min={1} max={365} value={cobTxt} onInput={(e) => setCobTxt((e.target as HTMLInputElement).value)} />
        </Campo>
      </div>
      {ultima && (
        <p class="barra-seleccao" role="status">{ultima.numero_doc} criada.
          <Botao tamanho="sm" variante="secundario" onClick={() => setAberto(ultima.id)}>Abrir</Botao></p>
      )}
      <p class="nota">Com máximo definido na ficha do artigo, encomenda-se até ao máximo; sem máximo, o que cobre os dias pedidos. O fornecedor sugerido é o da última compra.</p>
      {s.erro ? <p class="campo-msg erro" role="alert">{s.erro.message}</p>
        : !s.dados ? <p class="a-carregar">A carregar…</p>
        : !linhas.length ? <EstadoVazio titulo="Nada a encomendar" texto="Nenhum artigo está abaixo do mínimo nem fica sem stock nos próximos dias." />
        : <div onFocusIn={focoNoFim}>
          {desenharGrupos(grupos, mostradas).map(([g, desenhar]) => (
            <CartaoGrupo key={g.fornecedor_id ?? "sem"} g={g} escolhas={escolhas} mudar={mudar} dias={dias} cobertura={cobertura}
              desenhar={desenhar} criada={criada} />
          ))}
          {faltam && (
            <table class="tabela"><tbody>
              <tr ref={fim} class="tabela-mais"><td>A mostrar {mostradas} de {linhas.length}…</td></tr>
            </tbody></table>
          )}
        </div>}
      {aberto !== null && <Suspense fallback={null}><Visualizador id={aberto} fechar={() => setAberto(null)} /></Suspense>}
    </div>
  );
}
