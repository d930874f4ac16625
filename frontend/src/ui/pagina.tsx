// Page pieces: the logo, badges, cards, the page header, the empty state and the figure card.
import type { ComponentChildren } from "preact";
import { numero } from "../util/formatos";
import { tendencia } from "../util/tabela";

export function Logo({ tamanho = 36 }: { tamanho?: number }) {
  return (
    <svg class="logo" width={tamanho} height={tamanho} viewBox="100 100 824 824" role="img" aria-label="Mercalo">
      <rect x="100" y="100" width="824" height="824" rx="188" fill="var(--logo-b, #0b433e)" />
      <rect x="100" y="100" width="824" height="412" rx="188" fill="var(--logo-a, #1c8c80)" opacity=".55" />
      <g fill="none" stroke-width="112" stroke-linecap="round" stroke-linejoin="round">
        <path d="M300 720V330l212 250" stroke="#f7f4ee" />
        <path d="M512 580l212-250" stroke="var(--logo-k, #f0a531)" />
        <path d="M724 330v390" stroke="#f7f4ee" />
      </g>
    </svg>
  );
}

export function Distintivo({ tom = "neutro", children }: { tom?: "neutro" | "marca" | "ok" | "perigo" | "destaque"; children: ComponentChildren }) {
  return <span class={`distintivo distintivo-${tom}`}>{children}</span>;
}

export function Cartao({ children, class: c }: { children: ComponentChildren; class?: string }) {
  return <div class={`cartao ${c ?? ""}`}>{children}</div>;
}

export function CabecalhoPagina({ titulo, subtitulo, accoes }: { titulo: string; subtitulo?: string; accoes?: ComponentChildren }) {
  return (
    <header class="cab-pagina">
      <div>
        <h1>{titulo}</h1>
        {subtitulo && <p>{subtitulo}</p>}
      </div>
      {accoes && <div class="cab-accoes">{accoes}</div>}
    </header>
  );
}

export function EstadoVazio({ titulo, texto, accao }: { titulo: string; texto?: string; accao?: ComponentChildren }) {
  return (
    <div class="vazio">
      <h2>{titulo}</h2>
      {texto && <p>{texto}</p>}
      {accao}
    </div>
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
