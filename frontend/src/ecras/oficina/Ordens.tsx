// /oficina/ordens: the service orders as a list or as a board by state, where a
// card is dragged to another state; each order opens its dialog.
import { useEffect, useMemo, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/oficina";
import { invalidar, useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { teclaNaLinha } from "../../ui/tabela";
import { useAtrasado } from "../../ui/seletores";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { gravarLocal, lerLocal } from "../../util/armazenamento";
import { data } from "../../util/formatos";
import { DialogoOrdem } from "./DialogoOrdem";
import { ESTADOS, idadeDaOrdem, podeArrastar, podeLargar, rotuloEstado } from "./ordens_regras";

const CHAVE_VISTA = "mercalo.ordens.vista";
const tomDe = (e: string) => ESTADOS.find((x) => x.id === e)?.tom ?? "neutro";

export default function Ordens({ consulta }: { consulta: string }) {
  const [vista, setVista] = useState<"lista" | "quadro">(() => (lerLocal(CHAVE_VISTA) === "quadro" ? "quadro" : "lista"));
  const [q, setQ] = useState("");
  const [estado, setEstado] = useState("");
  const atrasado = useAtrasado(q.trim());
  const filtroEstado = vista === "lista" ? estado : "";
  const { dados, refazer } = useConsulta<any[]>(["oficina", "ordens", atrasado, filtroEstado], () => enviar(ch.ordens(atrasado, filtroEstado)));
  const [movidas, setMovidas] = useState<Record<number, string>>({});
  const [arrastada, setArrastada] = useState<any>(null);
  const [aberta, setAberta] = useState<{ id?: number; viatura?: number } | null>(null);
  const hoje = new Date();

  // ?nova=<vehicle id> opens a new order for that vehicle and leaves the address.
  useEffect(() => {
    const p = new URLSearchParams(consulta);
    if (!p.has("nova")) return;
    const v = Number(p.get("nova"));
    setAberta({ viatura: v > 0 ? v : undefined });
    navegar("/oficina/ordens", true);
  }, [consulta]);

  const ordens = useMemo(() => (dados ?? []).map((o) => (movidas[o.id] ? { ...o, estado: movidas[o.id] } : o)), [dados, movidas]);
  const lista = useListaLonga(ordens, (o) => o.id, { ligada: vista === "lista" });
  const mudarVista = (v: "lista" | "quadro") => { setVista(v); gravarLocal(CHAVE_VISTA, v); };

  const largar = async (destino: string) => {
    const o = arrastada;
    setArrastada(null);
    if (!o || !podeLargar(o.estado, destino)) return;
    setMovidas({ ...movidas, [o.id]: destino });
    try {
      await enviar(ch.ordemEstado(o.id, destino));
      mostrarToast(`${o.numero}: ${rotuloEstado(destino).toLowerCase()}.`);
    } catch (e) {
      toastErro(e);
    }
    await refazer();
    invalidar(["oficina", "ordem", o.id]);
    setMovidas((m) => { const n = { ...m }; delete n[o.id]; return n; });
  };

  const cartao = (o: any) => {
    const idade = idadeDaOrdem(o.data_entrada, o.estado, hoje);
    const movel = podeArrastar(o.estado);
    return (
      <div role="button" tabIndex={0} class={`quadro-cartao ${movel ? "movel" : ""}`} draggable={movel} data-ordem={o.numero}
        title={movel ? "Arraste para mudar o estado; clique para abrir" : "Facturada: já não muda de estado"}
        onDragStart={(e) => { e.dataTransfer?.setData("text/plain", String(o.id)); setArrastada(o); }}
        onDragEnd={() => setArrastada(null)}
        onClick={() => setAberta({ id: o.id })} onKeyDown={(e) => teclaNaLinha(e, () => setAberta({ id: o.id }))}>
        <span class="linha-entre"><strong>{o.numero}</strong>
          <small class={idade.parada ? "texto-perigo" : ""} data-idade>{idade.texto}{idade.parada && <> <Distintivo tom="perigo">Parada</Distintivo></>}</small></span>
        <span>{o.matricula || "s/ matrícula"} · {[o.marca, o.modelo].filter(Boolean).join(" ")}</span>
        <small>{o.cliente}</small>
        {o.avaria && <small class="duas-linhas">{o.avaria}</small>}
        <span>{o.tecnico && <Distintivo>{o.tecnico}</Distintivo>} {o.documento && <Distintivo tom="ok">{o.documento}</Distintivo>}</span>
      </div>
    );
  };

  return (
    <div class="painel">
      <CabecalhoPagina titulo="Ordens de Serviço" subtitulo="Entrada de viaturas, diagnóstico, trabalhos e facturação" accoes={<>
        <Segmentado rotulo="Vista" valor={vista} mudar={mudarVista} opcoes={[{ valor: "lista", rotulo: "Lista" }, { valor: "quadro", rotulo: "Quadro" }]} />
        <Botao onClick={() => setAberta({})}>Nova OS</Botao>
      </>} />
      <div class="barra-filtros">
        <input type="search" aria-label="Procurar ordens" placeholder="N.º da OS, matrícula, cliente ou avaria…" value={q} autoFocus onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        {vista === "lista" && (
          <select aria-label="Estado" value={estado} onChange={(e) => setEstado((e.target as HTMLSelectElement).value)}>
            <option value="">Todas</option>{ESTADOS.map((s) => <option value={s.id}>{s.rotulo}</option>)}
          </select>
        )}
      </div>
      {vista === "lista" ? (
        dados && ordens.length === 0 ? <EstadoVazio titulo="Sem ordens de serviço" texto="Abra uma OS quando a viatura dá entrada na oficina." /> : (
          <div class="rolar-x"><table class="tabela">
            <thead><tr><th>N.º</th><th>Entrada</th><th>Viatura</th><th>Cliente</th><th>Avaria</th><th>Técnico</th><th>Estado</th><th>Factura</th></tr></thead>
            {lista.corpo(8, lista.desenhar((o, i) => (
                <tr class="clicavel" tabIndex={0} onClick={() => setAberta({ id: o.id })}
                  onKeyDown={(e) => teclaNaLinha(e, () => setAberta({ id: o.id }), lista.mover(i))}>
                  <td><strong>{o.numero}</strong></td><td>{data(o.data_entrada)}</td>
                  <td>{o.matricula || "s/ matrícula"}<small class="nota"> {[o.marca, o.modelo].filter(Boolean).join(" ")}</small></td>
                  <td>{o.cliente}</td><td class="cortado">{o.avaria}</td><td>{o.tecnico}</td>
                  <td><Distintivo tom={tomDe(o.estado)}>{rotuloEstado(o.estado)}</Distintivo></td><td>{o.documento ?? ""}</td>
                </tr>
              )))}
          </table></div>
        )
      ) : (
        <div class="quadro oficina-quadro">
          {ESTADOS.map((col) => {
            const daqui = ordens.filter((o) => o.estado === col.id);
            const aceita = !!arrastada && podeLargar(arrastada.estado, col.id);
            return (
              <section class={`quadro-coluna ${arrastada && !aceita ? "esbatida" : ""} ${aceita ? "aceita" : ""}`} aria-label={col.rotulo}
                onDragOver={(e) => aceita && e.preventDefault()} onDrop={(e) => { e.preventDefault(); largar(col.id); }}>
                <header class="linha-entre"><span><Distintivo tom={col.tom}>{col.rotulo}</Distintivo> <small data-contagem>{daqui.length}</small></span></header>
                {daqui.map(cartao)}
                {!daqui.length && <p class="nota">{aceita ? "Largue aqui" : "Sem ordens"}</p>}
              </section>
            );
          })}
        </div>
      )}
      {aberta && <DialogoOrdem id={aberta.id} viatura={aberta.viatura} fechar={() => setAberta(null)} reabrir={(id) => setAberta({ id })} />}
    </div>
  );
}
