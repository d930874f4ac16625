// @vitest-environment happy-dom
// A long list printed in a browser is read in a frame of its own: the page
// keeps only the printout's titles and the table's head and foot, the frame
// (its real script, public/impressao.js, in a window of its own here) gets
// every row, puts the sheet together in order, prints it, and goes with the
// page's sheet afterwards. A shorter list, or a browser without the frame,
// prints from the page as before.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { Window } from "happy-dom";
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { juntar, rotuloProgresso, useImpressaoEmFatias } from "../src/impressao/em_fatias";
import { type AbrirMoldura, abrirMoldura, HTML_POR_MENSAGEM_NA_JANELA, LINHAS_NA_MOLDURA, type Moldura } from "../src/impressao/moldura";
import { esperarQue, usarRaiz } from "./raiz";

const raiz = usarRaiz();
const SCRIPT = readFileSync(join(__dirname, "..", "public", "impressao.js"), "utf8");
let impressoesDaPagina = 0;

beforeEach(() => {
  impressoesDaPagina = 0;
  vi.stubGlobal("print", () => void impressoesDaPagina++);
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.getElementById("print-area")?.remove();
});

/**
 * The frame: its page and script in a window of their own, spoken to as the
 * page speaks to it (each message answered in turn), and what it printed.
 */
function novaMoldura() {
  const w = new Window();
  w.document.body.innerHTML = '<div id="print-area"></div>';
  const impressas: string[] = [];
  const respostas: any[] = [];
  const pai = { postMessage: (m: unknown) => void respostas.push(m) };
  new Function("document", "parent", "addEventListener", "print", "HTMLElement", SCRIPT)(
    w.document, pai, w.addEventListener.bind(w), () => impressas.push(w.document.getElementById("print-area")!.innerHTML), w.HTMLElement);
  const falar = async (m: unknown, de: unknown = pai) => {
    const antes = respostas.length;
    w.dispatchEvent(new w.MessageEvent("message", { data: m, source: de as any }));
    await null;
    return respostas.slice(antes);
  };
  const enviadas: string[] = [];
  let retirada = false;
  const moldura: Moldura = {
    async linhas(lugar, etiqueta, html, n, lidas) {
      enviadas.push(html);
      // The page has gone on while the frame reads: the answer comes in a later turn.
      await new Promise((r) => setTimeout(r, 0));
      await falar({ tipo: "linhas", lugar, etiqueta, html, n });
      lidas(n);
    },
    async lidas() {},
    async montar(html) {
      await falar({ tipo: "montar", html });
    },
    async imprimir() {
      await falar({ tipo: "imprimir" });
    },
    retirar: () => void (retirada = true),
  };
  return { w, moldura, respostas, impressas, falar, pai, enviadas, retirada: () => retirada };
}

const muitas = Array.from({ length: LINHAS_NA_MOLDURA }, (_, i) => ({ n: i + 1, nome: `Artigo <${i + 1}>` }));
const linhaHtml = (l: { n: number; nome: string }) => `<tr><td>${l.n}</td><td>${l.nome.replace(/</g, "&lt;").replace(/>/g, "&gt;")}</td></tr>`;

// A stock list: titles, the table's head and foot, a row drawn before the list in its body and one after.
function Lista({ itens, abrir, ms = 50 }: { itens: typeof muitas; abrir: AbrirMoldura; ms?: number }) {
  const impressao = useImpressaoEmFatias(ms, abrir);
  const imprimir = () => impressao.imprimir(async (folha, desenhar, total) => {
    total(itens.length);
    const pagina = juntar(folha, (
      <article class="pagina-relatorio"><h1>Lista de stock</h1>
        <table><thead><tr><th>Nº</th><th>Artigo</th></tr></thead><tbody><tr class="antes"><td colSpan={2}>Transporte</td></tr></tbody>
          <tfoot><tr><td>Total</td><td>{itens.length}</td></tr></tfoot></table>
      </article>));
    const corpo = pagina.querySelector("tbody")!;
    await desenhar(corpo, itens, linhaHtml);
    juntar(corpo, <tr class="depois"><td colSpan={2}>A transportar</td></tr>);
  });
  return <button type="button" onClick={imprimir}>{rotuloProgresso("Imprimir", impressao.progresso)}</button>;
}

