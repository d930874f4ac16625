// The customer receipt (RC) and the supplier payment (VRC): open documents of
// one entity settled with money, the entity's credits and a withholding.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { contasCreditos, contasPendentes, documentosAuxiliares, entidadesObter } from "../../chamadas/documentos";
import { useConsulta } from "../../estado/consultas";
import { useTabelas } from "../../estado/tabelas";
import { navegar } from "../../shell/navegacao";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { useFocoNoPrimeiroCampo } from "../../ui/foco";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { SeletorEntidade } from "../../ui/seletores";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, contagem, data, dinheiro, percentagem, valorSimples } from "../../util/formatos";
import { emitirDocumento } from "./emitido";
import type { Retencao } from "./linhas";
import { calcularRecibo, type Pendente } from "./recibo";

const Visualizador = lazy(() => import("./Visualizador"));

type Lado = {
  tipo: "RC" | "VRC"; entidade: "C" | "F"; grupo: "VENDAS" | "COMPRAS"; modo: string; titulo: string; subtitulo: string;
  coluna: string; retencao: string; creditos: string; total: string; botao: string;
};
const RC: Lado = {
  tipo: "RC", entidade: "C", grupo: "VENDAS", modo: "NU", titulo: "Recibo de Cliente", subtitulo: "Liquidação de facturas de clientes em dívida",
  coluna: "Valor a receber", retencao: "Retenção na fonte (feita pelo cliente ao pagar)", creditos: "adiantamentos e notas de crédito",
  total: "do recibo", botao: "Emitir recibo",
};
const VRC: Lado = {
  tipo: "VRC", entidade: "F", grupo: "COMPRAS", modo: "TB", titulo: "Pagamento a Fornecedor", subtitulo: "Liquidação de facturas de fornecedores em dívida",
  coluna: "Valor a pagar", retencao: "Retenção na fonte (feita por nós ao pagar)", creditos: "notas de crédito do fornecedor",
  total: "a pagar", botao: "Gravar pagamento",
};

const v = (e: Event) => (e.target as HTMLInputElement).value;

// A new query while the form is open (another customer's "Receber") starts a new form.
export default function ReciboCliente({ consulta }: { consulta?: string }) {
  return <Liquidacao key={consulta ?? ""} lado={RC} consulta={consulta} />;
}
export const PagamentoFornecedor = ({ consulta }: { consulta?: string }) => <Liquidacao key={consulta ?? ""} lado={VRC} consulta={consulta} />;

