// End to end on going from screen to screen all day, against the real
// `mercalo` executable in Debian's chromium through the browser door, with
// 25,000 articles: Inventário opened three times, with "Sobre" and a forced
// garbage collection between visits, leaves the page's memory where the first
// visit left it (a closed screen keeps none of its list); and a screen opened
// after a deep scroll of the stock map starts at its top, while going back
// brings the stock map where it was left; and the price list of every
// article, printed, is read and printed in a frame of its own process, the
// page never holding its rows, and the frame goes afterwards.
//
// The run re-enters itself in a network namespace with loopback only.
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaDaPorta, comecarCorrida, entrarComoAdmin, esperar, falhar, passarAssistente, passo, relatarFalha, terminar,
} from "./apoio.mjs";

const { dados, processo, sql } = comecarCorrida(fileURLToPath(import.meta.url), "mercalo-visitas-");
const ARTIGOS = 25_000;
/** What a visit may add to the heap after collection, in MiB (one copy of the list is some 10 MiB). */
const FOLGA_MIB = 4;
let browser;
let pagina;
const chamadas = [];

try {
  const porta = await abrirPaginaDaPorta(chromium, dados, chamadas);
  ({ browser, pagina } = porta);
  const { base, token, rpc } = porta;

  passo(`assistente e ${ARTIGOS} artigos`);
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const taxa = (await rpc("tabelas")).taxas[0].id;
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ARTIGOS})
       INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) SELECT 'V' || i, 'Artigo de visita ' || printf('%05d', i), ${taxa}, i * 100 FROM n`);
  await rpc("auth.logout");
  await entrarComoAdmin(pagina);

  const ir = async (rota, titulo) => {
    await pagina.evaluate((r) => (location.hash = `#${r}`), rota);
    await pagina.getByRole("heading", { name: titulo, exact: true, level: 1 }).waitFor();
  };
  const cdp = await pagina.context().newCDPSession(pagina);
  // The page's JavaScript heap after a full collection, in MiB.
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize / 2 ** 20;
  };

  passo("inventário aberto três vezes, «Sobre» entre as visitas: a memória fica onde a primeira a deixou");
  const medidas = [];
  for (let visita = 1; visita <= 3; visita++) {
    await ir("/inventario", "Inventário");
    // Every page read: the whole list is in the page.
    await pagina.locator("tr.tabela-mais").getByText(`A mostrar 50 de ${ARTIGOS}…`).waitFor({ timeout: 300_000 });
    await ir("/sobre", "Sobre o Mercalo");
    medidas.push(await heap());
  }
  console.log(`  heap depois de cada visita (MiB): ${medidas.map((m) => m.toFixed(1)).join(" → ")}`);
  if (medidas[2] - medidas[0] > FOLGA_MIB)
    falhar(`o inventário fechado ficou na memória: ${medidas[0].toFixed(1)} → ${medidas[2].toFixed(1)} MiB em três visitas`);

  passo("depois de descer muito no mapa de stock, outro ecrã abre no topo; voltar atrás repõe o mapa onde estava");
  await ir("/stock", "Stock");
  await pagina.locator("main tbody tr").first().waitFor();
  const fundo = 5000;
  await esperar(async () => (await pagina.evaluate((y) => (scrollTo(0, y), scrollY), fundo)) === fundo, "o mapa de stock não desceu");
  await ir("/sobre", "Sobre o Mercalo");
  if ((await pagina.evaluate(() => scrollY)) !== 0) falhar(`«Sobre» abriu ${await pagina.evaluate(() => scrollY)} px abaixo do topo`);
  await pagina.goBack();
  await pagina.getByRole("heading", { name: "Stock", exact: true, level: 1 }).waitFor();
  // Where it was, give or take a row (the page keeps what is in view in place as rows come above it).
  await esperar(async () => Math.abs((await pagina.evaluate(() => scrollY)) - fundo) <= 50, `voltar atrás não repôs o mapa a ${fundo} px`);
  await ir("/relatorios", "Relatórios");
  if ((await pagina.evaluate(() => scrollY)) !== 0) falhar(`«Relatórios» abriu ${await pagina.evaluate(() => scrollY)} px abaixo do topo`);
  await ir("/stock", "Stock");
  await pagina.getByRole("button", { name: "Existência" }).waitFor();
  if ((await pagina.evaluate(() => scrollY)) !== 0) falhar("o mapa de stock aberto de novo não começou no topo");

  passo(`a lista de preços dos ${ARTIGOS} artigos impressa: lida e impressa na sua moldura, a página nunca tem as linhas, e a moldura sai depois`);
  // The frame's print is told to the page with the rows the frame printed; the page's own print and the most
  // rows its print area ever held are noted.
  await pagina.addInitScript(() => {
    if (window === window.top) return;
    window.print = () => parent.postMessage({ e2eImpressas: document.querySelectorAll("#print-area tbody tr").length,
      titulo: document.querySelector("#print-area h1")?.textContent }, "*");
  });
  await pagina.evaluate(() => {
    window.__daMoldura = null;
    window.__naPagina = { impressoes: 0, linhas: 0 };
    addEventListener("message", (e) => void (e.data?.e2eImpressas !== undefined && (window.__daMoldura = e.data)));
    window.print = () => void window.__naPagina.impressoes++;
    new MutationObserver(() => {
      window.__naPagina.linhas = Math.max(window.__naPagina.linhas, document.querySelectorAll("#print-area tbody tr").length);
    }).observe(document.body, { childList: true, subtree: true });
  });
  const activos = Number(sql("SELECT COUNT(*) FROM artigos WHERE ativo = 1"));
  await ir("/relatorios/stock?situacao=precos", "Relatórios de Stock");
  await pagina.locator("main tbody tr").first().waitFor();
  await pagina.getByRole("button", { name: "Imprimir", exact: true }).click();
  // The frame has a process of its own: the browser gives it a debugging session apart from the page's.
  let moldura;
  await esperar(() => (moldura = pagina.frames().find((f) => f.url().endsWith("/impressao.html"))), "a impressão não abriu a sua moldura");
  await pagina.context().newCDPSession(moldura).catch((e) => falhar(`a moldura da impressão corre no processo da página: ${e.message}`));
  if ((await pagina.locator("iframe.moldura-impressao").getAttribute("sandbox")) !== "allow-scripts allow-modals")
    falhar("a moldura da impressão não está isolada da página");
  await esperar(() => pagina.evaluate(() => window.__daMoldura), "a moldura não imprimiu");
  const impressa = await pagina.evaluate(() => window.__daMoldura);
  if (impressa.e2eImpressas !== activos || impressa.titulo !== "Lista de preços")
    falhar(`a moldura imprimiu ${impressa.e2eImpressas} linhas de ${activos}, com o título «${impressa.titulo}»`);
  const naPagina = await pagina.evaluate(() => window.__naPagina);
  if (naPagina.impressoes || naPagina.linhas) falhar(`a página imprimiu ${naPagina.impressoes} vezes e teve ${naPagina.linhas} linhas da impressão`);
  await esperar(() => pagina.evaluate(() => !document.querySelector("iframe.moldura-impressao, #print-area .folha-em-fatias")),
    "a moldura e a folha não saíram depois da impressão");
  console.log("Visitas de ponta a ponta: OK");
} catch (e) {
  await relatarFalha(e, pagina, "visitas-falha.png");
  console.error("últimas chamadas:", JSON.stringify(chamadas.slice(-4).map(({ metodo, erro }) => ({ metodo, erro }))));
} finally {
  await terminar(browser, processo, dados);
}
