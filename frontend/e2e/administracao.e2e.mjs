// End to end on the administration screens, against the real `mercalo`
// executable in Debian's chromium through the browser door: users (a new
// user, the PIN field, a provisional password that forces a change under the
// saved policy, ADMIN's read-only profile, the tabs without
// "sistema.auditoria"), the audit view (opened on one record, 5,000 rows, the
// banner after a row was changed behind its back), the integration API (the
// server on this machine only, a key with a permission its user lacks, its
// secret accepted by the running API and refused once revoked, a webhook test
// to a local receiver), the import from export files (an incomplete one
// refused, a complete one analysed, simulated and imported after the
// backup, with its provisional passwords), the about view
// and the manual, and the updates card against local update sources (nothing
// newer; a newer signed package refused without a key and downloaded and
// checked with one; a version without a package for this platform), the card
// of a user without "sistema.atualizacoes", the note a browser paired over the
// local network shows in its place, and every call the page sent known to the
// dispatcher.
//
// The run re-enters itself in a network namespace with loopback only.
import { createHash } from "node:crypto";
import { gzipSync } from "node:zlib";
import { createSocket } from "node:dgram";
import { createServer } from "node:http";
import { createServer as servidorTcp } from "node:net";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import {
  abrirBrowser, artefactos, carregarDeNovo, guardarTransferenciasEm, contextoDaRede, emparelhar, entrarComo, entrarComoAdmin, esperar, exigirPrerequisitos, falhar, iniciarMercalo, isolarRede,
  ligarAPorta, passarAssistente, passo, registarChamadas, relatarFalha, segurarChamada, semAviso, semRolarDeLado, sqlDe, terminar,
} from "./apoio.mjs";

exigirPrerequisitos();
isolarRede(fileURLToPath(import.meta.url));

