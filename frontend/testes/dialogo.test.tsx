// @vitest-environment happy-dom
// The dialog's keys read its latest props: Escape pressed right after an edit
// (before the page's effects have run again) asks before losing it.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { Pergunta, Teclado } from "../src/ecras/pos/dialogos";
import { Dialogo } from "../src/ui/dialogo";
import { MenuSuspenso } from "../src/ui/menu_suspenso";
import { esperarQue, usarRaiz } from "./raiz";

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

// An Escape pressed as soon as a dialog or a drop-down list is drawn, before
// the page's next frame, closes it (the key was lost until the frame came).
it("Escape logo que um diálogo é desenhado fecha-o", () => {
  const raiz = raizDoTeste();
  const fechar = vi.fn();
  render(<Dialogo titulo="Ficha" fechar={fechar}><input /></Dialogo>, raiz); // drawn, its effects not yet run
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  expect(fechar).toHaveBeenCalledTimes(1);
});

it("Escape logo que um menu suspenso abre fecha-o", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<MenuSuspenso botao={<button type="button">SAF-T</button>} itens={[{ texto: "Facturação", accao: () => {} }]} />, raiz));
  raiz.querySelector("button")!.click();
  await Promise.resolve(); // the list drawn, the page's effects not yet run
  expect(raiz.querySelector("[role=menu]")).not.toBeNull();
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  await act(() => {});
  expect(raiz.querySelector("[role=menu]")).toBeNull();
});

// A cashier types the quantity as soon as its keypad shows: the field must
// hold the focus when the dialog is drawn, not only once the page's effects
// have run (until then the keys went to the field behind it).
it.each([
  ["um diálogo com um campo marcado", () => <Dialogo titulo="Ficha" fechar={() => {}}><input aria-label="Nome" autofocus /></Dialogo>, "Nome"],
  ["o teclado da quantidade", () => <Teclado titulo="Quantidade" inicial="1" aplicar={() => {}} fechar={() => {}} />, "Quantidade"],
  ["uma pergunta", () => <Pergunta titulo="Referência" rotulo="Texto" confirmar={() => {}} fechar={() => {}} />, "Texto"],
])("%s tem o foco logo que é desenhado", (_nome, desenhar, campo) => {
  const raiz = raizDoTeste();
  render(desenhar(), raiz); // drawn, its effects not yet run
  const activo = document.activeElement as HTMLElement | null;
  expect(activo?.getAttribute("aria-label") ?? (activo?.id && raiz.querySelector(`label[for="${activo.id}"]`)?.textContent)).toBe(campo);
});

// The backdrop closes the dialog on a press of its own, but not on the second
// press of a double click whose first press opened it.
it.each([
  [1, true],
  [2, false],
])("a pressão n.º %i de um clique no fundo fecha: %s", async (vez, fecha) => {
  const raiz = raizDoTeste();
  const fechar = vi.fn();
  await act(() => render(<Dialogo titulo="Documento" fechar={fechar}><p>FR 2026/1</p></Dialogo>, raiz));
  raiz.querySelector(".camada")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, detail: vez }));
  expect(fechar).toHaveBeenCalledTimes(fecha ? 1 : 0);
});

// From the keyboard alone: a dialog without a field marked autofocus still
// takes the focus, Tab goes round its controls without reaching the page
// beneath, and a control that goes away while focused (a picker replaced by
// what was picked) leaves the focus on the one now in its place.
const nomeDoFoco = () => {
  const a = document.activeElement as HTMLElement | null;
  return a?.getAttribute("aria-label") ?? a?.textContent ?? null;
};

it("um diálogo sem campo marcado põe o foco no primeiro campo", () => {
  const raiz = raizDoTeste();
  render(<Dialogo titulo="Nova série" fechar={() => {}}><select aria-label="Documento"><option>FT</option></select><input aria-label="Série" /></Dialogo>, raiz);
  expect(nomeDoFoco()).toBe("Documento");
});

it.each([
  ["Tab no último", "Gravar", false, "Fechar"],
  ["Shift+Tab no primeiro", "Fechar", true, "Gravar"],
  ["Tab com o foco na página", "Fora", false, "Fechar"],
])("%s fica dentro do diálogo", async (_caso, de, tras, para) => {
  const raiz = raizDoTeste();
  const fora = document.createElement("button");
  fora.setAttribute("aria-label", "Fora");
  document.body.appendChild(fora);
  await act(() => render(<Dialogo titulo="Ficha" fechar={() => {}}><input aria-label="Nome" autofocus /><button type="submit">Gravar</button></Dialogo>, raiz));
  [...document.querySelectorAll<HTMLElement>("button, input")].find((b) => (b.getAttribute("aria-label") ?? b.textContent) === de)!.focus();
  const tab = new KeyboardEvent("keydown", { key: "Tab", shiftKey: tras, cancelable: true });
  window.dispatchEvent(tab);
  fora.remove();
  expect(tab.defaultPrevented).toBe(true);
  expect(nomeDoFoco()).toBe(para);
});

it("o controlo que desaparece com o foco deixa-o no que fica no seu lugar", async () => {
  const raiz = raizDoTeste();
  const desenhar = (escolhido: boolean) => render(
    <Dialogo titulo="Nova promoção" fechar={() => {}}>
      <input aria-label="Nome" autofocus />
      {escolhido ? <button type="button">Trocar</button> : <input aria-label="Artigo" />}
      <input aria-label="Leve" />
    </Dialogo>, raiz);
  await act(() => desenhar(false));
  (raiz.querySelector("[aria-label=Artigo]") as HTMLElement).focus();
  await act(() => desenhar(true));
  await esperarQue(() => nomeDoFoco() === "Trocar");
});

it("o campo que chega depois não tira o foco da camada aberta por cima (a paleta)", async () => {
  const raiz = raizDoTeste();
  const desenhar = (pronto: boolean) => render(<Dialogo titulo="Recibo RC 2026/1" fechar={() => {}}>{pronto && <input aria-label="Vias" autofocus />}</Dialogo>, raiz);
  await act(() => desenhar(false));
  const paleta = document.createElement("div");
  paleta.setAttribute("aria-modal", "true");
  paleta.innerHTML = '<input aria-label="Pesquisar">';
  document.body.appendChild(paleta);
  paleta.querySelector("input")!.focus();
  await act(() => desenhar(true));
  await act(() => new Promise((r) => setTimeout(r, 20)));
  const nome = nomeDoFoco();
  paleta.remove();
  expect(nome).toBe("Pesquisar");
});

it("um diálogo só com botões põe o foco no primeiro que não apaga", () => {
  const raiz = raizDoTeste();
  render(<Dialogo titulo="Linha" fechar={() => {}}><p>Apagar a linha?</p><button type="button" class="btn btn-perigo">Apagar</button><button type="button">Voltar</button></Dialogo>, raiz);
  expect(nomeDoFoco()).toBe("Voltar");
});
