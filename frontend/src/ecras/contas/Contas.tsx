// Open accounts (/contas/receber and /contas/pagar): what customers owe or what
// is owed to suppliers, by entity or by document, and each entity's statement.
import { lazy, Suspense } from "preact/compat";
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { contasPendentes } from "../../chamadas/entidades";
import { useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { CabecalhoPagina, CartaoNumero, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { contagem, data, dinheiro } from "../../util/formatos";
import { resumoPendentes, textoEntidades } from "./contas";

const Extrato = lazy(() => import("./Extrato"));

export default function Contas({ params, consulta }: { params: Record<string, string>; consulta?: string }) {
  const pagar = params.tipo === "pagar";
  const tipo = pagar ? "F" : "C";
  // The view is the address's: a new query while the screen is open shows its view.
  const vista = new URLSearchParams(consulta ?? "").get("vista") === "documentos" ? "documentos" : "entidades";
  const setVista = (v: string) => navegar(`/contas/${params.tipo}?vista=${v}`, true);
  const [vencidos, setVencidos] = useState(false);
  const [extrato, setExtrato] = useState<number | null>(null);
  const [aImprimir, imprimir] = useImprimir();
  const r = useConsulta<any>(["contas", "pendentes", tipo, vencidos], () => enviar(contasPendentes(tipo, { vencidos })));
  const ents: any[] = r.dados?.entidades ?? [];
  const docs: any[] = r.dados?.documentos ?? [];
  const t = resumoPendentes(ents);
  const titulo = pagar ? "Contas a Pagar" : "Contas a Receber";

  const colEnt: Coluna<any>[] = [
    { id: "entidade_nome", titulo: "Entidade" },
    { id: "entidade_nif", titulo: "NIF" },
    { id: "documentos", titulo: "Documentos", num: true },
    { id: "vencido", titulo: "Vencido", num: true, celula: (e) => Number(e.vencido) > 0 ? <span class="texto-perigo">{dinheiro(e.vencido)}</span> : "—" },
    { id: "total", titulo: "Total em dívida", num: true, celula: (e) => dinheiro(e.total) },
    { id: "extracto", titulo: "", cabecalho: "", celula: (e) => <Botao tamanho="sm" variante="secundario" onClick={() => setExtrato(e.entidade_id)}>Extracto</Botao> },
  ];
  const colDoc: Coluna<any>[] = [
    { id: "numero_doc", titulo: "Documento", celula: (d) => <>{d.numero_doc}<br /><small class="nota">{d.tipo_desc}{d.doc_externo ? ` · ${d.doc_externo}` : ""}</small></> },
    { id: "entidade_nome", titulo: "Entidade" },
    { id: "data_emissao", titulo: "Emissão", celula: (d) => data(d.data_emissao) },
    { id: "data_vencimento", titulo: "Vencimento", celula: (d) => <>{data(d.data_vencimento)} {Number(d.dias_atraso) > 0 && <Distintivo tom="perigo">{contagem(d.dias_atraso, "dia")}</Distintivo>}</> },
    { id: "total", titulo: "Total", num: true, celula: (d) => dinheiro(d.total) },
    { id: "valor_pendente", titulo: "Pendente", num: true, celula: (d) => dinheiro(d.valor_pendente) },
  ];

  return (
    <section class="ecra contas">
      <CabecalhoPagina titulo={titulo} subtitulo={pagar ? "Facturas de fornecedores em dívida" : "Facturas de clientes em dívida, avisos de vencimento e extractos"}
        accoes={<>
          <Botao variante="secundario" onClick={imprimir}>Imprimir</Botao>
          {pagar ? <Botao onClick={() => navegar("/pagamentos/novo")}>Pagamento a fornecedor</Botao>
            : <Botao onClick={() => navegar("/recibos/novo")}>Emitir recibo</Botao>}
        </>} />
      <div class="grelha-numeros">
        <CartaoNumero rotulo={pagar ? "Total a pagar" : "Total a receber"} valor={dinheiro(t.total)} dica={textoEntidades(t.n)} />
        <CartaoNumero rotulo="Vencido" tom="perigo" valor={dinheiro(t.vencido)} dica="Documentos com a data de vencimento ultrapassada" />
        <CartaoNumero rotulo="Por vencer" tom="ok" valor={dinheiro(t.porVencer)} />
      </div>
      <div class="filtros">
        <Segmentado valor={vista} mudar={setVista} rotulo="Vista"
          opcoes={[{ valor: "entidades", rotulo: "Por entidade" }, { valor: "documentos", rotulo: "Documentos pendentes" }]} />
        <label class="caixa-marcar"><input type="checkbox" checked={vencidos} onChange={(e) => setVencidos((e.target as HTMLInputElement).checked)} /> Só vencidos (aviso de vencimento)</label>
      </div>
      {vista === "entidades" ? (r.dados && !ents.length
        ? <EstadoVazio titulo="Nada em dívida" texto={pagar ? "Não há facturas de fornecedores por pagar." : "Não há facturas de clientes por receber."} />
        : <div class="lista-rolavel"><Tabela colunas={colEnt} linhas={ents} chave={(e) => e.entidade_id} longa /></div>)
        : <div class="lista-rolavel"><Tabela colunas={colDoc} linhas={docs} chave={(d) => d.id} longa /></div>}
      {extrato !== null && (
        <Suspense fallback={null}><Extrato entidade_id={extrato} grupo={pagar ? "COMPRAS" : "VENDAS"} fechar={() => setExtrato(null)} /></Suspense>
      )}
      {aImprimir && extrato === null && (
        <AreaImpressao>
          <div class="pagina-relatorio">
            <h2>{titulo}{vencidos ? " — vencidos" : ""}</h2>
            <p>Total {dinheiro(t.total)} · Vencido {dinheiro(t.vencido)}</p>
            <table class="tabela-impressa">
              <thead><tr><th>Documento</th><th>Entidade</th><th>Emissão</th><th>Vencimento</th><th class="num">Total</th><th class="num">Pendente</th></tr></thead>
              <tbody>{docs.map((d) => <tr><td>{d.numero_doc}</td><td>{d.entidade_nome}</td><td>{data(d.data_emissao)}</td><td>{data(d.data_vencimento)}</td>
                <td class="num">{dinheiro(d.total)}</td><td class="num">{dinheiro(d.valor_pendente)}</td></tr>)}</tbody>
            </table>
          </div>
        </AreaImpressao>
      )}
    </section>
  );
}
