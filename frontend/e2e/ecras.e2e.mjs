// End to end on the fit of every screen, against the real `mercalo` executable
// in Debian's chromium through the browser door: a small shop with a row in
// every list (a sale of about 1,8 thousand million Kz, a supplier's unpaid
// invoice, series, a contract, pupils with their fees, a processed payroll
// month, a vehicle and its order, treasury balances in the tens of millions…), then every route of the route table and
// every entry of the menu at 1366×768 and at 1024×680. On each screen, once it
// is drawn: a screenshot in the artefacts, and no button, link-button, field,
// select or column heading outside the window's width or scrolled out of view
// in a box of its own, no figure sticking out of its card, and no sideways
// scrolling of the page. Every offender of the run is listed and the run fails
// once with the whole list. Then the menu as a drawer at 1024×680, the TV
// panel of a one-shop business (no shop ranking, an axis in thousands of
// millions), a SAF-T notice that leaves the header's buttons uncovered and
// clickable, and a "Guardado." notice that covers no control of the dialog
// still open at 1024×680.
//
// The run re-enters itself in a network namespace with loopback only.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaNaPorta, artefactos, comecarCorrida, entrarComoAdmin, esperar, falhar, passarAssistente, passo, pastaDeTransferencias,
  registarChamadas, relatarFalha, terminar,
} from "./apoio.mjs";

const transferencias = pastaDeTransferencias();
const { dados, processo } = comecarCorrida(fileURLToPath(import.meta.url), "mercalo-ecras-");
let browser;
let pagina;
const TAMANHOS = [[1366, 768], [1024, 680]];
const fonte = (f) => readFileSync(new URL(`../src/shell/${f}`, import.meta.url), "utf8");

/**
 * Every screen to visit: each route of the route table (a parameter replaced by
 * each value the menu offers for it) and each entry of the menu, with its query.
 */
