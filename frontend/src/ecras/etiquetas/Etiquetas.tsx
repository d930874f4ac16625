// Price labels with a Code 128 barcode on A4 sheets or label rolls.
import { useState } from "preact/hooks";
import { useEmpresa } from "../../estado/tabelas";
import { chamar } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { dinheiro } from "../../util/formatos";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { SeletorArtigo } from "../../ui/seletores";
import { bip, useLeitor } from "../../util/leitor";
import { barrasCode128 } from "../../impressao/code128";
import { precoNivel } from "../../pos/venda";

export const FORMATOS = {
  a4: { rotulo: "Folha A4 · 3 × 8 (70 × 37 mm)", l: 70, a: 37, colunas: 3, pagina: "A4", margem: "6mm 0" },
  rolo50: { rotulo: "Rolo 50 × 30 mm", l: 50, a: 30, colunas: 1, pagina: "50mm 30mm", margem: "0" },
  rolo40: { rotulo: "Rolo 40 × 25 mm", l: 40, a: 25, colunas: 1, pagina: "40mm 25mm", margem: "0" },
} as const;
type Formato = keyof typeof FORMATOS;

export const codigoEtiqueta = (a: any): string => String(a.codigo_barras ?? "").trim() || String(a.referencia ?? "");
export const precoEtiqueta = (a: any, nivel: number): number => Math.round(precoNivel(a, nivel) * (1 + (Number(a.taxa_pct) || 0) / 100));

function CodigoBarras({ codigo, alto }: { codigo: string; alto: number }) {
  const { barras, largura } = barrasCode128(codigo);
  if (!largura) return null;
  return (
    <svg viewBox={`0 0 ${largura} 40`} preserveAspectRatio="none" style={{ width: "100%", height: `${alto}mm` }} shape-rendering="crispEdges">
      {barras.map(([x, w]) => <rect x={x} y={0} width={w} height={40} />)}
    </svg>
  );
}

function Etiqueta(props: { a: any; f: Formato; nivel: number; preco: boolean; ref_: boolean; empresa: string | null }) {
  const f = FORMATOS[props.f];
  const estreita = f.l < 50;
  const codigo = codigoEtiqueta(props.a);
  return (
    <div class="etiqueta" style={{ width: `${f.l}mm`, height: `${f.a}mm`, padding: "1.5mm 2.5mm" }}>
      {props.empresa && <div class="etq-empresa" style={{ fontSize: estreita ? "5.5pt" : "6.5pt" }}>{props.empresa.toUpperCase()}</div>}
      <div class="etq-linha">
        <span class="etq-desc" style={{ fontSize: estreita ? "7pt" : "8.5pt" }}>{props.a.descricao_curta || props.a.descricao}</span>
        {props.preco && <strong style={{ fontSize: estreita ? "9pt" : "12pt" }}>{dinheiro(precoEtiqueta(props.a, props.nivel))}</strong>}
      </div>
      <CodigoBarras codigo={codigo} alto={f.a < 35 ? 8 : 11} />
      <div class="etq-codigo" style={{ fontSize: estreita ? "5.5pt" : "6.5pt" }}>
        {codigo}{props.ref_ && props.a.referencia && codigo !== props.a.referencia ? ` · ${props.a.referencia}` : ""}
      </div>
    </div>
  );
}

