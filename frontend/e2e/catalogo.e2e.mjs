// End to end on the catalogue and stock screens, against the real `mercalo`
// executable in Debian's chromium through the browser door: articles (create
// with one save on a double click, the check-digit warning, clone, a kit saved
// without stock nor batch control, extra codes cleared or never read, a photo,
// deleting a used article, the scanner, a bulk price change, variants, 5,000
// articles listed and sorted), the stock map, an inventory count of more than
// 5,000 articles by scanner and scale label issued as an IN document, the recalculation of a stock row
// changed behind the back, currencies, a promotion by weekdays (a box pressed
// while a notice closes is still ticked), the loyalty adjustment, a supplier
// order from the purchase suggestion, the scanner of a
// user who may not create articles, and every call the page sent known to the
// dispatcher. Screenshots of every screen go to the artefacts folder.
//
// The run re-enters itself in a network namespace with loopback only.
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaDaPorta, artefactos, comecarCorrida, entrarComoAdmin, esperar, falhar, passarAssistente, passo, relatarFalha,
  semRolarDeLado, terminar, linhasDaLista,
} from "./apoio.mjs";

const { dados, processo, sql } = comecarCorrida(fileURLToPath(import.meta.url), "mercalo-catalogo-");
let browser;
let pagina;
const chamadas = [];
const RECUSAS = /^(Método desconhecido|Parâmetros inválidos)/;

/** An EAN-13 with its check digit. */
const ean13 = (doze) => {
  const s = [...doze].reduce((a, c, i) => a + Number(c) * (i % 2 ? 3 : 1), 0);
  return doze + ((10 - (s % 10)) % 10);
};

