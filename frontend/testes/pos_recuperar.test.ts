// Taking up the open sales kept in the browser: a sale whose key already
// issued a document is shown as that document, never taken up as pending.
// The answers are the dispatcher's: documentos.porChave gives
// { id, numero_doc, total } or null, artigos.porIds the article rows.
import { describe, expect, it } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";
import { recuperarVendas } from "../src/pos/recuperar";
import { type Artigo, chaveCarrinho, chavePagamento, chaveVendas, type PagamentoGuardado, type VendaGuardada } from "../src/pos/venda";
import { Memoria } from "./memoria";

const arroz: Artigo = { id: 1, descricao: "Arroz 1kg", referencia: "ARZ", tipo: "P", taxa_pct: 14, preco1: 100_000, pvp1: 114_000 };
const guardada = (chave: string | undefined, quantidade: number): VendaGuardada => ({
  linhas: [{ artigo_id: 1, quantidade, preco: 100_000, pvp: 114_000, desconto: 0, descricao: null, lote: null, manual: false }],
  cliente: null, desc_global: null, origem: null, nome: "", cupao: null, ...(chave ? { chave } : {}),
});
const FR1 = { id: 7, numero_doc: "FR 2026/1", total: 342_000 };

function servidor(emitidas: Record<string, typeof FR1>) {
  const chamadas: Chamada[] = [];
  const enviar = async (c: Chamada) => {
    chamadas.push(c);
    const p = c.params as any;
    if (c.metodo === "documentos.porChave") return emitidas[p.chave] ?? null;
    if (c.metodo === "artigos.porIds") return [arroz].filter((a) => p.ids.includes(a.id));
    throw new Error(`chamada inesperada: ${c.metodo}`);
  };
  return { enviar, chamadas };
}

describe("recuperar as vendas guardadas", () => {
  it("the sale in progress that was issued is shown as its document, not restored, and forgotten", async () => {
    const armaz = new Memoria();
    armaz.setItem(chaveCarrinho(1), JSON.stringify(guardada("k-emitida", 3)));
    armaz.setItem(chaveVendas(1, "ana"), JSON.stringify({ abertas: [guardada("k-aberta", 2), guardada("k-outra", 1), null], atual: 2 }));
    const s = servidor({ "k-emitida": FR1, "k-outra": { id: 8, numero_doc: "FR 2026/2", total: 114_000 } });

    const r = (await recuperarVendas(armaz, 1, "ana", s.enviar))!;
    expect(r.viva).toBeNull();
    expect(r.emitida).toEqual(FR1);
    expect(r.emitidas.map((d) => d.numero_doc).sort()).toEqual(["FR 2026/1", "FR 2026/2"]);
    // The pending sale stays, with its own key; the issued one is gone.
    expect(r.abertas.atual).toBe(1);
    expect(r.abertas.abertas.map((v) => v && [v.chave, v.linhas[0].quantidade])).toEqual([["k-aberta", 2], null]);
    expect(r.esperam).toBe(1);
    expect(armaz.getItem(chaveCarrinho(1))).toBeNull();
    expect(JSON.parse(armaz.getItem(chaveVendas(1, "ana"))!).abertas.map((g: VendaGuardada | null) => g?.chave ?? null)).toEqual(["k-aberta", null]);
    expect(s.chamadas.filter((c) => c.metodo === "documentos.porChave").map((c) => (c.params as any).chave).sort()).toEqual(["k-aberta", "k-emitida", "k-outra"]);
  });

  it("a sale whose key issued nothing is restored with its key; one kept without a key is restored as before", async () => {
    for (const chave of ["k-nova", undefined]) {
      const armaz = new Memoria();
      const texto = JSON.stringify(guardada(chave, 3));
      armaz.setItem(chaveCarrinho(1), texto);
      const s = servidor({ "k-emitida": FR1 });
      const r = (await recuperarVendas(armaz, 1, "ana", s.enviar))!;
      expect(r.emitida).toBeNull();
      expect(r.emitidas).toEqual([]);
      expect(r.viva?.linhas.map((l) => [l.artigo.id, l.quantidade])).toEqual([[1, 3]]);
      if (chave) expect(r.viva?.chave).toBe(chave);
      expect(armaz.getItem(chaveCarrinho(1))).toBe(texto);
      expect(s.chamadas.map((c) => c.metodo)).toEqual(chave ? ["documentos.porChave", "artigos.porIds"] : ["artigos.porIds"]);
    }
  });

  // [case, the kept cart's key (none: no cart), keys that issued a document, whether the payment comes back]
  const PAGAMENTOS: [string, string | null, Record<string, typeof FR1>, boolean][] = [
    ["the payment of the sale in progress comes back with it", "k-viva", {}, true],
    ["the payment of a sale issued meanwhile is forgotten", "k-viva", { "k-viva": FR1 }, false],
    ["the payment of another sale is forgotten", "k-outra", {}, false],
    ["the payment with no cart kept is forgotten", null, {}, false],
  ];
  it.each(PAGAMENTOS)("%s", async (_, carrinho, emitidas, volta) => {
    const armaz = new Memoria();
    if (carrinho) armaz.setItem(chaveCarrinho(1), JSON.stringify(guardada(carrinho, 3)));
    const pagamento: PagamentoGuardado = { chave: "k-viva", tipo: "FR", campos: { NU: "2000", CC: "1420" }, usados: ["NU", "CC"], moeda: {} };
    armaz.setItem(chavePagamento(1), JSON.stringify(pagamento));
    const r = await recuperarVendas(armaz, 1, "ana", servidor(emitidas).enviar);
    expect(r?.pagamento ?? null).toEqual(volta ? pagamento : null);
    expect(armaz.getItem(chavePagamento(1))).toBe(volta ? JSON.stringify(pagamento) : null);
  });

  it("nothing kept: no call", async () => {
    const s = servidor({});
    expect(await recuperarVendas(new Memoria(), 1, "ana", s.enviar)).toBeNull();
    expect(s.chamadas).toEqual([]);
  });
});
