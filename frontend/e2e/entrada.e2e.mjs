// End to end against the real `mercalo` executable, with Debian's chromium,
// one server start for the whole run. A browser on the shop's network (the
// local-network server, sealed POST /rpc): pairing → first-run wizard →
// sign-in → menu. Then the browser door of this computer: sign-in → menu by
// permission → idle lock (page clock; nothing of the screen seen through the
// layer, blurred or not) → unlock by PIN → forced password
// change. Screenshots of the sign-in and of the shell go to
// MERCALO_ARTEFACTOS; the sign-in paint times are reported.
//
// The network server listens on every interface; the run therefore re-enters
// itself in a network namespace of its own (`unshare -rn`) that has nothing
// but loopback. Where that is refused the network part is skipped.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { abrirBrowser, artefactos, comandosDaPorta, contextoDaRede, emparelhar, iniciarMercalo, passo, esperarPorta, exigirPrerequisitos, isolarRede, passarAssistente, servidorDeRede, terminar } from "./apoio.mjs";

exigirPrerequisitos();
const comRede = isolarRede(fileURLToPath(import.meta.url));
if (!comRede) console.log("Sem espaço de rede isolado (unshare -rn): a parte da rede local foi saltada.");

const CHAVE_REDE = "chave-da-loja-1";
const dados = mkdtempSync(join(tmpdir(), "mercalo-e2e-"));
const baseRede = comRede ? await servidorDeRede(dados, CHAVE_REDE) : null;
const processo = iniciarMercalo(dados);
let browser;
let pagina;

function falhar(msg) {
  throw new Error(msg);
}

