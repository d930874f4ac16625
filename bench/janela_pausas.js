// The body of an async function the desktop window runs once its page has
// loaded (MERCALO_JANELA_TESTE_JS), on the shop seeded by ecras_loja_semear
// (bench/janela_pausas.sh): the longest stretch the page's thread was held
// during the year's sales by article exported to Excel and during a deep
// scroll of the stock map; then the window's memory around pieces abandoned. Held is the longest of: a long task (when WebKit
// reports them), a gap between two frames, a gap between two ticks of a 10 ms
// timer beyond its 10 ms; beside it, `gtk`, the same lateness of a clock on
// the window's own main loop. Each stretch measured is told on the console
// ("PAUSAS começa <name>", "PAUSAS acaba <name>") and so is a menu entry's
// centre ("PAUSAS alvo x y"), for the X-level probe beside the window
// (bench/janela_sonda_x.py), which hovers it. The value is a JSON object of the figures.
const LIMITE_MS = 240_000;
const pausa = (ms) => new Promise((r) => setTimeout(r, ms));
async function esperar(teste, oque, limite = LIMITE_MS) {
  const inicio = performance.now();
  for (;;) {
    const v = teste();
    if (v) return v;
    if (performance.now() - inicio > limite) throw new Error(`há ${limite} ms à espera de ${oque}`);
    await pausa(20);
  }
}

const vigia = { longa: 0, quadro: 0, relogio: 0 };
let longtask = false;
try {
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) vigia.longa = Math.max(vigia.longa, e.duration);
  }).observe({ type: "longtask" });
  longtask = true;
} catch {
  /* WebKit without long tasks: the gaps tell */
}
let quadroAntes = performance.now();
const quadro = (t) => {
  vigia.quadro = Math.max(vigia.quadro, t - quadroAntes);
  quadroAntes = t;
  requestAnimationFrame(quadro);
};
requestAnimationFrame(quadro);
let relogioAntes = performance.now();
setInterval(() => {
  const agora = performance.now();
  vigia.relogio = Math.max(vigia.relogio, agora - relogioAntes - 10);
  relogioAntes = agora;
}, 10);
// The window's own side: the GTK main loop's longest lateness (a 10 ms clock
// there) since the last ask. A page frozen while it stayed on time was held in
// the page's process (script, layout, painting), not by the window's thread.
const relogioGtk = async () => Number(await window.mercalo.invocar("teste.relogio", {}));
// The X-level probe's control, told again at each stretch (the menu scrolls to the current screen's entry):
// a menu entry in view, of none of the screens the bench opens (the current screen's entry does not change
// when hovered).
const alvoDaSondaX = () => {
  const entrada = [...document.querySelectorAll('nav[aria-label="Menu"] :is(a.menu-item, button.menu-seccao-cab)')].find((e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.top > 0 && r.bottom < innerHeight && !/^#\/(relatorios|stock|sobre)?(\?|\/|$)/.test(e.getAttribute("href") ?? "-");
  });
  const r = entrada.getBoundingClientRect();
  console.log(`PAUSAS alvo ${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`);
};
const zerar = async (fase) => {
  alvoDaSondaX();
  console.log(`PAUSAS começa ${fase}`);
  await relogioGtk();
  vigia.longa = vigia.quadro = vigia.relogio = 0;
  quadroAntes = relogioAntes = performance.now();
};
const ler = async (fase) => {
  console.log(`PAUSAS acaba ${fase}`);
  const gtk = await relogioGtk();
  return { ...Object.fromEntries(Object.entries(vigia).map(([k, v]) => [k, Math.round(v)])), maior: Math.round(Math.max(vigia.longa, vigia.quadro, vigia.relogio)), gtk };
};

// Every call through the bridge, by method (or the window's command), with when it was made and answered.
const pedidas = [];
const respondidas = [];
const invocar = window.mercalo.invocar.bind(window.mercalo);
window.mercalo.invocar = (cmd, args) => {
  const metodo = (args && args.method) || cmd;
  pedidas.push({ metodo, t: performance.now() });
  return invocar(cmd, args).finally(() => respondidas.push({ metodo, t: performance.now() }));
};
const respondeu = (metodo, desde) => respondidas.find((c) => c.metodo === metodo && c.t >= desde);
const pediu = (metodo, desde) => pedidas.find((c) => c.metodo === metodo && c.t >= desde);

