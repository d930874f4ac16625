// End to end on the human-resources screens, against the real `mercalo`
// executable in Debian's chromium through the browser door, with the page's
// clock fixed on 15 March 2026: employees (fixed payroll in the subtitle, a
// department created by "+", a blank household row dropped, the printed sheet
// of a worker paid by the hour), payroll (a change shown "calculado", the
// simulation against `rh.simular`, processing once on a double click,
// payslips and the bank letter in print media, the bank CSV, payment and the
// refused cancellation of a paid month), settings, fees and benefits,
// commissions; "Lançar", "Processar", "Registar pagamento" and "Guardar"
// busy while their call runs (a second press or Enter sends nothing) and a
// refused call keeping its form; then Escape leaving the employee record and
// a payroll dialog with nothing saved, every screen without horizontal
// scrolling at 1366×768 and 1024×680, 5 000 employees in the list, the
// simulation and the holiday plan drawn in batches while totals, exports and
// printouts take them all (times printed), and the settings read-only for a
// user without "rh.configuracao".
//
// The run re-enters itself in a network namespace with loopback only.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPagina, artefactos, entrarComo, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, iniciarMercalo, isolarRede, ligarAPorta, passarAssistente,
  passo, pastaDeTransferencias, registarChamadas, relatarFalha, segurarChamada, semRolarDeLado, sqlDe, terminar, tudoNaLargura, vigiarTarefasLongas, linhasDaLista,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const dados = mkdtempSync(join(tmpdir(), "mercalo-rh-"));
