// The screens of a large shop, measured in Debian's chromium against the
// release `mercalo --sem-janela` on a data folder seeded by
// ecras_loja_semear: for each screen the figure the page shows (the first rows
// drawn, a keystroke, a scan, a print, the longest frozen stretch) beside the
// server's own time for the same call, replayed straight over HTTP with the
// window's token (the median of a few), the server's resident memory and the
// answers' sizes. The long lists are scrolled (the stock map to row 50,000,
// the year's documents to their end) and sorted after, the year's sales by
// article printed and exported, the inventory's count sheet printed; a page
// of the year's documents is timed on the server at the start, middle and end
// of the list, and the server's memory read at rest after every whole list
// and eight sign-ins. Two rows come from the C++ benchmarks of the release build.
// Every row that measures the page is run twice: at the page's own speed and
// with the CPU slowed 4× (Chrome's own throttling, a cheap till's speed). A
// row is one registration, `fila(nome, alvo, medir)`; `medir` is run once for
// each speed and reports with `linha`. Prints one table: row, the page's
// figure at 1× and at 4×, server time, the targets (a number's at 4× is
// twice its 1×: a freeze of 200 ms at 1× is 400 ms at 4×) and the ratios (the
// figure over the target: at most 1 meets it).
//
//   MERCALO_EXECUTAVEL=build/release/mercalo node bench/ecras_loja.mjs <pasta de dados> [pasta dos benchmarks]
//
// bench/ecras_loja.sh seeds a temporary folder and runs this. A row that
// cannot be measured prints "não medido: <why>" and the others go on.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { abrirBrowser, comandosDaPorta, entrarComo, esperarPorta, exe } from "../frontend/e2e/apoio.mjs";

const raiz = join(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(raiz, "frontend", "package.json"))("playwright-core");

// When each screen counts as drawn, and where its figures are read. The lead
// adapts these to the screens as they change; nothing below names a selector.
const ECRAS = {
  linhas: "main .tabela tbody tr:not(.tabela-mais)",
  // The print area: a printout's rows while it is built, and its sheet.
  impressao: "#print-area",
  stock: { rota: "/stock", metodo: "stock.listar", ordenar: "Valor" },
  // The stock list of every article (a printout of 100,000 rows).
  listaStock: { rota: "/relatorios/stock?situacao=existencias", imprimir: "Imprimir" },
  // The stock reports of every article, each opened from an empty screen: its address and its row's name.
  relatoriosStock: { metodo: "relatorios.stock", resumo: "main .resumo-stock", situacoes: [
    ["/relatorios/stock?situacao=existencias", "relatórios de stock (existências), 100 000 artigos"],
    ["/relatorios/stock?situacao=precos", "lista de preços, 100 000 artigos"],
    ["/relatorios/stock?situacao=previsao", "previsão de venda, 100 000 artigos"]] },
  documentos: { rota: "/documentos", metodo: "documentos.listar", de: 'main input[title="De"]', rodape: "main .rodape-lista",
    ordenar: "Total", pagina: 200 },
  vendasArtigo: { rota: "/relatorios?agrupar=artigo", metodo: "relatorios.vendas", de: "main .relatorio-filtros .campo-data input",
    total: "main .tabela tfoot", imprimir: "Imprimir", excel: "Excel" },
  clientes: { rota: "/clientes", metodo: "entidades.listar", procura: 'main input[aria-label="Pesquisar"]', procurar: "Cliente 4999",
    ordenar: "Nome" },
  artigos: { rota: "/artigos", metodo: "artigos.listar" },
  // What a long master-data list (articles, customers) shows while the rest of its pages are on their way.
  restoAChegar: 'main p.nota[role="status"]',
  sugestao: { rota: "/compras/sugestao", metodo: "compras.sugestao", linhas: 'main input[aria-label^="Quantidade de "]', excel: "Exportar Excel" },
  inventario: { rota: "/inventario", metodo: "artigos.listar", linhas: 'main tr[id^="inv-"]', contado: 'main input[aria-label^="Contado de "]',
    marcada: (id) => `#inv-${id}.marcada`, folha: "Folha de contagem", pagina: 5000,
    // What the screen shows while pages of the list are still on their way.
    aCarregar: 'main p.nota[role="status"]',
    // An article counted by a scan, whether or not its row has come; the article counted whose row
    // comes last (the list is in the order of descriptions, then ids) among those with a barcode.
    contada: (id) => `#inv-${id}.marcada`,
    ultimo: "SELECT id FROM artigos WHERE ativo = 1 AND tipo <> 'S' AND controla_stock = 1 AND composto = 0 " +
      "AND codigo_barras IS NOT NULL ORDER BY descricao DESC, id DESC LIMIT 1" },
  propinas: { rota: "/escola", metodo: "escola.propinas", linhas: "main tr[data-aluno]" },
  devedores: { rota: "/escola?vista=devedores", metodo: "escola.devedores", imprimir: "Imprimir lista", impressas: "#print-area tbody tr" },
  painel: { metodo: "inteligencia.painel" },
  contabilidade: { metodo: "contabilidade.lancamentos" },
  salarios: { rota: "/rh/salarios", separador: "Recibos, mapas e pagamento", banco: "Banco", recibos: "Recibos", imprimir: "Imprimir",
    recibosImpressos: "#print-area .recibo-rh" },
};

// Each wait on the page gives up after this long and the row says so.
const LIMITE_MS = Number(process.env.MERCALO_ECRAS_LIMITE_MS || 240_000);
// A scroll to a far row gives up after this long and its row says where it stopped.
const ROLAR_MS = Number(process.env.MERCALO_ECRAS_ROLAR_MS || 180_000);

const [pastaDados, pastaBench = join(raiz, "build", "release", "bench")] = process.argv.slice(2);
if (!pastaDados || !exe || !existsSync(exe)) {
  console.error("Uso: MERCALO_EXECUTAVEL=<mercalo> node bench/ecras_loja.mjs <pasta de dados> [pasta dos benchmarks]");
  process.exit(2);
}

const resultados = [];
const mb = (bytes) => (bytes < 1048576 ? `${(bytes / 1024).toFixed(1)} KB` : `${(bytes / 1048576).toFixed(1)} MB`);
const ms = (v) => (v >= 10_000 ? `${(v / 1000).toFixed(1)} s` : `${Math.round(v)} ms`);
const mediana = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const dormir = (t) => new Promise((r) => setTimeout(r, t));

// The CPU slowdowns every row of the page is run at (MERCALO_ECRAS_RITMOS="1,4" by default).
const RITMOS = (process.env.MERCALO_ECRAS_RITMOS || "1,4").split(",").map(Number).filter((r) => r >= 1);
// The slowdown in force, and how it is set (once the page is open).
let ritmo = 1;
let abrandar = async () => {};
// Leaves the screen of a row that failed, so that the next row starts from an empty one (once the page is open).
let largar = async () => {};
const alvoA = (alvo, r) => (typeof alvo === "number" ? alvo * (r === 1 ? 1 : 2) : alvo);

/**
 * One row of the table at the slowdown in force: `pagina` and `alvo` (the
 * target at 1×) in ms when numbers (the ratio is their quotient). A row
 * measured at several speeds is one row with a figure for each.
 */
function linha(nome, pagina, servidor, alvo, nota = "") {
  let r = resultados.find((x) => x.nome === nome);
  if (!r) resultados.push((r = { nome, alvo, servidor, porRitmo: {} }));
  if (servidor !== "—" || !r.servidor) r.servidor = servidor;
  r.porRitmo[ritmo] = { pagina, nota };
  console.log(`• ${nome} (${ritmo}×): ${typeof pagina === "number" ? ms(pagina) : pagina} | servidor ${servidor} ${nota}`);
}

// Only the rows whose name matches this pattern, when given (sign-in always runs).
const FILAS = process.env.MERCALO_ECRAS_FILAS ? new RegExp(process.env.MERCALO_ECRAS_FILAS, "i") : null;

