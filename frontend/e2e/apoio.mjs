// Shared steps of the end-to-end suites: the prerequisites, the loopback-only
// network namespace, the browser door's port file and the first-run wizard.
import { spawn, spawnSync } from "node:child_process";
import { createDecipheriv, pbkdf2Sync } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const CHROMIUM = process.env.MERCALO_CHROMIUM || "/usr/bin/chromium";
export const exe = process.env.MERCALO_EXECUTAVEL;
/** The tests' SQL runner (tests/ferramentas): it declares the program's own function, which lets a connection write the fiscal record. */
export const sqlTeste = process.env.MERCALO_SQL_TESTE;
export const artefactos = process.env.MERCALO_ARTEFACTOS || join(tmpdir(), "mercalo-e2e");

/** Leaves the run when chromium is missing (skipped) or the executable is not given. */
export function exigirPrerequisitos() {
  if (!existsSync(CHROMIUM)) {
    console.log(`Sem ${CHROMIUM}: o teste no browser foi saltado (scripts/instalar-dependencias.sh instala-o).`);
    process.exit(0);
  }
  if (!exe || !existsSync(exe)) {
    console.error("Indique o executável em MERCALO_EXECUTAVEL.");
    process.exit(2);
  }
  mkdirSync(artefactos, { recursive: true });
}

/** Re-enters the script once in a network namespace with loopback only; true when inside one. */
export function isolarRede(script) {
  const ISOLADA = "MERCALO_E2E_REDE_ISOLADA";
  if (!process.env[ISOLADA]) {
    const prova = spawnSync("unshare", ["-rn", "sh", "-c", "ip link set lo up"], { stdio: "ignore" });
    if (prova.status === 0) {
      const r = spawnSync(
        "unshare",
        ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, script],
        { stdio: "inherit", env: { ...process.env, [ISOLADA]: "1" } },
      );
      process.exit(r.status ?? 1);
    }
    process.env[ISOLADA] = "0";
  }
  return process.env[ISOLADA] === "1";
}

/** The browser door's port and token, once the executable has written them. */
export async function esperarPorta(dados) {
  const ficheiro = join(dados, "porta-janela.json");
  for (let i = 0; i < 1200; i++) {
    if (existsSync(ficheiro)) {
      try {
        return JSON.parse(readFileSync(ficheiro, "utf8"));
      } catch {
        /* being written */
      }
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("o mercalo não abriu a porta do browser");
}

/**
 * A new load of the page at `endereco`. From the same address a goto changes only
 * the fragment (the router lives there): the page stays as it was and learns of a
 * sign-out made behind its back only at its session watch, up to a minute later.
 */
export async function carregarDeNovo(pagina, endereco) {
  await pagina.goto("about:blank");
  await pagina.goto(endereco);
}

/** The first-run wizard, from its first step to the sign-in form. */
export async function passarAssistente(p) {
  await p.getByRole("heading", { name: "Bem-vindo ao Mercalo" }).waitFor();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Este campo é obrigatório").first().waitFor();
  await p.fill("#as-nome", "Loja Teste, Lda");
  await p.fill("#as-nif", "5417038461");
  await p.getByText("USD Dólar americano").click();
  await p.fill("#as-senha", "admin123");
  await p.fill("#as-confirmar", "admin123");
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Indique o câmbio do dia de Dólar americano (quantos kwanzas vale 1).").waitFor();
  await p.getByText("USD Dólar americano").click();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Confira antes de começar").waitFor();
  await p.getByRole("button", { name: "Concluir e começar" }).click();
  await p.getByText("Sistema configurado. Inicie sessão.").waitFor();
  await p.locator("#login").waitFor();
}

/** The window's commands, as a page of this computer sends them through the browser door. */
export function comandosDaPorta(base, token) {
  const pedir = (method, params) =>
    fetch(`${base}/janela/rpc`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, Origin: base },
      body: JSON.stringify({ method, params }),
    });
  return async (method, params = null) => {
    let r;
    try {
      r = await pedir(method, params);
    } catch (e) {
      // A kept-alive connection that the server closed while idle: the request never reached it.
      if (!["UND_ERR_SOCKET", "ECONNRESET"].includes(e?.cause?.code)) throw e;
      r = await pedir(method, params);
    }
    const corpo = await r.json();
    if (!r.ok) throw new Error(`${method}: ${corpo.erro}`);
    return corpo;
  };
}

