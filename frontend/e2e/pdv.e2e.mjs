// End to end at the point of sale, against the real `mercalo` executable in
// Debian's chromium through the browser door: open the till, sell "3*EAN" and
// a typed code with a promotion, pay cash with a quick-cash button and change,
// the document in the viewer with its printed layout and the tax authority's
// QR code (decoded here), the thermal receipt to a TCP sink on loopback,
// suspend and reopen, several open sales across a reload, the keyboard, a sale
// paid in dollars, an FT for an identified customer, the customer display page,
// then the close of the till with a count, and the search palette typed fast
// (the till's name after a search that lists articles, Enter at once) opening
// the till every time. With 100 000 articles the opening
// of the screen and a scanned code are timed and printed (not asserted).
//
// The run re-enters itself in a network namespace with loopback only
// (`unshare -rn`), so that nothing of the program reaches another host.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirBrowser, artefactos, contarImpressoes, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, impressoraTcp, iniciarMercalo, isolarRede,
  ligarAPorta, passarAssistente, passo, relatarFalha, sqlDe, terminar,
} from "./apoio.mjs";
import { lerQr, matrizDoSvg } from "./qr_leitor.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const EAN = "5601234567894";
const N_ARTIGOS = Number(process.env.MERCALO_E2E_ARTIGOS || 100_000);
const dados = mkdtempSync(join(tmpdir(), "mercalo-pdv-"));
const processo = iniciarMercalo(dados);
let browser;
let pagina;

// The thermal printer: a TCP sink on loopback that keeps every connection's bytes.
const impressora = await impressoraTcp();
const { recebidos } = impressora;
const sql = sqlDe(dados);


// Milliseconds, measured in the page, from the Enter key in the code field to one more sale line.
async function medirLeitura(p, texto) {
  const campo = p.getByPlaceholder("Ler código de barras ou pesquisar artigo…");
  await campo.fill(texto);
  const espera = p.evaluate(
    () =>
      new Promise((ok) => {
        const antes = document.querySelectorAll(".pos-linha").length;
        let t0 = 0;
        const tecla = (e) => e.key === "Enter" && (t0 = performance.now());
        window.addEventListener("keydown", tecla, true);
        const obs = new MutationObserver(() => {
          if (t0 && document.querySelectorAll(".pos-linha").length > antes) {
            obs.disconnect();
            window.removeEventListener("keydown", tecla, true);
            ok(Math.round(performance.now() - t0));
          }
        });
        obs.observe(document.body, { childList: true, subtree: true });
      }),
  );
  await campo.press("Enter");
  return espera;
}

