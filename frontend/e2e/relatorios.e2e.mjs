// End to end on the report screens, against the real `mercalo` executable in
// Debian's chromium through the browser door: the sales report's columns and
// spreadsheet, the IRT group C rate, the SAF-T menu (purchases with unsigned
// supplier documents, public entities, the inventory file), the price list
// and expiring batches, the stock reports following the menu's "Lista de
// Preços" and "Previsão de Venda" while open (and their spreadsheet), batch tracing, the electronic-invoicing page against
// a fake of the tax authority's service on 127.0.0.1, the certification tab's
// chain check after a protection trigger is dropped, and every call the page
// sent known to the dispatcher. The long lists (5 000 imported sales by article
// and by document, 5 000 articles in the price list, a full list of submissions)
// are drawn 200 rows at a time while their totals, spreadsheets and printed
// pages keep every row; with the SAF-T's and the submission's call held at the
// door their buttons are busy and a second press sends nothing.
// Generated files land in the downloads folder
// of the run, where their names and rows are checked. A browser paired over
// the local network then receives the inventory spreadsheet and a SAF-T file
// as downloads of its own, the SAF-T one fetched with `ficheiros.descarregar`.
//
// The run re-enters itself in a network namespace with loopback only; where
// that is refused the network browser's step is skipped.
import { generateKeyPairSync } from "node:crypto";
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaDaPorta, artefactos, comoImportacao, contextoDaRede, emparelhar, entrarComoAdmin, esperar, exigirPrerequisitos, falhar,
  iniciarMercalo, isolarRede, passarAssistente, passo, pastaDeTransferencias, registarChamadasDaRede, relatarFalha,
  segurarChamada, semAviso, semRolarDeLado, servidorDeRede, sqlDe, terminar, linhasDaLista, linhaDaLista,
} from "./apoio.mjs";

exigirPrerequisitos();
const comRede = isolarRede(fileURLToPath(import.meta.url));
if (!comRede) console.log("Sem espaço de rede isolado (unshare -rn): o passo do browser na rede local foi saltado.");

const dados = mkdtempSync(join(tmpdir(), "mercalo-relatorios-"));
const CHAVE_REDE = "chave-da-loja-relatorios";
const baseRede = comRede ? await servidorDeRede(dados, CHAVE_REDE) : null;
const { pasta: transferencias, mercalo: pastaMercalo, remover: removerTransferencias } = pastaDeTransferencias();

// The tax authority's electronic-invoicing service: every request is kept; a series is assigned as <type><year>X1.
const pedidosAgt = [];
const agt = createServer((pedido, resposta) => {
  const corpo = [];
  pedido.on("data", (d) => corpo.push(d));
  pedido.on("end", () => {
    const c = JSON.parse(Buffer.concat(corpo).toString() || "{}");
    const operacao = pedido.url.slice(pedido.url.lastIndexOf("/") + 1);
    pedidosAgt.push({ operacao, corpo: c });
    const r = operacao === "solicitarSerie" ? { seriesFEResult: { seriesCode: `${c.documentType}${c.seriesYear}X1`, seriesStatus: "A" } }
      : operacao === "registarFactura" ? { requestID: "R1" }
      : operacao === "listarSeries" ? { seriesInfo: [{ seriesCode: "FR2026X1", documentType: "FR", seriesYear: 2026, seriesStatus: "U" }] }
      : { resultCode: 0, documentStatusList: [] };
    resposta.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(r));
  });
});
await new Promise((ok) => agt.listen(0, "127.0.0.1", ok));

const processo = iniciarMercalo(dados);
const sql = sqlDe(dados);
let browser;
let pagina;
const chamadas = [];
const chamadasRede = [];
const RECUSAS = /^(Método desconhecido|Parâmetros inválidos)/;
const pem = () => generateKeyPairSync("rsa", { modulusLength: 2048, privateKeyEncoding: { type: "pkcs8", format: "pem" }, publicKeyEncoding: { type: "spki", format: "pem" } }).privateKey;

const MUITAS = 5000;
const p2 = (n) => String(n).padStart(2, "0");
const dia = (d) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
const daqui = (dias) => dia(new Date(Date.now() + dias * 86_400_000));
/** The file of that name in the downloads folder, once written. */
async function ficheiro(nome) {
  const f = join(transferencias, nome);
  await esperar(() => existsSync(f), `${nome} não chegou às transferências (há: ${readdirSync(transferencias).join(", ")})`);
  return f;
}
/** The rows of a spreadsheet's first sheet as the texts and numbers of their cells (the file is a stored zip). */
function linhasXlsx(f) {
  const texto = readFileSync(f).toString("utf8");
  const folha = texto.slice(texto.indexOf("<sheetData>"), texto.indexOf("</sheetData>"));
  return [...folha.matchAll(/<row [^>]*>(.*?)<\/row>/g)].map((m) =>
    [...m[1].matchAll(/<c r="([A-Z]+)\d+"[^>]*>(?:<is><t[^>]*>(.*?)<\/t><\/is>|<v>(.*?)<\/v>)?<\/c>/g)].map((c) => ({ col: c[1], v: c[2] ?? c[3] ?? "" })));
}