try {
  const { porta, token } = await esperarPorta(dados);
  const base = `http://127.0.0.1:${porta}`;
  const endereco = `${base}/#token=${token}`;
  // The window's commands, as a page of this computer sends them.
  const rpc = comandosDaPorta(base, token);

  let contexto;
  ({ browser, contexto } = await abrirBrowser(chromium));
  pagina = await contexto.newPage();
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  await pagina.clock.install();

  if (comRede) {
    passo("rede local: emparelhar o browser");
    const info = await fetch(`${baseRede}/rede/info`)
      .then((r) => r.json())
      .catch(() => falhar(`o servidor de rede não respondeu em ${baseRede} (ver rede.json e o erro do arranque)`));
    if (!info.ok || !info.sal || info.protocolo !== 2) falhar("/rede/info não deu os parâmetros do canal");
    const contextoRede = await contextoDaRede(browser);
    // Every answer of the server to the page, apart from the wrong key's 401, must succeed.
    const recusas = [];
    const scripts = new Set();
    contextoRede.on("response", (r) => {
      scripts.add(new URL(r.url()).pathname.replace(/-[\w-]{8}\.js$/, ".js"));
      if (r.status() >= 400 && !(r.status() === 401 && r.url().endsWith("/rpc"))) recusas.push(`${r.status()} ${r.url()}`);
    });
    const rede = await contextoRede.newPage();
    rede.on("pageerror", (e) => console.error("erro na página (rede):", e.message));
    await rede.goto(`${baseRede}/`);
    await rede.getByText("Ligue este aparelho ao servidor da loja com a").waitFor();
    await rede.getByText("Os pedidos vão cifrados com a chave de rede, mesmo sem HTTPS.", { exact: false }).waitFor();
    await rede.getByRole("button", { name: "Ligar" }).click();
    await rede.getByText("Este campo é obrigatório").first().waitFor();
    await emparelhar(rede, "chave-errada", "2.7");
    await rede.getByText("Chave de rede errada. Confirme-a no servidor, em Configurações → Rede.").waitFor();
    if (await rede.evaluate(() => localStorage.getItem("mercalo.web"))) falhar("a chave errada deixou um registo");
    // A fresh install has workstation 1 only: another number is refused, saying where to create it.
    await emparelhar(rede, `  ${CHAVE_REDE} `, "2.7");
    await rede.getByText("O posto n.º 2 não existe no servidor. Crie-o no servidor, em Configurações → Postos e impressão", { exact: false }).waitFor();
    if (await rede.evaluate(() => localStorage.getItem("mercalo.web"))) falhar("um posto que não existe deixou um registo");
    await emparelhar(rede, `  ${CHAVE_REDE} `, "1.7");
    await rede.getByRole("heading", { name: "Bem-vindo ao Mercalo" }).waitFor();
    const registo = JSON.parse(await rede.evaluate(() => localStorage.getItem("mercalo.web")));
    if (registo.sal !== info.sal || registo.posto !== 1 || registo.base !== "" || !/^[A-Za-z0-9_-]{24}$/.test(registo.token))
      falhar(`registo de emparelhamento inesperado: ${JSON.stringify(registo)}`);
    if (JSON.stringify(registo).includes(CHAVE_REDE)) falhar("a chave de rede ficou guardada no browser");
    if (!scripts.has("/assets/pbkdf2.js") || !scripts.has("/assets/aes.js"))
      falhar("a página sem WebCrypto não carregou a biblioteca de cifra");

    passo("rede local: assistente da primeira vez pelo canal cifrado");
    await passarAssistente(rede);

    passo("rede local: entrada e menu");
    let pedidosRpc = 0;
    rede.on("request", (r) => r.url() === `${baseRede}/rpc` && r.method() === "POST" && pedidosRpc++);
    await rede.fill("#login", "admin");
    await rede.fill("#senha", "admin123");
    await rede.getByRole("button", { name: "Entrar", exact: true }).click();
    const menuRede = rede.getByRole("navigation", { name: "Menu" });
    await menuRede.getByRole("link", { name: "Painel" }).waitFor();
    if (pedidosRpc === 0) falhar("a entrada não passou por POST /rpc");

    passo("rede local: terminar sessão; ecrã de entrada pintado (página nova, aparelho emparelhado)");
    await rede.getByTitle("Conta e aparência").click();
    await rede.getByRole("button", { name: "Terminar sessão" }).click();
    await rede.locator("#login").waitFor();
    const medidaRede = await contextoRede.newPage();
    const t0Rede = Date.now();
    await medidaRede.goto(`${baseRede}/`, { waitUntil: "commit" });
    await medidaRede.locator("#login").waitFor();
    console.log(
      `  orçamento (rede local): ecrã de entrada visível ${Date.now() - t0Rede} ms depois de abrir o endereço (alvo 1000 ms)`,
    );
    if (recusas.length) falhar(`o servidor de rede recusou pedidos da página: ${recusas.join("; ")}`);
    await contextoRede.close();
  }

  passo(comRede ? "porta do browser: o sistema já está configurado" : "assistente da primeira vez");
  await pagina.goto(endereco);
  if (pagina.url().includes("token=")) falhar("o token ficou no endereço");
  if (comRede) await pagina.locator("#login").waitFor();
  else await passarAssistente(pagina);

  passo("ecrã de entrada pintado (página nova)");
  // A figure to report, not a pass mark: the machine's load changes it.
  const outroContexto = await browser.newContext({ viewport: { width: 1366, height: 820 }, locale: "pt-PT" });
  outroContexto.setDefaultTimeout(60_000);
  const medida = await outroContexto.newPage();
  const t0 = Date.now();
  await medida.goto(endereco, { waitUntil: "commit" });
  await medida.locator("#login").waitFor();
  const pintura = Date.now() - t0;
  const tempos = await medida.evaluate(() => ({
    visivel: Math.round(performance.now()),
    fcp: Math.round(performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? -1),
  }));
  await medida.screenshot({ path: join(artefactos, "entrada.png") });
  await outroContexto.close();
  console.log(
    `  orçamento: ecrã de entrada visível ${pintura} ms depois de abrir o endereço ` +
      `(${tempos.visivel} ms desde o início da navegação; first-contentful-paint ${tempos.fcp} ms; alvo 1000 ms)`,
  );

  passo("política, PIN do administrador e um caixa com senha provisória");
  await rpc("auth.login", { login: "admin", senha: "admin123" });
  await rpc("seguranca.guardar", { senha_min: 6, tentativas: 5, bloqueio_min: 15, inatividade_min: 1, login_pin: true });
  await rpc("utilizadores.guardar", { id: 1, nome: "Administrador", login: "admin", perfil: "ADMIN", pin: "2468" });
  await rpc("utilizadores.guardar", { nome: "Ana Caixa", login: "caixa1", perfil: "CAIXA", senha: "prov1234", mudar_senha: true });
  await rpc("auth.logout");
  await pagina.clock.fastForward(61_000); // the cached policy goes stale

  passo("entrada do administrador e menu");
  await pagina.fill("#login", "admin");
  await pagina.fill("#senha", "errada");
  await pagina.getByRole("button", { name: "Entrar", exact: true }).click();
  await pagina.locator(".caixa-erro").waitFor();
  await pagina.fill("#senha", "admin123");
  await pagina.getByRole("button", { name: "Entrar", exact: true }).click();
  await pagina.getByRole("navigation", { name: "Menu" }).waitFor();
  const menu = pagina.getByRole("navigation", { name: "Menu" });
  await menu.getByRole("link", { name: "Painel" }).waitFor();
  await menu.getByRole("button", { name: "Sistema" }).click();
  await menu.getByRole("link", { name: "Utilizadores e Permissões" }).waitFor();
  await menu.getByRole("button", { name: "Recursos Humanos" }).waitFor();
  await menu.evaluate((m) => (m.scrollTop = 0));
  await pagina.screenshot({ path: join(artefactos, "casca.png") });

  passo("bloqueio por inactividade (relógio da página)");
  await pagina.mouse.move(5, 5);
  // The idle timer is armed once the policy has arrived, which a loaded
  // machine may delay past the first jump of the clock: jump again then.
  const cabecalhoBloqueio = pagina.getByRole("heading", { name: "Sessão bloqueada" });
  for (let tentativa = 1; ; tentativa++) {
    await pagina.clock.fastForward(71_000);
    try {
      await cabecalhoBloqueio.waitFor({ timeout: 15_000 });
      break;
    } catch (e) {
      if (tentativa === 3) throw e;
    }
  }
  // The layer hides the screen whether or not its blur is drawn (a window drawn without GL draws none): its
  // colour is at least 95 % opaque, and with the blur taken away nothing of the page beneath is seen through it.
  const alfa = await pagina.locator(".bloqueio").evaluate((el) => {
    const cor = getComputedStyle(el).backgroundColor;
    const m = cor.match(/\/\s*([\d.]+)\s*\)$/) ?? cor.match(/^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/);
    return m ? Number(m[1]) : cor === "transparent" ? 0 : 1;
  });
  if (alfa < 0.95) falhar(`a camada do bloqueio é opaca a ${alfa}`);
  const semDesfoque = await pagina.addStyleTag({ content: ".bloqueio { backdrop-filter: none !important; }" });
  // The window's left part, away from the card: the menu and the start of the screen lie beneath it.
  const zona = { x: 0, y: 0, width: 300, height: 700 };
  const comEcra = await pagina.screenshot({ clip: zona });
  await pagina.evaluate(() => (document.querySelector(".layout").style.opacity = "0"));
  const semEcra = await pagina.screenshot({ clip: zona });
  await pagina.evaluate(() => (document.querySelector(".layout").style.opacity = ""));
  await semDesfoque.evaluate((e) => e.remove());
  if (!comEcra.equals(semEcra)) falhar("com o bloqueio sem desfoque, o ecrã por baixo vê-se através da camada");
  const bloqueada = await rpc("auth.sessao");
  if (!bloqueada?.bloqueada) falhar("o servidor não tem a sessão bloqueada");
  await pagina.keyboard.press("Control+k");
  if (await pagina.getByRole("dialog", { name: "Pesquisar ou ir para" }).count()) falhar("Ctrl+K abriu a pesquisa por baixo do bloqueio");

  passo("desbloqueio por PIN");
  await pagina.getByRole("button", { name: "PIN", exact: true }).click();
  await pagina.getByText("Introduza o PIN").waitFor();
  await pagina.keyboard.type("1111");
  await pagina.keyboard.press("Enter");
  await pagina.locator(".bloqueio .caixa-erro").waitFor();
  await pagina.keyboard.type("2468");
  await pagina.getByRole("button", { name: "Confirmar" }).click();
  await pagina.getByRole("heading", { name: "Sessão bloqueada" }).waitFor({ state: "detached" });

  passo("terminar sessão; o caixa entra e muda a senha provisória");
  await pagina.getByTitle("Conta e aparência").click();
  await pagina.getByRole("button", { name: "Terminar sessão" }).click();
  await pagina.fill("#login", "caixa1");
  await pagina.fill("#senha", "prov1234");
  await pagina.getByRole("button", { name: "Entrar", exact: true }).click();
  await pagina.getByRole("heading", { name: "Escolha a sua senha" }).waitFor();
  await pagina.fill("#ms-atual", "prov1234");
  await pagina.fill("#ms-nova", "nova-senha-1");
  await pagina.fill("#ms-conf", "nova-senha-2");
  await pagina.getByRole("button", { name: "Guardar e entrar" }).click();
  await pagina.getByText("A confirmação não coincide com a nova senha.").waitFor();
  await pagina.fill("#ms-conf", "nova-senha-1");
  await pagina.getByRole("button", { name: "Guardar e entrar" }).click();
  await pagina.getByText("Senha alterada. Bem-vindo!").waitFor();
  await pagina.waitForURL(/#\/pos$/);

  passo("menu do caixa");
  await pagina.evaluate(() => (location.hash = "#/"));
  await pagina.waitForURL(/#\/pos$/);
  await pagina.evaluate(() => (location.hash = "#/artigos"));
  await menu.waitFor();
  if (await menu.getByRole("link", { name: "Painel" }).count()) falhar("o caixa vê o Painel");
  if (await menu.getByRole("button", { name: "Recursos Humanos" }).count()) falhar("o caixa vê Recursos Humanos");
  await menu.getByRole("button", { name: "Sistema" }).click();
  await menu.getByRole("link", { name: "Configurações" }).waitFor();
  if (await menu.getByRole("link", { name: "Utilizadores e Permissões" }).count()) falhar("o caixa vê Utilizadores e Permissões");
  const sessao = await rpc("auth.sessao");
  if (sessao?.login !== "caixa1" || sessao.mudar_senha) falhar("a sessão do caixa não ficou como devia");
  console.log(`Passou. Capturas em ${artefactos}`);
} catch (e) {
  console.error("FALHOU:", e.message);
  await pagina?.screenshot({ path: join(artefactos, "falha.png") }).catch(() => {});
  process.exitCode = 1;
} finally {
  await terminar(browser, processo, dados);
}
