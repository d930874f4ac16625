// Every call the school and workshop screens build, with each optional-field
// variant, kept in tests/dados/contrato/escola_oficina.json for the back-end's replay.
import { expect, it } from "vitest";
import * as esc from "../src/chamadas/escola";
import * as of from "../src/chamadas/oficina";
import { conferirContrato } from "./contrato";

const amostras = () => [
  esc.anos(),
  esc.anoGuardar({ designacao: "2026/2027", inicio: "2026-09", fim: "2027-06", corrente: true }),
  esc.anoGuardar({ id: 1, designacao: "2026/2027", inicio: "2026-09", fim: "2027-07", corrente: false }),
  esc.turmas(),
  esc.turmas(1),
  esc.turmaGuardar({ ano_lectivo_id: 1, classe: "7.ª classe", turma: "A", propina: 1500000 }),
  esc.turmaGuardar({ id: 1, ano_lectivo_id: 1, classe: "7.ª classe", turma: "B", ativo: false }),
  esc.turmaApagar(99),
  esc.propinas(),
  esc.propinas(1, 1),
  esc.propinas(1, undefined, { q: "Ana", desde: 200, limite: 200 }),
  esc.matricular({ aluno: { nome: "Ana Kiala" }, turma_id: 1, desconto: 0, primeiro_mes: "2026-09" }),
  esc.matricular({ aluno: { nome: "Rui Kiala", nif: "004567890LA042", telefone: "923000000" }, turma_id: 1, desconto: 100, primeiro_mes: "2026-10" }),
  esc.matricular({ entidade_id: 1, turma_id: 1, desconto: 12.5, primeiro_mes: "2026-09" }),
  esc.mudarTurma(1, 1),
  esc.matriculaAnular(1),
  esc.devedores(),
  esc.devedores(1),
  esc.avencasEmitir([1, 2]),
  of.viaturas(),
  of.viaturas("LD-12"),
  of.viaturaGuardar({ marca: "Toyota", km: 0, ativo: true }),
  of.viaturaGuardar({
    id: 1, entidade_id: 1, matricula: "LD-12-34-AB", marca: "Toyota", modelo: "Hilux", cor: "Branco", ano: 2019, chassi: "VIN1",
    motor: "2.4 D-4D", combustivel: "Gasóleo", categoria: "Ligeiro de mercadorias", km: 120000, observacoes: "Pneus novos", ativo: false,
  }),
  of.sugestoes(),
  of.ordens(),
  of.ordens("OS", "ABERTA"),
  of.ordem(1),
  of.ordemGuardar({ viatura_id: 1, estado: "ABERTA", linhas: [] }),
  of.ordemGuardar({
    id: 1, viatura_id: 1, entidade_id: 1, km_entrada: 1000, km_saida: 1010, referencia: "Apólice 9", avaria: "Trava mal", diagnostico: "Pastilhas",
    tecnico: "Zé", estado: "EM_CURSO", observacoes: "Urgente",
    linhas: [{ artigo_id: 1, descricao: "Pastilhas", quantidade: 2, mecanico: "Zé" }, { descricao: "Limpeza", quantidade: 0 }],
  }),
  of.ordemEstado(1, "CONCLUIDA"),
];

it("as chamadas da escola e da oficina são as que os testes do servidor enviam", () => {
  conferirContrato("escola_oficina", amostras());
  expect(of.ordemGuardar({ viatura_id: 1, linhas: [{ descricao: "x" }] }).params).toEqual({ viatura_id: 1, linhas: [{ descricao: "x" }] });
});