/**
 * A row of the table: `medir` is run at each slowdown of `ritmos` (a row that
 * measures only the server runs once); a failure leaves "não medido" with its
 * reason in the row instead of ending the run.
 */
async function fila(nome, alvo, medir, { ritmos = RITMOS } = {}) {
  if (FILAS && !FILAS.test(nome)) return;
  for (const r of ritmos) {
    try {
      await abrandar(r);
      await medir();
    } catch (e) {
      linha(nome, `não medido: ${String(e.message).split("\n")[0]}`, "—", alvo);
      await largar().catch(() => {});
    }
  }
  await abrandar(1).catch(() => {});
}
const SO_SERVIDOR = { ritmos: [1] };

// The server.
const processo = spawn(exe, ["--sem-janela", "--porta", "0"], { env: { ...process.env, MERCALO_DADOS: pastaDados }, stdio: ["ignore", "ignore", "inherit"] });
// The server's own memory: its anonymous resident pages. The database file's pages it maps count in the
// resident size too, but they are the kernel's cache, shared and given back under pressure; they are shown apart.
const daMemoria = (campo) => {
  const m = new RegExp(`${campo}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${processo.pid}/status`, "utf8"));
  return m ? Number(m[1]) * 1024 : 0;
};
const rssDoServidor = () => daMemoria("RssAnon");
const ficheirosMapeados = () => daMemoria("RssFile");
/** The resident size once it has not moved for three seconds (a minute at most): the server at rest. */
async function rssEmRepouso() {
  let anterior = -1;
  let iguais = 0;
  for (let i = 0; i < 120 && iguais < 6; i++) {
    const agora = rssDoServidor();
    iguais = agora === anterior ? iguais + 1 : 0;
    anterior = agora;
    await dormir(500);
  }
  return anterior;
}
const { porta, token } = await esperarPorta(pastaDados);
const base = `http://127.0.0.1:${porta}`;
const rpc = comandosDaPorta(base, token);

/** The server's time for one call as the page sends it: the median of `n` runs to the last byte, and the answer's size. */
const temposDoServidor = new Map();
async function tempoDoServidor(metodo, params, n = 5) {
  // The page's slowdown does not slow the server: a call timed once is not timed again.
  const chave = JSON.stringify([metodo, params]);
  if (!temposDoServidor.has(chave)) temposDoServidor.set(chave, await tempoDoServidorMedido(metodo, params, n));
  return temposDoServidor.get(chave);
}
async function tempoDoServidorMedido(metodo, params, n) {
  const tempos = [];
  let bytes = 0;
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    const r = await fetch(`${base}/janela/rpc`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, Origin: base },
      body: JSON.stringify({ method: metodo, params }),
    });
    const corpo = await r.text();
    tempos.push(performance.now() - t0);
    if (!r.ok) throw new Error(`${metodo}: ${corpo.slice(0, 200)}`);
    bytes = corpo.length;
    if (tempos[0] > 3000 && i >= 2) break; // a slow call: three runs are enough
  }
  return { ms: mediana(tempos), bytes };
}
const servidorTexto = (t) => `${ms(t.ms)} (${mb(t.bytes)})`;

