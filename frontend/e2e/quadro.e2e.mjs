// End to end on the board of quotations and orders, against the real
// `mercalo` executable in Debian's chromium through the browser door: the four
// columns with their counts, sums and due-date badges, an imported card that
// cannot be dragged, an expired card dropped on "Facturadas" (warning, then the
// invoice with the card as origin), an open card dropped on "Anuladas" (the
// viewer with its cancel dialog), a card opening the viewer, the suppliers'
// board, the "Novo documento" menu of the document list, and the barcode
// scanner on the label screen.
//
// The run re-enters itself in a network namespace with loopback only.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPagina, artefactos, comoImportacao, entrarComoAdmin, exigirPrerequisitos, iniciarMercalo, isolarRede, passarAssistente, passo,
  falhar, ligarAPorta, relatarFalha, sqlDe, terminar,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const dados = mkdtempSync(join(tmpdir(), "mercalo-quadro-"));
const processo = iniciarMercalo(dados);
let browser;
let pagina;
const sql = sqlDe(dados);
const p2 = (n) => String(n).padStart(2, "0");
const dia = (d) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
const daqui = (dias) => dia(new Date(Date.now() + dias * 86_400_000));
const ddmmaaaa = (iso) => `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`;

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  ({ browser, pagina } = await abrirPagina(chromium));

  passo("assistente da primeira vez e documentos do quadro");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", codigo_barras: "5601234567894", descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  const emitir = async (tipo, extra = {}) => {
    const r = await rpc("documentos.emitir", { tipo, entidade_id: cliente, linhas: [{ artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 }], ...extra });
    return r.documento ?? r;
  };
  const aberta = await emitir("PP", { data_vencimento: daqui(20) });
  const expirada = await emitir("PP", { data_vencimento: daqui(0) });
  const ontem = daqui(-1);
  sql(`UPDATE documentos SET data_vencimento = '${ontem}' WHERE id = ${expirada.id}`);
  const facturada = await emitir("PP");
  const ft = await emitir("FT", { doc_origem_id: facturada.id });
  const anulada = await emitir("OR");
  await rpc("documentos.anular", { id: anulada.id, motivo: "Pedido em duplicado" });
  // A pro-forma brought from the former system.
  sql(comoImportacao(`INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, entidade_nome,
         entidade_nif, utilizador_id, armazem_id, estado, importado, total_liquido, total_iva, total_retencao, total)
       VALUES ('PP', 'H', 1, 'PP H/1', '${daqui(0)}', '${daqui(0)}T09:00:00', '${daqui(5)}', 'Cliente Antigo', '999999999', 1, 1, 'N', 1, 5000, 0, 0, 5000)`));
  await rpc("auth.logout");

  passo("entrada e quadro de clientes");
  await entrarComoAdmin(pagina);
  const abrirQuadro = async () => {
    await pagina.evaluate(() => (location.hash = "#/documentos/quadro?grupo=VENDAS"));
    await pagina.getByRole("heading", { name: "Propostas e encomendas de clientes" }).waitFor();
  };
  await abrirQuadro();
  const coluna = (nome) => pagina.getByRole("region", { name: nome, exact: true });
  const cartao = (numero) => pagina.locator(`[data-documento="${numero}"]`);
  await cartao(aberta.numero_doc).waitFor();
  const contagens = { "Em aberto": "2", Expiradas: "1", Facturadas: "1", Anuladas: "1" };
  for (const [nome, n] of Object.entries(contagens)) {
    const c = await coluna(nome).locator("[data-contagem]").textContent();
    if (c !== n) falhar(`coluna ${nome}: ${c} documentos em vez de ${n}`);
  }
  await coluna("Em aberto").locator("[data-soma]").getByText(/^\d[\d\u00a0]*,\d\d Kz$/).waitFor();
  await cartao(aberta.numero_doc).getByText("Válida mais 20 dias").waitFor();
  await cartao("PP H/1").getByText("Válida mais 5 dias").waitFor();
  await cartao("PP H/1").getByText("Histórico DORUNA").waitFor();
  await coluna("Expiradas").locator(`[data-documento="${expirada.numero_doc}"]`).getByText("Expirou há 1 dia").waitFor();
  await coluna("Facturadas").getByText(`→ ${ft.numero_doc}`).waitFor();
  await coluna("Anuladas").locator(`[data-documento="${anulada.numero_doc}"]`).waitFor();
  if ((await cartao("PP H/1").getAttribute("draggable")) !== "false") falhar("um documento importado pode ser arrastado");
  if ((await cartao(ft.numero_doc).count()) !== 0) falhar("a factura apareceu no quadro");
  await pagina.getByText("Fechados nos últimos").waitFor();

  passo("durante o arrasto: as colunas que não aceitam esbatem-se");
  await cartao(aberta.numero_doc).hover();
  await pagina.mouse.down();
  await coluna("Facturadas").hover();
  await coluna("Facturadas").hover({ position: { x: 20, y: 20 } });
  await pagina.locator(".quadro-coluna.esbatida").nth(1).waitFor();
  const esbatidas = await pagina.locator(".quadro-coluna.esbatida").evaluateAll((cs) => cs.map((c) => c.getAttribute("aria-label")));
  if (esbatidas.join("|") !== "Em aberto|Expiradas") falhar(`colunas esbatidas: ${esbatidas}`);
  await pagina.mouse.up();
  await pagina.locator(".quadro-coluna.esbatida").first().waitFor({ state: "detached" });
  if (!(await pagina.evaluate(() => location.hash)).startsWith("#/documentos/novo/FT?origem=")) falhar("largar não levou à factura");
  if (!(await pagina.evaluate(() => location.hash)).endsWith(`=${aberta.id}`)) falhar("a factura não tem a proforma como origem");
  await abrirQuadro();

  passo("cartão expirado largado em Facturadas: aviso e factura com origem");
  await cartao(expirada.numero_doc).dragTo(coluna("Facturadas"));
  await pagina.getByText(`${expirada.numero_doc} expirou a ${ddmmaaaa(ontem)}: confirme os preços antes de gravar.`).waitFor();
  await pagina.waitForFunction((id) => location.hash === `#/documentos/novo/FT?origem=${id}`, expirada.id);
  await abrirQuadro();

  passo("cartão em aberto largado em Anuladas: visualizador com o diálogo de anulação");
  await cartao(aberta.numero_doc).dragTo(coluna("Anuladas"));
  const anular = pagina.getByRole("dialog", { name: "Anular documento" });
  await anular.getByText("A anulação repõe o stock e fica registada na auditoria e no SAF-T. Para devoluções parciais use uma Nota de Crédito.").waitFor();
  await anular.getByLabel("Motivo").fill("Cliente desistiu");
  await anular.getByRole("button", { name: "Anular", exact: true }).click();
  await pagina.getByText("Documento anulado.").waitFor();
  const visualizador = pagina.getByRole("dialog", { name: new RegExp(`${aberta.numero_doc.replace(/[/]/g, "\\/")}$`) });
  await visualizador.getByText("Anulado: Cliente desistiu").waitFor();
  await visualizador.getByRole("button", { name: "Fechar" }).click();
  await coluna("Anuladas").locator(`[data-documento="${aberta.numero_doc}"]`).waitFor();
  await coluna("Em aberto").locator("[data-contagem]").getByText("1", { exact: true }).waitFor();

  passo("um clique abre o documento; o importado não tem Anular");
  await cartao("PP H/1").click();
  const historico = pagina.getByRole("dialog", { name: /PP H\/1$/ });
  await historico.getByText("Emitida").waitFor();
  if ((await historico.getByRole("button", { name: "Anular", exact: true }).count()) !== 0) falhar("o importado mostra Anular");
  await historico.getByRole("button", { name: "Fechar" }).click();
  await pagina.screenshot({ path: join(artefactos, "quadro-vendas.png") });

  passo("quadro de fornecedores");
  await pagina.getByRole("button", { name: "Fornecedores", exact: true }).click();
  await pagina.getByRole("heading", { name: "Encomendas a fornecedores" }).waitFor();
  await coluna("Convertidas em V/Factura").getByText("Sem documentos").waitFor();
  await coluna("Fora do prazo").waitFor();
  await pagina.getByRole("button", { name: "Nova encomenda" }).waitFor();
  await pagina.getByRole("button", { name: "Lista", exact: true }).click();
  await pagina.waitForFunction(() => location.hash === "#/documentos?grupo=COMPRAS");

  passo("lista de documentos: menu Novo documento");
  await pagina.evaluate(() => (location.hash = "#/documentos?grupo=VENDAS"));
  await pagina.getByRole("heading", { name: "Documentos Emitidos" }).waitFor();
  await pagina.getByRole("button", { name: "Novo documento" }).click();
  const menu = pagina.getByRole("menu");
  await menu.getByText("Vendas", { exact: true }).waitFor();
  await menu.getByRole("menuitem", { name: "Recibo de Cliente" }).waitFor();
  if ((await menu.getByRole("menuitem", { name: "V/Factura", exact: true }).count()) !== 0) falhar("o menu de vendas mostra compras");
  if ((await menu.getByRole("menuitem", { name: "Documentos Emitidos" }).count()) !== 0) falhar("o menu mostra uma lista");
  await menu.getByRole("menuitem", { name: "Factura Proforma" }).click();
  await pagina.waitForFunction(() => location.hash === "#/documentos/novo/PP");

  passo("etiquetas: leituras do leitor de códigos fora de qualquer campo");
  await pagina.evaluate(() => (location.hash = "#/etiquetas"));
  const titulo = pagina.getByRole("heading", { name: "Etiquetas e Códigos de Barras" });
  await titulo.click();
  // A reader types a whole code within milliseconds and ends with Enter: the keys are sent in one go,
  // so that a loaded machine cannot stretch the gaps between them.
  const ler = (c) =>
    pagina.evaluate((texto) => {
      for (const key of [...texto, "Enter"]) document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    }, c);
  await ler("5601234567894");
  await pagina.getByRole("button", { name: "Imprimir 1 etiqueta", exact: true }).waitFor();
  await pagina.getByRole("cell", { name: /Arroz Tio Lucas 1kg/ }).waitFor();
  await ler("5601234567894");
  await pagina.getByRole("button", { name: "Imprimir 2 etiquetas", exact: true }).waitFor();
  await ler("9999999999994");
  await pagina.getByText("Nenhum artigo com o código 9999999999994.").waitFor();
  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  await relatarFalha(e, pagina, "quadro-falha.png");
} finally {
  await terminar(browser, processo, dados);
}
