// Article photos: thumbnails fetched once per page life, and a chosen picture
// prepared for upload (scaled on white, WebP or JPEG, with its thumbnail).
import { chamar } from "../transporte/chamar";

const miniaturas = new Map<string, string>();

/** id → data URL of the thumbnails of the articles with a photo (only the missing ones are asked). */
export async function obterMiniaturas(artigos: { id: number; foto?: string | number | null }[]): Promise<Record<number, string>> {
  const chave = (a: { id: number; foto?: unknown }) => `${a.id}@${a.foto}`;
  const com = artigos.filter((a) => a.foto);
  const faltam = com.filter((a) => !miniaturas.has(chave(a)));
  if (faltam.length) {
    const r = await chamar<Record<string, string>>("fotos.miniaturas", { ids: faltam.map((a) => a.id) });
    for (const a of faltam) if (r?.[a.id]) miniaturas.set(chave(a), r[a.id]);
  }
  const fim: Record<number, string> = {};
  for (const a of com) {
    const m = miniaturas.get(chave(a));
    if (m) fim[a.id] = m;
  }
  return fim;
}

/** The size a picture is drawn at: fits `lado` on its longer side, never enlarged. */
export function medidaAjustada(largura: number, altura: number, lado: number): { largura: number; altura: number } {
  const f = Math.min(1, lado / Math.max(largura, altura));
  return { largura: Math.round(largura * f), altura: Math.round(altura * f) };
}

/** An image loaded from a URL; "Não foi possível ler a imagem." when it fails or is empty. */
export function lerImagem(src: string): Promise<HTMLImageElement> {
  return new Promise((ok, falha) => {
    const img = new Image();
    img.onerror = () => falha(new Error("Não foi possível ler a imagem."));
    img.onload = () => (img.width && img.height ? ok(img) : falha(new Error("Não foi possível ler a imagem.")));
    img.src = src;
  });
}

/** A canvas of the given size painted white, with its 2D context. */
export function telaBranca(largura: number, altura: number): { c: HTMLCanvasElement; g: CanvasRenderingContext2D } {
  const c = document.createElement("canvas");
  c.width = largura;
  c.height = altura;
  const g = c.getContext("2d")!;
  g.fillStyle = "#fff";
  g.fillRect(0, 0, largura, altura);
  return { c, g };
}

function codificar(c: HTMLCanvasElement, qualidade: number): string {
  const webp = c.toDataURL("image/webp", qualidade);
  return webp.startsWith("data:image/webp") ? webp : c.toDataURL("image/jpeg", qualidade);
}

export async function prepararFoto(ficheiro: File): Promise<{ miniatura: string; imagem: string }> {
  if (!ficheiro.type.startsWith("image/")) throw new Error("Escolha uma imagem (JPEG, PNG, WebP…).");
  const img = await lerImagem(URL.createObjectURL(ficheiro));
  const m = medidaAjustada(img.width, img.height, 800);
  const { c, g } = telaBranca(m.largura, m.altura);
  g.drawImage(img, 0, 0, c.width, c.height);
  let imagem = codificar(c, 0.82);
  if (imagem.length > 780_000) imagem = codificar(c, 0.6);
  const q = Math.min(img.width, img.height);
  const { c: t, g: gt } = telaBranca(160, 160);
  gt.drawImage(img, (img.width - q) / 2, (img.height - q) / 2, q, q, 0, 0, 160, 160);
  return { miniatura: codificar(t, 0.75), imagem };
}

/** The company logo: a PNG or JPEG scaled to fit 600 pixels on its longer side (never enlarged), as a PNG data URL. */
export async function prepararLogotipo(ficheiro: File): Promise<string> {
  if (!/^image\/(png|jpeg)$/.test(ficheiro.type)) throw new Error("Formato de imagem não suportado.");
  const img = await lerImagem(URL.createObjectURL(ficheiro));
  const m = medidaAjustada(img.width, img.height, 600);
  const c = document.createElement("canvas");
  c.width = m.largura;
  c.height = m.altura;
  c.getContext("2d")!.drawImage(img, 0, 0, c.width, c.height);
  return c.toDataURL("image/png");
}