let browser;
try {
  const aberto = await abrirBrowser(chromium);
  browser = aberto.browser;
  const contexto = aberto.contexto;
  contexto.setDefaultTimeout(LIMITE_MS);
  // The page's longest frozen stretch (long tasks and gaps between frames) and its print requests.
  await contexto.addInitScript(() => {
    window.__pausa = { longa: 0, quadro: 0 };
    // The stretches the measurement itself works in the page (a copy of a printed sheet): not the page's freeze.
    window.__medicao = [];
    const semMedicao = (inicio, fim) => window.__medicao.reduce((d, [a, b]) => d - Math.max(0, Math.min(b, fim) - Math.max(a, inicio)), fim - inicio);
    try {
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) window.__pausa.longa = Math.max(window.__pausa.longa, semMedicao(e.startTime, e.startTime + e.duration));
      }).observe({ type: "longtask", buffered: true });
    } catch {}
    let antes = performance.now();
    const quadro = (t) => {
      window.__pausa.quadro = Math.max(window.__pausa.quadro, semMedicao(antes, t));
      antes = t;
      requestAnimationFrame(quadro);
    };
    requestAnimationFrame(quadro);
    window.__impressoes = [];
    // A long list is printed from a frame of its own (its own process): its print is told to the page.
    if (window !== window.top) {
      window.print = () => void window.parent.postMessage({ bancadaImpressa: true }, "*");
      return;
    }
    addEventListener("message", (e) => {
      if (e.data?.bancadaImpressa) window.__impressoes.push(performance.now());
    });
    // The sheet printed is kept when asked (the same print built again in one go); the copy is the measurement's time.
    window.print = () => {
      window.__impressoes.push(performance.now());
      if (!window.__guardarFolha) return;
      const t0 = performance.now();
      window.__folha = document.querySelector("#print-area")?.innerHTML ?? "";
      window.__medicao.push([t0, performance.now()]);
    };
  });
  const pagina = await contexto.newPage();
  // The CPU slowdown, through the DevTools protocol.
  const cdp = await contexto.newCDPSession(pagina);
  // A frame with a process of its own (a long printout's) is slowed as much as the page, from the time it opens.
  const abrandarMoldura = async (f) => {
    if (f === pagina.mainFrame() || ritmo === 1) return;
    const s = await contexto.newCDPSession(f).catch(() => null);
    await s?.send("Emulation.setCPUThrottlingRate", { rate: ritmo }).catch(() => {});
  };
  pagina.on("framenavigated", (f) => void abrandarMoldura(f));
  abrandar = async (r) => {
    if (r === ritmo) return;
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: r });
    ritmo = r;
    for (const f of pagina.frames()) await abrandarMoldura(f);
  };
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));

  // Every call the page sends, with its time on the page and the size of its answer.
  const chamadas = [];
  const porPedido = new Map();
  pagina.on("request", (r) => {
    if (!r.url().endsWith("/janela/rpc")) return;
    const p = JSON.parse(r.postData() || "{}");
    const c = { metodo: p.method, params: p.params ?? null, inicio: performance.now(), fim: null, bytes: 0 };
    porPedido.set(r, c);
    chamadas.push(c);
  });
  pagina.on("requestfinished", async (r) => {
    const c = porPedido.get(r);
    if (!c) return;
    c.fim = performance.now();
    c.bytes = (await r.sizes().catch(() => ({ responseBodySize: 0 }))).responseBodySize;
    // The rows of an inventory page: a short one is the last (when its body can still be read).
    if (c.metodo === ECRAS.inventario.metodo) {
      const corpo = await (await r.response())?.json().catch(() => null);
      c.linhas = Array.isArray(corpo) ? corpo.length : Array.isArray(corpo?.linhas) ? corpo.linhas.length : null;
    }
  });
  const ultimaChamada = (metodo) => [...chamadas].reverse().find((c) => c.metodo === metodo);
  const zerarPausa = () => pagina.evaluate(() => { window.__pausa.longa = 0; window.__pausa.quadro = 0; });
  const lerPausa = () => pagina.evaluate(() => Math.max(window.__pausa.longa, window.__pausa.quadro));
  const ir = (rota) => pagina.evaluate((r) => (location.hash = "#" + r), rota);
  const contar = (sel) => pagina.evaluate((s) => document.querySelectorAll(s).length, sel);
  /** The rows of the sheet just printed: in the page, or in the frame a long list is printed from (there for 4 s). */
  const contarImpressas = async (sel) => {
    const moldura = pagina.frames().filter((f) => f.url().endsWith("/impressao.html")).at(-1);
    return moldura ? moldura.evaluate((s) => document.querySelectorAll(s).length, sel) : contar(sel);
  };
  /** Waits, frame by frame, until `sel` matches at least `n` elements; the time it took from `desde`. */
  const desenhado = async (sel, desde, n = 1) => {
    await pagina.waitForFunction(([s, k]) => document.querySelectorAll(s).length >= k, [sel, n], { polling: "raf", timeout: LIMITE_MS });
    return performance.now() - desde;
  };
  /**
   * Waits until the inventory's screen, drawn, says no page of its list is
   * still on its way: the time from `desde`. (The answers' bodies cannot tell:
   * a page read by a worker that has already ended has no body left to read.)
   */
  const inventarioInteiro = async (desde) => {
    const { linhas, aCarregar } = ECRAS.inventario;
    await pagina.waitForFunction(([l, c]) => document.querySelector(l) && !document.querySelector(c), [linhas, aCarregar],
      { polling: 200, timeout: Math.max(1, LIMITE_MS - (performance.now() - desde)) })
      .catch(() => { throw new Error("o inventário não chegou inteiro"); });
    return performance.now() - desde;
  };
  /**
   * Leaves the screen for an empty one, so the next visit starts from nothing:
   * a printout still being taken away from the print area (a slice at a time,
   * after it was printed) is waited for too, or its slices would be counted in
   * the next row's freezes. It is waited for in the page's own world before the
   * driver looks for anything: the driver's every search walks the whole
   * document from its own world (for shadow roots), and over a printed sheet
   * still there (a million nodes) it took over a second and left a script
   * object for each element, which the page's next collection, in the next
   * row, had to go through.
   */
  const sair = async () => {
    await ir("/sobre");
    await pagina.waitForFunction(() => !document.querySelector("#print-area .folha-em-fatias"), null, { polling: 200, timeout: LIMITE_MS })
      .catch(() => { throw new Error("a folha impressa não saiu da página"); });
    await pagina.locator("main").waitFor();
  };
  largar = sair;
  /**
   * A barcode reader's scan of the digits `codigo` and Enter, wherever the
   * focus is: the keys 2 ms apart, each stamped with the time it is sent,
   * whatever the page is doing, as a reader's keys are stamped when they
   * happen (the browser driver's keys each wait for the page to handle the
   * one before and are stamped when sent: a page busy meanwhile spaces them
   * like a person typing, and they are no longer a scan). Gives the time the
   * Enter was sent, once every key has been handled.
   */
  const ler = async (codigo) => {
    const enviadas = [];
    const premida = (key, code, vk, text) => {
      const timestamp = Date.now() / 1000;
      const k = { key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk };
      enviadas.push(cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...k, text, timestamp }),
        cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...k, timestamp }));
    };
    for (const c of codigo) {
      premida(c, `Digit${c}`, c.charCodeAt(0), c);
      await dormir(2);
    }
    const t = performance.now();
    premida("Enter", "Enter", 13, "\r");
    await Promise.all(enviadas);
    return t;
  };
  /**
   * A key pressed in the focused field: the time from the key going down to
   * the first frame after the page handled it (its input and the render that
   * follows are done by the key's release).
   */
  const tecla = async (tecla) => {
    await pagina.evaluate(() => {
      window.__tecla = new Promise((ok) => {
        addEventListener("keydown", () => {
          const t0 = performance.now();
          addEventListener("keyup", () => requestAnimationFrame(() => setTimeout(() => ok(performance.now() - t0))), { once: true, capture: true });
        }, { once: true, capture: true });
      });
    });
    await pagina.keyboard.press(tecla);
    let relogio;
    const limite = new Promise((_, falha) => {
      relogio = setTimeout(() => falha(new Error(`a tecla ${tecla} não chegou ao fim em ${LIMITE_MS / 1000} s`)), LIMITE_MS);
    });
    try {
      return await Promise.race([pagina.evaluate(() => window.__tecla), limite]);
    } finally {
      clearTimeout(relogio);
    }
  };
  /** An answer that the page is waiting on: the page's call, or the server's when the page's never finished. */
  const esperarChamada = async (metodo, desde) => {
    for (let t = 0; t < LIMITE_MS; t += 50) {
      const c = chamadas.find((x) => x.metodo === metodo && x.inicio >= desde && x.fim !== null);
      if (c) return c;
      await dormir(50);
    }
    throw new Error(`${metodo} não respondeu em ${LIMITE_MS / 1000} s`);
  };

  /** Opens `rota` from an empty screen: the time until `linhas` are drawn, the page's call of `metodo` and the longest frozen stretch. */
  const abrir = async (rota, linhas, metodo) => {
    await zerarPausa();
    const t0 = performance.now();
    await ir(rota);
    const t = await desenhado(linhas, t0);
    return { t, c: ultimaChamada(metodo), pausa: await lerPausa() };
  };
  /**
   * Types `texto` into the date field `campo` of a screen already drawn: the
   * time until the page's new call of `metodo` answered and the text of
   * `vigiado` (a footer or total row) left the figures it showed before.
   */
  const mudarData = async (campo, texto, metodo, vigiado) => {
    const antes = await pagina.locator(vigiado).textContent();
    await zerarPausa();
    const t0 = performance.now();
    await pagina.locator(campo).first().fill(texto);
    const c = await esperarChamada(metodo, t0);
    await pagina.waitForFunction(([sel, a]) => (document.querySelector(sel)?.textContent ?? a) !== a, [vigiado, antes], { polling: "raf" });
    const t = await desenhado(ECRAS.linhas, t0);
    return { t, c, t0, pausa: await lerPausa() };
  };

  /**
   * Scrolls the list's table, a frame at a time, until its row `n` (of the
   * whole list, from 1) is in view, or `limite` ms passed: the row is found by
   * its data-index (or aria-rowindex) when the table keeps only the rows near the view
   * (windowed rows, the scroll height of the whole list), else as the n-th row
   * drawn. Each frame puts where row `n` would be in the middle of the view:
   * with every row in the page that lands at the end of those drawn, and the
   * table draws the next batch. Gives {chegou, linha: the furthest row in
   * the page, t: ms}.
   */
  const rolarAte = (n, limite = LIMITE_MS) => pagina.evaluate(async ([n, limite, sel]) => {
    const t0 = performance.now();
    // The list's table: the one whose rows are windowed, where a screen has more than one table.
    const tabela = document.querySelector("main tbody.tabela-janela")?.closest("table") ?? document.querySelector("main .tabela");
    if (!tabela) throw new Error("sem tabela");
    const caixa = (() => {
      for (let p = tabela.parentElement; p; p = p.parentElement) {
        const { overflowY } = getComputedStyle(p);
        if ((overflowY === "auto" || overflowY === "scroll") && p.scrollHeight > p.clientHeight) return p;
      }
      return document.scrollingElement;
    })();
    const corpo = tabela.tBodies[0];
    // The row n when in the page (its index of the whole list, when the rows carry one), and the furthest row there.
    const procurar = () => {
      const ls = corpo.rows;
      let indexada = false, ultima = 0;
      // A windowed table's rows carry their place in the whole list (data-index, from 0).
      for (let i = ls.length - 1; i >= 0 && i >= ls.length - 60; i--) {
        const d = ls[i].getAttribute("data-index");
        if (d !== null) { indexada = true; ultima = Math.max(ultima, Number(d) + 1); }
      }
      if (indexada) return { el: corpo.querySelector(`tr[data-index="${n - 1}"]`), ultima };
      for (let i = ls.length - 1; i >= 0 && i >= ls.length - 60; i--) {
        const r = Number(ls[i].getAttribute("aria-rowindex"));
        if (r) { indexada = true; ultima = Math.max(ultima, r); }
      }
      if (indexada) {
        // The header row may take index 1: the data rows then count from 2.
        const cabeca = tabela.tHead?.rows[0]?.getAttribute("aria-rowindex") === "1" ? 1 : 0;
        return { el: corpo.querySelector(`tr[aria-rowindex="${n + cabeca}"]`), ultima: ultima - cabeca };
      }
      const dados = document.querySelectorAll(sel).length;
      return { el: dados >= n ? corpo.rows[n - 1] : null, ultima: dados };
    };
    const quadro = () => new Promise((ok) => requestAnimationFrame(() => ok()));
    const topoDaCaixa = () => (caixa === document.scrollingElement ? 0 : caixa.getBoundingClientRect().top);
    const altura = () => (caixa === document.scrollingElement ? innerHeight : caixa.clientHeight);
    const aVista = (el) => {
      const r = el.getBoundingClientRect();
      return r.bottom > topoDaCaixa() && r.top < topoDaCaixa() + altura();
    };
    for (;;) {
      const { el, ultima } = procurar();
      if (el && aVista(el)) return { chegou: true, linha: Math.max(ultima, n), t: performance.now() - t0 };
      if (performance.now() - t0 > limite) return { chegou: false, linha: ultima, t: performance.now() - t0 };
      if (el) el.scrollIntoView({ block: "center" });
      else if (ultima < n && corpo.classList.contains("tabela-janela") && (parseFloat(corpo.style.getPropertyValue("--depois")) || 0) === 0) {
        // Every row come so far is above: the end of the table in view asks the list's next page.
        tabela.scrollIntoView({ block: "end" });
      } else {
        // A row's height from the second row: the first is a pixel short (the heading takes its top border).
        const [primeira, segunda] = document.querySelectorAll(sel);
        const h = (segunda ?? primeira)?.getBoundingClientRect().height || 30;
        const desenhadas = corpo.querySelectorAll("tr[data-index]");
        if (desenhadas.length) {
          // Windowed rows not drawn yet stand at the list's estimate of a row's height, not at their own: row n's
          // place is worked out from the rows drawn, a step at a time, not from the top (a fraction of a pixel
          // times fifty thousand rows left it short of row n, frame after frame).
          const de = Number(desenhadas[0].getAttribute("data-index")) + 1;
          const ate = Number(desenhadas[desenhadas.length - 1].getAttribute("data-index")) + 1;
          caixa.scrollTop += (n < de ? n - de : n - ate) * h;
        } else {
          const inicio = tabela.getBoundingClientRect().top - topoDaCaixa() + caixa.scrollTop;
          caixa.scrollTop = inicio + (n - 1) * h - altura() / 2;
        }
      }
      await quadro();
    }
  }, [n, limite, ECRAS.linhas]);
  /** A few scroll steps of a screen's height down and up where the list is: the longest frozen stretch they left. */
  const passosDeRolagem = async () => {
    await zerarPausa();
    await pagina.evaluate(async () => {
      const tabela = document.querySelector("main tbody.tabela-janela")?.closest("table") ?? document.querySelector("main .tabela");
      let caixa = document.scrollingElement;
      for (let p = tabela?.parentElement; p; p = p.parentElement) {
        const { overflowY } = getComputedStyle(p);
        if ((overflowY === "auto" || overflowY === "scroll") && p.scrollHeight > p.clientHeight) { caixa = p; break; }
      }
      const altura = caixa === document.scrollingElement ? innerHeight : caixa.clientHeight;
      const quadros = (k) => new Promise((ok) => { const f = () => (--k > 0 ? requestAnimationFrame(f) : ok()); requestAnimationFrame(f); });
      for (const passo of [1, 1, -1, -1, 1, -1]) {
        caixa.scrollTop += passo * altura * 0.8;
        await quadros(3);
      }
    });
    return lerPausa();
  };
  /**
   * Sorts the list by the column `titulo` (its first press), from the list's
   * top where a user goes back to its headings (deep in a list the page
   * scrolls, the headings that stick to the window's top lie under the
   * screen's own heading, which sticks there too): the time until the whole
   * list is drawn in that order (the column's arrow shown, no row left
   * counting rows still to come) and the longest frozen stretch meanwhile.
   */
  const ordenarPor = async (titulo) => {
    const botao = await pagina.locator("main th button.ordenar", { hasText: titulo }).first().elementHandle();
    await botao.evaluate((b) => {
      for (let p = b.closest("table")?.parentElement; p; p = p.parentElement) p.scrollTop = 0;
    });
    // In view and not under anything: a click lands on it.
    await pagina.waitForFunction((b) => {
      const r = b.getBoundingClientRect();
      return b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    }, botao, { polling: "raf", timeout: LIMITE_MS });
    await pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    await zerarPausa();
    const t0 = performance.now();
    await botao.click();
    await pagina.waitForFunction((b) => b.textContent.includes("▲") && !b.closest("table").querySelector("tr.tabela-mais"), botao,
      { polling: "raf", timeout: LIMITE_MS });
    const t = performance.now() - t0;
    // The frame after it drawn, and the long tasks' reports.
    await pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 50))));
    return { t, pausa: await lerPausa() };
  };
  /**
   * The screen's button `nome`. Looked for inside the screen: the driver's
   * search by role is its own script, run in the page over every element
   * where it looks, and over the whole document it walks a printout still in
   * the print area (a hundred thousand rows, while it is taken away), a
   * freeze of its own that would count as the page's.
   */
  const botaoDoEcra = (nome, exact = true) => pagina.locator("main").getByRole("button", { name: nome, exact });
  /** Clicks the button `nome` and waits for `pronto` (a promise made before the click): the time and the longest frozen stretch. */
  const premir = async (nome, pronto) => {
    await zerarPausa();
    const t0 = performance.now();
    const espera = pronto();
    // Its failure is taken where it is awaited, even when the click fails first.
    espera.catch(() => {});
    await botaoDoEcra(nome).first().click();
    await espera;
    return { t: performance.now() - t0, pausa: await lerPausa() };
  };
  const impressao = async () => {
    const n = await pagina.evaluate(() => window.__impressoes.length);
    return () => pagina.waitForFunction((k) => window.__impressoes.length > k, n, { polling: "raf", timeout: LIMITE_MS });
  };
  const pausaTexto = (rotulo, p) => `${rotulo} ${ms(p)}`;

  // Sign-in: the first screen's scripts as the door sends them, and the analytics panel asked on arrival.
  const scripts = [];
  pagina.on("response", async (r) => {
    if (r.request().resourceType() !== "script") return;
    const h = r.headers();
    const s = await r.request().sizes().catch(() => ({ responseBodySize: 0 }));
    scripts.push({ url: new URL(r.url()).pathname, codificacao: h["content-encoding"] ?? "nenhuma", cache: h["cache-control"] ?? "nenhum", bytes: s.responseBodySize });
  });
  const rssOcioso = await rssEmRepouso();
  console.log(`servidor em repouso: ${mb(rssOcioso)} de memória anónima, ${mb(ficheirosMapeados())} de ficheiros mapeados`);
  await pagina.goto(`${base}/#token=${token}`);
  await pagina.locator("#login").waitFor();
  const primeiro = scripts.find((s) => /\/assets\/index[^/]*\.js$/.test(s.url)) ?? scripts[0];
  const tEntrar = performance.now();
  await entrarComo(pagina, "admin", "admin123");
  await pagina.getByRole("navigation", { name: "Menu" }).waitFor();

  await fila("painel de análise (inteligencia.painel)", 300, async () => {
    const c = await esperarChamada(ECRAS.painel.metodo, tEntrar);
    const s = await tempoDoServidor(c.metodo, c.params);
    linha("painel de análise (inteligencia.painel)", c.fim - c.inicio, servidorTexto(s), 300, "(a chamada vista da página)");
  }, SO_SERVIDOR);

  await fila("stock (#/stock), 100 000 artigos", 1000, async () => {
    const e = ECRAS.stock;
    const antes = rssDoServidor();
    const { t, c, pausa } = await abrir(e.rota, ECRAS.linhas, e.metodo);
    const depois = rssDoServidor();
    await sair();
    const repouso = await rssEmRepouso();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("stock (#/stock), 100 000 artigos", t, servidorTexto(s), 1000,
      `(resposta ${mb(c.bytes)}; memória anónima ${mb(antes)} → ${mb(depois)}, em repouso ${mb(repouso)}; ficheiros mapeados ${mb(ficheirosMapeados())}; maior pausa ${ms(pausa)})`);
  });

  // The long master-data lists: the first rows from the first page, the rest read by key behind them.
  for (const [nome, e] of [["lista de artigos, 100 000 artigos", ECRAS.artigos], ["clientes, 5 006 clientes", ECRAS.clientes]]) {
    await fila(`${nome}: primeiras linhas`, 1000, async () => {
      const t0 = performance.now();
      const { t, c, pausa } = await abrir(e.rota, ECRAS.linhas, e.metodo);
      await pagina.waitForFunction(([l, r]) => document.querySelector(l) && !document.querySelector(r), [ECRAS.linhas, ECRAS.restoAChegar],
        { polling: 200, timeout: LIMITE_MS }).catch(() => { throw new Error("a lista não chegou inteira"); });
      const tInteira = performance.now() - t0;
      const pausaToda = await lerPausa();
      await sair();
      const s = await tempoDoServidor(c.metodo, c.params);
      linha(`${nome}: primeiras linhas`, t, servidorTexto(s), 1000,
        `(maior pausa ${ms(pausa)}; a lista inteira em ${ms(tInteira)}, maior pausa até lá ${ms(pausaToda)})`);
      });
    }

  // A stock report of a whole shop: the time to its first rows, and the longest frozen stretch from the
  // click until the screen is at rest with every row come (its count shown, a moment after).
  for (const [rota, nome] of ECRAS.relatoriosStock.situacoes) {
    await fila(nome, 1000, async () => {
      const e = ECRAS.relatoriosStock;
      const { t, c } = await abrir(rota, ECRAS.linhas, e.metodo);
      await pagina.waitForFunction((sel) => /\d{4,}/.test(document.querySelector(sel)?.textContent?.replace(/\s/g, "") ?? ""), e.resumo,
        { polling: "raf", timeout: LIMITE_MS });
      const resumo = (await pagina.locator(e.resumo).innerText()).replace(/\s+/g, " ").trim();
      await pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 500))));
      const pausa = await lerPausa();
      linha(`${nome}: maior pausa ao abrir`, pausa, "—", 200, "(do clique à lista inteira em repouso)");
      await sair();
      const s = await tempoDoServidor(c.metodo, c.params, 3);
      linha(nome, t, servidorTexto(s), 1000, `(«${resumo}»; resposta ${mb(c.bytes)}; maior pausa ${ms(pausa)})`);
    });
  }

  await fila("documentos do ano", 1000, async () => {
    const e = ECRAS.documentos;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    const { t, c, t0, pausa } = await mudarData(e.de, `01/01/${new Date().getFullYear()}`, e.metodo, e.rodape);
    const pedidas = chamadas.filter((x) => x.metodo === e.metodo && x.inicio >= t0).length;
    const rodape = (await pagina.locator(e.rodape).innerText()).replace(/\s+/g, " ").trim();
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("documentos do ano", t, servidorTexto(s), 1000,
      `(rodapé «${rodape}»; ${pedidas} chamada(s) ${e.metodo}; resposta ${mb(c.bytes)}; maior pausa ${ms(pausa)})`);
  });

  /**
   * A long list scrolled as a user would: the longest frozen stretch of a few
   * scroll steps at row 1,000 and at row `fundo`, the scroll between them,
   * and a sort by the column `titulo` after it. Three rows of the table.
   */
  const listaLonga = async (nome, fundo, titulo) => {
    const perto = await rolarAte(1000, ROLAR_MS);
    if (!perto.chegou) throw new Error(`não chegou à linha 1 000 (parou na ${perto.linha} em ${ms(perto.t)})`);
    const p1000 = await passosDeRolagem();
    await zerarPausa();
    const longe = await rolarAte(fundo, ROLAR_MS);
    const pRolar = await lerPausa();
    const pFundo = await passosDeRolagem();
    const onde = longe.chegou ? `linha ${fundo}` : `não chegou à linha ${fundo}: parou na ${longe.linha}`;
    linha(`${nome}: rolar, pausa às 1 000 linhas`, p1000, "—", 200, "(passos de rolagem de um ecrã)");
    linha(`${nome}: rolar até ao fundo, maior pausa`, pRolar, "—", 200,
      `(da linha 1 000 à ${longe.chegou ? fundo : longe.linha}, as páginas da lista chegando, em ${ms(longe.t)})`);
    linha(`${nome}: rolar, pausa na ${onde}`, pFundo, "—", 200,
      `(passos de rolagem de um ecrã; a rolagem até lá levou ${ms(longe.t)}, maior pausa nela ${ms(pRolar)})`);
    const o = await ordenarPor(titulo);
    linha(`${nome}: ordenar por ${titulo} depois de rolar`, o.pausa, "—", 200, `(voltou ao topo; a lista inteira nessa ordem em ${ms(o.t)})`);
  };

  await fila("mapa de stock rolado", 200, async () => {
    const e = ECRAS.stock;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    await listaLonga("mapa de stock", 50_000, e.ordenar);
    await sair();
  });

  await fila("documentos do ano rolados", 200, async () => {
    const e = ECRAS.documentos;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    const { c } = await mudarData(e.de, `01/01/${new Date().getFullYear()}`, e.metodo, e.rodape);
    const { apos, ...filtro } = c.params ?? {};
    const { quantos } = await rpc(c.metodo, { ...filtro, limite: 1, resumo: true });
    if (!Number.isFinite(quantos)) throw new Error("sem a contagem dos documentos do ano");
    await listaLonga("documentos do ano", quantos, e.ordenar);
    await sair();
  });

  // The server's time of a page of the year's documents, as the list asks it
  // after the first, by where it starts: near the start of the list (the
  // newest), in its middle and near its end (the oldest).
  await fila("página de documentos do ano por posição", "≤ 2× a do fim", async () => {
    const e = ECRAS.documentos;
    const primeira = chamadas.find((x) => x.metodo === e.metodo && x.params?.resumo && x.params?.de?.endsWith("-01-01"));
    if (!primeira) throw new Error("a lista de documentos do ano não foi pedida");
    const { resumo, limite, ...filtro } = primeira.params;
    const chaves = (await rpc(e.metodo, { ...filtro, limite: -1 })).map((d) => ({ data_hora: d.data_hora, id: d.id }));
    if (chaves.length < 3 * e.pagina) throw new Error(`só ${chaves.length} documentos no ano`);
    const posicoes = [["início", e.pagina - 1], ["meio", Math.floor(chaves.length / 2)], ["fim", chaves.length - e.pagina - 1]];
    const tempos = {};
    for (const [nome, i] of posicoes) tempos[nome] = await tempoDoServidor(e.metodo, { ...filtro, apos: chaves[i], limite: e.pagina }, 7);
    const pior = Math.max(tempos["início"].ms, tempos.meio.ms);
    linha("página de documentos do ano por posição", `${(pior / tempos.fim.ms).toFixed(2)}× a do fim`,
      posicoes.map(([nome]) => `${nome} ${tempos[nome].ms.toFixed(1)} ms`).join(", "), "≤ 2× a do fim",
      `(${chaves.length} documentos, páginas de ${e.pagina}; a mediana de 7 chamadas cada)`);
  }, SO_SERVIDOR);

  await fila("vendas por artigo num ano", 1000, async () => {
    const e = ECRAS.vendasArtigo;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    const d = new Date(Date.now() - 365 * 86_400_000);
    const p2 = (n) => String(n).padStart(2, "0");
    const { t, c, pausa } = await mudarData(e.de, `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()}`, e.metodo, e.total);
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("vendas por artigo num ano", t, servidorTexto(s), 1000, `(resposta ${mb(c.bytes)}; maior pausa ${ms(pausa)})`);
  });

  await fila("vendas por artigo num ano: Excel e impressão", 200, async () => {
    const e = ECRAS.vendasArtigo;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    const d = new Date(Date.now() - 365 * 86_400_000);
    const p2 = (n) => String(n).padStart(2, "0");
    await mudarData(e.de, `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()}`, e.metodo, e.total);
    const excel = await premir(e.excel, () => pagina.waitForEvent("download", { timeout: LIMITE_MS }));
    linha("vendas por artigo num ano: Excel", excel.pausa, "—", 200, `(o ficheiro em ${ms(excel.t)})`);
    const imprimir = await premir(e.imprimir, await impressao());
    const impressas = await contarImpressas("#print-area tbody tr");
    linha("vendas por artigo num ano: impressão", imprimir.pausa, "—", 200, `(${impressas} linhas impressas em ${ms(imprimir.t)})`);
    await sair();
  });

  await fila("procura de clientes, 5 006 clientes", 300, async () => {
    const e = ECRAS.clientes;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    const procura = pagina.locator(e.procura);
    await procura.click();
    await zerarPausa();
    await pagina.keyboard.type(e.procurar.slice(0, -1), { delay: 30 });
    const t0 = performance.now();
    await pagina.keyboard.type(e.procurar.slice(-1));
    // Drawn when every row left holds the text typed.
    await pagina.waitForFunction(([sel, texto]) => {
      const ls = [...document.querySelectorAll(sel)];
      return ls.length > 0 && ls.every((l) => l.textContent.includes(texto));
    }, [ECRAS.linhas, e.procurar], { polling: "raf" });
    const t = performance.now() - t0;
    const c = ultimaChamada(e.metodo);
    const pausa = await lerPausa();
    const s = await tempoDoServidor(c.metodo, c.params);
    // Sorting the whole list by its first sortable column.
    await procura.fill("");
    // The whole list is back once a row no longer holds the text (only the rows near the view are in the page).
    await pagina.waitForFunction(([sel, texto]) => {
      const ls = [...document.querySelectorAll(sel)];
      return ls.length > 0 && !ls.every((l) => l.textContent.includes(texto));
    }, [ECRAS.linhas, e.procurar], { polling: "raf" });
    const primeira = () => pagina.evaluate((sel) => document.querySelector(sel)?.textContent ?? "", ECRAS.linhas);
    // The first press sorts up, as the list may already be; the second, timed, sorts down.
    const ordenar = pagina.locator("main th button.ordenar", { hasText: e.ordenar });
    await ordenar.click();
    await pagina.locator("main th button.ordenar", { hasText: "▲" }).waitFor();
    const antes = await primeira();
    const t1 = performance.now();
    await ordenar.click();
    await pagina.waitForFunction(([sel, a]) => (document.querySelector(sel)?.textContent ?? "") !== a, [ECRAS.linhas, antes], { polling: "raf" });
    const tOrdenar = performance.now() - t1;
    await sair();
    linha("procura de clientes, 5 006 clientes", t, servidorTexto(s), 300,
      `(da última tecla às linhas; ordenar a lista inteira ${ms(tOrdenar)}; maior pausa ${ms(pausa)})`);
  });

  await fila("sugestão de compra", 1000, async () => {
    const e = ECRAS.sugestao;
    const { t, c, pausa } = await abrir(e.rota, e.linhas, e.metodo);
    linha("sugestão de compra: primeiras linhas, maior pausa", pausa, "—", 200);
    const excel = await premir(e.excel, () => pagina.waitForEvent("download", { timeout: LIMITE_MS }));
    linha("sugestão de compra: Excel", excel.pausa, "—", 200, `(o ficheiro em ${ms(excel.t)})`);
    await pagina.locator(e.linhas).first().click();
    await pagina.keyboard.press("End");
    const teclas = [];
    for (const k of ["1", "2", "Backspace", "Backspace"]) teclas.push(await tecla(k));
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("sugestão de compra", t, servidorTexto(s), 1000,
      `(uma tecla: mediana ${ms(mediana(teclas))}, máximo ${ms(Math.max(...teclas))}, alvo 100 ms; resposta ${mb(c.bytes)}; maior pausa ${ms(pausa)})`);
  });

  await fila("inventário, 5 000 linhas", 100, async () => {
    const e = ECRAS.inventario;
    const { t: tLista, c } = await abrir(e.rota, e.linhas, e.metodo);
    await pagina.locator(e.contado).first().click();
    await zerarPausa();
    const teclas = [];
    for (const k of ["3", "Backspace", "4", "Backspace"]) teclas.push(await tecla(k));
    // A scan: the reader's fast burst of digits and Enter, away from any field.
    const id = Number((await pagina.locator(e.linhas).nth(1).getAttribute("id")).replace("inv-", ""));
    await pagina.locator("main h1").first().click();
    // Timed from the reader's Enter to the row marked: the burst itself is the reader's time.
    const t1 = await ler(`2${String(id).padStart(11, "0")}`);
    // Looked for at every frame: a locator's wait backs off to 100 ms between looks.
    await pagina.waitForFunction((s) => document.querySelector(s), e.marcada(id), { polling: "raf" });
    const tLeitura = performance.now() - t1;
    const pausa = await lerPausa();
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params);
    linha("inventário, 5 000 linhas", mediana(teclas), servidorTexto(s), 100,
      `(uma tecla: máximo ${ms(Math.max(...teclas))}; uma leitura ${ms(tLeitura)}; lista em ${ms(tLista)}; maior pausa ${ms(pausa)})`);
  });

  await fila("inventário: primeiras linhas e folha de contagem", 1000, async () => {
    const e = ECRAS.inventario;
    const t0 = performance.now();
    const { t, pausa } = await abrir(e.rota, e.linhas, e.metodo);
    linha("inventário: primeiras linhas", t, "—", 1000, `(maior pausa ${ms(pausa)})`);
    // Every page come, then the sheet of every article.
    const tInteiro = await inventarioInteiro(t0);
    const folha = await premir(e.folha, await impressao());
    const impressas = await contarImpressas("#print-area tbody tr");
    linha("inventário: folha de contagem", folha.pausa, "—", 200,
      `(${impressas} linhas impressas em ${ms(folha.t)}; o inventário inteiro chegou em ${ms(tInteiro)})`);
    await sair();
  });

  // A scan of the article whose row comes last, as soon as the first rows are drawn: counted whether or not its row has come.
  await fila("inventário: leitura de um artigo ainda por chegar", 1000, async () => {
    const e = ECRAS.inventario;
    const id = Number(spawnSync("sqlite3", ["-cmd", ".timeout 20000", join(pastaDados, "doruna.db"), e.ultimo], { encoding: "utf8" }).stdout.trim());
    if (!id) throw new Error("sem artigos na base");
    // A fresh page: the list kept from the rows before is forgotten and read from its first page.
    await pagina.reload();
    await pagina.getByRole("navigation", { name: "Menu" }).waitFor();
    await abrir(e.rota, e.linhas, e.metodo);
    const chegou = (await contar(`#inv-${id}`)) > 0;
    await pagina.locator("main h1").first().click();
    await zerarPausa();
    const t1 = await ler(`2${String(id).padStart(11, "0")}`);
    await pagina.waitForFunction((s) => document.querySelector(s), e.contada(id), { polling: "raf", timeout: LIMITE_MS });
    const t = performance.now() - t1;
    const pausa = await lerPausa();
    await sair();
    linha("inventário: leitura de um artigo ainda por chegar", t, "—", 1000,
      `(artigo ${id}, a sua linha ${chegou ? "já tinha chegado" : "ainda não tinha chegado"}; maior pausa ${ms(pausa)})`);
  });

  /**
   * The stock list printed (100,000 rows): its longest freeze, the longest
   * freeze in the 6 s after (the sheet is taken away meanwhile), and its time
   * beside the same sheet built in one go (its HTML put into the print area in
   * one task and laid out). The sheet's HTML for the one-go build is copied
   * from a second print: the copy (a string of some 20 MB) and the collection
   * it brings would count in the first one's freezes.
   */
  await fila("impressão de 100 000 linhas", 200, async () => {
    const e = ECRAS.listaStock;
    await abrir(e.rota, ECRAS.linhas);
    const imprimir = await premir(e.imprimir, await impressao());
    await zerarPausa();
    await dormir(6000);
    const depois = await lerPausa();
    await pagina.evaluate(() => void ((window.__guardarFolha = true), (window.__medicao = [])));
    await premir(e.imprimir, await impressao());
    // Printed from its own frame (a browser's long list): the sheet is read from there, in its process.
    const moldura = pagina.frames().filter((f) => f.url().endsWith("/impressao.html")).at(-1);
    if (moldura) {
      const html = await moldura.evaluate(() => document.querySelector("#print-area").innerHTML);
      await pagina.evaluate((h) => void (window.__folha = h), html);
    }
    const impressas = await pagina.evaluate(() => (window.__folha.match(/<tr/g) ?? []).length);
    const deUmaVez = await pagina.evaluate(() => {
      const area = document.querySelector("#print-area");
      const folha = document.createElement("div");
      folha.className = "folha-em-fatias";
      const t0 = performance.now();
      folha.innerHTML = window.__folha;
      area.appendChild(folha);
      void folha.offsetHeight;
      const t = performance.now() - t0;
      folha.remove();
      window.__folha = null;
      window.__guardarFolha = false;
      return t;
    });
    await sair();
    linha("impressão de 100 000 linhas: maior pausa", imprimir.pausa, "—", 200,
      `(${impressas} linhas em ${ms(imprimir.t)}, ${moldura ? "lidas na moldura da impressão" : "lidas na página"})`);
    linha("impressão de 100 000 linhas: 6 s depois, maior pausa", depois, "—", 200, "(a folha é retirada nesses segundos)");
    linha("impressão de 100 000 linhas ÷ a mesma feita de uma vez", `${(imprimir.t / deUmaVez).toFixed(2)}×`, "—", "≤ 1,5×",
      `(em fatias ${ms(imprimir.t)}; de uma vez ${ms(deUmaVez)})`);
  });

  await fila("propinas, 5 000 alunos", 1000, async () => {
    const e = ECRAS.propinas;
    const { t, c, pausa } = await abrir(e.rota, e.linhas, e.metodo);
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("propinas, 5 000 alunos", t, servidorTexto(s), 1000, `(resposta ${mb(c.bytes)}; maior pausa ${ms(pausa)})`);
    linha("propinas: maior pausa", pausa, "—", 200, "(da abertura às linhas)");
  });

  await fila("devedores: lista e impressão", 1000, async () => {
    const e = ECRAS.devedores;
    const { t, c } = await abrir(e.rota, ECRAS.linhas, e.metodo);
    const impressoes = await pagina.evaluate(() => window.__impressoes.length);
    const t1 = performance.now();
    await botaoDoEcra(e.imprimir, false).click();
    await pagina.waitForFunction((n) => window.__impressoes.length > n, impressoes, { polling: "raf" });
    const tImprimir = performance.now() - t1;
    const impressas = await contarImpressas(e.impressas);
    const pausa = await lerPausa();
    await sair();
    const s = await tempoDoServidor(c.metodo, c.params, 3);
    linha("devedores: lista e impressão", t, servidorTexto(s), 1000,
      `(impressão de ${impressas} linhas em ${ms(tImprimir)}, alvo 5 s; maior pausa ${ms(pausa)})`);
    linha("devedores: maior pausa", pausa, "—", 200, "(da abertura ao fim da impressão)");
  });

  await fila("impressões dos salários, 3 000 funcionários", 200, async () => {
    const e = ECRAS.salarios;
    await ir(e.rota);
    // Every control is looked for inside the screen (the dialog is drawn there too): a search by role over the whole
    // document also walks the bank letter still in the print area when the payslips are asked, and that search (the
    // driver's own script, run in the page) was the longest freeze counted in this row: 90-125 ms at 1×, 280-340 ms at 4×.
    const ecra = pagina.locator("main");
    await ecra.getByRole("tab", { name: e.separador }).click();
    const imprimir = async (abrir, pronto) => {
      const n = await pagina.evaluate(() => window.__impressoes.length);
      await zerarPausa();
      const t0 = performance.now();
      await abrir();
      await pagina.waitForFunction((k) => window.__impressoes.length > k, n, { polling: "raf" });
      const t = performance.now() - t0;
      // The freeze is read before the payslips are counted (a search of the whole sheet, the measurement's own work).
      const pausa = await lerPausa();
      return { t, quantas: pronto ? await contar(pronto) : 0, pausa };
    };
    const banco = await imprimir(async () => {
      await botaoDoEcra(e.banco).first().click();
      await ecra.getByRole("dialog").getByRole("button", { name: e.imprimir, exact: true }).click();
    });
    const cBanco = ultimaChamada("rh.mapa");
    await pagina.keyboard.press("Escape");
    await ecra.getByRole("dialog").waitFor({ state: "detached" });
    const recibos = await imprimir(() => botaoDoEcra(e.recibos).first().click(), e.recibosImpressos);
    const cRecibos = ultimaChamada("rh.recibos");
    await sair();
    const sBanco = cBanco ? await tempoDoServidor(cBanco.metodo, cBanco.params, 3) : null;
    const sRecibos = cRecibos ? await tempoDoServidor(cRecibos.metodo, cRecibos.params, 3) : null;
    linha("impressões dos salários, 3 000 funcionários", Math.max(banco.pausa, recibos.pausa),
      `rh.mapa ${sBanco ? servidorTexto(sBanco) : "—"}; rh.recibos ${sRecibos ? servidorTexto(sRecibos) : "—"}`, 200,
      `(maior pausa da página; carta ao banco ${ms(banco.t)}, pausa ${ms(banco.pausa)}; ${recibos.quantas} recibos ${ms(recibos.t)}, pausa ${ms(recibos.pausa)})`);
  });

  await fila("exportação contabilística de um mês", "≤ 1", async () => {
    // The month before this one beside three of its days (from the 10th, away from the fees billed on the 1st):
    // how the time grows with the documents.
    const hoje = new Date();
    const inicio = new Date(hoje.getFullYear(), hoje.getMonth() - 1, 1);
    const fim = new Date(hoje.getFullYear(), hoje.getMonth(), 0);
    const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const curto = { de: iso(new Date(inicio.getFullYear(), inicio.getMonth(), 10)), ate: iso(new Date(inicio.getFullYear(), inicio.getMonth(), 12)) };
    const mes = { de: iso(inicio), ate: iso(fim) };
    const contarDocs = (p) => Number(spawnSync("sqlite3", ["-cmd", ".timeout 20000", join(pastaDados, "doruna.db"),
      `SELECT COUNT(*) FROM documentos WHERE data_emissao BETWEEN '${p.de}' AND '${p.ate}'`], { encoding: "utf8" }).stdout.trim());
    const sCurto = await tempoDoServidor(ECRAS.contabilidade.metodo, curto, 5);
    const sMes = await tempoDoServidor(ECRAS.contabilidade.metodo, mes, 5);
    const [nCurto, nMes] = [contarDocs(curto), contarDocs(mes)];
    const crescimento = sMes.ms / sCurto.ms / (nMes / nCurto);
    linha("exportação contabilística de um mês", `${crescimento.toFixed(2)}× o crescimento dos documentos`,
      `${nMes} docs ${servidorTexto(sMes)}; ${nCurto} docs ${servidorTexto(sCurto)}`, "≤ 1",
      `(tempo do mês ÷ tempo de 3 dias = ${(sMes.ms / sCurto.ms).toFixed(1)}, documentos ${(nMes / nCurto).toFixed(1)}×)`);
  }, SO_SERVIDOR);

  const heapDoDia = "heap da página num dia de rondas pelas listas longas";
  // Rounds of whole lists: at 1× only (at 4× a round takes minutes and the heap is the same).
  await fila(heapDoDia, "< 150 MiB", () => heapDeUmDia(heapDoDia, { pagina, abrir, sair, ordenarPor, mudarData, premir, impressao, inventarioInteiro }), { ritmos: [1] });

  // The server at rest after a day's use: every whole list read once more
  // (the screens above read them too), then eight sign-ins at once, each
  // password check on a worker thread of its own.
  await fila("memória em repouso depois de 8 entradas e das listas inteiras", "< 40 MiB", async () => {
    const ano = `${new Date().getFullYear()}-01-01`;
    await rpc(ECRAS.stock.metodo, { limite: -1 });
    await rpc(ECRAS.documentos.metodo, { de: ano, limite: -1 });
    for (let inicio = 0; ; inicio += ECRAS.inventario.pagina) {
      const pagina = await rpc(ECRAS.inventario.metodo, { limite: ECRAS.inventario.pagina, inicio });
      if ((pagina?.length ?? 0) < ECRAS.inventario.pagina) break;
    }
    for (const c of chamadas.filter((x) => x.metodo === ECRAS.vendasArtigo.metodo).slice(-1)) await rpc(c.metodo, c.params);
    const depoisDasListas = await rssEmRepouso();
    await Promise.all(Array.from({ length: 8 }, () => rpc("auth.login", { login: "admin", senha: "admin123" })));
    const repouso = await rssEmRepouso();
    linha("memória em repouso depois de 8 entradas e das listas inteiras", mb(repouso), "—", "< 40 MiB",
      `(anónima: no arranque ${mb(rssOcioso)}, depois das listas ${mb(depoisDasListas)}, depois das entradas ${mb(repouso)}; ficheiros mapeados ${mb(ficheirosMapeados())})`);
  }, SO_SERVIDOR);

  // The first screen's script beside those the screens fetched since.
  await fila("entrada pela porta do browser: script do primeiro ecrã", "brotli e cache", async () => {
    if (!primeiro) throw new Error("a página não pediu scripts");
    const outros = scripts.filter((s) => s !== primeiro);
    const br = outros.filter((s) => s.codificacao === "br").length;
    const guardados = outros.filter((s) => s.cache.includes("immutable")).length;
    linha("entrada pela porta do browser: script do primeiro ecrã",
      `${primeiro.url}: ${(primeiro.bytes / 1024).toFixed(1)} KB, codificação ${primeiro.codificacao}, Cache-Control ${primeiro.cache}`,
      `os ${outros.length} scripts dos ecrãs abertos: ${br} em brotli, ${guardados} em cache`, "brotli e cache");
  }, SO_SERVIDOR);
  console.log(`servidor no fim: ${mb(rssDoServidor())} de memória anónima`);
} catch (e) {
  console.error("A corrida parou:", e.message);
  process.exitCode = 1;
} finally {
  await browser?.close().catch(() => {});
  processo.kill("SIGTERM");
  await new Promise((r) => processo.once("exit", r));
}

