// Saving a text file or a spreadsheet through the back-end (in a browser the
// transport downloads it), with the toasts of the outcome.
import { chamar, exportarBinario } from "../transporte/chamar";
import { ceder } from "../util/fatias";
import { type Celula, type Folha, xlsxEmFatias } from "../util/xlsx";
import { mostrarToast, toastErro } from "./toasts";

export type OpcoesExcel = {
  titulo?: string; folha?: string; linhaCabecalho?: number; extra?: Folha[];
  /** Told the share of the workbook written (0 to 1) as it is written a slice at a time. */
  progresso?: (p: number) => void;
};

function avisar(titulo: string, ficheiro: unknown): void {
  mostrarToast(titulo, "ok", 10_000, ficheiro ? String(ficheiro) : undefined);
}

export async function exportar_ficheiro(nome: string, conteudo: string): Promise<void> {
  try {
    const r = await chamar<{ ficheiro?: string }>("sistema.exportar", { nome, conteudo });
    avisar("Ficheiro exportado", r?.ficheiro);
  } catch (e) {
    toastErro(e);
  }
}

const exportadoEm = (agora: Date): string =>
  "Exportado em " + agora.toLocaleString("pt-PT", { dateStyle: "short", timeStyle: "short" });

/** The sheets of an export: the title rows before the lines, the bold heading row frozen below, the sheet's name. */
export function folhasExcel(nome: string, linhas: Celula[][], opcoes: OpcoesExcel = {}, agora = new Date()): Folha[] {
  const antes: Celula[][] = opcoes.titulo ? [[opcoes.titulo], [exportadoEm(agora)], []] : [];
  const cabecalho = antes.length + (opcoes.linhaCabecalho ?? 1);
  const folha = (opcoes.folha || opcoes.titulo || nome.replace(/\.xlsx$/i, "")).slice(0, 31);
  // Joined natively: a spread of a hundred thousand rows is a long step of its own.
  return [{ nome: folha, linhas: antes.concat(linhas), cabecalho, linhaTabela: cabecalho }, ...(opcoes.extra ?? [])];
}

export async function exportar_excel(nome: string, linhas: Celula[][], opcoes: OpcoesExcel = {}): Promise<void> {
  try {
    // Written a slice at a time: a year's sales by article is a hundred thousand rows.
    // The sheets are laid out (the date of the title worked out) in a turn of their own, before the first slice.
    const folhas = folhasExcel(nome, linhas, opcoes);
    await ceder();
    const r = await exportarBinario(nome, await xlsxEmFatias(folhas, new Date(), opcoes.progresso));
    avisar("Ficheiro Excel exportado", r?.ficheiro);
  } catch (e) {
    toastErro(e);
  }
}
