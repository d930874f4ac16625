// The customer display: its state, how the point of sale sends it (a
// broadcast channel in a browser) and the two lines of a pole display.
import { numero } from "../util/formatos";

export type EstadoVisor = {
  fase: "livre" | "venda" | "pagar" | "fim";
  empresa: { nome: string; logo: string | null };
  mensagem1: string;
  mensagem2: string;
  linhas: { descricao: string; quantidade: number; total: number }[];
  ultima: { descricao: string; quantidade: number; total: number } | null;
  ativa: number;
  total: number;
  itens: number;
  desconto: number;
  pago?: number;
  troco?: number;
  documento?: string;
};

export const VISOR_LIVRE: EstadoVisor = {
  fase: "livre", empresa: { nome: "", logo: null }, mensagem1: "", mensagem2: "", linhas: [], ultima: null, ativa: 0, total: 0, itens: 0, desconto: 0,
};

const CANAL = "doruna-visor-cliente";
let canal: BroadcastChannel | null = null;

export function enviar_visor(estado: EstadoVisor): void {
  try {
    canal ??= new BroadcastChannel(CANAL);
    canal.postMessage(estado);
  } catch {
    /* no broadcast support: the display misses the message */
  }
}

export function ouvir_visor(receber: (e: EstadoVisor) => void): () => void {
  let c: BroadcastChannel | null = null;
  try {
    c = new BroadcastChannel(CANAL);
    c.onmessage = (m) => receber(m.data as EstadoVisor);
  } catch {
    /* ignored */
  }
  return () => c?.close();
}

/** In a browser the display is a tab of its own on this page's path. */
export async function abrir_visor(): Promise<"separador"> {
  window.open(`${location.pathname}#/visor-cliente`, "doruna-visor");
  return "separador";
}

/** Money for the pole display: ordinary spaces, "-" for the minus sign, no "Kz". */
const dinheiroVisor = (c: number) => numero(c / 100, 2, 2).replace(/\u00a0/g, " ").replace(/\u2212/g, "-");
const qtdVisor = (q: number) => numero(q, 3).replace(/\u00a0/g, " ").replace(/\u2212/g, "-");

/** A left and a right text spread over n columns. */
export function colunasVisor(esq: string, dir: string, n: number): string {
  const r = dir.slice(0, n);
  const l = esq.slice(0, Math.max(0, n - r.length - 1));
  return l + " ".repeat(Math.max(1, n - l.length - r.length)) + r;
}

export function linhas_visor(e: EstadoVisor, n = 20): [string, string] {
  if (e.fase === "venda") {
    const u = e.ultima;
    const l1 = u ? colunasVisor((u.quantidade !== 1 ? `${qtdVisor(u.quantidade)}x ` : "") + u.descricao, dinheiroVisor(u.total), n) : "";
    return [l1, colunasVisor("TOTAL", dinheiroVisor(e.total), n)];
  }
  if (e.fase === "pagar") return ["TOTAL A PAGAR", colunasVisor("Kz", dinheiroVisor(e.total), n)];
  if (e.fase === "fim")
    return (e.troco ?? 0) > 0 ? [colunasVisor("TROCO", dinheiroVisor(e.troco!), n), "Obrigado! Volte sempre"] : ["Obrigado!", "Volte sempre"];
  return [e.mensagem1 || e.empresa.nome, e.mensagem2 || "Bem-vindo!"];
}
