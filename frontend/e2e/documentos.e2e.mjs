// End to end on the document forms, against the real `mercalo` executable in
// Debian's chromium through the browser door: an FT whose shown total is the
// issued one, an FR with a withholding paid after it (double click: one
// document), an FT from a pro-forma, a GT with transport, a purchase in USD
// (rate 0 keeps "Gravar" off), a stock transfer, an NC from an invoice already
// credited, a type that sums repeated scans, the receipt (withholding already
// on the invoice; double click: one receipt), its reversal, an advance that
// cannot go to the generic customer, the series, parameters and contracts
// screens; each writing button (Gravar FR, Emitir recibo, the contracts'
// Emitir, Anular) busy while its call is held, a second press or Enter sending
// nothing; 5 000 documents in the list and 2 000 open invoices in a receipt,
// drawn in batches, with the time printed; a refusal naming "Configurações ›
// Email" whose link opens that tab; and last a clerk without the discount
// permission whose invoice waits for a supervisor's PIN (refused while wrong,
// issued once right).
//
// The run re-enters itself in a network namespace with loopback only.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPagina, artefactos, carregarDeNovo, comoImportacao, entrarComo, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, iniciarMercalo, isolarRede,
  ligarAPorta, passarAssistente, passo, registarChamadas, relatarFalha, segurarChamada, semRolarDeLado, sqlDe, terminar, linhasDaLista,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const dados = mkdtempSync(join(tmpdir(), "mercalo-documentos-"));
