// Every call the human-resources screens build, with each optional-field
// variant, kept in tests/dados/contrato/rh.json; the back-end's tests send each
// one to the real dispatcher. MERCALO_ESCREVER_CONTRATO=1 rewrites the file.
import { expect, it } from "vitest";
import * as rh from "../src/chamadas/rh";
import type { Chamada } from "../src/chamadas/chamada";
import { conferirContrato } from "./contrato";
import { parametrosParaGuardar } from "../src/ecras/rh/configuracao";
import { fichaParaFormulario, fichaParaGuardar } from "../src/ecras/rh/funcionario";

const ficha = (extra: Record<string, unknown> = {}) => fichaParaGuardar({ ...fichaParaFormulario(null), nome: "Ana Kiala", ...extra });

export const amostras = (): Chamada[] => [
  rh.funcionarios(),
  rh.funcionarios("ana", true),
  rh.funcionario(1),
  rh.funcionarioGuardar(ficha({ salario_base: "150 000,00", sub_alimentacao: "20 000,00" })),
  rh.funcionarioGuardar(ficha({
    id: 1, numero: "7", sexo: "F", data_nascimento: "1990-05-01", departamento_id: "1", funcao_id: "", categoria_id: 2, conta_empresa_id: 1,
    independente: 1, honorario: "2 500,00", tipo_honorario: "HORA", local_trabalho: "Luanda", desconto_sindicato: 1.5, ativo: 0,
    departamento: "Vendas", criado_em: "2026-01-01", agregado: [{ nome: "Rui", parentesco: "Filho(a)", data_nascimento: "2010-02-03" }, { nome: " ", parentesco: "", data_nascimento: "" }],
  })),
  rh.tabelas(),
  rh.tabelaGuardar("departamentos", "Vendas"),
  rh.tabelaGuardar("funcoes", "Caixa"),
  rh.tabelaGuardar("categorias", "Técnico"),
  rh.agregados(),
  rh.contas(),
  rh.alteracoes(2026, 3),
  rh.alteracaoGuardar({ funcionario_id: 1, ano: 2026, mes: 3, rubrica: "006", quantidade: 2.5, valor: null, descricao: null }),
  rh.alteracaoGuardar({ funcionario_id: 1, ano: 2026, mes: 3, rubrica: "010", quantidade: null, valor: 1_500_000, descricao: "Prémio" }),
  rh.alteracaoEliminar(1),
  rh.adiantamento({ funcionario_id: 1, valor: 10_000_000, parcelas: 3, ano: 2026, mes: 3, conta_id: null, descricao: null }),
  rh.adiantamento({ funcionario_id: 1, valor: 5_000_000, parcelas: 0, ano: 2026, mes: 3, conta_id: 1, descricao: "Renda" }),
  rh.simular(2026, 3),
  rh.processar(2026, 3),
  rh.processamentos(),
  rh.recibos(1),
  rh.mapa(1),
  rh.pagar(1, 1),
  rh.anular(1, "Erro nas horas"),
  rh.ferias(2026),
  rh.feriasGuardar({ funcionario_id: 1, data_inicio: "2026-03-06", data_fim: "2026-03-09", dias: 2, estado: "MARCADA", observacoes: null }),
  rh.feriasGuardar({ id: 1, funcionario_id: 1, data_inicio: "2026-03-06", data_fim: "2026-03-09", dias: 3, estado: "GOZADA", observacoes: "Feriado" }),
  rh.configGuardar(parametrosParaGuardar({ inss_trabalhador: "" }), true,
    [{ de: 0, ate: 15_000_000, parcela_fixa: 0, taxa: 0, excesso: 0 }, { de: 15_000_001, ate: null, parcela_fixa: 1_250_000, taxa: 16, excesso: 15_000_000 }],
    [{ codigo: "002", incide_inss: false, incide_irt: true, isento_irt_ate: 3_000_000 }]),
  rh.honorarios(2026, 3),
  rh.honorarioProcessar({ funcionario_id: 1, ano: 2026, mes: 3, quantidade: 1, valor_base: 10_000_000, descricao: null }),
  rh.honorarioProcessar({ funcionario_id: 1, ano: 2026, mes: 3, quantidade: 7.5, valor_base: 250_000, descricao: "Serviço prestado" }),
  rh.honorarioPagar(1, 1),
  rh.honorarioAnular(1, "Valor errado"),
  rh.prestacoes(2026),
  rh.prestacaoGuardar({ id: null, funcionario_id: 1, tipo: "Maternidade", data_inicio: "2026-03-01", data_fim: "2026-05-31", liquido_mensal: 0, meses: 3, suspensao: true, observacoes: null }),
  rh.prestacaoGuardar({ id: 1, funcionario_id: 1, tipo: "Doença", data_inicio: "2026-03-01", data_fim: "2026-03-31", liquido_mensal: 5_000_000, meses: 0, suspensao: false, observacoes: "Baixa" }),
  rh.prestacaoEliminar(1),
  rh.comissoesTaxas(),
  rh.comissoesTaxaGuardar("VENDEDOR", 1, 12.5),
  rh.comissoesTaxaGuardar("FAMILIA", 1, null),
  rh.comissoesRelatorio("2026-03-01", "2026-03-15"),
  rh.comissoesLancar(2026, 3),
];

it("as chamadas construídas são as que os testes do servidor enviam", () => conferirContrato("rh", amostras()));

it("os cêntimos saem como inteiros", () => {
  const numeros: number[] = [];
  const juntar = (v: unknown, k = ""): void => {
    if (typeof v === "number" && /valor|salario|sub_|abono|honorario|liquido|parcela|excesso|isento|^de$|^ate$/.test(k)) numeros.push(v);
    else if (v && typeof v === "object") for (const [kk, vv] of Object.entries(v)) juntar(vv, Array.isArray(v) ? k : kk);
  };
  for (const c of amostras()) juntar(c.params);
  expect(numeros.length).toBeGreaterThan(20);
  for (const n of numeros) expect(Number.isInteger(n)).toBe(true);
});