// The run's data folder and, beside it (never inside, which the program refuses), the downloads folder where
// exported files and the earlier product's export files go.
const raiz = mkdtempSync(join(tmpdir(), "mercalo-administracao-"));
const dados = join(raiz, "dados");
const transferencias = join(raiz, "Transferencias");
for (const p of [dados, transferencias, join(raiz, "cfg")]) mkdirSync(p);
writeFileSync(join(raiz, "cfg", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${transferencias}"\n`);
guardarTransferenciasEm(transferencias);
process.env.XDG_CONFIG_HOME = join(raiz, "cfg");
// An export file as the earlier product's export tool writes it: header, a table of users, and the final line when complete.
function exportacao(nome, completa) {
  const linhas = [
    { formato: "doruna-exportacao", versao: 1, origem: "SERVIDOR/DorunaGC", data: "2026-12-01 10:00:00", computador: "SERVIDOR", objectos: 0 },
    { tabela: "tbUsuario", tipo: "TABELA", colunas: ["IdUsuario", "Usuario", "Nome", "CodPin"] },
    [5, "caixa1", "Caixa Um", "4321"],
    { fim: "tbUsuario", registos: 1 },
    ...(completa ? [{ concluido: true, objectos: 1, registos: 1 }] : []),
  ];
  writeFileSync(join(transferencias, nome), gzipSync(linhas.map((l) => JSON.stringify(l)).join("\n") + "\n"));
  return join(transferencias, nome);
}
const processo = iniciarMercalo(dados);
let browser;
let pagina;
const sql = sqlDe(dados);

// Three update sources in folders: the installed version, a newer signed package, a newer one for another system.
const FIXTURAS = fileURLToPath(new URL("../../tests/dados/atualizacao/", import.meta.url));
const INSTALADOR = "mercalo-1.5.0-instalador.exe";
const CHAVE = readFileSync(join(FIXTURAS, "chave.pub"), "utf8").trim().split("\n").pop();
function fonte(nome, manifesto) {
  const pasta = join(dados, nome);
  mkdirSync(pasta);
  copyFileSync(join(FIXTURAS, INSTALADOR), join(pasta, INSTALADOR));
  writeFileSync(join(pasta, "mercalo-atualizacao.json"), JSON.stringify(manifesto));
  return pasta;
}
const pacote = {
  ficheiro: INSTALADOR,
  sha256: createHash("sha256").update(readFileSync(join(FIXTURAS, INSTALADOR))).digest("hex"),
  assinatura: readFileSync(join(FIXTURAS, "pacote.minisig"), "utf8"),
};

// The system a webhook notifies: answers 200 and keeps what it received.
const avisos = [];
const recetor = createServer((pedido, resposta) => {
  const partes = [];
  pedido.on("data", (d) => partes.push(d));
  pedido.on("end", () => {
    avisos.push({ cabecalhos: pedido.headers, corpo: Buffer.concat(partes).toString() });
    resposta.writeHead(200, { "Content-Type": "application/json" }).end("{}");
  });
});
await new Promise((ok) => recetor.listen(0, "127.0.0.1", ok));

// The SQL Server Browser of 127.0.0.1 (UDP 1434): the import screen's call names an instance and
// no port. Answered with a port where nothing listens, its connection is refused at once; without
// an answer the SQL Server client asks sixteen times, a second each, for each of its two attempts.
const fechada = servidorTcp();
await new Promise((ok) => fechada.listen(0, "127.0.0.1", ok));
const portaFechada = fechada.address().port;
await new Promise((ok) => fechada.close(ok));
const browserSql = createSocket("udp4");
browserSql.on("message", (pedido, de) => {
  if (pedido[0] !== 0x04) return;
  const instancia = pedido.subarray(1).toString("latin1").replace(/\0+$/, "");
  const texto = Buffer.from(`ServerName;TESTE;InstanceName;${instancia};IsClustered;No;Version;15.0.2000.5;tcp;${portaFechada};;`, "latin1");
  const cabeca = Buffer.from([0x05, texto.length & 0xff, texto.length >> 8]);
  browserSql.send(Buffer.concat([cabeca, texto]), de.port, de.address);
});
// Taken (another Browser on this machine): the call then waits for that one. A later error (an answer
// that could not be sent) leaves the call to wait as well.
await new Promise((ok) => browserSql.on("error", () => ok()).bind(1434, "127.0.0.1", ok));

const chamadas = [];
const RECUSAS = /^(Método desconhecido|Parâmetros inválidos)/;

try {
  const { base, token, rpc } = await ligarAPorta(dados);
  let contexto;
  ({ browser, contexto } = await abrirBrowser(chromium));
  pagina = await contexto.newPage();
  await pagina.setViewportSize({ width: 1366, height: 768 });
  await pagina.clock.setFixedTime(new Date());
  pagina.on("pageerror", (e) => console.error("erro na página:", e.message));
  registarChamadas(pagina, chamadas);
  // A long list's screenshot is the window only: the whole page would be thousands of rows tall.
  const captura = (nome, inteira = true) => pagina.screenshot({ path: join(artefactos, `administracao-${nome}.png`), fullPage: inteira });
  const toast = (texto) => pagina.locator(".toast").getByText(texto, { exact: true }).first().waitFor();
  const ir = (rota) => pagina.evaluate((r) => (location.hash = `#${r}`), rota);

  passo("assistente da primeira vez");
  await pagina.goto(`${base}/#token=${token}`);
  await passarAssistente(pagina);
  await rpc("auth.login", { login: "admin", senha: "admin123" });

  passo("cada chamada que os ecrãs constroem chega ao despachante real");
  const contrato = JSON.parse(readFileSync(new URL("../../tests/dados/contrato/administracao.json", import.meta.url), "utf8"));
  for (const v of contrato) {
    const erro = await rpc(v.metodo, v.params).then(() => null, (e) => e.message);
    if (erro && RECUSAS.test(erro.slice(v.metodo.length + 2))) falhar(`${v.metodo} ${JSON.stringify(v.params)} → ${erro}`);
  }
  const versao = (await rpc("atualizacao.estado")).versao_atual;
  const plataforma = (await rpc("atualizacao.estado")).plataforma;
  const atual = fonte("atual", { versao, pacotes: { [plataforma]: pacote } });
  const nova = fonte("nova", { versao: "1.5.0", data: "2026-03-02", notas: "Correcções", pacotes: { [plataforma]: pacote } });
  const outroSistema = fonte("outro", { versao: "1.5.0", pacotes: { "sistema-desconhecido": pacote } });
  const perfil = (await rpc("perfis.guardar", { descricao: "Gestão de contas", nivel: 2, permissoes: ["sistema.utilizadores"] })).codigo;
  await rpc("utilizadores.guardar", { nome: "Consulta", login: "consulta", perfil, senha: "consulta123", mudar_senha: false });
  await rpc("auth.logout");
  await entrarComoAdmin(pagina);

  passo("utilizadores: novo utilizador pelo teclado, com o PIN filtrado");
  await ir("/utilizadores");
  await pagina.getByRole("tab", { name: "Utilizadores", selected: true }).waitFor();
  await pagina.getByText(/^\d+ activos? · \d+ no total$/).waitFor();
  await pagina.getByRole("button", { name: "Novo utilizador" }).click();
  let dialogo = pagina.getByRole("dialog", { name: "Novo utilizador" });
  await pagina.waitForFunction(() => document.activeElement?.id === "ut-nome", null, { timeout: 5000 });
  await pagina.keyboard.type("Ana Silva");
  await dialogo.getByLabel("Utilizador (para entrar)").fill("ana");
  await dialogo.getByLabel("Senha", { exact: true }).fill("inicial1");
  await dialogo.getByLabel("PIN", { exact: true }).pressSequentially("12a-4");
  if ((await dialogo.getByLabel("PIN", { exact: true }).inputValue()) !== "12-4") falhar("o PIN não ficou 12-4");
  await dialogo.getByLabel("PIN", { exact: true }).fill("");
  await dialogo.getByLabel("PIN", { exact: true }).pressSequentially("5678");
  await captura("utilizador-novo");
  await dialogo.getByLabel("PIN", { exact: true }).press("Enter");
  await toast("Utilizador guardado.");
  await dialogo.waitFor({ state: "detached" });
  const ana = Number(sql("SELECT id FROM utilizadores WHERE login = 'ana'"));
  await semRolarDeLado(pagina, "utilizadores");
  await captura("utilizadores");

  passo("perfis: o do Administrador só se vê");
  await pagina.getByRole("tab", { name: "Perfis e permissões" }).click();
  await pagina.getByRole("button", { name: "Ver permissões" }).click();
  dialogo = pagina.getByRole("dialog", { name: /^Perfil / });
  await dialogo.getByText("O Administrador tem sempre todas as permissões, incluindo as dos módulos que vierem a ser acrescentados.").waitFor();
  if (await dialogo.getByRole("button", { name: "Guardar" }).count()) falhar("o perfil ADMIN tem Guardar");
  await captura("perfil-admin");
  await pagina.keyboard.press("Escape");
  await dialogo.waitFor({ state: "detached" });

  passo("segurança: a política gravada vale na entrada seguinte");
  await pagina.getByRole("tab", { name: "Segurança" }).click();
  await pagina.getByLabel("Comprimento mínimo da senha").fill("8");
  await captura("seguranca");
  await pagina.getByLabel("Comprimento mínimo da senha").press("Enter");
  await toast("Política de segurança guardada.");

  passo("redefinir senha: senha provisória que obriga a mudar");
  await pagina.getByRole("tab", { name: "Utilizadores" }).click();
  await pagina.locator('[data-utilizador="ana"]').getByRole("button", { name: "Redefinir senha" }).dblclick();
  dialogo = pagina.getByRole("dialog", { name: "Senha provisória" });
  await dialogo.getByText("Entregue esta senha a ana. Só é mostrada agora; o utilizador tem de a mudar ao entrar.").waitFor();
  const provisoria = (await dialogo.locator("[data-senha]").textContent()).trim();
  await captura("senha-provisoria");
  await dialogo.getByRole("button", { name: "Feito" }).click();
  if (chamadas.filter((c) => c.metodo === "utilizadores.redefinirSenha").length !== 1) falhar("o duplo clique redefiniu duas vezes");
  await pagina.locator('[data-utilizador="ana"]').getByText("Senha provisória").waitFor();

  passo("auditoria: aberta numa ficha começa em 2000-01-01; 5 000 linhas");
  sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
       INSERT INTO auditoria (acao, detalhe, entidade, registo_id, utilizador_id, origem) SELECT 'CONFIG', 'carga ' || i, 'artigos', i, 1, 'local' FROM n`);
  await ir(`/utilizadores?vista=auditoria&entidade=utilizadores&registo=${ana}`);
  await pagina.getByRole("tab", { name: "Auditoria", selected: true }).waitFor();
  if ((await pagina.locator("#au-de").inputValue()) !== "01/01/2000") falhar(`início: ${await pagina.locator("#au-de").inputValue()}`);
  await pagina.getByText(`Histórico de`).first().waitFor();
  // Rows put in from outside are never sealed: the banner names the first of them.
  const primeiraDeFora = Number(sql("SELECT min(id) FROM auditoria WHERE detalhe = 'carga 1'"));
  await pagina.getByText(new RegExp(`^O registo de auditoria foi mexido fora do Mercalo\\. Linha n\\.º ${primeiraDeFora}\\b.*não foi escrita pelo Mercalo`)).waitFor();
  await pagina.getByRole("button", { name: "Ver todas as fichas" }).click();
  await pagina.locator("[data-contagem]").getByText(/^\d+ registos?$/).waitFor();
  const t0 = Date.now();
  await pagina.locator("#au-ficha").selectOption("");
  await pagina.locator("[data-contagem]").getByText(/^5000 registos · mostram-se/).waitFor();
  const tLista = Date.now() - t0;
  const t1 = Date.now();
  await pagina.locator("#au-texto").fill("carga 4999");
  await pagina.locator("[data-contagem]").getByText(/^1 registo$/).waitFor();
  const tFiltro = Date.now() - t1;
  console.log(`auditoria com 5 000 linhas: lista em ${tLista} ms, filtro em ${tFiltro} ms (inclui os 300 ms de espera da pesquisa)`);
  await pagina.locator("#au-texto").fill("");
  await pagina.locator("[data-contagem]").getByText(/^5000 registos · mostram-se/).waitFor();
  await captura("auditoria", false);

  passo("auditoria: uma linha mexida por fora do Mercalo");
  // A row the program sealed, before the ones put in from outside.
  const mexida = Number(sql(`SELECT max(id) FROM auditoria WHERE selo IS NOT NULL AND id < ${primeiraDeFora}`));
  sql(`DROP TRIGGER auditoria_nao_se_altera; UPDATE auditoria SET detalhe = 'mexida' WHERE id = ${mexida};`);
  await pagina.getByRole("button", { name: "Verificar integridade" }).click();
  await pagina.getByText(new RegExp(`^O registo de auditoria foi mexido fora do Mercalo\\. Linha n\\.º ${mexida}\\b`)).waitFor();
  await captura("auditoria-mexida", false);

  passo("acessos");
  await pagina.getByRole("tab", { name: "Registo de acessos" }).click();
  await pagina.getByText(/^\d+ registos?/).first().waitFor();
  await captura("acessos");
  await semRolarDeLado(pagina, "acessos");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  for (const vista of ["utilizadores", "auditoria"]) {
    await ir(`/utilizadores?vista=${vista}`);
    await pagina.getByRole("tab", { selected: true }).waitFor();
    await semRolarDeLado(pagina, `${vista} a 1024 px`);
  }
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("a senha provisória obriga a mudar, com o mínimo da política");
  await rpc("auth.logout");
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await entrarComo(pagina, "ana", provisoria);
  await pagina.getByText("Pelo menos 8 caracteres").waitFor();
  await pagina.fill("#ms-atual", provisoria);
  await pagina.fill("#ms-nova", "curta1");
  await pagina.fill("#ms-conf", "curta1");
  await pagina.getByRole("button", { name: "Guardar e entrar" }).click();
  await pagina.locator(".campo-msg.erro, [role=alert]").filter({ hasText: /8/ }).first().waitFor();
  await pagina.fill("#ms-nova", "comprida1");
  await pagina.fill("#ms-conf", "comprida1");
  await pagina.getByRole("button", { name: "Guardar e entrar" }).click();
  await toast("Senha alterada. Bem-vindo!");

  await rpc("auth.logout");
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await entrarComoAdmin(pagina);

  passo("API: o servidor só desta máquina, com a porta vazia gravada como 7800");
  await ir("/integracoes");
  await pagina.getByRole("heading", { name: "API e Integrações" }).waitFor();
  await pagina.getByLabel("Ligar a API de integração").check();
  await pagina.getByLabel("Porta", { exact: true }).fill("");
  await pagina.getByLabel(/^Só desta máquina/).check();
  await pagina.getByRole("button", { name: "Guardar", exact: true }).click();
  await toast("API ligada.");
  await pagina.getByText("a servir na porta 7800").waitFor();
  const enderecoApi = (await pagina.locator("[data-endereco]").textContent()).trim();
  if (enderecoApi !== "http://127.0.0.1:7800/api/v1") falhar(`endereço da API: ${enderecoApi}`);
  if (sql("SELECT valor FROM config WHERE chave = 'api.porta'") !== "7800") falhar("a porta vazia não ficou 7800");

  passo("API: uma chave com uma permissão que o utilizador não tem");
  await pagina.getByRole("button", { name: "Nova chave" }).first().click();
  dialogo = pagina.getByRole("dialog", { name: "Nova chave de API" });
  await pagina.waitForFunction(() => document.activeElement?.id === "ch-nome", null, { timeout: 5000 });
  await pagina.keyboard.type("Verificador");
  await dialogo.getByLabel("Age em nome de").selectOption({ label: "Consulta (consulta)" });
  await dialogo.getByRole("button", { name: "Verificador de preços" }).click();
  const marcadas = await dialogo.locator('input[name="permissao"]:checked').evaluateAll((l) => l.map((i) => i.value));
  if (marcadas.join() !== "api.artigos") falhar(`o modelo Verificador de preços deixou ${marcadas.join(", ")}`);
  await dialogo.getByLabel("Exportar o SAF-T").check();
  await dialogo.getByText("Consulta não tem uma das permissões escolhidas: a chave também não as terá.").waitFor();
  await dialogo.getByRole("button", { name: "Criar chave" }).dblclick();
  const segredoDialogo = pagina.getByRole("dialog", { name: "Chave «Verificador»" });
  const segredo = (await segredoDialogo.locator("[data-segredo]").textContent()).trim();
  if (sql("SELECT count(*) FROM api_chaves WHERE nome = 'Verificador'") !== "1") falhar("o duplo clique criou mais de uma chave");
  await segredoDialogo.getByRole("button", { name: "Já guardei a chave" }).click();
  await pagina.locator('[data-chave="Verificador"]').getByText("1 sem efeito").waitFor();

  passo("API: o exemplo «Confirmar a chave» com o segredo; recusado depois de revogar");
  const exemplo = (await pagina.locator('[data-exemplo="Confirmar a chave"]').textContent()).trim();
  const confirmar = () => fetch(exemplo.split(" ").pop(), { headers: { Authorization: `Bearer ${segredo}` } }).then((r) => r.status);
  if (!exemplo.includes("Bearer mc_…") || (await confirmar()) !== 200) falhar(`a API não aceitou a chave nova (${exemplo})`);
  await pagina.locator('[data-chave="Verificador"]').getByRole("button", { name: "Revogar" }).click();
  await pagina.getByRole("dialog", { name: "Revogar a chave?" }).getByRole("button", { name: "Revogar" }).click();
  await toast("A chave «Verificador» foi revogada.");
  if ((await confirmar()) !== 401) falhar("a API aceitou a chave revogada");

  passo("API: aviso automático com teste a um recetor local");
  await pagina.getByRole("button", { name: "Novo aviso" }).click();
  dialogo = pagina.getByRole("dialog", { name: "Novo aviso automático" });
  await dialogo.getByLabel("Nome", { exact: true }).fill("Loja online");
  await dialogo.getByLabel("Endereço que recebe os avisos").fill(`http://127.0.0.1:${recetor.address().port}/avisos`);
  await dialogo.getByRole("button", { name: "Criar aviso" }).click();
  await pagina.getByRole("dialog", { name: "Segredo do aviso «Loja online»" }).locator(".btn", { hasText: "Fechar" }).click();
  await pagina.locator('[data-webhook="Loja online"]').getByRole("button", { name: "Testar" }).click();
  await toast("Loja online: o sistema recebeu o teste (HTTP 200).");
  if (!avisos.length) falhar("o recetor não recebeu o teste");
  await semRolarDeLado(pagina, "integracoes");
  await captura("integracoes");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  await semRolarDeLado(pagina, "integracoes a 1024 px");
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("importar: um ficheiro incompleto não se simula nem importa");
  const incompleto = exportacao("DORUNA-exportacao-20261130-0900.doruna", false);
  await ir("/importar");
  await pagina.getByRole("heading", { name: "Importar dados do DORUNA" }).waitFor();
  await pagina.getByText("DORUNA-exportacao-20261130-0900.doruna").waitFor();
  await pagina.getByLabel("Caminho do ficheiro").fill(incompleto);
  await pagina.getByRole("button", { name: "Analisar ficheiro" }).click();
  await pagina.getByText(/o ficheiro está incompleto \(a exportação não terminou\)/).waitFor();
  for (const b of ["Simular", "Importar dados"])
    if (!(await pagina.getByRole("button", { name: b, exact: true }).isDisabled())) falhar(`${b} activo com um ficheiro incompleto`);

  passo("importar: o ficheiro completo é encontrado, analisado, simulado e importado depois da cópia");
  exportacao("DORUNA-exportacao-20261201-1000.doruna", true);
  await pagina.getByRole("button", { name: "Procurar" }).click();
  await pagina.getByLabel(/^DORUNA-exportacao-20261201-1000\.doruna/).check();
  await pagina.getByRole("button", { name: "Analisar ficheiro" }).click();
  await pagina.getByRole("heading", { name: "2. Tabelas encontradas" }).waitFor();
  await pagina.getByRole("cell", { name: "tbUsuario" }).waitFor();
  await pagina.getByRole("button", { name: "Simular", exact: true }).click();
  await toast("Simulação concluída: nada foi gravado.");
  await pagina.getByText(/^Simulação — nada foi gravado · /).waitFor();
  if (sql("SELECT count(*) FROM utilizadores WHERE login = 'caixa1'") !== "0") falhar("a simulação gravou");
  await pagina.getByRole("button", { name: "Importar dados" }).click();
  await pagina.getByRole("dialog", { name: "Confirmar importação" }).getByRole("button", { name: "Importar" }).dblclick();
  await toast("Cópia de segurança feita antes da importação.");
  await toast("Importação concluída.");
  await pagina.locator("[data-senhas]").getByRole("cell", { name: "caixa1" }).waitFor();
  if (sql("SELECT count(*) FROM utilizadores WHERE login = 'caixa1'") !== "1") falhar("o utilizador importado não ficou");
  if (chamadas.filter((c) => c.metodo === "importar.executarFicheiro" && !c.params.opcoes.simular).length !== 1) falhar("o duplo clique importou duas vezes");
  await semRolarDeLado(pagina, "importar");
  await captura("importar");

  passo("importar: o ExportarDORUNA guardado com as suas quebras de linha e marcas de ordem");
  await pagina.getByRole("button", { name: "Guardar o ExportarDORUNA" }).click();
  await toast("ExportarDORUNA guardado");
  const gravado = (nome) => readFileSync(join(transferencias, nome));
  const nomesDoruna = ["ExportarDORUNA.ps1", "ExportarDORUNA.bat", "ExportarDORUNA-LEIA-ME.txt"];
  await esperar(() => nomesDoruna.every((n) => existsSync(join(transferencias, n))), "o ExportarDORUNA não chegou às transferências");
  const bom = (b) => b.subarray(0, 3).equals(Buffer.from([0xef, 0xbb, 0xbf]));
  const soCrLf = (b) => !/(^|[^\r])\n/.test(b.toString("utf8"));
  if (!bom(gravado("ExportarDORUNA.ps1"))) falhar("ExportarDORUNA.ps1 sem BOM");
  if (bom(gravado("ExportarDORUNA.bat")) || !soCrLf(gravado("ExportarDORUNA.bat"))) falhar("ExportarDORUNA.bat: BOM ou LF");
  if (!bom(gravado("ExportarDORUNA-LEIA-ME.txt")) || !soCrLf(gravado("ExportarDORUNA-LEIA-ME.txt"))) falhar("LEIA-ME: sem BOM ou com LF");

  passo("botões que gravam: ocupados enquanto a chamada corre, sem segunda chamada por outro toque ou Enter");
  const importarDados = pagina.getByRole("button", { name: "Importar dados" });
  const gravacoes = [
    {
      metodo: "importar.executarFicheiro", linhas: "SELECT count(*) FROM importacoes",
      abrir: async () => ({ botao: importarDados }),
      premir: async () => {
        await importarDados.click();
        await pagina.getByRole("dialog", { name: "Confirmar importação" }).getByRole("button", { name: "Importar" }).click();
      },
      aviso: "Importação concluída.",
    },
    {
      metodo: "api.chaveCriar", linhas: "SELECT count(*) FROM api_chaves WHERE nome = 'Balcão'",
      abrir: async () => {
        await ir("/integracoes");
        await pagina.getByRole("button", { name: "Nova chave" }).first().click();
        const d = pagina.getByRole("dialog", { name: "Nova chave de API" });
        await d.getByLabel("Nome", { exact: true }).fill("Balcão");
        return { botao: d.getByRole("button", { name: "Criar chave" }), campo: d.getByLabel("Nome", { exact: true }) };
      },
      feito: () => pagina.getByRole("dialog", { name: "Chave «Balcão»" }).getByRole("button", { name: "Já guardei a chave" }).click(),
    },
    {
      metodo: "utilizadores.guardar", linhas: "SELECT count(*) FROM utilizadores WHERE login = 'rui'",
      abrir: async () => {
        await ir("/utilizadores");
        await pagina.getByRole("button", { name: "Novo utilizador" }).click();
        const d = pagina.getByRole("dialog", { name: "Novo utilizador" });
        await d.getByLabel("Nome", { exact: true }).fill("Rui Costa");
        await d.getByLabel("Utilizador (para entrar)").fill("rui");
        await d.getByLabel("Senha", { exact: true }).fill("inicial12");
        return { botao: d.getByRole("button", { name: "Guardar" }), campo: d.getByLabel("Utilizador (para entrar)") };
      },
      aviso: "Utilizador guardado.",
    },
  ];
  for (const g of gravacoes) {
    const { botao, campo } = await g.abrir();
    // The import step before left its own "Importação concluída." on screen.
    if (g.aviso) await semAviso(pagina, g.aviso);
    const linhasAntes = Number(sql(g.linhas));
    const chamadasAntes = chamadas.filter((c) => c.metodo === g.metodo).length;
    const h = await segurarChamada(pagina, g.metodo);
    await (g.premir ? g.premir() : botao.click());
    await h.chegou;
    if (!(await botao.isDisabled()) || (await botao.getAttribute("aria-busy")) !== "true") falhar(`${g.metodo}: o botão não está ocupado`);
    await botao.click({ force: true });
    if (campo) await campo.press("Enter");
    await h.soltar();
    await (g.aviso ? toast(g.aviso) : g.feito());
    const feitas = chamadas.filter((c) => c.metodo === g.metodo).length - chamadasAntes;
    if (feitas !== 1) falhar(`${g.metodo}: ${feitas} chamadas para um toque`);
    if (Number(sql(g.linhas)) !== linhasAntes + 1) falhar(`${g.metodo}: ${sql(g.linhas)} linhas, antes ${linhasAntes}`);
  }

  passo("sobre: a aplicação e os dados");
  await ir("/sobre");
  await pagina.getByRole("heading", { name: "Sobre o Mercalo" }).waitFor();
  await pagina.getByText(new RegExp(`^SQLite .* actualizações de estrutura aplicadas$`)).waitFor();
  await pagina.getByText(/^0 artigos · \d+ entidades? · 0 documentos · \d+ utilizador(es)?$/).waitFor();
  await pagina.getByText(versao, { exact: true }).first().waitFor();
  await semRolarDeLado(pagina, "sobre");
  await captura("sobre");

  const cartao = pagina.locator(".cartao", { has: pagina.getByRole("heading", { name: "Actualizações" }) });
  const origem = cartao.getByLabel("Origem (endereço ou pasta partilhada na rede)");
  const gravarOrigem = async (pasta) => {
    await semAviso(pagina, "Origem das actualizações gravada.");
    await origem.fill(pasta);
    await cartao.getByRole("button", { name: "Gravar origem" }).click();
    await toast("Origem das actualizações gravada.");
  };
  const verificar = cartao.getByRole("button", { name: "Verificar atualização" });

  passo("actualizações: nada de novo");
  await gravarOrigem(atual);
  await verificar.click();
  await toast(`Já tem a versão mais recente (${versao}).`);

  passo("actualizações: sem chave não se descarrega nem instala");
  await gravarOrigem(nova);
  await cartao.getByText("Sem chave não se descarrega nem instala nenhum pacote", { exact: false }).waitFor();
  await verificar.click();
  await cartao.getByText("Para descarregar a versão 1.5.0, grave primeiro a chave pública de assinatura.").waitFor();
  if (await cartao.getByRole("button", { name: /^(Descarregar|Instalar)/ }).count()) falhar("sem chave o cartão oferece descarregar ou instalar");
  if (await cartao.getByText("SHA-256").count()) falhar("sem chave o cartão fia-se no SHA-256 do manifesto");
  const recusa = await rpc("atualizacao.descarregar").then(() => null, (e) => e.message);
  if (!recusa?.includes("Indique primeiro a chave pública")) falhar(`descarregar sem chave: ${recusa}`);

  passo("actualizações: com a chave, o pacote assinado descarrega-se e confere");
  await cartao.getByLabel("Chave pública de assinatura").fill(CHAVE);
  await gravarOrigem(nova);
  await cartao.getByText("Configurada: só se instalam pacotes assinados com esta chave.").waitFor();
  await verificar.click();
  const descarregar = cartao.getByRole("button", { name: "Descarregar 1.5.0" });
  await descarregar.dblclick();
  await pagina.locator(".toast").getByText(/^Versão 1\.5\.0 descarregada e conferida\./).first().waitFor();
  await cartao.getByRole("button", { name: "Instalar 1.5.0" }).waitFor();
  if (chamadas.filter((c) => c.metodo === "atualizacao.descarregar").length !== 1) falhar("o duplo clique descarregou duas vezes");
  await captura("actualizacoes");

  passo("actualizações: sem pacote para este sistema");
  await gravarOrigem(outroSistema);
  await pagina.reload();
  await verificar.click();
  await cartao.getByText("A versão 1.5.0 não tem pacote para este sistema.").waitFor();
  if (!(await cartao.getByRole("button", { name: "Descarregar 1.5.0" }).isDisabled())) falhar("Descarregar activo sem pacote");

  passo("manual e atalhos");
  await pagina.getByRole("button", { name: "Manual e atalhos" }).click();
  await pagina.getByRole("heading", { name: "Manual e Atalhos" }).waitFor();
  await pagina.getByRole("heading", { name: "Atalhos do POS" }).waitFor();
  await pagina.locator(".sobre").getByRole("link", { name: "Importar dados do DORUNA" }).waitFor();
  await semRolarDeLado(pagina, "manual");
  await captura("manual");
  await pagina.setViewportSize({ width: 1024, height: 680 });
  await semRolarDeLado(pagina, "manual a 1024 px");
  await ir("/sobre");
  await semRolarDeLado(pagina, "sobre a 1024 px");
  await pagina.setViewportSize({ width: 1366, height: 768 });

  passo("pelo browser da rede local, a nota em vez do cartão das actualizações");
  const CHAVE_REDE = "chave-da-loja-administracao";
  const { estado: rede } = await rpc("rede.guardar", { modo: "servidor", porta: 0, servidor: "", chave: CHAVE_REDE, web: true });
  if (!rede.servidor_activo) falhar("o servidor da rede local não abriu");
  const contextoRede = await contextoDaRede(browser);
  const aparelho = await contextoRede.newPage();
  aparelho.on("pageerror", (e) => console.error("erro na página (rede):", e.message));
  await aparelho.goto(`http://127.0.0.1:${rede.servidor_activo}/`);
  await emparelhar(aparelho, CHAVE_REDE, "1");
  await aparelho.locator("#login").waitFor();
  await entrarComoAdmin(aparelho);
  await aparelho.evaluate(() => (location.hash = "#/sobre"));
  // The facts come from the server, so once they show the page has drawn everything it will draw.
  await aparelho.getByText(/^0 artigos · \d+ entidades? · 0 documentos · \d+ utilizador(es)?$/).waitFor();
  const cartaoRede = aparelho.locator(".cartao", { has: aparelho.getByRole("heading", { name: "Actualizações" }) });
  await cartaoRede.getByText("No browser, o Mercalo é sempre o do servidor da loja: as actualizações instalam-se no computador servidor "
    + "(Sobre → Actualizações, lá) e este aparelho recebe-as ao recarregar a página.", { exact: true }).waitFor();
  // The same administrator, with a newer version at the source, is offered these in the window.
  const oferecidos = await aparelho.getByRole("button", { name: /Procurar actualizações|Verificar atualização|Descarregar|Instalar|Gravar origem/ }).allTextContents();
  if (oferecidos.length) falhar(`o browser da rede oferece ${oferecidos.join(", ")}`);
  if (await cartaoRede.locator("input, textarea, button").count()) falhar("o cartão do browser da rede tem campos ou botões");
  await semRolarDeLado(aparelho, "sobre pelo browser da rede");
  await aparelho.screenshot({ path: join(artefactos, "administracao-sobre-rede.png"), fullPage: true });
  await contextoRede.close();

  passo("sem sistema.auditoria só há Utilizadores, Perfis e permissões e Segurança");
  await rpc("auth.logout");
  await carregarDeNovo(pagina, `${base}/#token=${token}`);
  await entrarComo(pagina, "consulta", "consulta123");
  await ir("/utilizadores?vista=auditoria");
  await pagina.getByRole("tab", { name: "Utilizadores", selected: true }).waitFor();
  const abas = await pagina.getByRole("tab").allTextContents();
  if (abas.join("|") !== "Utilizadores|Perfis e permissões|Segurança") falhar(`abas sem sistema.auditoria: ${abas.join(", ")}`);

  passo("sem sistema.atualizacoes só se verifica");
  await ir("/sobre");
  await verificar.click();
  await cartao.getByText("A versão 1.5.0 não tem pacote para este sistema.").waitFor();
  const botoes = await cartao.getByRole("button").allTextContents();
  if (botoes.join("|") !== "Verificar atualização") falhar(`botões sem a permissão: ${botoes.join(", ")}`);
  if (!(await origem.getAttribute("readonly") !== null)) falhar("a origem é editável sem a permissão");

  passo("cada chamada que estes ecrãs fizeram é conhecida do despachante");
  const destaArea = /^(utilizadores|perfis|seguranca|acessos|auditoria|api|importar|sistema|atualizacao)\./;
  for (const c of chamadas) if (destaArea.test(c.metodo) && c.erro && RECUSAS.test(c.erro)) falhar(`${c.metodo} ${JSON.stringify(c.params)} → ${c.erro}`);
  console.log(`ok: ${chamadas.length} chamadas`);
} catch (e) {
  await relatarFalha(e, pagina, "administracao-falha.png");
} finally {
  recetor.close();
  try {
    browserSql.close();
  } catch {
    /* never bound */
  }
  await terminar(browser, processo, dados);
  rmSync(raiz, { recursive: true, force: true });
}
