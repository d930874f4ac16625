// @vitest-environment happy-dom
// An element taken down keeps none of the handlers of the screen that drew it
// (the browser may keep the element: a handler would keep the screen and its
// data); the elements still on view keep theirs.
import { render } from "preact";
import { useState } from "preact/hooks";
import { expect, it } from "vitest";
import { soltarAoDesmontar } from "../src/ui/soltar_ao_desmontar";
import { usarRaiz } from "./raiz";

soltarAoDesmontar();
const raiz = usarRaiz();

/**
 * Whether `alvo` is reachable from the element's own fields (or from the
 * objects they hold): Preact's field `l` among them (a select of happy-dom lists only its options).
 */
const guarda = (e: object, alvo: unknown): boolean =>
  [...Object.values(e), (e as { l?: unknown }).l].some((v) => v === alvo || (!!v && typeof v === "object" && Object.values(v).includes(alvo)));

// The handlers the last screen drawn gave its elements.
const handlers: { mudar?: () => void; escrever?: () => void } = {};

function Ecra({ artigos }: { artigos: number[] }) {
  const [escolhido, setEscolhido] = useState(0);
  handlers.mudar = () => setEscolhido(artigos.length);
  handlers.escrever = () => setEscolhido(0);
  return (
    <div>
      <select aria-label="Armazém" value={escolhido} onChange={handlers.mudar}><option value={0}>Loja</option></select>
      <input onInput={handlers.escrever} />
    </div>
  );
}

it.each([
  ["o ecrã fechado", (com: boolean) => (com ? <Ecra artigos={[1, 2, 3]} /> : null)],
  ["o ecrã retirado de uma parte que fica", (com: boolean) => <main>{com && <Ecra artigos={[1, 2, 3]} />}<button type="button">Fica</button></main>],
])("%s não guarda os handlers nos seus elementos", async (_n, arvore) => {
  render(arvore(true), raiz());
  const [campo, texto] = [raiz().querySelector("select")!, raiz().querySelector("input")!];
  const { mudar, escrever } = handlers;
  expect(guarda(campo, mudar)).toBe(true);

  render(arvore(false), raiz());
  await Promise.resolve();
  expect(campo.isConnected).toBe(false);
  expect(guarda(campo, mudar)).toBe(false);
  expect(guarda(texto, escrever)).toBe(false);
});

it("o que fica continua a responder, e o que a retirada dispara ainda chega ao handler", async () => {
  const vistos: string[] = [];
  function Formulario({ com }: { com: boolean }) {
    return (
      <div>
        {com && <input aria-label="sai" onBlur={() => vistos.push("saiu")} />}
        <button type="button" onClick={() => vistos.push("clique")}>Fica</button>
      </div>
    );
  }
  render(<Formulario com />, raiz());
  const campo = raiz().querySelector("input")!;
  render(<Formulario com={false} />, raiz());
  // A blur the removal fires (in the same turn) reaches the handler; one after it, no longer.
  campo.dispatchEvent(new FocusEvent("blur"));
  await Promise.resolve();
  campo.dispatchEvent(new FocusEvent("blur"));
  raiz().querySelector("button")!.click();
  expect(vistos).toEqual(["saiu", "clique"]);
});
