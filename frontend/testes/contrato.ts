// The contract file of an area: the calls its screens build, kept in
// tests/dados/contrato/<area>.json for the back-end's tests to replay.
// MERCALO_ESCREVER_CONTRATO=1 (or a missing file) rewrites it.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { expect } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";

export function verificarContrato(area: string, chamadas: Chamada[]): void {
  const ficheiro = `${process.cwd()}/../tests/dados/contrato/${area}.json`;
  const texto = JSON.stringify(chamadas, null, 1) + "\n";
  if (process.env.MERCALO_ESCREVER_CONTRATO === "1" || !existsSync(ficheiro)) {
    mkdirSync(dirname(ficheiro), { recursive: true });
    writeFileSync(ficheiro, texto);
  }
  expect(readFileSync(ficheiro, "utf8"), "corra com MERCALO_ESCREVER_CONTRATO=1 para reescrever o ficheiro").toBe(texto);
}
