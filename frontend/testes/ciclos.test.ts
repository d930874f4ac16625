// No file of the front-end imports, directly or through others, one that
// imports it back: a screen never reaches the shell, a dialog never its screen.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const RAIZ = path.resolve(__dirname, "../src");

function ficheiros(pasta: string): string[] {
  return fs.readdirSync(pasta, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(pasta, e.name);
    return e.isDirectory() ? ficheiros(p) : /\.(tsx?|m?js)$/.test(e.name) ? [p] : [];
  });
}

function resolver(de: string, especificador: string): string | null {
  const base = path.resolve(path.dirname(de), especificador);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, path.join(base, "index.ts"), path.join(base, "index.tsx")])
    if (fs.existsSync(c) && fs.statSync(c).isFile()) return c;
  return null;
}

/** Relative imports of every file, static, dynamic and type-only alike. */
function grafo(): Map<string, string[]> {
  const g = new Map<string, string[]>();
  for (const f of ficheiros(RAIZ)) {
    const texto = fs.readFileSync(f, "utf8");
    const deps = new Set<string>();
    for (const m of texto.matchAll(/(?:import|export)\s[^'"]*?from\s*["'](\.[^"']+)["']|import\(\s*["'](\.[^"']+)["']\s*\)/g)) {
      const r = resolver(f, m[1] ?? m[2]);
      if (r) deps.add(r);
    }
    g.set(f, [...deps]);
  }
  return g;
}

function ciclos(g: Map<string, string[]>): string[] {
  const estado = new Map<string, 1 | 2>();
  const pilha: string[] = [];
  const achados: string[] = [];
  const visitar = (v: string) => {
    estado.set(v, 1);
    pilha.push(v);
    for (const w of g.get(v) ?? []) {
      if (estado.get(w) === 1) achados.push([...pilha.slice(pilha.indexOf(w)), w].map((x) => path.relative(RAIZ, x)).join(" → "));
      else if (!estado.has(w)) visitar(w);
    }
    pilha.pop();
    estado.set(v, 2);
  };
  for (const f of g.keys()) if (!estado.has(f)) visitar(f);
  return achados;
}

describe("importações do front-end", () => {
  it("encontra um círculo quando existe", () => {
    const a = path.join(RAIZ, "a.ts"), b = path.join(RAIZ, "b.ts"), c = path.join(RAIZ, "c.ts");
    expect(ciclos(new Map([[a, [b]], [b, [c]], [c, [a]]]))).toEqual(["a.ts → b.ts → c.ts → a.ts"]);
    expect(ciclos(new Map([[a, [b, c]], [b, [c]], [c, []]]))).toEqual([]);
  });

  it("nenhum ficheiro importa outro que o importe de volta", () => {
    expect(ciclos(grafo())).toEqual([]);
  });
});
