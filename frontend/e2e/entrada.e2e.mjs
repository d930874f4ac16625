// End to end through the browser door of the real `mercalo` executable, with
// Debian's chromium: first-run wizard → sign-in → menu by permission → idle
// lock (page clock) → unlock by PIN → forced password change. Screenshots of
// the sign-in and of the shell go to MERCALO_ARTEFACTOS; the sign-in paint
// time is reported. Pairing a browser over the network channel is tested once
// the local-network server exists.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const CHROMIUM = process.env.MERCALO_CHROMIUM || "/usr/bin/chromium";
const exe = process.env.MERCALO_EXECUTAVEL;
const artefactos = process.env.MERCALO_ARTEFACTOS || join(tmpdir(), "mercalo-e2e");
if (!existsSync(CHROMIUM)) {
  console.log(`Sem ${CHROMIUM}: o teste no browser foi saltado (scripts/instalar-dependencias.sh instala-o).`);
  process.exit(0);
}
if (!exe || !existsSync(exe)) {
  console.error("Indique o executável em MERCALO_EXECUTAVEL.");
  process.exit(2);
}
mkdirSync(artefactos, { recursive: true });

const dados = mkdtempSync(join(tmpdir(), "mercalo-e2e-"));
const processo = spawn(exe, ["--sem-janela", "--porta", "0"], {
  env: { ...process.env, MERCALO_DADOS: dados, ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ""}:detect_leaks=0` },
  stdio: ["ignore", "pipe", "inherit"],
});
let browser;
let pagina;
const passo = (t) => console.log(`• ${t}`);

function falhar(msg) {
  throw new Error(msg);
}

async function esperarPorta() {
  const ficheiro = join(dados, "porta-janela.json");
  for (let i = 0; i < 1200; i++) {
    if (existsSync(ficheiro)) {
      try {
        return JSON.parse(readFileSync(ficheiro, "utf8"));
      } catch {
        /* being written */
      }
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  falhar("o mercalo não abriu a porta do browser");
}

try {
  const { porta, token } = await esperarPorta();
  const base = `http://127.0.0.1:${porta}`;
  const endereco = `${base}/#token=${token}`;
  // The window's commands, as a page of this computer sends them.
  const rpc = async (method, params = null) => {
    const r = await fetch(`${base}/janela/rpc`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, Origin: base },
      body: JSON.stringify({ method, params }),
    });
    const corpo = await r.json();
    if (!r.ok) falhar(`${method}: ${corpo.erro}`);
    return corpo;
  };

  browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox", "--disable-gpu"] });
  const contexto = await browser.newContext({ viewport: { width: 1366, height: 820 }, locale: "pt-PT" });
  contexto.setDefaultTimeout(60_000); // a loaded machine with a sanitizer build is slow
  pagina = await contexto.newPage();
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  await pagina.clock.install();

  passo("assistente da primeira vez");
  await pagina.goto(endereco);
  if (pagina.url().includes("token=")) falhar("o token ficou no endereço");
  await pagina.getByRole("heading", { name: "Bem-vindo ao Mercalo" }).waitFor();
  await pagina.getByRole("button", { name: "Seguinte" }).click();
  await pagina.getByRole("button", { name: "Seguinte" }).click();
  await pagina.getByText("Este campo é obrigatório").first().waitFor();
  await pagina.fill("#as-nome", "Loja Teste, Lda");
  await pagina.fill("#as-nif", "5417038461");
  await pagina.getByText("USD Dólar americano").click();
  await pagina.fill("#as-senha", "admin123");
  await pagina.fill("#as-confirmar", "admin123");
  await pagina.getByRole("button", { name: "Seguinte" }).click();
  await pagina.getByText("Indique o câmbio do dia de Dólar americano (quantos kwanzas vale 1).").waitFor();
  await pagina.getByText("USD Dólar americano").click();
  await pagina.getByRole("button", { name: "Seguinte" }).click();
  await pagina.getByText("Confira antes de começar").waitFor();
  await pagina.getByRole("button", { name: "Concluir e começar" }).click();
  await pagina.getByText("Sistema configurado. Inicie sessão.").waitFor();
  await pagina.locator("#login").waitFor();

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
  await pagina.clock.fastForward(71_000);
  await pagina.getByRole("heading", { name: "Sessão bloqueada" }).waitFor();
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
  await browser?.close().catch(() => {});
  processo.kill("SIGTERM");
  await new Promise((r) => processo.once("exit", r));
  rmSync(dados, { recursive: true, force: true });
}
