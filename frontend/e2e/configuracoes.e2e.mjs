// End to end on the settings screen, against the real `mercalo` executable in
// Debian's chromium through the browser door: every call the screen builds
// replayed on the fresh installation, the workstation editor (paper width and
// columns, a logo asked for without one, tests disabled on another
// workstation, the test receipt on a TCP sink and the display test on a
// pseudo-terminal), the company with a logo, one palette save after the last
// click, the school mode with its family already there, the e-mail presets
// and a test message to an SMTP sink, a lookup row (and the tab's times with
// 5,000 units, printed), a backup and its restore
// with the restart 1,200 ms later, the card "Este aparelho" of a browser
// paired through the sealed local-network channel, the tabs of a user with only
// "sistema.tabelas", and every call the page sent known to the dispatcher.
//
// The run re-enters itself in a network namespace with loopback only.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirPaginaDaPorta, artefactos, carregarDeNovo, contextoDaRede, emparelhar, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, impressoraTcp, iniciarMercalo, isolarRede,
  passarAssistente, passo, pastaDeTransferencias, relatarFalha, semRolarDeLado, sqlDe, terminar,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

const dados = mkdtempSync(join(tmpdir(), "mercalo-configuracoes-"));
const transferencias = pastaDeTransferencias();
// The maker's online service: the product's own Internet addresses are offered and activated.
const TOKEN_TUNEL = "eyJhIjoiY29udGExIiwidCI6InR1bmVsLTEiLCJzIjoic2VncmVkbyJ9";
const servico = createHttpServer((pedido, resposta) => {
  const corpo = [];
  pedido.on("data", (d) => corpo.push(d));
  pedido.on("end", () => {
    const nome = JSON.parse(Buffer.concat(corpo).toString() || "{}").nome;
    const r = pedido.url === "/v1/web/activar" ? { nome, endereco: `https://${nome}.mercalo.ao`, token: TOKEN_TUNEL } : { estado: "livre" };
    resposta.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(r));
  });
});
await new Promise((ok) => servico.listen(0, "127.0.0.1", ok));
process.env.MERCALO_SERVICO_URL = `http://127.0.0.1:${servico.address().port}`;
const processo = iniciarMercalo(dados);
let browser;
let pagina;
let visor;
const sql = sqlDe(dados);

const impressora = await impressoraTcp();

// The SMTP sink: plain SMTP, keeps each message's envelope and data.
const mensagens = [];
const smtp = createServer((s) => {
  let buffer = "";
  let emDados = false;
  const m = { para: [], dados: "" };
  s.write("220 sink ESMTP\r\n");
  s.on("data", (d) => {
    buffer += d.toString("latin1");
    for (let i; (i = buffer.indexOf("\r\n")) >= 0; ) {
      const linha = buffer.slice(0, i);
      buffer = buffer.slice(i + 2);
      if (emDados) {
        if (linha === ".") {
          emDados = false;
          mensagens.push({ ...m });
          s.write("250 OK\r\n");
        } else m.dados += linha + "\n";
        continue;
      }
      const cmd = linha.slice(0, 4).toUpperCase();
      if (cmd === "EHLO" || cmd === "HELO") s.write("250-sink\r\n250 8BITMIME\r\n");
      else if (cmd === "RCPT") (m.para.push(linha), s.write("250 OK\r\n"));
      else if (cmd === "DATA") (emDados = true, s.write("354 Go\r\n"));
      else if (cmd === "QUIT") (s.write("221 Bye\r\n"), s.end());
      else s.write("250 OK\r\n");
    }
  });
  s.on("error", () => {});
});
await new Promise((ok) => smtp.listen(0, "127.0.0.1", ok));

// The pole display: a pseudo-terminal whose other side prints what it reads, in hex.
visor = spawn("/usr/bin/python3", ["-u", "-c", `
import os, pty, sys, select
m, s = pty.openpty()
print(os.ttyname(s), flush=True)
while True:
    r, _, _ = select.select([m, sys.stdin], [], [])
    if sys.stdin in r and not sys.stdin.read(1): break
    if m in r: print(os.read(m, 4096).hex(), flush=True)
`], { stdio: ["pipe", "pipe", "inherit"] });
let saidaVisor = "";
visor.stdout.on("data", (d) => (saidaVisor += d.toString()));

// Every call the page sends through the door, with the dispatcher's answer.
const chamadas = [];
const RECUSAS = /^(Método desconhecido|Parâmetros inválidos)/;

