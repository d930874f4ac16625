// @vitest-environment happy-dom
// The file button: pressing it (Enter or Space on a focused button is a press)
// opens the file dialog of its hidden field; the file picked reaches the
// screen, and picking the same file again still does.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { BotaoFicheiro } from "../src/ui/botao";
import { usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();

it("o botão abre a escolha do ficheiro e entrega cada ficheiro escolhido", async () => {
  const raiz = raizDoTeste();
  const escolher = vi.fn();
  await act(() => render(<BotaoFicheiro aceitar="image/png" escolher={escolher}>Escolher imagem</BotaoFicheiro>, raiz));
  const campo = raiz.querySelector<HTMLInputElement>("input[type=file]")!;
  const abrir = vi.spyOn(campo, "click").mockImplementation(() => {});
  const botao = raiz.querySelector("button")!;
  expect(botao.textContent).toBe("Escolher imagem");
  botao.click();
  expect(abrir).toHaveBeenCalledTimes(1);
  const logo = new File(["png"], "logo.png", { type: "image/png" });
  for (let vez = 0; vez < 2; vez++) {
    Object.defineProperty(campo, "files", { value: [logo], configurable: true });
    campo.dispatchEvent(new Event("change", { bubbles: true }));
  }
  expect(escolher.mock.calls).toEqual([[logo], [logo]]);
});