const transferencias = pastaDeTransferencias();
const processo = iniciarMercalo(dados);
let browser;
let pagina;
const sql = sqlDe(dados);
// Money as the page writes it: no-break blank between thousands, decimal comma.
const kz = (c) => `${(c / 100).toFixed(2).replace(".", ",").replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0")} Kz`;
const ficheiro = (nome) => join(transferencias.pasta, nome);

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  ({ browser, pagina } = await abrirPagina(chromium));
  // Every call the page makes must fit the back-end's records.
  const formasRecusadas = [];
  pagina.on("response", async (r) => {
    if (!r.url().includes("/janela/rpc") || r.ok()) return;
    const erro = String((await r.json().catch(() => ({})))?.erro ?? "");
    if (/^(Método desconhecido|Parâmetros inválidos)/.test(erro)) formasRecusadas.push(`${r.request().postData()} → ${erro}`);
  });
  await pagina.clock.setFixedTime(new Date("2026-03-15T10:00:00"));
  // Printing is checked in print media; the system dialog is not opened.
  // A copy of the print area at the moment of printing: a printout built in slices leaves the page a few
  // seconds later, which a busy machine may take to look.
  await pagina.addInitScript(() => (window.print = () => (window.__impresso = document.getElementById("print-area")?.cloneNode(true))));
  const copiaImpressa = (seletor) => pagina.evaluate((s) => window.__impresso?.querySelectorAll(s).length ?? 0, seletor);
  const ir = async (rota, titulo) => {
    await pagina.evaluate((r) => (location.hash = r), `#${rota}`);
    await pagina.getByRole("heading", { name: titulo, exact: true }).first().waitFor();
  };
  const toast = (texto) => pagina.locator(".toast", { hasText: texto }).first().waitFor();
  const captura = (nome) => pagina.screenshot({ path: join(artefactos, `rh-${nome}.png`) });
  const impresso = async (nome) => {
    await pagina.emulateMedia({ media: "print" });
    await pagina.screenshot({ path: join(artefactos, `rh-${nome}.png`), fullPage: true });
    await pagina.emulateMedia({ media: "screen" });
  };

  passo("assistente e funcionários de partida");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  await rpc("rh.funcionarioGuardar", { nome: "Zé Inactivo", salario_base: 9_999_900, ativo: false });
  const rui = (await rpc("rh.funcionarioGuardar", { nome: "Rui Lopes", salario_base: 0, ativo: true })).id;
  const hora = (await rpc("rh.funcionarioGuardar", {
    nome: "Carla Consultora", nif: "004455667LA001", independente: true, honorario: 250_000, tipo_honorario: "HORA", ativo: true,
  })).id;
  await rpc("auth.logout");
  await entrarComoAdmin(pagina);

  passo("funcionários: ficha nova com departamento criado por «+» e agregado");
  await ir("/rh/funcionarios", "Funcionários");
  const subtitulo = pagina.locator(".cab-pagina p");
  await esperar(async () => (await subtitulo.textContent())?.includes("massa salarial fixa"), "subtítulo sem massa salarial");
  const massaAntes = await subtitulo.textContent();
  if (!massaAntes.includes(kz(0))) falhar(`a massa inicial devia ser 0 (Rui sem salário, Zé inactivo, Carla com honorário): ${massaAntes}`);
  await captura("funcionarios");
  await pagina.getByRole("button", { name: "Novo funcionário" }).click();
  const ficha = pagina.getByRole("dialog", { name: "Novo funcionário" });
  await esperar(() => pagina.evaluate(() => document.activeElement?.id === "ff-nome"), "«Nome completo» não ficou com o foco");
  await pagina.keyboard.type("Ana Kiala");
  const abas = ["Identificação", "Contactos", "Contrato", "Remuneração", "Banco", "Agregado familiar"];
  for (const a of abas) {
    await ficha.getByRole("tab", { name: a }).click();
    await captura(`ficha-${a.normalize("NFD").replace(/[^a-zA-Z]/g, "")}`);
  }
  await ficha.getByRole("tab", { name: "Contrato" }).click();
  await ficha.getByRole("button", { name: "Novo(a) departamento" }).click();
  await esperar(() => pagina.evaluate(() => document.activeElement?.id === "nd-descricao"), "«Descrição» do departamento novo não ficou com o foco");
  await pagina.keyboard.type("Vendas");
  await pagina.keyboard.press("Enter");
  await esperar(async () => (await ficha.locator("#ff-departamento_id option:checked").textContent()) === "Vendas", "o departamento novo não ficou escolhido");
  await ficha.getByRole("tab", { name: "Remuneração" }).click();
  await ficha.locator("#ff-salario_base").fill("150 000,00");
  await ficha.locator("#ff-sub_alimentacao").fill("20 000,00");
  if ((await ficha.locator("[data-fixo]").textContent()) !== kz(17_000_000)) falhar("a remuneração fixa mensal da ficha não é 170 000,00 Kz");
  await ficha.getByRole("tab", { name: "Banco" }).click();
  await ficha.locator("#ff-banco").fill("BAI");
  await ficha.locator("#ff-iban").fill("AO06 0040 0000 1234 5678 1012 3");
  await ficha.getByRole("tab", { name: "Agregado familiar" }).click();
  await ficha.getByRole("button", { name: "Adicionar familiar" }).click();
  await ficha.getByRole("button", { name: "Adicionar familiar" }).click();
  await ficha.locator("[data-familiar='1'] input[aria-label='Nome']").fill("Pedro Kiala");
  await ficha.locator("[data-familiar='1'] input[aria-label='Nome']").press("Enter");
  await toast("Ficha guardada.");
  await ficha.waitFor({ state: "detached" });
  if (sql("SELECT group_concat(nome) FROM rh_agregado") !== "Pedro Kiala") falhar("a linha do agregado sem nome não foi deixada de fora");
  await esperar(async () => (await subtitulo.textContent()).includes(`3 activos · massa salarial fixa ${kz(17_000_000)}`),
    `subtítulo sem os 170 000,00 Kz de Ana: ${await subtitulo.textContent()}`);
  await pagina.getByText("Mostrar inactivos").click();
  await pagina.getByRole("button", { name: /Zé Inactivo/ }).waitFor();
  if (!(await subtitulo.textContent()).includes(kz(17_000_000))) falhar("o inactivo entrou na massa salarial");
  await pagina.getByRole("button", { name: "Agregados" }).click();
  await pagina.getByRole("dialog", { name: "Agregado familiar dos funcionários" }).getByText("Pedro Kiala").waitFor();
  await captura("agregados");
  await pagina.keyboard.press("Escape");

  passo("ficha impressa de quem recebe à hora");
  await pagina.getByRole("button", { name: /Carla Consultora/ }).click();
  const fichaCarla = pagina.getByRole("dialog", { name: "Carla Consultora" });
  await fichaCarla.getByRole("button", { name: "Imprimir ficha" }).click();
  const folha = pagina.locator("#print-area .ficha-funcionario");
  await folha.waitFor({ state: "attached" });
  const textoFolha = await folha.textContent();
  if (!textoFolha.includes(`${kz(250_000)} (por hora)`)) falhar("a ficha impressa não diz «por hora» depois do honorário");
  if (textoFolha.includes("Total fixo mensal")) falhar("a ficha de um independente mostra «Total fixo mensal»");
  await impresso("ficha-impressa");
  await pagina.keyboard.press("Escape");

  passo("alterações do mês: horas extra sem valor ficam «calculado»");
  const ana = Number(sql("SELECT id FROM funcionarios WHERE nome = 'Ana Kiala'"));
  await ir("/rh/salarios?vista=alteracoes", "Processamento Salarial");
  await pagina.locator("#alt-func").selectOption(String(ana));
  await pagina.locator("#alt-q").fill("4");
  await pagina.locator("#alt-q").press("Enter");
  await pagina.locator("[data-alteracao]").getByText("calculado").waitFor();
  await captura("alteracoes");

  passo("simulação e processamento (duplo clique processa uma vez)");
  await pagina.getByRole("tab", { name: "Simulação e processamento" }).click();
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const simulado = await rpc("rh.simular", { ano: 2026, mes: 3 });
  if (simulado.length !== 2) falhar(`a simulação devia ter dois funcionários: ${simulado.length}`);
  for (const s of simulado) {
    const celula = pagina.locator(`[data-simulacao='${s.funcionario_id}'] [data-liquido]`);
    await esperar(async () => (await celula.textContent()) === kz(s.liquido), `líquido de ${s.nome} diferente de rh.simular`);
  }
  const total = simulado.reduce((t, s) => t + s.liquido, 0);
  await captura("simulacao");
  await pagina.getByRole("button", { name: "Processar março" }).click();
  await pagina.getByRole("dialog", { name: "Processar Março de 2026" }).getByRole("button", { name: "Processar", exact: true }).dblclick();
  await toast(`Março de 2026 processado: 2 recibos, ${kz(total)} líquidos.`);
  await pagina.getByRole("tab", { name: "Recibos, mapas e pagamento", selected: true }).waitFor();
  if (sql("SELECT COUNT(*) FROM rh_processamentos") !== "1") falhar("o duplo clique processou duas vezes");
  await captura("processamentos");
  await pagina.getByRole("tab", { name: "Simulação e processamento" }).click();
  await pagina.locator(".distintivo", { hasText: "Processado" }).waitFor();
  if (await pagina.getByRole("button", { name: "Processar março" }).count()) falhar("um mês processado ainda oferece «Processar»");
  await pagina.getByRole("tab", { name: "Recibos, mapas e pagamento" }).click();

  passo("recibos impressos, um por página, remunerações antes dos descontos");
  await pagina.getByRole("button", { name: "Recibos" }).click();
  await pagina.locator("#print-area .recibo-rh").nth(1).waitFor({ state: "attached" });
  const tipos = await pagina.locator("#print-area .recibo-rh").first().locator("tbody tr").evaluateAll((ls) => ls.map((l) => l.dataset.tipo));
  if (tipos.join(",") !== [...tipos].sort((a, b) => (a === "REMUNERACAO" ? -1 : b === "REMUNERACAO" ? 1 : 0)).join(",")) falhar(`ordem das linhas do recibo: ${tipos}`);
  const quebra = await pagina.locator("#print-area .recibo-rh").first().evaluate((e) => getComputedStyle(e).breakAfter);
  if (quebra !== "page") falhar(`os recibos não quebram a página: ${quebra}`);
  await impresso("recibos");

  passo("mapa de remunerações e mapa por rubrica");
  await pagina.getByRole("button", { name: "Mapa", exact: true }).click();
  const mapa = pagina.getByRole("dialog", { name: "Mapa de remunerações — Março de 2026" });
  await mapa.getByText("Total (2)").waitFor();
  await captura("mapa");
  await pagina.keyboard.press("Escape");
  await pagina.getByRole("button", { name: "Rubrica", exact: true }).click();
  const rubrica = pagina.getByRole("dialog", { name: "Mapa por rubrica — Março de 2026" });
  await rubrica.getByText(/Total · \d+ funcionário/).waitFor();
  await captura("mapa-rubrica");
  await pagina.keyboard.press("Escape");

  passo("folha bancária: carta sem o líquido 0, CSV e Excel com todos");
  await pagina.getByRole("button", { name: "Banco" }).click();
  const banco = pagina.getByRole("dialog", { name: "Folha de pagamento ao banco — Março de 2026" });
  await banco.locator("tbody tr").first().waitFor();
  if ((await banco.locator("tbody tr").count()) !== 1) falhar("o diálogo do banco mostra o funcionário com líquido 0");
  await banco.getByRole("button", { name: "CSV" }).click();
  await esperar(async () => { try { return readFileSync(ficheiro("Folha_bancaria_2026-03.csv")).length > 0; } catch { return false; } }, "CSV do banco não gravado");
  const csv = readFileSync(ficheiro("Folha_bancaria_2026-03.csv"), "utf8").replace(/^\uFEFF/, "");
  const liquidoAna = simulado.find((s) => s.funcionario_id === ana).liquido;
  const esperado = `Nome;NIF;Banco;IBAN;Valor\r\nAna Kiala;;BAI;AO06 0040 0000 1234 5678 1012 3;${(liquidoAna / 100).toFixed(2).replace(".", ",")}\r\nRui Lopes;;;;0,00\r\n`;
  if (csv !== esperado) falhar(`CSV do banco:\n${JSON.stringify(csv)}\nem vez de\n${JSON.stringify(esperado)}`);
  await banco.getByRole("button", { name: "Imprimir" }).click();
  const carta = pagina.locator("#print-area .carta-banco");
  await carta.waitFor({ state: "attached" });
  if ((await carta.locator("tbody tr").count()) !== 1) falhar("a carta ao banco inclui o líquido 0");
  await impresso("carta-banco");
  await pagina.keyboard.press("Escape");

  passo("pagamento (duplo clique paga uma vez) e anulação recusada");
  await pagina.getByRole("button", { name: "Pagar" }).click();
  const pagar = pagina.getByRole("dialog", { name: "Pagar salários de Março de 2026" });
  await pagar.locator("#pg-conta").selectOption({ index: 1 });
  await pagar.getByRole("button", { name: "Registar pagamento" }).dblclick();
  await toast("Pagamento registado na tesouraria.");
  if (sql("SELECT pago FROM rh_processamentos") !== "1") falhar("o processamento não ficou pago");
  await pagina.getByRole("button", { name: "Anular", exact: true }).click();
  const anular = pagina.getByRole("dialog", { name: "Anular Março de 2026" });
  await anular.getByText("Os salários deste mês já foram pagos.", { exact: false }).waitFor();
  await anular.locator("#an-motivo").fill("Erro nas horas");
  await anular.getByRole("button", { name: "Anular" }).click();
  await pagina.locator(".toast-erro").first().waitFor();
  if (!(await anular.isVisible())) falhar("a recusa fechou o diálogo de anulação");
  await captura("anular-pago");
  await pagina.keyboard.press("Escape");

  passo("configuração: INSS do trabalhador vazio grava 3");
  await ir("/rh/configuracao", "Configuração Salarial");
  await pagina.locator("#cs-inss_trabalhador").fill("");
  await pagina.getByRole("button", { name: "Guardar" }).click();
  await toast("Configuração salarial guardada.");
  if (sql("SELECT valor FROM config WHERE chave = 'rh.inss_trabalhador'") !== "3") falhar("o INSS do trabalhador vazio não foi gravado como 3");
  await captura("configuracao");

  passo("honorários: processar, pagar, exportar; «Anular» fica desactivado");
  await ir("/rh/honorarios?vista=honorarios", "Honorários e Prestações Sociais");
  await pagina.getByRole("button", { name: "Processar honorário" }).click();
  const hon = pagina.getByRole("dialog", { name: "Honorário de Março de 2026" });
  await hon.locator("#ho-q").fill("10");
  await hon.locator("#ho-q").press("Enter");
  await toast("Honorário processado.");
  await pagina.locator("[data-honorario]").getByRole("button", { name: "Pagar" }).click();
  const pagarHon = pagina.getByRole("dialog", { name: "Pagar honorário de Carla Consultora" });
  await pagarHon.locator("#pg-conta").selectOption({ index: 1 });
  await pagarHon.getByRole("button", { name: "Registar pagamento" }).click();
  await toast("Pagamento registado na tesouraria.");
  await pagina.locator("[data-honorario]").getByText("Pago").waitFor();
  await pagina.getByRole("button", { name: "Exportar" }).click();
  await esperar(async () => { try { return readFileSync(ficheiro("Honorarios_2026-03.xlsx")).length > 0; } catch { return false; } }, "Honorarios_2026-03.xlsx não gravado");
  await captura("honorarios");
  await pagina.locator("[data-honorario]").getByRole("button", { name: "Anular" }).click();
  const anularHon = pagina.getByRole("dialog", { name: "Anular honorário de Carla Consultora" });
  await anularHon.locator("#an-motivo").fill("Valor errado");
  if (await anularHon.getByRole("button", { name: "Anular" }).isEnabled()) falhar("«Anular» de um honorário pago está activo");
  await pagina.keyboard.press("Escape");

  passo("prestação que suspende o salário tira o funcionário da simulação");
  await pagina.getByRole("tab", { name: "Prestações sociais" }).click();
  await pagina.getByRole("button", { name: "Nova prestação" }).click();
  const prest = pagina.getByRole("dialog", { name: "Nova prestação social" });
  await prest.locator("#pr-func").selectOption(String(rui));
  await prest.locator("#pr-inicio").fill("01/04/2026");
  await prest.locator("#pr-fim").fill("30/04/2026");
  await prest.getByRole("button", { name: "Gravar" }).click();
  await toast("Prestação gravada.");
  await captura("prestacoes");
  const abril = await rpc("rh.simular", { ano: 2026, mes: 4 });
  if (abril.some((s) => s.funcionario_id === rui) || !abril.some((s) => s.funcionario_id === ana)) falhar("a prestação com suspensão não tirou Rui de Abril");

  passo("comissões: taxa 12,5, taxa 101 recusada sem chamada, lançar nos salários");
  // A sale of today (the server's clock) with Ana as the seller.
  const t = await rpc("tabelas");
  const taxaIva = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", descricao: "Arroz 1kg", taxa_iva_id: taxaIva.id, preco1: 100_000, permite_negativo: true })).id;
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  await rpc("documentos.emitir", { tipo: "FT", entidade_id: cliente, vendedor_id: ana, linhas: [{ artigo_id: arroz, quantidade: 10, preco_unitario: 100_000 }] });
  const p2 = (n) => String(n).padStart(2, "0");
  const real = new Date();
  const [anoReal, mesReal] = [real.getFullYear(), real.getMonth() + 1];
  const nomeMes = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"][mesReal - 1];
  await ir("/rh/comissoes", "Comissões de Vendedores");
  await pagina.getByRole("textbox", { name: "Até", exact: true }).fill(`${p2(real.getDate())}/${p2(mesReal)}/${anoReal}`);
  await pagina.getByRole("textbox", { name: "De", exact: true }).fill(`01/${p2(mesReal)}/${anoReal}`);
  const taxaAna = pagina.getByLabel("Taxa de Ana Kiala");
  await taxaAna.fill("12,5");
  await taxaAna.press("Enter");
  await esperar(async () => sql(`SELECT pct FROM comissao_taxas WHERE tipo = 'VENDEDOR' AND ref_id = ${ana}`) === "12.5", "taxa 12,5 não gravada como 12.5");
  await taxaAna.fill("101");
  await taxaAna.press("Enter");
  await toast("A comissão é uma percentagem entre 0 e 100.");
  if (sql(`SELECT pct FROM comissao_taxas WHERE tipo = 'VENDEDOR' AND ref_id = ${ana}`) !== "12.5") falhar("a taxa 101 foi gravada");
  // Back to the saved rate (unchanged: nothing is sent), and the refusal's toast closed off the header's button.
  await taxaAna.fill("12,5");
  await taxaAna.press("Enter");
  await pagina.locator(".toast-erro", { hasText: "A comissão é uma percentagem entre 0 e 100." }).getByRole("button", { name: "Fechar" }).click();
  await pagina.getByRole("cell", { name: /Ana Kiala/ }).waitFor();
  await pagina.getByRole("button", { name: `Lançar nos salários de ${nomeMes} de ${anoReal}` }).click();
  await toast(`Comissões de ${nomeMes} de ${anoReal} lançadas nos salários.`);
  const lancada = sql(`SELECT COUNT(*) FROM rh_alteracoes WHERE rubrica = '019' AND funcionario_id = ${ana} AND ano = ${anoReal} AND mes = ${mesReal}`);
  if (lancada !== "1") falhar(`as comissões não entraram como alteração da rubrica 019: ${lancada}`);
  await captura("comissoes");

  passo("férias: sexta a segunda são 2 dias úteis");
  await ir("/rh/ferias", "Férias e Faltas");
  await pagina.getByRole("button", { name: "Marcar férias" }).click();
  const fer = pagina.getByRole("dialog", { name: "Marcar férias" });
  await fer.locator("#fe-func").selectOption(String(ana));
  await fer.locator("#fe-inicio").fill("06/03/2026");
  await fer.locator("#fe-fim").fill("09/03/2026");
  await esperar(async () => (await fer.locator("#fe-dias").inputValue()) === "2", "os dias úteis de sexta a segunda não são 2");
  await fer.getByRole("button", { name: "Guardar" }).click();
  await toast("Férias guardadas.");
  await captura("ferias");

  passo("ocupados enquanto a chamada corre; a recusa mantém o formulário e os valores");
  // Each case opens its form; a refusal (when given) must keep the form and
  // its values; then the call is held at the door: the button is busy, and a
  // second press or Enter sends nothing; once let go, one row is written.
  const chamadasOcupado = [];
  registarChamadas(pagina, chamadasOcupado);
  const mesDaPagina = pagina.getByRole("combobox", { name: "Mês", exact: true });
  const maioProcessado = () => Number(sql("SELECT id FROM rh_processamentos WHERE ano = 2026 AND mes = 5 AND estado = 'PROCESSADO'"));
  const ocupados = [
    {
      botao: "Lançar", metodo: "rh.alteracaoGuardar", enter: "#alt-valor",
      abrir: async () => {
        await ir("/rh/salarios?vista=alteracoes", "Processamento Salarial");
        await mesDaPagina.selectOption("5");
        await pagina.locator("#alt-func").selectOption(String(ana));
        await pagina.locator("#alt-desc").fill("Prémio de Maio");
        return pagina.locator(".rh-linha-alteracao");
      },
      recusa: { erro: "Indique a quantidade ou o valor.", valores: { "#alt-func": String(ana), "#alt-desc": "Prémio de Maio" } },
      corrigir: () => pagina.locator("#alt-valor").fill("5 000,00"),
      feito: () => pagina.locator("[data-alteracao]", { hasText: "Prémio de Maio" }).waitFor(),
      linhas: () => "SELECT COUNT(*) FROM rh_alteracoes WHERE ano = 2026 AND mes = 5",
    },
    {
      botao: "Processar", metodo: "rh.processar",
      abrir: async () => {
        await ir("/rh/salarios?vista=processar", "Processamento Salarial");
        await mesDaPagina.selectOption("5");
        await pagina.getByRole("button", { name: "Processar maio" }).click();
        return pagina.getByRole("dialog", { name: "Processar Maio de 2026" });
      },
      // The month processed from elsewhere while the dialog is open.
      recusa: { antes: () => rpc("rh.processar", { ano: 2026, mes: 5 }), erro: "Este mês já foi processado.", valores: {} },
      corrigir: () => rpc("rh.anular", { id: maioProcessado(), motivo: "Processado noutro posto" }),
      feito: () => toast("Maio de 2026 processado: 2 recibos"),
      linhas: () => "SELECT COUNT(*) FROM rh_processamentos WHERE ano = 2026 AND mes = 5 AND estado = 'PROCESSADO'",
    },
    {
      botao: "Registar pagamento", metodo: "rh.pagar",
      abrir: async () => {
        await ir("/rh/salarios?vista=processamentos", "Processamento Salarial");
        await pagina.locator(`[data-processamento='${maioProcessado()}']`).getByRole("button", { name: "Pagar" }).click();
        const dialogo = pagina.getByRole("dialog", { name: "Pagar salários de Maio de 2026" });
        await dialogo.locator("#pg-conta").selectOption({ index: 1 });
        return dialogo;
      },
      feito: (dialogo) => Promise.all([toast("Pagamento registado na tesouraria."), dialogo.waitFor({ state: "detached" })]),
      linhas: () => `SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = 'RH-${maioProcessado()}'`,
    },
    {
      botao: "Guardar", metodo: "rh.feriasGuardar", enter: "#fe-obs",
      abrir: async () => {
        await ir("/rh/ferias", "Férias e Faltas");
        await pagina.getByRole("button", { name: "Marcar férias" }).click();
        const dialogo = pagina.getByRole("dialog", { name: "Marcar férias" });
        await dialogo.locator("#fe-func").selectOption(String(rui));
        await dialogo.locator("#fe-obs").fill("Plano de Agosto");
        return dialogo;
      },
      recusa: { erro: "Indique as datas e o número de dias de férias.", valores: { "#fe-func": String(rui), "#fe-obs": "Plano de Agosto" } },
      corrigir: async () => {
        await pagina.locator("#fe-inicio").fill("03/08/2026");
        await pagina.locator("#fe-fim").fill("07/08/2026");
      },
      feito: (dialogo) => Promise.all([toast("Férias guardadas."), dialogo.waitFor({ state: "detached" })]),
      linhas: () => `SELECT COUNT(*) FROM rh_ferias WHERE funcionario_id = ${rui}`,
    },
  ];
  for (const c of ocupados) {
    const zona = await c.abrir();
    const botao = zona.getByRole("button", { name: c.botao, exact: true });
    if (c.recusa) {
      await c.recusa.antes?.();
      await botao.click();
      await pagina.locator(".toast-erro", { hasText: c.recusa.erro }).first().waitFor();
      if (!(await zona.isVisible())) falhar(`a recusa de «${c.botao}» fechou o formulário`);
      for (const [campo, valor] of Object.entries(c.recusa.valores))
        if ((await zona.locator(campo).inputValue()) !== valor) falhar(`a recusa de «${c.botao}» mudou ${campo}: ${await zona.locator(campo).inputValue()}`);
      await c.corrigir();
    }
    const enviadas = () => chamadasOcupado.filter((x) => x.metodo === c.metodo).length;
    const antes = enviadas();
    const segura = await segurarChamada(pagina, c.metodo);
    if (c.enter) await zona.locator(c.enter).press("Enter");
    else await botao.click();
    await segura.chegou;
    await esperar(async () => (await botao.getAttribute("aria-busy")) === "true" && (await botao.isDisabled()),
      `«${c.botao}» não ficou ocupado enquanto a chamada corre`);
    await botao.click({ force: true });
    if (c.enter) await zona.locator(c.enter).press("Enter");
    else await pagina.keyboard.press("Enter");
    await segura.soltar();
    await c.feito(zona);
    if (enviadas() - antes !== 1) falhar(`«${c.botao}» enviou ${enviadas() - antes} chamadas ${c.metodo}`);
    if (sql(c.linhas()) !== "1") falhar(`«${c.botao}» gravou ${sql(c.linhas())} linhas`);
  }
  await captura("ocupados");

  passo("teclado: Escape fecha a ficha e o adiantamento sem gravar nada");
  const fichaAna = `SELECT * FROM funcionarios WHERE id = ${ana}`;
  const gravadoAntes = [sql(fichaAna), sql("SELECT COUNT(*) FROM rh_adiantamentos"), sql("SELECT COUNT(*) FROM rh_alteracoes")];
  await ir("/rh/funcionarios", "Funcionários");
  const dialogoAna = pagina.getByRole("dialog", { name: "Ana Kiala" });
  await pagina.getByRole("button", { name: /Ana Kiala/ }).click();
  await esperar(() => pagina.evaluate(() => document.activeElement?.id === "ff-nome"), "a ficha guardada abriu sem o foco em «Nome completo»");
  await pagina.keyboard.press("Escape");
  await dialogoAna.waitFor({ state: "detached" });
  // With a change, Escape asks first; leaving without saving keeps the record.
  await pagina.getByRole("button", { name: /Ana Kiala/ }).click();
  await dialogoAna.getByRole("tab", { name: "Remuneração" }).click();
  await dialogoAna.locator("#ff-salario_base").fill("999 999,00");
  // Escape waits for the change to be drawn: the dialog renews its key handler a frame after each change.
  await dialogoAna.getByRole("tab", { name: "Banco" }).click();
  await pagina.keyboard.press("Escape");
  await dialogoAna.getByText("Há alterações por guardar. Sair sem as guardar?").waitFor();
  await dialogoAna.getByRole("button", { name: "Sair sem guardar" }).click();
  await dialogoAna.waitFor({ state: "detached" });
  await ir("/rh/salarios?vista=alteracoes", "Processamento Salarial");
  await pagina.getByRole("button", { name: "Adiantamento salarial…" }).click();
  const adiantamento = pagina.getByRole("dialog", { name: "Adiantamento salarial" });
  await esperar(() => pagina.evaluate(() => document.activeElement?.id === "ad-func"), "o adiantamento abriu sem o foco em «Funcionário»");
  await adiantamento.locator("#ad-func").selectOption(String(ana));
  await adiantamento.locator("#ad-valor").fill("10 000,00");
  await adiantamento.locator("#ad-conta").selectOption({ index: 1 });
  await adiantamento.locator("#ad-valor").press("Escape");
  await adiantamento.waitFor({ state: "detached" });
  const gravadoDepois = [sql(fichaAna), sql("SELECT COUNT(*) FROM rh_adiantamentos"), sql("SELECT COUNT(*) FROM rh_alteracoes")];
  if (gravadoDepois.join("|") !== gravadoAntes.join("|")) falhar(`Escape gravou: ${gravadoAntes.join(" · ")} passou a ${gravadoDepois.join(" · ")}`);

  passo("sem rolar de lado em cada ecrã de RH a 1366×768 e a 1024×680");
  // Each screen with its data drawn: the rows are what widens a page.
  const ecras = [
    ["/rh/funcionarios", "Funcionários", pagina.getByRole("button", { name: /Ana Kiala/ })],
    ["/rh/salarios?vista=alteracoes", "Processamento Salarial", pagina.locator("[data-alteracao]").first()],
    ["/rh/salarios?vista=processar", "Processamento Salarial", pagina.locator(".distintivo", { hasText: "Processado" })],
    ["/rh/salarios?vista=processamentos", "Processamento Salarial", pagina.locator("[data-processamento]").first()],
    ["/rh/ferias", "Férias e Faltas", pagina.locator(".rh-ferias tbody tr").first()],
    ["/rh/configuracao", "Configuração Salarial", pagina.locator("#cs-inss_trabalhador")],
    ["/rh/honorarios?vista=honorarios", "Honorários e Prestações Sociais", pagina.locator("[data-honorario]").first()],
    ["/rh/honorarios?vista=prestacoes", "Honorários e Prestações Sociais", pagina.getByRole("cell", { name: /Rui Lopes/ })],
    ["/rh/comissoes", "Comissões de Vendedores", pagina.getByLabel("Taxa de Ana Kiala")],
  ];
  for (const [largura, altura] of [[1366, 768], [1024, 680]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    for (const [rota, titulo, pronto] of ecras) {
      await ir(rota, titulo);
      await pronto.waitFor();
      await semRolarDeLado(pagina, `${rota} a ${largura}×${altura}`);
    }
    // The payroll's buttons and money, the simulation's net pay and the remuneration map's dialog, all in view.
    await ir("/rh/salarios?vista=processar", "Processamento Salarial");
    await pagina.locator("[data-liquido]").first().waitFor();
    await tudoNaLargura(pagina, `a simulação a ${largura}×${altura}`, "td.num");
    await ir("/rh/salarios?vista=processamentos", "Processamento Salarial");
    const marco = pagina.locator(`[data-processamento='${sql("SELECT id FROM rh_processamentos WHERE ano = 2026 AND mes = 3 AND estado = 'PROCESSADO'")}']`);
    await marco.getByRole("button", { name: "Recibos" }).waitFor();
    await tudoNaLargura(pagina, `os processamentos a ${largura}×${altura}`, "td.num");
    await marco.getByRole("button", { name: "Mapa", exact: true }).click();
    const mapaNaJanela = pagina.getByRole("dialog", { name: "Mapa de remunerações — Março de 2026" });
    await mapaNaJanela.getByText("Total (2)").waitFor();
    await tudoNaLargura(pagina, `o mapa de remunerações a ${largura}×${altura}`, ".dialogo td, .dialogo tfoot th");
    const [caixa, tabela] = await Promise.all([mapaNaJanela.boundingBox(), mapaNaJanela.locator("table").boundingBox()]);
    if (tabela.x < caixa.x || tabela.x + tabela.width > caixa.x + caixa.width + 0.5)
      falhar(`o mapa de remunerações sai do diálogo a ${largura}×${altura}: ${Math.round(tabela.width)} px num diálogo de ${Math.round(caixa.width)}`);
    await pagina.keyboard.press("Escape");
    await mapaNaJanela.waitFor({ state: "detached" });
  }
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("listas longas: 5 000 funcionários na lista, na simulação e no plano de férias");
  // A large employer: 5 000 active employees, each with a holiday in August.
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
       INSERT INTO funcionarios (numero, nome, salario_base, data_admissao, ativo)
       SELECT printf('C%04d', i), printf('Carga %04d', i), 10000000 + i, '2025-01-01', 1 FROM n;
       INSERT INTO rh_ferias (funcionario_id, ano, data_inicio, data_fim, dias, estado)
       SELECT id, 2026, '2026-08-03', '2026-08-07', 5, 'MARCADA' FROM funcionarios WHERE nome LIKE 'Carga %';`);
  const linhasDesenhadas = (zona) => zona.locator("tbody tr:not(.tabela-mais)").count();
  // Every row reached by scrolling to the list's end (the time since `t0` is the answer; the list
  // before the 5 000 were added may show until the new answer comes), and only the rows near the
  // view in the page, at the end and back at the top.
  const naJanela = async (zona, total, nome, t0) => {
    await esperar(async () => (await linhasDaLista(zona)) === total, `${nome}: a lista não chegou às ${total} linhas`);
    const ms = Date.now() - t0;
    if ((await linhasDesenhadas(zona)) >= 200) falhar(`${nome}: no fim da lista ficaram na página mais linhas do que as que estão à vista`);
    await zona.evaluate((t) => t.scrollIntoView({ block: "start" }));
    await zona.locator('tbody tr[data-index="0"]').waitFor();
    if ((await linhasDesenhadas(zona)) >= 200) falhar(`${nome}: a lista desenhou todas as linhas, não só as que estão à vista`);
    return ms;
  };
  // Ana's 170 000,00 Kz plus 100 000,00 Kz and i cêntimos for each of the 5 000.
  const massa = 17_000_000 + 5000 * 10_000_000 + (5000 * 5001) / 2;
  const tabelaFuncionarios = pagina.locator(".rh-funcionarios table.tabela");
  let t0 = Date.now();
  await ir("/rh/funcionarios", "Funcionários");
  // A long table: the first rows drawn (their time since `t0` is the answer), every row reached by
  // scrolling to its end, and only the rows near the view in the page.
  // (The list before the 5 000 were added may show until the new answer comes.)
  await esperar(async () => (await linhasDaLista(tabelaFuncionarios)) === 5003, "funcionários: a lista não chegou aos 5 003");
  const tFuncionarios = Date.now() - t0;
  if ((await linhasDesenhadas(tabelaFuncionarios)) >= 200) falhar("funcionários: a lista desenhou todas as linhas, não só as que estão à vista");
  if (!(await subtitulo.textContent()).includes(`5003 activos · massa salarial fixa ${kz(massa)}`))
    falhar(`o subtítulo não soma os 5 000 funcionários: ${await subtitulo.textContent()}`);
  t0 = Date.now();
  await pagina.getByLabel("Pesquisar funcionários").fill("Carga 4999");
  await esperar(async () => (await linhasDesenhadas(tabelaFuncionarios)) === 1 && !(await tabelaFuncionarios.locator(".tabela-mais").count()),
    "a pesquisa não reduziu a lista a uma linha");
  const tPesquisa = Date.now() - t0;
  await tabelaFuncionarios.getByRole("button", { name: /Carga 4999/ }).waitFor();
  await pagina.getByLabel("Pesquisar funcionários").fill("");
  await esperar(async () => (await linhasDesenhadas(tabelaFuncionarios)) > 1, "a lista não voltou depois da pesquisa");
  await pagina.getByRole("button", { name: "Excel" }).click();
  await esperar(async () => { try { return readFileSync(ficheiro("funcionarios.xlsx")).length > 0; } catch { return false; } }, "funcionarios.xlsx não gravado");
  // A stored zip: the sheet's text is there as written.
  if ((readFileSync(ficheiro("funcionarios.xlsx")).toString("utf8").match(/Carga \d{4}/g) ?? []).length !== 5000)
    falhar("o Excel dos funcionários não tem as 5 000 linhas");
  await pagina.getByRole("button", { name: "Imprimir lista" }).click();
  await esperar(async () => (await pagina.locator("#print-area tbody tr").count()) === 5003, "a lista impressa não tem os 5 003 activos");
  await captura("funcionarios-5000");

  t0 = Date.now();
  await ir("/rh/salarios?vista=processar", "Processamento Salarial");
  const tabelaSimulacao = pagina.locator(".tabela-simulacao");
  const tSimulacao = await naJanela(tabelaSimulacao, 5002, "simulação", t0);
  await tabelaSimulacao.locator("tfoot").getByText("Total (5002)").waitFor();
  // The totals of 5 002 employees are the widest money of the simulation: the net pay stays in view at both sizes.
  for (const [largura, altura] of [[1366, 768], [1024, 680]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    await tudoNaLargura(pagina, `a simulação de 5 002 funcionários a ${largura}×${altura}`, "td.num");
  }
  await pagina.setViewportSize({ width: 1366, height: 768 });
  await captura("simulacao-5000");

  const periodos = Number(sql("SELECT COUNT(*) FROM rh_ferias WHERE ano = 2026"));
  t0 = Date.now();
  await ir("/rh/ferias", "Férias e Faltas");
  const tFerias = await naJanela(pagina.locator(".rh-ferias table.tabela"), periodos, "férias", t0);
  await pagina.getByRole("button", { name: "Mapa de férias" }).click();
  // Built a slice at a time: on two cores that other suites share, past a minute.
  await esperar(async () => (await pagina.locator("#print-area tbody tr").count()) === periodos, `o mapa de férias impresso não tem os ${periodos} períodos`, 180_000);
  console.log(`RH com 5 000 funcionários, até ao fim da lista à vista (com a chamada ao servidor): lista em ${tFuncionarios} ms, `
    + `pesquisa em ${tPesquisa} ms (inclui os 250 ms de espera), simulação de Março em ${tSimulacao} ms, plano de férias em ${tFerias} ms`);

  passo("recibos e carta ao banco de mais de 5 000 funcionários: feitos aos bocados, a página nunca fica presa");
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const processadoAbril = await rpc("rh.processar", { ano: 2026, mes: 4 });
  const recibosAbril = processadoAbril.funcionarios;
  if (!(recibosAbril > 5000)) falhar(`Abril processado com ${recibosAbril} funcionários`);
  const idAbril = sql("SELECT id FROM rh_processamentos WHERE ano = 2026 AND mes = 4 AND estado = 'PROCESSADO'");
  await ir("/rh/salarios?vista=processamentos", "Processamento Salarial");
  const accoesAbril = pagina.locator(`[data-processamento='${idAbril}']`);
  await accoesAbril.getByRole("button", { name: "Recibos" }).waitFor();
  // A month of thousands of payslips has the widest totals: its buttons and money stay in view at both sizes.
  for (const [largura, altura] of [[1024, 680], [1366, 768]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    await tudoNaLargura(pagina, `os processamentos com os ${recibosAbril} recibos de Abril a ${largura}×${altura}`, "td.num");
  }
  let presa = await vigiarTarefasLongas(pagina);
  t0 = Date.now();
  await accoesAbril.getByRole("button", { name: "Recibos" }).click();
  await accoesAbril.getByRole("button", { name: /^A preparar… \d+ %$/ }).waitFor();
  await esperar(async () => (await copiaImpressa(".recibo-rh")) === recibosAbril, `os recibos impressos não são os ${recibosAbril}`);
  const tRecibos = Date.now() - t0, presaRecibos = await presa();
  await accoesAbril.getByRole("button", { name: "Recibos" }).waitFor();
  await esperar(async () => (await pagina.locator("#print-area .recibo-rh").count()) === 0, "os recibos impressos não saíram da página");
  await accoesAbril.getByRole("button", { name: "Banco" }).click();
  const bancoAbril = pagina.getByRole("dialog", { name: "Folha de pagamento ao banco — Abril de 2026" });
  await bancoAbril.locator("tbody tr").first().waitFor();
  if ((await bancoAbril.locator("tbody tr").count()) >= 200) falhar("a folha do banco desenhou todas as transferências, não só as que estão à vista");
  const transferenciasAbril = Number(sql(`SELECT COUNT(*) FROM rh_recibos WHERE processamento_id = ${idAbril} AND liquido > 0`));
  presa = await vigiarTarefasLongas(pagina);
  t0 = Date.now();
  await bancoAbril.getByRole("button", { name: "Imprimir" }).click();
  await esperar(async () => (await copiaImpressa(".carta-banco tbody tr")) === transferenciasAbril,
    `a carta ao banco não tem as ${transferenciasAbril} transferências`);
  const tCarta = Date.now() - t0, presaCarta = await presa();
  const rodapeCarta = await pagina.evaluate(() => window.__impresso?.querySelector(".carta-banco")?.textContent ?? "");
  if (!rodapeCarta.includes(`Total · ${transferenciasAbril} transferências`)) falhar("a carta ao banco impressa não tem o total das transferências");
  await pagina.keyboard.press("Escape");
  console.log(`RH com ${recibosAbril} recibos: recibos em ${tRecibos} ms (tarefas longas: ${presaRecibos.lista}), carta ao banco em ${tCarta} ms (${presaCarta.lista})`);
  // How long the page froze is a figure for the benchmark, not a gate: a busy machine stretches every task.
  console.log(`a página ficou presa no máximo ${Math.max(presaRecibos.maior, presaCarta.maior)} ms a preparar as impressões`);

  passo("sem «rh.configuracao» a configuração salarial é só de leitura");
  await rpc("utilizadores.guardar", { nome: "Gestor de Pessoal", login: "gestor", perfil: "GESTOR", senha: "gestor123", mudar_senha: false });
  await rpc("auth.logout");
  await pagina.reload();
  await entrarComo(pagina, "gestor", "gestor123");
  const chamadasGestor = [];
  registarChamadas(pagina, chamadasGestor);
  await ir("/rh/configuracao", "Configuração Salarial");
  const leitura = pagina.locator(".rh-configuracao");
  await leitura.locator(".cab-pagina").getByText("Só um administrador pode alterar estes valores.", { exact: true }).waitFor();
  const botoes = await leitura.getByRole("button").allTextContents();
  if (botoes.length) falhar(`a configuração sem a permissão tem botões: ${botoes.join(", ")}`);
  const editaveis = await leitura.locator("input").evaluateAll((ls) => ls.filter((i) => !i.readOnly && !i.disabled).map((i) => i.id || i.getAttribute("aria-label")));
  if (editaveis.length) falhar(`campos editáveis sem a permissão: ${editaveis.join(", ")}`);
  // Typing and Enter in a field change and send nothing.
  await pagina.locator("#cs-inss_trabalhador").click();
  await pagina.keyboard.type("9");
  await pagina.keyboard.press("Enter");
  if ((await pagina.locator("#cs-inss_trabalhador").inputValue()) !== "3") falhar("o campo só de leitura mudou com o teclado");
  await captura("configuracao-leitura");
  await ir("/rh/funcionarios", "Funcionários");
  await pagina.getByRole("button", { name: /Ana Kiala/ }).waitFor();
  if (chamadasGestor.some((c) => c.metodo === "rh.configGuardar")) falhar("Enter sem a permissão enviou a configuração");
  if (formasRecusadas.length) falhar(`chamadas da página recusadas pela forma:\n${formasRecusadas.join("\n")}`);
  console.log("RH de ponta a ponta: OK");
} catch (e) {
  await relatarFalha(e, pagina, "rh-falha.png");
} finally {
  await terminar(browser, processo, dados);
  transferencias.remover();
}
