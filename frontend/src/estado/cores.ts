// Colour mixing, WCAG contrast and the variables of a palette.

export const PALETAS = [
  { id: "petroleo", nome: "Verde-petróleo (Mercalo)", marca: "#146b63", destaque: "#e09a2b" },
  { id: "azul", nome: "Azul-marinho", marca: "#1f4e8c", destaque: "#e8a33d" },
  { id: "oceano", nome: "Azul petróleo e ouro", marca: "#0a748f", destaque: "#c9963a" },
  { id: "vinho", nome: "Vinho e dourado", marca: "#7d2541", destaque: "#d8a24a" },
  { id: "floresta", nome: "Verde-floresta", marca: "#2f6b3a", destaque: "#e3a23a" },
  { id: "grafite", nome: "Grafite e laranja", marca: "#3a4652", destaque: "#ea7a2a" },
  { id: "violeta", nome: "Violeta", marca: "#5a3d99", destaque: "#f0b43e" },
] as const;

const HEX = /^#[0-9a-fA-F]{6}$/;
const canais = (c: string): number[] => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
const paraHex = (v: number[]): string =>
  "#" + v.map((x) => Math.min(255, Math.max(0, Math.round(x))).toString(16).padStart(2, "0")).join("");

export const misturar = (a: string, b: string, t: number): string => {
  const x = canais(a);
  const y = canais(b);
  return paraHex(x.map((v, i) => v * (1 - t) + y[i] * t));
};

export function luminancia(c: string): number {
  const [r, g, b] = canais(c).map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contraste(a: string, b: string): number {
  const la = luminancia(a);
  const lb = luminancia(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** Moves a colour 6 % at a time towards `para` until it reaches the ratio on `fundo`, at most 40 times. */
export function legivel(cor: string, fundo: string, alvo: number, para: string): string {
  let c = cor;
  for (let i = 0; i < 40 && contraste(c, fundo) < alvo; i++) c = misturar(c, para, 0.06);
  return c;
}

export type Cores = { paleta?: string; marca?: string; destaque?: string } | null;

/** The palette id and its two colours (missing colours take the first palette's). */
export function resolverPaleta(cores: Cores): { id: string; marca: string; destaque: string } {
  const base = PALETAS[0];
  const conhecida = PALETAS.find((p) => p.id === cores?.paleta);
  if (conhecida && !cores?.marca && !cores?.destaque) return { ...conhecida };
  const marca = cores?.marca && HEX.test(cores.marca) ? cores.marca : (conhecida?.marca ?? base.marca);
  const destaque = cores?.destaque && HEX.test(cores.destaque) ? cores.destaque : (conhecida?.destaque ?? base.destaque);
  return { id: cores?.paleta || (cores?.marca ? "personalizada" : base.id), marca, destaque };
}

const B = "#ffffff";
const P = "#000000";
const FUNDO_ESCURO = "#101513";

/** The CSS variables of a palette in one theme. */
export function variaveisDaPaleta(marcaBruta: string, destaqueBruto: string, escuro: boolean): Record<string, string> {
  const marca = legivel(marcaBruta, B, 4.5, P);
  const destaque = legivel(destaqueBruto, "#1d2422", 4.5, B);
  const v: Record<string, string> = escuro
    ? {
        "--marca": misturar(marca, B, 0.1),
        "--marca-600": misturar(marca, B, 0.2),
        "--marca-700": misturar(marca, P, 0.55),
        "--marca-50": misturar(marca, FUNDO_ESCURO, 0.78),
        "--marca-100": misturar(marca, FUNDO_ESCURO, 0.68),
        "--grafico": misturar(marca, B, 0.25),
        "--nav": misturar(marca, P, 0.78),
        "--destaque": destaque,
        "--destaque-50": misturar(destaque, FUNDO_ESCURO, 0.85),
        "--destaque-tinta": legivel(misturar(destaque, B, 0.25), FUNDO_ESCURO, 4.5, B),
        "--marca-texto": legivel(misturar(marca, B, 0.45), FUNDO_ESCURO, 4.5, B),
        "--marca-texto-700": legivel(misturar(marca, B, 0.6), FUNDO_ESCURO, 6, B),
      }
    : {
        "--marca": marca,
        "--marca-600": misturar(marca, P, 0.16),
        "--marca-700": misturar(marca, P, 0.32),
        "--marca-50": misturar(marca, B, 0.9),
        "--marca-100": misturar(marca, B, 0.8),
        "--grafico": misturar(marca, B, 0.1),
        "--nav": legivel(misturar(marca, P, 0.32), B, 7, P),
        "--destaque": destaque,
        "--destaque-50": misturar(destaque, B, 0.88),
        "--destaque-tinta": legivel(misturar(destaque, P, 0.45), B, 4.5, P),
      };
  v["--logo-a"] = misturar(marca, B, 0.14);
  v["--logo-b"] = misturar(marca, P, 0.42);
  v["--logo-k"] = destaque;
  return v;
}
