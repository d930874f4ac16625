// The page tells the desktop window, once per load, that the screen it opened
// is ready to take keys. After the page's process ended the window holds back
// keys and clicks under its notice until then (src/janela/regresso.h): the
// document having loaded is not enough, a screen is mounted seconds later on a
// loaded machine and a key pressed before that was lost without a sign.
//
// Ready is: the first screen mounted (the routed screen, or the sign-in form,
// the wizard…), and every hold let go that a screen took while it brings back
// what it had (the till, its sale and payment).
import { type ComponentType, lazy } from "preact/compat";
import { useEffect } from "preact/hooks";

let montado = false;
let esperas = 0;
let dito = false;

function dizer(): void {
  if (dito || !montado || esperas > 0) return;
  dito = true;
  window.mercalo?.invocar("pagina.pronta", {}).catch(() => {});
}

/** A screen has been mounted. */
export function ecraMontado(): void {
  montado = true;
  dizer();
}

/** Holds "ready" back until the function it returns is called (at most once counts). */
export function segurarPronta(): () => void {
  if (dito) return () => {};
  esperas++;
  let solta = false;
  return () => {
    if (solta) return;
    solta = true;
    esperas--;
    dizer();
  };
}

/** Put after a screen: says it is mounted (its effects have run before). */
export function Montado() {
  useEffect(ecraMontado, []);
  return null;
}

/**
 * A screen loaded when first shown, followed by `Montado` inside the loaded
 * module: a mark beside the lazy component itself would count while its code
 * is still on its way (Suspense keeps the suspended tree mounted).
 */
export function ecraPreguicoso(carregar: () => Promise<{ default: ComponentType<any> }>) {
  return lazy(() => carregar().then(({ default: Ecra }) => ({
    default: (props: any) => (
      <>
        <Ecra {...props} />
        <Montado />
      </>
    ),
  })));
}

/** Tests only: a new page load. */
export function esquecerPronta(): void {
  montado = false;
  esperas = 0;
  dito = false;
}