function Liquidacao({ lado, consulta }: { lado: Lado; consulta?: string }) {
  const tabelas = useTabelas();
  const aux = useConsulta<any>(["doc-auxiliares"], () => enviar(documentosAuxiliares()), { frescoMs: 300_000 });
  const [entidade, setEntidade] = useState<any>(null);
  const [pendentes, setPendentes] = useState<Pendente[] | null>(null);
  const [creditos, setCreditos] = useState<any[]>([]);
  const [valores, setValores] = useState<Record<number, string>>({});
  const [compensar, setCompensar] = useState("");
  const [modo, setModo] = useState(lado.modo);
  const [retencao, setRetencao] = useState("");
  const [retido, setRetido] = useState("");
  const [emitido, setEmitido] = useState<number | null>(null);
  const [aEmitir, correr] = useOcupado();
  const chave = useRef(crypto.randomUUID());
  const caixa = useFocoNoPrimeiroCampo<HTMLFormElement>();
  const retencoes: Retencao[] = aux.dados?.retencoes ?? [];
  const modos = (tabelas.dados?.modos_pagamento ?? []).filter((m: any) => m.codigo !== "CS");

  async function escolher(e: any) {
    setEntidade(e);
    setValores({});
    setCompensar("");
    setRetido("");
    setPendentes(null);
    setCreditos([]);
    if (!e) return;
    try {
      const [p, c] = await Promise.all([enviar<any>(contasPendentes(lado.entidade, e.id)), enviar<any[]>(contasCreditos(e.id, lado.grupo))]);
      setPendentes(p?.documentos ?? []);
      setCreditos(c ?? []);
      setRetencao(e.retencao && retencoes.some((r) => r.codigo === e.retencao) ? e.retencao : "");
    } catch (x) {
      toastErro(x);
    }
  }

  useEffect(() => {
    const id = Number(new URLSearchParams(consulta ?? "").get("entidade"));
    if (!id || !aux.dados) return;
    enviar<any>(entidadesObter(id)).then(escolher, () => mostrarToast("O cliente indicado já não existe.", "erro"));
  }, [!!aux.dados]);

  const ret = retencoes.find((r) => r.codigo === retencao) ?? null;
  const lidos = Object.fromEntries(Object.entries(valores).map(([k, t]) => [Number(k), centimos(t)]));
  const r = calcularRecibo({
    pendentes: pendentes ?? [], valores: lidos, creditos, compensar: centimos(compensar), retencao: ret, retido: retido.trim() ? centimos(retido) : null,
  });
  const colunasPendentes: Coluna<any>[] = [
    { id: "numero_doc", titulo: "Documento de origem", celula: (d) => <><strong>{d.numero_doc}</strong><small><br />{d.tipo_desc}{d.doc_externo ? ` · ${d.doc_externo}` : ""}</small></> },
    { id: "data_emissao", titulo: "Emissão", celula: (d) => data(d.data_emissao) },
    { id: "data_vencimento", titulo: "Vencimento", celula: (d) => <>{data(d.data_vencimento)}{Number(d.dias_atraso) > 0 && <small><br />{contagem(d.dias_atraso, "dia")}</small>}</> },
    { id: "total", titulo: "Total", num: true, valor: (d) => Number(d.total), celula: (d) => dinheiro(Number(d.total)) },
    { id: "valor_pendente", titulo: "Pendente", num: true, valor: (d) => Number(d.valor_pendente), celula: (d) => dinheiro(Number(d.valor_pendente)) },
    { id: "valor", titulo: lado.coluna, cabecalho: lado.coluna, num: true, celula: (d) => <>
      <input aria-label={`${lado.coluna} ${d.numero_doc}`} inputMode="decimal" class="num curto" value={valores[d.id] ?? ""}
        onInput={(e) => setValores((x) => ({ ...x, [d.id]: v(e) }))} />
      <Botao variante="fantasma" tamanho="sm" onClick={() => setValores((x) => ({ ...x, [d.id]: valorSimples(Number(d.valor_pendente)) }))}>Tudo</Botao>
    </> },
  ];
  const descModo = modos.find((m: any) => m.codigo === modo)?.descricao ?? modo;

  const emitir = () =>
    correr(async () => {
      const pagamentos = [
        ...(r.C > 0 ? [{ modo: "CS", valor: r.C }] : []),
        ...(r.M > 0 ? [{ modo, valor: r.M }] : []),
      ];
      const d = await emitirDocumento({
        tipo: lado.tipo, entidade_id: entidade.id, liquidar: r.liquidar, pagamentos,
        retencoes: ret && r.W > 0 ? [{ codigo: ret.codigo, valor: r.W }] : undefined,
      }, chave);
      setEmitido(d.id);
      // The form behind the viewer shows what is still owed after this settlement.
      void escolher(entidade);
    });

  return (
    <div class="pagina">
      <CabecalhoPagina titulo={lado.titulo} subtitulo={lado.subtitulo} />
      <form ref={caixa} onSubmit={(e) => { e.preventDefault(); if (r.A > 0 && entidade) emitir(); }}>
        <Cartao>
          <div class="doc-campos">
            <SeletorEntidade tipo={lado.entidade} valor={entidade} mudar={escolher} />
            <Campo rotulo="Modo de pagamento" id="recibo-modo-de-pagamento">
              <select id="recibo-modo-de-pagamento" value={modo} onChange={(e) => setModo(v(e))}>{modos.map((m: any) => <option value={m.codigo}>{m.descricao}</option>)}</select>
            </Campo>
          </div>
          {pendentes && <p>Saldo em dívida: <strong class="num">{dinheiro(r.aberto)}</strong></p>}
          {r.credito > 0 && (
            <div class="doc-origem">
              <span>Crédito disponível <strong class="num">{dinheiro(r.credito)}</strong> ({creditos.map((c) => `${c.numero_doc} ${dinheiro(Number(c.credito_disponivel))}`).join(" · ")}) — {lado.creditos} por utilizar.</span>
              <Campo rotulo="Compensar neste recibo" id="recibo-compensar-neste-recibo"><input id="recibo-compensar-neste-recibo" inputMode="decimal" class="num curto" value={compensar} onInput={(e) => setCompensar(v(e))} /></Campo>
              <Botao variante="secundario" tamanho="sm" disabled={r.A <= 0} onClick={() => setCompensar(valorSimples(Math.min(r.credito, r.A)))}>Máximo</Botao>
            </div>
          )}
        </Cartao>
        {pendentes && (
          <Cartao>
            {!pendentes.length ? <p>Não há documentos em dívida para esta entidade.</p> : (
              <div class="tabela-rolo">
                <Tabela colunas={colunasPendentes} linhas={pendentes} chave={(d: any) => d.id} longa />
              </div>
            )}
          </Cartao>
        )}
        {pendentes && retencoes.length > 0 && (
          <Cartao>
            <div class="doc-campos">
              <Campo rotulo={lado.retencao} id="recibo-c3">
                <select id="recibo-c3" value={retencao} onChange={(e) => { setRetencao(v(e)); setRetido(""); }}>
                  <option value="">Sem retenção</option>
                  {retencoes.map((x) => <option value={x.codigo}>{x.descricao} ({percentagem(Number(x.percentagem))})</option>)}
                </select>
              </Campo>
              {ret && !r.nota && (
                <Campo rotulo="Valor retido"
                  dica={`Calculado: ${dinheiro(r.calculado)} (${percentagem(Number(ret.percentagem))} de ${dinheiro(r.base)}${ret.base === "IVA" ? " de IVA" : " sem IVA"}). Corrija pelo comprovativo, se for outro.`} id="recibo-valor-retido">
                  <input id="recibo-valor-retido" inputMode="decimal" class="num" placeholder={valorSimples(r.calculado)} value={retido} onInput={(e) => setRetido(v(e))} />
                </Campo>
              )}
            </div>
            {r.nota && <p class="campo-msg aviso">{r.nota}</p>}
          </Cartao>
        )}
        <Cartao class="recibo-rodape">
          <span>
            {r.W > 0 && <>Retido {dinheiro(r.W)} · </>}
            {r.C > 0 && <>Compensação {dinheiro(r.C)} · </>}
            {(r.W > 0 || r.C > 0) && <>{descModo} {dinheiro(r.M)} · </>}
            Total {lado.total}: <strong class="num" data-total>{dinheiro(r.A)}</strong>
          </span>
          <Botao type="submit" tamanho="lg" ocupado={aEmitir} disabled={r.A <= 0 || !entidade}>{lado.botao}</Botao>
        </Cartao>
      </form>
      {emitido !== null && (
        <Suspense fallback={null}><Visualizador id={emitido} fechar={() => navegar(`/documentos?grupo=${lado.grupo}`)} /></Suspense>
      )}
    </div>
  );
}
