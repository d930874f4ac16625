// End to end on the back office from the keyboard alone, against the real
// `mercalo` executable in Debian's chromium through the browser door: one form
// per area filled and saved with Tab, Shift+Tab, Enter, Space, the arrows,
// typing, Ctrl+K and Ctrl+S only (no press of the mouse, no field filled or
// focused from outside): an article, a customer, a supplier, an invoice with
// its customer and article taken in the pickers, its receipt, a treasury
// movement, an inventory count, a supplier's invoice, a promotion, a
// currency, the loyalty rules, a user, a series, a retainer, an employee, a
// school enrolment, a vehicle and its work order, the company's logo (picked in
// the file dialog) and telephone; each record is then read from the database.
// A screen opened from the palette starts the keyboard at its content, and
// while a dialog is open the focus never leaves it. Two areas run again at
// 1024×680, where the menu's drawer opens with Enter on ☰, keeps Tab and
// Shift+Tab inside, closes with Escape back on ☰, and an entry taken in it
// leaves the keyboard on its screen. Then the supplier map and the sales forecast, with large amounts,
// keep every button and column heading inside the window at 1366×768 and
// 1024×680.
//
// The run re-enters itself in a network namespace with loopback only.
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaDaPorta, artefactos, comecarCorrida, esperar, falhar, passarAssistente, passo, relatarFalha, semRolarDeLado, terminar,
} from "./apoio.mjs";

const { dados, processo, sql } = comecarCorrida(fileURLToPath(import.meta.url), "mercalo-teclado-");
let browser;
let pagina;
const chamadas = [];
const RECUSAS = /^(Método desconhecido|Parâmetros inválidos)/;
const conta = (texto) => Number(sql(texto));
// A 1×1 PNG, for the company's logo.
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

