// The customer advance (RA): money received before the invoice, kept as the
// customer's credit.
import { lazy, Suspense } from "preact/compat";
import { useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { contasCreditos, entidadesObter } from "../../chamadas/documentos";
import { useTabelas } from "../../estado/tabelas";
import { navegar } from "../../shell/navegacao";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { useFocoNoPrimeiroCampo } from "../../ui/foco";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { SeletorEntidade } from "../../ui/seletores";
import { toastErro } from "../../ui/toasts";
import { centimos, dinheiro } from "../../util/formatos";

import { emitirDocumento } from "./emitido";

const Visualizador = lazy(() => import("./Visualizador"));
const v = (e: Event) => (e.target as HTMLInputElement).value;

/** An advance needs an identified customer (not the generic one) and an amount above zero. */
export const adiantamentoValido = (entidadeId: number | null | undefined, valor: number): boolean =>
  !!entidadeId && entidadeId !== 1 && valor > 0;

export default function Adiantamento() {
  const tabelas = useTabelas();
  const [cliente, setCliente] = useState<any>(null);
  const [credito, setCredito] = useState(0);
  const [valor, setValor] = useState("");
  const [modo, setModo] = useState("NU");
  const [referencia, setReferencia] = useState("");
  const [observacoes, setObservacoes] = useState("");
  const [emitido, setEmitido] = useState<number | null>(null);
  const [aEmitir, correr] = useOcupado();
  const chave = useRef(crypto.randomUUID());
  const caixa = useFocoNoPrimeiroCampo<HTMLFormElement>();
  const modos = (tabelas.dados?.modos_pagamento ?? []).filter((m: any) => m.codigo !== "CS");
  const V = centimos(valor);
  const ok = adiantamentoValido(cliente?.id, V);

  async function escolher(e: any) {
    setCliente(e);
    setCredito(0);
    if (!e) return;
    try {
      const [ficha, cs] = await Promise.all([enviar<any>(entidadesObter(e.id)), enviar<any[]>(contasCreditos(e.id, "VENDAS"))]);
      setCliente(ficha ?? e);
      setCredito((cs ?? []).reduce((a, c) => a + Number(c.credito_disponivel), 0));
    } catch (x) {
      toastErro(x);
    }
  }

  const gravar = () =>
    correr(async () => {
      const d = await emitirDocumento({
        tipo: "RA", entidade_id: cliente.id, valor: V, referencia, observacoes, pagamentos: [{ modo, valor: V }],
      }, chave);
      setEmitido(d.id);
    });

  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Adiantamento de Cliente" subtitulo="Valor recebido antes da factura; fica como crédito do cliente para usar nos recibos" />
      <form class="grelha-2" ref={caixa} onSubmit={(e) => { e.preventDefault(); if (ok) gravar(); }}>
        <Cartao>
          <SeletorEntidade tipo="C" valor={cliente} mudar={escolher} />
          {cliente && (
            <dl class="resumo-fecho">
              <dt>Nome</dt><dd>{cliente.nome}</dd>
              <dt>Contribuinte</dt><dd>{cliente.nif}</dd>
              <dt>Morada</dt><dd>{[cliente.endereco, cliente.localidade].filter(Boolean).join(", ") || "—"}</dd>
              <dt>Crédito já disponível</dt><dd class="num">{dinheiro(credito)}</dd>
            </dl>
          )}
        </Cartao>
        <Cartao>
          <Campo rotulo="Valor recebido (Kz)" id="adiant-valor-recebido-kz"><input id="adiant-valor-recebido-kz" inputMode="decimal" class="num" value={valor} onInput={(e) => setValor(v(e))} /></Campo>
          <Campo rotulo="Tipo de pagamento" id="adiant-tipo-de-pagamento">
            <select id="adiant-tipo-de-pagamento" value={modo} onChange={(e) => setModo(v(e))}>{modos.map((m: any) => <option value={m.codigo}>{m.descricao}</option>)}</select>
          </Campo>
          <Campo rotulo="Referência" id="adiant-referencia"><input id="adiant-referencia" placeholder="Encomenda, obra, contrato…" value={referencia} onInput={(e) => setReferencia(v(e))} /></Campo>
          <Campo rotulo="Observação" id="adiant-observacao"><input id="adiant-observacao" value={observacoes} onInput={(e) => setObservacoes(v(e))} /></Campo>
          <p class="doc-total">Valor total <strong class="num">{dinheiro(V)}</strong></p>
          <p class="nota">O recibo de adiantamento é um documento interno. Quando facturar, use «Compensar» no recibo do cliente para abater este valor. Se o adiantamento já corresponde a bens ou serviços definidos, o Código do IVA pode exigir factura no momento do recebimento (confirme com o seu contabilista); nesse caso use uma Factura/Recibo.</p>
          <Botao type="submit" tamanho="lg" ocupado={aEmitir} disabled={!ok}>Gravar adiantamento</Botao>
        </Cartao>
      </form>
      {emitido !== null && <Suspense fallback={null}><Visualizador id={emitido} fechar={() => navegar("/documentos?grupo=VENDAS")} /></Suspense>}
    </div>
  );
}
