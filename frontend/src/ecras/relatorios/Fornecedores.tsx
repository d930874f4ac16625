// /relatorios/fornecedores: purchases, deductible VAT, payments and debt per supplier.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { useConsulta } from "../../estado/consultas";
import { sessao } from "../../estado/sessao";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { useFocoInicial } from "../../ui/dialogo";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { SeletorEntidade } from "../../ui/seletores";
import { type Coluna, Tabela } from "../../ui/tabela";
import { data, dinheiro, hoje, inicioDoMes } from "../../util/formatos";
import "./relatorios.css";

type Resumo = { id: number; nome: string; nif?: string; docs: number; compras: number; iva: number; pagamentos: number; divida?: number };
type Doc = {
  id: number; numero_doc: string; doc_externo?: string | null; data_emissao: string; data_vencimento?: string | null; tipo: string; moeda?: string;
  cambio?: number; total: number; total_iva: number; valor_pendente: number; estado: string;
};
type Mapa = { resumo: Resumo[]; pendentes: { id: number; pendente: number }[]; documentos: Doc[] };

const divida = (v: number) => (v > 0 ? <span class="perigo">{dinheiro(v)}</span> : dinheiro(v));
const COLUNAS: Coluna<Resumo>[] = [
  { id: "nome", titulo: "Fornecedor" }, { id: "nif", titulo: "NIF" }, { id: "docs", titulo: "Docs", num: true },
  { id: "compras", titulo: "Compras", num: true, celula: (l) => dinheiro(l.compras) },
  { id: "iva", titulo: "IVA dedutível", num: true, celula: (l) => dinheiro(l.iva) },
  { id: "pagamentos", titulo: "Pagamentos", num: true, celula: (l) => dinheiro(l.pagamentos) },
  { id: "divida", titulo: "Em dívida", num: true, celula: (l) => divida(l.divida ?? 0) },
];
const DOCS: Coluna<Doc>[] = [
  { id: "numero_doc", titulo: "Documento" }, { id: "doc_externo", titulo: "N.º do fornecedor", celula: (d) => d.doc_externo || "—" },
  { id: "data_emissao", titulo: "Data", celula: (d) => data(d.data_emissao) }, { id: "data_vencimento", titulo: "Vencimento", celula: (d) => data(d.data_vencimento) },
  { id: "tipo", titulo: "Tipo", celula: (d) => <>{d.tipo} {d.moeda && d.moeda !== "AOA" && <Distintivo>{d.moeda} @ {d.cambio}</Distintivo>}</> },
  { id: "total", titulo: "Total", num: true, celula: (d) => dinheiro(d.total) }, { id: "total_iva", titulo: "IVA", num: true, celula: (d) => dinheiro(d.total_iva) },
  { id: "valor_pendente", titulo: "Em dívida", num: true, celula: (d) => divida(d.valor_pendente) },
];
const soma = (l: Resumo[], k: keyof Resumo) => l.reduce((s, x) => s + (Number(x[k]) || 0), 0);

export default function Fornecedores() {
  const raiz = useFocoInicial<HTMLElement>();
  const [de, setDe] = useState(() => inicioDoMes());
  const [ate, setAte] = useState(() => hoje());
  const [fornecedor, setFornecedor] = useState<{ id: number; nome: string; nif?: string } | null>(null);
  const [imprimir, pedirImpressao] = useImprimir();
  const mapa = useConsulta<Mapa>(["rel-fornecedores", de, ate, fornecedor?.id], () => enviar(r.fornecedores(de, ate, fornecedor?.id)), { activa: !!de && !!ate });
  const m = mapa.dados;
  const pendente = (id: number) => m?.pendentes.find((p) => p.id === id)?.pendente ?? 0;
  const linhas = (m?.resumo ?? []).map((l) => ({ ...l, divida: pendente(l.id) }));
  const totalDivida = (m?.pendentes ?? []).reduce((s, p) => s + (Number(p.pendente) || 0), 0);
  const rodape = ["Total", "", soma(linhas, "docs"), dinheiro(soma(linhas, "compras")), dinheiro(soma(linhas, "iva")), dinheiro(soma(linhas, "pagamentos")), dinheiro(totalDivida)];
  const docs = fornecedor ? m?.documentos ?? [] : [];
  const excel = () => exportar_excel("mapa-fornecedores.xlsx", [
    ["Fornecedor", "NIF", "Documentos", "Compras", "IVA dedutível", "Pagamentos", "Em dívida"],
    ...linhas.map((l) => [l.nome, l.nif, l.docs, { kz: l.compras }, { kz: l.iva }, { kz: l.pagamentos }, { kz: l.divida }]),
  ], { titulo: "Mapa de fornecedores" });
  // On screen the long lists keep only the rows near the view; the printed page has them whole.
  const tabelas = (longa?: boolean) => (
    <>
      <Tabela colunas={COLUNAS} linhas={linhas} chave={(l) => l.id} rodape={rodape} longa={longa} />
      {docs.length > 0 && <>
        <h2>Documentos de {fornecedor!.nome}</h2>
        <Tabela colunas={DOCS} linhas={docs} chave={(d) => d.id} classe={(d) => (d.estado === "A" ? "riscado" : "")} longa={longa} />
      </>}
    </>
  );
  return (
    <section class="ecra relatorios" ref={raiz}>
      <CabecalhoPagina titulo="Mapa de Fornecedor" subtitulo="Compras, IVA dedutível, pagamentos e saldo em dívida por fornecedor" accoes={<>
        <Botao variante="secundario" disabled={!linhas.length} onClick={excel}>Excel</Botao>
        <Botao variante="secundario" disabled={!linhas.length} onClick={pedirImpressao}>Imprimir</Botao>
      </>} />
      <div class="filtros relatorio-filtros">
        <label class="campo-linha">De <CampoData value={de} autoFocus onChange={(e) => setDe(e.target.value)} tamanho="sm" /></label>
        <label class="campo-linha">Até <CampoData value={ate} onChange={(e) => setAte(e.target.value)} tamanho="sm" /></label>
        <SeletorEntidade tipo="F" valor={fornecedor} mudar={setFornecedor} rotulo="Fornecedor (opcional)" />
        {fornecedor && <Botao variante="fantasma" tamanho="sm" onClick={() => setFornecedor(null)}>Todos</Botao>}
      </div>
      {mapa.aCarregar && !m ? <p class="a-carregar">A carregar…</p> : linhas.length ? <div class="tabela-rolante ajusta-largura">{tabelas(true)}</div>
        : <EstadoVazio titulo="Sem compras no período" texto="Escolha outro período ou outro fornecedor." />}
      {imprimir && (
        <AreaImpressao>
          <article class="pagina-relatorio">
            <h1>Mapa de fornecedor</h1>
            <p>Período {data(de)} a {data(ate)}{fornecedor ? ` · ${fornecedor.nome}` : ""} · emitido por {sessao.value?.nome ?? ""}</p>
            {tabelas()}
          </article>
        </AreaImpressao>
      )}
    </section>
  );
}
