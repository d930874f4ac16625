// The table whose columns sort on a click (ascending, descending, none).
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { compararCelulas, proximaOrdem } from "../util/tabela";

export type Coluna<T> = {
  id: string;
  titulo: string;
  valor?: (l: T) => unknown;
  celula?: (l: T) => ComponentChildren;
  num?: boolean;
  /** A heading drawn as given and never sorted (a "select all" box). */
  cabeca?: ComponentChildren;
};
export type Ordem = { id: string; dir: "asc" | "desc" } | null;

/** The rows in the order of a column, as the table shows them. */
export function ordenarLinhas<T>(colunas: Coluna<T>[], linhas: T[], ordem: Ordem): T[] {
  const col = ordem && colunas.find((c) => c.id === ordem.id);
  if (!col) return linhas;
  const v = (l: T) => (col.valor ? col.valor(l) : (l as any)[col.id]);
  return [...linhas].sort((a, b) => compararCelulas(v(a), v(b), ordem!.dir));
}

export function Tabela<T>(props: {
  colunas: Coluna<T>[];
  linhas: T[];
  chave: (l: T) => string | number;
  /** A click on a row (not on its boxes or buttons). */
  abrir?: (l: T) => void;
  classeLinha?: (l: T) => string;
  /** The order kept by the screen (to export in it); else the table keeps its own. */
  ordem?: Ordem;
  mudarOrdem?: (o: Ordem) => void;
  /** Long lists: rows drawn this many at a time, the next ones as the end of the table comes into view. */
  lote?: number;
}) {
  const { colunas, linhas, chave } = props;
  const [propria, setPropria] = useState<Ordem>(null);
  const ordem = props.mudarOrdem ? (props.ordem ?? null) : propria;
  const setOrdem = props.mudarOrdem ?? setPropria;
  const vistas = ordenarLinhas(colunas, linhas, ordem);
  const abrir = props.abrir;
  const [mostradas, setMostradas] = useState(props.lote ?? Infinity);
  const fim = useRef<HTMLTableRowElement>(null);
  const faltam = vistas.length > mostradas;
  useEffect(() => {
    if (!faltam || !fim.current || typeof IntersectionObserver === "undefined") return;
    const vigia = new IntersectionObserver((e) => e[0]?.isIntersecting && setMostradas((m) => m + props.lote!), { rootMargin: "600px" });
    vigia.observe(fim.current);
    return () => vigia.disconnect();
  }, [faltam, mostradas]);
  return (
    <table class={`tabela ${abrir ? "tabela-abre" : ""}`}>
      <thead>
        <tr>
          {colunas.map((c) => (
            <th class={c.num ? "num" : ""}>
              {c.cabeca !== undefined ? c.cabeca : (
                <button type="button" class="ordenar" title="Ordenar por esta coluna"
                  onClick={() => {
                    const p = proximaOrdem(ordem?.id === c.id ? ordem.dir : null);
                    setOrdem(p ? { id: c.id, dir: p } : null);
                  }}>
                  {c.titulo}
                  {ordem?.id === c.id ? (ordem.dir === "asc" ? " ▲" : " ▼") : ""}
                </button>
              )}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {(faltam ? vistas.slice(0, mostradas) : vistas).map((l) => (
          <tr key={chave(l)} class={props.classeLinha?.(l)}
            onClick={abrir && ((e) => !(e.target as HTMLElement).closest("input,button,a,select,label") && abrir(l))}>
            {colunas.map((c) => (
              <td class={c.num ? "num" : ""}>{c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? "")}</td>
            ))}
          </tr>
        ))}
        {faltam && <tr ref={fim} class="tabela-mais"><td colSpan={colunas.length}>A mostrar {mostradas} de {vistas.length}…</td></tr>}
      </tbody>
    </table>
  );
}
