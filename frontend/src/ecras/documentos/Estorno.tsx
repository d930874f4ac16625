// The reversal of a receipt (RC) or supplier payment (VRC): the receipt is
// cancelled and the documents it settled are open again.
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { documentosAnular, documentosListar, documentosObter } from "../../chamadas/documentos";
import { invalidar, useConsulta } from "../../estado/consultas";
import { useAtrasado } from "../../util/atraso";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { data, dinheiro } from "../../util/formatos";

/** The reversal button waits for a motive of at least five characters. */
export const motivoValido = (m: string): boolean => m.trim().length >= 5;

const v = (e: Event) => (e.target as HTMLInputElement).value;

export default function EstornoRecibo() {
  return <Estorno tipo="RC" titulo="Estorno de Recibo" />;
}
export const EstornoPagamento = () => <Estorno tipo="VRC" titulo="Estorno de Pagamento a Fornecedor" />;

function Estorno({ tipo, titulo }: { tipo: "RC" | "VRC"; titulo: string }) {
  const [q, setQ] = useState("");
  const qd = useAtrasado(q, 250);
  const [escolhido, setEscolhido] = useState<number | null>(null);
  const [motivo, setMotivo] = useState("");
  const [aAnular, correr] = useOcupado();
  const pesquisa = useRef<HTMLInputElement>(null);
  useEffect(() => pesquisa.current?.focus(), []);
  const lista = useConsulta<any[]>(["estornos", tipo, qd], () => enviar(documentosListar({ tipo, q: qd, estado: "N", limite: 200 })));
  const doc = useConsulta<any>(["documento", escolhido], () => enviar(documentosObter(Number(escolhido))), { activa: escolhido !== null });
  const recibos = Array.isArray(lista.dados) ? lista.dados : [];
  const d = escolhido !== null ? doc.dados?.documento : null;
  const pagamentos: any[] = doc.dados?.pagamentos ?? [];

  const estornar = () =>
    correr(async () => {
      await enviar(documentosAnular(Number(escolhido), motivo));
      mostrarToast("Recibo estornado: os documentos voltaram a ficar em dívida.");
      setEscolhido(null);
      setMotivo("");
      invalidar();
    });

  return (
    <div class="pagina">
      <CabecalhoPagina titulo={titulo} subtitulo="Anula o recibo e repõe em dívida os documentos que ele liquidou" />
      <div class="grelha-2">
        <Cartao>
          <input aria-label="Pesquisar" ref={pesquisa} placeholder="N.º do recibo ou entidade…" value={q} onInput={(e) => setQ(v(e))} />
          {lista.dados && !recibos.length ? <p>Sem recibos válidos</p> : (
            <table class="tabela">
              <tbody>
                {recibos.map((r: any) => (
                  <tr key={r.id} class={r.id === escolhido ? "seleccionada" : ""}>
                    <td><button type="button" class="ligacao" onClick={() => { setEscolhido(r.id); setMotivo(""); }}>{r.numero_doc}</button></td>
                    <td>{data(r.data_emissao)}</td><td>{r.entidade_nome}</td><td class="num">{dinheiro(Number(r.total))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Cartao>
        <Cartao>
          {!d ? <p class="nota">Seleccione o recibo a estornar.</p> : (
            <form onSubmit={(e) => { e.preventDefault(); if (motivoValido(motivo)) estornar(); }}>
              <h3>{d.numero_doc}</h3>
              <p>{d.entidade_nome} · {data(d.data_emissao)} · <strong class="num">{dinheiro(Number(d.total))}</strong></p>
              <h4>Documentos liquidados</h4>
              <ul>{(doc.dados.liquidacoes ?? []).map((l: any) => <li>{l.numero_doc} · {data(l.data_emissao)} · {dinheiro(Number(l.valor))}</li>)}</ul>
              <p>Pagamento: {pagamentos.length ? pagamentos.map((p) => `${p.descricao ?? p.modo_desc ?? p.modo} ${dinheiro(Number(p.valor))}`).join(" · ") : "—"}</p>
              <Campo rotulo="Motivo do estorno" id="estorn-motivo-do-estorno">
                <input id="estorn-motivo-do-estorno" autofocus placeholder="Ex.: cheque devolvido, recibo emitido por engano" value={motivo} onInput={(e) => setMotivo(v(e))} />
              </Campo>
              <p class="nota">O recibo fica anulado (estado A no SAF-T) e o dinheiro sai do fluxo de caixa. Os créditos compensados voltam a ficar disponíveis.</p>
              <div class="linha-botoes">
                <Botao type="submit" variante="perigo" ocupado={aAnular} disabled={!motivoValido(motivo)}>Estornar recibo</Botao>
              </div>
            </form>
          )}
        </Cartao>
      </div>
    </div>
  );
}