/**
 * Debian's chromium and a context of the suites' size and language. With MERCALO_E2E_CPU_LENTA=N every
 * page runs N times slower (DevTools' CPU throttling), as on a slow machine: a test that races the page
 * shows it there.
 */
export async function abrirBrowser(chromium) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox", "--disable-gpu"] });
  const contexto = await browser.newContext({ viewport: { width: 1366, height: 820 }, locale: "pt-PT" });
  contexto.setDefaultTimeout(60_000); // a loaded machine with a sanitizer build is slow
  contexto.on("page", guardarTransferencias);
  const lenta = Number(process.env.MERCALO_E2E_CPU_LENTA || 0);
  if (lenta > 1)
    contexto.on("page", async (p) => (await contexto.newCDPSession(p)).send("Emulation.setCPUThrottlingRate", { rate: lenta }));
  return { browser, contexto };
}

/** Where the pages' downloads are kept under their suggested names (guardarTransferenciasEm). */
let pastaDasTransferencias = null;

/** From now on every page of abrirBrowser saves what it downloads into `pasta`, as a browser's downloads folder. */
export function guardarTransferenciasEm(pasta) {
  pastaDasTransferencias = pasta;
}

function guardarTransferencias(pagina) {
  pagina.on("download", async (d) => {
    if (!pastaDasTransferencias) return;
    // Whole or not at all: a reader waiting for the name never sees half a file.
    const final = join(pastaDasTransferencias, d.suggestedFilename());
    await d.saveAs(`${final}.crdownload`);
    renameSync(`${final}.crdownload`, final);
  });
}

/** Debian's chromium with one page whose script errors go to the log. */
export async function abrirPagina(chromium) {
  const { browser, contexto } = await abrirBrowser(chromium);
  const pagina = await contexto.newPage();
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  return { browser, contexto, pagina };
}

/** Replaces the system print dialog with a counter (`window.__impressoes`) in every page of `contexto`. */
export const contarImpressoes = (contexto) =>
  contexto.addInitScript(() => {
    window.__impressoes = 0;
    window.print = () => void window.__impressoes++;
  });

/**
 * A browser context of a device on the shop's network. It opens
 * http://<server's address>:<port>/, which is not a secure page and has no
 * WebCrypto (127.0.0.1 would be both): the page pairs and seals with its
 * script library, as a phone on the LAN does.
 */
export async function contextoDaRede(browser) {
  const contexto = await browser.newContext({ viewport: { width: 1366, height: 820 }, locale: "pt-PT" });
  contexto.setDefaultTimeout(60_000);
  await contexto.addInitScript(() => {
    Object.defineProperty(window, "isSecureContext", { get: () => false });
    Object.defineProperty(window.crypto, "subtle", { get: () => undefined });
  });
  return contexto;
}

