// @vitest-environment happy-dom
// The stock recalculation shows an article whose stock is not the sum of its
// batches (the answer's "stock_lotes"), never "Sem diferenças" over it.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    // As stock.recalcular answers after a count set the stock of a batch article alone.
    if (metodo === "stock.recalcular")
      return {
        aplicado: false, saldos_corrigidos: 0, diferencas: [], lotes: [],
        stock_lotes: [{ artigo_id: 3, armazem_id: 1, referencia: "LEI1", descricao: "Leite UHT 1L", armazem: "Armazém 1", gravado: 1.0, calculado: 43.0 }],
      };
    return null;
  }),
}));
const { default: Recalculo } = await import("../src/ecras/catalogo/Recalculo");

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

it("stock diferente da soma dos lotes aparece, sem «Sem diferenças»", async () => {
  render(<Recalculo />, raiz());
  await esperar(() => !raiz().textContent!.includes("A analisar"));
  expect(raiz().textContent).not.toContain("Sem diferenças");
  const linha = raiz().querySelector("[role=alert] tbody tr")!;
  expect([...linha.querySelectorAll("td")].map((c) => c.textContent)).toEqual(["Leite UHT 1LLEI1", "Armazém 1", "1", "43", "42"]);
});
