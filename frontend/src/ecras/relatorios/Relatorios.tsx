// /relatorios: the sales analysis by view and group, the synthesis, the IRT
// group C rate, the spreadsheet and printed page, and the SAF-T menu.
import { useRef, useState } from "preact/hooks";
import * as r from "../../chamadas/relatorios";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { sessao, tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { desenharTabelaImpressa } from "../../impressao/tabela_impressa";
import { useFocoInicial } from "../../ui/dialogo";
import { Botao, useAccao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { useExcelEmFatias } from "../../ui/excel_em_fatias";
import { CabecalhoPagina, EstadoVazio } from "../../ui/pagina";
import { navegar, useNovaConsulta } from "../../shell/navegacao";
import { SeletorEntidade } from "../../ui/seletores";
import { type Coluna, type Ordem, ordenarLinhasEmFatias, Tabela } from "../../ui/tabela";
import { mapearEmFatias } from "../../util/fatias";
import { data, dinheiro, hoje, quantidade } from "../../util/formatos";
import type { Celula } from "../../util/xlsx";
import { DialogoInventario } from "./DialogoInventario";
import { MenuSaft } from "./MenuSaft";
import {
  colunasNumericas, estadoInicial, GRUPOS, grupoDe, type LinhaRelatorio, nomeDoMes, partesDoRelatorio, periodoAoEscolher, primeirasDe,
  rotuloRestantes, rotuloVista, somas, tituloChave, vistaDoGrupo,
} from "./regras";
import { type DadosSintese, Sintese } from "./Sintese";
import { TaxaIrtC } from "./TaxaIrtC";
import "./relatorios.css";

const CANAIS = [
  { valor: "", rotulo: "Todos os canais" },
  { valor: "balcao", rotulo: "Balcão (programa e POS)" },
  { valor: "api", rotulo: "Loja online e API" },
];

export default function Relatorios({ consulta }: { consulta: string }) {
  const raiz = useFocoInicial<HTMLElement>();
  const q = new URLSearchParams(consulta);
  const [inicio] = useState(() => estadoInicial(consulta, hoje()));
  const [vista, setVista] = useState(inicio.vista);
  const [de, setDe] = useState(inicio.de);
  const [ate, setAte] = useState(inicio.ate);
  const [cliente, setCliente] = useState<{ id: number; nome: string; nif?: string } | null>(null);
  const [armazem, setArmazem] = useState<number | null>(null);
  const [canal, setCanal] = useState("");
  const [ano, setAno] = useState(() => new Date().getFullYear());
  const [ordem, setOrdem] = useState<Ordem>(null);
  const [inventario, setInventario] = useState(q.get("saft") === "inventario");
  // The synthesis (twelve months) is printed at once; a grouping's rows, up to a year's articles, a slice at a time.
  const [imprimir, pedirImpressao] = useImprimir();
  const impressao = useImpressaoEmFatias(4000);
  const folhaExcel = useExcelEmFatias();
  const [accao, correr] = useAccao();
  const tabelas = useTabelas();
  const armazens: { id: number; nome: string }[] = tabelas.dados?.armazens ?? [];

  // The bare address this screen writes itself (leaving the one the menu gave): not a new query to follow.
  const deixada = useRef(false);
  const deixar = () => {
    deixada.current = true;
    navegar("/relatorios", true);
  };
  const escolher = (v: string) => {
    const p = periodoAoEscolher(v, de, ate);
    setDe(p.de);
    setVista(v);
    setOrdem(null);
    // A view picked here leaves the address the menu gave, so its entry works again.
    const pedida = q.get("agrupar");
    if (pedida && pedida !== v) deixar();
  };
  // The menu's entries ("Relatório Síntese (mês a mês)", "Relatórios e Mapas de Imposto",
  // "SAF-T de Inventários") reach a screen already open as a new query: the view or the dialog follows it.
  useNovaConsulta(consulta, () => {
    if (deixada.current) {
      deixada.current = false;
      return;
    }
    const pedido = new URLSearchParams(consulta);
    if (!pedido.get("saft")) {
      const v = estadoInicial(consulta, hoje()).vista;
      if (v !== vista) escolher(v);
    }
    if (pedido.get("saft") === "inventario") setInventario(true);
  });
  // Closed, the dialog leaves the address, so the same entry opens it again.
  const fecharInventario = () => {
    setInventario(false);
    if (q.get("saft") === "inventario") deixar();
  };
  const canalEnviado = (canal || undefined) as r.Canal | undefined;
  const filtro: r.FiltroVendas = {
    de, ate, agrupar: vista, entidade_id: cliente?.id, armazem_id: armazem ?? undefined, canal: canalEnviado, primeiras: primeirasDe(vista),
  };
  const sintese = vista === "sintese";
  const rel = useConsulta<LinhaRelatorio[] | r.RelatorioCortado<LinhaRelatorio>>(["relatorio", filtro], () => enviar(r.vendas(filtro)),
    { activa: !sintese && !!de && !!ate });
  const sin = useConsulta<DadosSintese>(["sintese", ano, armazem, canal], () => enviar(r.sintese(ano, armazem ?? undefined, canalEnviado)), { activa: sintese });
  const { linhas, restantes } = partesDoRelatorio(sintese ? null : rel.dados);
  const numericas = colunasNumericas(restantes ? [...linhas, restantes] : linhas);
  // Over every row: the ones shown and the remainder.
  const totais = somas(restantes ? [...linhas, restantes] : linhas, numericas);
  const colunas: Coluna<LinhaRelatorio>[] = [
    { id: "chave", titulo: tituloChave(vista), celula: (l) => (vista === "dia" ? data(l.chave) : vista === "mes" ? nomeDoMes(l.chave) : l.chave) },
    ...numericas.map((c) => ({
      id: c.id, titulo: c.titulo, num: true, valor: (l: LinhaRelatorio) => l[c.id] as number | undefined,
      celula: (l: LinhaRelatorio) => {
        const v = Number(l[c.id] ?? 0);
        const texto = c.dinheiro ? dinheiro(v) : quantidade(v);
        return c.id === "lucro" && v < 0 ? <span class="perigo">{texto}</span> : texto;
      },
    })),
  ];
  const texto = (c: (typeof numericas)[number], v: number) => (c.dinheiro ? dinheiro(v) : quantidade(v));
  const rodape = ["Total", ...numericas.map((c) => texto(c, totais[c.id]))];
  const resto = restantes ? [rotuloRestantes(restantes.linhas), ...numericas.map((c) => texto(c, Number(restantes[c.id] ?? 0)))] : undefined;
  // The spreadsheet and the printout carry every row: those shown when nothing was left out, else the whole grouping.
  // The whole grouping is a long answer (a year's articles): read in a worker, and sorted a slice at a time.
  const todasAsLinhas = async (): Promise<LinhaRelatorio[]> =>
    ordenarLinhasEmFatias(restantes ? partesDoRelatorio(await enviarLonga(r.vendas({ ...filtro, primeiras: undefined }))).linhas : linhas,
      colunas, ordem);
  const rotulo = rotuloVista(vista);
  const nomeArmazem = armazens.find((a) => a.id === armazem)?.nome;
  const titulo = `${rotulo} — ${data(de)} a ${data(ate)}` + (cliente ? ` — ${cliente.nome}` : "") + (nomeArmazem ? ` — ${nomeArmazem}` : "") +
    (canal === "api" ? " — loja online e API" : canal === "balcao" ? " — balcão" : "");

  function excel() {
    const chave = (l: LinhaRelatorio): Celula => (vista === "dia" ? { data: l.chave } : vista === "mes" ? nomeDoMes(l.chave) : l.chave);
    const celula = (c: (typeof numericas)[number], v: unknown): Celula => (c.dinheiro ? { kz: Number(v ?? 0) } : Number(v ?? 0));
    return folhaExcel.exportar(`Relatorio-${vista}-${de}-a-${ate}.xlsx`, async () => {
      const corpo = await mapearEmFatias(await todasAsLinhas(), (l): Celula[] => [chave(l), ...numericas.map((c) => celula(c, l[c.id]))]);
      // Joined natively, not spread: a year's articles are a hundred thousand rows.
      return [[tituloChave(vista), ...numericas.map((c) => c.titulo)] as Celula[]].concat(corpo, [["Total", ...numericas.map((c) => celula(c, totais[c.id]))]]);
    }, { titulo, folha: rotulo });
  }
  async function imprimirTudo() {
    if (sintese) return pedirImpressao();
    await impressao.imprimir(async (folha, desenhar, total) => {
      const todas = await todasAsLinhas();
      total(todas.length);
      await desenharTabelaImpressa(folha, desenhar, colunas, todas, {
        rodape,
        cabecalho: <>
          <h1>{rotulo}</h1>
          <p>Período {data(de)} a {data(ate)}{cliente ? ` · ${cliente.nome}` : ""} · emitido por {sessao.value?.nome ?? ""}</p>
        </>,
      });
    });
  }

  const grupo = grupoDe(vista);
  const anos = [...new Set([new Date().getFullYear(), ano, ...(sin.dados?.anos ?? []).map(Number)])].sort((a, b) => b - a);
  return (
    <section class="ecra relatorios" ref={raiz}>
      <CabecalhoPagina titulo="Relatórios" subtitulo="Análise de vendas (facturas e notas de crédito, excluindo anulados)"
        accoes={<>
          {tem("sistema.saft") && <MenuSaft de={de} ate={ate} destaque={q.get("saft")} inventario={() => setInventario(true)} />}
          <Botao variante="secundario" disabled={sintese || !linhas.length} ocupado={accao === "excel"} onClick={() => correr("excel", excel)}>
            {rotuloProgresso("Excel", folhaExcel.progresso)}
          </Botao>
          <Botao variante="secundario" ocupado={accao === "imprimir"} onClick={() => correr("imprimir", imprimirTudo)}>
            {rotuloProgresso("Imprimir", impressao.progresso)}
          </Botao>
        </>} />
      <nav class="abas" role="tablist" aria-label="Grupos de relatórios">
        {GRUPOS.map((g) => (
          <button type="button" role="tab" aria-selected={g.id === grupo.id} class={g.id === grupo.id ? "activa" : ""}
            onClick={() => escolher(vistaDoGrupo(g, vista))}>{g.rotulo}</button>
        ))}
      </nav>
      <div class="filtros" role="group" aria-label="Vista">
        {grupo.vistas.map((v) => (
          <Botao tamanho="sm" variante={v === vista ? "primario" : "secundario"} aria-pressed={v === vista} onClick={() => escolher(v)}>{rotuloVista(v)}</Botao>
        ))}
      </div>
      <div class="filtros relatorio-filtros">
        {sintese ? (
          <label class="campo-linha">Ano
            <select value={ano} onChange={(e) => setAno(Number((e.target as HTMLSelectElement).value))}>
              {anos.map((a) => <option value={a}>{a}</option>)}
            </select>
            <span class="nota">comparado com {ano - 1}</span>
          </label>
        ) : (
          <>
            <label class="campo-linha">De <CampoData value={de} autoFocus onChange={(e) => setDe(e.target.value)} tamanho="sm" /></label>
            <label class="campo-linha">Até <CampoData value={ate} onChange={(e) => setAte(e.target.value)} tamanho="sm" /></label>
            <SeletorEntidade tipo="C" valor={cliente} mudar={setCliente} rotulo="Cliente (opcional)" />
            {cliente && <Botao variante="fantasma" tamanho="sm" onClick={() => setCliente(null)}>Todos os clientes</Botao>}
          </>
        )}
        {armazens.length > 1 && (
          <select aria-label="Loja" value={armazem ?? ""} onChange={(e) => setArmazem(Number((e.target as HTMLSelectElement).value) || null)}>
            <option value="">Todas as lojas</option>
            {armazens.map((a) => <option value={a.id}>{a.nome}</option>)}
          </select>
        )}
        <select aria-label="Canal" value={canal} onChange={(e) => setCanal((e.target as HTMLSelectElement).value)}>
          {CANAIS.map((c) => <option value={c.valor}>{c.rotulo}</option>)}
        </select>
      </div>
      {vista === "irt_c" && <TaxaIrtC />}
      {sintese ? (
        sin.dados ? <Sintese dados={sin.dados} /> : <p class="a-carregar">A carregar…</p>
      ) : rel.aCarregar && !rel.dados ? (
        <p class="a-carregar">A carregar…</p>
      ) : linhas.length ? (
        <div class="tabela-rolante" data-agrupamento={vista}>
          {/* A row's cells read only the row and the view: the busy buttons, a print or a sort draw no row again. */}
          <Tabela colunas={colunas} linhas={linhas} chave={(l) => l.chave} ordem={ordem} mudarOrdem={setOrdem} rodape={rodape} resto={resto} longa
            estadoDaLinha={() => vista} />
        </div>
      ) : (
        <EstadoVazio titulo="Sem dados no período." />
      )}
      {inventario && <DialogoInventario fechar={fecharInventario} />}
      {imprimir && sintese && sin.dados && (
        <AreaImpressao>
          <article class="pagina-relatorio">
            <h1>Relatório síntese de vendas {ano}</h1>
            <p>Mês a mês, comparado com {ano - 1} · emitido por {sessao.value?.nome ?? ""}</p>
            <Sintese dados={sin.dados} />
          </article>
        </AreaImpressao>
      )}
    </section>
  );
}
