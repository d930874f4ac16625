// A workstation's options with their defaults, the paper width rule, and the
// company logo turned into the thermal printer's raster.
import { paraBase64 } from "../../util/base64";
import { lerImagem, telaBranca } from "../../util/fotos";

export const ESCPOS_OMISSAO = { ativo: false, ligacao: "fila", destino: "", colunas: 42, cortar: true, acentos: true, gaveta: "numerario", pino: 2 };
export const VISOR_OMISSAO = { modo: "nenhum", porta: "", velocidade: 9600, colunas: 20, protocolo: "cd5220", mensagem1: "", mensagem2: "" };
export const OPCOES_OMISSAO = {
  formato: "ticket", talao_mm: 80, vias: 1, imprimir_auto: false, mostrar_opcoes_impressao: true, valor_minimo_impressao: 0,
  repetir_linhas: false, confirmar_cliente: false,
};
export type Opcoes = typeof OPCOES_OMISSAO & {
  pos_ecra_inteiro?: boolean;
  fecho_cego?: boolean;
  escpos: typeof ESCPOS_OMISSAO & { logo_ativo?: boolean; logo?: RasterLogo | null };
  visor: typeof VISOR_OMISSAO;
};
export type RasterLogo = { bytes_linha: number; altura: number; dados: string };

const objecto = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

/** The options overlaid on their defaults (ill-typed keys take the default). */
export function comOmissao(opcoes: unknown): Opcoes {
  const cobrir = <T extends Record<string, unknown>>(base: T, o: Record<string, unknown>): T => {
    const r: Record<string, unknown> = { ...o, ...base };
    for (const [k, v] of Object.entries(base)) if (typeof o[k] === typeof v) r[k] = o[k];
    return r as T;
  };
  const o = objecto(opcoes);
  return {
    ...cobrir(OPCOES_OMISSAO, o),
    escpos: cobrir(ESCPOS_OMISSAO, objecto(o.escpos)),
    visor: cobrir(VISOR_OMISSAO, objecto(o.visor)),
  } as Opcoes;
}

/** The receipt paper width also sets the printer's columns: 32 for 58 mm, 42 for 80 mm. */
export const mudarPapel = (o: Opcoes, mm: number): Opcoes => ({ ...o, talao_mm: mm, escpos: { ...o.escpos, colunas: mm === 58 ? 32 : 42 } });

/** The raster's width and where the logo sits in it: 60 % of the width, at most 160 rows, centred. */
export function medidasLogo(largura: number, altura: number, colunas: number) {
  const linha = colunas <= 32 ? 384 : 576;
  let w = Math.round(linha * 0.6);
  let h = Math.max(1, Math.round((altura * w) / largura));
  if (h > 160) {
    h = 160;
    w = Math.max(1, Math.round((largura * h) / altura));
  }
  return { linha, largura: w, altura: h, esquerda: Math.round((linha - w) / 2) };
}

/** RGBA dots of a `linha` × `altura` canvas → black-and-white raster (Floyd–Steinberg), packed 8 dots a byte. */
export function rasterDeRgba(rgba: ArrayLike<number>, linha: number, altura: number): { logo: RasterLogo; preto: Uint8Array } {
  const cinza = new Float32Array(linha * altura);
  for (let i = 0; i < cinza.length; i++) cinza[i] = 0.299 * rgba[i * 4] + 0.587 * rgba[i * 4 + 1] + 0.114 * rgba[i * 4 + 2];
  const preto = new Uint8Array(linha * altura);
  const espalhar = (x: number, y: number, e: number) => {
    if (x >= 0 && x < linha && y < altura) cinza[y * linha + x] += e;
  };
  for (let y = 0; y < altura; y++)
    for (let x = 0; x < linha; x++) {
      const v = cinza[y * linha + x];
      const novo = v < 128 ? 0 : 255;
      preto[y * linha + x] = novo === 0 ? 1 : 0;
      const erro = v - novo;
      espalhar(x + 1, y, (erro * 7) / 16);
      espalhar(x - 1, y + 1, (erro * 3) / 16);
      espalhar(x, y + 1, (erro * 5) / 16);
      espalhar(x + 1, y + 1, erro / 16);
    }
  const bytesLinha = linha / 8;
  const bytes = new Uint8Array(bytesLinha * altura);
  for (let i = 0; i < preto.length; i++) if (preto[i]) bytes[i >> 3] |= 0x80 >> (i & 7);
  return { logo: { bytes_linha: bytesLinha, altura, dados: paraBase64(bytes) }, preto };
}

/** The company logo (a data URL) converted for the printer's columns, with its black-and-white preview. */
export async function converterLogo(dataUrl: string, colunas: number): Promise<{ logo: RasterLogo; previsao: string }> {
  const img = await lerImagem(dataUrl);
  const m = medidasLogo(img.width, img.height, colunas);
  const { c, g } = telaBranca(m.linha, m.altura);
  g.drawImage(img, m.esquerda, 0, m.largura, m.altura);
  const dados = g.getImageData(0, 0, c.width, c.height);
  const { logo, preto } = rasterDeRgba(dados.data, m.linha, m.altura);
  for (let i = 0; i < preto.length; i++) {
    const v = preto[i] ? 0 : 255;
    dados.data.set([v, v, v, 255], i * 4);
  }
  g.putImageData(dados, 0, 0);
  return { logo, previsao: c.toDataURL("image/png") };
}
