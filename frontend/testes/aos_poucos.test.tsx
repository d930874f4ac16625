// @vitest-environment happy-dom
// Many pieces of a screen drawn a few at a time: the first drawing holds only
// the first few, each turn of the page adds as many more until all are
// drawn, and another answer starts again from the first few.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it } from "vitest";
import { useAosPoucos } from "../src/ui/aos_poucos";
import { esperarQue, usarRaiz } from "./raiz";

const raiz = usarRaiz();
const turmas = (n: number, nome: string) => Array.from({ length: n }, (_, i) => `${nome} ${i + 1}`);

function Lista({ pecas }: { pecas: string[] }) {
  const mostradas = useAosPoucos(pecas, 8);
  desenhos.push(mostradas);
  return <ul>{pecas.slice(0, mostradas).map((p) => <li key={p}>{p}</li>)}</ul>;
}
const desenhos: number[] = [];
const nomes = () => [...raiz().querySelectorAll("li")].map((li) => li.textContent);

it("draws eight first, eight more at each turn, until all, and starts again for another answer", async () => {
  const a = turmas(20, "A");
  await act(() => render(<Lista pecas={a} />, raiz()));
  expect(desenhos[0]).toBe(8);
  await esperarQue(() => nomes().length === 20);
  expect(nomes()).toEqual(a);
  // Never more than eight more in one drawing.
  expect(desenhos.every((n, i) => i === 0 || n - desenhos[i - 1] <= 8)).toBe(true);

  desenhos.length = 0;
  const b = turmas(12, "B");
  await act(() => render(<Lista pecas={b} />, raiz()));
  expect(desenhos[0]).toBe(8);
  await esperarQue(() => nomes().length === 12);
  expect(nomes()).toEqual(b);

  // Fewer than eight: all at once.
  desenhos.length = 0;
  await act(() => render(<Lista pecas={turmas(3, "C")} />, raiz()));
  expect(desenhos[0]).toBe(3);
});
