// @vitest-environment happy-dom
// Printed layouts: copies, cancelled documents, due dates, settlements,
// purchases, credit notes, the certification line and the QR block.
import { render } from "preact";
import { describe, expect, it } from "vitest";
import { ligacaoAgt, nomeVia, PaginaA4, PaginaTalao } from "../src/impressao/layouts";
import { totalRodape } from "../src/ecras/documentos/Documentos";
import { contado } from "../src/ecras/caixa/Caixa";
import { numero } from "../src/util/formatos";

const base = (doc: any = {}, extra: any = {}) => ({
  documento: {
    numero_doc: "FT A2026/7", tipo_desc: "Factura", tipo_codigo: "FT", classe: "VENDA", grupo: "VENDAS", estado: "N",
    data_emissao: "2026-03-07", data_hora: "2026-03-07T10:15:00", data_vencimento: "2026-03-07", entidade_nome: "Consumidor Final",
    entidade_nif: "999999999", total_bruto: 100_000, total_desconto: 0, total_iva: 14_000, total: 114_000, utilizador: "Ana", ...doc,
  },
  empresa: { nome: "Loja", nif: "5417038461" },
  linhas: [{ descricao: "Arroz", quantidade: 1, preco_unitario: 100_000, desconto_pct: 0, taxa_iva_pct: 14, total: 114_000, valor_liquido: 100_000 }],
  ...extra,
});
const texto = (vnode: any) => {
  const el = document.createElement("div");
  render(vnode, el);
  return el.textContent ?? "";
};

