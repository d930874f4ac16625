// @vitest-environment happy-dom
// The rows of a list that open are reached with Tab or the arrows and opened
// with Enter; a key in a field of the row stays the field's.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { type Coluna, Tabela } from "../src/ui/tabela";
import { usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();
type Moeda = { codigo: string; descricao: string };
const moedas: Moeda[] = [{ codigo: "AOA", descricao: "Kwanza" }, { codigo: "EUR", descricao: "Euro" }, { codigo: "USD", descricao: "Dólar" }];
const colunas: Coluna<Moeda>[] = [
  { id: "sel", titulo: "", cabecalho: "", celula: (m) => <input type="checkbox" aria-label={`Seleccionar ${m.codigo}`} /> },
  { id: "codigo", titulo: "Código" }, { id: "descricao", titulo: "Moeda" },
];
const tecla = async (alvo: HTMLElement, key: string) => {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  await act(() => { alvo.dispatchEvent(e); });
  return e;
};

it("uma linha abre com Enter e as setas passam de linha em linha", async () => {
  const raiz = raizDoTeste();
  const abrir = vi.fn();
  await act(() => render(<Tabela colunas={colunas} linhas={moedas} chave={(m) => m.codigo} clicar={abrir} />, raiz));
  const linhas = [...raiz.querySelectorAll<HTMLElement>("tbody tr")];
  expect(linhas.map((l) => l.tabIndex)).toEqual([0, 0, 0]);
  linhas[0].focus();
  expect((await tecla(linhas[0], "ArrowDown")).defaultPrevented).toBe(true);
  expect(document.activeElement).toBe(linhas[1]);
  await tecla(linhas[1], "End");
  expect(document.activeElement).toBe(linhas[2]);
  await tecla(linhas[2], "ArrowUp");
  expect(document.activeElement).toBe(linhas[1]);
  await tecla(linhas[1], "Enter");
  expect(abrir).toHaveBeenCalledWith(moedas[1]);
  // Enter on the row's own box is the box's.
  await tecla(linhas[2].querySelector("input")!, "Enter");
  expect(abrir).toHaveBeenCalledTimes(1);
});