try {
  const porta = await abrirPaginaDaPorta(chromium, dados, chamadas);
  ({ browser, pagina } = porta);
  const { base, token, rpc } = porta;
  // The door's calls still on their way (a palette's search, a list's load).
  let pendentes = 0;
  const rpcDe = (r) => r.url().endsWith("/janela/rpc");
  pagina.on("request", (r) => rpcDe(r) && pendentes++);
  for (const ev of ["requestfinished", "requestfailed"]) pagina.on(ev, (r) => rpcDe(r) && pendentes--);

  const tecla = (k) => pagina.keyboard.press(k);
  const escrever = (t) => pagina.keyboard.type(t);
  // What the focused element answers to: its id (as "#id"), label, aria-label, title, placeholder,
  // or its text when it is a button, a link or a tab; and whether it lies inside the top dialog.
  const foco = () => pagina.evaluate(() => {
    const el = document.activeElement;
    const dialogos = document.querySelectorAll(".camada [role=dialog]");
    const cima = dialogos[dialogos.length - 1] ?? null;
    if (!el || el === document.body) return { nomes: [], descr: "body", fora: !!cima };
    const texto = (x) => x?.textContent?.replace(/\s+/g, " ").trim() || null;
    const nomes = [
      el.id && `#${el.id}`, el.getAttribute("aria-label"), ...[...(el.labels ?? [])].map(texto),
      el.closest(".campo")?.querySelector(":scope > label") ? texto(el.closest(".campo").querySelector(":scope > label")) : null,
      el.getAttribute("title"), el.getAttribute("placeholder"), ["BUTTON", "A"].includes(el.tagName) || el.getAttribute("role") === "tab" ? texto(el) : null,
    ].filter(Boolean);
    return { nomes, descr: `${el.tagName.toLowerCase()} ${JSON.stringify(nomes)}`, fora: !!cima && !cima.contains(el) };
  });
  const responde = (nomes, alvo) => nomes.some((n) => (alvo instanceof RegExp ? alvo.test(n) : n === alvo));
  /** Tab (Shift+Tab with `tras`) until the focus is on `alvo`; with a dialog open the focus must stay in it. */
  const tabAte = async (alvo, { tras = false, max = 100 } = {}) => {
    for (let i = 0; ; i++) {
      const f = await foco();
      if (f.fora) falhar(`com um diálogo aberto o foco saiu dele: ${f.descr}`);
      if (responde(f.nomes, alvo)) return;
      if (i >= max) falhar(`${max} vezes ${tras ? "Shift+Tab" : "Tab"} sem chegar a ${alvo}; o foco está em ${f.descr}`);
      await tecla(tras ? "Shift+Tab" : "Tab");
    }
  };
  /** Reaches the field `alvo` and writes `texto` over what it held. */
  const preencher = async (alvo, texto, opcoes) => {
    await tabAte(alvo, opcoes);
    await tecla("Control+a");
    await escrever(texto);
  };
  /** Reaches `alvo` (a button) and presses Enter on it. */
  const premir = async (alvo, opcoes) => {
    await tabAte(alvo, opcoes);
    await tecla("Enter");
  };
  /** In a picker's field: types `texto`, waits for the option `opcao` highlighted in its list, takes it with Enter. */
  const escolherNaLista = async (alvo, texto, opcao) => {
    await tabAte(alvo);
    await escrever(texto);
    await esperar(() => pagina.evaluate((o) => {
      const campo = document.activeElement;
      const lista = document.getElementById(campo?.getAttribute("aria-controls") ?? "");
      const activo = document.getElementById(campo?.getAttribute("aria-activedescendant") ?? "");
      return !!lista && (activo ?? lista.querySelector("[role=option]"))?.textContent?.includes(o);
    }, opcao), `a lista de ${alvo} não mostrou «${opcao}»`);
    await tecla("Enter");
    await semChamadas();
  };
  /** A select reached by Tab, moved with the arrows until its chosen option reads `opcao`. */
  const escolherOpcao = async (alvo, opcao) => {
    await tabAte(alvo);
    for (let i = 0; i < 40; i++) {
      const actual = await pagina.evaluate(() => document.activeElement?.selectedOptions?.[0]?.textContent?.trim());
      if (opcao instanceof RegExp ? opcao.test(actual ?? "") : actual === opcao) return;
      await tecla("ArrowDown");
    }
    falhar(`${alvo} não tem a opção «${opcao}»`);
  };
  const semChamadas = () => esperar(() => pendentes === 0, "a página não acabou as chamadas");
  /**
   * Ctrl+K, `texto` (the screen's menu label unless given), the arrows to the entry `rotulo` and Enter: the
   * screen whose heading is `titulo`. The entry is looked for once the palette has searched the text (its
   * answers would otherwise still come and move the list); a text searched in the last half minute is kept
   * by the palette and not searched again, so a screen opened twice is asked with another text.
   */
  const irPara = async (rotulo, titulo, texto = rotulo) => {
    await tecla("Control+k");
    await esperar(() => pagina.evaluate(() => !!document.activeElement?.closest(".paleta")), "a paleta não ficou com o foco");
    const desde = chamadas.length;
    await escrever(texto);
    await esperar(() => chamadas.slice(desde).some((c) => c.metodo === "artigos.listar" && c.params?.q === texto), `a paleta não pesquisou «${texto}»`);
    for (let i = 0; ; i++) {
      await semChamadas();
      const destacado = await pagina.evaluate(() => ({
        titulo: document.querySelector(".paleta-lista button.destaque strong")?.textContent,
        grupo: (() => {
          let h = document.querySelector(".paleta-lista button.destaque")?.previousElementSibling;
          while (h && h.tagName !== "H4") h = h.previousElementSibling;
          return h?.textContent;
        })(),
      }));
      if (destacado.titulo === rotulo && destacado.grupo === "Ir para") break;
      if (i > 30) falhar(`a paleta não chegou a «${rotulo}»`);
      await tecla(destacado.titulo === undefined ? "End" : "ArrowDown");
    }
    await tecla("Enter");
    await pagina.getByRole("heading", { name: titulo, exact: true, level: 1 }).waitFor();
    await semChamadas();
    // The keyboard starts at the screen, not at the top of the menu.
    if (!(await pagina.evaluate(() => !!document.activeElement?.closest("main"))))
      falhar(`${titulo}: aberto da paleta, o foco não ficou no ecrã (${(await foco()).descr})`);
  };
  /** Waits for a document line of `artigo` (its description is a field of the line). */
  const comLinha = (artigo) => esperar(() => pagina.evaluate((a) => [...document.querySelectorAll("main table input")].some((i) => i.value === a)
    || [...document.querySelectorAll("main table td")].some((c) => c.textContent.includes(a)), artigo), `sem a linha de ${artigo}`);
  /** The issued document's viewer, once its document has come: Escape closes it. */
  const fecharDocumento = async () => {
    await esperar(() => pagina.evaluate(() => [...document.querySelectorAll(".camada [role=dialog]")]
      .some((d) => d.getAttribute("aria-label") !== "Documento")), "o documento emitido não se abriu");
    await tecla("Escape");
    await pagina.locator(".camada [role=dialog]").first().waitFor({ state: "detached" });
  };
  const captura = (nome) => pagina.screenshot({ path: join(artefactos, `teclado-${nome}.png`) });
  const gravado = (consulta, msg) => esperar(() => conta(consulta) > 0, msg);

  passo("assistente, um ano lectivo com turma, a propina e um serviço de avença");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = (t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0]).id;
  await rpc("artigos.guardar", { referencia: "SRV1", descricao: "Contabilidade mensal", tipo: "S", taxa_iva_id: taxa, preco1: 5_000_000 });
  await rpc("artigos.guardar", { referencia: "PROP", descricao: "Propina mensal", tipo: "S", taxa_iva_id: taxa, preco1: 1_500_000 });
  const ano = (await rpc("escola.anoGuardar", { designacao: "2026/2027", inicio: "2026-09", fim: "2027-07", corrente: true })).id;
  await rpc("escola.turmaGuardar", { ano_lectivo_id: ano, classe: "7.ª classe", turma: "A", propina: 1_500_000 });
  await rpc("auth.logout");

  passo("entrada só com o teclado");
  await esperar(() => pagina.evaluate(() => document.activeElement?.id === "login"), "«Utilizador» não tem o foco");
  await escrever("admin");
  await tecla("Tab");
  await escrever("admin123");
  await tecla("Enter");
  await pagina.getByRole("navigation", { name: "Menu" }).waitFor();

  // The areas in order (an article before its count and its invoice, a customer before its receipt), each a
  // screen of the menu and its keys: ["campo", field, text] writes over a field, ["premir", button] presses
  // Enter on it (["premir", button, true] reaches it with Shift+Tab), ["lista", picker, text, option] takes an
  // option from a picker's list, ["opcao", select, option] moves a select with the arrows, ["espaco", box]
  // ticks it, ["tecla", key], ["devagar", text] types at a person's pace (a screen that reads barcodes takes
  // quick keys for a reader's), ["linha", article] waits for the document line, ["valor", field, text] for a
  // field's loaded value, ["ficheiro", button, file, image] answers the file dialog the button opens and waits
  // for the image; the record is then looked for with ["gravado", SQL], and ["documento"] closes the issued
  // document's viewer.
  const AREAS = [
    ["catálogo: artigo novo", "Lista de Artigos", "Artigos", [
      ["premir", "Novo artigo"], ["campo", "#fa-descricao", "Feijão manteiga 1kg"], ["campo", "#fa-custo", "800"], ["campo", "#fa-pvp1", "1 200"],
      ["premir", "Guardar"], ["gravado", "SELECT count(*) FROM artigos WHERE descricao = 'Feijão manteiga 1kg'"]]],
    ["stock: contagem de inventário", "Inventário", "Inventário", [
      ["devagar", "Feijão"], ["campo", "Contado de Feijão manteiga 1kg", "7"], ["premir", "Gravar inventário", true],
      ["gravado", "SELECT count(*) FROM stock s JOIN artigos a ON a.id = s.artigo_id WHERE a.descricao = 'Feijão manteiga 1kg' AND s.quantidade = 7"], ["documento"]]],
    ["clientes: cliente novo (Ctrl+S)", "Clientes", "Clientes", [
      ["premir", "Novo cliente"], ["campo", "#en-nome", "Joana Mbala"], ["campo", "#en-limite", "50 000"], ["tecla", "Control+s"],
      ["gravado", "SELECT count(*) FROM entidades WHERE nome = 'Joana Mbala' AND tipo = 'C' AND limite_credito = 5000000"]]],
    ["fornecedores: fornecedor novo", "Fornecedores", "Fornecedores", [
      ["premir", "Novo fornecedor"], ["campo", "#en-nome", "Fornecedora Lunda, Lda"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM entidades WHERE nome = 'Fornecedora Lunda, Lda' AND tipo = 'F'"]]],
    ["documentos: factura com cliente e artigo escolhidos nas listas", "Facturas", "Factura", [
      ["lista", "Cliente", "Joana", "Joana Mbala"], ["lista", /^Pesquisar artigo/, "Feijão", "Feijão manteiga 1kg"], ["linha", "Feijão manteiga 1kg"],
      ["premir", "Gravar FT"],
      ["gravado", "SELECT count(*) FROM documentos d JOIN entidades e ON e.id = d.entidade_id WHERE d.tipo_codigo = 'FT' AND e.nome = 'Joana Mbala'"],
      ["documento"]]],
    ["recibos: recibo da factura", "Recibo de Cliente", "Recibo de Cliente", [
      ["lista", "Cliente", "Joana", "Joana Mbala"], ["premir", "Tudo"], ["premir", /^Emitir/],
      ["gravado", "SELECT count(*) FROM documentos WHERE tipo_codigo = 'RC'"], ["documento"]]],
    ["tesouraria: movimento de entrada", "Fluxo de Caixa", "Fluxo de Caixa", [
      ["premir", "Inserir"], ["campo", "#mv-valor", "1 500"], ["campo", "#mv-descricao", "Venda de sucata"], ["premir", "Gravar"],
      ["gravado", "SELECT count(*) FROM movimentos_tesouraria WHERE descricao = 'Venda de sucata' AND valor = 150000"]]],
    ["compras: factura do fornecedor", "V/Factura", "V/Factura", [
      ["lista", "Fornecedor", "Lunda", "Fornecedora Lunda, Lda"], ["campo", "#novodo-n-o-documento-do-fornecedor", "FT L/77"],
      ["lista", /^Pesquisar artigo/, "Feijão", "Feijão manteiga 1kg"], ["linha", "Feijão manteiga 1kg"], ["premir", "Gravar FC"],
      ["gravado", "SELECT count(*) FROM documentos WHERE tipo_codigo = 'FC' AND doc_externo = 'FT L/77'"], ["documento"]]],
    ["promoções: promoção nova", "Promoções e Cupões", "Promoções e Cupões", [
      ["premir", "Nova regra"], ["campo", "#pr-nome", "Feijão: leve 3 pague 2"], ["lista", /^Pesquisar artigo/, "Feijão", "Feijão manteiga 1kg"],
      ["campo", "#pr-leve", "3"], ["campo", "#pr-pague", "2"], ["premir", "Gravar"],
      ["gravado", "SELECT count(*) FROM promocao_regras WHERE descricao = 'Feijão: leve 3 pague 2' AND artigo_id IS NOT NULL"]]],
    ["moedas: moeda nova", "Moedas e Câmbios", "Moedas e Câmbios", [
      ["premir", "Nova moeda"], ["campo", "#mo-codigo", "EUR"], ["campo", "#mo-simbolo", "€"], ["campo", "#mo-descricao", "Euro"],
      ["campo", "#mo-cambio", "1 050"], ["premir", "Guardar"], ["gravado", "SELECT count(*) FROM moedas WHERE codigo = 'EUR'"]]],
    ["fidelização: regras", "Fidelização de Clientes", "Fidelização de Clientes", [
      ["espaco", "Fidelização activa"], ["campo", "#fi-compra", "1 000"], ["campo", "#fi-valor", "10"], ["premir", "Gravar regras"],
      ["gravado", "SELECT count(*) FROM config WHERE chave = 'fidelizacao' AND valor LIKE '%true%'"]]],
    ["utilizadores: utilizador novo", "Utilizadores e Permissões", "Utilizadores e Permissões", [
      ["premir", "Novo utilizador"], ["campo", "#ut-nome", "Carlos Caixa"], ["campo", "#ut-login", "carlos"], ["campo", "#ut-senha", "carlos123"],
      ["premir", "Guardar"], ["gravado", "SELECT count(*) FROM utilizadores WHERE login = 'carlos'"]]],
    ["séries: série nova", "Séries de Documentos", "Séries de Documentos", [
      ["premir", "Nova série"], ["campo", "#series-serie", "LJ2"], ["campo", "#series-descricao-da-serie", "Segunda loja"], ["premir", "Gravar"],
      ["gravado", "SELECT count(*) FROM series WHERE serie = 'LJ2'"]]],
    ["avenças: avença nova", "Avenças (facturação periódica)", "Avenças", [
      ["premir", "Nova avença"], ["lista", "Cliente", "Joana", "Joana Mbala"], ["campo", "#avenca-descricao", "Contabilidade da Joana"],
      ["lista", /^Juntar serviço/, "Contab", "Contabilidade mensal"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM avencas WHERE descricao = 'Contabilidade da Joana'"]]],
    ["recursos humanos: funcionário novo (Ctrl+S)", "Funcionários", "Funcionários", [
      ["premir", "Novo funcionário"], ["campo", "#ff-nome", "Ana Kiala"], ["tecla", "Control+s"],
      ["gravado", "SELECT count(*) FROM funcionarios WHERE nome = 'Ana Kiala'"]]],
    ["escola: matrícula", "Propinas e alunos", "Escola", [
      ["premir", "Matricular aluno"], ["campo", "#mat-nome", "Pedro Mbala"], ["premir", "Matricular"],
      ["gravado", "SELECT count(*) FROM matriculas m JOIN entidades e ON e.id = m.entidade_id WHERE e.nome = 'Pedro Mbala'"]]],
    ["oficina: viatura nova", "Viaturas", "Viaturas", [
      ["premir", "Nova viatura"], ["campo", "#viatura-matricula", "LD-12-34-AB"], ["campo", "#viatura-marca", "Toyota"],
      ["lista", "Proprietário (cliente)", "Joana", "Joana Mbala"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM of_viaturas v JOIN entidades e ON e.id = v.entidade_id WHERE v.matricula = 'LD-12-34-AB' AND e.nome = 'Joana Mbala'"]]],
    ["oficina: ordem de serviço da viatura", "Ordens de Serviço", "Ordens de Serviço", [
      ["premir", "Nova OS"], ["opcao", "#os-viatura_id", /LD-12-34-AB/], ["campo", "#os-avaria", "Revisão dos 10 000 km"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM of_ordens WHERE avaria = 'Revisão dos 10 000 km'"], ["tecla", "Escape"]]],
    ["configurações: logótipo e telefone da empresa", "Configurações", "Configurações", [
      ["valor", "#emp-nome", "Loja Teste, Lda"],
      ["ficheiro", "Escolher imagem", { name: "logo.png", mimeType: "image/png", buffer: Buffer.from(PNG, "base64") }, "Logótipo"],
      ["campo", "#emp-telefone", "923 000 111"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM empresa WHERE telefone = '923 000 111' AND logo LIKE 'data:image/%'"]]],
  ];
  const ESTREITAS = [
    ["a 1024×680: cliente novo", ["client", "Clientes"], "Clientes", [
      ["premir", "Novo cliente"], ["campo", "#en-nome", "Rui Estreito"], ["premir", "Guardar"],
      ["gravado", "SELECT count(*) FROM entidades WHERE nome = 'Rui Estreito'"]]],
    ["a 1024×680: pagamento de tesouraria", ["fluxo", "Fluxo de Caixa"], "Fluxo de Caixa", [
      ["premir", "Pagamento"], ["campo", "#mv-valor", "700"], ["campo", "#mv-descricao", "Água do escritório"], ["premir", "Gravar"],
      ["gravado", "SELECT count(*) FROM movimentos_tesouraria WHERE descricao = 'Água do escritório'"]]],
  ];
  const fazer = {
    campo: (alvo, texto) => preencher(alvo, texto),
    premir: async (alvo, tras) => {
      // A button the screen draws once its data come (a pending document's "Tudo").
      await pagina.getByRole("button", { name: alvo }).first().waitFor();
      await premir(alvo, { tras });
    },
    lista: escolherNaLista,
    opcao: escolherOpcao,
    espaco: async (alvo) => {
      await tabAte(alvo);
      await tecla("Space");
    },
    tecla,
    devagar: (texto) => pagina.keyboard.type(texto, { delay: 150 }),
    linha: comLinha,
    ficheiro: async (botao, ficheiro, imagem) => {
      const escolha = pagina.waitForEvent("filechooser");
      await premir(botao, { tras: true });
      await (await escolha).setFiles(ficheiro);
      await pagina.getByRole("img", { name: imagem }).waitFor();
    },
    valor: (campo, valor) => esperar(() => pagina.evaluate(([c, v]) => document.querySelector(c)?.value === v, [campo, valor]), `${campo} sem «${valor}»`),
    gravado: (consulta) => gravado(consulta, "não foi gravado"),
    documento: fecharDocumento,
  };
  for (const [largura, altura, areas] of [[1366, 768, AREAS], [1024, 680, ESTREITAS]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    for (const [area, entrada, titulo, accoes] of areas) {
      passo(area);
      const [texto, rotulo] = Array.isArray(entrada) ? entrada : [entrada, entrada];
      await irPara(rotulo, titulo, texto);
      try {
        for (const [accao, ...args] of accoes) await fazer[accao](...args);
      } catch (e) {
        throw new Error(`${area}: ${e.message}`);
      }
      await captura(area.normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/[^a-zA-Z0-9]+/g, "-"));
    }
  }

  passo("a 1024×680: a gaveta do menu pelo teclado");
  const gaveta = pagina.getByRole("navigation", { name: "Menu" });
  const naGaveta = () => pagina.evaluate(() => !!document.activeElement?.closest("nav.menu"));
  const abrirGaveta = async () => {
    await tabAte("Menu", { tras: true });
    await tecla("Enter");
    await gaveta.waitFor();
    await esperar(naGaveta, "aberta com Enter, a gaveta não ficou com o foco");
  };
  await abrirGaveta();
  const controlos = await pagina.evaluate(() => document.querySelectorAll("nav.menu a[href], nav.menu button").length);
  for (const k of ["Tab", "Shift+Tab"])
    for (let i = 0; i < controlos + 2; i++) {
      await tecla(k);
      if (!(await naGaveta())) falhar(`com a gaveta aberta, ${k} levou o foco para ${(await foco()).descr}`);
    }
  await tecla("Escape");
  await gaveta.waitFor({ state: "hidden" });
  if (!responde((await foco()).nomes, "☰")) falhar(`fechada com Escape, a gaveta deixou o foco em ${(await foco()).descr}`);
  // An entry taken in the drawer opens its screen, closes the drawer and leaves the keyboard on the screen.
  await abrirGaveta();
  await tabAte(/^Contas a Pagar/);
  await tecla("Enter");
  await pagina.getByRole("heading", { name: "Contas a Pagar", exact: true, level: 1 }).waitFor();
  await gaveta.waitFor({ state: "hidden" });
  await esperar(() => pagina.evaluate(() => !!document.activeElement?.closest("main")), "a entrada escolhida na gaveta não deixou o foco no ecrã");
  await captura("gaveta");

  passo("mapa de fornecedor e previsão de venda dentro da janela");
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const grande = (await rpc("artigos.guardar", {
    referencia: "GER-000123456", descricao: "Gerador industrial trifásico de 250 kVA com quadro de transferência automática",
    taxa_iva_id: taxa, preco1: 98_765_43, custo: 76_543_21,
  })).id;
  await rpc("documentos.emitir", { tipo: "ES", linhas: [{ artigo_id: grande, quantidade: 1_234, preco_unitario: 76_543_21 }] });
  const fornecedor = (await rpc("entidades.guardar", { tipo: "F", nome: "Importadora de Equipamentos Industriais do Huambo, Lda", nif: "5417000019" })).id;
  await rpc("documentos.emitir", {
    tipo: "FC", entidade_id: fornecedor, doc_externo: "FT IEH/2026/000981", linhas: [{ artigo_id: grande, quantidade: 1_234, preco_unitario: 76_543_21 }],
  });
  /** Every button and column heading shown, right of the window or left of it. */
  const foraDaJanela = () => pagina.evaluate(() => [...document.querySelectorAll(".principal :is(button, th)")]
    .map((el) => ({ el, r: el.getBoundingClientRect() }))
    .filter(({ r }) => r.width > 0 && r.height > 0 && (r.right > window.innerWidth + 0.5 || r.left < -0.5))
    .map(({ el, r }) => `${el.tagName.toLowerCase()} «${el.textContent.trim()}» ${Math.round(r.left)}–${Math.round(r.right)} px`));
  /** The fields and selects of the screen's filter rows that lie over one another. */
  const camposSobrepostos = () => pagina.evaluate(() => {
    const campos = [...document.querySelectorAll("main .filtros :is(input, select)")].map((el) => ({ el, r: el.getBoundingClientRect() }))
      .filter(({ r }) => r.width > 0 && r.height > 0);
    const nome = (el) => el.getAttribute("aria-label") || el.closest("label")?.textContent.trim() || el.placeholder || el.value;
    return campos.flatMap((a, i) => campos.slice(i + 1)
      .filter((b) => a.r.left < b.r.right - 1 && b.r.left < a.r.right - 1 && a.r.top < b.r.bottom - 1 && b.r.top < a.r.bottom - 1)
      .map((b) => `«${nome(a.el)}» e «${nome(b.el)}»`));
  });
  for (const [largura, altura] of [[1366, 768], [1024, 680]]) {
    await pagina.setViewportSize({ width: largura, height: altura });
    for (const [rota, titulo, coluna, nome] of [
      ["/relatorios/fornecedores", "Mapa de Fornecedor", "Em dívida", "mapa-fornecedor"],
      ["/relatorios/stock?situacao=previsao", "Relatórios de Stock", "Lucro previsto", "previsao-venda"],
    ]) {
      await pagina.evaluate((r) => (location.hash = `#${r}`), rota);
      await pagina.getByRole("heading", { name: titulo, exact: true, level: 1 }).waitFor();
      await pagina.locator("th", { hasText: coluna }).first().waitFor();
      await captura(`${nome}-${largura}`);
      const fora = await foraDaJanela();
      if (fora.length) falhar(`${titulo} a ${largura}×${altura}: fora da janela ${fora.join("; ")}`);
      const sobrepostos = await camposSobrepostos();
      if (sobrepostos.length) falhar(`${titulo} a ${largura}×${altura}: campos uns sobre os outros ${sobrepostos.join("; ")}`);
      await semRolarDeLado(pagina, `${titulo} a ${largura}×${altura}`);
    }
  }

  const recusadas = chamadas.filter((c) => c.erro && RECUSAS.test(c.erro));
  if (recusadas.length) falhar(`chamadas recusadas: ${JSON.stringify(recusadas)}`);
  console.log(`  ${chamadas.length} chamadas da página, ${new Set(chamadas.map((c) => c.metodo)).size} métodos`);
  console.log("Gestão só com o teclado: OK");
} catch (e) {
  await relatarFalha(e, pagina, "teclado-falha.png");
  console.error("últimas chamadas:", JSON.stringify(chamadas.slice(-4).map(({ metodo, erro }) => ({ metodo, erro }))));
} finally {
  await terminar(browser, processo, dados);
}
