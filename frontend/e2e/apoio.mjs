// Shared steps of the end-to-end suites: the prerequisites, the loopback-only
// network namespace, the browser door's port file and the first-run wizard.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const CHROMIUM = process.env.MERCALO_CHROMIUM || "/usr/bin/chromium";
export const exe = process.env.MERCALO_EXECUTAVEL;
export const artefactos = process.env.MERCALO_ARTEFACTOS || join(tmpdir(), "mercalo-e2e");

/** Leaves the run when chromium is missing (skipped) or the executable is not given. */
export function exigirPrerequisitos() {
  if (!existsSync(CHROMIUM)) {
    console.log(`Sem ${CHROMIUM}: o teste no browser foi saltado (scripts/instalar-dependencias.sh instala-o).`);
    process.exit(0);
  }
  if (!exe || !existsSync(exe)) {
    console.error("Indique o executável em MERCALO_EXECUTAVEL.");
    process.exit(2);
  }
  mkdirSync(artefactos, { recursive: true });
}

/** Re-enters the script once in a network namespace with loopback only; true when inside one. */
export function isolarRede(script) {
  const ISOLADA = "MERCALO_E2E_REDE_ISOLADA";
  if (!process.env[ISOLADA]) {
    const prova = spawnSync("unshare", ["-rn", "sh", "-c", "ip link set lo up"], { stdio: "ignore" });
    if (prova.status === 0) {
      const r = spawnSync(
        "unshare",
        ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, script],
        { stdio: "inherit", env: { ...process.env, [ISOLADA]: "1" } },
      );
      process.exit(r.status ?? 1);
    }
    process.env[ISOLADA] = "0";
  }
  return process.env[ISOLADA] === "1";
}

/** The browser door's port and token, once the executable has written them. */
export async function esperarPorta(dados) {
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
  throw new Error("o mercalo não abriu a porta do browser");
}

/** The first-run wizard, from its first step to the sign-in form. */
export async function passarAssistente(p) {
  await p.getByRole("heading", { name: "Bem-vindo ao Mercalo" }).waitFor();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Este campo é obrigatório").first().waitFor();
  await p.fill("#as-nome", "Loja Teste, Lda");
  await p.fill("#as-nif", "5417038461");
  await p.getByText("USD Dólar americano").click();
  await p.fill("#as-senha", "admin123");
  await p.fill("#as-confirmar", "admin123");
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Indique o câmbio do dia de Dólar americano (quantos kwanzas vale 1).").waitFor();
  await p.getByText("USD Dólar americano").click();
  await p.getByRole("button", { name: "Seguinte" }).click();
  await p.getByText("Confira antes de começar").waitFor();
  await p.getByRole("button", { name: "Concluir e começar" }).click();
  await p.getByText("Sistema configurado. Inicie sessão.").waitFor();
  await p.locator("#login").waitFor();
}

/** The window's commands, as a page of this computer sends them through the browser door. */
export function comandosDaPorta(base, token) {
  const pedir = (method, params) =>
    fetch(`${base}/janela/rpc`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, Origin: base },
      body: JSON.stringify({ method, params }),
    });
  return async (method, params = null) => {
    let r;
    try {
      r = await pedir(method, params);
    } catch (e) {
      // A kept-alive connection that the server closed while idle: the request never reached it.
      if (!["UND_ERR_SOCKET", "ECONNRESET"].includes(e?.cause?.code)) throw e;
      r = await pedir(method, params);
    }
    const corpo = await r.json();
    if (!r.ok) throw new Error(`${method}: ${corpo.erro}`);
    return corpo;
  };
}

/** Debian's chromium and a context of the suites' size and language. */
export async function abrirBrowser(chromium) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox", "--disable-gpu"] });
  const contexto = await browser.newContext({ viewport: { width: 1366, height: 820 }, locale: "pt-PT" });
  contexto.setDefaultTimeout(60_000); // a loaded machine with a sanitizer build is slow
  return { browser, contexto };
}

/** The executable without its window, its data in `dados`, the browser door on a free port. */
export const iniciarMercalo = (dados) =>
  spawn(exe, ["--sem-janela", "--porta", "0"], {
    env: { ...process.env, MERCALO_DADOS: dados, ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ""}:detect_leaks=0` },
    stdio: ["ignore", "pipe", "inherit"],
  });
export const passo = (t) => console.log(`• ${t}`);
