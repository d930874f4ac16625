// End to end on the customer, supplier, treasury and current-account screens,
// against the real `mercalo` executable in Debian's chromium through the
// browser door: the customer list and record (empty NIF, a NIF already used,
// an invalid NIF, the final consumer, a supplier's record, deleting a used
// record, batch deactivation), the printed record sheet, the cash flow
// (entry, payment with a cost centre clicked twice, deposit, cancellation),
// a statement with a regularisation and a refund, and the reminder letters
// with their spreadsheet; the writing buttons (a movement, a cancellation, a
// regularisation, a refund, a record) keep the dialog and its values on a
// refusal and are busy while their call runs; and the long lists drawn in
// batches (5 000 customers, 5 000 movements whose running balance holds across
// the batches). Printouts are read in print media; every call the page sent is
// known to the dispatcher.
//
// The run re-enters itself in a network namespace with loopback only.
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirBrowser, contarImpressoes, artefactos, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, iniciarMercalo, isolarRede, ligarAPorta,
  passarAssistente, passo, pastaDeTransferencias, registarChamadas, relatarFalha, segurarChamada, sqlDe, terminar, linhasDaLista, premirDuasVezes,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const dados = mkdtempSync(join(tmpdir(), "mercalo-entidades-"));
const { pasta: transferencias, remover: removerTransferencias } = pastaDeTransferencias();
const processo = iniciarMercalo(dados);
let browser;
let pagina;
const sql = sqlDe(dados);
const kz = (c) => (c / 100).toFixed(2).replace(".", ",").replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0") + " Kz";
const p2 = (n) => String(n).padStart(2, "0");
const agora = new Date();
const hojeIso = `${agora.getFullYear()}-${p2(agora.getMonth() + 1)}-${p2(agora.getDate())}`;
const hojePt = `${p2(agora.getDate())}/${p2(agora.getMonth() + 1)}/${agora.getFullYear()}`;

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  let contexto;
  ({ browser, contexto } = await abrirBrowser(chromium));
  await contarImpressoes(contexto);
  pagina = await contexto.newPage();
  await pagina.setViewportSize({ width: 1366, height: 768 });
  await pagina.clock.install({ time: agora });
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  const chamadas = [];
  registarChamadas(pagina, chamadas);
  // Every answer of the dispatcher, to show none refused a call's shape.
  const recusas = [];
  pagina.on("response", async (r) => {
    if (!r.url().includes("/janela/rpc")) return;
    const t = await r.text().catch(() => "");
    if (/Método desconhecido|Parâmetros inválidos/.test(t)) recusas.push(t);
  });

  passo("assistente, empresa com conta bancária, clientes e documentos");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const empresa = await rpc("empresa.obter");
  await rpc("empresa.guardar", { nome: empresa.nome, nif: empresa.nif, bancos: [{ banco: "BAI", iban: "AO06004000001234567890123" }] });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", descricao: "Arroz 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  const cliente = async (nome, nif = "", tipo = "C") => (await rpc("entidades.guardar", { tipo, nome, nif })).id;
  const maria = await cliente("Maria Kiala", "004567890LA042");
  const joao = await cliente("João Neto", "5000000001");
  const ana = await cliente("Ana Lopes");
  const pedro = await cliente("Pedro Sousa");
  const antigo = await cliente("Comprador Antigo");
  await cliente("Lote Um");
  await cliente("Lote Dois");
  await cliente("Fornecedor Kwanza", "", "F");
  const linha = { artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 };
  const ft = async (entidade_id) => (await rpc("documentos.emitir", { tipo: "FT", entidade_id, linhas: [linha] })).documento;
  const receber = (entidade_id, documento_id, valor) =>
    rpc("documentos.emitir", { tipo: "RC", entidade_id, liquidar: [{ documento_id, valor }], pagamentos: [{ modo: "NU", valor }] });
  const ftMaria = await ft(maria);
  await receber(maria, ftMaria.id, 50_000);
  for (const id of [joao, ana]) await ft(id);
  await ft(antigo);
  const ftPedro = await ft(pedro);
  await receber(pedro, ftPedro.id, ftPedro.total);
  await rpc("documentos.emitir", { tipo: "NC", doc_origem_id: ftPedro.id, entidade_id: pedro, motivo: "Devolução", linhas: [linha] });
  await ft(pedro);
  sql(`UPDATE documentos SET data_vencimento = date('${hojeIso}', '-12 days') WHERE tipo_codigo = 'FT' AND entidade_id IN (${maria}, ${joao}, ${ana})`);
  sql(`UPDATE documentos SET data_vencimento = date('${hojeIso}', '+30 days') WHERE entidade_id IN (${antigo}, ${pedro})`);
  const pendenteMaria = Number(sql(`SELECT valor_pendente FROM documentos WHERE id = ${ftMaria.id}`));
  await entrarComoAdmin(pagina);

  passo("clientes: consumidor final, NIF vazio, NIF em uso, NIF inválido");
  await pagina.goto(`${base}/#/clientes`);
  const tabela = pagina.locator("table.tabela");
  const linhaDe = (nome) => tabela.locator("tbody tr", { hasText: nome });
  await linhaDe("Maria Kiala").waitFor();
  await pagina.screenshot({ path: join(artefactos, "entidades-clientes.png") });
  if (await linhaDe("Consumidor Final").locator("input[type=checkbox]").count()) falhar("o consumidor final tem caixa de selecção");
  await linhaDe("Consumidor Final").click();
  if (await pagina.getByRole("dialog").count()) falhar("o consumidor final abriu a ficha");

  const dialogo = pagina.getByRole("dialog");
  await pagina.getByRole("button", { name: "Novo cliente" }).click();
  await dialogo.getByLabel("Nome / Razão social").waitFor();
  if (!(await dialogo.getByLabel("Nome / Razão social").evaluate((e) => e === document.activeElement))) falhar("o nome não ficou com o foco");
  await dialogo.getByLabel("Nome / Razão social").fill("Cliente Sem NIF");
  await pagina.screenshot({ path: join(artefactos, "entidades-ficha-nova.png") });
  await dialogo.getByLabel("Nome / Razão social").press("Enter");
  await pagina.getByText("Guardado.").first().waitFor();
  await esperar(async () => sql("SELECT nif FROM entidades WHERE nome = 'Cliente Sem NIF'") === "999999999", "o NIF vazio não ficou 999999999");
  await pagina.getByRole("dialog").waitFor({ state: "detached" });

  await pagina.getByRole("button", { name: "Novo cliente" }).click();
  await dialogo.getByLabel("Nome / Razão social").fill("Outra Maria");
  await dialogo.getByLabel("NIF", { exact: true }).fill("004567890LA042");
  await dialogo.getByText("Este NIF já está na ficha «Maria Kiala».").waitFor();
  await dialogo.getByRole("button", { name: "Guardar", exact: true }).click();
  await pagina.locator(".toast", { hasText: "O NIF 004567890LA042 já está na ficha «Maria Kiala»." }).waitFor();
  if (sql("SELECT COUNT(*) FROM entidades WHERE nome = 'Outra Maria'") !== "0") falhar("gravou com o NIF em uso");
  await dialogo.getByLabel("NIF", { exact: true }).fill("12345");
  await dialogo.getByText("NIF inválido. Em Angola: 10 algarismos (empresas) ou o n.º do BI (ex.: 001234567LA041).").waitFor();
  await pagina.keyboard.press("Escape");
  await pagina.getByRole("button", { name: "Sair sem guardar" }).click();

  passo("ficha impressa de um cliente com uma factura em aberto");
  await linhaDe("Maria Kiala").click();
  await dialogo.getByRole("button", { name: "Imprimir ficha" }).click();
  const area = pagina.locator("#print-area");
  await area.getByText(`Situação a ${hojePt}`).waitFor({ state: "attached" });
  await pagina.emulateMedia({ media: "print" });
  const ficha = await area.innerText();
  for (const x of [ftMaria.numero_doc, `Total em dívida: ${kz(pendenteMaria)}`, "FICHA DE CLIENTE", `N.º ${maria}`, "Identificação"])
    if (!ficha.includes(x)) falhar(`a ficha impressa não tem «${x}»: ${ficha}`);
  if (ficha.includes("Dados pessoais")) falhar("a ficha impressa tem a secção vazia «Dados pessoais»");
  await pagina.screenshot({ path: join(artefactos, "entidades-ficha-impressa.png"), fullPage: true });
  await pagina.emulateMedia({ media: "screen" });
  await dialogo.getByRole("button", { name: "Fechar" }).click();

  passo("eliminar uma ficha com documentos, desactivar duas em lote");
  await linhaDe("Comprador Antigo").click();
  await dialogo.getByRole("button", { name: "Eliminar" }).click();
  await pagina.getByRole("dialog", { name: "Eliminar «Comprador Antigo»?" }).getByRole("button", { name: "Eliminar" }).click();
  await pagina.locator(".toast", { hasText: "A ficha ficou desactivada" }).waitFor();
  await pagina.getByRole("button", { name: "Inactivos", exact: true }).click();
  await linhaDe("Comprador Antigo").waitFor();
  await pagina.getByRole("button", { name: "Activos", exact: true }).click();
  await pagina.getByLabel("Seleccionar Lote Um").check();
  await pagina.getByLabel("Seleccionar Lote Dois").check();
  await pagina.getByRole("button", { name: "Desactivar" }).click();
  await pagina.getByText("2 ficha(s) desactivada(s).").waitFor();
  await linhaDe("Lote Um").waitFor({ state: "detached" });

  passo("fornecedores: a ficha sem condições comerciais");
  await pagina.goto(`${base}/#/fornecedores`);
  await linhaDe("Fornecedor Kwanza").click();
  await dialogo.getByLabel("Nome / Razão social").waitFor();
  for (const r of ["Nível de preço", "Desconto habitual (%)", "Limite de crédito (Kz)", "Vendedor habitual"])
    if (await dialogo.getByLabel(r).count()) falhar(`a ficha de fornecedor mostra «${r}»`);
  await pagina.screenshot({ path: join(artefactos, "entidades-fornecedor.png") });
  await pagina.keyboard.press("Escape");

  passo("tesouraria: entrada, pagamento com centro de custo (dois cliques), depósito, anulação");
  const saldos = async () => Object.fromEntries((await rpc("tesouraria.contas")).map((c) => [c.id, Number(c.saldo)]));
  await pagina.goto(`${base}/#/tesouraria`);
  const movimento = async (botao, campos, duplo = false) => {
    await pagina.getByRole("button", { name: botao, exact: true }).click();
    for (const [r, v] of campos) await dialogo.getByLabel(r, { exact: true }).fill(v);
    const gravar = dialogo.getByRole("button", { name: "Gravar" });
    await (duplo ? gravar.dblclick() : gravar.click());
    await pagina.locator(".toast", { hasText: "Movimento registado." }).last().waitFor();
    await dialogo.waitFor({ state: "detached" });
  };
  await movimento("Inserir", [["Valor (Kz)", "100"], ["Descrição", "Reforço de caixa"]]);
  await pagina.getByRole("button", { name: "Pagamento", exact: true }).click();
  await dialogo.getByLabel("Centro de custo / rubrica").selectOption({ label: "Água e electricidade" });
  await dialogo.getByLabel("Valor (Kz)").fill("30");
  await dialogo.getByLabel("Descrição").fill("Conta da água");
  await pagina.screenshot({ path: join(artefactos, "tesouraria-pagamento.png") });
  await dialogo.getByRole("button", { name: "Gravar" }).dblclick();
  await pagina.locator(".toast", { hasText: "Movimento registado." }).last().waitFor();
  await esperar(async () => sql("SELECT COUNT(*) FROM movimentos_tesouraria WHERE descricao = 'Conta da água'") === "1", "o pagamento não ficou registado uma só vez");
  const antes = await saldos();
  await movimento("Depósito", [["Valor (Kz)", "50"], ["Descrição", "Depósito no banco"]]);
  const depois = await saldos();
  if (depois[1] !== antes[1] - 5000 || depois[2] !== antes[2] + 5000) falhar(`o depósito não moveu os dois saldos: ${JSON.stringify([antes, depois])}`);
  const linhaFluxo = (texto) => pagina.getByRole("table", { name: "Movimentos" }).locator("tbody tr", { hasText: texto }).first();
  const anular = pagina.getByRole("button", { name: "Anular movimento" });
  await linhaFluxo(sql(`SELECT numero_doc FROM documentos WHERE tipo_codigo = 'RC' ORDER BY id LIMIT 1`)).click();
  if (await anular.isEnabled()) falhar("«Anular movimento» activo numa linha de documento");
  await linhaFluxo("Reforço de caixa").click();
  await pagina.screenshot({ path: join(artefactos, "tesouraria-fluxo.png") });
  await anular.click();
  await dialogo.getByLabel("Motivo").fill("Valor errado");
  await dialogo.getByRole("button", { name: "Anular" }).click();
  await pagina.getByText("Movimento anulado.").waitFor();
  await linhaFluxo("Reforço de caixa").getByText("Anulado").waitFor();
  await pagina.getByRole("tab", { name: "Resumo Mensal" }).click();
  await pagina.getByRole("table", { name: "Resumo mensal" }).locator("tbody tr").first().waitFor();
  await pagina.getByRole("tab", { name: "Pagamentos por Centro de Custo" }).click();
  await pagina.getByRole("table", { name: "Pagamentos por centro de custo" }).getByText("Água e electricidade").waitFor();
  await pagina.screenshot({ path: join(artefactos, "tesouraria-centros.png") });
  await pagina.goto(`${base}/#/tesouraria/configuracao`);
  await pagina.getByRole("table", { name: "Contas" }).getByText("Caixa Principal").waitFor();
  await pagina.screenshot({ path: join(artefactos, "tesouraria-configuracao.png") });

  passo("extracto com regularização e devolução de crédito");
  await pagina.goto(`${base}/#/contas/receber`);
  await linhaDe("Maria Kiala").getByRole("button", { name: "Extracto" }).click();
  const extrato = pagina.getByRole("dialog", { name: "Extracto de conta corrente — Maria Kiala" });
  const linhasExtrato = extrato.getByRole("table", { name: "Extracto" }).locator("tbody tr");
  await esperar(async () => (await linhasExtrato.count()) === 2, "o extracto não tem a factura e o recibo");
  if (!(await linhasExtrato.nth(1).innerText()).includes(kz(pendenteMaria))) falhar("o extracto não mostra o saldo depois do recibo");
  await pagina.screenshot({ path: join(artefactos, "contas-extracto.png") });
  await extrato.getByRole("button", { name: "Regularização…" }).click();
  const reg = pagina.getByRole("dialog", { name: "Regularização de conta corrente" });
  await reg.getByLabel("Valor (Kz)").fill("1");
  await reg.getByLabel("Justificação").fill("abcd");
  if (await reg.getByRole("button", { name: "Gravar" }).isEnabled()) falhar("«Gravar» activo com quatro caracteres");
  await reg.getByLabel("Justificação").fill("abcde");
  await premirDuasVezes(reg.getByRole("button", { name: "Gravar" }));
  await pagina.getByText("Regularização registada.").first().waitFor();
  await esperar(async () => sql("SELECT COUNT(*) FROM cc_regularizacoes") === "1", "a regularização não ficou registada uma só vez");
  // The notice shows before the dialog leaves the page.
  await reg.waitFor({ state: "detached" });
  await extrato.getByRole("button", { name: "Fechar" }).click();
  await linhaDe("Pedro Sousa").getByRole("button", { name: "Extracto" }).click();
  const extratoPedro = pagina.getByRole("dialog", { name: "Extracto de conta corrente — Pedro Sousa" });
  await extratoPedro.getByRole("button", { name: "Devolver crédito…" }).click();
  const dev = pagina.getByRole("dialog", { name: "Devolução de dinheiro" });
  await dev.getByLabel("Valor (Kz)").fill("10");
  if (await dev.getByRole("button", { name: "Gravar" }).isEnabled()) falhar("«Gravar» activo sem conta escolhida");
  await dev.getByLabel("Sai da conta").selectOption({ label: "Caixa Principal" });
  await pagina.screenshot({ path: join(artefactos, "contas-devolucao.png") });
  await premirDuasVezes(dev.getByRole("button", { name: "Gravar" }));
  await pagina.getByText("Devolução registada na tesouraria.").first().waitFor();
  await esperar(async () => sql("SELECT COUNT(*) FROM movimentos_tesouraria WHERE descricao LIKE 'Devolução NC %'") === "1", "a devolução não ficou registada uma só vez");
  await dev.waitFor({ state: "detached" });
  await extratoPedro.getByRole("button", { name: "Fechar" }).click();

  passo("avisos de vencimento: três cartas e a folha de cálculo");
  await pagina.goto(`${base}/#/avisos`);
  const imprimirAvisos = pagina.getByRole("button", { name: "Imprimir avisos (3)" });
  await imprimirAvisos.waitFor();
  await pagina.getByRole("table", { name: "Entidades com documentos vencidos" }).locator("tbody tr", { hasText: "João Neto" }).click();
  await pagina.screenshot({ path: join(artefactos, "avisos.png") });
  await pagina.getByRole("button", { name: "Exportar" }).click();
  await pagina.getByText("Ficheiro Excel exportado").waitFor();
  const ficheiro = join(transferencias, `Aviso_vencimento_${hojeIso}.xlsx`);
  await esperar(async () => existsSync(ficheiro), `não apareceu ${ficheiro}`);
  // The workbook is stored without compression: its sheet's rows are readable as text.
  const folha = readFileSync(ficheiro).toString("latin1");
  const linhasFolha = (folha.match(/<row /g) ?? []).length;
  if (linhasFolha !== 3 + 1 + 3) falhar(`a folha tem ${linhasFolha} linhas (esperadas 3 de título, o cabeçalho e 3 documentos)`);
  await imprimirAvisos.click();
  const cartas = pagina.locator("#print-area .carta-aviso");
  await esperar(async () => (await cartas.count()) === 3, "não saíram três cartas");
  await pagina.emulateMedia({ media: "print" });
  for (let i = 0; i < 3; i++) {
    const texto = await cartas.nth(i).innerText();
    if (!texto.includes("Exmos. Senhores,") || !texto.includes("BAI — IBAN AO06004000001234567890123")) falhar(`carta ${i + 1} incompleta: ${texto}`);
    if (i > 0 && (await cartas.nth(i).evaluate((e) => getComputedStyle(e).breakBefore)) !== "page") falhar("as cartas não estão separadas por quebras de página");
  }
  await pagina.screenshot({ path: join(artefactos, "avisos-carta.png"), fullPage: true });
  await pagina.emulateMedia({ media: "screen" });

  passo("botões de gravar: uma recusa mantém o diálogo e os valores; ocupados enquanto a chamada corre");
  // Fills each [label, value] of a dialog: a list takes the option with that text.
  const preencher = async (d, campos) => {
    for (const [r, v] of campos) {
      const campo = d.getByLabel(r, { exact: true });
      await ((await campo.evaluate((e) => e.tagName)) === "SELECT" ? campo.selectOption({ label: v }) : campo.fill(v));
    }
  };
  const fecharExtracto = () => pagina.getByRole("dialog", { name: /^Extracto de conta corrente/ }).getByRole("button", { name: "Fechar" }).click();
  const extracto = async (nome, botao) => {
    if (!pagina.url().endsWith("#/contas/receber")) await pagina.goto(`${base}/#/contas/receber`);
    await linhaDe(nome).getByRole("button", { name: "Extracto" }).click();
    await pagina.getByRole("dialog", { name: `Extracto de conta corrente — ${nome}` }).getByRole("button", { name: botao }).click();
  };
  const ocupados = [
    { metodo: "tesouraria.movimento", dialogo: "Inserir dinheiro", botao: "Gravar", guardarTecla: true,
      abrir: async () => (await pagina.goto(`${base}/#/tesouraria`), await pagina.getByRole("button", { name: "Inserir", exact: true }).click()),
      recusa: [["Valor (Kz)", "5"]], erro: "Indique o valor e a descrição.", certo: [["Descrição", "Troco do dia"]], enter: "Descrição",
      sucesso: "Movimento registado.", feito: "SELECT COUNT(*) FROM movimentos_tesouraria WHERE descricao = 'Troco do dia' AND valor = 500" },
    { metodo: "tesouraria.anular", dialogo: "Anular movimento", botao: "Anular",
      abrir: async () => (await linhaFluxo("Troco do dia").click(), await pagina.getByRole("button", { name: "Anular movimento" }).click()),
      recusa: [["Motivo", "ab"]], erro: "Indique o motivo da anulação.", certo: [["Motivo", "Engano no troco"]], enter: "Motivo",
      sucesso: "Movimento anulado.", feito: "SELECT COUNT(*) FROM movimentos_tesouraria WHERE descricao = 'Troco do dia' AND anulado = 1 AND motivo_anulacao = 'Engano no troco'" },
    { metodo: "contas.regularizar", dialogo: "Regularização de conta corrente", botao: "Gravar", guardarTecla: true,
      abrir: () => extracto("Maria Kiala", "Regularização…"), fechar: fecharExtracto,
      recusa: [["Valor (Kz)", "9999999"], ["Justificação", "acerto de fim de ano"]], erro: "O valor excede a dívida em aberto",
      certo: [["Valor (Kz)", "2"]], enter: "Justificação",
      sucesso: "Regularização registada.", feito: "SELECT COUNT(*) FROM cc_regularizacoes WHERE justificacao = 'acerto de fim de ano'" },
    { metodo: "contas.devolver", dialogo: "Devolução de dinheiro", botao: "Gravar", guardarTecla: true,
      abrir: () => extracto("Pedro Sousa", "Devolver crédito…"), fechar: fecharExtracto,
      recusa: [["Sai da conta", "Caixa Principal"], ["Valor (Kz)", "9999999"], ["Descrição", "Devolução ao balcão"]], erro: "Valor inválido: o crédito disponível é",
      certo: [["Valor (Kz)", "5"]], enter: "Descrição",
      sucesso: "Devolução registada na tesouraria.", feito: "SELECT COUNT(*) FROM movimentos_tesouraria WHERE descricao = 'Devolução ao balcão' AND valor = 500" },
    { metodo: "entidades.guardar", dialogo: "Ana Lopes", botao: "Guardar", guardarTecla: true,
      abrir: async () => (await pagina.goto(`${base}/#/clientes`), await linhaDe("Ana Lopes").click()),
      recusa: [["País", "A1"], ["Telefone", "923000111"]], erro: "O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA).",
      certo: [["País", "AO"]], enter: "Telefone",
      sucesso: "Guardado.", feito: `SELECT COUNT(*) FROM entidades WHERE id = ${ana} AND telefone = '923000111' AND pais = 'AO'` },
  ];
  for (const c of ocupados) {
    const d = pagina.getByRole("dialog", { name: c.dialogo });
    const botao = d.getByRole("button", { name: c.botao, exact: true });
    await c.abrir();
    await preencher(d, c.recusa);
    await botao.click();
    await pagina.locator(".toast", { hasText: c.erro }).last().waitFor();
    if (!(await d.isVisible())) falhar(`${c.metodo}: a recusa fechou o diálogo`);
    for (const [r, v] of c.recusa) {
      const campo = d.getByLabel(r, { exact: true });
      const tem = (await campo.evaluate((e) => e.tagName)) === "SELECT" ? await campo.evaluate((e) => e.selectedOptions[0]?.text) : await campo.inputValue();
      if (tem !== v) falhar(`${c.metodo}: depois da recusa «${r}» ficou «${tem}» em vez de «${v}»`);
    }
    await preencher(d, c.certo);
    const antes = chamadas.filter((x) => x.metodo === c.metodo).length;
    const h = await segurarChamada(pagina, c.metodo);
    await botao.click();
    await h.chegou;
    if (!(await botao.isDisabled()) || (await botao.getAttribute("aria-busy")) !== "true") falhar(`${c.metodo}: «${c.botao}» não está ocupado enquanto a chamada corre`);
    await d.getByLabel(c.enter, { exact: true }).press("Enter");
    if (c.guardarTecla) await pagina.keyboard.press("Control+s");
    await h.soltar();
    await pagina.locator(".toast", { hasText: c.sucesso }).last().waitFor();
    await d.waitFor({ state: "detached" });
    const enviadas = chamadas.filter((x) => x.metodo === c.metodo).length - antes;
    if (enviadas !== 1) falhar(`${c.metodo}: a segunda tecla enviou ${enviadas} chamadas em vez de 1`);
    await esperar(async () => sql(c.feito) === "1", `${c.metodo}: não ficou registado uma só vez`);
    await c.fechar?.();
  }

  passo("listas longas: 5 000 clientes e 5 000 movimentos, só os que estão à vista na página");
  const parseKz = (t) => Math.round(Number(t.replace(/[^\d,−-]/g, "").replace("−", "-").replace(",", ".")) * 100);
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
       INSERT INTO entidades (tipo, nome) SELECT 'C', 'Zz cliente ' || printf('%04d', i) FROM n`);
  await pagina.goto(`${base}/#/clientes`);
  let t0 = Date.now();
  await pagina.reload();
  const maisLinhas = pagina.locator("tr.tabela-mais");
  // Every active customer, though the server gives at most 2 000 a call.
  const nClientes = Number(sql("SELECT count(*) FROM entidades WHERE ativo = 1 AND tipo IN ('C', 'A')"));
  if (nClientes <= 5000) falhar(`só ${nClientes} clientes activos`);
  await tabela.locator("tbody tr").first().waitFor();
  const tClientes = Date.now() - t0;
  // The first rows are drawn from the first page; the rest comes by key behind them.
  await pagina.locator('section.entidades[aria-busy="false"]').waitFor();
  if ((await linhasDaLista(tabela)) !== nClientes) falhar(`a lista não tem os ${nClientes} clientes`);
  t0 = Date.now();
  const pesquisa = pagina.locator("section.entidades").getByLabel("Pesquisar", { exact: true });
  await pesquisa.fill("Zz cliente 4321");
  // The screen's mark of "this search's rows are drawn".
  await pagina.locator('section.entidades[data-pesquisa="Zz cliente 4321"][aria-busy="false"]').waitFor();
  const tPesquisa = Date.now() - t0;
  await esperar(async () => (await tabela.locator("tbody tr").count()) === 1 && (await linhaDe("Zz cliente 4321").count()) === 1, "a pesquisa não deixou só «Zz cliente 4321»");
  await pesquisa.fill("");
  // The whole list again, scrolled to its end: only the rows near the view are in the page.
  await esperar(async () => (await linhasDaLista(tabela)) === nClientes, `a lista não voltou aos ${nClientes} clientes`);
  if ((await tabela.locator("tbody tr").count()) >= 200) falhar("a lista desenhou todos os clientes, não só os que estão à vista");
  if (await maisLinhas.count()) falhar("a lista inteira mostra ainda uma linha «A mostrar»");
  console.log(`  clientes com ${nClientes} fichas, todas listadas: primeiras linhas em ${tClientes} ms, pesquisa em ${tPesquisa} ms (inclui os 150 ms de espera)`);

  const inicioMes = `${hojeIso.slice(0, 8)}01`;
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
       INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id)
       SELECT '${inicioMes}', '${inicioMes} 00:00:00', 1, CASE i % 3 WHEN 0 THEN 'SAIDA' ELSE 'ENTRADA' END, i * 100, 'Carga ' || i, 1 FROM n`);
  const fluxo = await rpc("tesouraria.fluxo", { de: inicioMes, ate: hojeIso });
  const nFluxo = fluxo.movimentos.length;
  t0 = Date.now();
  await pagina.goto(`${base}/#/tesouraria`);
  const mov = pagina.getByRole("table", { name: "Movimentos" });
  // Every movement reached at the list's end, with only the rows near the view in the page.
  const todoOFluxo = async () => {
    await esperar(async () => (await linhasDaLista(mov)) === nFluxo, `o fluxo não chegou aos ${nFluxo} movimentos`);
    if ((await mov.locator("tbody tr").count()) >= 200) falhar("o fluxo desenhou todos os movimentos, não só os que estão à vista");
  };
  await todoOFluxo();
  const tFluxo = Date.now() - t0;
  t0 = Date.now();
  await pagina.getByLabel("Conta", { exact: true }).selectOption({ index: 2 });
  await linhaFluxo("Depósito no banco").waitFor();
  await esperar(async () => (await linhasDaLista(mov)) < nFluxo, "o filtro por conta não estreitou o fluxo");
  const tConta = Date.now() - t0;
  await pagina.getByLabel("Conta", { exact: true }).selectOption({ index: 0 });
  await todoOFluxo();
  // The rows at the list's end: the balance of each follows from every movement above it, drawn or not.
  const saldosCorridos = [];
  let saldo = fluxo.saldo_inicial;
  for (const m of fluxo.movimentos) {
    if (!Number(m.anulado)) saldo += (m.tipo === "ENTRADA" ? 1 : -1) * Number(m.valor);
    saldosCorridos.push(saldo);
  }
  const linhasMov = await mov.locator("tbody.tabela-janela tr").evaluateAll((trs) => trs.map((tr) => [Number(tr.dataset.index), ...[...tr.cells].map((td) => td.innerText)]));
  if (!linhasMov.some(([i]) => i === nFluxo - 1)) falhar("o fim do fluxo não tem o último movimento");
  for (const [i, , , descricao, , , , s] of linhasMov) {
    const m = fluxo.movimentos[i];
    if (!descricao.startsWith(m.descricao) || parseKz(s) !== saldosCorridos[i]) falhar(`a linha ${i + 1} do fluxo mostra «${descricao}» com o saldo ${s}, esperado «${m.descricao}» com ${kz(saldosCorridos[i])}`);
  }
  console.log(`  fluxo de caixa com ${nFluxo} movimentos: lista em ${tFluxo} ms, filtro por conta em ${tConta} ms`);

  passo("os ecrãs cabem em 1024×680 sem deslocamento horizontal");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  for (const rota of ["/clientes", "/fornecedores", "/tesouraria", "/tesouraria/configuracao", "/contas/receber", "/avisos"]) {
    await pagina.goto(`${base}/#${rota}`);
    await pagina.locator("h1").first().waitFor();
    await pagina.waitForLoadState("networkidle");
    const larguras = await pagina.evaluate(() => [...document.querySelectorAll("*")].filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== "hidden" && getComputedStyle(e).overflowX !== "visible").map((e) => `${e.className} ${e.scrollWidth}/${e.clientWidth}`).concat(document.documentElement.scrollWidth > document.documentElement.clientWidth ? ["página"] : []));
    if (larguras.length) falhar(`${rota} desloca na horizontal a 1024×680: ${larguras.join(", ")}`);
  }
  await pagina.screenshot({ path: join(artefactos, "avisos-1024.png") });

  if (recusas.length) falhar(`chamadas recusadas pelo despacho: ${recusas.join(" | ")}`);
  passo("concluído");
} catch (e) {
  await relatarFalha(e, pagina, "entidades-falha.png");
} finally {
  await terminar(browser, processo, dados);
  removerTransferencias();
}
