// @vitest-environment happy-dom
// The entity picker: a focused, emptied field still shows which entity is chosen.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { SeletorEntidade } from "../src/ui/seletores";
import { usarRaiz } from "./raiz";

vi.mock("../src/transporte/chamar", () => ({ chamar: vi.fn(async () => []) }));

const raizDoTeste = usarRaiz();

it.each([
  { valor: { id: 7, nome: "Maria Kiala", nif: "004567890LA042" }, focado: "Maria Kiala · 004567890LA042" },
  { valor: null, focado: "Consumidor Final" },
])("focado, o campo vazio mostra $focado", async ({ valor, focado }) => {
  const raiz = raizDoTeste();
  render(<SeletorEntidade tipo="C" valor={valor} mudar={() => {}} />, raiz);
  const campo = raiz.querySelector("input")!;
  expect(campo.value).toBe(valor ? focado : "");
  await act(() => campo.dispatchEvent(new Event("focus")));
  expect(campo.value).toBe("");
  expect(campo.placeholder).toBe(focado);
});