it("a long list is read and printed in the frame: the page never holds its rows, and the frame's sheet has them all in their place", async () => {
  const f = novaMoldura();
  const abrir = vi.fn(async () => f.moldura);
  render(<Lista itens={muitas} abrir={abrir} />, raiz());
  const botao = raiz().querySelector("button")!;
  let maisLinhasNaPagina = 0;
  await act(() => botao.click());
  expect(botao.textContent).toMatch(/^A preparar… \d+ %$/);
  await esperarQue(() => {
    maisLinhasNaPagina = Math.max(maisLinhasNaPagina, document.querySelectorAll("#print-area tbody tr").length);
    return f.impressas.length === 1 && botao.textContent === "Imprimir";
  });
  expect(abrir).toHaveBeenCalledTimes(1);
  expect(impressoesDaPagina).toBe(0);
  // Only the rows the page drew itself: the one before the list and the one after it.
  expect(maisLinhasNaPagina).toBeLessThanOrEqual(2);
  expect(f.enviadas.length).toBeGreaterThan(1);

  const folha = f.w.document.querySelector("#print-area > .folha-em-fatias")!;
  expect(folha.querySelector("h1")!.textContent).toBe("Lista de stock");
  const linhas = [...folha.querySelectorAll("tbody tr")];
  expect(linhas).toHaveLength(LINHAS_NA_MOLDURA + 2);
  expect(linhas[0].className).toBe("antes");
  expect(linhas.at(-1)!.className).toBe("depois");
  expect(linhas.slice(1, -1).map((tr) => tr.firstElementChild!.textContent)).toEqual(muitas.map((l) => String(l.n)));
  expect(linhas[1].children[1].textContent).toBe("Artigo <1>");
  expect(folha.querySelector("tfoot")!.textContent).toBe(`Total${LINHAS_NA_MOLDURA}`);
  expect(folha.querySelector("[data-moldura], [data-moldura-antes]")).toBeNull();
  expect(f.impressas[0]).toContain(`<td>${LINHAS_NA_MOLDURA}</td><td>Artigo &lt;${LINHAS_NA_MOLDURA}&gt;</td>`);

  // The frame and the page's sheet go once the dialog is done with.
  await esperarQue(() => f.retirada() && !document.querySelector("#print-area .folha-em-fatias"));
});

it.each([
  { caso: "a list shorter than the frame's", itens: muitas.slice(0, 300), pede: false },
  { caso: "a browser where the frame does not answer", itens: muitas, pede: true },
])("$caso: printed from the page, every row in it", async ({ itens, pede }) => {
  const abrir = vi.fn(async () => null);
  render(<Lista itens={itens} abrir={abrir} />, raiz());
  await act(() => raiz().querySelector("button")!.click());
  await esperarQue(() => impressoesDaPagina === 1);
  expect(abrir).toHaveBeenCalledTimes(pede ? 1 : 0);
  expect(document.querySelectorAll("#print-area tbody tr")).toHaveLength(itens.length + 2);
});

/**
 * The desktop window's side of a printout's sheet: the sheet's page (the same
 * script, top of a window of its own) spoken to as the window speaks to it,
 * each message as its JSON text, and what the window printed from it.
 */
function novaJanela({ abre = true } = {}) {
  const w = new Window();
  w.document.body.innerHTML = '<div id="print-area"></div>';
  new Function("document", "parent", "window", "addEventListener", "print", "HTMLElement", SCRIPT)(
    w.document, w, w, w.addEventListener.bind(w), () => { throw new Error("a folha da janela não se imprime a si mesma"); }, w.HTMLElement);
  const comandos: string[] = [];
  const impressas: string[] = [];
  // The rows' HTML of each message of rows, as the page sent it.
  const htmls: string[] = [];
  const invocar = async (cmd: string, args: any) => {
    comandos.push(cmd);
    if (args.mensagem?.tipo === "linhas") htmls.push(args.html);
    await new Promise((r) => setTimeout(r, 0));
    if (cmd === "impressao.abrir") {
      if (!abre) throw new Error("A folha de impressão não abriu.");
      return 7;
    }
    if (args.folha !== 7) throw new Error("A folha de impressão já não está na janela.");
    if (cmd === "impressao.mensagem") {
      const m = JSON.parse(JSON.stringify(args.mensagem));
      if (typeof args.html === "string") m.html = args.html;
      return (w as any).impressaoNaJanela(m);
    }
    if (cmd === "impressao.imprimir") impressas.push(w.document.getElementById("print-area")!.innerHTML);
    return null;
  };
  vi.stubGlobal("mercalo", { invocar, enviarBytes: async () => 0 });
  return { w, comandos, impressas, htmls };
}

