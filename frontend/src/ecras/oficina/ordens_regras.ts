// The service orders' rules: states in board order, a card's age, where a card may be dropped, and typed numbers.

export const ESTADOS: { id: string; rotulo: string; tom: "destaque" | "marca" | "ok" | "neutro" | "perigo" }[] = [
  { id: "ABERTA", rotulo: "Aberta", tom: "destaque" },
  { id: "EM_CURSO", rotulo: "Em curso", tom: "marca" },
  { id: "CONCLUIDA", rotulo: "Concluída", tom: "ok" },
  { id: "FACTURADA", rotulo: "Facturada", tom: "neutro" },
  { id: "CANCELADA", rotulo: "Cancelada", tom: "perigo" },
];
export const rotuloEstado = (e: string): string => ESTADOS.find((x) => x.id === e)?.rotulo ?? e;

const diaUtc = (iso: string) => Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10)));

/** "hoje" or "há <n> dia|dias" since entry; stopped ("Parada") when open or running for more than 7 days. */
export function idadeDaOrdem(dataEntrada: string, estado: string, hoje: Date): { texto: string; parada: boolean } {
  const h = Date.UTC(hoje.getFullYear(), hoje.getMonth(), hoje.getDate());
  const dias = Math.max(0, Math.round((h - diaUtc(dataEntrada)) / 86_400_000));
  return {
    texto: dias === 0 ? "hoje" : `há ${dias} ${dias === 1 ? "dia" : "dias"}`,
    parada: dias > 7 && (estado === "ABERTA" || estado === "EM_CURSO"),
  };
}

export const podeArrastar = (estado: string): boolean => estado !== "FACTURADA";

/** A card may go to any column but its own and "Facturada"; an invoiced card goes nowhere. */
export const podeLargar = (origem: string, destino: string): boolean =>
  podeArrastar(origem) && destino !== origem && destino !== "FACTURADA";

/** A typed number; empty or not a number is none. */
export function numeroOuNada(t: string): number | undefined {
  const s = t.trim().replace(/\s+/g, "").replace(",", ".");
  if (s === "") return undefined;
  const n = Number(s);
  return Number.isFinite(n) ? n : undefined;
}
