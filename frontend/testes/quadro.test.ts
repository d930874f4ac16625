import { describe, expect, it } from "vitest";
import {
  aceitaLargar, colunaDoDocumento, diasAntes, efeitoDeLargar, grupoDoQuadro, podeArrastar, prazoDoCartao,
} from "../src/ecras/documentos/quadro";
import { menuNovoDocumento } from "../src/shell/menu";

const HOJE = "2026-03-10";
const doc = (x: Record<string, unknown> = {}) => ({ id: 7, numero_doc: "PP PP2026/3", estado: "N", importado: 0, data_vencimento: "2026-03-20", ...x });
const todas = () => true;
const so = (...ps: string[]) => (p: string) => ps.includes(p);

describe("quadro: colunas e prazos", () => {
  it.each([
    [{ estado: "A", data_vencimento: "2026-01-01" }, "anulado"],
    [{ estado: "F", data_vencimento: "2026-01-01" }, "convertido"],
    [{ data_vencimento: "2026-03-09" }, "expirado"],
    [{ data_vencimento: "2026-03-10 00:00:00" }, "aberto"],
    [{ data_vencimento: null }, "aberto"],
  ])("%o vai para %s", (x, coluna) => expect(colunaDoDocumento(doc(x), HOJE)).toBe(coluna));

  it.each([
    ["2026-03-09", "Expirou há 1 dia", "perigo"],
    ["2026-02-28", "Expirou há 10 dias", "perigo"],
    ["2026-03-10", "Expira hoje", "destaque"],
    ["2026-03-11", "Válida mais 1 dia", "destaque"],
    ["2026-03-17", "Válida mais 7 dias", "destaque"],
    ["2026-03-18", "Válida mais 8 dias", "neutro"],
    // Across the change to summer time of other time zones the count stays whole.
    ["2026-04-09", "Válida mais 30 dias", "neutro"],
  ])("vencimento %s: %s (%s)", (venc, texto, tom) => expect(prazoDoCartao(doc({ data_vencimento: venc }), HOJE)).toEqual({ texto, tom }));

  it("sem data de vencimento não há distintivo de prazo", () => expect(prazoDoCartao(doc({ data_vencimento: "" }), HOJE)).toBeNull());

  it("grupo e período", () => {
    expect(grupoDoQuadro("COMPRAS")).toBe("COMPRAS");
    expect(grupoDoQuadro("STOCK")).toBe("VENDAS");
    expect(grupoDoQuadro(null)).toBe("VENDAS");
    expect(diasAntes(HOJE, 90)).toBe("2025-12-10");
    expect(diasAntes("2024-03-01", 1)).toBe("2024-02-29");
  });
});

describe("quadro: arrastar e largar", () => {
  // card, group, target, permissions → accepted
  it.each([
    ["aberto para convertido com vendas.fatura", doc(), "VENDAS", "convertido", so("vendas.fatura"), true],
    ["aberto para convertido sem vendas.fatura", doc(), "VENDAS", "convertido", so("compras.fatura", "documentos.anular"), false],
    ["compras para convertido com compras.fatura", doc(), "COMPRAS", "convertido", so("compras.fatura"), true],
    ["compras para convertido só com vendas.fatura", doc(), "COMPRAS", "convertido", so("vendas.fatura"), false],
    ["expirado para anulado com documentos.anular", doc({ data_vencimento: "2026-03-01" }), "VENDAS", "anulado", so("documentos.anular"), true],
    ["aberto para anulado sem documentos.anular", doc(), "VENDAS", "anulado", so("vendas.fatura"), false],
    ["importado não se arrasta", doc({ importado: 1 }), "VENDAS", "convertido", todas, false],
    ["convertido não se arrasta", doc({ estado: "F" }), "VENDAS", "anulado", todas, false],
    ["anulado não se arrasta", doc({ estado: "A" }), "VENDAS", "convertido", todas, false],
    ["aberto para expirado nunca", doc(), "VENDAS", "expirado", todas, false],
    ["expirado para aberto nunca", doc({ data_vencimento: "2026-03-01" }), "VENDAS", "aberto", todas, false],
  ] as const)("%s", (_, d, grupo, destino, tem, aceita) => expect(aceitaLargar(destino, d, grupo, HOJE, tem)).toBe(aceita));

  it("só os cartões em aberto ou expirados e não importados se arrastam", () => {
    expect(podeArrastar(doc(), HOJE)).toBe(true);
    expect(podeArrastar(doc({ data_vencimento: "2026-03-01" }), HOJE)).toBe(true);
    expect(podeArrastar(doc({ importado: "1" }), HOJE)).toBe(false);
  });

  it("largar em convertido abre a factura com a origem; um expirado avisa primeiro", () => {
    expect(efeitoDeLargar("convertido", doc(), "VENDAS", HOJE)).toEqual({ ir: "/documentos/novo/FT?origem=7", aviso: null });
    expect(efeitoDeLargar("convertido", doc({ data_vencimento: "2026-03-02" }), "COMPRAS", HOJE)).toEqual({
      ir: "/documentos/novo/FC?origem=7",
      aviso: "PP PP2026/3 expirou a 02/03/2026: confirme os preços antes de gravar.",
    });
    expect(efeitoDeLargar("anulado", doc(), "VENDAS", HOJE)).toEqual({ anular: 7 });
  });
});

describe("menu Novo documento da lista", () => {
  const s = { id: 1, permissoes: ["vendas.fatura", "vendas.proforma", "tesouraria.recibo", "compras.fatura", "stock.entrada"] };
  it("todos os grupos: vendas, compras e stock, só o que cria documentos e é permitido", () => {
    const m = menuNovoDocumento(s, "");
    expect(m.map((x) => x.titulo)).toEqual(["Vendas", "Compras", "Gestão de Stock"]);
    const vendas = m[0].entradas.map((e) => e.rota);
    expect(vendas).toContain("/documentos/novo/FT");
    expect(vendas).toContain("/recibos/novo");
    expect(vendas).toContain("/adiantamentos/novo");
    expect(vendas).not.toContain("/documentos/novo/FR"); // no vendas.fatura_recibo
    expect(vendas).not.toContain("/avencas");
    expect(vendas).not.toContain("/recibos/estorno");
    expect(m[1].entradas.map((e) => e.rota)).not.toContain("/pagamentos/novo"); // no tesouraria.pagamento
    expect(m[2].entradas.map((e) => e.rota)).toEqual(["/documentos/novo/ES"]);
  });
  it("com grupo, só a sua secção; sem permissões, nada", () => {
    expect(menuNovoDocumento(s, "COMPRAS").map((x) => x.titulo)).toEqual(["Compras"]);
    expect(menuNovoDocumento({ id: 2, permissoes: [] }, "")).toEqual([]);
  });
});
