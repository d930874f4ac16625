// Every call the customer, supplier, treasury and current-account screens
// build, with each optional-field variant, kept in tests/dados/contrato/entidades.json;
// the back-end's tests send each one to the real dispatcher.
// MERCALO_ESCREVER_CONTRATO=1 rewrites the file.
import { expect, it } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";
import { conferirContrato } from "./contrato";
import * as en from "../src/chamadas/entidades";
import * as tz from "../src/chamadas/tesouraria";

export const amostras = (): Chamada[] => [
  en.entidadesListar("C", "", false),
  en.entidadesListar("F", "maria", true),
  en.entidadesListar("C", "", false, 2000),
  en.entidadesPagina("C", "", false, 500),
  en.entidadesPagina("F", "maria", true, 2000, { ativo: 0, nome: "Maria", id: 7 }),
  en.entidadesObter(1),
  en.entidadesLote([2, 3], "activar"),
  en.entidadesLote([2], "desactivar"),
  en.entidadesEliminar(999),
  en.entidadesGuardar({ tipo: "C", nome: "Maria Kiala", nif: "", pais: "AO", nivel_preco: 1, desconto: 0, limite_credito: 0, retencao: "", vendedor_id: 0 }),
  en.entidadesGuardar({
    id: 999, tipo: "A", nome: "Kwanza Lda", nif: "5417038461", endereco: "Rua 1", localidade: "Luanda", provincia: "Luanda", pais: "AO",
    telefone: "923000000", telefone2: "924000000", email: "geral@kwanza.ao", observacoes: "Linha 1\nLinha 2", nivel_preco: 2, desconto: 2.5,
    limite_credito: 150000.4, retencao: "II", vendedor_id: 1, pessoa_contacto: "Ana", data_nascimento: "1990-03-05", sexo: "F",
    documento_identificacao: "004567890LA042", nacionalidade: "Angolana", profissao: "Gestora", estado: 0,
  }),
  en.contasPendentes("C"),
  en.contasPendentes("F", { entidade_id: 2 }),
  en.contasPendentes("C", { vencidos: true }),
  en.auxiliares(),
  en.vendedores(),
  tz.tesourariaContas(),
  tz.tesourariaCentros(),
  tz.tesourariaFluxo("2026-03-01", "2026-03-31"),
  tz.tesourariaFluxo("2026-03-01", "2026-03-31", 1),
  tz.resumoMensal("2026"),
  tz.porCentro("2026-03-01", "2026-03-31"),
  tz.tesourariaMovimento({ tipo: "ENTRADA", conta_id: 1, valor: 10000, descricao: "Reforço" }),
  tz.tesourariaMovimento({ tipo: "SAIDA", conta_id: 1, valor: 2500.5, descricao: "Água", centro_custo_id: 1, documento: "FT 12", data: "2026-03-05" }),
  tz.tesourariaTransferencia(1, 2, 5000, "Depósito"),
  tz.tesourariaTransferencia(1, 2, 5000, ""),
  tz.tesourariaAnular(999, "Engano no valor"),
  tz.contaGuardar({ descricao: "Caixa 2", tipo: "CAIXA", saldo_inicial: 0, ativo: true }),
  tz.contaGuardar({ id: 2, descricao: "BAI", tipo: "BANCO", banco: "BAI", agencia: "Sede", numero: "123", iban: "AO06004000000000000000000", saldo_inicial: 100000, ativo: false }),
  tz.centroGuardar({ descricao: "Limpeza", tipo: "DESPESA", ativo: true }),
  tz.centroGuardar({ id: 1, descricao: "Vendas avulsas", tipo: "RECEITA", ativo: false }),
  tz.contasExtrato(2),
  tz.contasExtrato(2, "COMPRAS"),
  tz.contasCreditos(2, "VENDAS"),
  tz.contasRegularizar(2, "VENDAS", "CREDITO", 100, "Acerto de arredondamentos"),
  tz.contasRegularizar(2, "COMPRAS", "DEBITO", 100, "Acerto de arredondamentos"),
  tz.contasDevolver(999, 100, 1),
  tz.contasDevolver(999, 100, 1, "Devolução NC 1"),
  tz.contasVencidos("C"),
  tz.contasVencidos("F", "2026-01-01", "2026-03-31"),
];

it("as chamadas construídas são as que os testes do servidor enviam", () => conferirContrato("entidades", amostras()));

it("nenhum campo opcional vai a null", () => {
  for (const c of amostras()) expect(Object.values((c.params ?? {}) as object), c.metodo).not.toContain(null);
});