describe("impressão", () => {
  it("copy names", () => {
    expect([1, 2, 3, 4, 5].map((n) => nomeVia(n))).toEqual(["Original", "Duplicado", "Triplicado", "Quadruplicado", "Cópia 5"]);
    expect(nomeVia(2, true)).toBe("2.ª Via — Duplicado");
  });

  it("receipt width: no label on the original, cancelled mark, no due date when it equals the issue date", () => {
    const t = texto(<PaginaTalao doc={base({ estado: "A" })} via="Original" />);
    expect(t).toContain("*** DOCUMENTO ANULADO ***");
    expect(t).not.toContain("Original");
    expect(t).not.toContain("Vencimento");
    expect(t).toContain("NIF : Consumidor Final");
    expect(texto(<PaginaTalao doc={base()} via="Duplicado" />)).toContain("Duplicado");
    expect(texto(<PaginaTalao doc={base({ classe: "PROFORMA", data_vencimento: "2026-04-07" })} via="Original" />)).toContain("Válido até");
    expect(texto(<PaginaTalao doc={base()} via="2.ª Via — Original" />)).toContain("2.ª via em conformidade com o original");
  });

  it("A4: label always shown, cancelled text, purchase heads, credit note signatures", () => {
    const a = texto(<PaginaA4 doc={base({ estado: "A" })} via="Original" />);
    expect(a).toContain("Original");
    expect(a).toContain("DOCUMENTO ANULADO");
    const compra = texto(<PaginaA4 doc={base({ grupo: "COMPRAS", classe: "COMPRA" }, { empresa: { nome: "L", bancos: [{ banco: "BAI", iban: "AO06" }] } })} via="Original" />);
    expect(compra).toContain("N/ Nº Contrib.");
    expect(compra).toContain("Fornecedor");
    expect(compra).toContain("V/ Documento");
    expect(compra).not.toContain("Coordenadas bancárias");
    expect(texto(<PaginaA4 doc={base({ tipo_codigo: "NC" }, { opcoes: { assinaturas: false } })} via="Original" />)).toContain("Assinatura do cliente");
  });

  it("A4 settlement: settled documents, Liquidado (AOA), amount in words even when off", () => {
    const r = texto(
      <PaginaA4 doc={base({ classe: "RECIBO", tipo_codigo: "RC", total: 40_000 }, { opcoes: { valor_extenso: false }, liquidacoes: [{ numero_doc: "FT A2026/1", data_emissao: "2026-03-01", total: 100_000, valor: 40_000 }] })} via="Original" />,
    );
    expect(r).toContain("Doc. de Referência");
    expect(r).toContain("Liquidado");
    expect(r).toContain("(AOA)");
    expect(r).not.toContain("Resumo de imposto");
    expect(r).toMatch(/São: Quatrocentos kwanzas/i);
  });

  it("a dollar invoice: the dollars under USD and the kwanza total beside them, on the ticket and the A4 page", () => {
    const totais = (vnode: any, seletor: string) => {
      const el = document.createElement("div");
      render(vnode, el);
      return [...el.querySelectorAll(seletor)].map((e) => [...e.children].map((c) => c.textContent).join(" | "));
    };
    const usd = base({ tipo_codigo: "FT", moeda: "USD", cambio: 920, total_moeda: 107_000, total: 98_440_000 });
    const kz = numero(984_400, 2, 2), dolares = numero(1_070, 2, 2);
    const talao = totais(<PaginaTalao doc={usd} via="Original" />, ".totais-talao .duas").filter((l) => l.startsWith("Total ("));
    expect(talao).toEqual([`Total (USD) | ${dolares}`, `Total (AOA) | ${kz}`]);
    const a4 = totais(<PaginaA4 doc={usd} via="Original" />, ".a4-total");
    expect(a4).toEqual([`Total do documento(USD) | ${dolares}`, `Total do documento(AOA) | ${kz}`]);
    // A document in kwanzas, or in a currency without its own total, shows one total, in kwanzas.
    for (const doc of [base({ total: 98_440_000 }), base({ moeda: "USD", total: 98_440_000, total_moeda: null })]) {
      expect(totais(<PaginaA4 doc={doc} via="Original" />, ".a4-total")).toEqual([`Total do documento(AOA) | ${kz}`]);
      expect(totais(<PaginaTalao doc={doc} via="Original" />, ".totais-talao .duas").filter((l) => l.startsWith("Total ("))).toEqual([`Total (AOA) | ${kz}`]);
    }
  });

  it("certification line: the AGT form once, a number from before the check as it always printed", () => {
    const casos: [string | undefined, string][] = [
      ["123/AGT/2026", "AbCd-Processado por programa válido n.º 123/AGT/2026"],
      ["123", "AbCd-Processado por programa válido n.º 123/AGT"],
      [undefined, "AbCd-Processado por programa válido n.º (por certificar)"],
    ];
    for (const [certificado, linha] of casos) {
      const doc = base({ hash_controlo: "AbCd" }, { empresa: { nome: "Loja", nif: "5417038461", certificado } });
      for (const pagina of [<PaginaTalao doc={doc} via="Original" />, <PaginaA4 doc={doc} via="Original" />]) {
        const t = texto(pagina);
        expect(t).toContain(linha);
        expect(t).not.toContain(`${linha}/AGT`);
      }
    }
  });

  it("the QR block appears only with fe and links with %20", () => {
    expect(ligacaoAgt("5417038461", "FR FR2026/1")).toBe(
      "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=5417038461&document=FR%20FR2026/1",
    );
    const el = document.createElement("div");
    render(<PaginaTalao doc={base({}, { fe: { nif: "5417038461", estado: "VALIDO" } })} via="Original" />, el);
    expect(el.querySelector('[aria-label="QR code da AGT"]')).not.toBeNull();
    expect(el.textContent).toContain("Documento validado pela AGT (facturação electrónica)");
    render(<PaginaTalao doc={base()} via="Original" />, el);
    expect(el.querySelector('[aria-label="QR code da AGT"]')).toBeNull();
  });

  it("list footer: an NC of 100 and an FT of 500 make 400; a cancelled FT does not count", () => {
    const docs = [
      { tipo_codigo: "FT", classe: "VENDA", estado: "N", total: 50_000 },
      { tipo_codigo: "NC", classe: "VENDA", estado: "N", total: 10_000 },
      { tipo_codigo: "FT", classe: "VENDA", estado: "A", total: 70_000 },
    ];
    expect(totalRodape(docs, "VENDAS", "")).toBe(40_000);
  });

  it("cash count: 3 notes of 1000 and 4 coins of 5 make 3 020,00", () => {
    expect(contado({ 1000: "3", 5: "4" })).toBe(302_000);
  });
});
