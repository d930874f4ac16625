// The list of issued documents, by group, type, period and search text.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { sessao } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { menuNovoDocumento } from "../../shell/menu";
import { navegar } from "../../shell/navegacao";
import { useAtrasado } from "../../util/atraso";
import { BarraAbas } from "../../ui/abas";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { CabecalhoPagina, Distintivo } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { contagem, data, dinheiro, hoje, inicioDoMes } from "../../util/formatos";
import { useDocumentosPaginados } from "./lista";

const Visualizador = lazy(() => import("./Visualizador"));

export const GRUPOS = [
  { id: "", rotulo: "Todos" }, { id: "VENDAS", rotulo: "Vendas" }, { id: "COMPRAS", rotulo: "Compras" }, { id: "STOCK", rotulo: "Stock" },
];
// A row's cells read nothing but the row: a keystroke in the filters draws no row again.
const soALinha = () => null;
const negativo = (d: any) => d.tipo_codigo === "NC" || d.tipo_codigo === "VNC";

/**
 * The footer total: documents not cancelled, of the group's class unless a type is chosen; credit notes subtract.
 * `docs` are documents or the server's totals of the whole list per type, class and state (the same fields).
 */
export function totalRodape(docs: any[], grupo: string, tipo: string): number {
  const classe = grupo === "COMPRAS" ? "COMPRA" : grupo === "STOCK" ? "STOCK" : "VENDA";
  return docs
    .filter((d) => d.estado !== "A" && (tipo || d.classe === classe || negativo(d)))
    .reduce((a, d) => a + (negativo(d) ? -1 : 1) * Number(d.total), 0);
}

/** "Novo documento": the menu's entries that create a document, under their section titles. */
function NovoDocumento({ grupo }: { grupo: string }) {
  const [aberto, setAberto] = useState(false);
  const caixa = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!aberto) return;
    const fora = (e: MouseEvent) => !caixa.current?.contains(e.target as Node) && setAberto(false);
    document.addEventListener("mousedown", fora);
    return () => document.removeEventListener("mousedown", fora);
  }, [aberto]);
  const seccoes = menuNovoDocumento(sessao.value, grupo);
  if (!seccoes.length) return null;
  return (
    <div class="suspenso" ref={caixa}>
      <Botao aria-expanded={aberto} onClick={() => setAberto(!aberto)}>Novo documento</Botao>
      {aberto && (
        <div class="suspenso-lista" role="menu" onClick={() => setAberto(false)}>
          {seccoes.map((sec) => (
            <>
              <small class="suspenso-titulo">{sec.titulo}</small>
              {sec.entradas.map((e) => <a role="menuitem" href={`#${e.rota}`}>{e.rotulo}</a>)}
            </>
          ))}
        </div>
      )}
    </div>
  );
}

