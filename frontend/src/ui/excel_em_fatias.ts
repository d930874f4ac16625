// The spreadsheet of a long list with its progress for the button that asked
// for it ("A preparar… 40 %", as the printouts built in slices).
import { useState } from "preact/hooks";
import type { Celula } from "../util/xlsx";
import { exportar_excel, type OpcoesExcel } from "./exportar";

/**
 * `progresso`: the share of the workbook written (0 to 1) while it is written, null otherwise.
 * `linhas` may be the work that brings them (a whole list asked of the server): the progress shows from the start.
 */
export function useExcelEmFatias(): {
  progresso: number | null; exportar: (nome: string, linhas: Celula[][] | (() => Promise<Celula[][]>), opcoes?: OpcoesExcel) => Promise<void>;
} {
  const [progresso, setProgresso] = useState<number | null>(null);
  const exportar = async (nome: string, linhas: Celula[][] | (() => Promise<Celula[][]>), opcoes: OpcoesExcel = {}) => {
    setProgresso(0);
    try {
      await exportar_excel(nome, typeof linhas === "function" ? await linhas() : linhas, { ...opcoes, progresso: setProgresso });
    } finally {
      setProgresso(null);
    }
  };
  return { progresso, exportar };
}