const processo = iniciarMercalo(dados);
let browser;
let pagina;
const sql = sqlDe(dados);
const EAN = "5601234567894";
const centimosDe = (texto) => Number(texto.replace(/[^\d,−-]/g, "").replace("−", "-").replace(",", "."));

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  ({ browser, pagina } = await abrirPagina(chromium));
  const chamadas = [];
  registarChamadas(pagina, chamadas);

  passo("assistente e dados de partida");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", codigo_barras: EAN, descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, custo: 60_000, permite_negativo: true })).id;
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  await rpc("entidades.guardar", { tipo: "F", nome: "Fornecedor Global", nif: "5000000001" });
  const grande = (await rpc("entidades.guardar", { tipo: "C", nome: "Cliente Grande, Lda", nif: "5417000001" })).id;
  await rpc("tabela.guardar", { tabela: "armazens", descricao: "Armazém Viana" });
  const emitir = async (tipo, extra = {}) => {
    const r = await rpc("documentos.emitir", { tipo, entidade_id: cliente, linhas: [{ artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 }], ...extra });
    return r.documento ?? r;
  };
  const pp = await emitir("PP");
  const creditada = await emitir("FT");
  await emitir("NC", { doc_origem_id: creditada.id, motivo: "Devolução total" });
  const comRetencao = await emitir("FT", { retencoes: [{ codigo: "II" }] });
  const isento = t.taxas.find((x) => Number(x.percentagem) === 0) ?? taxa;
  const limpeza = (await rpc("artigos.guardar", { referencia: "LIMP", descricao: "Limpeza", tipo: "S", controla_stock: false, taxa_iva_id: isento.id, motivo_isencao: "M00", preco1: 3_000_000 })).id;
  const hojeIso = new Date().toISOString().slice(0, 10);
  for (const descricao of ["Limpeza do escritório", "Limpeza do armazém"])
    await rpc("avencas.guardar", { entidade_id: cliente, descricao, periodicidade: "TRIMESTRAL", proxima: hojeIso, linhas: [{ artigo_id: limpeza, quantidade: 1 }] });
  // 30 000,00 Kz a quarter each (with VAT when the exempt rate is missing): a third of it a month.
  const receita = Math.round((await rpc("avencas.listar")).reduce((a, r) => a + Number(r.valor) / 3, 0)) / 100;
  sql("UPDATE tipos_documento SET repetir_linhas = 0 WHERE codigo = 'OR'");
  // A clerk who invoices but may not give discounts, and a supervisor who may; both with a PIN.
  const perfil = async (descricao, permissoes) => (await rpc("perfis.guardar", { descricao, nivel: 2, permissoes })).codigo;
  const balcao = await perfil("Balcão sem descontos", ["vendas.fatura"]);
  const supervisao = await perfil("Supervisor de balcão", ["vendas.fatura", "pos.desconto"]);
  await rpc("utilizadores.guardar", { nome: "Rosa Balcão", login: "rosa", perfil: balcao, senha: "rosa12345", pin: "1357", mudar_senha: false });
  const supervisor = (await rpc("utilizadores.guardar", { nome: "Paulo Supervisor", login: "paulo", perfil: supervisao, senha: "paulo1234", pin: "4321", mudar_senha: false })).id;
  sql("UPDATE tipos_documento SET vias = 3, validade_dias = 9 WHERE codigo = 'PP'");
  await rpc("auth.logout");

  passo("entrada");
  await entrarComoAdmin(pagina);
  const abrir = async (rota, titulo) => {
    await pagina.evaluate((r) => (location.hash = `#${r}`), rota);
    await pagina.getByRole("heading", { name: titulo, exact: true }).waitFor();
  };
  const escolherEntidade = async (placeholder, nome) => {
    await pagina.getByPlaceholder(placeholder).first().click();
    await pagina.getByPlaceholder(placeholder).first().fill(nome.slice(0, 5));
    await pagina.locator(".seletor-lista button", { hasText: nome }).first().click();
  };
  const lerArtigo = async () => {
    const campo = pagina.getByPlaceholder("Pesquisar artigo por descrição, referência ou código de barras…");
    const antes = await pagina.locator(".doc-tabela tbody tr").count();
    await campo.fill(EAN);
    await campo.press("Enter");
    await esperar(async () => (await campo.inputValue()) === "" && (await pagina.locator(".doc-tabela tbody tr").count()) >= Math.max(antes, 1), "o artigo não entrou");
  };
  const contar = (tipo) => Number(sql(`SELECT COUNT(*) FROM documentos WHERE tipo_codigo = '${tipo}'`));
  const ultimo = (tipo) => sql(`SELECT id || '|' || numero_doc || '|' || total FROM documentos WHERE tipo_codigo = '${tipo}' ORDER BY id DESC LIMIT 1`).split("|");
  /** Waits for "<numero_doc> emitido." and the viewer of the last document of the type; closes the viewer.
   *  The notice counts for the document last written once seen, even gone before its viewer opened (a
   *  notice lasts 4 s; on a slow machine the viewer's code comes later): the notice of the type's
   *  document before may still be on screen while the new one is being written, but its viewer was
   *  closed. */
  const avisados = new Set();
  const emitido = async (tipo) => {
    const visor = (numero) => pagina.getByRole("dialog").filter({ hasText: numero }).first();
    let numero;
    await esperar(async () => {
      if (!contar(tipo)) return false;
      numero = ultimo(tipo)[1];
      if ((await pagina.locator(".toast", { hasText: `${numero} emitido.` }).count()) > 0) avisados.add(numero);
      return avisados.has(numero) && (await visor(numero).count()) > 0;
    }, `${tipo} sem aviso de emitido`);
    return { numero, fechar: () => visor(numero).getByRole("button", { name: "Fechar" }).first().click() };
  };

  passo("FT de um cliente identificado: o total mostrado é o emitido");
  await abrir("/documentos/novo/FT", "Factura");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await lerArtigo();
  await pagina.getByLabel("Quantidade").first().fill("3");
  await esperar(async () => centimosDe(await pagina.locator("[data-total]").textContent()) === 3420, "o total da FT não é 3 420,00");
  await pagina.screenshot({ path: join(artefactos, "documentos-ft.png") });
  for (const [largura, altura] of [[1366, 768], [1024, 680]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    const larga = await pagina.evaluate(() => [...document.querySelectorAll(".conteudo, main, .pagina")].some((e) => e.scrollWidth > e.clientWidth + 1) || document.documentElement.scrollWidth > innerWidth);
    if (larga) falhar(`o novo documento rola na horizontal a ${largura}×${altura}`);
  }
  await pagina.setViewportSize({ width: 1366, height: 820 });
  const mostrado = centimosDe(await pagina.locator("[data-total]").textContent());
  await pagina.getByRole("button", { name: "Gravar FT" }).click();
  let v = await emitido("FT");
  const ft = await rpc("documentos.obter", { id: Number(ultimo("FT")[0]) }).catch(() => null);
  if (ft && Number(ft.documento.total) !== Math.round(mostrado * 100)) falhar(`total obtido ${ft.documento.total} ≠ mostrado ${mostrado}`);
  if (Number(ultimo("FT")[2]) !== Math.round(mostrado * 100)) falhar(`total gravado ${ultimo("FT")[2]} ≠ mostrado ${mostrado}`);
  await v.fechar();

  passo("Enter no campo do cliente escolhe ou pesquisa e nunca emite (FR sem cliente, FT com outro nome escrito)");
  const campoCliente = () => pagina.locator(".doc-cabecalho .seletor input").first();
  const opcao = (nome) => pagina.getByRole("option", { name: new RegExp(nome) }).first();
  const [frAntes, ftAntes] = [contar("FR"), contar("FT")];
  // An issue asked by a key would be on its way once the page has drawn a frame after it.
  const pedidasEmitir = () => chamadas.filter((c) => c.metodo === "documentos.emitir").length;
  const pedidasAntes = pedidasEmitir();
  const semEmissao = async (porque) => {
    await pagina.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
    if (pedidasEmitir() !== pedidasAntes) falhar(porque);
  };
  await abrir("/documentos/novo/FR", "Factura/Recibo");
  await lerArtigo();
  await campoCliente().click();
  await campoCliente().fill("Maria");
  // Enter before the list came searches at once; once it shows, Enter picks its first row.
  await campoCliente().press("Enter");
  const maria = "Maria Kiala · 004567890LA042";
  await esperar(async () => {
    if (pedidasEmitir() !== pedidasAntes) falhar("Enter no campo do cliente pediu a emissão da FR");
    return (await campoCliente().inputValue()) === maria || (await opcao("Maria Kiala").isVisible());
  }, "Enter não pesquisou o cliente");
  // Enter before the list of "Maria" came searches again (an earlier text's list is never shown for it); over
  // the list of "Maria" it picks its first row.
  await esperar(async () => {
    if ((await campoCliente().inputValue()) === maria) return true;
    if (pedidasEmitir() !== pedidasAntes) falhar("Enter no campo do cliente pediu a emissão da FR");
    if (await opcao("Maria Kiala").isVisible()) await campoCliente().press("Enter");
    return false;
  }, "Enter não escolheu a cliente da FR");
  await pagina.getByLabel("V/ Referência").fill("Obra 12");
  await pagina.getByLabel("V/ Referência").press("Enter");
  await pagina.getByLabel("Quantidade").first().press("Enter");
  await semEmissao("Enter num campo da FR pediu a emissão");
  if (contar("FR") !== frAntes) falhar("Enter num campo da FR emitiu-a");
  await abrir("/documentos/novo/FT", "Factura");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await lerArtigo();
  await campoCliente().click();
  await campoCliente().fill("Cliente Gra");
  await opcao("Cliente Grande").waitFor();
  await campoCliente().press("ArrowDown");
  await campoCliente().press("ArrowUp");
  await campoCliente().press("Enter");
  await esperar(async () => (await campoCliente().inputValue()) === "Cliente Grande, Lda · 5417000001", "Enter não escolheu o outro cliente da FT");
  await campoCliente().click();
  await campoCliente().fill("Farmácia");
  await campoCliente().press("Enter");
  await pagina.getByRole("button", { name: "Gravar FT" }).click();
  await pagina.getByText("«Farmácia» não foi escolhido: escolha da lista ou apague o texto.").waitFor();
  await semEmissao("a FT foi pedida com um nome escrito e não escolhido");
  if (contar("FT") !== ftAntes) falhar("a FT foi emitida com um nome escrito e não escolhido");

  passo("FR com retenção: o pagamento é o valor depois da retenção; duplo clique emite uma");
  await abrir("/documentos/novo/FR", "Factura/Recibo");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await lerArtigo();
  await pagina.getByRole("button", { name: /^II 6,5 %/ }).click();
  await pagina.getByText("Total a pagar").waitFor();
  await pagina.getByRole("button", { name: "Gravar FR" }).dblclick();
  v = await emitido("FR");
  if (contar("FR") !== 1) falhar(`duplo clique em Gravar FR emitiu ${contar("FR")}`);
  const pagoFr = sql(`SELECT SUM(p.valor) || '|' || d.total || '|' || d.total_retencao FROM documento_pagamentos p JOIN documentos d ON d.id = p.documento_id WHERE d.tipo_codigo = 'FR'`).split("|").map(Number);
  if (pagoFr[0] !== pagoFr[1] - pagoFr[2] || pagoFr[2] !== 6500) falhar(`FR: pago ${pagoFr[0]}, total ${pagoFr[1]}, retenção ${pagoFr[2]}`);
  await v.fechar();

  passo("FT a partir de uma proforma");
  await abrir(`/documentos/novo/FT?origem=${pp.id}`, "Factura");
  await pagina.getByText(`Documento de origem: ${pp.numero_doc}`).waitFor();
  await esperar(async () => (await pagina.locator(".doc-tabela tbody tr").count()) === 1, "as linhas da proforma não vieram");
  await pagina.getByRole("button", { name: "Gravar FT" }).click();
  v = await emitido("FT");
  if (sql(`SELECT doc_origem_id FROM documentos WHERE id = ${ultimo("FT")[0]}`) !== String(pp.id)) falhar("a FT não tem a proforma como origem");
  await v.fechar();

  passo("GT com dados de transporte");
  await abrir("/documentos/novo/GT", "Guia de Transporte");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await lerArtigo();
  await pagina.getByLabel("Local de carga").fill("Armazém Central");
  await pagina.getByLabel("Data e hora de carga").fill("15/12/2026 08:30");
  await pagina.getByLabel("Local de descarga").fill("Rua da Missão 12");
  await pagina.getByLabel("Matrícula da viatura").fill("ld-12-34-aa");
  await pagina.getByRole("button", { name: "Gravar GT" }).click();
  v = await emitido("GT");
  const gt = await rpc("documentos.obter", { id: Number(ultimo("GT")[0]) }).catch(() => null);
  if (gt && (gt.documento.transporte?.matricula !== "LD-12-34-AA" || gt.documento.transporte?.carga_data !== "2026-12-15T08:30"))
    falhar(`GT: transporte ${JSON.stringify(gt.documento.transporte)}`);
  await v.fechar();

  passo("compra em USD: câmbio 0 desliga Gravar");
  await abrir("/documentos/novo/FC", "V/Factura");
  await escolherEntidade("Seleccione o fornecedor…", "Fornecedor Global");
  await pagina.getByLabel("N.º documento do fornecedor").fill("FT A/123");
  await pagina.getByLabel("Moeda dos preços").selectOption("USD");
  await lerArtigo();
  await pagina.getByLabel(/^Câmbio/).fill("0");
  await pagina.getByText("Indique o câmbio do dia").first().waitFor();
  if (!(await pagina.getByRole("button", { name: "Gravar FC" }).isDisabled())) falhar("Gravar FC ligado com câmbio 0");
  await pagina.getByLabel(/^Câmbio/).fill("900");
  await pagina.getByLabel(/^Custo unit/).first().fill("10,00");
  await esperar(async () => centimosDe(await pagina.locator("[data-total]").textContent()) === 10260, "o total em Kz da compra não é 10 260,00");
  await pagina.screenshot({ path: join(artefactos, "documentos-compra.png") });
  await pagina.getByRole("button", { name: "Gravar FC" }).click();
  v = await emitido("FC");
  if (Number(ultimo("FC")[2]) !== 1_026_000) falhar(`compra: total ${ultimo("FC")[2]}`);
  await v.fechar();

  passo("transferência de stock");
  await abrir("/documentos/novo/TS", "Transferência de Stock");
  await pagina.getByLabel("Armazém de destino").selectOption({ label: "Armazém Viana" });
  await lerArtigo();
  await pagina.screenshot({ path: join(artefactos, "documentos-ts.png") });
  await pagina.getByRole("button", { name: "Gravar TS" }).click();
  v = await emitido("TS");
  await v.fechar();

  passo("NC de uma FT já creditada");
  await abrir(`/documentos/novo/NC?origem=${creditada.id}`, "Nota de Crédito");
  await pagina.getByText(`${creditada.numero_doc} já foi creditado na totalidade.`).waitFor();
  if (!(await pagina.getByRole("button", { name: "Gravar NC" }).isDisabled())) falhar("Gravar NC ligado sem linhas");
  await pagina.screenshot({ path: join(artefactos, "documentos-nc.png") });

  passo("sem repetir linhas: duas leituras dão uma linha de 2");
  await abrir("/documentos/novo/OR", "Orçamento");
  await lerArtigo();
  await lerArtigo();
  await esperar(async () => (await pagina.getByLabel("Quantidade").first().inputValue()) === "2", "a segunda leitura não somou");
  if ((await pagina.locator(".doc-tabela tbody tr").count()) !== 1) falhar("a segunda leitura fez outra linha");

  passo("recibo: factura com retenção na factura; duplo clique emite um");
  await abrir(`/recibos/novo?entidade=${cliente}`, "Recibo de Cliente");
  await pagina.getByRole("cell", { name: new RegExp(comRetencao.numero_doc) }).waitFor();
  await pagina.getByLabel(`Valor a receber ${comRetencao.numero_doc}`).fill("500,00");
  await pagina.getByLabel("Retenção na fonte (feita pelo cliente ao pagar)").selectOption("II");
  await pagina.getByText(`${comRetencao.numero_doc} já tem a retenção na factura: não se repete no pagamento.`).waitFor();
  await pagina.screenshot({ path: join(artefactos, "documentos-recibo.png") });
  await pagina.getByRole("button", { name: "Emitir recibo" }).dblclick();
  v = await emitido("RC");
  if (contar("RC") !== 1) falhar(`duplo clique em Emitir recibo emitiu ${contar("RC")}`);
  if (sql("SELECT COUNT(*) FROM documento_retencoes r JOIN documentos d ON d.id = r.documento_id WHERE d.tipo_codigo = 'RC'") !== "0") falhar("o recibo repetiu a retenção");
  await v.fechar();

  passo("estorno do recibo: «erro» não chega, «engano» estorna");
  await abrir("/recibos/estorno", "Estorno de Recibo");
  await pagina.getByRole("button", { name: ultimo("RC")[1] }).click();
  const motivo = pagina.getByLabel("Motivo do estorno");
  await motivo.fill("erro");
  if (!(await pagina.getByRole("button", { name: "Estornar recibo" }).isDisabled())) falhar("estorno ligado com «erro»");
  await motivo.fill("engano");
  await pagina.screenshot({ path: join(artefactos, "documentos-estorno.png") });
  await pagina.getByRole("button", { name: "Estornar recibo" }).dblclick();
  await pagina.getByText("Recibo estornado: os documentos voltaram a ficar em dívida.").first().waitFor();
  if (sql("SELECT estado FROM documentos WHERE tipo_codigo = 'RC'") !== "A") falhar("o recibo não ficou anulado");

  passo("adiantamento: o cliente genérico não pode");
  await abrir("/adiantamentos/novo", "Adiantamento de Cliente");
  await escolherEntidade("Consumidor Final", "Consumidor Final");
  await pagina.getByLabel("Valor recebido (Kz)").fill("1000");
  await pagina.screenshot({ path: join(artefactos, "documentos-adiantamento.png") });
  if (!(await pagina.getByRole("button", { name: "Gravar adiantamento" }).isDisabled())) falhar("adiantamento ao cliente genérico ligado");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await pagina.getByRole("button", { name: "Gravar adiantamento" }).click();
  v = await emitido("RA");
  await v.fechar();

  passo("séries: a série manual não pode ser a série por defeito");
  await abrir("/series", "Séries de Documentos");
  await pagina.getByRole("button", { name: "Nova série" }).click();
  const editorSerie = pagina.getByRole("dialog", { name: "Nova série" });
  const porDefeito = editorSerie.getByLabel("Definir como série por defeito");
  if (!(await porDefeito.isChecked())) falhar("a série nova não começa por defeito");
  await editorSerie.getByLabel(/Série de documentos manuais/).check();
  if ((await porDefeito.isChecked()) || !(await porDefeito.isDisabled())) falhar("a série manual ficou por defeito");
  await pagina.screenshot({ path: join(artefactos, "documentos-series.png") });
  await pagina.keyboard.press("Escape");

  passo("parametrização: vias e validade vazias gravam 1 e 0; NU sempre activa");
  await abrir("/parametrizacao?vista=documentos", "Parametrização de Documentos");
  await pagina.getByRole("row", { name: /^PP / }).getByRole("button", { name: "Editar" }).click();
  const editorTipo = pagina.getByRole("dialog", { name: "Documento PP" });
  await editorTipo.getByLabel("Vias de impressão").fill("");
  await editorTipo.getByLabel("Validade (dias)").fill("");
  await editorTipo.getByLabel("Validade (dias)").press("Enter");
  await pagina.getByText("Documento actualizado.").first().waitFor();
  if (sql("SELECT vias || '|' || validade_dias FROM tipos_documento WHERE codigo = 'PP'") !== "1|0") falhar("vias e validade vazias não gravaram 1 e 0");
  await pagina.getByRole("button", { name: "Opções de venda" }).click();
  const nu = pagina.getByRole("row", { name: /NU/ }).getByRole("checkbox");
  if (!(await nu.isDisabled())) falhar("a caixa Activa do NU pode ser desmarcada");
  await pagina.screenshot({ path: join(artefactos, "documentos-parametrizacao.png") });

  passo("avenças: receita recorrente, linha de serviço e facturação só das marcadas");
  await abrir("/avencas", "Avenças");
  await esperar(async () => centimosDe(await pagina.locator("[data-receita]").textContent()) === receita, `receita recorrente não é ${receita}`);
  await pagina.getByRole("button", { name: "Nova avença" }).click();
  const editorAvenca = pagina.getByRole("dialog", { name: "Nova avença" });
  const servico = editorAvenca.getByPlaceholder("Juntar serviço (pesquisar artigo)…");
  await servico.fill("LIMP");
  await servico.press("Enter");
  await esperar(async () => (await editorAvenca.getByLabel("Descrição do serviço").count()) === 1 && (await editorAvenca.getByLabel("Descrição do serviço").inputValue()) === "Limpeza — {periodo}", "a linha de serviço não é «Limpeza — {periodo}»");
  await editorAvenca.getByRole("button", { name: "Guardar" }).click();
  await pagina.getByText("Escolha o cliente.").first().waitFor();
  await pagina.keyboard.press("Escape");
  await pagina.screenshot({ path: join(artefactos, "documentos-avencas.png") });
  await pagina.getByRole("button", { name: "Facturar (2)" }).click();
  const dialogoFacturar = pagina.getByRole("dialog", { name: "Facturar avenças" });
  const caixa = (nome) => dialogoFacturar.getByRole("checkbox", { name: new RegExp(nome) });
  await caixa("Limpeza do escritório").uncheck();
  await caixa("Limpeza do armazém").uncheck();
  if (!(await dialogoFacturar.getByRole("button", { name: "Emitir 0 avenças" }).isDisabled())) falhar("Emitir ligado sem avenças marcadas");
  await caixa("Limpeza do armazém").check();
  const idMarcado = Number(sql("SELECT id FROM avencas WHERE descricao = 'Limpeza do armazém'"));
  const pedidoEmitir = pagina.waitForRequest((r) => r.url().endsWith("/janela/rpc") && JSON.parse(r.postData() || "{}").method === "avencas.emitir");
  await dialogoFacturar.getByRole("button", { name: "Emitir 1 avença" }).dblclick();
  const ids = JSON.parse((await pedidoEmitir).postData()).params.ids;
  if (JSON.stringify(ids) !== JSON.stringify([idMarcado])) falhar(`avenças facturadas: ${JSON.stringify(ids)}`);
  await dialogoFacturar.getByText("1 factura emitida.").or(pagina.getByText("1 factura emitida.")).first().waitFor();
  const emissoes = sql("SELECT group_concat(avenca_id) FROM avenca_emissoes");
  if (emissoes !== String(idMarcado)) falhar(`emissões de avenças: ${emissoes}`);

  passo("ocupado enquanto a chamada corre: Gravar FR, Emitir recibo, Emitir avenças, Anular");
  const fechar = (nome) => pagina.getByRole("dialog", { name: nome }).getByRole("button", { name: "Fechar" }).first().click();
  const guia = ultimo("GT")[1];
  const casos = [
    {
      botao: "Gravar FR", metodo: "documentos.emitir", contar: () => contar("FR"),
      preparar: async () => {
        await abrir("/documentos/novo/FR", "Factura/Recibo");
        await escolherEntidade("Consumidor Final", "Maria Kiala");
        await lerArtigo();
        return { botao: pagina.getByRole("button", { name: "Gravar FR" }), enter: pagina.getByLabel("Quantidade").first() };
      },
      feito: async () => (await emitido("FR")).fechar(),
    },
    {
      botao: "Emitir recibo", metodo: "documentos.emitir", contar: () => contar("RC"),
      preparar: async () => {
        await abrir(`/recibos/novo?entidade=${cliente}`, "Recibo de Cliente");
        await pagina.getByRole("button", { name: "Tudo" }).first().click();
        return { botao: pagina.getByRole("button", { name: "Emitir recibo" }), enter: pagina.getByLabel(/^Valor a receber /).first() };
      },
      feito: async () => (await emitido("RC")).fechar(),
    },
    {
      botao: "Emitir 1 avença", metodo: "avencas.emitir", contar: () => Number(sql("SELECT COUNT(*) FROM avenca_emissoes")),
      preparar: async () => {
        await abrir("/avencas", "Avenças");
        await pagina.getByRole("button", { name: "Facturar (1)" }).click();
        return { botao: pagina.getByRole("dialog", { name: "Facturar avenças" }).getByRole("button", { name: "Emitir 1 avença" }) };
      },
      // The dialog lists what this press issued ("1 factura emitida." may still be the toast of the issue before).
      feito: async () => {
        await pagina.getByRole("dialog", { name: "Facturar avenças" }).locator("p.ok").first().waitFor();
        await fechar("Facturar avenças");
      },
    },
    {
      botao: "Anular", metodo: "documentos.anular", contar: () => Number(sql("SELECT COUNT(*) FROM documentos WHERE estado = 'A'")),
      preparar: async () => {
        await abrir("/documentos", "Documentos Emitidos");
        await pagina.getByLabel("Pesquisar documentos").fill(guia);
        await pagina.getByRole("button", { name: new RegExp(guia) }).click();
        await pagina.getByRole("dialog").filter({ hasText: guia }).getByRole("button", { name: "Anular", exact: true }).click();
        const anular = pagina.getByRole("dialog", { name: "Anular documento" });
        await anular.getByLabel("Motivo").fill("Guia emitida por engano");
        return { botao: anular.getByRole("button", { name: "Anular", exact: true }) };
      },
      feito: () => pagina.locator(".toast", { hasText: "Documento anulado." }).first().waitFor(),
    },
  ];
  for (const caso of casos) {
    const { botao, enter } = await caso.preparar();
    const antes = caso.contar();
    const enviadas = () => chamadas.filter((c) => c.metodo === caso.metodo).length;
    const pedidas = enviadas();
    const h = await segurarChamada(pagina, caso.metodo);
    await botao.click();
    await h.chegou;
    await esperar(async () => (await botao.isDisabled()) && (await botao.getAttribute("aria-busy")) === "true", `${caso.botao}: o botão não fica ocupado enquanto a chamada corre`);
    const caixa = await botao.boundingBox();
    await pagina.mouse.click(caixa.x + caixa.width / 2, caixa.y + caixa.height / 2);
    if (enter) await enter.press("Enter");
    await h.soltar();
    await caso.feito();
    if (enviadas() !== pedidas + 1) falhar(`${caso.botao}: ${enviadas() - pedidas} chamadas de ${caso.metodo}`);
    if (caso.contar() !== antes + 1) falhar(`${caso.botao}: ${caso.contar() - antes} registos novos`);
  }

  passo("listas longas: 5 000 documentos na lista, 2 000 facturas em dívida no recibo");
  // Historical invoices (imported, so outside the signed chain).
  const historico = (n, entidade, nome, dia, pendente) => sql(comoImportacao(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n})
    INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, entidade_nome, entidade_nif, utilizador_id,
      total_liquido, total, valor_pendente, hash, importado, origem)
    SELECT 'FT', '${nome}', i, 'FT ${nome}/' || i, ${dia}, ${dia} || ' 09:00:00', ${entidade},
      '${nome} ' || printf('%04d', i), '999999999', 1, 10000 + i, 10000 + i, ${pendente ? "10000 + i" : "0"}, '', 1, 'I' FROM n`));
  historico(5000, "NULL", "HIST", "date('now', 'localtime')", false);
  // The open ones dated last month, outside the list's period.
  historico(2000, grande, "GRANDE", "date('now', 'localtime', 'start of month', '-1 day')", true);
  const noMes = "data_emissao BETWEEN date('now', 'localtime', 'start of month') AND date('now', 'localtime')";
  const [nDocs, somaDocs] = sql(`SELECT COUNT(*) || '|' || SUM(CASE WHEN d.estado = 'A' THEN 0 WHEN d.tipo_codigo IN ('NC', 'VNC') THEN -d.total WHEN t.classe = 'VENDA' THEN d.total ELSE 0 END)
    FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE ${noMes}`).split("|").map(Number);
  await abrir("/recibos/novo", "Recibo de Cliente");
  let t0 = Date.now();
  await abrir("/documentos", "Documentos Emitidos");
  await pagina.getByText(`A mostrar 200 de ${nDocs}…`).waitFor();
  const tLista = Date.now() - t0;
  await pagina.getByText(`${nDocs} documentos`, { exact: true }).waitFor();
  const rodape = centimosDe(await pagina.locator(".rodape-lista strong").textContent());
  if (Math.round(rodape * 100) !== somaDocs) falhar(`total do rodapé ${rodape} ≠ ${somaDocs / 100} de todos os documentos`);
  await pagina.getByText(`A mostrar 200 de ${nDocs}…`).scrollIntoViewIfNeeded();
  await pagina.getByText(`A mostrar 400 de ${nDocs}…`).waitFor();
  // Deep in the list the column titles stick below the top bar, a click away for a sort.
  await pagina.evaluate(() => scrollBy(0, 4000));
  const tituloAVista = await pagina.evaluate(() => {
    const b = [...document.querySelectorAll("main th button.ordenar")].find((x) => x.textContent.includes("Total"));
    const c = b?.getBoundingClientRect();
    return !!c && c.top >= 0 && b.contains(document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2));
  });
  if (!tituloAVista) falhar("fundo na lista de documentos, o título «Total» fica tapado pela barra de cima");
  await pagina.evaluate(() => scrollTo(0, 0));
  await pagina.screenshot({ path: join(artefactos, "documentos-lista.png") });
  await semRolarDeLado(pagina, "lista de documentos");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  await semRolarDeLado(pagina, "lista de documentos a 1024");
  await pagina.setViewportSize({ width: 1366, height: 820 });
  t0 = Date.now();
  await pagina.getByLabel("Pesquisar documentos").fill("HIST 4999");
  await pagina.getByText("1 documento", { exact: true }).waitFor();
  const tFiltro = Date.now() - t0;
  t0 = Date.now();
  await abrir(`/recibos/novo?entidade=${grande}`, "Recibo de Cliente");
  const pendentes = pagina.locator(".tabela-rolo table.tabela");
  await pendentes.locator("tbody tr").first().waitFor();
  const tRecibo = Date.now() - t0;
  const divida = centimosDe(await pagina.getByText("Saldo em dívida:").locator("strong").textContent());
  if (Math.round(divida * 100) !== 2000 * 10000 + 2000 * 2001 / 2) falhar(`saldo em dívida ${divida} não soma as 2 000 facturas`);
  // Every invoice reached by scrolling to the list's end, and only the rows near the view in the page.
  if ((await linhasDaLista(pendentes)) !== 2000) falhar("a lista do recibo não tem as 2 000 facturas");
  if ((await pendentes.locator("tbody tr").count()) >= 200) falhar("o recibo desenhou todas as facturas, não só as que estão à vista");
  await pagina.evaluate(() => scrollTo(0, 0));
  await semRolarDeLado(pagina, "recibo com 2 000 facturas");
  console.log(`  ${nDocs} documentos: lista em ${tLista} ms, pesquisa em ${tFiltro} ms (inclui os 250 ms de espera); recibo com 2 000 facturas em dívida em ${tRecibo} ms`);

  passo("uma frase que nomeia um separador das configurações abre-o");
  const numeroFr = ultimo("FR")[1];
  await abrir("/documentos", "Documentos Emitidos");
  // The whole list first, then the search's: a row clicked while the list is redrawn may be another's.
  await pagina.getByText(/^\d{4,} documentos$/).waitFor();
  await pagina.getByLabel("Pesquisar documentos").fill(numeroFr);
  await pagina.getByText(/^\d{1,3} documentos?$/).waitFor();
  await pagina.getByRole("button", { name: new RegExp(`^${numeroFr} `) }).click();
  await pagina.getByRole("dialog").filter({ hasText: numeroFr }).getByRole("button", { name: "Enviar", exact: true }).click();
  const dialogoEnviar = pagina.getByRole("dialog", { name: `Enviar ${numeroFr}` });
  await dialogoEnviar.getByLabel("Email do cliente").fill("maria.kiala@exemplo.ao");
  await dialogoEnviar.getByRole("button", { name: "Enviar por email" }).click();
  const recusa = pagina.locator(".toast", { hasText: "O envio por email não está configurado (Configurações › Email)." });
  const ligacao = recusa.getByRole("link", { name: "Configurações › Email", exact: true });
  await ligacao.focus();
  await ligacao.press("Enter");
  await pagina.getByRole("heading", { name: "Configurações", exact: true }).waitFor();
  await pagina.getByRole("tab", { name: "Email", selected: true }).waitFor();

  passo("desconto sem permissão: o PIN do supervisor, recusado enquanto não for o dele");
  await rpc("auth.logout");
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await entrarComo(pagina, "rosa", "rosa12345");
  const desde = chamadas.length;
  await abrir("/documentos/novo/FT", "Factura");
  await escolherEntidade("Consumidor Final", "Maria Kiala");
  await lerArtigo();
  await pagina.getByLabel("Desc. %").first().fill("10");
  const facturas = contar("FT");
  await pagina.getByRole("button", { name: "Gravar FT" }).click();
  const pinDialogo = pagina.getByRole("dialog", { name: "Autorização do supervisor" });
  await pinDialogo.getByText("Alteração de preço ou desconto: é necessária a autorização de um supervisor (PIN).").waitFor();
  await pagina.screenshot({ path: join(artefactos, "documentos-pin.png") });
  const campoPin = pinDialogo.getByLabel("PIN do supervisor");
  // Nobody's PIN, then the clerk's own: neither authorises, the dialog stays and nothing is issued.
  for (const [pin, recusa] of [["9999", "PIN de autorização inválido."], ["1357", "O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação."]]) {
    await campoPin.fill(pin);
    await campoPin.press("Enter");
    await pagina.locator(".toast", { hasText: recusa }).first().waitFor();
    if (contar("FT") !== facturas) falhar(`o PIN ${pin} emitiu a factura`);
    if (!(await pinDialogo.isVisible())) falhar(`o diálogo do PIN fechou depois do PIN ${pin}`);
  }
  await campoPin.fill("4321");
  await campoPin.press("Enter");
  v = await emitido("FT");
  if (contar("FT") !== facturas + 1) falhar(`o PIN do supervisor emitiu ${contar("FT") - facturas} facturas`);
  const [idAutorizada] = ultimo("FT");
  const autorizada = sql(`SELECT d.autorizado_por || '|' || l.desconto_pct FROM documentos d JOIN documento_linhas l ON l.documento_id = d.id WHERE d.id = ${idAutorizada}`);
  if (autorizada !== `${supervisor}|10.0`) falhar(`factura autorizada: supervisor|desconto ${autorizada}`);
  const pinsEnviados = () => chamadas.slice(desde).filter((c) => c.metodo === "documentos.emitir").map((c) => c.params.autorizacao_pin ?? null);
  await esperar(async () => pinsEnviados().length === 4, "não houve quatro pedidos de emissão");
  if (JSON.stringify(pinsEnviados()) !== JSON.stringify([null, "9999", "1357", "4321"])) falhar(`PINs enviados: ${JSON.stringify(pinsEnviados())}`);
  await v.fechar();

  console.log("Formulários de documentos: tudo certo.");
} catch (e) {
  await relatarFalha(e, pagina, "documentos-falha.png");
} finally {
  await terminar(browser, processo, dados);
}