export default function Documentos({ consulta }: { consulta?: string }) {
  const p = new URLSearchParams(consulta ?? "");
  const grupo = p.get("grupo") ?? "";
  const tabelas = useTabelas();
  // The type chosen belongs to the address it was chosen at: a new query (another group) starts from its own type, else all.
  const [escolha, setEscolha] = useState({ consulta, tipo: p.get("tipo") ?? "" });
  const tipos = (tabelas.dados?.tipos_documento ?? []).filter((t: any) => !grupo || t.grupo === grupo);
  const doGrupo = escolha.consulta === consulta ? escolha.tipo : (p.get("tipo") ?? "");
  const tipo = !tabelas.dados || tipos.some((t: any) => t.codigo === doGrupo) ? doGrupo : "";
  const setTipo = (t: string) => setEscolha({ consulta, tipo: t });
  const [de, setDe] = useState(inicioDoMes());
  const [ate, setAte] = useState(hoje());
  const [q, setQ] = useState("");
  // The dates and the search wait for the typing to pause: one query per pause, whichever fields changed.
  const [deA, ateA, qA]: string[] = JSON.parse(useAtrasado(JSON.stringify([de, ate, q]), 250));
  const [aberto, setAberto] = useState<number | null>(null);
  // The first page with the period's count and totals; the next pages as the table reaches their end.
  const lista = useDocumentosPaginados({ tipo: tipo || null, de: deA, ate: ateA, q: qA, grupo: grupo || null });
  const docs = lista.linhas;
  const estado = (d: any) => {
    if (d.estado === "A") return <Distintivo tom="perigo">Anulado</Distintivo>;
    if (d.estado === "F") return <Distintivo tom="ok">{d.classe === "PROFORMA" ? "Facturada" : "Facturado"}</Distintivo>;
    if (d.classe === "PROFORMA") {
      const venc = d.data_vencimento || d.data_emissao;
      return String(venc).slice(0, 10) < hoje() ? <Distintivo tom="destaque">Expirada {data(venc)}</Distintivo> : <Distintivo>Válida até {data(venc)}</Distintivo>;
    }
    if (Number(d.valor_pendente) > 0) return <Distintivo tom="destaque">Em dívida {dinheiro(d.valor_pendente)}</Distintivo>;
    return <Distintivo tom="ok">Normal</Distintivo>;
  };
  const colunas: Coluna<any>[] = [
    { id: "numero_doc", titulo: "Documento", celula: (d) => (
      <button type="button" class="ligacao" onClick={() => setAberto(d.id)}>
        <strong>{d.numero_doc}</strong>{Number(d.importado) === 1 && <Distintivo>Histórico DORUNA</Distintivo>}
        <small><br />{d.tipo_desc}{d.doc_externo ? ` · ${d.doc_externo}` : ""}</small>
      </button>
    ) },
    { id: "data_hora", titulo: "Data", celula: (d) => data(d.data_emissao) },
    { id: "entidade_nome", titulo: "Entidade", celula: (d) => <>{d.entidade_nome}<small><br />{d.entidade_nif}</small></> },
    { id: "utilizador", titulo: "Operador" },
    { id: "estado", titulo: "Estado", valor: (d) => (d.estado === "A" ? 3 : Number(d.valor_pendente) > 0 ? 1 : 2), celula: estado },
    { id: "total", titulo: "Total", num: true, valor: (d) => (negativo(d) ? -1 : 1) * Number(d.total), celula: (d) => `${negativo(d) ? "−" : ""}${dinheiro(d.total)}` },
  ];
  const rotuloTotal = tipo ? `Total de ${tipo} no período` : grupo === "COMPRAS" ? "Total de compras no período" : grupo === "STOCK" ? "Total movimentado no período" : "Total facturado no período";
  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Documentos Emitidos" subtitulo={GRUPOS.find((g) => g.id === grupo && g.id)?.rotulo ?? "Vendas, compras, recibos, pagamentos e movimentos de stock"}
        accoes={<NovoDocumento grupo={grupo} />} />
      <BarraAbas rotulo="Grupo de documentos" abas={GRUPOS.map((g) => ({ id: g.id, titulo: g.rotulo }))} aberta={grupo}
        escolher={(g) => navegar(g ? `/documentos?grupo=${g}` : "/documentos")} />
      <div class="filtros">
        <input aria-label="Pesquisar documentos" placeholder="Número, entidade, NIF ou n.º do fornecedor…" value={q} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <select aria-label="Tipo" value={tipo} onChange={(e) => setTipo((e.target as HTMLSelectElement).value)}>
          <option value="">Todos os tipos</option>
          {tipos.map((t: any) => <option value={t.codigo}>{t.codigo} — {t.descricao}</option>)}
        </select>
        <CampoData title="De" value={de} onChange={(e) => setDe(e.target.value)} />
        <CampoData title="Até" value={ate} onChange={(e) => setAte(e.target.value)} />
      </div>
      {lista.pagina && !docs.length ? <p>Sem documentos no período</p>
        : <Tabela colunas={colunas} linhas={docs} chave={(d) => d.id} longa clicar={(d) => setAberto(d.id)}
          paginada={lista.paginada} estadoDaLinha={soALinha} />}
      {lista.pagina && lista.filtro && (
        <footer class="rodape-lista">
          <span>{contagem(lista.pagina.quantos, "documento")}</span>
          <span>{rotuloTotal}: <strong>{dinheiro(totalRodape(lista.pagina.totais, lista.filtro.grupo ?? "", lista.filtro.tipo ?? ""))}</strong></span>
        </footer>
      )}
      {aberto !== null && <Suspense fallback={null}><Visualizador id={aberto} fechar={() => setAberto(null)} /></Suspense>}
    </div>
  );
}
