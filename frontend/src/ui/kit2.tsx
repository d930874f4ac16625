// The rest of the UI kit: sortable table, figure card with its trend badge,
// drop-down menu and confirmation.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { compararCelulas, proximaOrdem, tendencia } from "../util/tabela";
import { numero } from "../util/formatos";
import { Botao, Dialogo } from "./kit";

export type Coluna<T> = { id: string; titulo: string; valor?: (l: T) => unknown; celula?: (l: T) => ComponentChildren; num?: boolean };

export function Tabela<T>({ colunas, linhas, chave }: { colunas: Coluna<T>[]; linhas: T[]; chave: (l: T) => string | number }) {
  const [ordem, setOrdem] = useState<{ id: string; dir: "asc" | "desc" } | null>(null);
  const col = ordem && colunas.find((c) => c.id === ordem.id);
  const vistas = col
    ? [...linhas].sort((a, b) => compararCelulas(col.valor?.(a) ?? (a as any)[col.id], col.valor?.(b) ?? (b as any)[col.id], ordem!.dir))
    : linhas;
  return (
    <table class="tabela">
      <thead>
        <tr>
          {colunas.map((c) => (
            <th class={c.num ? "num" : ""}>
              <button type="button" class="ordenar" title="Ordenar por esta coluna"
                onClick={() => {
                  const p = proximaOrdem(ordem?.id === c.id ? ordem.dir : null);
                  setOrdem(p ? { id: c.id, dir: p } : null);
                }}>
                {c.titulo}
                {ordem?.id === c.id ? (ordem.dir === "asc" ? " ▲" : " ▼") : ""}
              </button>
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {vistas.map((l) => (
          <tr key={chave(l)}>
            {colunas.map((c) => (
              <td class={c.num ? "num" : ""}>{c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? "")}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function Tendencia({ actual, anterior, periodo }: { actual: number; anterior?: number | null; periodo?: string }) {
  const t = tendencia(actual, anterior);
  if (t === null) return null;
  return (
    <span class={`tendencia ${t >= 0 ? "sobe" : "desce"}`}>
      {t >= 0 ? "▲" : "▼"} {numero(Math.abs(t), 1, 1)}%{periodo ? ` ${periodo}` : ""}
    </span>
  );
}

export function CartaoNumero(props: {
  rotulo: string;
  valor: ComponentChildren;
  tom?: "marca" | "destaque" | "perigo" | "ok";
  dica?: string;
  actual?: number;
  anterior?: number | null;
  periodo?: string;
}) {
  return (
    <div class={`cartao cartao-numero tom-${props.tom ?? "marca"}`}>
      <small>{props.rotulo}</small>
      <strong class="num">{props.valor}</strong>
      {props.actual !== undefined && <Tendencia actual={props.actual} anterior={props.anterior} periodo={props.periodo} />}
      {props.dica && <p class="nota">{props.dica}</p>}
    </div>
  );
}

export function MenuSuspenso(props: {
  botao: ComponentChildren;
  itens: { texto: string; accao: () => void; perigo?: boolean; tecla?: string }[];
  esquerda?: boolean;
}) {
  const [aberto, setAberto] = useState(false);
  const caixa = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!aberto) return;
    const fora = (e: MouseEvent) => !caixa.current?.contains(e.target as Node) && setAberto(false);
    const tecla = (e: KeyboardEvent) => e.key === "Escape" && setAberto(false);
    document.addEventListener("mousedown", fora);
    window.addEventListener("keydown", tecla);
    return () => {
      document.removeEventListener("mousedown", fora);
      window.removeEventListener("keydown", tecla);
    };
  }, [aberto]);
  return (
    <div class="suspenso" ref={caixa}>
      <span onClick={() => setAberto(!aberto)}>{props.botao}</span>
      {aberto && (
        <div class="suspenso-lista" style={props.esquerda ? { left: 0, right: "auto" } : undefined}>
          {props.itens.map((i) => (
            <button type="button" class={i.perigo ? "perigo" : ""} onClick={() => { setAberto(false); i.accao(); }}>
              {i.texto}
              {i.tecla && <kbd>{i.tecla}</kbd>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function Confirmacao(props: {
  titulo: string;
  texto: ComponentChildren;
  confirmar: string;
  accao: () => Promise<void>;
  fechar: () => void;
  perigo?: boolean;
}) {
  const [ocupado, setOcupado] = useState(false);
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar}>
      <p>{props.texto}</p>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Voltar</Botao>
        <Botao variante={props.perigo === false ? "primario" : "perigo"} ocupado={ocupado}
          onClick={async () => {
            setOcupado(true);
            try {
              await props.accao();
              props.fechar();
            } finally {
              setOcupado(false);
            }
          }}>
          {props.confirmar}
        </Botao>
      </div>
    </Dialogo>
  );
}
