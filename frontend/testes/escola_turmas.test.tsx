// @vitest-environment happy-dom
// A class saved with a blank fee comes back with propina 0: the enrolment
// shows "propina do artigo" (billing takes the fee article's price), never
// "0,00 Kz/mês", and the class dialog shows the field blank.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async () => null),
}));
const { DialogoMatricula, DialogoTurma } = await import("../src/ecras/escola/Dialogos");
const { dinheiro } = await import("../src/util/formatos");

const raiz = usarRaiz();
// As escola.anos and escola.turmas answer.
const ano = { id: 1, designacao: "2026", inicio: "2026-02", fim: "2026-11", corrente: 1, alunos: 0 };
const turmas = [
  { id: 1, ano_lectivo_id: 1, classe: "1.ª classe", turma: "A", propina: 0, ativo: 1, alunos: 0 },
  { id: 2, ano_lectivo_id: 1, classe: "2.ª classe", turma: "A", propina: 1_500_000, ativo: 1, alunos: 0 },
];

it("propina em branco: «propina do artigo» na matrícula e campo vazio na turma", () => {
  render(<DialogoMatricula ano={ano} turmas={turmas} fechar={() => {}} />, raiz());
  expect([...raiz().querySelectorAll<HTMLOptionElement>("#mat-turma option")].map((o) => o.textContent!.split(" — ")[1]))
    .toEqual(["propina do artigo", `${dinheiro(1_500_000)}/mês`]);
  render(<DialogoTurma turma={turmas[0]} ano={ano} fechar={() => {}} />, raiz());
  expect(raiz().querySelector<HTMLInputElement>("#turma-propina")!.value).toBe("");
});
