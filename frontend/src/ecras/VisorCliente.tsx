// The customer display page ("#/visor-cliente"): no sign-in, no routes; it
// shows the last state the point of sale sent.
import { useEffect, useRef, useState } from "preact/hooks";
import { type EstadoVisor, ouvir_visor, VISOR_LIVRE } from "../pos/visor";
import { dinheiro, quantidade } from "../util/formatos";
import { Logo } from "../ui/pagina";

export default function VisorCliente() {
  const [e, setE] = useState<EstadoVisor>(VISOR_LIVRE);
  const [agora, setAgora] = useState(() => new Date());
  const activa = useRef<HTMLLIElement>(null);
  useEffect(() => ouvir_visor(setE), []);
  useEffect(() => {
    const h = setInterval(() => setAgora(new Date()), 30_000);
    return () => clearInterval(h);
  }, []);
  useEffect(() => activa.current?.scrollIntoView({ block: "nearest" }), [e.ativa, e.linhas.length, e.ultima]);
  const logo = e.empresa.logo ? <img src={e.empresa.logo} alt="" /> : <Logo tamanho={48} />;
  const dia = agora.toLocaleDateString("pt-PT", { weekday: "long", day: "numeric", month: "long" });
  const ativa = e.linhas.length ? (e.ativa >= 0 && e.ativa < e.linhas.length ? e.ativa : e.linhas.length - 1) : -1;
  return (
    <div class="visor-cliente" data-fase={e.fase}>
      <header>
        {logo}
        <strong>{e.empresa.nome || "Mercalo"}</strong>
        <span class="visor-hora">{agora.toTimeString().slice(0, 5)} · {dia.charAt(0).toUpperCase() + dia.slice(1)}</span>
      </header>
      {e.fase === "livre" && (
        <main class="visor-livre">
          <div class="visor-logo">{logo}</div>
          <h1>{e.mensagem1 || e.empresa.nome || "Bem-vindo"}</h1>
          <p>{e.mensagem2 || "Bem-vindo!"}</p>
        </main>
      )}
      {(e.fase === "venda" || e.fase === "pagar") && (
        <main class="visor-venda">
          <ul>
            {e.linhas.map((l, i) => (
              <li ref={i === ativa ? activa : undefined} class={i === ativa ? "activa" : ""}>
                <div><span class="visor-desc">{l.descricao}</span><small>{quantidade(l.quantidade)} un.</small></div>
                <strong>{dinheiro(l.total)}</strong>
              </li>
            ))}
          </ul>
          <aside>
            <small>{e.fase === "pagar" ? "Total a pagar" : "Total"}</small>
            <strong class="visor-total">{dinheiro(e.total)}</strong>
            <span>{quantidade(e.itens)} {e.itens === 1 ? "artigo" : "artigos"}</span>
            {e.desconto > 0 && <span>Poupou {dinheiro(e.desconto)}</span>}
          </aside>
        </main>
      )}
      {e.fase === "fim" && (
        <main class="visor-fim">
          <h1>Obrigado pela preferência!</h1>
          {e.documento && <p>{e.documento}</p>}
          <table>
            <tr><td>Total</td><td>{dinheiro(e.total)}</td></tr>
            {(e.pago ?? 0) > 0 && <tr><td>Recebido</td><td>{dinheiro(e.pago!)}</td></tr>}
            {(e.troco ?? 0) !== 0 && <tr class="visor-troco"><td>Troco</td><td>{dinheiro(e.troco!)}</td></tr>}
          </table>
        </main>
      )}
    </div>
  );
}
