// End to end on the dashboard and the TV panel, against the real `mercalo`
// executable in Debian's chromium through the browser door: the empty day,
// sales on two days with a zero bar between them, a due contract in the
// attention list, hidden amounts shared with another tab, the ranking choice
// across a reload, the daily summary dialog; then the TV panel's goals (none,
// refused, saved in cêntimos, the ring) and the pill after a failed refresh;
// the school (a year from September enrolled in July, a full grant, billing the
// fees due once, receiving) and the workshop (vehicles, the board's ages, drops
// allowed and refused, an order invoiced from another tab through the new FT
// screen, the stale board's move undone and the invoiced order read-only,
// invoicing without articles, a double save, the printed sheet); the saving
// buttons busy while their call is held; and the long lists (5 000 pupils,
// debtors, vehicles, 500 orders on the list and the board) drawn a batch at a
// time, with their times printed.
//
// The run re-enters itself in a network namespace with loopback only.
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaNaPorta, artefactos, comoImportacao, comecarCorrida, entrarComoAdmin, esperar, falhar, passarAssistente, passo, registarChamadas, relatarFalha,
  linhasDaLista, respostaDe, segurarChamada, semAviso, semRolarDeLado, terminar, tudoNaLargura, vigiarTarefasLongas,
} from "./apoio.mjs";

const { dados, processo, sql } = comecarCorrida(fileURLToPath(import.meta.url), "mercalo-painel-");
let browser;
let pagina;
const p2 = (n) => String(n).padStart(2, "0");
const diaIso = (d) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
const haDias = (n) => new Date(Date.now() - n * 86_400_000);
const chave = (d) => `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()}`;
const OCULTO = "••••••\u00a0Kz";
const foto = (p, nome) => p.screenshot({ path: join(artefactos, nome), fullPage: true });
// A long list's screenshot: the window only, not thousands of rows.
const janela = (p, nome) => p.screenshot({ path: join(artefactos, nome) });
// The shown money ("1 140,00 Kz") in cêntimos.
const centimos = (texto) => Number(texto.replace(/\D/g, ""));