const definirValor = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
function preencher(campo, valor) {
  campo.focus();
  definirValor.call(campo, valor);
  campo.dispatchEvent(new Event("input", { bubbles: true }));
}
const botao = (texto) => [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === texto);
const LINHAS = "main .tabela tbody tr:not(.tabela-mais)";

// Sign-in.
preencher(await esperar(() => document.getElementById("login"), "o formulário de entrada"), "admin");
preencher(document.getElementById("senha"), "admin123");
(await esperar(() => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Entrar"), "Entrar")).click();
await esperar(() => document.querySelector('nav[aria-label="Menu"]'), "o menu");
await pausa(2000);
const figuras = { longtask };

// The year's sales by article, then its Excel.
location.hash = "#/relatorios?agrupar=artigo";
await esperar(() => document.querySelector(LINHAS), "as vendas por artigo");
await pausa(500);
const d = new Date(Date.now() - 365 * 86_400_000);
const p2 = (n) => String(n).padStart(2, "0");
const total = () => document.querySelector("main .tabela tfoot")?.textContent ?? "";
const antes = total();
await zerar("vendas_do_ano");
let t0 = performance.now();
preencher(await esperar(() => document.querySelector("main .relatorio-filtros .campo-data input"), "o campo da data"), `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()}`);
await esperar(() => respondeu("relatorios.vendas", t0) && total() !== antes && document.querySelector(LINHAS), "as vendas do ano");
figuras.vendas_do_ano = { ms: Math.round(performance.now() - t0), ...(await ler("vendas_do_ano")) };
await pausa(1000);
await zerar("excel");
t0 = performance.now();
(await esperar(() => botao("Excel"), "o botão Excel")).click();
await esperar(() => respondeu("sistema.exportarBinario", t0), "o livro gravado");
await pausa(300);
figuras.excel = { ms: Math.round(performance.now() - t0), ...(await ler("excel")) };

// The stock map scrolled down to row 50,000, then a few scroll steps there.
location.hash = "#/sobre";
await esperar(() => location.hash === "#/sobre" && !document.querySelector(LINHAS), "o ecrã Sobre");
await pausa(500);
t0 = performance.now();
location.hash = "#/stock";
await esperar(() => document.querySelector(LINHAS), "o mapa de stock");
figuras.stock_primeiras = { ms: Math.round(performance.now() - t0) };
const N = 50_000;
await zerar("stock_rolar");
t0 = performance.now();
const rolar = await (async () => {
  const tabela = document.querySelector("main tbody.tabela-janela")?.closest("table") ?? document.querySelector("main .tabela");
  let caixa = document.scrollingElement;
  for (let p = tabela.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if ((overflowY === "auto" || overflowY === "scroll") && p.scrollHeight > p.clientHeight) { caixa = p; break; }
  }
  const corpo = tabela.tBodies[0];
  const topo = () => (caixa === document.scrollingElement ? 0 : caixa.getBoundingClientRect().top);
  const altura = () => (caixa === document.scrollingElement ? innerHeight : caixa.clientHeight);
  const ultima = () => {
    let u = 0;
    for (let i = corpo.rows.length - 1; i >= 0 && i >= corpo.rows.length - 60; i--) u = Math.max(u, Number(corpo.rows[i].getAttribute("data-index") ?? -1) + 1);
    return u;
  };
  for (;;) {
    const el = corpo.querySelector(`tr[data-index="${N - 1}"]`);
    if (el) {
      const r = el.getBoundingClientRect();
      if (r.bottom > topo() && r.top < topo() + altura()) return { chegou: true, linha: N, caixa, altura: altura() };
      el.scrollIntoView({ block: "center" });
    } else if (ultima() < N && (parseFloat(corpo.style.getPropertyValue("--depois")) || 0) === 0) {
      tabela.scrollIntoView({ block: "end" });
    } else {
      // From a row drawn, as many rows' heights as it lies from the row sought: rows of
      // another height than the first (or than the list guessed for the rows never drawn)
      // bring the view nearer at each step instead of to the same wrong place.
      const aqui = corpo.querySelector("tr[data-index]");
      const h = aqui?.getBoundingClientRect().height || 30;
      const de = aqui ? aqui.getBoundingClientRect().top : tabela.getBoundingClientRect().top;
      const i = aqui ? Number(aqui.getAttribute("data-index")) : 0;
      caixa.scrollTop += de - topo() + (N - 1 - i) * h - altura() / 2;
    }
    if (performance.now() - t0 > LIMITE_MS) return { chegou: false, linha: ultima(), caixa, altura: altura() };
    await new Promise((ok) => requestAnimationFrame(() => ok()));
  }
})();
figuras.stock_rolar = { ms: Math.round(performance.now() - t0), chegou: rolar.chegou, linha: rolar.linha, ...(await ler("stock_rolar")) };
await pausa(500);
await zerar("stock_passos");
const quadros = (k) => new Promise((ok) => { const f = () => (--k > 0 ? requestAnimationFrame(f) : ok()); requestAnimationFrame(f); });
for (const passo of [1, 1, -1, -1, 1, -1]) {
  rolar.caixa.scrollTop += passo * rolar.altura * 0.8;
  await quadros(3);
}
await pausa(1000);  // a second at rest: the X-level probe's reactions to the last steps come within the stretch
figuras.stock_passos = await ler("stock_passos");

// Pieces abandoned: 100 uploads of one piece (a mebibyte of Base64) that no
// call ever names, and ten long answers (the whole stock map) whose pieces are
// never asked for. The window's resident memory before, with them kept (the
// bounds hold what stays), and once it has dropped them past their age and
// given their memory back.
const memoria = () => window.mercalo.invocar("teste.memoria", {});
const mib = (m) => Math.round(m.residente_kib / 1024);
const mensagem = (cmd, args) => window.webkit.messageHandlers.mercalo.postMessage({ cmd, args });
await pausa(1000);
const m0 = await memoria();
const umaPeca = new Uint8Array(3 << 18);
for (let i = 0; i < umaPeca.length; i++) umaPeca[i] = (i * 7919) >>> 3;
for (let i = 0; i < 100; i++) await window.mercalo.enviarBytes(umaPeca);
for (let i = 0; i < 10; i++) await mensagem("rpc", { method: "stock.listar", params: {} });
const m1 = await memoria();
t0 = performance.now();
let m2 = m1;
while (m2.entradas > 0 && performance.now() - t0 < LIMITE_MS) {
  await pausa(1000);
  m2 = await memoria();
}
const largadas = Math.round((performance.now() - t0) / 1000);
// The memory goes back on one of the window's call threads just after: the lowest of the next few seconds.
for (let i = 0; i < 10; i++) {
  await pausa(500);
  const m = await memoria();
  if (m.residente_kib < m2.residente_kib) m2 = m;
}
figuras.pecas_abandonadas = { antes: mib(m0), guardadas: mib(m1), entradas: m1.entradas, bytes: Math.round(m1.bytes / 1048576),
  depois: mib(m2), restam: m2.entradas, largadas_em: largadas };

// The stock list of 100,000 rows printed from the window's sheet, from the click to 8 s after
// the sheet is whole and its print asked for, while the printout is taken down. The sheet's own
// process prints it (here to a PDF file, with no dialog: some minutes for its 2,000 pages).
location.hash = "#/relatorios/stock?situacao=existencias";
await esperar(() => document.querySelectorAll(LINHAS).length > 1 && botao("Imprimir") && !botao("Imprimir").disabled, "a lista de stock");
await pausa(1000);
await zerar("impressao");
t0 = performance.now();
botao("Imprimir").click();
await esperar(() => pediu("impressao.imprimir", t0), "a impressão");
const msImpressao = Math.round(performance.now() - t0);
await pausa(8000);
figuras.impressao = { ms: msImpressao, folha: !!pediu("impressao.mensagem", t0),
  na_pagina: document.querySelectorAll("#print-area tr").length, ...(await ler("impressao")) };
return JSON.stringify(figuras);