try {
  await esperar(() => saidaVisor.includes("\n"), "o pseudo-terminal não abriu");
  const porta_visor = saidaVisor.split("\n")[0].trim();
  const porta = await abrirPaginaDaPorta(chromium, dados, chamadas);
  ({ browser, pagina } = porta);
  const { base, token, rpc } = porta;
  const chamadasDe = (m) => chamadas.filter((c) => c.metodo === m);

  passo("assistente da primeira vez");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });

  passo("cada chamada que o ecrã constrói chega ao despachante real");
  const variantes = JSON.parse(readFileSync(new URL("./chamadas-configuracoes.json", import.meta.url), "utf8"));
  for (const v of variantes) {
    const erro = await rpc(v.metodo, v.params).then(() => null, (e) => e.message);
    if (erro && RECUSAS.test(erro.slice(v.metodo.length + 2))) falhar(`${v.metodo} ${JSON.stringify(v.params)} → ${erro}`);
  }
  // The replay left a logo and an enabled printer on workstation 1: back to a company without a logo.
  await rpc("empresa.guardar", { nome: "Loja Teste, Lda", nif: "5417038461" });
  await rpc("modo.definir", { modo: "loja" });
  const outro = (await rpc("posto.obter")).postos.find((p) => p.id !== 1);
  const perfil = (await rpc("perfis.guardar", { descricao: "Só tabelas", nivel: 1, permissoes: ["sistema.tabelas"] })).codigo;
  await rpc("utilizadores.guardar", { nome: "Tabelas", login: "tabelas", perfil, senha: "tabelas123", mudar_senha: false });
  await rpc("auth.logout");

  passo("entrada e postos e impressão");
  await entrarComoAdmin(pagina);
  const abrir = async (aba, titulo) => {
    await pagina.evaluate((a) => (location.hash = `#/configuracoes?aba=${a}`), aba);
    await pagina.getByRole("heading", { name: "Configurações", exact: true }).waitFor();
    await pagina.getByRole("tab", { name: titulo, exact: true, selected: true }).waitFor();
  };
  const captura = (nome) => pagina.screenshot({ path: join(artefactos, `configuracoes-${nome}.png`), fullPage: true });
  const toast = (texto) => pagina.locator(".toast").getByText(texto, { exact: true }).first().waitFor();

  await abrir("postos", "Postos e impressão");
  await pagina.getByRole("cell", { name: /^Caixa 1 esta máquina$/ }).waitFor();
  await semRolarDeLado(pagina, "postos");
  await captura("postos");
  await pagina.locator(`[data-posto="${outro.id}"]`).getByRole("button", { name: "Configurar" }).click();
  let editor = pagina.getByRole("dialog", { name: `Configurar ${outro.descricao}` });
  await editor.getByLabel("Imprimir directamente (corta o papel e abre a gaveta)").check();
  if (!(await editor.getByRole("button", { name: "Gravar e testar impressão" }).isDisabled())) falhar("o teste de impressão está activo noutro posto");
  await editor.getByText("O teste só pode ser feito no posto desta máquina.").first().waitFor();
  await pagina.keyboard.press("Escape");
  await editor.waitFor({ state: "detached" });

  await pagina.locator('[data-posto="1"]').getByRole("button", { name: "Configurar" }).click();
  editor = pagina.getByRole("dialog", { name: /^Configurar / });
  await pagina.waitForFunction(() => document.activeElement?.id === "po-descricao", null, { timeout: 5000 });
  await editor.getByLabel("Imprimir directamente (corta o papel e abre a gaveta)").check();
  const colunas = editor.getByLabel("Largura do papel");
  await colunas.selectOption("48");
  await editor.getByLabel("Papel do talão").selectOption("58");
  if ((await colunas.inputValue()) !== "32") falhar("58 mm não passou a 32 colunas");
  await editor.getByLabel("Papel do talão").selectOption("80");
  if ((await colunas.inputValue()) !== "42") falhar("80 mm não voltou a 42 colunas");
  await editor.getByLabel("Ligação").selectOption("rede");
  await editor.getByLabel("Destino").fill(`127.0.0.1:${impressora.porta}`);
  await editor.getByLabel("Imprimir o logótipo da empresa").check();
  await editor.getByText("A empresa ainda não tem logótipo.").waitFor();
  await editor.getByLabel("Tipo", { exact: true }).selectOption("serie");
  await editor.getByLabel("Porta", { exact: true }).fill(porta_visor);
  await editor.getByLabel("Valor mínimo de impressão (Kz)").fill("10,50");
  await captura("editor-posto");
  await editor.getByRole("button", { name: "Gravar e testar impressão" }).click();
  await toast("A empresa não tem logótipo: carregue-o em Configurações → Empresa.");
  await toast("Talão de teste enviado à impressora.");
  await esperar(() => impressora.recebidos.length > 0, "o talão de teste não chegou à impressora");
  const gravado = (await rpc("posto.obter")).postos.find((p) => p.id === 1).opcoes;
  if (gravado.escpos.logo !== null || gravado.escpos.colunas !== 42 || gravado.valor_minimo_impressao !== 1050)
    falhar(`opções gravadas: ${JSON.stringify(gravado)}`);
  await editor.getByRole("button", { name: "Gravar e testar o visor" }).click();
  await toast("Teste enviado ao visor de cliente.");
  await esperar(() => Buffer.from(saidaVisor.split("\n").slice(1).join(""), "hex").toString("latin1").includes("Mercalo - visor OK"),
    "o teste não chegou ao visor");
  await pagina.keyboard.press("Escape");
  await editor.waitFor({ state: "detached" });

  passo("empresa com logótipo");
  await abrir("empresa", "Empresa");
  await pagina.waitForFunction(() => document.activeElement?.id === "emp-nome");
  await pagina.waitForFunction(() => document.querySelector("#emp-nome")?.value === "Loja Teste, Lda");
  const png = await pagina.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 900;
    c.height = 300;
    const g = c.getContext("2d");
    g.fillStyle = "#146b63";
    g.fillRect(0, 0, 900, 300);
    return c.toDataURL("image/png").split(",")[1];
  });
  await pagina.locator('input[type="file"]').setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
  await pagina.getByRole("img", { name: "Logótipo" }).waitFor();
  await pagina.getByLabel("Localidade").fill("Benguela");
  await pagina.getByLabel("Localidade").press("Enter");
  await toast("Dados da empresa guardados.");
  const empresa = await rpc("empresa.obter");
  if (!String(empresa.logo).startsWith("data:image/png;base64,") || empresa.localidade !== "Benguela") falhar("a empresa não guardou o logótipo");
  const medida = await pagina.evaluate((src) => new Promise((ok) => { const i = new Image(); i.onload = () => ok([i.width, i.height]); i.src = src; }), empresa.logo);
  if (medida.join("x") !== "600x200") falhar(`logótipo ${medida.join("x")} em vez de 600x200`);
  await semRolarDeLado(pagina, "empresa");
  await captura("empresa");

  passo("Escola com a família já criada: sem caixa e sem base");
  sql("UPDATE familias SET descricao = 'propinas e emolumentos' WHERE descricao = 'Propinas e emolumentos'");
  await pagina.goto(`${base}/#token=${token}`);
  await pagina.getByRole("navigation", { name: "Menu" }).waitFor();
  await abrir("empresa", "Empresa");
  await pagina.getByRole("button", { name: /^Escola e colégio/ }).click();
  const mudar = pagina.getByRole("dialog", { name: "Mudar para Escola e colégio?" });
  await mudar.getByText("Os menus passam a ser os de uma escola. Nada se apaga").waitFor();
  if ((await mudar.getByRole("checkbox").count()) !== 0) falhar("a caixa da propina aparece com a família já criada");
  await mudar.getByRole("button", { name: "Mudar", exact: true }).click();
  await toast("Tipo de gestão: Escola e colégio.");
  // The call log is written when the answer's body has been read, which may be after the toast.
  await esperar(() => chamadasDe("modo.definir").length > 0, "modo.definir não foi registada");
  const modo = chamadasDe("modo.definir").at(-1);
  if (JSON.stringify(modo.params) !== '{"modo":"escola"}') falhar(`modo.definir com ${JSON.stringify(modo.params)}`);
  await rpc("modo.definir", { modo: "loja" });

  passo("aparência: guardada uma vez, 600 ms depois do último clique");
  await abrir("aparencia", "Aparência");
  // Each click happens between the times taken around it: a loaded machine may take long to report it done.
  const antesDoPrimeiro = Date.now();
  await pagina.getByRole("button", { name: "Azul-marinho" }).click();
  const antesDoUltimo = Date.now();
  await pagina.getByRole("button", { name: "Vinho e dourado" }).click();
  const depoisDoUltimo = Date.now();
  await toast("Cores guardadas para todos os postos.");
  await esperar(() => chamadasDe("aparencia.guardar").some((c) => c.params.cores.paleta === "vinho"),
                "aparencia.guardar não foi registada com a última paleta");
  const cores = chamadasDe("aparencia.guardar");
  // Two clicks surely within 600 ms make one save; a loaded machine may space them further apart.
  const esperadas = depoisDoUltimo - antesDoPrimeiro < 550 ? 1 : cores.length;
  if (cores.length !== esperadas || cores.length > 2 || cores.at(-1).params.cores.paleta !== "vinho")
    falhar(`aparencia.guardar: ${JSON.stringify(cores)}`);
  if (cores.at(-1).quando - antesDoUltimo < 550) falhar("as cores foram guardadas antes de 600 ms");
  await semRolarDeLado(pagina, "aparencia");
  await captura("aparencia");

  passo("email: Gmail e um teste para o receptor SMTP");
  await abrir("email", "Email");
  await pagina.getByRole("button", { name: "Gmail", exact: true }).click();
  if ((await pagina.getByLabel("Porta", { exact: true }).inputValue()) !== "465") falhar("Gmail não pôs a porta 465");
  if ((await pagina.getByLabel("Segurança").inputValue()) !== "SSL") falhar("Gmail não pôs SSL");
  await pagina.getByLabel("Servidor (SMTP)").fill("127.0.0.1");
  await pagina.getByLabel("Porta", { exact: true }).fill(String(smtp.address().port));
  await pagina.getByLabel("Segurança").selectOption("NENHUMA");
  await pagina.getByText("Sem cifra, a senha e os documentos passam em claro").waitFor();
  await pagina.getByLabel("Email do remetente").fill("loja@exemplo.ao");
  await pagina.getByRole("button", { name: "Gravar", exact: true }).click();
  await toast("Configuração de email gravada.");
  await pagina.getByLabel("Enviar um email de teste para").fill("dono@exemplo.ao");
  await pagina.getByRole("button", { name: "Enviar teste" }).click();
  await toast("Email de teste enviado para dono@exemplo.ao.");
  await esperar(() => mensagens.some((m) => m.para.some((p) => p.includes("dono@exemplo.ao"))), "a mensagem não chegou ao receptor SMTP");
  await semRolarDeLado(pagina, "email");
  await captura("email");

  passo("rede: chave gerada, servidor e acesso pela Internet com o serviço falso");
  await abrir("rede", "Rede");
  await pagina.getByRole("button", { name: /^Servidor/ }).click();
  await pagina.getByRole("button", { name: "Gerar chave" }).click();
  const chave = await pagina.getByLabel("Chave de rede", { exact: true }).inputValue();
  if (!/^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{5}(-[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{5}){3}$/.test(chave)) falhar(`chave gerada: ${chave}`);
  await pagina.getByRole("checkbox", { name: /^Permitir postos pelo browser/ }).check();
  await pagina.getByRole("button", { name: "Guardar", exact: true }).first().click();
  await toast("Configuração de rede guardada.");
  await pagina.getByText(/^a servir na porta \d+$/).waitFor();
  await pagina.getByLabel("Nome do endereço").fill("Minha-Loja!");
  if ((await pagina.getByLabel("Nome do endereço").inputValue()) !== "minha-loja") falhar("o nome do endereço não foi limpo");
  await pagina.getByRole("button", { name: "Activar o acesso pela Internet" }).click();
  await toast("Acesso pela Internet activado: https://minha-loja.mercalo.ao");
  await pagina.getByText("https://minha-loja.mercalo.ao", { exact: true }).waitFor();
  await semRolarDeLado(pagina, "rede");
  await captura("rede");

  passo("rede pelo browser: o cartão «Este aparelho» pelo canal cifrado da rede local");
  const portaRede = Number((await pagina.getByText(/^a servir na porta \d+$/).textContent()).match(/\d+$/)[0]);
  const contextoRede = await contextoDaRede(browser);
  const aparelho = await contextoRede.newPage();
  aparelho.on("pageerror", (e) => console.error("erro na página (rede):", e.message));
  await aparelho.goto(`http://127.0.0.1:${portaRede}/`);
  await emparelhar(aparelho, chave, String(outro.id));
  await aparelho.locator("#login").waitFor();
  await entrarComoAdmin(aparelho);
  await aparelho.evaluate(() => (location.hash = "#/configuracoes?aba=rede"));
  const cartao = aparelho.locator(".cartao", { has: aparelho.getByRole("heading", { name: "Este aparelho" }) });
  await cartao.getByText("ligado ao servidor", { exact: true }).waitFor();
  // The server's version is the one the pairing read from the network server.
  const versao = (await fetch(`http://127.0.0.1:${portaRede}/rede/info`).then((r) => r.json())).versao;
  const ficha = Object.fromEntries(await cartao.locator("dt").evaluateAll((dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
  const esperada = {
    Servidor: `127.0.0.1:${portaRede}`, "Versão do servidor": versao,
    Posto: `n.º ${outro.id} (muda-se em «Postos e impressão» → «Usar neste aparelho»)`, Aparelho: "Chrome · Linux", Ligação: "Rede local (http) + cifra da rede",
  };
  if (JSON.stringify(ficha) !== JSON.stringify(esperada)) falhar(`cartão do aparelho: ${JSON.stringify(ficha)} em vez de ${JSON.stringify(esperada)}`);
  await cartao.getByText("Pelo menu do browser, «Adicionar ao ecrã principal» cria um atalho.", { exact: false }).waitFor();
  await cartao.getByText("A configuração de rede, da Internet e das actualizações faz-se no computador servidor.", { exact: false }).waitFor();
  if (await aparelho.getByRole("heading", { name: "Postos em rede" }).count()) falhar("o browser mostra a configuração de rede");
  await aparelho.screenshot({ path: join(artefactos, "configuracoes-rede-aparelho.png"), fullPage: true });
  await cartao.getByRole("button", { name: "Desligar este aparelho" }).click();
  await aparelho.locator("#chave-rede").waitFor();
  if (await aparelho.evaluate(() => localStorage.getItem("mercalo.web"))) falhar("«Desligar este aparelho» deixou o emparelhamento");
  await contextoRede.close();

  passo("tabelas: uma unidade pelo teclado");
  await abrir("tabelas", "Tabelas");
  await pagina.getByRole("button", { name: "Adicionar em Unidades" }).click();
  const adicionar = pagina.getByRole("dialog", { name: "Adicionar" });
  await pagina.waitForFunction(() => document.activeElement?.id === "tb-descricao", null, { timeout: 5000 });
  await pagina.keyboard.type("Garrafão");
  await adicionar.getByLabel("Abreviatura").fill("GRF");
  await adicionar.getByLabel("Abreviatura").press("Enter");
  await toast("Guardado.");
  await pagina.getByRole("list", { name: "Unidades" }).getByText("Garrafão (GRF)").waitFor();
  await semRolarDeLado(pagina, "tabelas");
  await captura("tabelas");

  passo("tabelas com milhares de unidades: tempos (relatados, não exigidos)");
  const MUITAS = 5000;
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MUITAS})
       INSERT INTO unidades (descricao, abreviatura) SELECT 'Unidade de ensaio ' || i, 'U' || i FROM n`);
  const listaUnidades = pagina.getByRole("list", { name: "Unidades" });
  const novaUnidade = async (descricao, abreviatura) => {
    await pagina.getByRole("button", { name: "Adicionar em Unidades" }).click();
    await pagina.waitForFunction(() => document.activeElement?.id === "tb-descricao", null, { timeout: 5000 });
    let t0 = Date.now();
    await pagina.keyboard.type(descricao);
    await pagina.waitForFunction((d) => document.querySelector("#tb-descricao")?.value === d, descricao);
    const escrever = Date.now() - t0;
    await pagina.getByLabel("Abreviatura").fill(abreviatura);
    t0 = Date.now();
    await pagina.getByLabel("Abreviatura").press("Enter");
    await listaUnidades.getByText(`${descricao} (${abreviatura})`).waitFor();
    return [escrever, Date.now() - t0];
  };
  // Saving refreshes the lookup tables: the list comes back with every row the database holds.
  const [, tRecarregar] = await novaUnidade("Caixa grande", "CXG");
  const linhas = await listaUnidades.getByRole("listitem").count();
  if (linhas < MUITAS) falhar(`a lista de unidades tem ${linhas} linhas`);
  await abrir("sistema", "Sistema");
  let t0 = Date.now();
  await abrir("tabelas", "Tabelas");
  await listaUnidades.getByText(`Unidade de ensaio ${MUITAS} (U${MUITAS})`).waitFor();
  const tAbrir = Date.now() - t0;
  const [tEscrever, tGuardar] = await novaUnidade("Caixa pequena", "CXP");
  t0 = Date.now();
  await pagina.evaluate(() => new Promise((ok) => {
    window.scrollTo(0, document.documentElement.scrollHeight);
    requestAnimationFrame(() => requestAnimationFrame(ok));
  }));
  const tRolar = Date.now() - t0;
  console.log(`  ${linhas} unidades: guardar e recarregar a lista ${tRecarregar} ms; separador reaberto com a lista ${tAbrir} ms; ` +
    `${"Caixa pequena".length} teclas no diálogo ${tEscrever} ms; guardar até à linha nova ${tGuardar} ms; rolar até ao fim ${tRolar} ms`);

  passo("sistema: cópia agora");
  await abrir("sistema", "Sistema");
  await pagina.getByRole("button", { name: "Fazer cópia agora" }).click();
  await toast("Cópia de segurança feita e verificada.");
  await pagina.getByRole("button", { name: "Restaurar", exact: true }).first().waitFor();
  await semRolarDeLado(pagina, "sistema");
  await captura("sistema");

  passo("1024 × 680: sem barra de deslocamento horizontal");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  for (const [aba, titulo] of [["empresa", "Empresa"], ["postos", "Postos e impressão"], ["rede", "Rede"], ["sistema", "Sistema"]]) {
    await abrir(aba, titulo);
    await semRolarDeLado(pagina, `${aba} a 1024 px`);
  }
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("só com sistema.tabelas: Postos e impressão e Tabelas; aba=rede abre o primeiro");
  await rpc("auth.logout");
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await pagina.fill("#login", "tabelas");
  await pagina.fill("#senha", "tabelas123");
  await pagina.getByRole("button", { name: "Entrar", exact: true }).click();
  await pagina.locator("#login").waitFor({ state: "detached" });
  await pagina.evaluate(() => (location.hash = "#/configuracoes?aba=rede"));
  await pagina.getByRole("tab", { name: "Postos e impressão", selected: true }).waitFor();
  const abas = await pagina.getByRole("tab").allTextContents();
  if (abas.join("|") !== "Postos e impressão|Tabelas") falhar(`separadores: ${abas}`);
  await rpc("auth.logout");

  passo("restauro: a cópia verificada e o reinício 1 200 ms depois");
  let reinicios = 0;
  await pagina.route("**/janela/reiniciar", (r) => (reinicios++, r.fulfill({ status: 200, contentType: "application/json", body: "{}" })));
  await pagina.clock.install();
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await entrarComoAdmin(pagina);
  await abrir("sistema", "Sistema");
  await pagina.getByRole("button", { name: "Restaurar", exact: true }).first().click();
  const restauro = pagina.getByRole("dialog", { name: "Restaurar cópia de segurança" });
  await restauro.getByText("Antes, o Mercalo guarda uma cópia da base actual").waitFor();
  await captura("restauro");
  await pagina.clock.pauseAt(Date.now() + 60_000);
  await restauro.getByRole("button", { name: "Restaurar e reiniciar" }).click();
  await toast("Cópia verificada. O Mercalo vai reiniciar para a restaurar.");
  await pagina.clock.runFor(1100);
  if (reinicios !== 0) falhar("reiniciou antes de 1 200 ms");
  await pagina.clock.runFor(150);
  await esperar(() => reinicios === 1, "o pedido de reinício não partiu");

  passo("contrato: o despachante conhece cada chamada da página");
  const recusadas = chamadas.filter((c) => c.erro && RECUSAS.test(c.erro));
  if (recusadas.length) falhar(`chamadas recusadas: ${JSON.stringify(recusadas)}`);
  const inteiros = (v, onde) => {
    if (v && typeof v === "object") for (const [k, x] of Object.entries(v)) {
      if (/^(valor_minimo_impressao|preco\d?)$/.test(k) && !Number.isInteger(x)) falhar(`${onde}: ${k} = ${x} não é um inteiro de cêntimos`);
      inteiros(x, onde);
    }
  };
  for (const c of chamadas) inteiros(c.params, c.metodo);
  console.log(`  ${chamadas.length} chamadas da página, ${new Set(chamadas.map((c) => c.metodo)).size} métodos, ${variantes.length} variantes repetidas`);
  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  console.error("últimas chamadas:", JSON.stringify(chamadas.slice(-4).map(({ metodo, erro }) => ({ metodo, erro }))));
  await relatarFalha(e, pagina, "configuracoes-falha.png");
} finally {
  impressora.fechar();
  smtp.close();
  servico.close();
  visor.stdin.end();
  visor.kill();
  await terminar(browser, processo, dados);
  transferencias.remover();
}
