// @vitest-environment happy-dom
// The certification tab's findings, from the dispatcher's real answers
// (tests/dados/respostas): each kind found with its one advice, and the
// administrator's acknowledgement, after which the dashboard's danger row is gone.
import { render } from "preact";
import { beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const pedidos: { metodo: string; params: any }[] = [];
/** The check answers with one finding (a trigger planted) instead of two. */
let umAchado = false;
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "agt.info") return { chave_publica: "", certificado: null, versao_chave: 1, chave_origem: "IMPORTADA" };
    if (metodo === "agt.verificarIntegridade" && umAchado) return respostaReal("agt.verificarIntegridade.um");
    return respostaReal(metodo);
  }),
}));
vi.mock("../src/estado/consultas", async (original) => ({
  ...(await original<typeof import("../src/estado/consultas")>()),
  invalidar: vi.fn(),
}));

const { default: AbaCertificacao, ResultadoIntegridade } = await import("../src/ecras/configuracoes/Certificacao");
const { invalidar } = await import("../src/estado/consultas");
const { setSessao } = await import("../src/estado/sessao");
const { linhasDeAtencao } = await import("../src/ecras/painel/atencao");

const raizDoTeste = usarRaiz();
const verificacao = respostaReal("agt.verificarIntegridade");
const botao = (raiz: HTMLElement, texto: string) => [...raiz.querySelectorAll("button")].find((b) => b.textContent === texto);

/** The tab drawn and its check run, as the signed-in user. */
async function verificarNaAba(): Promise<HTMLElement> {
  const raiz = raizDoTeste();
  render(<AbaCertificacao />, raiz);
  await esperarQue(() => !!botao(raiz, "Verificar agora"));
  botao(raiz, "Verificar agora")!.click();
  await esperarQue(() => !!raiz.querySelector(".registados"));
  return raiz;
}

beforeEach(() => {
  pedidos.length = 0;
  umAchado = false;
  vi.mocked(invalidar).mockClear();
});

it("each kind found shows its sentence and its one advice; the summary gives none", () => {
  const raiz = raizDoTeste();
  render(<ResultadoIntegridade r={verificacao} />, raiz);
  const caixas = [...raiz.querySelectorAll(".achado")];
  expect(caixas.map((c) => c.getAttribute("data-tipo"))).toEqual(["OBJETO_ALHEIO", "TABELA_ALHEIA"]);
  for (const [i, a] of verificacao.achados.entries()) {
    expect(caixas[i].querySelector("strong")!.textContent).toBe(a.frase);
    expect(raiz.textContent!.split(a.conselho).length - 1).toBe(1);
  }
  expect(raiz.querySelector(".caixa-erro")!.textContent).not.toContain(verificacao.achados[0].conselho);
  expect(raiz.textContent).not.toContain("restaure uma cópia de segurança anterior");
  expect(raiz.textContent).not.toContain("(s)");
});

it("each finding's sentence is written once: the summary box counts the documents and leads to the findings", () => {
  const raiz = raizDoTeste();
  render(<ResultadoIntegridade r={verificacao} />, raiz);
  for (const a of verificacao.achados) expect(raiz.textContent!.split(a.frase).length - 1).toBe(1);
  expect(raiz.querySelector(".caixa-erro")!.textContent).toContain("0 documentos verificados. A verificação encontrou:");
});

it("with one finding the words agree: the dashboard shows it, and stops showing it", async () => {
  umAchado = true;
  setSessao({ id: 1, nome: "Administrador", perfil: "ADMIN", permissoes: ["sistema.certificacao"] });
  const raiz = await verificarNaAba();
  const um = respostaReal("agt.verificarIntegridade.um");
  expect(um.achados.length).toBe(1);
  expect(raiz.textContent!.split(um.achados[0].frase).length - 1).toBe(1);
  expect(raiz.querySelector(".caixa-erro")!.textContent).toContain("0 documentos verificados. A verificação encontrou:");
  const registados = raiz.querySelector(".registados")!.textContent!;
  expect(registados).toContain("1 achado registado ainda não reconhecido: o painel mostra-o até um administrador");
  expect(registados).not.toContain("mostra-os");
  botao(raiz, "Tomei conhecimento")!.click();
  await esperarQue(() => !!raiz.querySelector("[role=dialog]"));
  const dialogo = raiz.querySelector<HTMLElement>("[role=dialog]")!.textContent!;
  expect(dialogo).toContain("tomou conhecimento de 1 achado.");
  expect(dialogo).toContain("O painel deixa de o mostrar até aparecer um achado novo; esta verificação continua a listá-lo.");
  expect(dialogo).not.toContain("os mostrar");
});

it("an administrator acknowledges what the check showed, after a confirmation; the dashboard is asked again", async () => {
  setSessao({ id: 1, nome: "Administrador", perfil: "ADMIN", permissoes: ["sistema.certificacao"] });
  const raiz = await verificarNaAba();
  expect(raiz.querySelector(".registados")!.textContent).toContain("2 achados registados ainda não reconhecidos");
  botao(raiz, "Tomei conhecimento")!.click();
  await esperarQue(() => !!raiz.querySelector("[role=dialog]"));
  const dialogo = raiz.querySelector<HTMLElement>("[role=dialog]")!;
  expect(dialogo.textContent).toContain("tomou conhecimento de 2 achados");
  expect(pedidos.some((p) => p.metodo === "agt.reconhecerAchados")).toBe(false);
  botao(dialogo, "Tomei conhecimento")!.click();
  await esperarQue(() => !raiz.querySelector("[role=dialog]"));
  expect(pedidos.filter((p) => p.metodo === "agt.reconhecerAchados").map((p) => p.params)).toEqual([{ ate: verificacao.registados.ultimo }]);
  expect(invalidar).toHaveBeenCalledWith(["dashboard"]);
  expect(botao(raiz, "Tomei conhecimento")).toBeUndefined();
  expect(raiz.querySelector(".registados")!.textContent).toContain("tomou conhecimento em 07/03/2025 10:15");
  // The check's findings are still there.
  expect(raiz.querySelectorAll(".achado").length).toBe(2);
});

it("without the certification permission there is no acknowledgement", async () => {
  setSessao({ id: 2, nome: "Auditor", perfil: "AUDITOR", permissoes: ["sistema.auditoria"] });
  const raiz = await verificarNaAba();
  expect(raiz.querySelectorAll(".achado").length).toBe(2);
  expect(botao(raiz, "Tomei conhecimento")).toBeUndefined();
});

it("the dashboard's danger row is there before the acknowledgement and gone after it", () => {
  const perigo = (d: unknown) => linhasDeAtencao(d).filter((l) => l.rota === "/configuracoes?aba=agt");
  expect(perigo(respostaReal("dashboard.achados"))).toMatchObject([{ n: 2, tom: "perigo" }]);
  expect(perigo(respostaReal("dashboard.reconhecidos"))).toEqual([]);
});
