// The body of an async function that the window runs once its page has loaded
// (MERCALO_JANELA_TESTE_JS). It drives the page as a user would.
// On a new installation: the first-run wizard, a refused sign-in and a right
// one, every section of the menu and every entry in it, the till with its
// opening cash, then the program's restart from the page. After the restart: sign-in again, the
// "Gestão de Stock" section, the till, files dropped on the import screen. Bursts of concurrent calls test the
// window's bridge under load. Steps are written to the console as
// "PERCURSO ..." lines; the value is the second run's summary, and the window
// closes with calls in flight.
const pausa = (ms) => new Promise((r) => setTimeout(r, ms));
const registar = (m) => console.log("PERCURSO " + m);
async function esperar(teste, oque, limite = 30000) {
  const inicio = performance.now();
  for (;;) {
    const v = teste();
    if (v) return v;
    if (performance.now() - inicio > limite) {
      const avisos = [...document.querySelectorAll(".toast")].map((t) => t.textContent.trim());
      throw new Error(`há ${limite} ms à espera de ${oque} (avisos: ${avisos.join(" | ") || "nenhum"})`);
    }
    await pausa(20);
  }
}
const comTexto = (seletor, texto) =>
  [...document.querySelectorAll(seletor)].find((e) => e.textContent.trim() === texto);
const clicar = async (seletor, texto) => (await esperar(() => comTexto(seletor, texto), texto)).click();
const definirValor = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
async function preencher(id, valor) {
  const campo = await esperar(() => document.getElementById(id), "#" + id);
  definirValor.call(campo, valor);
  campo.dispatchEvent(new Event("input", { bubbles: true }));
}

// Every call through the bridge is counted: one that never answers is a hung window.
// The sign-in call's own time is kept apart from the page's.
let pendentes = 0;
let chamadas = 0;
let auth_login_ms = null;
const invocar = window.mercalo.invocar.bind(window.mercalo);
window.mercalo.invocar = (cmd, args) => {
  pendentes++;
  chamadas++;
  const inicio = performance.now();
  return invocar(cmd, args).finally(() => {
    pendentes--;
    if (args && args.method === "auth.login") auth_login_ms = Math.round(performance.now() - inicio);
  });
};
async function assentar(oque) {
  await pausa(150);
  await esperar(() => pendentes === 0, "as respostas de " + oque);
}

const menu = () => document.querySelector('nav[aria-label="Menu"]');
async function entrar() {
  await preencher("login", "admin");
  await preencher("senha", "admin123");
  const inicio = performance.now();
  await clicar("button", "Entrar");
  await esperar(menu, "o menu depois de Entrar");
  return Math.round(performance.now() - inicio);
}
async function abrirSeccao(titulo) {
  // From the dashboard, which belongs to no section (a screen reopens its own).
  location.hash = "#/";
  await assentar("o painel");
  const cabeca = () => menu().querySelector(`button.menu-seccao-cab[title="${titulo}"]`);
  if (cabeca().getAttribute("aria-expanded") !== "true") cabeca().click();
  const entradas = await esperar(() => cabeca().parentElement.querySelector(".menu-entradas"), "a secção " + titulo);
  return [...entradas.querySelectorAll("a.menu-item")].map((a) => [a.getAttribute("href"), a.querySelector("span").textContent]);
}
async function abrirCaixa() {
  location.hash = "#/pos";
  // The cash known, open (its badge) or closed (its opening dialog): the badge
  // says "Caixa fechado" also while the cash's state is asked.
  const aberto = () => document.querySelector(".pos-cab .distintivo")?.textContent.startsWith("Caixa aberto");
  await esperar(() => document.getElementById("pos-fundo") || aberto(), "o caixa aberto ou a abertura do caixa");
  if (document.getElementById("pos-fundo")) {
    await preencher("pos-fundo", "5000,00");
    await pausa(100);
    await clicar("button", "Abrir caixa");
    await esperar(() => !document.getElementById("pos-fundo") && aberto(), "o caixa aberto");
  }
  await assentar("o caixa");
}

const fase = await esperar(
  () => (document.getElementById("login") ? "entrada" : comTexto("h1, h2", "Bem-vindo ao Mercalo") ? "assistente" : null),
  "a primeira página",
);

