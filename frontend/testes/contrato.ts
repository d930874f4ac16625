// Keeps a screen area's built calls in tests/dados/contrato/<area>.json, which the
// back-end's tests send to the real dispatcher. MERCALO_ESCREVER_CONTRATO=1 rewrites it.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { expect } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";

export function conferirContrato(area: string, amostras: Chamada[]): void {
  const ficheiro = `${process.cwd()}/../tests/dados/contrato/${area}.json`;
  const texto = JSON.stringify(amostras, null, 1) + "\n";
  if (process.env.MERCALO_ESCREVER_CONTRATO === "1" || !existsSync(ficheiro)) {
    mkdirSync(dirname(ficheiro), { recursive: true });
    writeFileSync(ficheiro, texto);
  }
  expect(readFileSync(ficheiro, "utf8"), "corra com MERCALO_ESCREVER_CONTRATO=1 para reescrever o ficheiro").toBe(texto);
}
