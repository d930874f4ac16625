// How many times components of a given name were drawn (their function run),
// counted through Preact's hook before each component's drawing: a test sees
// which rows a keystroke or an answer draws again.
import { options } from "preact";

const nomes = new Map<string, number>();
let armado = false;

/** The drawings of the components named `nome` from now on; `zerar` starts the count again. */
export function contarDesenhos(nome: string): { quantos: () => number; zerar: () => void } {
  if (!armado) {
    armado = true;
    const antes = (options as any).__r;
    (options as any).__r = (vnode: any) => {
      // The name without the number the bundler adds when a variable has the function's name.
      const n = String(vnode?.type?.name ?? "").replace(/\d+$/, "");
      if (nomes.has(n)) nomes.set(n, nomes.get(n)! + 1);
      antes?.(vnode);
    };
  }
  nomes.set(nome, 0);
  return { quantos: () => nomes.get(nome)!, zerar: () => void nomes.set(nome, 0) };
}