try {
  const aberta = await abrirPaginaNaPorta(chromium, dados);
  const { base, token, rpc, contexto } = aberta;
  ({ browser, pagina } = aberta);
  const chamadas = [];
  registarChamadas(pagina, chamadas);
  const ir = (rota) => pagina.evaluate((r) => (location.hash = "#" + r), rota);
  await contexto.addInitScript(() => (window.print = () => {}));
  await pagina.clock.install();
  /** Another tab of the same browser, signed in. */
  const outroSeparador = async () => {
    const p = await contexto.newPage();
    await p.goto(`${base}/#token=${token}`);
    await p.locator("#login, .painel").first().waitFor();
    if (await p.locator("#login").count()) await entrarComoAdmin(p);
    return p;
  };

  passo("painel de um dia vazio");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await entrarComoAdmin(pagina);
  await pagina.getByRole("heading", { name: "Painel" }).waitFor();
  await pagina.getByText("Está tudo em dia").waitFor();
  await pagina.getByText("Ainda não foram emitidos documentos.").waitFor();

  passo("vendas em dois dias e uma avença vencida");
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  const ft = async () => (await rpc("documentos.emitir", { tipo: "FT", entidade_id: cliente, linhas: [{ artigo_id: arroz, quantidade: 1, preco_unitario: 100_000 }] })).documento;
  await ft();
  // Sales yesterday and three days ago, brought from the former system (a signed document keeps its date).
  for (const [n, dias] of [[1, 1], [2, 3]]) {
    const dia = diaIso(haDias(dias));
    sql(comoImportacao(`INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, entidade_nome,
           entidade_nif, utilizador_id, armazem_id, estado, importado, total_liquido, total_iva, total_retencao, total)
         VALUES ('FT', 'H', ${n}, 'FT H/${n}', '${dia}', '${dia}T10:00:00', '${dia}', 'Cliente Antigo', '999999999', 1, 1, 'N', 1, 50000, 0, 0, 50000)`));
  }
  await rpc("avencas.guardar", { entidade_id: cliente, descricao: "Manutenção mensal", periodicidade: "MENSAL", proxima: diaIso(haDias(1)), linhas: [{ artigo_id: arroz, quantidade: 1 }] });
  await pagina.reload();
  await pagina.getByRole("heading", { name: "Painel" }).waitFor();
  const barra = (d) => pagina.locator(`[aria-label="Gráfico de colunas"] g[data-chave="${chave(d)}"]`);
  await esperar(async () => Number(await barra(haDias(0)).getAttribute("data-valor")) > 0, "a barra de hoje não tem as vendas");
  if (Number(await barra(haDias(3)).getAttribute("data-valor")) <= 0) falhar("a barra de há três dias não tem a venda");
  if ((await barra(haDias(2)).getAttribute("data-valor")) !== "0") falhar("o dia sem vendas não tem uma barra de zero");
  await foto(pagina, "painel.png");
  await pagina.getByRole("link", { name: /1 avença por facturar/ }).click();
  await esperar(async () => (await pagina.evaluate(() => location.hash)) === "#/avencas", "a avença não abriu /avencas");

  passo("ocultar valores neste e noutro separador");
  await pagina.evaluate(() => (location.hash = "#/"));
  await pagina.getByRole("button", { name: "Ocultar valores" }).click();
  const cartoes = pagina.locator(".painel-cartoes .cartao-numero strong");
  await esperar(async () => (await cartoes.allTextContents()).every((x) => x === OCULTO), "os cartões não ocultaram os valores");
  if (!/%/.test(await pagina.locator(".painel-cartoes .tendencia").first().textContent())) falhar("a tendência perdeu a percentagem");
  if (!(await pagina.locator(".grafico-eixo").allTextContents()).includes("•••")) falhar("o eixo do gráfico não ocultou os valores");
  await foto(pagina, "painel-ocultos.png");
  const outra = await outroSeparador();
  await outra.getByRole("heading", { name: "Painel" }).waitFor();
  const cartoesOutra = outra.locator(".painel-cartoes .cartao-numero strong");
  await esperar(async () => (await cartoesOutra.allTextContents()).every((x) => x === OCULTO), "o outro separador mostra os valores");
  await outra.getByRole("button", { name: "Mostrar valores" }).click();
  await esperar(async () => !(await cartoes.allTextContents()).includes(OCULTO), "o primeiro separador não voltou a mostrar os valores");
  await outra.close();

  passo("o ranking guarda a escolha");
  await pagina.getByRole("combobox", { name: "O quê" }).selectOption("clientes");
  await pagina.getByRole("heading", { name: "Melhores clientes" }).waitFor();
  if (!(await pagina.getByRole("combobox", { name: "Ordem" }).locator("option").allTextContents()).includes("por n.º de documentos"))
    falhar("a ordem dos clientes não é por n.º de documentos");
  await pagina.reload();
  await pagina.getByRole("heading", { name: "Melhores clientes" }).waitFor();
  await pagina.getByRole("region", { name: "Ranking" }).getByText("Maria Kiala").waitFor();

  passo("resumo diário por email");
  await pagina.getByRole("button", { name: "Por email" }).click();
  const dialogo = pagina.getByRole("dialog", { name: "Resumo diário por email" });
  await dialogo.getByText("O email da empresa ainda não está configurado.").waitFor();
  await pagina.keyboard.press("Escape");
  await rpc("email.configGuardar", { servidor: "127.0.0.1", porta: 2525, seguranca: "NENHUMA", utilizador: "", remetente: "loja@loja.ao", nome: "Loja", copia: "" });
  await pagina.getByRole("button", { name: "Por email" }).click();
  await dialogo.getByLabel("Para").waitFor();
  await dialogo.getByLabel("Enviar o resumo todos os dias").check();
  await dialogo.getByLabel("Para").fill("gerente@loja.ao");
  await foto(pagina, "painel-resumo.png");
  await dialogo.getByLabel("Para").press("Enter");
  await pagina.getByText("O resumo sai todos os dias a partir das 08:00.").waitFor();
  const cfg = await rpc("inteligencia.resumoConfig");
  if (!cfg.ativo || cfg.para !== "gerente@loja.ao" || cfg.hora !== 8) falhar(`resumo guardado: ${JSON.stringify(cfg)}`);

  passo("painel de TV e metas");
  await pagina.getByRole("link", { name: "Modo TV" }).click();
  await pagina.getByText("AO VIVO").waitFor();
  await pagina.getByText("Defina as metas do mês em «Metas».").waitFor();
  await pagina.getByText("ao ritmo actual").waitFor();
  await pagina.getByRole("button", { name: "Metas" }).click();
  const metas = pagina.getByRole("dialog", { name: "Metas do mês por loja" });
  const campo = metas.locator("input").first();
  await campo.fill("0");
  await campo.press("Enter");
  await metas.waitFor({ state: "detached" });
  await pagina.getByText("ao ritmo actual").waitFor();
  await pagina.getByRole("button", { name: "Metas" }).click();
  await campo.fill("-5");
  await campo.press("Enter");
  await metas.getByText("Escreva as metas em kwanzas (0 ou vazio tira a meta).").waitFor();
  await campo.fill("4000");
  await campo.press("Enter");
  await metas.waitFor({ state: "detached" });
  const guardadas = await rpc("tv.metas");
  if (guardadas.lojas[0].meta !== 400_000) falhar(`meta guardada: ${JSON.stringify(guardadas)}`);
  // 2 000 Kz sold this month (the backdated sale may fall in the previous month).
  const mes = await rpc("tv.painel");
  const pct = Math.round((mes.mes.total / 400_000) * 100);
  await pagina.getByRole("img", { name: `${pct} % da meta` }).waitFor();
  await foto(pagina, "tv.png");

  passo("uma leitura falhada mostra SEM LIGAÇÃO");
  await pagina.route("**/janela/rpc", (r) => r.abort());
  await pagina.clock.fastForward(31_000);
  await pagina.getByText("SEM LIGAÇÃO").waitFor();
  await pagina.unroute("**/janela/rpc");
  await pagina.getByRole("link", { name: "Sair do modo TV" }).click();
  await pagina.getByRole("heading", { name: "Painel" }).waitFor();

  passo("escola: ano lectivo, turma e matrículas");
  const agora = new Date();
  const anoInicio = agora.getMonth() >= 8 ? agora.getFullYear() : agora.getFullYear() - 1;
  const isenta = t.taxas.find((x) => Number(x.percentagem) === 0) ?? t.taxas[0];
  await rpc("artigos.guardar", { referencia: "PROP", descricao: "Propina mensal", tipo: "S", taxa_iva_id: isenta.id, motivo_isencao: "M21", preco1: 500_000 });
  await pagina.evaluate(() => (location.hash = "#/escola"));
  await pagina.getByText("Comece pelo ano lectivo").waitFor();
  await pagina.getByRole("button", { name: "Novo ano lectivo" }).click();
  const dAno = pagina.getByRole("dialog", { name: "Novo ano lectivo" });
  await dAno.getByLabel("Ano lectivo").fill(`${anoInicio}/${anoInicio + 1}`);
  await dAno.getByLabel("Primeira propina").fill(`${anoInicio}-09`);
  await dAno.getByLabel("Última propina").fill(`${anoInicio + 1}-06`);
  await dAno.getByLabel("Ano lectivo").press("Enter");
  await pagina.getByText("Ano lectivo guardado.").waitFor();
  await pagina.getByRole("button", { name: "Nova turma" }).click();
  const dTurma = pagina.getByRole("dialog", { name: "Nova turma" });
  await dTurma.getByLabel("Classe").fill("7.ª classe");
  await dTurma.getByLabel("Propina mensal (Kz)").fill("15 000");
  await dTurma.getByLabel("Classe").press("Enter");
  await pagina.getByText("Turma guardada.").waitFor();
  await foto(pagina, "escola-turmas.png");
  await pagina.getByRole("button", { name: "Propinas" }).click();
  await pagina.getByText("Ainda não há alunos matriculados").waitFor();
  // Enrolled in July, before the year's first month: the first fee is September.
  await pagina.clock.setSystemTime(new Date(anoInicio, 6, 15, 10));
  const matricular = async (nome, desconto) => {
    await pagina.getByRole("button", { name: "Matricular aluno" }).click();
    const d = pagina.getByRole("dialog", { name: /^Matricular aluno/ });
    await d.getByLabel("Nome do aluno").fill(nome);
    if (desconto) await d.getByLabel("Bolsa / desconto (%)").fill(desconto);
    const mes = await d.getByLabel("Primeira propina").inputValue();
    if (mes !== `${anoInicio}-09`) falhar(`a primeira propina em Julho é ${mes}`);
    await d.getByLabel("Nome do aluno").press("Enter");
    await pagina.getByText("Aluno matriculado.").last().waitFor();
    await d.waitFor({ state: "detached" });
  };
  await matricular("Ana Kiala");
  await matricular("Rui Bolseiro", "100");
  await pagina.clock.setSystemTime(new Date());
  const linhaAluno = (nome) => pagina.locator(`tr[data-aluno="${nome}"]`);
  await linhaAluno("Rui Bolseiro").getByText("Bolsa 100%").waitFor();
  if ((await linhaAluno("Rui Bolseiro").locator("td.celula-propina").first().textContent()) !== "B") falhar("a bolsa integral não mostra B");
  const setembro = linhaAluno("Ana Kiala").locator(`td[data-mes="${anoInicio}-09"]`);
  if ((await setembro.textContent()) !== "•") falhar("a propina de Setembro não está por facturar");
  const devidos = (await linhaAluno("Ana Kiala").locator("td.celula-propina").allTextContents()).filter((x) => x === "•").length;

  passo("facturar propinas (duplo clique) e receber");
  await pagina.getByRole("button", { name: /^Facturar propinas/ }).click();
  await pagina.getByRole("dialog", { name: "Facturar as propinas?" }).getByRole("button", { name: "Facturar" }).dblclick();
  await pagina.getByText(`${devidos} ${devidos === 1 ? "factura de propina emitida." : "facturas de propina emitidas."}`).waitFor();
  await esperar(async () => (await setembro.textContent()) === "!", "a propina de Setembro não passou a em dívida");
  const fts = Number(sql("SELECT COUNT(*) FROM documentos WHERE tipo_codigo = 'FT' AND entidade_nome = 'Ana Kiala'"));
  if (fts !== devidos) falhar(`${fts} facturas de propina para ${devidos} meses`);
  await foto(pagina, "escola-propinas.png");
  await linhaAluno("Ana Kiala").getByRole("link", { name: "Receber" }).click();
  const ana = sql("SELECT id FROM entidades WHERE nome = 'Ana Kiala'");
  await esperar(async () => (await pagina.evaluate(() => location.hash)) === `#/recibos/novo?entidade=${ana}`, "Receber não abriu o recibo do aluno");
  await pagina.evaluate(() => (location.hash = "#/escola?vista=devedores"));
  await pagina.getByText("Total em dívida").waitFor();
  await foto(pagina, "escola-devedores.png");
  await pagina.getByRole("button", { name: "Imprimir lista" }).click();
  await pagina.locator("#print-area").getByText(`Propinas em dívida — ${anoInicio}/${anoInicio + 1}`).waitFor({ state: "attached" });

  passo("oficina: viaturas");
  await pagina.evaluate(() => (location.hash = "#/oficina/viaturas"));
  await pagina.getByText("Sem viaturas").waitFor();
  await pagina.getByRole("button", { name: "Nova viatura" }).click();
  const dViatura = pagina.getByRole("dialog", { name: "Nova viatura" });
  await dViatura.getByLabel("Matrícula").fill("ld-12-34-ab");
  await dViatura.getByLabel("Marca").fill("Toyota");
  await dViatura.getByLabel("Modelo").fill("Hilux");
  await foto(pagina, "oficina-viatura.png");
  await dViatura.getByLabel("Modelo").press("Enter");
  await pagina.getByText("Viatura guardada.").waitFor();
  await pagina.getByRole("cell", { name: "LD-12-34-AB" }).waitFor();
  await foto(pagina, "oficina-viaturas.png");
  const viatura = Number(sql("SELECT id FROM of_viaturas WHERE matricula = 'LD-12-34-AB'"));
  sql(`UPDATE of_viaturas SET entidade_id = ${cliente} WHERE id = ${viatura}`);

  passo("oficina: quadro das ordens");
  const os = async (extra) => (await rpc("oficina.ordemGuardar", { viatura_id: viatura, estado: "ABERTA", linhas: [], ...extra })).id;
  const parada = await os({ avaria: "Não pega" });
  const seteDias = await os({ avaria: "Barulho na suspensão" });
  const semArtigo = await os({ avaria: "Revisão", linhas: [{ descricao: "Mão de obra", quantidade: 2 }] });
  const comArtigo = await os({
    estado: "CONCLUIDA", avaria: "Óleo", linhas: [{ artigo_id: arroz, descricao: "Óleo 5W30", quantidade: 2 }, { descricao: "Lavagem", quantidade: 1 }],
  });
  sql(`UPDATE of_ordens SET data_entrada = '${diaIso(haDias(8))} 09:00:00' WHERE id = ${parada}`);
  sql(`UPDATE of_ordens SET data_entrada = '${diaIso(haDias(7))} 09:00:00' WHERE id = ${seteDias}`);
  const numero = (id) => sql(`SELECT numero FROM of_ordens WHERE id = ${id}`);
  await pagina.evaluate(() => (location.hash = "#/oficina/ordens"));
  await pagina.getByRole("button", { name: "Quadro" }).click();
  const cartaoOs = (id) => pagina.locator(`[data-ordem="${numero(id)}"]`);
  const colunaOs = (nome) => pagina.getByRole("region", { name: nome, exact: true });
  await cartaoOs(parada).getByText("Parada").waitFor();
  if (!(await cartaoOs(parada).locator("[data-idade]").getAttribute("class")).includes("texto-perigo")) falhar("8 dias sem a cor de perigo");
  if ((await cartaoOs(seteDias).getByText("Parada").count()) > 0) falhar("7 dias já mostra Parada");
  await foto(pagina, "oficina-quadro.png");
  await cartaoOs(seteDias).dragTo(colunaOs("Em curso"));
  await pagina.getByText(`${numero(seteDias)}: em curso.`).waitFor();
  await colunaOs("Em curso").locator(`[data-ordem="${numero(seteDias)}"]`).waitFor();
  if (sql(`SELECT estado FROM of_ordens WHERE id = ${seteDias}`) !== "EM_CURSO") falhar("a ordem largada não mudou de estado");
  await cartaoOs(comArtigo).dragTo(colunaOs("Facturada"));
  if (sql(`SELECT estado FROM of_ordens WHERE id = ${comArtigo}`) !== "CONCLUIDA") falhar("um cartão largou-se em Facturada");

  passo("oficina: facturar a OS noutro separador");
  // Invoiced from another tab while this board still shows the order concluded.
  const nOs = numero(comArtigo);
  const matricula = "LD-12-34-AB";
  const separador = await outroSeparador();
  await separador.evaluate(() => (location.hash = "#/oficina/ordens"));
  await separador.getByRole("button", { name: "Quadro" }).click();
  await separador.locator(`[data-ordem="${nOs}"]`).click();
  await separador.getByRole("dialog", { name: `${nOs} · Concluída` }).getByRole("button", { name: "Facturar" }).click();
  await esperar(async () => (await separador.evaluate(() => location.hash)) === `#/documentos/novo/FT?ordem=${comArtigo}`, "Facturar não abriu a factura da OS");
  await separador.getByText(`Factura da ordem de serviço ${nOs} — Toyota Hilux · ${matricula}`).waitFor();
  await separador.locator(".doc-entidade").getByText("Maria Kiala").waitFor();
  // The customer picker has the focus on arrival; away from it, it reads the order's customer.
  await separador.getByLabel("V/ Referência").focus();
  const seletorCliente = separador.getByPlaceholder("Consumidor Final");
  await esperar(async () => (await seletorCliente.inputValue()) === "Maria Kiala · 004567890LA042", "o cliente da FT não é o da OS");
  await separador.getByText("1 linha(s) da OS sem artigo associado não foram copiadas.").waitFor();
  await esperar(async () => (await separador.getByLabel("V/ Referência").inputValue()) === `${nOs} · ${matricula}`, "a referência da FT não é a OS e a matrícula");
  const linhasFt = separador.locator(".doc-tabela tbody tr");
  await linhasFt.first().waitFor();
  if ((await linhasFt.count()) !== 1 || (await linhasFt.getByLabel("Descrição").inputValue()) !== "Óleo 5W30")
    falhar(`linhas copiadas da OS: ${(await linhasFt.allInnerTexts()).join(" | ")}`);
  await foto(separador, "oficina-factura.png");
  const mostrado = centimos(await separador.locator("[data-total]").textContent());
  if (!(mostrado > 0)) falhar(`a FT da OS mostra o total ${mostrado}`);
  await separador.getByRole("button", { name: "Gravar FT" }).click();
  await esperar(async () => sql(`SELECT estado FROM of_ordens WHERE id = ${comArtigo}`) === "FACTURADA", "a OS não ficou facturada");
  const [ftId, ftNumero, ftTotal, ftReferencia, ftCliente] = sql(
    `SELECT d.id || '|' || d.numero_doc || '|' || d.total || '|' || d.referencia || '|' || d.entidade_id
       FROM of_ordens o JOIN documentos d ON d.id = o.documento_id WHERE o.id = ${comArtigo}`,
  ).split("|");
  if (Number(ftCliente) !== cliente) falhar(`a FT foi emitida para a entidade ${ftCliente}`);
  if (Number(ftTotal) !== mostrado) falhar(`a FT gravou ${ftTotal} cêntimos; o ecrã mostrava ${mostrado}`);
  if (ftReferencia !== `${nOs} · ${matricula}`) falhar(`a FT gravou a referência «${ftReferencia}»`);
  // One line: the order's description, its quantity and the article's first price.
  const linhasGravadas = sql(`SELECT artigo_id || '|' || descricao || '|' || quantidade || '|' || preco_unitario FROM documento_linhas WHERE documento_id = ${ftId}`);
  if (linhasGravadas !== `${arroz}|Óleo 5W30|2.0|100000`) falhar(`linhas gravadas na FT: ${linhasGravadas}`);
  await separador.getByRole("dialog").filter({ hasText: ftNumero }).first().waitFor();
  await separador.close();

  passo("oficina: a OS facturada no quadro desactualizado");
  // The move is refused and the refresh puts the card in "Facturada", with its invoice.
  await cartaoOs(comArtigo).dragTo(colunaOs("Aberta"));
  await pagina.locator(".toast-erro", { hasText: "A ordem de serviço já foi facturada e não pode ser alterada." }).first().waitFor();
  await colunaOs("Facturada").locator(`[data-ordem="${nOs}"]`).getByText(ftNumero).waitFor();
  await cartaoOs(comArtigo).click();
  const dFacturada = pagina.getByRole("dialog", { name: `${nOs} · Facturada` });
  await dFacturada.getByText(`Facturada em ${ftNumero} · concluída em ${chave(new Date())}. A OS já não pode ser alterada.`).waitFor();
  for (const botao of ["Guardar", "Facturar"]) if (await dFacturada.getByRole("button", { name: botao }).count()) falhar(`uma OS facturada ainda mostra ${botao}`);
  for (const fixo of [dFacturada.getByLabel("Avaria / pedido do cliente"), dFacturada.getByLabel("Descrição").first()])
    if (!(await fixo.isDisabled())) falhar("uma OS facturada ainda se altera");
  await pagina.keyboard.press("Escape");
  await dFacturada.waitFor({ state: "detached" });

  passo("oficina: facturar, guardar duas vezes e imprimir");
  await cartaoOs(semArtigo).click();
  const dOs = pagina.getByRole("dialog", { name: new RegExp(`^${numero(semArtigo)}`) });
  await dOs.getByRole("button", { name: "Facturar" }).click();
  await pagina.getByText("Associe artigos (peças ou mão de obra) às linhas para poder facturar.").waitFor();
  await foto(pagina, "oficina-ordem.png");
  await dOs.getByRole("button", { name: "Imprimir OS" }).click();
  await pagina.locator("#print-area").getByText(`Documento interno sem valor fiscal · impresso em ${chave(new Date())}`).waitFor({ state: "attached" });
  await pagina.keyboard.press("Escape");
  await dOs.waitFor({ state: "detached" });
  await pagina.getByRole("button", { name: "Lista" }).click();
  const antes = Number(sql("SELECT COUNT(*) FROM of_ordens"));
  await pagina.getByRole("button", { name: "Nova OS" }).click();
  const dNova = pagina.getByRole("dialog", { name: "Nova ordem de serviço" });
  await dNova.getByLabel("Viatura", { exact: true }).selectOption(String(viatura));
  await dNova.getByLabel("Avaria / pedido do cliente").fill("Ar condicionado");
  await dNova.getByRole("button", { name: "Guardar" }).dblclick();
  await pagina.getByText("Ordem de serviço guardada.").first().waitFor();
  await esperar(async () => Number(sql("SELECT COUNT(*) FROM of_ordens")) === antes + 1, "a ordem nova não foi gravada");
  await pagina.getByRole("dialog", { name: /· Aberta$/ }).waitFor();
  if (Number(sql("SELECT COUNT(*) FROM of_ordens")) !== antes + 1) falhar("o duplo clique em Guardar criou duas ordens");
  await pagina.keyboard.press("Escape");
  await foto(pagina, "oficina-lista.png");

  passo("os botões de gravar ficam ocupados enquanto a chamada corre");
  // Each button's call is held at the door: the button is busy, a second press
  // (and Enter, where the form saves on Enter) sends nothing, and once the call
  // is let go the screen says so and one row is written.
  const turma7 = sql("SELECT id FROM turmas WHERE classe = '7.ª classe'");
  await rpc("escola.matricular", { aluno: { nome: "Zita Nova" }, turma_id: Number(turma7), desconto: 0, primeiro_mes: `${anoInicio}-09` });
  const porFacturar = async (nome) => (await linhaAluno(nome).locator("td.celula-propina").allTextContents()).filter((x) => x === "•").length;
  const ocupados = [
    {
      nome: "metas da TV", rota: "/tv", metodo: "tv.metasGuardar", botao: "Guardar", frase: "Metas guardadas.",
      abrir: async () => {
        await pagina.getByRole("button", { name: "Metas" }).click();
        const d = pagina.getByRole("dialog", { name: "Metas do mês por loja" });
        await d.locator("input").first().fill("5000");
        return d;
      },
      enter: (d) => d.locator("input").first(),
      contar: "SELECT COUNT(*) FROM auditoria WHERE acao = 'METAS_TV'", linhas: async () => 1,
    },
    {
      nome: "Facturar propinas", rota: "/escola", metodo: "avencas.emitir", botao: "Facturar", frase: /^\d+ facturas? de propina emitidas?\.$/,
      abrir: async () => {
        await linhaAluno("Zita Nova").waitFor();
        await pagina.getByRole("button", { name: /^Facturar propinas/ }).click();
        return pagina.getByRole("dialog", { name: "Facturar as propinas?" });
      },
      contar: "SELECT COUNT(*) FROM documentos WHERE entidade_nome = 'Zita Nova'", linhas: () => porFacturar("Zita Nova"),
    },
    {
      nome: "Guardar de uma OS nova", rota: "/oficina/ordens", metodo: "oficina.ordemGuardar", botao: "Guardar", frase: "Ordem de serviço guardada.",
      abrir: async () => {
        await pagina.getByRole("button", { name: "Nova OS" }).click();
        const d = pagina.getByRole("dialog", { name: "Nova ordem de serviço" });
        await d.getByLabel("Viatura", { exact: true }).selectOption(String(viatura));
        await d.getByLabel("Avaria / pedido do cliente").fill("Travões");
        return d;
      },
      enter: (d) => d.getByLabel("Avaria / pedido do cliente"),
      contar: "SELECT COUNT(*) FROM of_ordens WHERE avaria = 'Travões'", linhas: async () => 1,
      // Saved, the order opens in its own dialog.
      depois: () => pagina.getByRole("dialog", { name: /· Aberta$/ }),
    },
  ];
  for (const c of ocupados) {
    await ir(c.rota);
    const d = await c.abrir();
    const linhas = await c.linhas();
    if (!(linhas > 0)) falhar(`${c.nome}: nada para gravar`);
    const antes = Number(sql(c.contar));
    const enviadas = () => chamadas.filter((x) => x.metodo === c.metodo).length;
    const ja = enviadas();
    const botao = d.getByRole("button", { name: c.botao, exact: true });
    await semAviso(pagina, c.frase);
    const h = await segurarChamada(pagina, c.metodo);
    await botao.click();
    await h.chegou;
    if (!(await botao.isDisabled()) || (await botao.getAttribute("aria-busy")) !== "true") falhar(`${c.nome}: o botão não fica ocupado`);
    await botao.click({ force: true });
    if (c.enter) await c.enter(d).press("Enter");
    await h.soltar();
    await pagina.getByText(c.frase).first().waitFor();
    if (enviadas() - ja !== 1) falhar(`${c.nome}: ${enviadas() - ja} chamadas ${c.metodo}`);
    const depois = Number(sql(c.contar));
    if (depois - antes !== linhas) falhar(`${c.nome}: ${depois - antes} linhas gravadas em vez de ${linhas}`);
    await d.waitFor({ state: "detached" });
    if (c.depois) {
      await c.depois().waitFor();
      await pagina.keyboard.press("Escape");
      await c.depois().waitFor({ state: "detached" });
    }
  }

  passo("sem deslocamento horizontal a 1366×768 e a 1024×680");
  for (const [largura, altura] of [[1366, 768], [1024, 680]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    for (const rota of ["/", "/tv", "/escola", "/escola?vista=devedores", "/escola?vista=turmas", "/oficina/viaturas", "/oficina/ordens"]) {
      await pagina.evaluate((r) => (location.hash = "#" + r), rota);
      await pagina.locator(".painel, .tv").first().waitFor();
      const [total, visivel] = await pagina.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      if (total > visivel) falhar(`${rota} a ${largura}×${altura}: ${total} px de largura em ${visivel}`);
    }
  }
  await foto(pagina, "oficina-1024.png");
  passo("listas longas: 5 000 alunos, devedores, viaturas e ordens");
  // Seeded straight into the database: 5 000 pupils in five more classes, each
  // owing September (an invoice brought from the former system), 5 000
  // vehicles and 5 000 orders of last year.
  const [e0, a0, d0, t0] = sql(`SELECT (SELECT MAX(id) FROM entidades) || '|' || IFNULL((SELECT MAX(id) FROM avencas), 0) || '|' ||
    (SELECT MAX(id) FROM documentos) || '|' || (SELECT MAX(id) FROM turmas)`).split("|").map(Number);
  const anoId = sql("SELECT id FROM anos_lectivos");
  const prop = sql("SELECT id FROM artigos WHERE referencia = 'PROP'");
  const N = 5000;
  const serie = (n) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n})`;
  const set = `${anoInicio}-09`;
  sql(`BEGIN;
    ${serie(5)} INSERT INTO turmas (id, ano_lectivo_id, classe, turma, propina) SELECT ${t0} + i, ${anoId}, (7 + i) || '.ª classe', 'A', 1500000 FROM n;
    ${serie(N)} INSERT INTO entidades (id, tipo, nome, telefone) SELECT ${e0} + i, 'C', 'Aluno ' || printf('%04d', i), '923' || printf('%06d', i) FROM n;
    ${serie(N)} INSERT INTO avencas (id, entidade_id, descricao, periodicidade, proxima, fim) SELECT ${a0} + i, ${e0} + i, 'Propina', 'MENSAL', '${anoInicio}-10-01', '${anoInicio + 1}-06-01' FROM n;
    ${serie(N)} INSERT INTO avenca_linhas (avenca_id, artigo_id, quantidade, preco) SELECT ${a0} + i, ${prop}, 1, 1500000 FROM n;
    ${serie(N)} INSERT INTO matriculas (entidade_id, turma_id, ano_lectivo_id, data, avenca_id) SELECT ${e0} + i, ${t0} + 1 + i % 5, ${anoId}, '${set}-01', ${a0} + i FROM n;
    INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento) VALUES (strftime('%Y-%m-%dT%H:%M:%S', 'now'), 'teste', '{}', 1, ${d0} + 1);
    ${serie(N)} INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, entidade_id, entidade_nome,
        entidade_nif, utilizador_id, armazem_id, estado, importado, total_liquido, total_iva, total_retencao, total, valor_pendente)
      SELECT ${d0} + i, 'FT', 'P', i, 'FT P/' || i, '${set}-01', '${set}-01T10:00:00', '${set}-30', ${e0} + i, 'Aluno ' || printf('%04d', i),
        '999999999', 1, 1, 'N', 1, 1500000, 0, 0, 1500000, 1500000 FROM n;
    UPDATE importacoes SET em_curso = 0, ultimo_documento = ${d0} + ${N} WHERE em_curso = 1;
    ${serie(N)} INSERT INTO avenca_emissoes (avenca_id, periodo, documento_id) SELECT ${a0} + i, '${set}-01', ${d0} + i FROM n;
    ${serie(N)} INSERT INTO of_viaturas (entidade_id, matricula, marca, modelo, km) SELECT ${cliente}, 'LV-' || printf('%05d', i), 'Toyota', 'Corolla', i FROM n;
    ${serie(N)} INSERT INTO of_ordens (numero, data_entrada, viatura_id, entidade_id, avaria, estado, utilizador_id)
      SELECT 'OS ${anoInicio - 1}/' || i, '${anoInicio - 1}-01-01 08:00:00', ${viatura}, ${cliente}, 'Revisão ' || i,
        CASE i % 4 WHEN 0 THEN 'ABERTA' WHEN 1 THEN 'EM_CURSO' WHEN 2 THEN 'CONCLUIDA' ELSE 'CANCELADA' END, 1 FROM n;
    COMMIT;`);
  const mais = pagina.locator(".tabela-mais");
  /** Fails unless the rows `linhas` in the page are few (those near the view), `onde` the list is seen. */
  const poucas = async (nome, linhas, total, onde) => {
    const n = await linhas.count();
    if (n === 0 || n >= 200) falhar(`${nome}: ${n} linhas na página de ${total}, ${onde}`);
  };
  /**
   * Opens `rota` (at 1024×680), times its first rows of `total` (a screenshot
   * to `captura`): only the rows near the view are in the page, at the top and
   * at the list's end (a list read a page at a time asks its next page
   * there); then times `procurar` narrowing it to one row.
   */
  const medir = async ({ nome, rota, metodo, total, linhas, procura, procurar, captura, paginas }) => {
    const aberta = Date.now();
    const resposta = respostaDe(pagina, metodo);
    await ir(rota);
    await resposta;
    await linhas.first().waitFor();
    if (paginas) await mais.getByText(`A mostrar 200 de ${total}…`).waitFor();
    const tLista = Date.now() - aberta;
    await poucas(nome, linhas, total, "no topo");
    await semRolarDeLado(pagina, `${nome} com ${total} linhas`);
    await janela(pagina, captura);
    if (paginas) {
      await mais.scrollIntoViewIfNeeded();
      await mais.getByText(`A mostrar 400 de ${total}…`).waitFor();
    } else {
      const n = await linhasDaLista(pagina.locator("main tbody.tabela-janela").locator("xpath=.."));
      if (n !== total) falhar(`${nome}: o fim da lista é a linha ${n} de ${total}`);
    }
    await poucas(nome, linhas, total, "no fim");
    const t1 = Date.now();
    await procura.fill(procurar);
    await esperar(async () => (await linhas.count()) === 1, `${nome}: «${procurar}» não deixou uma linha`);
    const tFiltro = Date.now() - t1;
    console.log(`${nome}: ${total} linhas, as primeiras em ${tLista} ms; a procura de uma em ${tFiltro} ms`);
  };
  const alunos = Number(sql(`SELECT COUNT(*) FROM matriculas WHERE ano_lectivo_id = ${anoId}`));
  await medir({ nome: "propinas", rota: "/escola", metodo: "escola.propinas", total: alunos, linhas: pagina.locator("tr[data-aluno]"),
    procura: pagina.getByLabel("Procurar aluno ou NIF"), procurar: "Aluno 4999", captura: "escola-propinas-5000.png", paginas: true });
  const viaturas = Number(sql("SELECT COUNT(*) FROM of_viaturas WHERE ativo = 1"));
  await medir({ nome: "viaturas", rota: "/oficina/viaturas", metodo: "oficina.viaturas", total: viaturas, linhas: pagina.locator(".tabela tbody tr:not(.tabela-mais)"),
    procura: pagina.getByLabel("Procurar viaturas"), procurar: "LV-04999", captura: "oficina-viaturas-5000.png" });
  // The list reads the 500 most recent orders.
  await medir({ nome: "ordens de serviço", rota: "/oficina/ordens", metodo: "oficina.ordens", total: 500, linhas: pagina.locator(".tabela tbody tr:not(.tabela-mais)"),
    procura: pagina.getByLabel("Procurar ordens"), procurar: `OS ${anoInicio - 1}/4999`, captura: "oficina-lista-500.png" });
  await pagina.getByLabel("Procurar ordens").fill("");
  const tq = Date.now();
  await pagina.getByRole("button", { name: "Quadro" }).click();
  await esperar(async () => (await pagina.locator("[data-ordem]").count()) === 500, "o quadro não tem as 500 ordens");
  console.log(`quadro das ordens: 500 cartões em ${Date.now() - tq} ms`);
  // Drag and drop still works among the 500 cards.
  const ultima = `OS ${anoInicio - 1}/${N}`;
  await pagina.locator(`[data-ordem="${ultima}"]`).dragTo(colunaOs("Em curso"), { targetPosition: { x: 20, y: 20 } });
  await pagina.getByText(`${ultima}: em curso.`).waitFor();
  if (sql(`SELECT estado FROM of_ordens WHERE numero = '${ultima}'`) !== "EM_CURSO") falhar("a ordem largada entre 500 não mudou de estado");
  await janela(pagina, "oficina-quadro-500.png");
  // The debtors: every pupil owing, only those near the view in the page, all of them printed.
  const devedoresN = Number(sql(`SELECT COUNT(*) FROM matriculas WHERE ano_lectivo_id = ${anoId} AND avenca_id IN
    (SELECT x.avenca_id FROM avenca_emissoes x JOIN documentos d ON d.id = x.documento_id WHERE d.valor_pendente > 0)`));
  const td = Date.now();
  const devedores = respostaDe(pagina, "escola.devedores");
  await ir("/escola?vista=devedores");
  await devedores;
  const devedoresNaPagina = pagina.locator(".tabela-devedores tbody tr");
  await devedoresNaPagina.first().waitFor();
  console.log(`devedores: ${devedoresN} alunos, os primeiros em ${Date.now() - td} ms`);
  await poucas("devedores", devedoresNaPagina, devedoresN, "no topo");
  // The classes are drawn a few at a time: the last table is looked at once every class is there.
  const turmasDevedoras = Number(sql(`SELECT COUNT(DISTINCT turma_id) FROM matriculas WHERE ano_lectivo_id = ${anoId} AND avenca_id IN
    (SELECT x.avenca_id FROM avenca_emissoes x JOIN documentos d ON d.id = x.documento_id WHERE d.valor_pendente > 0)`));
  await esperar(async () => (await pagina.locator(".tabela-devedores").count()) === turmasDevedoras, `as ${turmasDevedoras} turmas em dívida não foram todas desenhadas`);
  await linhasDaLista(pagina.locator(".tabela-devedores").last());
  await poucas("devedores", devedoresNaPagina, devedoresN, "no fim");
  await janela(pagina, "escola-devedores-5000.png");
  // The printed list is built in slices while the page keeps answering; it is there once every row is.
  const tarefaMaisLonga = await vigiarTarefasLongas(pagina);
  const ti = Date.now();
  await pagina.getByRole("button", { name: "Imprimir lista" }).click();
  await pagina.waitForFunction((n) => document.querySelectorAll("#print-area tbody tr").length === n, devedoresN);
  const presaDevedores = await tarefaMaisLonga();
  console.log(`devedores: a lista impressa de ${devedoresN} alunos em ${Date.now() - ti} ms; a página esteve presa no máximo ${presaDevedores.maior} ms (${presaDevedores.lista})`);
  await pagina.getByRole("button", { name: "Imprimir lista" }).waitFor();

  passo("escola a 1024×680 e a 1366×768: acções, dinheiro e cabeçalhos à vista, sem rolar de lado");
  for (const [largura, altura] of [[1024, 680], [1366, 768]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    await ir("/escola");
    await mais.getByText(`A mostrar 200 de ${alunos}…`).waitFor();
    await linhaAluno("Ana Kiala").getByRole("link", { name: "Receber" }).waitFor();
    await tudoNaLargura(pagina, `/escola a ${largura}×${altura}`, "td.num");
    // Changing class and cancelling sit in the row's menu, also in view.
    await pagina.getByRole("button", { name: "Mais acções de Zita Nova" }).click();
    await pagina.getByRole("menuitem", { name: "Mudar de turma" }).waitFor();
    await pagina.getByRole("menuitem", { name: "Anular a matrícula" }).waitFor();
    await tudoNaLargura(pagina, `o menu de uma linha de /escola a ${largura}×${altura}`);
    await pagina.keyboard.press("Escape");
    await pagina.getByRole("menuitem", { name: "Mudar de turma" }).waitFor({ state: "detached" });
    await ir("/escola?vista=devedores");
    await devedoresNaPagina.first().waitFor();
    await tudoNaLargura(pagina, `/escola?vista=devedores a ${largura}×${altura}`, "td.num");
  }
  passo("escola: o menu da linha muda de turma");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  await ir("/escola");
  await pagina.getByRole("button", { name: "Mais acções de Zita Nova" }).click();
  await pagina.getByRole("menuitem", { name: "Mudar de turma" }).click();
  await pagina.getByRole("dialog", { name: "Mudar Zita Nova de turma" }).getByText("Agora em 7.ª classe A.", { exact: false }).waitFor();
  await pagina.keyboard.press("Escape");

  passo("tudo certo");
} catch (e) {
  await relatarFalha(e, pagina, "painel-falha.png");
} finally {
  await terminar(browser, processo, dados);
}
