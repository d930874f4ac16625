// Every date a person types goes through the shared date field (dd/mm/aaaa,
// with its calendar): no screen uses the browser's own date or date-time
// input, which shows the system's order (mm/dd/yyyy), nor a free text labelled
// with the stored form.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

const raiz = fileURLToPath(new URL("../src", import.meta.url));

function ficheiros(pasta: string): string[] {
  return readdirSync(pasta).flatMap((n) => {
    const c = join(pasta, n);
    return statSync(c).isDirectory() ? ficheiros(c) : /\.tsx?$/.test(n) ? [c] : [];
  });
}

const PROIBIDOS = [
  /type=["{]*["'`](date|datetime-local)["'`]/,
  /["'`]datetime-local["'`]/,
  /rotulo=["{][^>]*AAAA-MM-DD/i,
];

it("nenhum campo de data fora do campo partilhado", () => {
  const achados: string[] = [];
  for (const f of ficheiros(raiz)) {
    const rel = relative(raiz, f);
    if (rel === join("ui", "CampoData.tsx")) continue;
    readFileSync(f, "utf8").split("\n").forEach((linha, i) => {
      if (PROIBIDOS.some((p) => p.test(linha))) achados.push(`${rel}:${i + 1}`);
    });
  }
  expect(achados).toEqual([]);
});