// The C++ benchmarks of the rows that have them, from the release build.
function benchmark(nome, args, linhaDe) {
  const exe = join(pastaBench, nome);
  if (!existsSync(exe)) return linha(nome, `não medido: sem ${exe}`, "—", "");
  const r = spawnSync(exe, args, { encoding: "utf8", maxBuffer: 64 << 20 });
  if (r.status !== 0 && !r.stdout) return linha(nome, `não medido: saiu com ${r.status}`, "—", "");
  linhaDe(r.stdout);
}
benchmark("porta_mista_bench", [], (saida) => {
  const m = /emitir na mistura: (\d+) % do ritmo sozinho.*p99 ([\d.]+) ms/.exec(saida);
  if (!m) return linha("emitir ao lado de 8 clientes (porta_mista_bench)", "não medido: saída sem a linha da mistura", "—", "≥ 70 %");
  linha("emitir ao lado de 8 clientes (porta_mista_bench)", `${m[1]} % de emitir sozinho`, `p99 ${m[2]} ms`, "≥ 70 %");
});
benchmark("relatorios_contabilidade_compras_bench", ["--benchmark_filter=LancamentosDoMes", "--benchmark_repetitions=1"], (saida) => {
  const m = /BM_LancamentosDoMes\s+([\d.]+) ms.*mediana_ms=([\d.]+)/.exec(saida);
  if (!m) return linha("diário de um mês de 10 000 documentos (bench C++)", "não medido: saída sem a medida", "—", 500);
  linha("diário de um mês de 10 000 documentos (bench C++)", "—", `${m[2]} ms`, 500);
});

