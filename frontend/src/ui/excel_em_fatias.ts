// The spreadsheet of a long list with its progress for the button that asked
// for it ("A preparar… 40 %", as the printouts built in slices).
import { useState } from "preact/hooks";
import type { Celula } from "../util/xlsx";
import { exportar_excel, type OpcoesExcel } from "./exportar";

/** `progresso`: the share of the workbook written (0 to 1) while it is written, null otherwise. */
export function useExcelEmFatias(): { progresso: number | null; exportar: (nome: string, linhas: Celula[][], opcoes?: OpcoesExcel) => Promise<void> } {
  const [progresso, setProgresso] = useState<number | null>(null);
  const exportar = async (nome: string, linhas: Celula[][], opcoes: OpcoesExcel = {}) => {
    setProgresso(0);
    try {
      await exportar_excel(nome, linhas, { ...opcoes, progresso: setProgresso });
    } finally {
      setProgresso(null);
    }
  };
  return { progresso, exportar };
}