if (fase === "assistente") {
  await clicar("button", "Seguinte");
  await preencher("as-nome", "Loja Teste, Lda");
  await preencher("as-nif", "5417038461");
  await preencher("as-senha", "admin123");
  await preencher("as-confirmar", "admin123");
  await clicar("button", "Seguinte");
  await clicar("button", "Concluir e começar");
  await esperar(() => document.getElementById("login"), "o formulário de entrada");
  // A refused call shows the back-end's sentence as it is.
  await preencher("login", "admin");
  await preencher("senha", "errada99");
  await clicar("button", "Entrar");
  const recusa = (await esperar(() => document.querySelector(".caixa-erro"), "a recusa da senha errada")).textContent;
  if (!recusa.startsWith("Utilizador ou senha incorrectos.")) throw new Error("recusa mostrada: " + recusa);
  const ms = await entrar();
  await assentar("a entrada");
  registar("entrou em " + ms + " ms (auth.login: " + auth_login_ms + " ms)");

  // Bursts of calls at once, as a busy screen makes them: every one answered.
  for (let rajada = 0; rajada < 3; rajada++) {
    const pedidos = Array.from({ length: 300 }, (_, i) =>
      window.mercalo.invocar("rpc", { method: i % 2 ? "tabelas" : "empresa.obter", params: null }),
    );
    const respostas = await Promise.allSettled(pedidos);
    const certas = respostas.filter((r) => r.status === "fulfilled" && r.value && typeof r.value === "object").length;
    if (certas !== pedidos.length) throw new Error(`rajada ${rajada}: ${certas} de ${pedidos.length} respostas`);
  }
  registar("3 rajadas de 300 chamadas respondidas");

  const titulos = [...menu().querySelectorAll("button.menu-seccao-cab")].map((b) => b.title);
  let vistas = 0;
  for (const titulo of titulos) {
    for (const [endereco, rotulo] of await abrirSeccao(titulo)) {
      location.hash = endereco;
      await esperar(() => location.hash === endereco, rotulo);
      await assentar(titulo + " › " + rotulo);
      vistas++;
    }
    registar("secção " + titulo + " aberta");
  }
  await abrirCaixa();
  registar(`${titulos.length} secções, ${vistas} entradas, caixa aberto, ${chamadas} chamadas respondidas; a reiniciar`);
  invocar("reiniciar", {});
  await pausa(60000);
  return "o programa não reiniciou";
}

const ms = await entrar();
await assentar("a entrada");
await abrirSeccao("Gestão de Stock");
await assentar("a secção Gestão de Stock");
await abrirCaixa();
// Files dropped on the window, handed over as the window's drop hands them: the
// import screen refuses a file that is not an export and takes the first local
// export, its extension in capitals.
location.hash = "#/importar";
const caminho = await esperar(() => document.getElementById("im-caminho"), "o caminho do ficheiro a importar");
await assentar("a importação");
const antes = caminho.value;
await invocar("teste.largar", { enderecos: ["file:///tmp/notas.txt"] });
await esperar(() => comTexto(".toast span", "Arraste um ficheiro .doruna criado pelo ExportarDORUNA."), "a recusa do ficheiro largado");
if (document.getElementById("im-caminho").value !== antes) throw new Error("o ficheiro recusado mudou o caminho");
await invocar("teste.largar", {
  enderecos: ["https://exemplo.ao/remoto.doruna", "file:///tmp/notas.txt", "file:///tmp/pen%20loja/EXPORT.DORUNA", "file:///tmp/outro.doruna"],
});
await esperar(() => document.getElementById("im-caminho").value === "/tmp/pen loja/EXPORT.DORUNA", "o ficheiro largado escolhido");
registar("ficheiro largado escolhido: " + document.getElementById("im-caminho").value);
const resumo = JSON.stringify({ depois_do_reinicio: "entrou", entrar_ms: ms, auth_login_ms, chamadas: chamadas > 0, pendentes });
// The window closes with these calls still running or queued: the process
// must still end cleanly.
for (let i = 0; i < 200; i++) invocar("rpc", { method: "tabelas", params: null }).catch(() => {});
return resumo;