/**
 * A day at the till, shortened: rounds over the long screens (the stock map
 * and the year's documents each sorted whole, the year's sales by article
 * printed, the school's debtors printed, the purchase suggestion, the whole
 * inventory), each round ended on "Sobre"; the page's JavaScript heap after a
 * full collection at the start and after each round (`MERCALO_ECRAS_RONDAS`
 * rounds, 5 by default): the row `nome`. Helpers of the run above.
 */
async function heapDeUmDia(nome, { pagina, abrir, sair, ordenarPor, mudarData, premir, impressao, inventarioInteiro }) {
  const rondas = Number(process.env.MERCALO_ECRAS_RONDAS || 5);
  const cdp = await pagina.context().newCDPSession(pagina);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize / 1048576;
  };
  const ano = `01/01/${new Date().getFullYear()}`;
  await sair();
  const medidas = [await heap()];
  const t0 = performance.now();
  for (let r = 0; r < rondas; r++) {
    let e = ECRAS.stock;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    await ordenarPor(e.ordenar);
    e = ECRAS.documentos;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    await mudarData(e.de, ano, e.metodo, e.rodape);
    await ordenarPor(e.ordenar);
    e = ECRAS.vendasArtigo;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    await mudarData(e.de, ano, e.metodo, e.total);
    await premir(e.imprimir, await impressao());
    e = ECRAS.devedores;
    await abrir(e.rota, ECRAS.linhas, e.metodo);
    await premir(e.imprimir, await impressao());
    e = ECRAS.sugestao;
    await abrir(e.rota, e.linhas, e.metodo);
    // The inventory until its whole list has come.
    e = ECRAS.inventario;
    const desde = performance.now();
    await abrir(e.rota, e.linhas, e.metodo);
    await inventarioInteiro(desde);
    await sair();
    medidas.push(await heap());
    console.log(`  ronda ${r + 1}: heap ${medidas.at(-1).toFixed(1)} MiB`);
  }
  const mib = (v) => `${v.toFixed(1)} MiB`;
  linha(nome, `${mib(medidas[0])} → ${mib(medidas.at(-1))}`, "—", "< 150 MiB",
    `(heap depois de recolher o lixo, em «Sobre», no início e depois de cada uma das ${rondas} rondas em ${ms(performance.now() - t0)}: ` +
    `${medidas.map((m) => m.toFixed(1)).join(" → ")} MiB)`);
}

