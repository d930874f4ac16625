// @vitest-environment happy-dom
// The school's long lists: the fee grid asks the server for one page of rows
// (the search runs there) and draws it with the whole list's count and totals;
// the debtors list prints every pupil of every class, built in slices while
// the print button shows its progress.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

const pedidos: { metodo: string; params: any }[] = [];
const respostas: Record<string, (params: any) => unknown> = {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    return respostas[metodo]?.(params) ?? null;
  }),
}));
const { default: Escola } = await import("../src/ecras/escola/Escola");
const { limparConsultas } = await import("../src/estado/consultas");
const { dinheiro } = await import("../src/util/formatos");

const raiz = usarRaiz();
const ALUNOS = 1_234;
// As escola.anos, escola.turmas and a page of escola.propinas answer (rows of matriculas with their cells).
const ano = { id: 1, designacao: "2026/2027", inicio: "2026-09-01", fim: "2027-06-01", corrente: 1, alunos: ALUNOS };
const turmas = [7, 8, 9].map((c) => ({ id: c, ano_lectivo_id: 1, classe: `${c}.ª classe`, turma: "A", propina: 1_500_000, ativo: 1, alunos: 0 }));
const meses = ["2026-09", "2026-10", "2026-11", "2026-12", "2027-01", "2027-02", "2027-03", "2027-04", "2027-05", "2027-06"];
const nome = (i: number) => `Aluno ${String(i).padStart(4, "0")}`;
const linha = (i: number) => ({
  matricula_id: i, entidade_id: 100 + i, avenca_id: 500 + i, desconto: 0, estado: "ACTIVA", nome: nome(i), nif: null, telefone: "923000000",
  turma_id: 7 + (i % 3), turma: `${7 + (i % 3)}.ª classe A`, proxima: "2026-10-01", propina_activa: 1, valor_mes: 1_500_000,
  celulas: meses.map((mes, k) => (k === 0
    ? { documento_id: 900 + i, estado: "DIVIDA", mes, numero_doc: `FT P/${i}`, pendente: 1_500_000, total: 1_500_000 }
    : { estado: "FUTURO", mes, total: 1_500_000 })),
  divida_desde: "2026-09", em_divida: 1_500_000, meses_em_divida: 1, pago: 0, por_facturar: 0,
});

let impressoes = 0;
beforeEach(() => {
  pedidos.length = 0;
  impressoes = 0;
  limparConsultas();
  respostas["escola.anos"] = () => [ano];
  respostas["escola.turmas"] = () => turmas;
  respostas["empresa.obter"] = () => ({ nome: "Colégio Kiala", nif: "5000000000" });
  vi.stubGlobal("print", () => void impressoes++);
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.getElementById("print-area")?.remove();
});

it("the fee grid asks for its first page and draws it with the whole list's count and totals; a search goes to the server", async () => {
  respostas["escola.propinas"] = (p) => {
    const achados = Array.from({ length: ALUNOS }, (_, i) => i + 1).filter((i) => !p.q || nome(i).toLowerCase().includes(p.q.toLowerCase()));
    return {
      alunos: ALUNOS, ano_lectivo_id: 1, avencas_por_facturar: [], meses,
      linhas: achados.slice(p.desde ?? 0, p.limite ? (p.desde ?? 0) + p.limite : undefined).map(linha),
      total_linhas: achados.length, totais: { em_divida: ALUNOS * 1_500_000, meses_por_facturar: 0, pago: 0 },
    };
  };
  render(<Escola consulta="" />, raiz());
  await esperarQue(() => raiz().querySelectorAll("tr[data-aluno]").length > 0);
  const grelha = pedidos.filter((p) => p.metodo === "escola.propinas");
  expect(grelha.map((p) => p.params)).toEqual([{ ano_lectivo_id: 1, desde: 0, limite: 200 }]);
  // Of the 200 come, only the rows near the view are in the page.
  expect(raiz().querySelectorAll("tr[data-aluno]").length).toBeLessThan(100);
  expect(raiz().querySelector(".tabela-mais")!.textContent).toBe(`A mostrar 200 de ${ALUNOS}…`);
  expect(raiz().textContent).toContain(dinheiro(ALUNOS * 1_500_000));

  const procura = raiz().querySelector<HTMLInputElement>("input[type=search]")!;
  await act(() => {
    procura.value = "aluno 1233";
    procura.dispatchEvent(new Event("input"));
  });
  await esperarQue(() => raiz().querySelectorAll("tr[data-aluno]").length === 1);
  expect(raiz().querySelector("tr[data-aluno]")!.getAttribute("data-aluno")).toBe("Aluno 1233");
  expect(pedidos.filter((p) => p.metodo === "escola.propinas").at(-1)!.params).toEqual({ ano_lectivo_id: 1, q: "aluno 1233", desde: 0, limite: 200 });
  expect(raiz().querySelector(".tabela-mais")).toBeNull();
});

it("the debtors list draws the rows near the view and prints every pupil of every class, built in slices with its progress", async () => {
  // As escola.devedores answers: the classes with their debtors.
  const porTurma = turmas.map((t) => Array.from({ length: ALUNOS }, (_, i) => i + 1).filter((i) => 7 + (i % 3) === t.id));
  respostas["escola.devedores"] = () => ({
    ano_lectivo_id: 1, total: ALUNOS * 1_500_000,
    turmas: turmas.map((t, k) => ({
      turma_id: t.id, turma: `${t.classe} A`, total: porTurma[k].length * 1_500_000,
      alunos: porTurma[k].map((i) => ({ entidade_id: 100 + i, nome: i === 7 ? "Ana <Kiala> & Filhos" : nome(i), telefone: "923000000", meses: 1, desde: "2026-09", valor: 1_500_000 })),
    })),
  });
  render(<Escola consulta="vista=devedores" />, raiz());
  await esperarQue(() => !!raiz().querySelector(".escola-devedores"));
  const naPagina = () => raiz().querySelectorAll(".tabela-devedores tbody tr").length;
  expect(naPagina()).toBeLessThan(200);
  const botao = [...raiz().querySelectorAll("button")].find((b) => b.textContent === "Imprimir lista")!;
  await act(() => botao.click());
  await esperarQue(() => /^A preparar… \d+ %$/.test(botao.textContent!));
  await esperarQue(() => botao.textContent === "Imprimir lista");
  const impresso = document.getElementById("print-area")!;
  expect([...impresso.querySelectorAll("table")].map((t) => [t.querySelector("thead th")!.textContent, t.querySelectorAll("tbody tr").length]))
    .toEqual(turmas.map((t, k) => [`${t.classe} A · ${dinheiro(porTurma[k].length * 1_500_000)}`, porTurma[k].length]));
  expect(impresso.textContent).toContain(`Total em dívida: ${dinheiro(ALUNOS * 1_500_000)}`);
  // A row is printed as its text says, whatever characters the name has.
  const ana = [...impresso.querySelectorAll("tbody tr")].find((tr) => tr.textContent!.startsWith("Ana"))!;
  expect([...ana.cells].map((td) => td.textContent)).toEqual(["Ana <Kiala> & Filhos", "923000000", "1", dinheiro(1_500_000)]);
  await esperarQue(() => impressoes === 1);
  // The screen's list stays windowed while the printout is built apart.
  expect(naPagina()).toBeLessThan(200);
});
