// The contract files of the screens' calls (tests/dados/contrato/<area>.json),
// replayed by the back-end's tests against the real dispatcher.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { expect } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";

/** The area's file holds exactly these calls; MERCALO_ESCREVER_CONTRATO=1 (or a missing file) rewrites it. */
export function conferirContrato(area: string, chamadas: Chamada[]): void {
  const ficheiro = `${process.cwd()}/../tests/dados/contrato/${area}.json`;
  const texto = JSON.stringify(chamadas, null, 1) + "\n";
  if (process.env.MERCALO_ESCREVER_CONTRATO === "1" || !existsSync(ficheiro)) {
    mkdirSync(dirname(ficheiro), { recursive: true });
    writeFileSync(ficheiro, texto);
  }
  expect(readFileSync(ficheiro, "utf8"), "corra com MERCALO_ESCREVER_CONTRATO=1 para reescrever o ficheiro").toBe(texto);
}

/** The sorted methods of the calls. */
export const metodosDe = (chamadas: Chamada[]): string[] => [...new Set(chamadas.map((c) => c.metodo))].sort();