// The table: each row's figure at each slowdown beside its target there.
const alvoTexto = (a) => (typeof a === "number" ? ms(a) : String(a));
const figura = (r, k) => {
  const f = r.porRitmo[k];
  return !f ? "—" : typeof f.pagina === "number" ? ms(f.pagina) : String(f.pagina);
};
const razao = (r, k) => {
  const f = r.porRitmo[k];
  return f && typeof f.pagina === "number" && typeof r.alvo === "number" ? (f.pagina / alvoA(r.alvo, k)).toFixed(2) : "—";
};
const colunas = [["fila", (r) => r.nome]];
for (const k of RITMOS) colunas.push([`página ${k}×`, (r) => figura(r, k)], [`alvo ${k}×`, (r) => alvoTexto(alvoA(r.alvo, k))]);
colunas.push(["servidor", (r) => r.servidor]);
for (const k of RITMOS) colunas.push([`razão ${k}×`, (r) => razao(r, k)]);
const largura = colunas.map(([t, f]) => Math.min(70, Math.max(t.length, ...resultados.map((r) => String(f(r)).length))));
console.log("\n" + colunas.map(([t], i) => t.padEnd(largura[i])).join(" | "));
console.log(largura.map((l) => "-".repeat(l)).join("-|-"));
for (const r of resultados) {
  console.log(colunas.map(([, f], i) => String(f(r)).padEnd(largura[i])).join(" | "));
  for (const k of RITMOS) if (r.porRitmo[k]?.nota) console.log(`    ${k}×: ${r.porRitmo[k].nota}`);
}