try {
  const porta = await abrirPaginaDaPorta(chromium, dados, chamadas);
  ({ browser, pagina } = porta);
  const { base, token, rpc } = porta;
  const chamadasDe = (m) => chamadas.filter((c) => c.metodo === m);
  const captura = (nome) => pagina.screenshot({ path: join(artefactos, `relatorios-${nome}.png`), fullPage: true });
  const toast = (texto) => pagina.locator(".toast").getByText(texto, { exact: true }).first().waitFor();
  const ir = async (rota, titulo, p = pagina) => {
    await p.evaluate((r) => (location.hash = `#${r}`), rota);
    await p.getByRole("heading", { name: titulo, exact: true }).waitFor();
  };
  /** The last row of a cut grouping, once it reads "Restantes (<n> linhas)". */
  const restantes = (tabela, n) => tabela.locator("tr.tabela-resto")
    .filter({ hasText: new RegExp(`^Restantes \\(${String(n).replace(/\B(?=(\d{3})+(?!\d))/g, "\\s")} linhas\\)`) }).waitFor();
  /** The rows of the printed table when `botao` asks for the print dialog (the dialog replaced by a count). */
  const linhasImpressas = async (botao) => {
    await pagina.evaluate(() => {
      delete window.__impressas;
      window.print = () => (window.__impressas = document.querySelectorAll("#print-area tbody tr").length);
    });
    await botao.click();
    await esperar(() => pagina.evaluate(() => window.__impressas !== undefined), "a página não pediu a impressão");
    return pagina.evaluate(() => window.__impressas);
  };
  /** The figure in cêntimos of a money text ("12 502 500,00 Kz"). */
  const centimos = (texto) => Number(texto.replace(/\D/g, ""));

  passo("assistente, artigos, uma venda, duas compras sem assinatura e dois lotes");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const artigo = async (referencia, descricao, extra = {}) =>
    (await rpc("artigos.guardar", { referencia, descricao, taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true, ...extra })).id;
  const arroz = await artigo("ARZ1", "Arroz Tio Lucas 1kg", { custo: 60_000 });
  await artigo("SEMCUSTO", "Sabão sem custo", { preco1: 50_000 });
  const leite = await artigo("LEITE", "Leite UHT 1L", { controla_lote: true });
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  const fornecedor = (await rpc("entidades.guardar", { tipo: "F", nome: "Grossista Lda", nif: "5000000009" })).id;
  const venda = async () => {
    const r = await rpc("documentos.emitir", { tipo: "FT", entidade_id: cliente, linhas: [{ artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 }] });
    return r.documento ?? r;
  };
  const [ft1, ft2] = [await venda(), await venda()];
  for (const n of [7, 8])
    await rpc("documentos.emitir", { tipo: "FC", entidade_id: fornecedor, doc_externo: `FT A/${n}`, linhas: [{ artigo_id: arroz, quantidade: 10, preco_unitario: 60_000 }] });
  const armazem = t.armazem_id ?? 1;
  sql(`INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade, custo) VALUES
       (${leite}, ${armazem}, 'L15', '${daqui(15)}', 5, 300), (${leite}, ${armazem}, 'L16', '${daqui(16)}', 5, 300)`);
  await rpc("relatorios.irtCGuardar", { taxa: 10 });
  // The long lists: today's history brought from another program, 5 000 invoices of one line each
  // (imported documents carry no signature of this system), and 5 000 articles more.
  sql(comoImportacao(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MUITAS})
       INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, entidade_nif,
         utilizador_id, armazem_id, total_liquido, total, importado, origem)
       SELECT 'FT', 'IMP', i, 'FT IMP/' || i, '${daqui(0)}', '${daqui(0)}T09:00:00', 'Consumidor final', '999999999',
         (SELECT id FROM utilizadores WHERE login = 'admin'), ${armazem}, i * 100, i * 100, 1, 'I' FROM n;
       INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario, valor_liquido, valor_iva, total)
       SELECT id, 1, 'IMP' || printf('%04d', numero), 'Artigo importado ' || printf('%04d', numero), 1, total, total, 0, total
       FROM documentos WHERE serie = 'IMP';
       WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MUITAS})
       INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) SELECT 'ZZ' || i, 'Zz artigo ' || printf('%04d', i), ${taxa.id}, i * 100 FROM n`));
  // Two submissions of the sales: one rejected with two reasons, one pending after a try.
  sql(`INSERT INTO fe_envios (documento_id, estado, erros, tentativas, enviado_em) VALUES
       (${ft1.id}, 'INVALIDO', '["NIF do adquirente inválido","Total não confere"]', 1, '${daqui(0)}T10:00:00'),
       (${ft2.id}, 'PENDENTE', NULL, 1, NULL)`);
  await rpc("auth.logout");
  await entrarComoAdmin(pagina);

  passo("relatório de vendas: sem lucro não há Margem bruta; o Excel acaba na linha Total");
  await ir("/relatorios", "Relatórios");
  const tabela = pagina.locator(".tabela-rolante table");
  await tabela.getByRole("button", { name: "Total", exact: true }).waitFor();
  if (await tabela.getByRole("button", { name: "Margem bruta" }).count()) falhar("a venda diária mostra a Margem bruta");
  await semRolarDeLado(pagina, "relatorios");
  await captura("vendas");
  const [de, ate] = [`${daqui(0).slice(0, 8)}01`, daqui(0)];
  await pagina.getByRole("button", { name: "Excel", exact: true }).click();
  const dias = linhasXlsx(await ficheiro(`Relatorio-dia-${de}-a-${ate}.xlsx`));
  if (dias.flat().some((c) => c.v === "Margem bruta")) falhar("o Excel da venda diária tem a Margem bruta");
  if (dias.at(-1)[0].v !== "Total") falhar(`a última linha do Excel é ${JSON.stringify(dias.at(-1))}`);

  passo(`relatório por artigo e por documento com ${MUITAS} vendas importadas: as primeiras 200 linhas e os restantes; Total, Excel e impressão com todas`);
  const porArtigo = MUITAS + 1;
  let t0 = Date.now();
  await pagina.getByRole("button", { name: "Por artigo", exact: true }).click();
  await tabela.getByRole("button", { name: "Margem bruta" }).waitFor();
  await restantes(tabela, porArtigo - 200);
  const tArtigos = Date.now() - t0;
  if ((await linhasDaLista(tabela)) !== 200) falhar("por artigo não tem as primeiras 200 linhas");
  if ((await tabela.locator("tbody tr").count()) >= 200) falhar(`por artigo desenhou ${await tabela.locator("tbody tr").count()} linhas, não só as que estão à vista`);
  await pagina.evaluate(() => scrollTo(0, 0));
  const vendido = Number(sql(`SELECT SUM(l.total) FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id
                              WHERE d.tipo_codigo IN ('FR','FT','ND','NC') AND d.estado <> 'A'`));
  const colunaTotal = (await tabela.locator("thead th").allTextContents()).findIndex((t) => t.trim() === "Total");
  const rodapeTotal = await tabela.locator("tfoot td").nth(colunaTotal).textContent();
  if (centimos(rodapeTotal) !== vendido) falhar(`o Total no ecrã é ${rodapeTotal}, vendeu-se ${vendido} cêntimos`);
  await pagina.getByRole("button", { name: "Excel", exact: true }).click();
  const folhaArtigos = linhasXlsx(await ficheiro(`Relatorio-artigo-${de}-a-${ate}.xlsx`));
  const dadosArtigos = folhaArtigos.filter((l) => /^(IMP\d{4}|ARZ1) — /.test(l[0]?.v ?? ""));
  if (dadosArtigos.length !== porArtigo) falhar(`o Excel por artigo tem ${dadosArtigos.length} artigos`);
  const letraTotal = folhaArtigos.find((l) => l.some((c) => c.v === "Margem bruta")).find((c) => c.v === "Total").col;
  const totalExcel = folhaArtigos.at(-1);
  if (totalExcel[0].v !== "Total" || Math.round(Number(totalExcel.find((c) => c.col === letraTotal).v) * 100) !== vendido)
    falhar(`a linha Total do Excel por artigo é ${JSON.stringify(totalExcel)}`);
  const impressas = await linhasImpressas(pagina.getByRole("button", { name: "Imprimir", exact: true }));
  if (impressas !== porArtigo) falhar(`a impressão por artigo tem ${impressas} linhas`);
  t0 = Date.now();
  await pagina.locator(".relatorio-filtros .seletor input").fill("Maria");
  await pagina.getByRole("option", { name: /Maria Kiala/ }).click();
  await esperar(async () => (await tabela.locator("tbody tr").count()) === 1 && (await tabela.locator("tbody tr").filter({ hasText: "ARZ1" }).count()) === 1,
    "o cliente não deixou só o arroz no relatório por artigo");
  const tCliente = Date.now() - t0;
  await pagina.getByRole("button", { name: "Todos os clientes" }).click();
  await restantes(tabela, porArtigo - 200);
  await pagina.getByRole("tab", { name: "Pagamentos e documentos" }).click();
  t0 = Date.now();
  await pagina.getByRole("button", { name: "Detalhe de documentos", exact: true }).click();
  await restantes(tabela, MUITAS + 2 - 200);
  const tDocumentos = Date.now() - t0;
  await captura("vendas-por-documento");
  console.log(`  relatório com ${MUITAS} vendas importadas: por artigo em ${tArtigos} ms, por documento em ${tDocumentos} ms, ` +
    `um cliente em ${tCliente} ms (inclui os 300 ms de espera da pesquisa)`);

  passo("IRT Grupo C: 6,5 gravado");
  await pagina.getByRole("tab", { name: "Impostos" }).click();
  await pagina.getByRole("button", { name: "IRT Grupo C (por mês)" }).click();
  const taxaIrt = pagina.getByLabel("Taxa sobre o volume de vendas sem IVA (%):");
  await esperar(async () => (await taxaIrt.inputValue()) === "10", "a taxa gravada não apareceu");
  await taxaIrt.fill("6,5");
  await taxaIrt.press("Enter");
  await toast("Taxa do IRT Grupo C gravada.");
  if ((await rpc("relatorios.irtC")).taxa !== 6.5) falhar("a taxa não ficou em 6,5");
  await captura("irt-c");

  passo("menu SAF-T: compras com dois documentos sem assinatura, Estado sem entidades públicas");
  const saft = pagina.getByRole("button", { name: "SAF-T (AO)" });
  const menu = async (item) => {
    await saft.click();
    await pagina.getByRole("menuitem", { name: item }).click();
  };
  await menu("Aquisição (compras)");
  await toast("SAF-T de aquisição gerado: 2 documentos de 1 fornecedor");
  await toast('2 documento(s) de fornecedor sem os 4 caracteres de assinatura (exportados com "0").');
  await esperar(() => existsSync(pastaMercalo) && readdirSync(pastaMercalo).some((f) => f.startsWith("SAFT_AO_AQUISICAO_")), "o SAF-T de aquisição não foi gravado");
  await menu("Facturação ao Estado");
  await toast("Não há documentos de entidades públicas no período.");
  // A second press while a file is being made starts nothing.
  const antes = chamadasDe("saft.exportar").length;
  await saft.click();
  await pagina.getByRole("menuitem", { name: "Facturação", exact: true }).click();
  // The busy button opens no menu; should the file already be made, the menu that opened is closed again
  // (looked for once the answer has come, when that press has surely been drawn).
  await saft.evaluate((b) => b.click());
  await toast("SAF-T de facturação gerado: 2 facturas, 0 recibos");
  if (await pagina.getByRole("menu").count()) {
    await pagina.keyboard.press("Escape");
    await pagina.getByRole("menu").waitFor({ state: "detached" });
  }
  if (chamadasDe("saft.exportar").length !== antes + 1) falhar("o SAF-T de facturação foi pedido mais de uma vez");
  await saft.click();
  await captura("menu-saft");
  await pagina.getByRole("menuitem", { name: "Inventários (existências a 31/12)" }).click();
  const inventario = pagina.getByRole("dialog", { name: "SAF-T de inventários" });
  await inventario.getByRole("cell", { name: "Arroz Tio Lucas 1kg" }).waitFor();
  await captura("inventario");
  await inventario.getByRole("button", { name: "Exportar Excel" }).click();
  const ano = Number(await inventario.getByLabel("Exercício").inputValue());
  const inv = linhasXlsx(await ficheiro(`SAFT-Inventario-5417038461-${ano}.xlsx`));
  if (!inv.some((l) => l[0]?.v === "ARZ1")) falhar("o ficheiro de inventário não lista o arroz");
  await pagina.keyboard.press("Escape");
  await inventario.waitFor({ state: "detached" });

  passo("stock: margem de um artigo sem custo, lotes a 15 e 16 dias, rastreio sem pergunta");
  const activos = Number(sql("SELECT count(*) FROM artigos WHERE ativo = 1"));
  t0 = Date.now();
  await ir("/relatorios/stock?situacao=precos", "Relatórios de Stock");
  const tabelaStock = pagina.locator(".tabela-rolante table");
  await tabelaStock.locator("tbody tr").first().waitFor();
  const tPrecos = Date.now() - t0;
  // The first rows come before the whole list: its count shows once every row is there.
  await pagina.locator(".resumo-stock").waitFor();
  if ((await linhasDaLista(tabelaStock)) !== activos) falhar(`a lista de preços não tem os ${activos} artigos`);
  await pagina.evaluate(() => scrollTo(0, 0));
  const semCusto = await linhaDaLista(tabelaStock, "Sabão sem custo");
  if ((await semCusto.locator("td").last().textContent()) !== "—") falhar("a margem sem custo não é —");
  await captura("precos");
  await pagina.getByRole("button", { name: "Excel", exact: true }).click();
  const precos = linhasXlsx(await ficheiro("lista-de-precos.xlsx"));
  const linhaSabao = precos.find((l) => l[0]?.v === "SEMCUSTO");
  if (!linhaSabao || linhaSabao.some((c) => c.col === "J")) falhar(`a margem do artigo sem custo não está vazia: ${JSON.stringify(linhaSabao)}`);
  if (precos.filter((l) => /^(ZZ\d+|ARZ1|SEMCUSTO|LEITE)$/.test(l[0]?.v ?? "")).length !== activos) falhar("a lista de preços em Excel não tem todos os artigos");
  t0 = Date.now();
  await tabelaStock.getByRole("button", { name: "Artigo", exact: true }).click();
  await tabelaStock.getByRole("button", { name: "Artigo ▲" }).click();
  await tabelaStock.locator("tbody tr").first().filter({ hasText: `Zz artigo ${MUITAS}` }).waitFor();
  const tOrdem = Date.now() - t0;
  const precosImpressos = await linhasImpressas(pagina.getByRole("button", { name: "Imprimir", exact: true }));
  if (precosImpressos !== activos) falhar(`a lista de preços impressa tem ${precosImpressos} linhas de ${activos}`);
  // Sorted, the list still holds every article, and only the rows near the view are in the page.
  if ((await linhasDaLista(tabelaStock)) !== activos) falhar(`a lista de preços ordenada não tem os ${activos} artigos`);
  if ((await tabelaStock.locator("tbody tr").count()) >= 200) falhar("a lista de preços desenhou todas as linhas, não só as que estão à vista");
  await pagina.evaluate(() => scrollTo(0, 0));
  console.log(`  lista de preços com ${activos} artigos: desenhada em ${tPrecos} ms, duas ordenações em ${tOrdem} ms`);
  await pagina.getByRole("button", { name: "Validade", exact: true }).click();
  const badge = (lote) => pagina.getByRole("row").filter({ hasText: lote }).locator(".distintivo");
  await badge("L16").waitFor();
  if (!(await badge("L16").getAttribute("class")).includes("distintivo-neutro")) falhar("o lote a 16 dias não é neutro");
  if (!(await badge("L15").getAttribute("class")).includes("distintivo-destaque")) falhar("o lote a 15 dias não está em destaque");
  await captura("validade");

  passo("relatórios de stock abertos em Existências: «Lista de Preços» e «Previsão de Venda» do menu mudam a situação e o Excel");
  const menuLateral = pagina.getByRole("navigation", { name: "Menu" });
  const situacao = () => pagina.getByRole("group", { name: "Situação" }).locator("[aria-pressed=true]").textContent();
  await pagina.getByRole("button", { name: "Existências", exact: true }).click();
  await esperar(async () => (await situacao()) === "Existências", "o botão Existências não abriu a sua situação");
  for (const [entrada, botao, coluna] of [["Lista de Preços", "Lista de preços", "PVP 1"], ["Previsão de Venda", "Previsão de venda", "Lucro previsto"]]) {
    await menuLateral.getByRole("link", { name: new RegExp(`^${entrada}`) }).click();
    await esperar(async () => (await situacao()) === botao, `com o ecrã aberto, «${entrada}» do menu não mudou a situação`);
    await pagina.locator(".tabela-rolante th", { hasText: coluna }).first().waitFor();
  }
  await pagina.getByRole("button", { name: "Excel", exact: true }).click();
  const previsao = linhasXlsx(await ficheiro("previsao-de-venda.xlsx"));
  if (!/^Previsão de venda — /.test(previsao[0]?.[0]?.v ?? "")) falhar(`a folha da previsão de venda tem o título ${JSON.stringify(previsao[0])}`);
  if (!previsao.some((l) => l.some((c) => c.v === "Lucro previsto"))) falhar("a folha da previsão de venda não tem a coluna Lucro previsto");
  await ir("/relatorios/rastreio", "Rastreabilidade de Lotes");
  await pagina.getByText("Indique o lote ou o artigo").waitFor();
  if (chamadasDe("relatorios.rastreio").length) falhar("o rastreio perguntou sem lote nem artigo");
  await pagina.getByPlaceholder("N.º do lote…").fill("L15");
  await pagina.getByText("Leite UHT 1L").first().waitFor();
  await captura("rastreio");
  await ir("/relatorios/fornecedores", "Mapa de Fornecedor");
  await pagina.getByRole("cell", { name: "Grossista Lda" }).waitFor();
  await captura("fornecedores");
  await ir("/contabilidade", "Exportação para a Contabilidade");
  await pagina.getByText(/^(Equilibrado|Desequilibrado)$/).waitFor();
  await captura("contabilidade");

  passo("facturação electrónica: ligar contra o serviço falso, chaves, senha em branco, série, linhas");
  sql(`INSERT INTO config (chave, valor) VALUES ('fe.endereco', 'http://127.0.0.1:${agt.address().port}/sigt/fe/v1')
       ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor`);
  await ir("/facturacao-electronica", "Facturação Electrónica");
  await pagina.getByRole("heading", { name: "Ligação à AGT" }).waitFor();
  if (await pagina.getByRole("button", { name: /Enviar e consultar agora/ }).count()) falhar("desligada, a acção de envio aparece");
  for (const b of ["Consultar", "Pedir série"])
    if (!(await pagina.getByRole("button", { name: b, exact: true }).isDisabled())) falhar(`${b} activo sem a chave do contribuinte`);
  await pagina.getByLabel("Utilizador (AGT)").fill("produtor");
  await pagina.locator("#fe-senha").fill("segredo");
  await pagina.getByLabel("N.º de validação do software").fill("C_134");
  await pagina.getByLabel("Estabelecimento").fill("SEDE");
  const ficheiros = pagina.locator('input[type="file"]');
  await ficheiros.nth(0).setInputFiles({ name: "produtor.pem", mimeType: "text/plain", buffer: Buffer.from(pem()) });
  await ficheiros.nth(1).setInputFiles({ name: "contribuinte.pem", mimeType: "text/plain", buffer: Buffer.from(pem()) });
  await esperar(async () => (await pagina.getByText("Chave escolhida (grave para aplicar)").count()) === 2, "as chaves escolhidas não aparecem");
  await pagina.getByRole("button", { name: "Ligar facturação electrónica" }).click();
  await toast("Facturação electrónica ligada.");
  await esperar(async () => (await pagina.getByText("Carregada · substituir…").count()) === 2, "as chaves não aparecem carregadas");
  await pagina.getByRole("button", { name: /Enviar e consultar agora/ }).waitFor();
  const gravacoes = chamadasDe("fe.guardar").length;
  await pagina.getByRole("button", { name: "Gravar", exact: true }).click();
  await esperar(() => chamadasDe("fe.guardar").length > gravacoes, "Gravar não chamou o fe.guardar");
  const gravada = chamadasDe("fe.guardar").at(-1).params;
  if (gravada.senha !== null || gravada.chave_software !== null || gravada.ativo !== true) falhar(`gravar sem senha enviou ${JSON.stringify(gravada)}`);
  await pagina.getByRole("button", { name: "Pedir série", exact: true }).click();
  const pedir = pagina.getByRole("dialog", { name: "Pedir série à AGT" });
  await pedir.getByRole("button", { name: "Pedir série" }).click();
  await toast(`A AGT atribuiu a série FR${new Date().getFullYear()}X1; passa a ser a série em uso para FR.`);
  await pagina.getByRole("button", { name: "Consultar", exact: true }).click();
  const series = pagina.getByRole("dialog", { name: "Séries registadas na AGT" });
  await series.getByRole("row").filter({ hasText: "FR2026X1" }).getByText("Em uso").waitFor();
  await pagina.keyboard.press("Escape");
  await series.waitFor({ state: "detached" });
  const rejeitada = pagina.getByRole("row").filter({ hasText: ft1.numero_doc });
  await rejeitada.getByText("Total não confere").waitFor();
  await rejeitada.getByText("NIF do adquirente inválido").waitFor();
  await pagina.getByRole("row").filter({ hasText: ft2.numero_doc }).getByRole("button", { name: "Reenviar" }).waitFor();
  await captura("fe");
  await rejeitada.getByRole("button", { name: "Corrigir" }).click();
  const corrigir = pagina.getByRole("dialog", { name: `Corrigir ${ft1.numero_doc}` });
  await corrigir.getByLabel("N.º do documento de correcção").fill("   ");
  if (!(await corrigir.getByRole("button", { name: "Associar correcção" }).isDisabled())) falhar("Associar correcção activo com brancos");
  await pagina.keyboard.press("Escape");
  await corrigir.waitFor({ state: "detached" });

  passo("facturação electrónica: a lista de envios cheia (500 linhas), só as que estão à vista na página");
  sql(`INSERT INTO fe_envios (documento_id, estado, request_id, tentativas, enviado_em)
       SELECT id, 'VALIDO', 'R0', 1, '${daqui(0)}T09:30:00' FROM documentos WHERE serie = 'IMP' AND numero <= 600`);
  const listaFe = pagina.locator(".fe-tabela table");
  t0 = Date.now();
  await pagina.getByRole("button", { name: "Actualizar a lista" }).click();
  /** The whole list of 500 reached at its end, with only the rows near the view in the page. */
  const todosOsEnvios = async () => {
    await esperar(async () => (await linhasDaLista(listaFe)) === 500, "a lista de envios não chegou aos 500");
    if ((await listaFe.locator("tbody tr").count()) >= 200) falhar("a lista de envios desenhou todas as linhas, não só as que estão à vista");
  };
  await todosOsEnvios();
  const tFe = Date.now() - t0;
  const rejeitados = pagina.locator(".fe-estado").filter({ hasText: "Rejeitado" });
  t0 = Date.now();
  await rejeitados.click();
  await esperar(async () => (await listaFe.locator("tbody tr").count()) === 1 && (await rejeitada.count()) === 1, "o filtro Rejeitado não estreitou a lista");
  const tRejeitados = Date.now() - t0;
  if (await listaFe.locator(".distintivo").getByText("Válido", { exact: true }).count()) falhar("o filtro Rejeitado deixou envios válidos");
  await rejeitados.click();
  await todosOsEnvios();
  console.log(`  facturação electrónica com 500 envios: lista em ${tFe} ms, só os rejeitados em ${tRejeitados} ms`);

  passo("ocupado: com a chamada retida, o botão do SAF-T e o de envio à AGT ficam ocupados e um segundo toque não chama nada");
  // Each SAF-T of the same period is a new file beside the earlier ones: "… (2).xml", "… (3).xml"…
  const xmlsFacturacao = () => readdirSync(pastaMercalo).filter((f) => f.startsWith(`SAFT_AO_5417038461_${de}_${ate}`)).length;
  const tentativasFt2 = () => Number(sql(`SELECT tentativas FROM fe_envios WHERE documento_id = ${ft2.id}`));
  const retidos = [
    {
      rota: "/relatorios", titulo: "Relatórios", metodo: "saft.exportar", botao: pagina.getByRole("button", { name: "SAF-T (AO)" }),
      premir: async (b) => {
        await b.click();
        await pagina.getByRole("menuitem", { name: "Facturação", exact: true }).click();
      },
      antes: async () => {
        await semAviso(pagina, "SAF-T de facturação gerado: 2 facturas, 0 recibos");
        return xmlsFacturacao();
      },
      feito: async (antes) => {
        await toast("SAF-T de facturação gerado: 2 facturas, 0 recibos");
        if (xmlsFacturacao() !== antes + 1) falhar("o SAF-T de facturação não foi gravado de novo, num ficheiro novo");
      },
    },
    {
      rota: "/facturacao-electronica", titulo: "Facturação Electrónica", metodo: "fe.processar",
      botao: pagina.getByRole("button", { name: /Enviar e consultar agora/ }), premir: (b) => b.click(),
      antes: () => ({ tentativas: tentativasFt2(), registos: pedidosAgt.filter((p) => p.operacao === "registarFactura").length }),
      feito: async ({ tentativas, registos }) => {
        await pagina.locator(".toast").getByText(/^\d+ documento\(s\) enviado\(s\), \d+ validado\(s\)\.$/).first().waitFor();
        const novos = pedidosAgt.filter((p) => p.operacao === "registarFactura").length - registos;
        if (novos > 1 || tentativasFt2() - tentativas !== novos) falhar(`o envio à AGT correu ${novos} vezes (tentativas de ${tentativas} para ${tentativasFt2()})`);
      },
    },
  ];
  for (const r of retidos) {
    await ir(r.rota, r.titulo);
    const antes = await r.antes();
    const chamadasAntes = chamadasDe(r.metodo).length;
    const retida = await segurarChamada(pagina, r.metodo);
    await r.premir(r.botao);
    await retida.chegou;
    if (!(await r.botao.isDisabled()) || (await r.botao.getAttribute("aria-busy")) !== "true") falhar(`${r.metodo}: o botão não está ocupado`);
    await r.botao.click({ force: true });
    await pagina.keyboard.press("Enter");
    if (await pagina.getByRole("menu").count()) falhar(`${r.metodo}: o botão ocupado abriu o menu`);
    await captura(`ocupado-${r.metodo}`);
    await retida.soltar();
    await r.feito(antes);
    if (!(await r.botao.isEnabled())) falhar(`${r.metodo}: o botão ficou ocupado depois da resposta`);
    if (chamadasDe(r.metodo).length !== chamadasAntes + 1) falhar(`${r.metodo}: chamado ${chamadasDe(r.metodo).length - chamadasAntes} vezes`);
  }

  passo("certificação: número guardado, chave de desenvolvimento, protecção removida");
  await ir("/configuracoes?aba=agt", "Configurações");
  await pagina.getByText("Chave de desenvolvimento.").waitFor();
  const infos = chamadasDe("agt.info").length;
  await pagina.getByLabel("N.º do certificado AGT").fill("123/AGT/2026");
  await pagina.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("Número de certificado guardado.");
  await esperar(() => chamadasDe("agt.info").length > infos, "o agt.info não foi relido");
  sql("DROP TRIGGER trg_serie_del");
  await pagina.getByRole("button", { name: "Verificar agora" }).click();
  // The summary box leads to the findings; each finding's sentence stands once, under it.
  await pagina.locator(".caixa-erro").filter({ hasText: "A verificação encontrou:" }).waitFor();
  await pagina.locator(".achado[data-tipo=OBJETO_REPOSTO]").filter({ hasText: "trg_serie_del" }).waitFor();
  if (await pagina.locator(".caixa-erro").filter({ hasText: "trg_serie_del" }).count())
    falhar("a frase do achado está também na caixa do resumo");
  await captura("certificacao");

  passo("certificação: o administrador toma conhecimento e a linha do painel só volta com um achado novo");
  const linhaDoPainel = pagina.locator("section[aria-label='A sua atenção'] a[href='#/configuracoes?aba=agt']");
  await ir("/", "Painel");
  await linhaDoPainel.waitFor();
  await ir("/configuracoes?aba=agt", "Configurações");
  await pagina.getByRole("button", { name: "Verificar agora" }).click();
  const tomei = pagina.getByRole("button", { name: "Tomei conhecimento" });
  await tomei.focus();
  await pagina.keyboard.press("Enter");
  const confirmacao = pagina.getByRole("dialog", { name: "Tomar conhecimento dos achados" });
  await confirmacao.getByRole("button", { name: "Tomei conhecimento" }).click();
  await toast("Ficou registado que tomou conhecimento dos achados.");
  await pagina.getByText("O painel volta a avisar se aparecer um achado novo.", { exact: false }).waitFor();
  await ir("/", "Painel");
  // Its rows, or "Está tudo em dia", are drawn once the dashboard's answer is there.
  await pagina.locator("section[aria-label='A sua atenção'] li, section[aria-label='A sua atenção'] .vazio-curto").first().waitFor();
  if (await linhaDoPainel.count()) falhar("a linha dos achados continua no painel depois de reconhecida");
  sql("DROP TRIGGER trg_serie_del");
  await ir("/configuracoes?aba=agt", "Configurações");
  await pagina.getByRole("button", { name: "Verificar agora" }).click();
  await pagina.getByRole("button", { name: "Tomei conhecimento" }).waitFor();
  await ir("/", "Painel");
  await linhaDoPainel.filter({ hasText: /^1 alteração/ }).waitFor();

  passo("1024 × 680: sem barra de deslocamento horizontal");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  for (const [rota, titulo] of [["/relatorios", "Relatórios"], ["/relatorios/stock?situacao=previsao", "Relatórios de Stock"],
    ["/facturacao-electronica", "Facturação Electrónica"], ["/contabilidade", "Exportação para a Contabilidade"]]) {
    await ir(rota, titulo);
    await semRolarDeLado(pagina, `${rota} a 1024 px`);
  }

  if (baseRede) {
    passo("browser na rede local: a folha de inventário e o SAF-T de facturação chegam como transferências");
    const contextoRede = await contextoDaRede(browser);
    const aparelho = await contextoRede.newPage();
    aparelho.on("pageerror", (e) => console.error("erro na página (rede):", e.message));
    registarChamadasDaRede(aparelho, CHAVE_REDE, chamadasRede);
    await aparelho.goto(`${baseRede}/`);
    await emparelhar(aparelho, CHAVE_REDE, "1");
    await aparelho.locator("#login").waitFor();
    await entrarComoAdmin(aparelho);
    await ir("/relatorios", "Relatórios", aparelho);
    /** The file the page hands the browser while `accao` runs: its suggested name and where the browser saved it. */
    const transferencia = async (accao) => {
      const [d] = await Promise.all([aparelho.waitForEvent("download"), accao()]);
      return { nome: d.suggestedFilename(), caminho: await d.path() };
    };
    const saftRede = aparelho.getByRole("button", { name: "SAF-T (AO)" });
    await saftRede.click();
    await aparelho.getByRole("menuitem", { name: "Inventários (existências a 31/12)" }).click();
    const inventarioRede = aparelho.getByRole("dialog", { name: "SAF-T de inventários" });
    await inventarioRede.getByRole("cell", { name: "Arroz Tio Lucas 1kg" }).waitFor();
    const folha = await transferencia(() => inventarioRede.getByRole("button", { name: "Exportar Excel" }).click());
    if (folha.nome !== `SAFT-Inventario-5417038461-${ano}.xlsx`) falhar(`a folha de inventário chegou como ${folha.nome}`);
    if (readFileSync(folha.caminho).subarray(0, 2).toString("latin1") !== "PK") falhar("a folha de inventário não é um zip");
    if (!linhasXlsx(folha.caminho).some((l) => l[0]?.v === "ARZ1")) falhar("a folha de inventário do browser não lista o arroz");
    await aparelho.keyboard.press("Escape");
    await inventarioRede.waitFor({ state: "detached" });
    await saftRede.click();
    const xml = await transferencia(() => aparelho.getByRole("menuitem", { name: "Facturação", exact: true }).click());
    const nomeXml = `SAFT_AO_5417038461_${de}_${ate}`;
    if (!new RegExp(`^${nomeXml}( \\(\\d+\\))?\\.xml$`).test(xml.nome)) falhar(`o SAF-T chegou como ${xml.nome} em vez de ${nomeXml}….xml`);
    const bytes = readFileSync(xml.caminho);
    const texto = bytes.toString("utf8");
    if (!texto.startsWith('<?xml version="1.0" encoding="UTF-8"?>') || !texto.includes('<AuditFile xmlns="urn:OECD:StandardAuditFile-Tax:AO_1.01_01"')
      || !texto.includes("<TaxRegistrationNumber>5417038461</TaxRegistrationNumber>") || !texto.trimEnd().endsWith("</AuditFile>"))
      falhar(`o SAF-T transferido não é o ficheiro SAF-T (AO): ${texto.slice(0, 200)}`);
    // The very bytes the server wrote, fetched over the sealed channel.
    if (!bytes.equals(readFileSync(join(pastaMercalo, xml.nome)))) falhar("o SAF-T transferido difere do que o servidor gravou");
    const descarregamentos = () => chamadasRede.filter((c) => c.metodo === "ficheiros.descarregar");
    await esperar(() => descarregamentos().length, "a página não chamou ficheiros.descarregar");
    const [pedido, ...outros] = descarregamentos();
    if (outros.length || pedido.erro || !String(pedido.params?.ficheiro).endsWith(`/${xml.nome}`))
      falhar(`ficheiros.descarregar: ${JSON.stringify(descarregamentos())}`);
    // The spreadsheet is made in the page and never goes to the server.
    if (chamadasRede.some((c) => c.metodo === "sistema.exportarBinario")) falhar("a folha do browser foi pedida ao servidor");
    await aparelho.screenshot({ path: join(artefactos, "relatorios-rede.png"), fullPage: true });
    await contextoRede.close();
  }

  passo("contrato: o despachante conhece cada chamada da página");
  const todas = [...chamadas, ...chamadasRede];
  const recusadas = todas.filter((c) => c.erro && (RECUSAS.test(c.erro) || !c.metodo));
  if (recusadas.length) falhar(`chamadas recusadas: ${JSON.stringify(recusadas)}`);
  console.log(`  ${todas.length} chamadas das páginas (${chamadasRede.length} pela rede local), ${new Set(todas.map((c) => c.metodo)).size} métodos`);
  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  console.error("últimas chamadas:", JSON.stringify(chamadas.slice(-4).map(({ metodo, erro }) => ({ metodo, erro }))));
  await relatarFalha(e, pagina, "relatorios-falha.png");
} finally {
  agt.close();
  await terminar(browser, processo, dados);
  removerTransferencias();
}
