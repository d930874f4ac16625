// @vitest-environment happy-dom
// The dialog's keys read its latest props: Escape pressed right after an edit
// (before the page's effects have run again) asks before losing it.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { Dialogo } from "../src/ui/dialogo";
import { usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();

it("Escape logo depois de uma alteração pergunta em vez de fechar", async () => {
  const raiz = raizDoTeste();
  const fechar = vi.fn();
  const desenhar = (alterado: boolean) => render(<Dialogo titulo="Ficha" fechar={fechar} alterado={alterado}><input /></Dialogo>, raiz);
  await act(() => desenhar(false));
  desenhar(true); // the edit: drawn, its effects not yet run
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  await act(() => {});
  expect(fechar).not.toHaveBeenCalled();
  expect(raiz.textContent).toContain("Há alterações por guardar. Sair sem as guardar?");
});