export default function Etiquetas() {
  const empresa = useEmpresa();
  const [itens, setItens] = useState<{ a: any; n: number }[]>([]);
  const [formato, setFormato] = useState<Formato>("a4");
  const [nivel, setNivel] = useState(1);
  const [preco, setPreco] = useState(true);
  const [ref_, setRef] = useState(true);
  const [comEmpresa, setComEmpresa] = useState(true);
  const [imprimir, pedirImpressao] = useImprimir();
  const total = itens.reduce((a, i) => a + i.n, 0);
  const juntar = (a: any) => {
    setItens((antes) => {
      const i = antes.findIndex((x) => x.a.id === a.id);
      return i >= 0 ? antes.map((x, j) => (j === i ? { ...x, n: Math.min(500, x.n + 1) } : x)) : [...antes, { a, n: 1 }];
    });
  };
  // A reading of the barcode scanner anywhere on the screen (the picker reads its own).
  useLeitor(async ({ codigo }) => {
    try {
      const a = await chamar<any>("artigos.codigo", { codigo });
      bip(!!a);
      if (a) juntar(a);
      else mostrarToast(`Nenhum artigo com o código ${codigo}.`, "erro");
    } catch (e) {
      toastErro(e);
    }
  });
  const f = FORMATOS[formato];
  const nomeEmpresa = comEmpresa ? empresa.dados?.nome || null : null;
  const todas = itens.flatMap((i) => Array.from({ length: i.n }, () => i.a));
  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Etiquetas e Códigos de Barras"
        subtitulo="Etiquetas de preço com código de barras Code 128 (código de barras do artigo ou, se não tiver, a referência)"
        accoes={<Botao disabled={!total} onClick={() => (total ? pedirImpressao() : mostrarToast("Escolha pelo menos um artigo.", "erro"))}>
          Imprimir {total} {total === 1 ? "etiqueta" : "etiquetas"}</Botao>} />
      <Cartao>
        <SeletorArtigo escolher={juntar} placeholder="Adicionar artigo (pesquisa ou código de barras)…" />
        {!itens.length ? <><h3>Sem artigos</h3><p>Adicione os artigos e o número de etiquetas de cada um.</p></> : (
          <table class="tabela">
            <thead><tr><th>Artigo</th><th>Código</th><th>Preço</th><th>Etiquetas</th><th /></tr></thead>
            <tbody>{itens.map((i, k) => (
              <tr>
                <td>{i.a.descricao}<small> {i.a.referencia}</small></td><td>{codigoEtiqueta(i.a)}</td><td class="num">{dinheiro(precoEtiqueta(i.a, nivel))}</td>
                <td>
                  <button type="button" onClick={() => setItens(itens.map((x, j) => (j === k ? { ...x, n: Math.max(1, x.n - 1) } : x)))}>−</button>
                  <input aria-label="Etiquetas" value={i.n} size={4} onInput={(e) => {
                    const n = Math.max(1, Math.min(500, Number((e.target as HTMLInputElement).value) || 1));
                    setItens(itens.map((x, j) => (j === k ? { ...x, n } : x)));
                  }} />
                  <button type="button" onClick={() => setItens(itens.map((x, j) => (j === k ? { ...x, n: Math.min(500, x.n + 1) } : x)))}>+</button>
                </td>
                <td><button type="button" class="btn btn-fantasma btn-sm" onClick={() => setItens(itens.filter((_, j) => j !== k))}>×</button></td>
              </tr>
            ))}</tbody>
          </table>
        )}
      </Cartao>
      <Cartao>
        <div class="campo"><label for="etq-formato">Formato</label>
          <select id="etq-formato" value={formato} onChange={(e) => setFormato((e.target as HTMLSelectElement).value as Formato)}>
            {(Object.keys(FORMATOS) as Formato[]).map((k) => <option value={k}>{FORMATOS[k].rotulo}</option>)}</select></div>
        <div class="campo"><label for="etq-preco">Preço</label>
          <select id="etq-preco" value={nivel} onChange={(e) => setNivel(Number((e.target as HTMLSelectElement).value))}>
            {[1, 2, 3, 4].map((n) => <option value={n}>Preço {n} (com IVA)</option>)}</select></div>
        <label><input type="checkbox" checked={preco} onChange={(e) => setPreco((e.target as HTMLInputElement).checked)} /> Mostrar preço</label>
        <label><input type="checkbox" checked={ref_} onChange={(e) => setRef((e.target as HTMLInputElement).checked)} /> Mostrar referência</label>
        <label><input type="checkbox" checked={comEmpresa} onChange={(e) => setComEmpresa((e.target as HTMLInputElement).checked)} /> Mostrar nome da empresa</label>
        {itens[0] && <><h3>Pré-visualização</h3><Etiqueta a={itens[0].a} f={formato} nivel={nivel} preco={preco} ref_={ref_} empresa={nomeEmpresa} /></>}
      </Cartao>
      {imprimir && (
        <AreaImpressao>
          <style>{`@page { size: ${f.pagina}; margin: ${f.margem}; }`}</style>
          <div class="etiquetas-folha" style={{ display: "grid", gridTemplateColumns: `repeat(${f.colunas}, ${f.l}mm)`, justifyContent: "center" }}>
            {todas.map((a, i) => (
              <div style={{ breakInside: "avoid", ...(f.colunas === 1 && i < todas.length - 1 ? { breakAfter: "page" } : {}) }}>
                <Etiqueta a={a} f={formato} nivel={nivel} preco={preco} ref_={ref_} empresa={nomeEmpresa} />
              </div>
            ))}
          </div>
        </AreaImpressao>
      )}
    </div>
  );
}
