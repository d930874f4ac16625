// @vitest-environment happy-dom
// The search palette takes the typing at once: opened with Ctrl+K or a click on
// the header's search button (which then holds the focus), its field has the focus.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, expect, it } from "vitest";
import Paleta from "../src/shell/Paleta";
import { usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();
const fora = document.createElement("button");
afterEach(() => fora.remove());

it("a paleta abre com o foco no seu campo", async () => {
  const raiz = raizDoTeste();
  document.body.appendChild(fora);
  fora.focus();
  await act(() => render(<Paleta fechar={() => {}} favoritos={[]} recentes={[]} accao={() => {}} />, raiz));
  expect(document.activeElement).toBe(raiz.querySelector(".paleta input"));
});
