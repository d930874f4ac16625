// End to end at the till as a cashier works it, from the keyboard and on real
// till screens, against the real `mercalo` executable in Debian's chromium
// through the browser door: the opening cash from the keyboard, a scanned code,
// F3 2 Enter and the arrows, a reload that keeps the sale, the payment dialog
// at 1366×768, 1024×680 and 800×600 with its change and issue button in view,
// "Novo cliente" from the keyboard with a wrong and a right NIF, a sale whose
// answer is lost (issued once, under the sale's key), the receipt preview, the
// suspended list and the till's close opening on their first field.
//
// Screenshots of the payment dialog at each size and of the receipt preview go
// to MERCALO_ARTEFACTOS. The run re-enters itself in a network namespace with
// loopback only.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPagina, artefactos, entrarComoAdmin, exigirPrerequisitos, iniciarMercalo, isolarRede, passarAssistente, passo,
  falhar, ligarAPorta, relatarFalha, sqlDe, terminar,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const EAN = "5601234567894";
const dados = mkdtempSync(join(tmpdir(), "mercalo-pos-ecra-"));
const processo = iniciarMercalo(dados);
const sql = sqlDe(dados);
let browser;
let pagina;

const TAMANHOS = [[1366, 768], [1024, 680], [800, 600]];

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  ({ browser, pagina } = await abrirPagina(chromium));
  // The page's calls, as the server receives them.
  const pedidos = [];
  pagina.on("request", (r) => {
    if (!r.url().endsWith("/janela/rpc")) return;
    try {
      pedidos.push(JSON.parse(r.postData() ?? "{}"));
    } catch {
      /* not JSON */
    }
  });
  const pedidosDe = (metodo) => pedidos.filter((p) => p.method === metodo);

  passo("assistente, artigos, uma moeda estrangeira no POS");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", codigo_barras: EAN, descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  await rpc("artigos.guardar", { referencia: "OLEO5", descricao: "Óleo Fula 5L", taxa_iva_id: taxa.id, preco1: 250_000, permite_negativo: true });
  await rpc("moedas.guardar", { codigo: "USD", descricao: "Dólar americano", simbolo: "US$", cambio: 900, pos: true });
  await rpc("posto.guardar", { id: t.posto_id, descricao: "Caixa 1", armazem_id: t.armazem_id ?? 1, opcoes: { formato: "ticket", vias: 1, mostrar_opcoes_impressao: true } });
  const modos = t.modos_pagamento.filter((m) => m.codigo !== "CS").length;
  if (modos < 3) falhar(`só ${modos} modos de pagamento`);

  await rpc("auth.logout");

  const focado = () => pagina.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  const codigoFocado = async (depois) => {
    for (let i = 0; i < 50 && (await focado()) !== "pos-codigo"; i++) await pagina.waitForTimeout(20);
    if ((await focado()) !== "pos-codigo") falhar(`depois de ${depois} o cursor está em ${await focado()}, não no código`);
  };
  const linhas = pagina.locator(".pos-linha");
  const selecionada = () => linhas.evaluateAll((ls) => ls.findIndex((l) => l.classList.contains("sel")));

  passo("abertura do caixa pelo teclado");
  await entrarComoAdmin(pagina);
  await pagina.evaluate(() => (location.hash = "#/pos"));
  const abertura = pagina.getByRole("dialog", { name: "Abertura de caixa" });
  await abertura.waitFor();
  await pagina.waitForFunction(() => document.activeElement?.id === "pos-fundo");
  await pagina.keyboard.type("5000");
  await pagina.keyboard.press("Enter");
  await pagina.getByText("Caixa aberto.").waitFor();
  await codigoFocado("abrir o caixa");

  passo("a mesma chave de venda enviada duas vezes a documentos.emitir dá um documento");
  const venda = { tipo: "FR", linhas: [{ artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 }], pagamentos: [{ modo: "NU", valor: 114_000 }], idempotencia: "venda-e2e-1" };
  const docsAntesDaChave = Number(sql("SELECT COUNT(*) FROM documentos"));
  const [a, b] = [await rpc("documentos.emitir", venda), await rpc("documentos.emitir", venda)];
  if (a.documento.id !== b.documento.id) falhar("a mesma chave deu dois documentos");
  if (Number(sql("SELECT COUNT(*) FROM documentos")) !== docsAntesDaChave + 1) falhar("a mesma chave emitiu mais de um documento");

  passo("ler, F3, 2, Enter e as setas movem a linha");
  await pagina.keyboard.type(EAN, { delay: 5 });
  await pagina.keyboard.press("Enter");
  await linhas.first().waitFor();
  await pagina.keyboard.type("OLEO5");
  await pagina.keyboard.press("Enter");
  await linhas.nth(1).waitFor();
  await pagina.keyboard.press("F3");
  const teclado = pagina.getByRole("dialog", { name: "Quantidade" });
  await teclado.waitFor();
  await pagina.keyboard.type("2");
  await pagina.keyboard.press("Enter");
  await teclado.waitFor({ state: "detached" });
  await linhas.nth(1).locator("[data-quantidade]").getByText("2", { exact: true }).waitFor();
  await codigoFocado("o teclado da quantidade");
  if ((await selecionada()) !== 1) falhar("a linha seleccionada não é a última");
  await pagina.keyboard.press("ArrowUp");
  await pagina.waitForFunction(() => document.querySelectorAll(".pos-linha")[0]?.classList.contains("sel"));
  await pagina.keyboard.press("ArrowDown");
  await pagina.waitForFunction(() => document.querySelectorAll(".pos-linha")[1]?.classList.contains("sel"));
  // 1 140,00 + 2 × 2 850,00 = 6 840,00 Kz.
  await pagina.locator("[data-total-venda]").getByText("6\u00a0840,00 Kz").waitFor();

  passo("ícones desenhados: apagar a linha e editar o cliente na barra do cliente");
  if (!(await linhas.first().getByTitle("Apagar esta linha").locator("svg").count())) falhar("o ícone de apagar não é desenhado");
  if (!(await pagina.locator(".pos-cliente").getByTitle("Novo cliente (F5)").locator("svg").count())) falhar("o ícone de editar não está na barra do cliente");

  passo("recarregar o separador volta à mesma venda");
  await pagina.reload();
  await pagina.getByText("Recuperada a venda que estava em curso (2 linha(s)).").waitFor();
  await linhas.nth(1).locator("[data-quantidade]").getByText("2", { exact: true }).waitFor();
  await pagina.locator("[data-total-venda]").getByText("6\u00a0840,00 Kz").waitFor();
  if (await pagina.getByText("Ligue este aparelho ao servidor da loja com a").count()) falhar("o recarregamento pediu a ligação");
  await pagina.locator(".toast").filter({ hasText: "Recuperada a venda" }).getByRole("button", { name: "Fechar" }).click();
  await codigoFocado("fechar um aviso");
  const ondeFicou = await pagina.evaluate((tk) => {
    const em = (a) => Object.keys(a).some((k) => a.getItem(k)?.includes(tk));
    return { sessao: em(sessionStorage), local: em(localStorage), endereco: location.href.includes(tk) };
  }, token);
  if (!ondeFicou.sessao || ondeFicou.local || ondeFicou.endereco) falhar(`o token da porta ficou em ${JSON.stringify(ondeFicou)}`);

  passo("pagamento em 1366×768, 1024×680 e 800×600: troco e emitir à vista");
  const pag = pagina.getByRole("dialog", { name: "Pagamento" });
  for (const [largura, altura] of TAMANHOS) {
    await pagina.setViewportSize({ width: largura, height: altura });
    await pagina.keyboard.press("F12");
    await pag.waitFor();
    await pag.getByText("Consumidor Final · NIF 999999999").waitFor();
    if ((await pag.locator(".pos-pag-modos input").count()) < 3) falhar("menos de três modos de pagamento no diálogo");
    await pag.getByText("Noutra moeda (troco em Kz)").waitFor();
    for (const [nome, alvo] of [["Troco", pag.locator("[data-troco]")], ["Emitir", pag.getByRole("button", { name: "Emitir Factura/Recibo" })]]) {
      const c = await alvo.boundingBox();
      if (!c || c.x < 0 || c.y < 0 || c.x + c.width > largura || c.y + c.height > altura)
        falhar(`${largura}×${altura}: «${nome}» fora do ecrã (${JSON.stringify(c)})`);
    }
    await pagina.screenshot({ path: join(artefactos, `pos-pagamento-${largura}x${altura}.png`) });
    await pagina.keyboard.press("Escape");
    await pag.waitFor({ state: "detached" });
    await codigoFocado(`fechar o pagamento em ${largura}×${altura}`);
  }

  passo("F5: nome, Tab, NIF errado mostra a dica e nada se envia; NIF certo e Enter criam o cliente");
  await pagina.keyboard.press("F5");
  const novo = pagina.getByRole("dialog", { name: "Novo cliente" });
  await novo.waitFor();
  await pagina.waitForFunction(() => document.activeElement?.id === "cl-nome");
  await pagina.keyboard.type("Maria Kiala");
  await pagina.keyboard.press("Tab");
  await pagina.keyboard.type("12345");
  await novo.getByText("10 algarismos ou n.º do BI (ex.: 001234567LA041)").waitFor();
  const guardarAntes = pedidosDe("entidades.guardar").length;
  await pagina.keyboard.press("Enter");
  await pagina.waitForTimeout(300);
  if (pedidosDe("entidades.guardar").length !== guardarAntes) falhar("um NIF errado foi enviado");
  await pagina.keyboard.press("Control+a");
  await pagina.keyboard.type("004567890LA042");
  await pagina.keyboard.press("Enter");
  await novo.waitFor({ state: "detached" });
  await pagina.locator(".pos-cliente").getByText("Maria Kiala").waitFor();
  await codigoFocado("criar o cliente");

  passo("a resposta da venda perde-se: a caixa repete com a mesma chave e há um só documento");
  let cortadas = 0;
  await pagina.route("**/janela/rpc", async (rota) => {
    const p = JSON.parse(rota.request().postData() ?? "{}");
    if (p.method !== "documentos.emitir" || cortadas > 0) return rota.continue();
    cortadas++;
    await rota.fetch(); // the server issues and commits; its answer never reaches the page
    await rota.abort("connectionreset");
  });
  const docsAntes = Number(sql("SELECT COUNT(*) FROM documentos"));
  await pagina.keyboard.press("F12");
  await pag.waitFor();
  await pag.getByText("Maria Kiala · NIF 004567890LA042").waitFor();
  await pagina.keyboard.press("Enter");
  const toast = pagina.locator(".toast span").filter({ hasText: /^FR .+ emitido\.$/ });
  await toast.waitFor();
  // The notice never sits over a control in use: the sale's (Pagar, the total, the tool bar, the header),
  // or, once the document's viewer opens over the sale, the viewer's.
  const tapados = await pagina.evaluate(() => {
    const avisos = [...document.querySelectorAll(".toast")].map((t) => t.getBoundingClientRect());
    const cruza = (a, c) => a.left < c.right && c.left < a.right && a.top < c.bottom && c.top < a.bottom;
    const emUso = document.querySelector(".camada")
      ? ".camada button, .camada a, .camada input, .camada select"
      : ".pos-cab button, .pos-cab a, .pos-venda button, .pos-ferramentas button";
    return [...document.querySelectorAll(emUso)]
      .filter((b) => b.getBoundingClientRect().width > 0 && avisos.some((a) => cruza(a, b.getBoundingClientRect())))
      .map((b) => (b.innerText || b.title).trim());
  });
  if (tapados.length) falhar(`o aviso da venda tapa: ${tapados.join(", ")}`);
  const emissoes = pedidosDe("documentos.emitir");
  if (cortadas !== 1 || emissoes.length !== 2) falhar(`${emissoes.length} pedidos de emissão, ${cortadas} cortados`);
  const chave = emissoes[0].params.idempotencia;
  if (!chave || emissoes[1].params.idempotencia !== chave) falhar("a repetição não levou a mesma chave da venda");
  if (Number(sql("SELECT COUNT(*) FROM documentos")) !== docsAntes + 1) falhar("a venda ficou emitida duas vezes");
  if (sql(`SELECT COUNT(*) FROM api_idempotencia WHERE chave_id = 0 AND idem = '${chave}'`) !== "1") falhar("a chave da venda não ficou com o documento");
  await pagina.unroute("**/janela/rpc");

  passo("o talão de 80 mm na pré-visualização: cabeçalhos sem se sobreporem, Imprimir à vista");
  const vis = pagina.getByRole("dialog", { name: /^Factura\/Recibo FR / });
  await vis.waitFor();
  const cab = vis.locator(".grelha-talao.talao-cab");
  await cab.waitFor();
  const caixas = await cab.locator("span").evaluateAll((ss) =>
    ss.map((s) => {
      const r = document.createRange();
      r.selectNodeContents(s);
      const b = r.getBoundingClientRect();
      return { texto: s.textContent, esq: b.left, dir: b.right };
    }),
  );
  for (let i = 1; i < caixas.length; i++)
    if (caixas[i].esq < caixas[i - 1].dir - 0.5) falhar(`«${caixas[i - 1].texto}» e «${caixas[i].texto}» sobrepõem-se no talão`);
  for (const texto of ["P. Unit", "Desc.%", "Taxa%"]) if (!caixas.some((c) => c.texto === texto)) falhar(`falta «${texto}» no talão`);
  const imprimir = await vis.getByRole("button", { name: "Imprimir", exact: true }).boundingBox();
  if (!imprimir || imprimir.y + imprimir.height > 600) falhar(`«Imprimir» fora do ecrã (${JSON.stringify(imprimir)})`);
  // The whole receipt in one picture: a window tall enough for it.
  await pagina.setViewportSize({ width: 1024, height: 1400 });
  await vis.locator(".folha-previa .pagina-talao").screenshot({ path: join(artefactos, "pos-talao-80mm.png") });
  await pagina.setViewportSize({ width: 800, height: 600 });
  await pagina.keyboard.press("Escape");
  await vis.waitFor({ state: "detached" });
  await codigoFocado("fechar o visualizador");

  passo("suspensos e fecho do caixa abrem no primeiro campo");
  await pagina.keyboard.type("OLEO5");
  await pagina.keyboard.press("Enter");
  await linhas.first().waitFor();
  await pagina.keyboard.press("F10");
  await pagina.getByRole("dialog", { name: "Suspender documento" }).waitFor();
  await pagina.waitForFunction(() => document.activeElement?.id === "pos-pergunta");
  await pagina.keyboard.type("Mesa 4");
  await pagina.keyboard.press("Enter");
  await pagina.getByText("Documento suspenso.").waitFor();
  await pagina.keyboard.press("F11");
  const lista = pagina.getByRole("dialog", { name: "Documentos suspensos" });
  await lista.getByText("Mesa 4").waitFor();
  await pagina.waitForFunction(() => document.activeElement?.textContent === "Abrir");
  await pagina.keyboard.press("Enter");
  await linhas.first().getByText("Óleo Fula 5L").waitFor();
  await codigoFocado("abrir o suspenso");
  await pagina.getByTitle("Cancelar a venda em curso").click();
  await pagina.getByRole("link", { name: "Caixa", exact: true }).click();
  await pagina.getByRole("button", { name: "Fechar caixa" }).click();
  const fecho = pagina.getByRole("dialog", { name: "Fecho de caixa" });
  await fecho.waitFor();
  await pagina.waitForFunction(() => document.activeElement?.tagName === "INPUT" && !!document.activeElement.closest(".dialogo"));
  await pagina.keyboard.press("Escape");

  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  await relatarFalha(e, pagina, "pos-ecra-falha.png");
} finally {
  await terminar(browser, processo, dados);
}
