// Appearance settings of this device: theme, table density, touch mode and
// the colour palette, applied to the root element.
import { computed, signal } from "@preact/signals";
import { gravarLocal, lerLocal } from "../util/armazenamento";
import { type Cores, resolverPaleta, variaveisDaPaleta } from "./cores";

const escolha = <T extends string>(chave: string, valores: readonly T[]): T => {
  const v = lerLocal(chave) as T | null;
  return v && valores.includes(v) ? v : valores[0];
};

export const TEMAS = ["claro", "escuro", "sistema"] as const;
export const DENSIDADES = ["confortavel", "compacta"] as const;
export const TOQUES = ["auto", "sim", "nao"] as const;

export const tema = signal(escolha("mercalo.tema", TEMAS));
export const densidade = signal(escolha("mercalo.densidade", DENSIDADES));
export const toque = signal(escolha("mercalo.toque", TOQUES));
export const cores = signal<Cores>(lerCores());
const sistemaEscuro = signal(false);
const ponteiroGrosso = signal(false);

function lerCores(): Cores {
  try {
    const v = JSON.parse(lerLocal("mercalo.cores") || "null");
    return v && typeof v === "object" ? v : null;
  } catch {
    return null;
  }
}

export const temaEfectivo = computed(() =>
  tema.value === "sistema" ? (sistemaEscuro.value ? "escuro" : "claro") : tema.value,
);
export const tactil = computed(() => (toque.value === "auto" ? ponteiroGrosso.value : toque.value === "sim"));

let variaveisPostas: string[] = [];

export function aplicarTema(): void {
  const raiz = document.documentElement;
  raiz.dataset.tema = temaEfectivo.value;
  raiz.dataset.densidade = densidade.value;
  raiz.dataset.toque = tactil.value ? "1" : "0";
  for (const v of variaveisPostas) raiz.style.removeProperty(v);
  variaveisPostas = [];
  const p = resolverPaleta(cores.value);
  raiz.dataset.paleta = p.id;
  if (p.id === "petroleo") return;
  const vars = variaveisDaPaleta(p.marca, p.destaque, temaEfectivo.value === "escuro");
  for (const [k, v] of Object.entries(vars)) {
    raiz.style.setProperty(k, v);
    variaveisPostas.push(k);
  }
}

export function setTema(v: (typeof TEMAS)[number]): void {
  tema.value = v;
  gravarLocal("mercalo.tema", v);
  aplicarTema();
}
export function setDensidade(v: (typeof DENSIDADES)[number]): void {
  densidade.value = v;
  gravarLocal("mercalo.densidade", v);
  aplicarTema();
}
export function setToque(v: (typeof TOQUES)[number]): void {
  toque.value = v;
  gravarLocal("mercalo.toque", v);
  aplicarTema();
}
export function setCores(v: Cores): void {
  cores.value = v;
  if (v) gravarLocal("mercalo.cores", JSON.stringify(v));
  aplicarTema();
}

/** Applied before the first paint; follows the system's preferences afterwards. */
export function iniciarTema(): void {
  const escuro = window.matchMedia?.("(prefers-color-scheme: dark)");
  const grosso = window.matchMedia?.("(pointer: coarse)");
  sistemaEscuro.value = !!escuro?.matches;
  ponteiroGrosso.value = !!grosso?.matches;
  escuro?.addEventListener?.("change", (e) => {
    sistemaEscuro.value = e.matches;
    aplicarTema();
  });
  grosso?.addEventListener?.("change", (e) => {
    ponteiroGrosso.value = e.matches;
    aplicarTema();
  });
  aplicarTema();
}