try {
  const { base, token, rpc } = await ligarAPorta(dados);

  let contexto;
  ({ browser, contexto } = await abrirBrowser(chromium));
  // The system print dialog is replaced by a counter.
  await contarImpressoes(contexto);
  pagina = await contexto.newPage();
  // The point of sale opens the customer display in a tab of its own ("doruna-visor"); the
  // cashier's tab is brought back to the front, as the cashier would.
  const separadores = [];
  contexto.on("page", (p) => {
    separadores.push(p);
    pagina.bringToFront().catch(() => {});
  });
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  // Rows of articles the page receives, to show that it never loads the whole catalogue.
  let artigosRecebidos = 0;
  pagina.on("response", async (r) => {
    if (!r.url().endsWith("/janela/rpc")) return;
    if (r.status() >= 400) console.log(`  recusa: ${r.request().postData()?.slice(0, 300)} → ${await r.text().catch(() => "")}`);
    try {
      const pedido = JSON.parse(r.request().postData() ?? "{}");
      if (String(pedido.method).startsWith("artigos.")) {
        const c = await r.json();
        artigosRecebidos = Math.max(artigosRecebidos, Array.isArray(c) ? c.length : 1);
      }
    } catch {
      /* not JSON */
    }
  });

  passo("assistente da primeira vez e dados da loja");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);

  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", codigo_barras: EAN, descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  await rpc("artigos.guardar", { referencia: "OLEO5", descricao: "Óleo Fula 5L", taxa_iva_id: taxa.id, preco1: 250_000, permite_negativo: true });
  await rpc("promocoes.regraGuardar", { descricao: "Arroz 3+", tipo: "QUANTIDADE", artigo_id: arroz, quantidade_min: 3, desconto_pct: 10 });
  await rpc("moedas.guardar", { codigo: "USD", descricao: "Dólar americano", simbolo: "US$", cambio: 900, pos: true });
  await rpc("posto.guardar", {
    id: t.posto_id, descricao: "Caixa 1", armazem_id: t.armazem_id ?? 1,
    opcoes: { formato: "ticket", vias: 1, mostrar_opcoes_impressao: true, escpos: { ativo: true, ligacao: "rede", destino: `127.0.0.1:${impressora.porta}`, colunas: 42 }, visor: { modo: "ecra", mensagem2: "Bem-vindo!" } },
  });
  // Electronic invoicing on (its sender reaches only a closed loopback port), so documents carry the QR code.
  // The shop's series stand for series the tax authority assigned.
  for (const tipo of ["FR", "FT"]) await rpc("series.guardar", { tipo_codigo: tipo, serie: `${tipo}2026`, padrao: true });
  sql(`INSERT OR REPLACE INTO config (chave, valor) VALUES ('fe.ativo', '1'), ('fe.endereco', 'http://127.0.0.1:9');
       UPDATE series SET fe_agt = 1;`);
  const [taxaId] = [taxa.id];
  const t0Carga = Date.now();
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${N_ARTIGOS})
       INSERT INTO artigos (referencia, codigo_barras, descricao, taxa_iva_id, preco1, permite_negativo)
       SELECT 'REF' || i, '2' || printf('%011d', i), 'Artigo de teste ' || i, ${taxaId}, 1000 + i % 5000, 1 FROM n;`);
  console.log(`  ${N_ARTIGOS} artigos inseridos em ${Date.now() - t0Carga} ms`);
  // Round trips of the methods behind a reading and the grid, through the door (median of 5).
  const mediana = async (f) => {
    const ms = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      await f();
      ms.push(performance.now() - t0);
    }
    return Math.round(ms.sort((a, b) => a - b)[2]);
  };
  const msCodigo = await mediana(() => rpc("artigos.codigo", { codigo: "200000099999" }));
  const msGrelhaRpc = await mediana(() => rpc("artigos.listar", { q: "", limite: 120 }));
  const msPesquisa = await mediana(() => rpc("artigos.listar", { q: "teste 4242", limite: 120 }));
  await rpc("auth.logout");

  passo("entrada e abertura do caixa no POS");
  await entrarComoAdmin(pagina);
  const t0Pos = Date.now();
  await pagina.evaluate(() => (location.hash = "#/pos"));
  const abertura = pagina.getByRole("dialog", { name: "Abertura de caixa" });
  await abertura.waitFor();
  const msAbrirPos = Date.now() - t0Pos;
  await abertura.getByLabel("Valor inicial (Kz)").fill("5000,00");
  await abertura.getByRole("button", { name: "Abrir caixa" }).click();
  await pagina.getByText("Caixa aberto.").waitFor();
  await pagina.getByText(/Caixa aberto · \d+ vendas?/).waitFor();
  await pagina.locator(".pos-artigo").first().waitFor();
  const msGrelha = Date.now() - t0Pos;

  passo('venda: "3*EAN" e um código escrito, com promoção');
  const codigo = pagina.getByPlaceholder("Ler código de barras ou pesquisar artigo…");
  const msLeitura = await medirLeitura(pagina, `3*${EAN}`);
  if ((await pagina.locator("[data-quantidade]").first().textContent()) !== "3") falhar("3*EAN não deu 3 unidades");
  await codigo.fill("OLEO5");
  await codigo.press("Enter");
  await pagina.locator(".pos-linha").nth(1).waitFor();
  await pagina.locator(".pos-linha").first().getByText("Arroz 3+").waitFor(); // the rule's badge
  // 3 × 1 140,00 − 10 % = 3 078,00; óleo 2 850,00 → 5 928,00 Kz.
  await pagina.locator("[data-total-venda]").getByText("5\u00a0928,00 Kz").waitFor();

  passo("teclado: F3 quantidade, Delete, Alt+N, Alt+← / Alt+→");
  await pagina.locator(".pos-linha").nth(1).click();
  await pagina.keyboard.press("F3");
  const tecladoQ = pagina.getByRole("dialog", { name: "Quantidade" });
  await tecladoQ.getByLabel("Quantidade").fill("2");
  await tecladoQ.getByRole("button", { name: "Aplicar" }).click();
  await pagina.locator("[data-total-venda]").getByText("8\u00a0778,00 Kz").waitFor();
  await pagina.keyboard.press("F3");
  await pagina.getByRole("dialog", { name: "Quantidade" }).getByLabel("Quantidade").fill("1");
  await pagina.getByRole("dialog", { name: "Quantidade" }).getByRole("button", { name: "Aplicar" }).click();
  await pagina.locator("[data-total-venda]").getByText("5\u00a0928,00 Kz").waitFor();
  await pagina.keyboard.press("Alt+N");
  await pagina.getByTitle("Dar um nome a esta venda (mesa, cliente…)").getByText("Venda 2/2").waitFor();
  await codigo.fill("OLEO5");
  await codigo.press("Enter");
  await pagina.locator(".pos-linha").first().waitFor();
  await pagina.locator(".pos-totais").click();
  await pagina.keyboard.press("Delete");
  await pagina.getByText("Leia um código de barras ou toque num artigo.").waitFor();
  await codigo.fill("OLEO5");
  await codigo.press("Enter");
  await pagina.locator(".pos-linha").first().waitFor();

  passo("duas vendas abertas sobrevivem a um recarregamento");
  await pagina.goto(`${base}/#token=${token}`);
  await pagina.getByRole("navigation", { name: "Menu" }).waitFor();
  await pagina.evaluate(() => (location.hash = "#/pos"));
  await pagina.getByText("Recuperada a venda que estava em curso (1 linha(s)).").waitFor();
  await pagina.getByText("Há outra venda aberta à espera (‹ ›).").waitFor();
  await pagina.keyboard.press("Alt+ArrowLeft");
  await pagina.getByTitle("Dar um nome a esta venda (mesa, cliente…)").getByText("Venda 1/2").waitFor();
  await pagina.locator("[data-total-venda]").getByText("5\u00a0928,00 Kz").waitFor();

  passo("pagamento em numerário com botão rápido e troco");
  const impressoesAntes = await pagina.evaluate(() => window.__impressoes);
  await pagina.keyboard.press("F12");
  const pag = pagina.getByRole("dialog", { name: "Pagamento" });
  await pag.waitFor();
  const rapidos = await pag.getByRole("group", { name: "Numerário rápido" }).getByRole("button").allTextContents();
  if (rapidos[0] !== "5\u00a0928,00 Kz" || !rapidos.includes("10\u00a0000,00 Kz")) falhar(`botões rápidos: ${rapidos.join(" | ")}`);
  await pag.getByRole("button", { name: "10\u00a0000,00 Kz" }).click();
  await pag.locator("[data-troco]").getByText("4\u00a0072,00 Kz").waitFor();
  await pag.getByRole("button", { name: "Emitir Factura/Recibo" }).click();
  const toast = pagina.locator(".toast span").filter({ hasText: /^FR .+ emitido\.$/ });
  await toast.waitFor();
  const numeroDoc = (await toast.textContent()).replace(/ emitido\.$/, "");

  passo("o documento no visualizador, com o QR code da AGT");
  const vis = pagina.getByRole("dialog", { name: new RegExp(`${numeroDoc.replace(/[/]/g, "\\/")}$`) });
  await vis.waitFor();
  await vis.getByText("Impressão directa (ESC/POS)").waitFor();
  await vis.locator("[data-troco-doc]").getByText("4\u00a0072,00").waitFor();
  const rects = await vis.getByRole("img", { name: "QR code da AGT" }).locator("g rect").evaluateAll((rs) =>
    rs.map((r) => ({ x: Number(r.getAttribute("x")), y: Number(r.getAttribute("y")) })),
  );
  const lido = lerQr(matrizDoSvg(rects));
  const esperado = `https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=5417038461&document=${numeroDoc.replace(/ /g, "%20")}`;
  if (lido.texto !== esperado) falhar(`QR code: ${lido.texto}`);
  console.log(`  QR: versão ${lido.versao}, nível ${lido.nivel}, máscara ${lido.mascara} → ${lido.texto}`);
  await vis.getByText("Documento comunicado à AGT (facturação electrónica)").waitFor();
  await pagina.screenshot({ path: join(artefactos, "pdv-visualizador.png") });

  passo("talão na impressora térmica (TCP)");
  const antes = recebidos.length;
  await vis.getByRole("button", { name: "Imprimir na térmica" }).click();
  await pagina.getByText("Talão enviado à impressora térmica.").waitFor();
  await esperar(() => recebidos.length > antes, "a impressora não recebeu o talão");
  const talao = recebidos[recebidos.length - 1];
  if (talao[0] !== 0x1b || talao[1] !== 0x40) falhar("o talão não começa por ESC @");
  if (!talao.includes(Buffer.from(numeroDoc.split(" ").pop()))) falhar("o talão não traz o número do documento");
  if (!talao.includes(Buffer.from("consultar-fe?emissor=5417038461"))) falhar("o talão não traz o QR code da AGT");
  console.log(`  talão: ${talao.length} bytes`);

  passo("A4 pelo diálogo de impressão do sistema");
  await vis.getByRole("button", { name: "A4" }).click();
  await vis.getByText("Total do documento").waitFor();
  await vis.getByRole("button", { name: "Imprimir", exact: true }).click();
  await esperar(async () => (await pagina.evaluate(() => window.__impressoes)) > impressoesAntes, "a página não pediu a impressão");
  await pagina.locator("#print-area .pagina-a4").first().waitFor({ state: "attached" });
  await vis.getByRole("button", { name: "Fechar" }).click();

  passo("a outra venda: suspender e retomar");
  await pagina.getByTitle("Dar um nome a esta venda (mesa, cliente…)").getByText(/Venda 2\/2|Venda 1\/1/).waitFor();
  if (!(await pagina.locator(".pos-linha").count())) await pagina.keyboard.press("Alt+ArrowLeft");
  await pagina.locator(".pos-linha").first().waitFor();
  await pagina.keyboard.press("F10");
  const susp = pagina.getByRole("dialog", { name: "Suspender documento" });
  await susp.getByLabel("Identificação (cliente, mesa, observação)").fill("Mesa 4");
  await susp.getByRole("button", { name: "OK" }).click();
  await pagina.getByText("Documento suspenso.").waitFor();
  await pagina.getByText("Leia um código de barras ou toque num artigo.").waitFor();
  await pagina.keyboard.press("F11");
  const lista = pagina.getByRole("dialog", { name: "Documentos suspensos" });
  await lista.getByText("Mesa 4").waitFor();
  await lista.getByRole("button", { name: "Abrir" }).click();
  await pagina.locator(".pos-linha").first().getByText("Óleo Fula 5L").waitFor();

  passo("pagamento em dólares, troco em kwanzas");
  await pagina.keyboard.press("F12");
  await pag.waitFor();
  await pag.getByText("Noutra moeda (troco em Kz)").click(); // folded until needed
  await pag.getByRole("button", { name: "20", exact: true }).click();
  // 20 US$ × 900 = 18 000 Kz for 2 850 Kz: change 15 150 Kz.
  await pag.locator("[data-troco]").getByText("15\u00a0150,00 Kz").waitFor();
  await pag.getByRole("button", { name: "Emitir Factura/Recibo" }).click();
  await pagina.locator(".toast span").filter({ hasText: /^FR .+ emitido\.$/ }).nth(0).waitFor();
  const visUsd = pagina.getByRole("dialog", { name: /Factura\/Recibo/ });
  await visUsd.getByText(/Numerário USD 20,00 × 900,00/).waitFor();
  await visUsd.getByRole("button", { name: "Fechar" }).click();

  passo("FT para um cliente identificado");
  await codigo.fill(EAN);
  await codigo.press("Enter");
  await pagina.locator(".pos-linha").first().waitFor();
  await pagina.keyboard.press("F4");
  const cli = pagina.getByRole("dialog", { name: "Cliente" });
  await cli.getByRole("button", { name: "Novo" }).click();
  const novo = pagina.getByRole("dialog", { name: "Novo cliente" });
  await novo.getByLabel("Nome").fill("Maria Kiala");
  await novo.getByLabel("NIF").fill("004567890LA042");
  await novo.getByRole("button", { name: "Criar e seleccionar" }).click();
  await pagina.locator(".pos-cliente").getByText("Maria Kiala").waitFor();
  await pagina.keyboard.press("F12");
  await pag.getByRole("button", { name: "A crédito (FT)" }).click();
  await pag.getByText("O valor fica em dívida na conta corrente de Maria Kiala. Pode liquidar mais tarde com um Recibo.").waitFor();
  await pag.getByRole("button", { name: "Emitir Factura", exact: true }).click();
  await pagina.locator(".toast span").filter({ hasText: /^FT .+ emitido\.$/ }).waitFor();
  const visFt = pagina.getByRole("dialog", { name: /^Factura FT / });
  await visFt.getByText("Por pagar").waitFor();
  await visFt.getByText("Maria Kiala").first().waitFor();
  await visFt.getByRole("button", { name: "Fechar" }).click();

  passo("ecrã do cliente (página do próprio servidor, canal do browser)");
  if (!separadores.some((p) => p.url().endsWith("#/visor-cliente"))) falhar("o POS não abriu o ecrã do cliente num separador");
  const visor = await contexto.newPage();
  await visor.goto(`${base}/#/visor-cliente`);
  await visor.getByText("Bem-vindo!").waitFor();
  const msSegunda = await medirLeitura(pagina, EAN);
  await visor.locator(".visor-total").getByText("1\u00a0140,00 Kz").waitFor();
  await visor.getByText("Arroz Tio Lucas 1kg").waitFor();
  await visor.screenshot({ path: join(artefactos, "pdv-visor.png") });
  await visor.close();

  passo("teclado no ecrã: escrever um código e Adicionar");
  await pagina.getByTitle("Teclado no ecrã (terminais tácteis)").click();
  const tecladoEcra = pagina.getByRole("group", { name: "Teclado no ecrã" });
  for (const tecla of ["O", "L", "E", "O", "5"]) await tecladoEcra.getByRole("button", { name: tecla, exact: true }).click();
  if ((await codigo.inputValue()) !== "OLEO5") falhar(`o teclado no ecrã escreveu «${await codigo.inputValue()}»`);
  await tecladoEcra.getByRole("button", { name: "Adicionar" }).click();
  await pagina.locator(".pos-linha").nth(1).getByText("Óleo Fula 5L").waitFor();
  await tecladoEcra.getByRole("button", { name: "Fechar o teclado" }).click();
  await pagina.locator(".pos-linha").nth(1).getByTitle("Apagar esta linha").click();
  await pagina.locator(".pos-linha").nth(1).waitFor({ state: "detached" });

  passo("teclado: F2, F5, F6, F7, F8, F9, Ctrl+G, Alt+N, Alt+← e Alt+→");
  await pagina.locator(".pos-totais").click();
  await pagina.keyboard.press("F2");
  if (!(await codigo.evaluate((c) => c === document.activeElement))) falhar("F2 não pôs o cursor no código");
  const fecharDialogo = async (nome) => {
    const d = pagina.getByRole("dialog", { name: nome });
    await d.waitFor();
    await d.getByRole("button", { name: "Fechar" }).click();
    await d.waitFor({ state: "detached" });
  };
  for (const [tecla, nome] of [["F5", "Novo cliente"], ["F7", "Alterar preço (com IVA)"], ["F8", "Desconto global"], ["F9", "Descrição da linha"]]) {
    await pagina.keyboard.press(tecla);
    await fecharDialogo(nome);
  }
  await pagina.keyboard.press("F6");
  const descLinha = pagina.getByRole("dialog", { name: "Desconto de linha" });
  await descLinha.getByLabel("Desconto de linha").fill("5");
  await descLinha.getByRole("button", { name: "Aplicar" }).click();
  await pagina.locator(".pos-linha").first().getByText(/· −5%/).waitFor();
  const antesGaveta = recebidos.length;
  await pagina.keyboard.press("Control+g");
  await esperar(() => recebidos.length > antesGaveta, "Ctrl+G não abriu a gaveta");
  if (!recebidos[recebidos.length - 1].includes(Buffer.from([0x1b, 0x70]))) falhar("a gaveta não recebeu o impulso ESC p");
  const barraVenda = pagina.getByTitle("Dar um nome a esta venda (mesa, cliente…)");
  await pagina.keyboard.press("Alt+n");
  await barraVenda.getByText("Venda 2/2").waitFor();
  await codigo.fill("OLEO5");
  await codigo.press("Enter");
  await pagina.locator(".pos-linha").first().getByText("Óleo Fula 5L").waitFor();
  await pagina.keyboard.press("Alt+ArrowLeft");
  await barraVenda.getByText("Venda 1/2").waitFor();
  await pagina.locator(".pos-linha").first().getByText("Arroz Tio Lucas 1kg").waitFor();
  await pagina.keyboard.press("Alt+ArrowRight");
  await barraVenda.getByText("Venda 2/2").waitFor();
  await pagina.getByTitle("Cancelar a venda em curso").click();
  await pagina.getByText("1 venda continua aberta — use ‹ › para voltar.").waitFor();
  await pagina.keyboard.press("Alt+ArrowLeft");
  await pagina.locator(".pos-linha").first().getByText("Arroz Tio Lucas 1kg").waitFor();
  await pagina.getByTitle("Cancelar a venda em curso").click();
  await pagina.getByText("Leia um código de barras ou toque num artigo.").waitFor();

  passo("fecho do caixa com contagem");
  await pagina.getByRole("link", { name: "Caixa", exact: true }).click();
  await pagina.getByRole("heading", { name: "Caixa", exact: true }).waitFor();
  await pagina.getByRole("button", { name: "Fechar caixa" }).click();
  const fecho = pagina.getByRole("dialog", { name: "Fecho de caixa" });
  await fecho.getByLabel("5000 Kz").fill("2");
  await fecho.getByLabel("2000 Kz").fill("1");
  await fecho.locator("[data-contado]").getByText("12\u00a0000,00 Kz").waitFor();
  await fecho.getByRole("button", { name: "Finalizar fecho" }).click();
  await pagina.getByText(/Caixa fechado \(Z n\.º \d+\)\./).waitFor();
  const rel = pagina.getByRole("dialog", { name: "Relatório de fecho" });
  await rel.getByText(/FECHO DE CAIXA \(Z\) Nº/).waitFor();
  await rel.getByText("Contagem do numerário").waitFor();
  await pagina.screenshot({ path: join(artefactos, "pdv-fecho.png") });
  const estado = await rpc("caixa.estado");
  if (estado !== null) falhar("o caixa continua aberto");

  passo("a paleta escrita depressa abre o caixa, depois de uma pesquisa que lista artigos (10 vezes)");
  for (let i = 1; i <= 10; i++) {
    await pagina.evaluate(() => (location.hash = "#/"));
    await pagina.getByRole("navigation", { name: "Menu" }).waitFor();
    await pagina.keyboard.press("Control+k");
    await esperar(() => pagina.evaluate(() => !!document.activeElement?.closest(".paleta")), "a paleta não ficou com o foco");
    // A text searched for the first time: its articles come from the server.
    await pagina.keyboard.type(`teste ${i}`);
    await pagina.locator(".paleta-lista h4", { hasText: "Artigos" }).waitFor();
    // The till's name as a quick cashier or a scanner types it, Enter at once.
    await pagina.keyboard.press("Control+a");
    await pagina.keyboard.type("Abrir o POS", { delay: 12 });
    await pagina.keyboard.press("Enter");
    await esperar(() => pagina.evaluate(() => !document.querySelector(".paleta")), `${i}.ª vez: Enter não fechou a paleta`);
    const onde = await pagina.evaluate(() => location.hash);
    if (onde !== "#/pos") falhar(`${i}.ª vez: Enter na paleta abriu ${onde}, não o caixa`);
  }

  console.log(
    `  desempenho com ${N_ARTIGOS} artigos: POS utilizável ${msAbrirPos} ms depois de abrir (grelha pintada a ${msGrelha} ms; alvo 1500 ms); ` +
      `código lido e linha junta em ${msLeitura} ms na primeira leitura e ${msSegunda} ms mais tarde (alvo 100 ms); ` +
      `no máximo ${artigosRecebidos} artigos recebidos numa resposta; pedidos pela porta (mediana): artigos.codigo ${msCodigo} ms, ` +
      `grelha ${msGrelhaRpc} ms, pesquisa ${msPesquisa} ms`,
  );
  if (artigosRecebidos > 120) falhar(`a página recebeu ${artigosRecebidos} artigos de uma vez`);
  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  await relatarFalha(e, pagina, "pdv-falha.png");
} finally {
  impressora.fechar();
  await terminar(browser, processo, dados);
}
