// @vitest-environment happy-dom
// The page tells the desktop window once per load that the screen it opened
// is ready for keys: not while a screen's code is still on its way (the
// loading notice stands in its place), not while a screen holds it back (the
// till taking up its sale), and never twice.
import { render } from "preact";
import { Suspense } from "preact/compat";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

const { ecraPreguicoso, esquecerPronta, segurarPronta } = await import("../src/shell/pronta");

const raiz = usarRaiz();
const ditas = () => (window.mercalo!.invocar as any).mock.calls.filter(([cmd]: [string]) => cmd === "pagina.pronta").length;
beforeEach(() => {
  esquecerPronta();
  window.mercalo = { invocar: vi.fn(async () => null), enviarBytes: vi.fn() };
});
afterEach(() => {
  delete window.mercalo;
});

it.each([{ segura: false }, { segura: true }])("diz uma vez que está pronta, com o ecrã montado (ecrã que segura: $segura)", async ({ segura }) => {
  let carregar = (_: unknown) => {};
  let soltar: (() => void) | null = null;
  function Ecra() {
    // As the till does: held from its first render until what it kept is back.
    if (segura && !soltar) soltar = segurarPronta();
    return <p id="ecra">ecrã</p>;
  }
  const Preguicoso = ecraPreguicoso(() => new Promise<{ default: typeof Ecra }>((r) => (carregar = r)));
  await act(() => render(<Suspense fallback={<p>A carregar…</p>}><Preguicoso /></Suspense>, raiz()));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(ditas()).toBe(0);
  await act(() => carregar({ default: Ecra }));
  await esperarQue(() => !!raiz().querySelector("#ecra"));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(ditas()).toBe(segura ? 0 : 1);
  soltar?.();
  soltar?.();
  expect(ditas()).toBe(1);
  // Another screen mounted later says nothing more.
  await act(() => render(null, raiz()));
  await act(() => render(<Suspense fallback={null}><Preguicoso /></Suspense>, raiz()));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(ditas()).toBe(1);
});
