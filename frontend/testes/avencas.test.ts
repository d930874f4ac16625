// Recurring contracts: the monthly revenue, a service line, the editor's request.
import { describe, expect, it } from "vitest";
import { linhaDeServico, pedidoAvenca, receitaMensal, rotuloEmitir } from "../src/ecras/avencas/avencas";

describe("avenças", () => {
  const r = (x: Record<string, unknown>) => ({ ativo: 1, terminada: 0, valor: 3_000_000, periodicidade: "TRIMESTRAL", ...x });
  it.each([
    ["um trimestral de 30 000,00 dá 10 000,00 por mês", [r({})], 1_000_000],
    ["terminada não conta", [r({}), r({ terminada: 1 })], 1_000_000],
    ["desactivada não conta", [r({ ativo: 0 })], 0],
    ["mensal, semestral e anual", [r({ periodicidade: "MENSAL", valor: 100 }), r({ periodicidade: "SEMESTRAL", valor: 600 }), r({ periodicidade: "ANUAL", valor: 1_200 })], 300],
    ["o cêntimo mais próximo", [r({ valor: 100 }), r({ valor: 100 })], 67],
  ])("%s", (_n, rows, esperado) => expect(receitaMensal(rows as any)).toBe(esperado));

  it("um artigo Limpeza entra como «Limpeza — {periodo}», quantidade 1, sem preço", () =>
    expect(linhaDeServico({ id: 4, descricao: "Limpeza", referencia: "LP" })).toMatchObject({ artigo_id: 4, descricao: "Limpeza — {periodo}", quantidade: "1", preco: "", desconto: "0" }));

  it("o pedido: quantidade 0 vale 1, vírgula decimal, preço vazio fica de fora, activa por omissão", () => {
    const p = pedidoAvenca({
      entidade: { id: 2 }, descricao: "Limpeza", periodicidade: "", proxima: "2026-03-01", fim: "", prazo: "", observacoes: "",
      linhas: [{ ...linhaDeServico({ id: 1, descricao: "Limpeza" }), quantidade: "0", preco: "1 500,50", desconto: "2,5" }, { ...linhaDeServico({ id: 2, descricao: "V" }), quantidade: "1,5", desconto: "x" }],
    });
    expect(p).toMatchObject({ periodicidade: "MENSAL", ativo: true });
    expect(p.linhas).toEqual([
      { artigo_id: 1, descricao: "Limpeza — {periodo}", quantidade: 1, preco: 150_050, desconto: 2.5 },
      { artigo_id: 2, descricao: "V — {periodo}", quantidade: 1.5, preco: undefined, desconto: 0 },
    ]);
  });

  it.each([[0, "Emitir 0 avenças"], [1, "Emitir 1 avença"], [3, "Emitir 3 avenças"]])("%i → %s", (n, t) => expect(rotuloEmitir(n)).toBe(t));
});
