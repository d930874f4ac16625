// Where the page stands, screen by screen: a screen opened anew starts at its
// top; one reached again by going back or forward in the browser's history
// goes back where it was left as its rows come (unless the user moves first).
// Each history entry is told apart by a name kept in its state (of this
// page's life: an entry from before a reload is new again).

/** The history entries whose place is kept (the most recent ones). */
const GUARDADAS = 100;

const lugares = new Map<string, number>();
const vida = Date.now().toString(36);
let actual = "";
let proxima = 1;
// Stops the way back to the place of the screen just opened, while its rows are still coming.
let desistir: (() => void) | null = null;

const nomeDaEntrada = (): string | null => {
  const n = (history.state as { lugar?: unknown } | null)?.lugar;
  return typeof n === "string" ? n : null;
};

/** The browser leaves the page where the screens put it (going back included). */
export function seguirRolagem(): void {
  if ("scrollRestoration" in history) history.scrollRestoration = "manual";
}

/** Keeps the page's place under the history entry shown: called as the location changes, before another screen is drawn. */
export function guardarLugar(): void {
  if (!actual) return;
  lugares.delete(actual);
  lugares.set(actual, scrollY);
  if (lugares.size > GUARDADAS) lugares.delete(lugares.keys().next().value!);
}

/**
 * Another screen is on view: at its top when the history entry is new, where
 * it was left when the entry was seen before.
 */
export function outroEcra(): void {
  desistir?.();
  let n = nomeDaEntrada();
  if (n === null) {
    n = `${vida}.${proxima++}`;
    history.replaceState({ ...(history.state ?? {}), lugar: n }, "");
  }
  actual = n;
  const y = lugares.get(n) ?? 0;
  scrollTo(0, 0);
  if (y > 0) irPara(y);
}

// Scrolls towards `y`, as far as the page reaches, and again each time the
// page grows (its rows come), until it gets there: the user scrolling, typing
// or pointing first, or another screen opening, ends it.
function irPara(y: number): void {
  const chegou = () => {
    scrollTo(0, Math.min(y, document.documentElement.scrollHeight - innerHeight));
    return scrollY >= y - 1;
  };
  if (chegou()) return;
  const observador = new ResizeObserver(() => chegou() && parar());
  const gestos = ["wheel", "keydown", "pointerdown", "touchstart"] as const;
  const parar = () => {
    observador.disconnect();
    for (const g of gestos) removeEventListener(g, parar, true);
    desistir = null;
  };
  observador.observe(document.body);
  for (const g of gestos) addEventListener(g, parar, true);
  desistir = parar;
}
