// The table whose columns sort on a click (ascending, descending, none).
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { compararCelulas, proximaOrdem } from "../util/tabela";

export type Coluna<T> = { id: string; titulo: string; valor?: (l: T) => unknown; celula?: (l: T) => ComponentChildren; num?: boolean };

export function Tabela<T>({ colunas, linhas, chave, classeLinha }: {
  colunas: Coluna<T>[]; linhas: T[]; chave: (l: T) => string | number; classeLinha?: (l: T) => string;
}) {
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
          <tr key={chave(l)} class={classeLinha?.(l) || undefined}>
            {colunas.map((c) => (
              <td class={c.num ? "num" : ""}>{c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? "")}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