try {
  const porta = await abrirPaginaDaPorta(chromium, dados, chamadas);
  ({ browser, pagina } = porta);
  const { base, token, rpc } = porta;
  const chamadasDe = (m) => chamadas.filter((c) => c.metodo === m);

  passo("assistente da primeira vez e o catálogo de partida");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  await rpc("ramo.definir", { ramo: "moda" });
  const t = await rpc("tabelas");
  const taxa = (t.taxas.find((x) => Number(x.percentagem) === 14) ?? t.taxas[0]).id;
  const kg = t.unidades.find((u) => /kg/i.test(u.abreviatura))?.id ?? 1;
  const artigo = async (a) => (await rpc("artigos.guardar", { taxa_iva_id: taxa, ...a })).id;
  const arroz = await artigo({ referencia: "ARZ1", codigo_barras: "5601234567894", descricao: "Arroz Tio Lucas 1kg", preco1: 100_000, custo: 60_000,
    codigos: [{ codigo: "5601234567900", descricao: "Pack de 12", quantidade: 12 }] });
  const queijo = await artigo({ referencia: "QJ1", descricao: "Queijo flamengo", unidade_id: kg, preco1: 500_000, codigo_balanca: "123" });
  const caneta = await artigo({ referencia: "CAN1", descricao: "Caneta azul", preco1: 5_000 });
  const leite = await artigo({ referencia: "LT1", descricao: "Leite UHT 1L", preco1: 40_000, custo: 25_000, qtd_minima: 5 });
  await artigo({ referencia: "CAM", descricao: "Camisa de linho", preco1: 900_000 });
  await rpc("documentos.emitir", { tipo: "ES", linhas: [{ artigo_id: caneta, quantidade: 10, preco_unitario: 3_000 }] });
  await rpc("moedas.guardar", { codigo: "EUR", descricao: "Euro", simbolo: "€", cambio: 0, ativo: true, pos: false });
  const maria = (await rpc("entidades.guardar", { tipo: "C", nome: "Maria Kiala", nif: "004567890LA042" })).id;
  await rpc("fidelizacao.ajustar", { entidade_id: maria, pontos: 50, motivo: "Campanha de abertura" });
  await rpc("entidades.guardar", { tipo: "F", nome: "Distribuidora Kwanza, Lda", nif: "5000123456" });
  const perfil = (await rpc("perfis.guardar", { descricao: "Só edita artigos", nivel: 1, permissoes: ["artigos.editar"] })).codigo;
  await rpc("utilizadores.guardar", { nome: "Editor", login: "editor", perfil, senha: "editor123", mudar_senha: false });
  await rpc("auth.logout");

  await entrarComoAdmin(pagina);
  const ir = async (rota, titulo) => {
    await pagina.evaluate((r) => (location.hash = `#${r}`), rota);
    await pagina.getByRole("heading", { name: titulo, exact: true, level: 1 }).waitFor();
  };
  // Long lists are shot as the window shows them.
  const captura = (nome, inteira = true) => pagina.screenshot({ path: join(artefactos, `catalogo-${nome}.png`), fullPage: inteira });
  // A toast, then closed so that a later wait for the same sentence needs a new one.
  const toast = async (texto) => {
    const t = pagina.locator(".toast").filter({ has: pagina.getByText(texto, { exact: true }) }).first();
    await t.waitFor();
    await t.getByRole("button", { name: "Fechar" }).click().catch(() => {});
  };
  const dialogo = (nome) => pagina.getByRole("dialog", { name: nome, exact: true });
  // A reading as a scanner sends it: the keys a few milliseconds apart and Enter, all in one
  // turn of the page (typed from here, a loaded machine spreads them past the reader's 70 ms).
  const ler = (codigo) =>
    pagina.evaluate((c) => {
      const alvo = document.activeElement ?? document.body;
      const t0 = performance.now();
      [...c, "Enter"].forEach((key, i) => {
        const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
        Object.defineProperty(e, "timeStamp", { value: t0 + i * 12 });
        alvo.dispatchEvent(e);
      });
    }, codigo);
  const linha = (texto) => pagina.locator("tbody tr").filter({ hasText: texto }).first();
  // The params of the next article save after `n` saves were seen.
  const gravacao = async (n) => {
    await esperar(() => chamadasDe("artigos.guardar").length > n, "a gravação do artigo não chegou");
    return chamadasDe("artigos.guardar")[n].params;
  };

  passo("artigos: criar com duplo clique grava um só, aviso do dígito de controlo");
  await ir("/artigos", "Artigos");
  await linha("Arroz Tio Lucas").waitFor();
  await semRolarDeLado(pagina, "artigos");
  await pagina.getByRole("button", { name: "Novo artigo" }).click();
  let ficha = dialogo("Novo artigo");
  await ficha.locator("#fa-descricao").waitFor();
  if (!(await ficha.locator("#fa-descricao").evaluate((e) => e === document.activeElement))) falhar("a descrição não tem o foco");
  await ficha.getByRole("button", { name: "Guardar", exact: true }).click();
  await ficha.getByText("Escreva a descrição do artigo.").waitFor();
  await ficha.locator("#fa-codigo").fill("5601234567890");
  await ficha.getByText("O último algarismo não bate com os outros (EAN/UPC): confirme o código.").waitFor();
  await ficha.locator("#fa-codigo").fill("");
  await ficha.locator("#fa-descricao").fill("Sumo de manga 1L");
  await ficha.locator("#fa-pvp1").fill("1140,00");
  await ficha.locator("#fa-custo").fill("500,00");
  await ficha.getByText("Lucro PVP 1: 500,00 Kz").waitFor();
  await captura("ficha");
  let n = chamadasDe("artigos.guardar").length;
  await ficha.getByRole("button", { name: "Guardar", exact: true }).dblclick();
  await toast("Artigo guardado.");
  await ficha.waitFor({ state: "detached" });
  if (sql("SELECT count(*) FROM artigos WHERE descricao = 'Sumo de manga 1L'") !== "1") falhar("o duplo clique gravou dois artigos");
  if ("codigos" in (await gravacao(n))) falhar("uma ficha nova sem códigos lidos enviou códigos");

  passo("clonar, kit sem stock nem lotes, códigos retirados");
  await linha("Sumo de manga 1L").click();
  ficha = pagina.getByRole("dialog", { name: /^Editar / });
  await ficha.getByRole("button", { name: "Clonar" }).click();
  ficha = dialogo("Novo artigo (clonado)");
  if ((await ficha.locator("#fa-descricao").inputValue()) !== "Sumo de manga 1L (cópia)") falhar("o clone não tem « (cópia)»");
  await ficha.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("Artigo guardado.");
  await linha("Sumo de manga 1L (cópia)").waitFor();

  await pagina.getByRole("button", { name: "Novo artigo" }).click();
  ficha = dialogo("Novo artigo");
  await ficha.locator("#fa-descricao").fill("Cabaz de Natal");
  await ficha.getByLabel("Controla lotes e validades").check();
  await ficha.getByLabel("Artigo composto (kit)").check();
  await ficha.getByPlaceholder("Adicionar componente…").fill("Arroz");
  await ficha.getByRole("option", { name: /Arroz Tio Lucas/ }).click();
  await ficha.getByText("Custo dos componentes (custo médio):").waitFor();
  n = chamadasDe("artigos.guardar").length;
  await ficha.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("Artigo guardado.");
  const kit = await gravacao(n);
  if (kit.controla_stock !== false || kit.controla_lote !== false || kit.composto !== true) falhar(`kit gravado com ${JSON.stringify(kit)}`);
  if (sql("SELECT controla_stock || controla_lote || composto FROM artigos WHERE descricao = 'Cabaz de Natal'") !== "001") falhar("o kit ficou a controlar stock ou lotes");

  await linha("Arroz Tio Lucas").click();
  ficha = dialogo("Editar ARZ1");
  await ficha.getByPlaceholder("Código de barras").first().waitFor();
  await ficha.getByRole("button", { name: "Retirar" }).click();
  n = chamadasDe("artigos.guardar").length;
  await ficha.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("Artigo guardado.");
  const retirados = (await gravacao(n)).codigos;
  if (JSON.stringify(retirados) !== "[]") falhar(`códigos retirados enviados como ${JSON.stringify(retirados)}`);

  passo("fotografia escolhida aparece na lista");
  const png = await pagina.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = c.height = 64;
    const g = c.getContext("2d");
    g.fillStyle = "#e07b00";
    g.fillRect(0, 0, 64, 64);
    return c.toDataURL("image/png").split(",")[1];
  });
  await linha("Sumo de manga 1L").click();
  ficha = pagina.getByRole("dialog", { name: /^Editar / });
  await ficha.getByLabel("Fotografia").setInputFiles({ name: "sumo.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
  await ficha.getByRole("img", { name: "Fotografia do artigo" }).waitFor();
  await ficha.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("Artigo guardado.");
  await linha("Sumo de manga 1L").locator("img.miniatura").waitFor();

  passo("eliminar um artigo com movimentos deixa-o desactivado");
  await linha("Caneta azul").click();
  ficha = dialogo("Editar CAN1");
  await ficha.getByRole("button", { name: "Eliminar" }).click();
  await dialogo("Eliminar «Caneta azul»?").getByRole("button", { name: "Eliminar" }).click();
  await toast("O artigo ficou desactivado");
  if (sql(`SELECT ativo FROM artigos WHERE id = ${caneta}`) !== "0") falhar("a caneta não ficou desactivada");

  passo("leitor: código desconhecido abre uma ficha nova com ele");
  const desconhecido = ean13("560999000001");
  await pagina.locator("input[type=search]").click();
  await ler(desconhecido);
  await toast(`Nenhum artigo tem o código ${desconhecido}: ficha nova com ele.`);
  ficha = dialogo("Novo artigo");
  if ((await ficha.locator("#fa-codigo").inputValue()) !== desconhecido) falhar("a ficha nova não trouxe o código lido");
  if ((await pagina.locator("input[type=search]").inputValue()) !== "") falhar("a leitura ficou na pesquisa");
  await pagina.keyboard.press("Escape");
  await ficha.waitFor({ state: "detached" });

  passo("ajuste de preços em lote e variantes");
  await linha("Arroz Tio Lucas").getByRole("checkbox").check();
  await pagina.getByRole("button", { name: "Ajustar preços" }).click();
  const lote = dialogo("Ajustar o preço de 1 artigo(s)");
  await lote.locator("#lt-pct").fill("10");
  await lote.locator("#lt-arred").selectOption("50");
  await lote.getByRole("cell", { name: /^1\s250,00 Kz$/ }).waitFor();
  await captura("precos-em-lote");
  await lote.getByRole("button", { name: "Aplicar" }).click();
  await toast("1 artigo(s) alterado(s).");

  await linha("Camisa de linho").click();
  ficha = dialogo("Editar CAM");
  await ficha.getByRole("button", { name: "Gerar variantes" }).click();
  let variantes = dialogo("Variantes de CAM");
  await variantes.getByRole("button", { name: "M", exact: true }).click();
  await variantes.getByLabel("Cores: outros").fill("Azul");
  await variantes.getByRole("button", { name: "Criar 1 artigo" }).click();
  await toast("1 variante criada.");
  if (sql("SELECT count(*) FROM artigos WHERE referencia = 'CAM-M-AZUL'") !== "1") falhar("a variante CAM-M-AZUL não foi criada");
  await ficha.getByRole("button", { name: "Gerar variantes" }).click();
  variantes = dialogo("Variantes de CAM");
  await variantes.getByRole("button", { name: "M", exact: true }).click();
  await variantes.getByLabel("Cores: outros").fill("Azul");
  await variantes.getByRole("button", { name: "Criar 1 artigo" }).click();
  await toast("0 variantes criadas (1 já existiam).");
  await pagina.keyboard.press("Escape");
  await ficha.waitFor({ state: "detached" });

  passo("5 000 artigos na lista");
  const faltam = 5000 - Number(sql("SELECT count(*) FROM artigos WHERE ativo = 1"));
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${faltam})
       INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) SELECT 'ZZ' || i, 'Zz artigo ' || printf('%04d', i), ${taxa}, i * 100 FROM n`);
  const ultimo = `Zz artigo ${String(faltam).padStart(4, "0")}`;
  let t0 = Date.now();
  await pagina.reload();
  await pagina.getByRole("heading", { name: "Artigos", level: 1 }).waitFor();
  await linha("Arroz Tio Lucas").waitFor();
  const mostrar = Date.now() - t0;
  // The first rows come from the first page; the rest by key behind them.
  await pagina.getByRole("status").filter({ hasText: "A carregar o resto da lista" }).waitFor({ state: "detached" });
  const artigos = pagina.locator("main table.tabela");
  if ((await linhasDaLista(artigos)) !== 5000) falhar("a lista de artigos não tem os 5 000");
  await pagina.evaluate(() => scrollTo(0, 0));
  t0 = Date.now();
  await pagina.getByRole("button", { name: "Descrição", exact: true }).click();
  await pagina.getByRole("button", { name: "Descrição ▲" }).click();
  await pagina.locator("tbody tr").first().filter({ hasText: ultimo }).waitFor();
  console.log(`  5 000 artigos: primeiras linhas em ${mostrar} ms, duas ordenações em ${Date.now() - t0} ms`);
  await captura("artigos", false);
  await pagina.setViewportSize({ width: 1024, height: 680 });
  await semRolarDeLado(pagina, "artigos a 1024");
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("mapa de stock sem reservas");
  await ir("/stock", "Stock");
  await linha("Arroz Tio Lucas").waitFor();
  await pagina.getByRole("button", { name: "Existência" }).waitFor();
  if (await pagina.getByRole("button", { name: "Reservado" }).count()) falhar("o mapa mostra «Reservado» sem reservas");
  await semRolarDeLado(pagina, "stock");
  await captura("stock", false);

  passo("inventário: mais de 5 000 artigos, inválido, leitor três vezes, etiqueta da balança, documento IN");
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
       INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) SELECT 'ZY' || i, 'Zz outro ' || printf('%04d', i), ${taxa}, 100 FROM n`);
  const nInventario = Number(sql("SELECT count(*) FROM artigos WHERE ativo = 1 AND tipo <> 'S' AND controla_stock = 1 AND composto = 0"));
  if (nInventario <= 5000) falhar(`só ${nInventario} artigos para contar`);
  t0 = Date.now();
  await ir("/inventario", "Inventário");
  const contado = (d) => pagina.getByLabel(`Contado de ${d}`);
  // Every page read: the count of the rows drawn is of all of them.
  await pagina.locator("tr.tabela-mais").getByText(`A mostrar 50 de ${nInventario}…`).waitFor();
  const tInventario = Date.now() - t0;
  // A reading of an article below the rows drawn brings its row, with the cursor in its count.
  t0 = Date.now();
  await ler("ZY300");
  await esperar(async () => (await contado("Zz outro 0300").inputValue()) === "1"
    && await contado("Zz outro 0300").evaluate((e) => e === document.activeElement), "a leitura abaixo das linhas desenhadas não trouxe a linha com o cursor");
  console.log(`  inventário de ${nInventario} artigos: lista em ${tInventario} ms, leitura abaixo das desenhadas em ${Date.now() - t0} ms`);
  await contado("Zz outro 0300").fill("");
  await contado("Arroz Tio Lucas 1kg").fill("-1");
  await pagina.getByRole("button", { name: "Gravar inventário" }).click();
  await toast("Há quantidades inválidas.");
  await contado("Arroz Tio Lucas 1kg").fill("");
  await pagina.evaluate(() => document.activeElement?.blur());
  t0 = Date.now();
  for (let i = 0; i < 3; i++) {
    await ler("5601234567894");
    await esperar(async () => (await contado("Arroz Tio Lucas 1kg").inputValue()) === String(i + 1), `a leitura ${i + 1} não contou`);
  }
  console.log(`  inventário: três leituras contadas em ${Date.now() - t0} ms`);
  await ler(ean13("210012300750"));
  await esperar(async () => (await contado("Queijo flamengo").inputValue()) === "0,75", "a etiqueta da balança não juntou 0,75");
  await captura("inventario", false);
  await pagina.getByRole("button", { name: "Gravar inventário" }).click();
  await pagina.locator(".toast").getByText(/gravado\. Stock acertado\.$/).first().waitFor();
  await pagina.locator(".visualizador").waitFor();
  const stock = await rpc("stock.listar", { armazem_id: 1, q: "Arroz", abaixo_minimo: false });
  if (stock[0]?.quantidade !== 3) falhar(`stock do arroz depois do inventário: ${stock[0]?.quantidade}`);
  await pagina.keyboard.press("Escape");

  passo("recálculo de uma existência mudada por fora");
  sql(`UPDATE stock SET quantidade = 99 WHERE artigo_id = ${arroz}`);
  await ir("/stock/recalculo", "Recálculo de Stock");
  await linha("Arroz Tio Lucas 1kg").waitFor();
  await captura("recalculo");
  await pagina.getByRole("button", { name: /^Recalcular \(\d+\)$/ }).click();
  await pagina.locator(".toast").getByText(/^Stock recalculado: 1 existência\(s\) e 0 lote\(s\) corrigidos; \d+ saldo\(s\) de movimentos refeitos\.$/).first().waitFor();
  await pagina.getByText("Sem diferenças").waitFor();

  passo("lotes");
  await ir("/lotes", "Lotes de Artigo");
  await pagina.getByText("Lotes com stock").waitFor();
  await captura("lotes");

  passo("moedas: sem câmbio, AOA sem diálogo");
  await ir("/moedas", "Moedas e Câmbios");
  const euro = linha("Euro");
  await euro.getByText("Sem câmbio").waitFor();
  if ((await euro.locator("td").nth(4).innerText()).trim() !== "\u2014") falhar("«1 Kz =» de uma moeda sem câmbio não é «—»");
  await linha("AOA").click();
  await linha("AOA").getByText("sempre").waitFor();
  if (await pagina.getByRole("dialog").count()) falhar("a linha AOA abriu um diálogo");
  await captura("moedas");

  passo("promoção por horário à segunda e à sexta; uma caixa premida enquanto um aviso fecha fica marcada");
  await ir("/promocoes", "Promoções e Cupões");
  await pagina.getByRole("button", { name: "Nova regra" }).click();
  const regra = dialogo("Nova promoção");
  // Saved without a name: refused, with a notice in the strip above the dialog.
  await regra.getByRole("button", { name: "Gravar" }).click();
  const semNome = pagina.locator(".toast").filter({ hasText: "Dê um nome à promoção (aparece no POS)." });
  await semNome.waitFor();
  await regra.locator("#pr-nome").fill("Happy hour");
  await regra.locator("#pr-tipo").selectOption("HORARIO");
  await regra.locator("#pr-aplica").selectOption("todos");
  await regra.locator("#pr-das").fill("17:00");
  await regra.locator("#pr-as").fill("19:00");
  // The notice closes while the press on "Seg" is held: the dialog stays under the press, which ticks the box,
  // and moves up to the strip's foot once the press ends.
  const seg = regra.getByLabel("Seg");
  const caixaSeg = await seg.boundingBox();
  await pagina.mouse.move(caixaSeg.x + caixaSeg.width / 2, caixaSeg.y + caixaSeg.height / 2);
  await pagina.mouse.down();
  await semNome.getByRole("button", { name: "Fechar" }).evaluate((b) => b.click());
  await semNome.waitFor({ state: "detached" });
  await pagina.mouse.up();
  if (!(await seg.isChecked())) falhar("«Seg» premida enquanto o aviso fechava não ficou marcada");
  await esperar(() => pagina.evaluate(() => Math.abs(document.querySelector(".camada").getBoundingClientRect().top
    - document.querySelector(".toasts").getBoundingClientRect().height) < 1), "largada a caixa, o diálogo não subiu para o pé dos avisos");
  await regra.getByLabel("Sex").check();
  await regra.locator("#pr-desc").fill("10");
  // The dates are typed day first, in the shared date field, and stored as AAAA-MM-DD.
  await regra.locator("#pr-desde").fill("01/01/2020");
  await regra.locator("#pr-ate").fill("31/12/2099");
  await regra.getByRole("button", { name: "Gravar" }).click();
  await toast("Promoção gravada.");
  if (sql("SELECT dias_semana FROM promocao_regras WHERE descricao = 'Happy hour'") !== "15") falhar("dias_semana não ficou «15»");
  const periodo = sql("SELECT data_inicio || ' ' || data_fim FROM promocao_regras WHERE descricao = 'Happy hour'");
  if (periodo !== "2020-01-01 2099-12-31") falhar(`as datas da promoção ficaram «${periodo}»`);
  await pagina.getByText("\u221210% das 17:00 às 19:00 (Seg, Sex) · todos os artigos").waitFor();
  await captura("promocoes");

  passo("fidelização: motivo curto não deixa ajustar");
  await ir("/fidelizacao", "Fidelização de Clientes");
  await linha("Maria Kiala").click();
  const pontos = dialogo("Pontos de Maria Kiala");
  await pontos.locator("#fi-pontos").fill("10");
  await pontos.locator("#fi-motivo").fill("ok");
  if (await pontos.getByRole("button", { name: "Ajustar" }).isEnabled()) falhar("o ajuste com o motivo «ok» está activo");
  await captura("fidelizacao");
  await pagina.keyboard.press("Escape");

  passo("sugestão de encomendas: grupo sem linhas, encomenda ao fornecedor");
  await ir("/compras/sugestao", "Sugestão de Encomendas");
  const grupo = pagina.locator(".cartao-grupo").filter({ hasText: "Sem fornecedor habitual" });
  await grupo.getByLabel("Encomendar Leite UHT 1L").waitFor();
  await captura("sugestao");
  for (const caixa of await grupo.getByRole("checkbox").all()) await caixa.uncheck();
  await grupo.getByRole("button", { name: "Criar encomenda" }).click();
  await toast("Escolha o fornecedor destas linhas.");
  await grupo.getByPlaceholder("Seleccione o fornecedor…").fill("Distri");
  await grupo.getByRole("option", { name: /Distribuidora Kwanza/ }).click();
  await grupo.getByRole("button", { name: "Criar encomenda" }).click();
  await toast("Nenhuma linha escolhida.");
  for (const caixa of await grupo.getByRole("checkbox").all()) await caixa.check();
  const antes = Number(sql("SELECT count(*) FROM documentos WHERE tipo_codigo = 'VNE'"));
  await grupo.getByRole("button", { name: "Criar encomenda" }).dblclick();
  await pagina.locator(".toast").getByText(/^VNE .* criada\.$/).first().waitFor();
  if (Number(sql("SELECT count(*) FROM documentos WHERE tipo_codigo = 'VNE'")) !== antes + 1) falhar("o duplo clique não emitiu uma só encomenda");
  const custo = sql(`SELECT custo FROM artigos WHERE id = ${leite}`);
  const preco = sql(`SELECT l.preco_unitario FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id WHERE d.tipo_codigo = 'VNE' AND l.artigo_id = ${leite}`);
  if (Math.round(Number(preco)) !== Number(custo)) falhar(`preço da encomenda ${preco}, custo ${custo}`);

  passo("leitor sem permissão de criar artigos");
  await rpc("auth.logout");
  await pagina.reload();
  await pagina.fill("#login", "editor");
  await pagina.fill("#senha", "editor123");
  await pagina.getByRole("button", { name: "Entrar", exact: true }).click();
  await pagina.locator("#login").waitFor({ state: "detached" });
  await ir("/artigos", "Artigos");
  await linha("Arroz Tio Lucas").waitFor();
  if (await pagina.getByRole("button", { name: "Novo artigo" }).count()) falhar("«Novo artigo» sem permissão de criar");
  await pagina.locator("input[type=search]").click();
  await ler(desconhecido);
  await toast(`Nenhum artigo com o código ${desconhecido}.`);
  if (await pagina.getByRole("dialog").count()) falhar("o leitor abriu uma ficha sem permissão de criar");

  const recusadas = chamadas.filter((c) => c.erro && RECUSAS.test(c.erro));
  if (recusadas.length) falhar(`chamadas recusadas: ${JSON.stringify(recusadas)}`);
  console.log(`  ${chamadas.length} chamadas da página, ${new Set(chamadas.map((c) => c.metodo)).size} métodos`);
  console.log("Catálogo de ponta a ponta: OK");
} catch (e) {
  await relatarFalha(e, pagina, "catalogo-falha.png");
  console.error("últimas chamadas:", JSON.stringify(chamadas.slice(-4).map(({ metodo, erro }) => ({ metodo, erro }))));
} finally {
  await terminar(browser, processo, dados);
}
