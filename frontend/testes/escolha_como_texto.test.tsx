// @vitest-environment happy-dom
// A select given a number as its value (an id) shows the option of that
// number, and a screen drawn again with the same number leaves the select's
// value alone: each set of it is a change of a form field the browser reacts
// to, and a printout's progress draws its screen again a hundred times.
import { render } from "preact";
import { afterEach, expect, it, vi } from "vitest";
import { escolhaComoTexto } from "../src/ui/escolha_como_texto";
import { usarRaiz } from "./raiz";

escolhaComoTexto();
const raiz = usarRaiz();

afterEach(() => vi.restoreAllMocks());

const Armazens = ({ id, rotulo }: { id: number; rotulo: string }) => (
  <div>
    <p>{rotulo}</p>
    <select aria-label="Armazém" value={id}>
      <option value={1}>Loja</option>
      <option value={2}>Armazém central</option>
    </select>
  </div>
);

it("a number given as a select's value picks its option once, and drawing the screen again sets nothing", () => {
  const posto = vi.spyOn(HTMLSelectElement.prototype, "value", "set");
  render(<Armazens id={2} rotulo="A preparar… 0 %" />, raiz());
  const escolha = raiz().querySelector("select")!;
  expect(escolha.value).toBe("2");
  expect(escolha.selectedOptions[0].textContent).toBe("Armazém central");
  const antes = posto.mock.calls.length;
  for (let p = 1; p <= 5; p++) render(<Armazens id={2} rotulo={`A preparar… ${p} %`} />, raiz());
  expect(posto.mock.calls.length).toBe(antes);
  // Another number picks its option.
  render(<Armazens id={1} rotulo="A preparar… 6 %" />, raiz());
  expect(escolha.value).toBe("1");
  expect(posto.mock.calls.length).toBe(antes + 1);
});
