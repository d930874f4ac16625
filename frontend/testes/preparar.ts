// Node 18 keeps the Web Crypto API off the global object (browsers and newer
// Node put it there); the channel's tests use it as the page does.
import { webcrypto } from "node:crypto";
import { setImmediate as aSeguir } from "node:timers";
import { afterAll, afterEach, vi } from "vitest";

if (typeof globalThis.crypto === "undefined") {
  Object.defineProperty(globalThis, "crypto", { value: webcrypto, configurable: true });
}

// The test files share their workers (vite.config.ts: `isolate: false`),
// which spares each file a fresh process with its own DOM library and test
// libraries. What a worker of its own would give a file, this gives it: the
// app's modules loaded afresh with only its own mocks; and, once it ends, its
// pending timers dropped, its spies, stubs and fake clock undone, and the
// globals it set put back.
const g = globalThis as any;
// vitest 3's worker state and module mocker (the same reset it runs before
// each file of an isolated worker).
const trabalhador = g.__vitest_worker__;
const simulador = g.__vitest_mocker__;
if (!trabalhador?.moduleCache?.invalidateModule || !simulador?.reset) {
  throw new Error("preparar.ts: esta versão do vitest não expõe o estado do trabalhador; reveja o isolamento dos ficheiros");
}
const internos = [/\/vitest\/dist\//, /\/vite-node\/dist\//, /vitest-virtual-\w+\/dist/, /@vitest\/dist/];
simulador.reset();
trabalhador.moduleCache.forEach((modulo: unknown, caminho: string) => {
  if (!internos.some((r) => r.test(caminho))) trabalhador.moduleCache.invalidateModule(modulo);
});

// happy-dom reads the text of insertAdjacentHTML out of any place (rows put at
// the end of a table's body lose their tags); a browser reads it in the place
// it goes to, as innerHTML does. The tests read it as the browser does.
const ELEMENTO = (globalThis as any).Element as (typeof Element) | undefined;
const NO_LUGAR = Symbol.for("mercalo.testes.insertAdjacentHTML");
if (ELEMENTO && !(ELEMENTO.prototype as any)[NO_LUGAR]) {
  const original = ELEMENTO.prototype.insertAdjacentHTML;
  (ELEMENTO.prototype as any)[NO_LUGAR] = true;
  ELEMENTO.prototype.insertAdjacentHTML = function (this: Element, onde: InsertPosition, html: string) {
    if (onde !== "beforeend" && onde !== "afterbegin") return original.call(this, onde, html);
    const lido = this.ownerDocument.createElement(this.tagName);
    lido.innerHTML = html;
    if (onde === "beforeend") this.append(...Array.from(lido.childNodes));
    else this.prepend(...Array.from(lido.childNodes));
  };
}

// The timers a file leaves pending would fire in the next file (a print
// dialog opened 80 ms after a test ended); a worker of its own ends with them.
const PENDENTES = Symbol.for("mercalo.testes.temporizadores");
if (!g[PENDENTES]) {
  const pendentes = new Set<unknown>();
  g[PENDENTES] = pendentes;
  const { setTimeout: esperar, setInterval: repetir } = globalThis;
  g.setTimeout = (f: (...a: unknown[]) => void, ms?: number, ...args: unknown[]) => {
    const t = esperar((...a: unknown[]) => (pendentes.delete(t), f(...a)), ms, ...args);
    pendentes.add(t);
    return t;
  };
  g.setInterval = (f: (...a: unknown[]) => void, ms?: number, ...args: unknown[]) => {
    const t = repetir(f, ms, ...args);
    pendentes.add(t);
    return t;
  };
}
// The worker runs a file's tests one after the other without turning its event
// loop, and waits 60 s at most for the answers of the reports it sends as tests
// end: a run of tests that only await settled promises, on a machine busy
// enough, held the loop past that wait (the answers had come, unread) and the
// run failed on "Timeout calling onTaskUpdate". The loop turns a whole round
// (its timers, then what came in) after each test: the second of two
// immediates runs in the round after the first's. The timers module's own,
// which a test's fake clock does not replace.
const umaVolta = () => new Promise<void>((r) => aSeguir(r));
afterEach(async () => {
  await umaVolta();
  await umaVolta();
});

const globais = Object.getOwnPropertyDescriptors(globalThis);
const igual = (a: PropertyDescriptor, b: PropertyDescriptor) => a.value === b.value && a.get === b.get && a.set === b.set;

afterAll(() => {
  vi.useRealTimers();
  for (const t of g[PENDENTES]) clearTimeout(t as any);
  g[PENDENTES].clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  const agora = Object.getOwnPropertyDescriptors(globalThis);
  for (const k of Reflect.ownKeys(agora) as (keyof typeof agora)[]) {
    if (!Object.hasOwn(globais, k) && agora[k].configurable) delete g[k];
  }
  for (const k of Reflect.ownKeys(globais) as (keyof typeof globais)[]) {
    if (!Object.hasOwn(agora, k) || (!igual(agora[k], globais[k]) && agora[k].configurable)) Object.defineProperty(globalThis, k, globais[k]);
  }
});
