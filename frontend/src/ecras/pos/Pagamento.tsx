// The payment dialog of the point of sale: invoice-receipt with one field per
// payment mode, quick cash, foreign currencies and points, or invoice on credit.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { chamarDeNovo } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, contagem, dinheiro, numero, valorSimples } from "../../util/formatos";
import { botoesNumerario, type EstadoPagamento } from "../../pos/venda";

export type Emitido = { doc: any; pago: number; troco: number };

export function Pagamento(props: {
  total: number;
  cliente: any | null;
  modos: any[];
  moedas: any[];
  pontos: { pontos: number; valor: number; pode_pagar: boolean } | null;
  valorPonto: number;
  pedido: (tipo: "FR" | "FT", pagamentos: any[]) => any;
  emitido: (e: Emitido) => void;
  fechar: () => void;
  /** What was keyed before, when the dialog opens again on a payment begun earlier. */
  inicial?: EstadoPagamento | null;
  /** Told what is keyed at every change, and null once the dialog closes. */
  guardar?: (e: EstadoPagamento | null) => void;
}) {
  const total = props.total;
  const consumidor = !props.cliente || props.cliente.id === 1;
  const [tipo, setTipo] = useState<"FR" | "FT">(props.inicial?.tipo ?? "FR");
  const [campos, setCampos] = useState<Record<string, string>>(props.inicial?.campos ?? { NU: valorSimples(total) });
  const [usados, setUsados] = useState<Set<string>>(new Set(props.inicial?.usados ?? ["NU"]));
  const [moeda, setMoeda] = useState<Record<string, string>>(props.inicial?.moeda ?? {});
  // A page that ends with the dialog open (its process ended, a reload) leaves what was keyed kept (before
  // it is shown, as the till keeps its sale).
  useLayoutEffect(() => props.guardar?.({ tipo, campos, usados: [...usados], moeda }), [tipo, campos, usados, moeda]);
  useEffect(() => () => props.guardar?.(null), []);
  const [ocupado, setOcupado] = useState(false);
  const dinheiroCampo = useRef<HTMLInputElement>(null);
  useEffect(() => {
    dinheiroCampo.current?.focus();
    dinheiroCampo.current?.select();
  }, []);

  const modos = props.modos.filter((m) => m.codigo !== "DE" && (m.codigo !== "CS" || (!consumidor && Number(props.cliente?.credito) > 0)));
  const moedas = props.moedas.filter((m) => m.codigo !== "AOA" && Number(m.ativo ?? 1) === 1 && Number(m.pos) === 1 && Number(m.cambio) > 0);
  const pontosValor = centimos(campos.DE ?? "");
  const recebido = useMemo(
    () => Object.values(campos).reduce((a, t) => a + centimos(t), 0) + moedas.reduce((a, m) => a + Math.round((centimos(moeda[m.codigo] ?? "") * Number(m.cambio))), 0),
    [campos, moeda, moedas],
  );
  const falta = Math.max(0, total - recebido);
  const troco = Math.max(0, recebido - total);
  const B = Math.max(0, total - pontosValor);

  const mudar = (codigo: string, v: string) => {
    setCampos({ ...campos, [codigo]: v });
    setUsados(new Set([...usados, codigo]));
  };
  const rapido = (v: number) => {
    const n: Record<string, string> = { NU: valorSimples(v) };
    if (campos.DE) n.DE = campos.DE;
    setCampos(n);
    setMoeda({});
  };
  const mudarMoeda = (codigo: string, v: string) => {
    setMoeda({ ...moeda, [codigo]: v });
    if (centimos(campos.NU ?? "") === total) setCampos({ ...campos, NU: "" });
  };
  const usarPontos = () => {
    if (!props.pontos) return;
    const outros = Object.entries(campos).filter(([k]) => k !== "NU" && k !== "DE").reduce((a, [, t]) => a + centimos(t), 0);
    const p = Math.max(0, Math.min(props.pontos.valor, total - outros));
    setCampos({ ...campos, DE: valorSimples(p), NU: valorSimples(Math.max(0, total - outros - p)) });
    setUsados(new Set([...usados, "DE", "NU"]));
  };

  const emitir = async () => {
    if (tipo === "FR" && falta > 0) return mostrarToast(`Falta pagar ${dinheiro(falta)}.`, "erro");
    if (tipo === "FT" && consumidor) return;
    if (tipo === "FR" && props.pontos && pontosValor > props.pontos.valor)
      return mostrarToast(`O cliente só tem ${dinheiro(props.pontos.valor)} em pontos.`, "erro");
    const pagamentos: any[] = [];
    if (tipo === "FR") {
      const ordem = ["NU", ...[...usados].filter((c) => c !== "NU")];
      for (const c of ordem) if (c === "NU" || usados.has(c)) pagamentos.push({ modo: c, valor: centimos(campos[c] ?? "") });
      for (const m of moedas) {
        const vm = centimos(moeda[m.codigo] ?? "");
        if (vm > 0) pagamentos.push({ modo: "NU", valor: 0, moeda: m.codigo, valor_moeda: vm });
      }
    }
    setOcupado(true);
    try {
      // The sale's key goes with it: a call whose answer was lost is sent again and the server
      // answers with the document it already issued.
      const doc = await chamarDeNovo<any>("documentos.emitir", props.pedido(tipo, pagamentos));
      mostrarToast(`${doc.documento.numero_doc} emitido.`);
      props.emitido({ doc, pago: tipo === "FR" ? recebido : 0, troco: tipo === "FR" ? troco : 0 });
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(false);
    }
  };

  const desactivado = tipo === "FR" ? falta > 0 : consumidor;
  const nif = props.cliente?.nif || (consumidor ? "999999999" : "");
  return (
    <Dialogo titulo="Pagamento" fechar={props.fechar} largura={640}>
      <div class="pos-pag dialogo-fixo" onKeyDown={(e) => e.key === "Enter" && !desactivado && (e.target as HTMLElement).tagName !== "SUMMARY" && (e.preventDefault(), emitir())}>
        <div class="dialogo-fixo-corpo">
          <div class="pos-pag-total">
            <div>
              <small>Total a pagar</small>
              <strong data-total>{dinheiro(total)}</strong>
            </div>
            <span data-cliente>{props.cliente?.nome ?? "Consumidor Final"}{nif ? ` · NIF ${nif}` : ""}</span>
          </div>
          <Segmentado valor={tipo} mudar={setTipo}
            opcoes={[{ valor: "FR", rotulo: "Pronto pagamento (FR)" }, { valor: "FT", rotulo: "A crédito (FT)" }]} />
          {tipo === "FR" ? (
            <>
              <div class="pos-pag-modos">
                {modos.map((m) => (
                  <div class="campo campo-linha">
                    <label for={`pag-${m.codigo}`}>
                      {m.codigo === "CS" ? `Crédito do cliente (disponível ${dinheiro(Number(props.cliente?.credito) || 0)})` : m.descricao}
                    </label>
                    <input id={`pag-${m.codigo}`} ref={m.codigo === "NU" ? dinheiroCampo : undefined} placeholder="0,00" inputMode="decimal"
                      value={campos[m.codigo] ?? ""} onInput={(e) => mudar(m.codigo, (e.target as HTMLInputElement).value)} />
                  </div>
                ))}
              </div>
              {props.pontos?.pode_pagar && (
                <div class="campo campo-linha">
                  <label>
                    {pontosValor > 0
                      ? props.valorPonto > 0 ? `Pago com ${contagem(Math.ceil(pontosValor / props.valorPonto), "ponto")}` : "Pago com pontos"
                      : `${contagem(props.pontos.pontos, "ponto")} · ${dinheiro(props.pontos.valor)}`}
                  </label>
                  <Botao variante="secundario" tamanho="sm" onClick={usarPontos}>Usar pontos</Botao>
                </div>
              )}
              {B > 0 && (
                <div class="pos-rapido" role="group" aria-label="Numerário rápido">
                  <small>Numerário rápido</small>
                  {botoesNumerario(B).map((v) => (
                    <button type="button" class="btn btn-secundario btn-sm" onClick={() => rapido(v)}>{dinheiro(v)}</button>
                  ))}
                </div>
              )}
              {moedas.length > 0 && (
                // Folded until the cashier needs it, so the change and the issue button stay in view.
                <details class="pos-moedas" open={moedas.some((m) => centimos(moeda[m.codigo] ?? "") > 0) || undefined}>
                  <summary>Noutra moeda (troco em Kz)</summary>
                  {moedas.map((m) => (
                    <div class="campo campo-linha">
                      <label for={`moeda-${m.codigo}`}>{m.simbolo || m.codigo}</label>
                      <input id={`moeda-${m.codigo}`} placeholder="0,00" inputMode="decimal" value={moeda[m.codigo] ?? ""}
                        onInput={(e) => mudarMoeda(m.codigo, (e.target as HTMLInputElement).value)} />
                      <span class="nota">×{numero(Number(m.cambio), 2, 2)} = {dinheiro(Math.round(centimos(moeda[m.codigo] ?? "") * Number(m.cambio)))}</span>
                      {[20, 50, 100].map((n) => (
                        <button type="button" class="btn btn-fantasma btn-sm" onClick={() => mudarMoeda(m.codigo, String(n))}>{n}</button>
                      ))}
                    </div>
                  ))}
                </details>
              )}
            </>
          ) : (
            <p>
              {consumidor
                ? "A venda a crédito exige um cliente identificado. Feche esta janela e escolha o cliente."
                : `O valor fica em dívida na conta corrente de ${props.cliente.nome}. Pode liquidar mais tarde com um Recibo.`}
            </p>
          )}
        </div>
        <div class="dialogo-fixo-rodape">
          {tipo === "FR" && (
            <dl class="pos-pag-resumo">
              <div><dt>Recebido</dt><dd data-recebido>{dinheiro(recebido)}</dd></div>
              <div><dt>Em falta</dt><dd class={falta > 0 ? "perigo" : ""}>{dinheiro(falta)}</dd></div>
              <div><dt>Troco</dt><dd data-troco>{dinheiro(troco)}</dd></div>
            </dl>
          )}
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
            <Botao variante="destaque" tamanho="lg" ocupado={ocupado} disabled={desactivado} onClick={emitir}>
              {tipo === "FR" ? "Emitir Factura/Recibo" : "Emitir Factura"}
            </Botao>
          </div>
        </div>
      </div>
    </Dialogo>
  );
}