/** A free port on loopback. */
export function portaLivre() {
  return new Promise((ok, falha) => {
    const s = createServer();
    s.once("error", falha);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

/**
 * Switches on the network server of the executable in `dados`, before it
 * starts: browsers allowed, network key `chave`, a free port (the server
 * listens on every interface, so only inside the loopback-only namespace).
 * Its address on loopback.
 */
export async function servidorDeRede(dados, chave) {
  const porta = await portaLivre();
  const rede = { modo: "servidor", porta, servidor: "", chave, sal: "", web: true };
  writeFileSync(join(dados, "rede.json"), JSON.stringify(rede, null, 2));
  return `http://127.0.0.1:${porta}`;
}

/** Pairs the page, already on the network server's address, as workstation `posto` with the network key. */
export async function emparelhar(p, chave, posto) {
  await p.fill("#chave-rede", chave);
  await p.fill("#posto", posto);
  await p.getByRole("button", { name: "Ligar" }).click();
}

/** The executable without its window, its data in `dados`, the browser door on a free port. */
export const iniciarMercalo = (dados) =>
  spawn(exe, ["--sem-janela", "--porta", "0"], {
    env: { ...process.env, MERCALO_DADOS: dados, ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ""}:detect_leaks=0` },
    stdio: ["ignore", "pipe", "inherit"],
  });
export const passo = (t) => console.log(`• ${t}`);

/**
 * Statements that write documents brought from another program, run as an import run leaves them:
 * the database takes imported documents only while a run is open.
 */
export const comoImportacao = (texto) => `INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento)
  VALUES (strftime('%Y-%m-%dT%H:%M:%S', 'now'), 'teste', '{}', 1, (SELECT IFNULL(MAX(id), 0) + 1 FROM documentos));
${texto.trim().replace(/;$/, "")};
UPDATE importacoes SET em_curso = 0, ultimo_documento = (SELECT IFNULL(MAX(id), 0) FROM documentos) WHERE em_curso = 1;`;

/**
 * A runner of SQL on the executable's database in `dados`, failing on any error: the tests' own tool, since
 * the fiscal record refuses writes from any other client (the sqlite3 shell among them). Rows come back as
 * sqlite3 prints them (columns joined by "|", one row a line).
 */
export const sqlDe = (dados) => (texto) => {
  if (!sqlTeste || !existsSync(sqlTeste)) falhar("Indique em MERCALO_SQL_TESTE o executável mercalo_sql_teste (tests/ferramentas).");
  const r = spawnSync(sqlTeste, [join(dados, "doruna.db")], { input: texto, encoding: "utf8" });
  if (r.status !== 0) throw new Error(`mercalo_sql_teste: ${r.stderr}`);
  return r.stdout.trim();
};

/** Signs a user in through the page's form and waits for the form to go. */
export async function entrarComo(p, login, senha) {
  await p.fill("#login", login);
  await p.fill("#senha", senha);
  await p.getByRole("button", { name: "Entrar", exact: true }).click();
  await p.locator("#login").waitFor({ state: "detached" });
}

/** Signs the administrator in through the page's form and waits for the menu. */
export async function entrarComoAdmin(p) {
  await entrarComo(p, "admin", "admin123");
  await p.getByRole("navigation", { name: "Menu" }).waitFor();
}

/** The end of a run: the browser closed, the executable stopped, its data removed. */
export async function terminar(browser, processo, dados) {
  await browser?.close().catch(() => {});
  processo.kill("SIGTERM");
  await new Promise((r) => processo.once("exit", r));
  rmSync(dados, { recursive: true, force: true });
}

/** Waits until no toast on the page says `texto` (a string, or a pattern): a notice left by an earlier
 *  press (they last some seconds) would otherwise stand for the next press's own. */
export const semAviso = (pagina, texto) =>
  pagina.waitForFunction(
    ({ t, p, f }) => ![...document.querySelectorAll(".toast span")].some((e) => (p ? new RegExp(p, f).test(e.textContent) : e.textContent === t)),
    texto instanceof RegExp ? { p: texto.source, f: texto.flags } : { t: texto },
    { polling: 100 }, // a toast lasts seconds: looking at every frame would keep the page drawing all along
  );

export const falhar = (m) => {
  throw new Error(m);
};

/** A failed run: its message, the page's toasts and a screenshot named `captura`. */
export async function relatarFalha(e, pagina, captura) {
  console.error("FALHOU:", e.message, e.cause?.code ?? e.cause?.message ?? "");
  console.error("avisos na página:", await pagina?.locator(".toast").allTextContents().catch(() => []));
  await pagina?.screenshot({ path: join(artefactos, captura) }).catch(() => {});
  process.exitCode = 1;
}

/** The browser door of the executable in `dados`: its address, token and command runner. */
export async function ligarAPorta(dados) {
  const { porta, token } = await esperarPorta(dados);
  const base = `http://127.0.0.1:${porta}`;
  return { base, token, rpc: comandosDaPorta(base, token) };
}

/** Waits until `cond` holds (polled every 100 ms, for a minute by default, as the locators wait), else fails with `msg`. */
export async function esperar(cond, msg, ms = 60_000) {
  const t0 = Date.now();
  while (Date.now() - t0 < ms) {
    if (await cond()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  falhar(msg);
}

/**
 * How many rows a long table holds, not only those in the page: it is
 * scrolled to its end (the page or its box, as a user does) until the last
 * row drawn is the list's last, and that row's place is read.
 */
export async function linhasDaLista(tabela) {
  const corpo = tabela.locator("tbody.tabela-janela");
  await esperar(async () => {
    await tabela.evaluate((t) => t.scrollIntoView({ block: "end" }));
    return (await corpo.evaluate((c) => c.style.getPropertyValue("--depois"))) === "0px";
  }, "o fim da lista não chegou à vista");
  return 1 + Number(await corpo.locator("tr").last().getAttribute("data-index"));
}

/** The row of a long table that holds `texto`: the page scrolled down from the table's top until it is drawn. */
export async function linhaDaLista(tabela, texto) {
  const linha = tabela.locator("tbody tr").filter({ hasText: texto });
  await tabela.evaluate((t) => t.scrollIntoView({ block: "start" }));
  await esperar(async () => (await linha.count()) > 0 || (await tabela.evaluate(() => void scrollBy(0, innerHeight / 2)), false),
    `a linha «${texto}» não apareceu na lista`);
  return linha;
}

/** A thermal printer on loopback: a TCP sink that keeps every connection's bytes. */
export async function impressoraTcp() {
  const recebidos = [];
  const servidor = createServer((s) => {
    const partes = [];
    s.on("data", (d) => partes.push(d));
    s.on("end", () => recebidos.push(Buffer.concat(partes)));
  });
  await new Promise((ok) => servidor.listen(0, "127.0.0.1", ok));
  return { porta: servidor.address().port, recebidos, fechar: () => servidor.close() };
}

/**
 * The opening of a run: prerequisites, the loopback-only namespace, a temporary
 * data folder `prefixo`… and the executable on it, with its SQL runner.
 */
export function comecarCorrida(script, prefixo) {
  exigirPrerequisitos();
  isolarRede(script);
  const dados = mkdtempSync(join(tmpdir(), prefixo));
  return { dados, processo: iniciarMercalo(dados), sql: sqlDe(dados) };
}

/** The browser door of `dados`, a browser and its first page, whose errors go to the log. */
export async function abrirPaginaNaPorta(chromium, dados) {
  const porta = await ligarAPorta(dados);
  return { ...porta, ...(await abrirPagina(chromium)) };
}

/**
 * Keeps in `chamadas` every call the page sends through the door as it leaves
 * (so a step that follows the page's answer finds it), with the dispatcher's
 * error filled in when the answer arrives (null when it answered).
 */
export function registarChamadas(pagina, chamadas) {
  const porPedido = new Map();
  pagina.on("request", (r) => {
    if (!r.url().endsWith("/janela/rpc")) return;
    const pedido = JSON.parse(r.postData() || "{}");
    const chamada = { metodo: pedido.method, params: pedido.params, erro: null, quando: Date.now() };
    porPedido.set(r, chamada);
    chamadas.push(chamada);
  });
  pagina.on("response", async (r) => {
    const chamada = porPedido.get(r.request());
    if (!chamada) return;
    porPedido.delete(r.request());
    // The door answers a refusal with an error status: an answer that went well is not fetched
    // from the browser (a long list's would be megabytes) only to find no error in it.
    if (!r.ok()) chamada.erro = (await r.json().catch(() => ({})))?.erro ?? null;
  });
}

/**
 * Holds the next call of `metodo` the page sends through the door until
 * `soltar()`, so a step can look at the screen while that call runs (its button
 * busy, a second press sending nothing). `chegou` resolves once it is held;
 * every other call passes. `soltar` lets it go and removes the hold.
 */
export async function segurarChamada(pagina, metodo) {
  let soltar;
  const solta = new Promise((r) => (soltar = r));
  let chegou;
  const chegada = new Promise((r) => (chegou = r));
  let segura = false;
  let seguiu = Promise.resolve();
  const rota = async (route) => {
    const pedido = JSON.parse(route.request().postData() || "{}");
    if (segura || pedido.method !== metodo) return route.continue();
    segura = true;
    seguiu = solta.then(() => route.continue());
    chegou();
    await seguiu;
  };
  await pagina.route("**/janela/rpc", rota);
  return {
    chegou: chegada,
    soltar: async () => {
      soltar();
      await seguiu;
      await pagina.unroute("**/janela/rpc", rota);
    },
  };
}

/** Opens one sealed message {n, c} of the network channel: AES-256-GCM, the label as associated data, the tag last. */
function abrirSelado(chave, { n, c }, rotulo) {
  const cifrado = Buffer.from(c, "base64");
  const d = createDecipheriv("aes-256-gcm", chave, Buffer.from(n, "base64"));
  d.setAAD(Buffer.from(rotulo));
  d.setAuthTag(cifrado.subarray(-16));
  return JSON.parse(Buffer.concat([d.update(cifrado.subarray(0, -16)), d.final()]).toString("utf8"));
}

/**
 * As registarChamadas, for a page paired over the network: each sealed POST
 * /rpc and its answer are opened with the channel key the page derives from
 * `chaveRede` and the server's salt. A message that does not open is kept
 * with that as its error.
 */
export function registarChamadasDaRede(pagina, chaveRede, chamadas) {
  let chave;
  pagina.on("response", async (r) => {
    const url = new URL(r.url());
    if (url.pathname !== "/rpc" || r.request().method() !== "POST") return;
    chave ??= fetch(`${url.origin}/rede/info`)
      .then((i) => i.json())
      .then(({ sal }) => pbkdf2Sync(chaveRede.trim(), `pelvoni-sard:${sal}`, 100_000, 32, "sha256"));
    try {
      const k = await chave;
      const pedido = abrirSelado(k, JSON.parse(r.request().postData()), "mercalo-rede-pedido-v2");
      const corpo = await r.json().catch(() => ({}));
      const resposta = typeof corpo.c === "string" ? abrirSelado(k, corpo, "mercalo-rede-resposta-v2") : { erro: corpo.erro ?? `HTTP ${r.status()}` };
      chamadas.push({ metodo: pedido.metodo, params: pedido.params, erro: resposta.ok ? null : (resposta.erro ?? null), quando: Date.now() });
    } catch (e) {
      chamadas.push({ metodo: null, params: null, erro: `pedido selado que não abre: ${e.message}`, quando: Date.now() });
    }
  });
}

/**
 * The answer to the next call of `metodo` the page sends (watch before the
 * step that sends it). A long list's call takes what the server takes on a
 * loaded machine, so this waits as long as the call runs (the run's own CTest
 * limit bounds it); the screen's drawing after the answer keeps the usual wait.
 */
export const respostaDe = (pagina, metodo) =>
  pagina.waitForResponse((r) => r.url().endsWith("/janela/rpc") && JSON.parse(r.request().postData() || "{}").method === metodo, { timeout: 0 });

/** Fails when the page is wider than its window. */
export async function semRolarDeLado(pagina, nome) {
  const [total, janela] = await pagina.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  if (total > janela) falhar(`${nome}: ${total} px de largura numa janela de ${janela}`);
}

/**
 * Fails when a button, a link drawn as a button, a table header or an element
 * matched by `mais` that is seen on screen (not the print area's, nor a closed
 * drawer's, hidden) lies outside the window's width: off to the side in a box
 * that scrolls sideways, or past the page's edge.
 */
export async function tudoNaLargura(pagina, nome, mais = "") {
  // A resize slides the menu drawer in or out: measure once nothing moves.
  await pagina.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
  const fora = await pagina.evaluate((extra) => {
    const largura = window.innerWidth;
    const seletor = `button, a.btn, th${extra ? `, ${extra}` : ""}`;
    return [...document.querySelectorAll(seletor)]
      .filter((el) => !el.closest("#print-area, .toasts") && el.getClientRects().length > 0
        && (el.checkVisibility?.({ visibilityProperty: true, opacityProperty: true }) ?? true))
      .map((el) => [el, el.getBoundingClientRect()])
      .filter(([, r]) => r.width > 0 && (r.left < -0.5 || r.right > largura + 0.5))
      .map(([el, r]) => `${el.tagName.toLowerCase()} «${(el.textContent || el.getAttribute("aria-label") || "").trim().slice(0, 40)}» de ${Math.round(r.left)} a ${Math.round(r.right)}`);
  }, mais);
  if (fora.length) falhar(`${nome}: fora da largura de ${pagina.viewportSize()?.width} px: ${fora.slice(0, 8).join("; ")}${fora.length > 8 ? ` (e mais ${fora.length - 8})` : ""}`);
}

/**
 * Watches the page's long tasks (the main thread busy without a break, 50 ms
 * or more); the answer reads them since the watch began: the longest, in
 * milliseconds, and the list of them ("120 ms a 3 400 ms", from the watch's start).
 */
export async function vigiarTarefasLongas(pagina) {
  await pagina.evaluate(() => {
    window.__tarefasLongas = [];
    window.__inicioDaVigia = performance.now();
    window.__vigiaTarefas?.disconnect();
    window.__vigiaTarefas = new PerformanceObserver((l) => window.__tarefasLongas.push(...l.getEntries()));
    window.__vigiaTarefas.observe({ type: "longtask" });
  });
  return () => pagina.evaluate(() => {
    window.__tarefasLongas.push(...window.__vigiaTarefas.takeRecords());
    const tarefas = window.__tarefasLongas.filter((e) => e.startTime >= window.__inicioDaVigia);
    return {
      maior: Math.round(Math.max(0, ...tarefas.map((e) => e.duration))),
      lista: tarefas.map((e) => `${Math.round(e.duration)} ms a ${Math.round(e.startTime - window.__inicioDaVigia)} ms`).join(", ") || "nenhuma",
    };
  });
}

/** As abrirPaginaNaPorta, at 1366×768, with the page's calls kept in `chamadas`. */
export async function abrirPaginaDaPorta(chromium, dados, chamadas) {
  const aberta = await abrirPaginaNaPorta(chromium, dados);
  await aberta.pagina.setViewportSize({ width: 1366, height: 768 });
  registarChamadas(aberta.pagina, chamadas);
  return aberta;
}

/**
 * A downloads folder of its own (outside the run's data, where the executable
 * refuses to export): the browser's downloads land there, the files the
 * executable writes in its "Mercalo" folder inside; the run's home folder is
 * its parent, so nothing reaches the real one. Call before the executable
 * starts and remove the folder at the end.
 */
export function pastaDeTransferencias() {
  const raiz = mkdtempSync(join(tmpdir(), "mercalo-transferencias-"));
  const pasta = join(raiz, "Transferencias");
  mkdirSync(join(raiz, "cfg"));
  mkdirSync(pasta);
  writeFileSync(join(raiz, "cfg", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${pasta}"\n`);
  process.env.XDG_CONFIG_HOME = join(raiz, "cfg");
  process.env.HOME = raiz;
  guardarTransferenciasEm(pasta);
  return { pasta, mercalo: join(pasta, "Mercalo"), remover: () => rmSync(raiz, { recursive: true, force: true }) };
}

/**
 * Two presses of `botao` before the page can answer the first: both land in
 * one task of the page. (A double click's second press waits for the page to
 * handle the first, and on a loaded machine the save could be answered and its
 * dialog gone by then: the press then fell on whatever lay beneath, such as
 * the button that opens the same dialog again.)
 */
export const premirDuasVezes = (botao) => botao.evaluate((b) => { b.click(); b.click(); });