function rotasAVisitar() {
  const menu = fonte("menu.ts");
  const doMenu = [
    ...[...menu.matchAll(/\be\("[^"]*", "(\/[^"]*)"/g)].map((m) => m[1]),
    ...[...menu.matchAll(/\bcompras\("[^"]*", "([A-Z]+)"\)/g)].map((m) => `/documentos/novo/${m[1]}`),
  ];
  const daTabela = [...fonte("rotas.ts").matchAll(/"(\/[^"]*)"/g)].map((m) => m[1]);
  const rotas = new Set(["/", ...doMenu]);
  for (const padrao of daTabela) {
    if (!padrao.includes(":")) {
      rotas.add(padrao);
      continue;
    }
    const re = new RegExp(`^${padrao.replace(/:[a-z]+/g, "[^/?]+")}$`);
    const variantes = doMenu.filter((r) => re.test(r.split("?")[0]));
    if (variantes.length === 0) falhar(`nenhuma entrada do menu abre ${padrao}`);
  }
  if (rotas.size < 60) falhar(`só ${rotas.size} ecrãs encontrados no menu e nas rotas`);
  return [...rotas];
}

// Each screen's rows, when it has a list: the text of a row the shop below puts there.
const PRONTO = {
  "/": "Empresa Diamante",
  "/artigos": "Gerador industrial",
  "/stock": "Gerador industrial",
  "/documentos": "Empresa Diamante",
  "/documentos?grupo=VENDAS": "Empresa Diamante",
  "/documentos?grupo=COMPRAS": "Fornecedor Kwanza",
  "/contas/receber": "Empresa Diamante",
  "/contas/pagar": "Fornecedor Kwanza",
  "/clientes": "Empresa Diamante",
  "/fornecedores": "Fornecedor Kwanza",
  "/relatorios/fornecedores": "Fornecedor Kwanza",
  "/series": "LJ2026",
  "/avencas": "Manutenção mensal",
  "/parametrizacao?vista=documentos": "Factura Proforma",
  "/rh/funcionarios": "Ana Kiala",
  "/rh/salarios?vista=processamentos": "Processado",
  "/rh/salarios?vista=processar": "Ana Kiala",
  "/rh/ferias": "Ana Kiala",
  "/escola": "Zita Nova",
  "/escola?vista=devedores": "Zita Nova",
  "/oficina/viaturas": "LD-12-34-AB",
  "/oficina/ordens": "LD-12-34-AB",
  "/promocoes": "Gerador 2+",
  "/moedas": "Dólar americano",
  "/utilizadores": "admin",
  "/tv": "Vendas do mês",
  "/tesouraria": "Venda do gerador a prestações",
};

/**
 * In the page: what lies outside the window's width, what a box of its own has
 * scrolled out of view, what sticks out of its card, and a page that scrolls
 * sideways. Each offender as "<what> «<text>»".
 */
function foraDaJanela() {
  const largura = window.innerWidth;
  const texto = (el) =>
    (el.getAttribute("aria-label") || el.innerText || el.value || el.getAttribute("placeholder") || el.title || el.id || "")
      .replace(/\s+/g, " ").trim().slice(0, 60);
  const nome = (el) => `${el.tagName.toLowerCase()} «${texto(el)}»`;
  const visivel = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return null;
    const s = getComputedStyle(el);
    return s.visibility === "hidden" || Number(s.opacity) === 0 ? null : r;
  };
  // With a dialog open, the dialog on top is what is seen and used.
  const raiz = [...document.querySelectorAll(".camada")].pop() ?? document.body;
  const achados = [];
  const controlos = 'button, a.btn, [role="button"], [role="tab"], input:not([type="hidden"]), select, textarea, th';
  const vistos = [];
  for (const el of raiz.querySelectorAll(controlos)) {
    if (el.closest(".toasts")) continue;
    const r = visivel(el);
    if (!r) continue;
    if (r.right > largura + 1 || r.left < -1) {
      achados.push(`${nome(el)} fora da janela (${Math.round(r.left)}–${Math.round(r.right)} de ${largura} px)`);
      continue;
    }
    // A box that scrolls or clips sideways: what lies outside its view is not seen.
    let escondido = false;
    for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
      if (getComputedStyle(p).overflowX === "visible") continue;
      const c = p.getBoundingClientRect();
      if (r.right > c.right + 1 || r.left < c.left - 1) {
        achados.push(`${nome(el)} escondido num quadro que rola de lado (${Math.round(r.right)} px, o quadro acaba em ${Math.round(c.right)})`);
        escondido = true;
        break;
      }
    }
    if (!escondido && el.tagName !== "TH") vistos.push([el, r]);
  }
  // Two fields or buttons on top of each other: one hides the other (a field's own button inside it apart).
  const junto = (a, b) => a.contains(b) || b.contains(a) || (a.closest(".campo-data, .senha, .seletor") && a.closest(".campo-data, .senha, .seletor") === b.closest(".campo-data, .senha, .seletor"));
  for (let i = 0; i < vistos.length; i++)
    for (let j = i + 1; j < vistos.length; j++) {
      const [a, ra] = vistos[i];
      const [b, rb] = vistos[j];
      const sobre = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 2 && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 2;
      if (sobre && !junto(a, b)) achados.push(`${nome(a)} sobreposto a ${nome(b)}`);
    }
  // A figure wider than its card spills over the next one: its text is measured, not its box.
  for (const cartao of raiz.querySelectorAll(".cartao, .tv-cartao")) {
    const c = visivel(cartao);
    if (!c) continue;
    for (const el of cartao.querySelectorAll("strong, .num")) {
      if (el.closest("table") || !visivel(el)) continue;
      const intervalo = document.createRange();
      intervalo.selectNodeContents(el);
      const r = intervalo.getBoundingClientRect();
      if (r.width > 0 && (r.right > c.right + 1 || r.left < c.left - 1)) achados.push(`${nome(el)} sai do seu cartão`);
    }
  }
  // A chart's label cut by the chart's edge ("000,0 M" for "1 800,0 M").
  for (const t of raiz.querySelectorAll("svg text")) {
    const r = visivel(t);
    const c = t.ownerSVGElement?.getBoundingClientRect();
    if (r && c && (r.left < c.left - 1 || r.right > c.right + 1)) achados.push(`o rótulo «${t.textContent}» do gráfico sai do gráfico`);
  }
  const total = document.documentElement.scrollWidth;
  if (total > largura) achados.push(`a página rola de lado (${total} px numa janela de ${largura})`);
  return achados;
}

try {
  const aberta = await abrirPaginaNaPorta(chromium, dados);
  const { base, token, rpc, contexto } = aberta;
  ({ browser, pagina } = aberta);
  await contexto.addInitScript(() => (window.print = () => {}));
  const chamadas = [];
  registarChamadas(pagina, chamadas);
  // The requests on their way (the screens' calls and their code): a screen is drawn once none is left.
  let emCurso = 0;
  pagina.on("request", () => emCurso++);
  pagina.on("requestfinished", () => emCurso--);
  pagina.on("requestfailed", () => emCurso--);

  passo("uma loja com linhas em cada lista");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  const t = await rpc("tabelas");
  const taxa = t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0];
  const isenta = t.taxas.find((x) => Number(x.percentagem) === 0) ?? t.taxas[0];
  // 1 578 947 368,42 Kz + 14 % of IVA: a sale of about 1,8 thousand million Kz.
  const gerador = (await rpc("artigos.guardar", {
    referencia: "GER1", descricao: "Gerador industrial 500 kVA", taxa_iva_id: taxa.id, preco1: 157_894_736_842, permite_negativo: true,
  })).id;
  const arroz = (await rpc("artigos.guardar", { referencia: "ARZ1", descricao: "Arroz Tio Lucas 1kg", taxa_iva_id: taxa.id, preco1: 100_000, permite_negativo: true })).id;
  await rpc("artigos.guardar", { referencia: "PROP", descricao: "Propina mensal", tipo: "S", taxa_iva_id: isenta.id, motivo_isencao: "M21", preco1: 2_500_000 });
  const cliente = (await rpc("entidades.guardar", { tipo: "C", nome: "Empresa Diamante do Cuango, S.A.", nif: "5417038470" })).id;
  const fornecedor = (await rpc("entidades.guardar", { tipo: "F", nome: "Fornecedor Kwanza Equipamentos, Lda", nif: "5417038489" })).id;
  await rpc("series.guardar", { tipo_codigo: "FT", serie: "LJ2026", descricao: "Loja do centro", padrao: false });
  const linhaGrande = [{ artigo_id: gerador, quantidade: 1, preco_unitario: 157_894_736_842 }];
  await rpc("documentos.emitir", { tipo: "FT", entidade_id: cliente, linhas: linhaGrande });
  await rpc("documentos.emitir", { tipo: "PP", entidade_id: cliente, linhas: linhaGrande });
  await rpc("documentos.emitir", { tipo: "FC", entidade_id: fornecedor, doc_externo: "FT A/77", linhas: [{ artigo_id: gerador, quantidade: 1, preco_unitario: 120_000_000_000 }] });
  const hoje = new Date();
  const diaIso = (d) => d.toISOString().slice(0, 10);
  await rpc("avencas.guardar", { entidade_id: cliente, descricao: "Manutenção mensal", periodicidade: "MENSAL", proxima: diaIso(hoje), linhas: [{ artigo_id: arroz, quantidade: 1 }] });
  await rpc("promocoes.regraGuardar", { descricao: "Gerador 2+", tipo: "QUANTIDADE", artigo_id: gerador, quantidade_min: 2, desconto_pct: 5 });
  await rpc("moedas.guardar", { codigo: "USD", descricao: "Dólar americano", simbolo: "US$", cambio: 900, pos: true });
  // A school year running now, a class and an enrolled pupil with her fees.
  const anoInicio = hoje.getMonth() >= 8 ? hoje.getFullYear() : hoje.getFullYear() - 1;
  const ano = (await rpc("escola.anoGuardar", { designacao: `${anoInicio}/${anoInicio + 1}`, inicio: `${anoInicio}-09`, fim: `${anoInicio + 1}-07`, corrente: true })).id;
  const turma = (await rpc("escola.turmaGuardar", { ano_lectivo_id: ano, classe: "7.ª classe", turma: "A", propina: 2_500_000 })).id;
  await rpc("escola.matricular", { aluno: { nome: "Zita Nova" }, turma_id: turma, desconto: 0, primeiro_mes: `${anoInicio}-09` });
  // Her fees due so far billed and unpaid: she is a debtor.
  await rpc("avencas.emitir", { ids: (await rpc("escola.propinas", { ano_lectivo_id: ano })).avencas_por_facturar });
  // Employees and a processed payroll month.
  const ana = (await rpc("rh.funcionarioGuardar", { nome: "Ana Kiala", salario_base: 45_000_000, data_admissao: "2025-01-02", ativo: true })).id;
  const ferias = new Date(hoje.getFullYear(), hoje.getMonth(), 1);
  await rpc("rh.feriasGuardar", { funcionario_id: ana, data_inicio: diaIso(ferias), data_fim: diaIso(new Date(ferias.getTime() + 4 * 86_400_000)), dias: 5 });
  await rpc("rh.funcionarioGuardar", { nome: "Carla Consultora", nif: "004455667LA001", independente: true, honorario: 250_000, tipo_honorario: "HORA", ativo: true });
  const mesAnterior = new Date(hoje.getFullYear(), hoje.getMonth() - 1, 1);
  await rpc("rh.processar", { ano: mesAnterior.getFullYear(), mes: mesAnterior.getMonth() + 1 });
  // A vehicle and its open service order.
  const viatura = (await rpc("oficina.viaturaGuardar", { matricula: "LD-12-34-AB", marca: "Toyota", modelo: "Hilux", entidade_id: cliente })).id;
  await rpc("oficina.ordemGuardar", { viatura_id: viatura, estado: "ABERTA", avaria: "Revisão dos 100 000 km", linhas: [] });
  // Treasury in the tens of millions: a bank account and a cash entry whose balances run to eight figures.
  const banco = (await rpc("tesouraria.contaGuardar", {
    descricao: "Banco Angolano de Investimentos — conta à ordem", tipo: "BANCO", saldo_inicial: 3_876_543_210, ativo: true,
  })).id;
  await rpc("tesouraria.movimento", { tipo: "ENTRADA", conta_id: banco, valor: 4_567_890_123, descricao: "Venda do gerador a prestações" });
  const caixa = (await rpc("tesouraria.contas")).find((c) => c.tipo === "CAIXA") ?? { id: banco };
  await rpc("tesouraria.movimento", { tipo: "ENTRADA", conta_id: caixa.id, valor: 2_345_678_901, descricao: "Depósito de sócios em numerário" });
  await rpc("auth.logout");
  await entrarComoAdmin(pagina);

  // A screen is drawn when its heading (or its own frame) is there, nothing shows "A carregar" and no request is on its way.
  const desenhado = async (pronto) => {
    await esperar(
      () => pagina.evaluate((p) => {
        if (!document.querySelector("h1, .tv, .pos, .dialogo")) return false;
        if (document.querySelector(".a-carregar")) return false;
        return !p || document.body.textContent.includes(p);
      }, pronto ?? null),
      `o ecrã não ficou pronto${pronto ? ` (sem «${pronto}»)` : ""}`,
    );
    // Quiet: no request on its way at three looks in a row.
    let quietas = 0;
    await esperar(async () => {
      quietas = emCurso <= 0 ? quietas + 1 : 0;
      return quietas >= 3;
    }, "os pedidos do ecrã não acabaram");
  };
  // The route changed and two frames drawn after it: what is on the page is the new screen's.
  const ir = async (rota) => {
    await pagina.evaluate(async (r) => {
      location.hash = `#${r}`;
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    }, rota);
    await esperar(async () => (await pagina.evaluate(() => location.hash)) === `#${rota}` || rota === "/", `${rota} não abriu`);
  };
  const ficheiroDe = (rota, w, h) => `ecras-${(rota.replace(/[^a-z0-9]+/gi, "-").replace(/^-|-$/g, "") || "painel")}-${w}x${h}.png`;
  const problemas = [];
  const verificar = async (nome, w, h) => {
    await pagina.screenshot({ path: join(artefactos, ficheiroDe(nome, w, h)) });
    for (const a of await pagina.evaluate(foraDaJanela)) problemas.push(`${nome} a ${w}×${h}: ${a}`);
  };

  passo("cada ecrã a 1366×768 e a 1024×680");
  const rotas = rotasAVisitar();
  for (const [w, h] of TAMANHOS) {
    await pagina.setViewportSize({ width: w, height: h });
    for (const rota of rotas) {
      await ir(rota);
      await desenhado(PRONTO[rota]);
      // A new document with a line of the large sale: its money columns at their widest.
      const artigo = pagina.getByPlaceholder("Pesquisar artigo por descrição, referência ou código de barras…");
      if (rota.startsWith("/documentos/novo/") && (await artigo.count()) > 0 && (await artigo.isEditable())) {
        const linhas = pagina.locator(".doc-tabela tbody tr");
        if ((await linhas.count()) === 0) {
          await artigo.fill("GER1");
          await artigo.press("Enter");
          await esperar(async () => (await linhas.count()) > 0, `${rota}: o gerador não entrou no documento`);
          await desenhado();
        }
      }
      await verificar(rota, w, h);
    }
    passo(`mapa de remunerações a ${w}×${h}`);
    await ir("/rh/salarios?vista=processamentos");
    await desenhado(PRONTO["/rh/salarios?vista=processamentos"]);
    await pagina.getByRole("button", { name: "Mapa", exact: true }).first().click();
    await pagina.getByRole("dialog", { name: /^Mapa de remunerações/ }).waitFor();
    await desenhado("Ana Kiala");
    await verificar("mapa-de-remuneracoes", w, h);
    await pagina.keyboard.press("Escape");
    await pagina.getByRole("dialog").waitFor({ state: "detached" });
  }

  passo("a 1024×680 o menu é uma gaveta: fechada não se vê, abre no botão e fecha ao escolher");
  await ir("/series");
  await desenhado(PRONTO["/series"]);
  const menu = pagina.getByRole("navigation", { name: "Menu" });
  const gaveta = pagina.getByRole("button", { name: "Menu", exact: true });
  if ((await menu.isVisible()) || !(await gaveta.isVisible())) problemas.push("a 1024×680 o menu não é uma gaveta: está à vista e ocupa a largura da página");
  else {
    await gaveta.click();
    await menu.getByRole("link", { name: /^Painel/ }).click();
    await pagina.getByRole("heading", { name: "Painel", exact: true }).waitFor();
    await menu.waitFor({ state: "hidden" });
  }

  passo("a 1024×680 o aviso «Guardado.» não tapa nenhum controlo do diálogo aberto");
  await ir("/clientes");
  await desenhado(PRONTO["/clientes"]);
  await pagina.getByRole("button", { name: "Novo cliente" }).click();
  await pagina.locator("#en-nome").fill("Cliente do aviso");
  await pagina.getByRole("button", { name: "Guardar e novo" }).click();
  await pagina.locator(".toast", { hasText: "Guardado." }).waitFor();
  await pagina.getByRole("dialog", { name: "Novo cliente" }).locator("#en-nome").waitFor();
  // One look while the notice is on screen: the dialog's controls, as far as its layer shows them, against each notice.
  const sobDialogo = await pagina.evaluate(() => {
    const avisos = [...document.querySelectorAll(".toast")].map((t) => t.getBoundingClientRect());
    const camada = document.querySelector(".camada")?.getBoundingClientRect();
    if (avisos.length === 0 || !camada) return null;
    const r = [];
    for (const c of document.querySelectorAll(".camada .dialogo :is(button, input, select, textarea, a)")) {
      const b = c.getBoundingClientRect();
      if (b.width === 0) continue;
      const topo = Math.max(b.top, camada.top);
      const fundo = Math.min(b.bottom, camada.bottom);
      if (fundo <= topo) continue;
      const tapa = avisos.some((a) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0 && Math.min(a.bottom, fundo) - Math.max(a.top, topo) > 0);
      if (tapa) r.push(`«${(c.getAttribute("aria-label") || c.labels?.[0]?.innerText || c.innerText || c.id).trim()}»`);
    }
    return r;
  });
  if (sobDialogo === null) falhar("o aviso «Guardado.» fechou antes de ser visto");
  for (const x of sobDialogo) problemas.push(`/clientes com o diálogo aberto: o aviso «Guardado.» tapa ${x}`);
  await pagina.screenshot({ path: join(artefactos, "ecras-aviso-sobre-dialogo.png") });
  await pagina.keyboard.press("Escape");
  await pagina.getByRole("dialog").waitFor({ state: "detached" });

  passo("painel de TV de uma só loja");
  await pagina.setViewportSize({ width: 1366, height: 768 });
  await ir("/tv");
  await desenhado(PRONTO["/tv"]);
  if (await pagina.getByText("Ranking das lojas").count()) problemas.push("/tv: «Ranking das lojas» numa empresa com uma só loja");

  passo("o aviso do SAF-T não tapa os botões do cabeçalho");
  await ir("/relatorios");
  await desenhado();
  await pagina.getByRole("button", { name: "SAF-T (AO)" }).click();
  await pagina.getByRole("menuitem", { name: "Facturação", exact: true }).click();
  await pagina.locator(".toast", { hasText: "SAF-T de facturação gerado" }).waitFor();
  // One look while the notice is on screen: what its corner covers, and what a click at each button's middle reaches.
  const tapados = await pagina.evaluate(() => {
    const avisos = [...document.querySelectorAll(".toast")].map((t) => t.getBoundingClientRect());
    if (avisos.length === 0) return null;
    const r = [];
    const cabecalho = document.querySelector(".cabecalho")?.getBoundingClientRect();
    if (cabecalho && avisos.some((a) => a.top < cabecalho.bottom)) r.push("o aviso fica sobre o cabeçalho");
    for (const b of document.querySelectorAll(".cabecalho button, .cabecalho a, .cab-pagina button")) {
      const c = b.getBoundingClientRect();
      if (c.width === 0) continue;
      const alvo = document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2);
      if (!b.contains(alvo)) r.push(`«${(b.getAttribute("aria-label") || b.innerText || b.title).trim()}» não recebe o clique (${alvo?.className})`);
    }
    return r;
  });
  if (tapados === null) falhar("o aviso do SAF-T fechou antes de ser visto");
  for (const x of tapados) problemas.push(`/relatorios com o aviso do SAF-T: ${x}`);
  await pagina.screenshot({ path: join(artefactos, "ecras-aviso-saft.png") });

  const recusadas = chamadas.filter((c) => /^(Método desconhecido|Parâmetros inválidos)/.test(c.erro ?? ""));
  for (const c of recusadas) problemas.push(`chamada recusada pelo despachante: ${c.metodo} ${JSON.stringify(c.params)} → ${c.erro}`);
  if (problemas.length) falhar(`${problemas.length} problemas de encaixe:\n  ${problemas.join("\n  ")}`);
  console.log(`${rotas.length} ecrãs a ${TAMANHOS.map(([w, h]) => `${w}×${h}`).join(" e ")}, sem nada fora da janela`);
  console.log("OK: todos os ecrãs cabem na janela");
} catch (e) {
  await relatarFalha(e, pagina, "ecras-falha.png");
} finally {
  await terminar(browser, processo, dados);
  transferencias.remover();
}