it("in the desktop window a long list is read and printed in the window's sheet, never in the page", async () => {
  const j = novaJanela();
  render(<Lista itens={muitas} abrir={abrirMoldura} />, raiz());
  const botao = raiz().querySelector("button")!;
  let maisLinhasNaPagina = 0;
  await act(() => botao.click());
  await esperarQue(() => {
    maisLinhasNaPagina = Math.max(maisLinhasNaPagina, document.querySelectorAll("#print-area tbody tr").length);
    return j.impressas.length === 1 && botao.textContent === "Imprimir";
  });
  expect(impressoesDaPagina).toBe(0);
  expect(maisLinhasNaPagina).toBeLessThanOrEqual(2);
  expect(j.comandos[0]).toBe("impressao.abrir");
  expect(j.comandos.filter((c) => c === "impressao.mensagem").length).toBeGreaterThan(2);
  const folha = j.w.document.querySelector("#print-area > .folha-em-fatias")!;
  const linhas = [...folha.querySelectorAll("tbody tr")];
  expect(linhas).toHaveLength(LINHAS_NA_MOLDURA + 2);
  expect(linhas.slice(1, -1).map((tr) => tr.firstElementChild!.textContent)).toEqual(muitas.map((l) => String(l.n)));
  expect(j.impressas[0]).toContain(`<td>${LINHAS_NA_MOLDURA}</td><td>Artigo &lt;${LINHAS_NA_MOLDURA}&gt;</td>`);
  await esperarQue(() => j.comandos.at(-1) === "impressao.fechar" && !document.querySelector("#print-area .folha-em-fatias"));
});

it("in the desktop window no message holds more of the rows' HTML than the window's bound, and the sheet has every row once, in order", async () => {
  const j = novaJanela();
  // Rows of about 150 characters: a slice of thousands of them is several times the bound.
  const longas = muitas.map((l) => ({ n: l.n, nome: `${l.nome} ${"Açúcar branco 1 kg ".repeat(6)}` }));
  render(<Lista itens={longas} abrir={abrirMoldura} />, raiz());
  await act(() => raiz().querySelector("button")!.click());
  await esperarQue(() => j.impressas.length === 1);
  expect(j.htmls.join("")).toBe(longas.map(linhaHtml).join(""));
  expect(Math.max(...j.htmls.map((h) => h.length))).toBeLessThanOrEqual(HTML_POR_MENSAGEM_NA_JANELA);
  const linhas = [...j.w.document.querySelectorAll("#print-area tbody tr")].slice(1, -1);
  expect(linhas.map((tr) => tr.firstElementChild!.textContent)).toEqual(longas.map((l) => String(l.n)));
  await esperarQue(() => j.comandos.at(-1) === "impressao.fechar");
});

it("a desktop window that does not open the sheet prints the list from the page", async () => {
  const j = novaJanela({ abre: false });
  render(<Lista itens={muitas} abrir={abrirMoldura} />, raiz());
  await act(() => raiz().querySelector("button")!.click());
  await esperarQue(() => impressoesDaPagina === 1);
  expect(j.comandos).toEqual(["impressao.abrir"]);
  expect(document.querySelectorAll("#print-area tbody tr")).toHaveLength(LINHAS_NA_MOLDURA + 2);
});

it("a screen closed while the frame reads its list prints nothing and takes the frame away", async () => {
  const f = novaMoldura();
  render(<Lista itens={muitas} abrir={async () => f.moldura} />, raiz());
  await act(() => raiz().querySelector("button")!.click());
  await esperarQue(() => f.enviadas.length > 0);
  render(null, raiz());
  await esperarQue(() => f.retirada());
  await new Promise((r) => setTimeout(r, 100));
  expect(f.impressas).toHaveLength(0);
  expect(impressoesDaPagina).toBe(0);
  expect(f.w.document.querySelector(".folha-em-fatias")).toBeNull();
});

it("the frame answers its page only, and each message in turn", async () => {
  const f = novaMoldura();
  expect(f.respostas).toEqual([{ tipo: "pronta" }]);
  expect(await f.falar({ tipo: "linhas", lugar: 0, etiqueta: "TBODY", html: "<tr><td>x</td></tr>", n: 1 }, { postMessage() {} })).toEqual([]);
  expect(await f.falar({ tipo: "imprimir" }, null)).toEqual([]);
  expect(f.impressas).toHaveLength(0);
  expect(await f.falar({ tipo: "estilo", css: "td { color: red }", titulo: "Mercalo" })).toEqual([{ tipo: "estilo" }]);
  expect(f.w.document.title).toBe("Mercalo");
  expect(await f.falar({ tipo: "linhas", lugar: 0, etiqueta: "TBODY", html: "<tr><td>x</td></tr>", n: 1 })).toEqual([{ tipo: "linhas", lugar: 0, n: 1 }]);
  expect(await f.falar({ tipo: "montar", html: '<table><tbody data-moldura="0" data-moldura-antes="0"></tbody></table>' })).toEqual([{ tipo: "montada" }]);
  expect(await f.falar({ tipo: "imprimir" })).toEqual([{ tipo: "impressa" }]);
  expect(f.impressas).toEqual(['<div class="folha-em-fatias"><table><tbody><tr><td>x</td></tr></tbody></table></div>']);
});
