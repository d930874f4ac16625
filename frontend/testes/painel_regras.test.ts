// @vitest-environment happy-dom
// The dashboard's and TV panel's rules: chart ticks and labels, the TV colour,
// weekday plurals, the attention rows, the ranking choice, alert texts and goals.
import { beforeEach, describe, expect, it } from "vitest";
import { geometria, marcasDoEixo, margemDoEixo, rotuloDoEixo, rotulosDoEixo } from "../src/ui/grafico_regras";
import { definirOcultos, montante, valoresOcultos } from "../src/ui/ocultar";
import { textoDoAlerta } from "../src/ecras/painel/alertas";
import { linhasDeAtencao } from "../src/ecras/painel/atencao";
import { diaNoPlural, trintaDias } from "../src/ecras/painel/datas";
import { lerEscolha, ordens, quantidadeDoRanking } from "../src/ecras/painel/ranking";
import { corDaPercentagem, estadoDaMeta, metasEmCentimos, projeccaoDaMeta, variacaoSemanal, variasLojas } from "../src/ecras/painel/tv_regras";

describe("gráfico de colunas", () => {
  it.each([
    [0, [0]],
    [-5, [0]],
    [1000, [0, 250, 500, 750, 1000]],
    [1234, [0, 500, 1000, 1500]],
    [7, [0, 2, 4, 6, 8]],
    [0.3, [0, 0.1, 0.2, 0.30000000000000004]],
  ])("o maior valor %s dá as marcas %j", (v, marcas) => {
    expect(marcasDoEixo(v)).toEqual(marcas);
  });
  it.each([
    [0, false, "0"],
    [950, false, "950"],
    [9999, false, "9\u00a0999"],
    [25_000, false, "25 mil"],
    [1_500_000, false, "1,5 M"],
    [0, true, "0"],
    [250, true, "•••"],
    [1_500_000, true, "•••"],
  ])("a marca %s (ocultos: %s) lê-se %s", (kz, oculto, texto) => {
    expect(rotuloDoEixo(kz, oculto)).toBe(texto);
  });
  it.each([
    // Sales of about 1,8 thousand million Kz: the whole axis in thousands of millions.
    [[0, 500_000_000, 1_000_000_000, 1_500_000_000, 2_000_000_000], ["0", "0,5 mil M", "1 mil M", "1,5 mil M", "2 mil M"]],
    [[0, 2_500_000, 5_000_000, 7_500_000], ["0", "2,5 M", "5 M", "7,5 M"]],
    [[0, 5_000, 10_000, 15_000], ["0", "5 mil", "10 mil", "15 mil"]],
  ])("as marcas %j lêem-se na unidade da maior: %j", (marcas, textos) => {
    expect(rotulosDoEixo(marcas, false)).toEqual(textos);
  });
  it("a margem do eixo cabe o rótulo mais comprido", () => {
    expect(margemDoEixo(["0", "950"])).toBe(48);
    const larga = margemDoEixo(rotulosDoEixo([0, 2_000_000_000], false));
    expect(larga).toBeGreaterThanOrEqual(8 + 6.5 * "2 mil M".length);
    expect(geometria(10, 600, larga).slot).toBeLessThan(geometria(10, 600).slot);
  });
  it("as barras ficam entre 2 e 24 pixels e há um rótulo a cada ceil(n / 8)", () => {
    expect(geometria(30, 1000)).toMatchObject({ barra: 24, cadaRotulo: 4 });
    expect(geometria(400, 200).barra).toBe(2);
  });
  it("os 30 dias acabam hoje, com 0 nos dias sem vendas", () => {
    const d = trintaDias([{ dia: "2026-03-05", total: 500 }, { dia: "2026-03-03", total: 200 }], new Date(2026, 2, 5, 10));
    expect(d).toHaveLength(30);
    expect(d[0]).toEqual({ chave: "04/02/2026", rotulo: "04/02", valor: 0 });
    expect(d.slice(-3).map((x) => x.valor)).toEqual([200, 0, 500]);
  });
});

describe("valores ocultos", () => {
  beforeEach(() => localStorage.clear());
  it("mostra seis pontos e Kz, e a marca do aparelho só existe quando ligada", () => {
    definirOcultos(true);
    expect(montante(123456)).toBe("••••••\u00a0Kz");
    expect(localStorage.getItem("mercalo-ocultar-valores")).toBe("1");
    definirOcultos(false);
    expect(montante(123456)).toBe("1\u00a0234,56 Kz");
    expect(localStorage.getItem("mercalo-ocultar-valores")).toBeNull();
  });
  it("outro separador que muda a marca muda esta página", () => {
    localStorage.setItem("mercalo-ocultar-valores", "1");
    window.dispatchEvent(new StorageEvent("storage", { key: "mercalo-ocultar-valores" }));
    expect(valoresOcultos.value).toBe(true);
  });
});

describe("painel de TV", () => {
  it.each([
    [45, 50, "verde"],
    [40, 50, "ambar"],
    [30, 50, "vermelho"],
    [null, 50, "cinza"],
    [100, 120, "verde"],
    [35, 50, "ambar"],
  ])("%s %% com e = %s é %s", (p, e, cor) => {
    expect(corDaPercentagem(p, e)).toBe(cor);
  });
  it.each([
    [100, 50, "Meta atingida"],
    [45, 50, "Em dia"],
    [44.9, 50, "Abaixo do ritmo"],
  ])("%s %% com e = %s: %s", (p, e, t) => expect(estadoDaMeta(p, e)).toBe(t));
  it("a projecção sem meta é «ao ritmo actual»; com meta, a percentagem por baixo", () => {
    expect(projeccaoDaMeta(500, 0).texto).toBe("ao ritmo actual");
    expect(projeccaoDaMeta(1999, 2000)).toEqual({ texto: "▼ 99 % da meta", atinge: false });
    expect(projeccaoDaMeta(2000, 2000)).toEqual({ texto: "▲ 100 % da meta", atinge: true });
  });
  it.each([
    [{ loja_unica: false, lojas: [{ id: 1 }] }, false],
    [{ loja_unica: false, lojas: [{ id: 1 }, { id: 2 }] }, true],
    [{ loja_unica: true, lojas: [{ id: 1 }, { id: 2 }] }, false],
    [null, false],
  ])("o ranking das lojas de %j aparece: %s", (d, aparece) => {
    expect(variasLojas(d)).toBe(aparece);
  });
  it("a variação face à semana passada só existe com vendas nela", () => {
    expect(variacaoSemanal(1000, 0)).toBeNull();
    expect(variacaoSemanal(1125, 1000)).toBe("▲ 12,5 % vs. semana passada");
    expect(variacaoSemanal(900, 1000)).toBe("▼ 10,0 % vs. semana passada");
  });
  it.each([
    [{ 1: "1 500,50", 2: "" }, { 1: 150050, 2: 0 }],
    [{ 1: "0" }, { 1: 0 }],
    [{ 1: "1.000,5" }, { 1: 100050 }],
    [{ 1: "-5" }, null],
    [{ 1: "abc", 2: "10" }, null],
  ])("metas %j em cêntimos: %j", (campos, r) => expect(metasEmCentimos(campos as any)).toEqual(r));
});

describe("textos do painel", () => {
  it.each([
    ["segunda-feira", "segundas-feiras"],
    ["sexta-feira", "sextas-feiras"],
    ["sábado", "sábados"],
    ["domingo", "domingos"],
  ])("%s no plural é %s", (d, p) => expect(diaNoPlural(d)).toBe(p));

  it("a atenção lista só as contagens acima de 0, com singular, plural e o valor vencido", () => {
    const l = linhasDeAtencao({
      stock_baixo: 2,
      antiguidade: { docs_vencidos: 1, d1_30: 100, d31_60: 0, d61_90: 50, mais_90: 0, por_vencer: 999 },
      alertas: { avencas_por_facturar: 1, compras_vencidas: 0, fe_rejeitadas: 3 },
    });
    expect(l.map((x) => [x.texto, x.rota, x.tom, x.valor])).toEqual([
      ["1 documento de cliente vencido", "/avisos", "perigo", 150],
      ["3 facturas rejeitadas pela AGT", "/facturacao-electronica", "perigo", undefined],
      ["1 avença por facturar", "/avencas", "destaque", undefined],
      ["2 artigos no mínimo ou abaixo", "/stock", "destaque", undefined],
    ]);
    expect(linhasDeAtencao({ alertas: {} })).toEqual([]);
  });

  it("o ranking volta à escolha inicial com um valor estragado e muda a ordem para documentos", () => {
    localStorage.setItem("mercalo.painel.top", "{x");
    expect(lerEscolha()).toEqual({ tipo: "artigos", periodo: "mes", ordem: "valor" });
    localStorage.setItem("mercalo.painel.top", JSON.stringify({ tipo: "clientes", periodo: "ano", ordem: "quantidade" }));
    expect(lerEscolha()).toEqual({ tipo: "clientes", periodo: "ano", ordem: "quantidade" });
    expect(ordens("clientes")[1].rotulo).toBe("por n.º de documentos");
    expect(ordens("familias")[1].rotulo).toBe("por quantidade");
    expect(quantidadeDoRanking("clientes", 1, String)).toBe("1 documento");
    expect(quantidadeDoRanking("artigos", 1, String)).toBe("1 unid.");
  });

  it.each([
    [{ tipo: "caixa_diferenca", n: 2, itens: [{ nome: "Caixa 1", valor: -500 }, { nome: "Caixa 2", valor: 200 }] },
      "2 fechos de caixa com diferença", "Últimos 7 dias · Caixa 1: falta 5 · Caixa 2: sobra 2"],
    [{ tipo: "anulacoes", n: 4, itens: [{ nome: "Ana", n: 3 }, { nome: "Rui", n: 1 }], extra: { habitual: 1.5 } },
      "4 vendas anuladas esta semana", "O habitual é 1,5 por semana · Ana: 3, Rui: 1"],
    [{ tipo: "clientes_parados", n: 1, itens: [{ nome: "Zé", dias: 40, intervalo: 7 }] },
      "1 bom cliente deixou de comprar", "Zé: há 40 dias (comprava de 7 em 7)"],
    [{ tipo: "vendas_quebra", n: 1, valor: 100, itens: [], extra: { variacao: -32.5, habitual: 300 } },
      "Vendas da semana 32,5% abaixo do habitual", "1 face a 3 por semana"],
    [{ tipo: "novo", n: 1, itens: [] }, "novo", undefined],
  ])("alerta %j", (al, titulo, detalhe) => {
    const t = textoDoAlerta({ tom: "danger", valor: 0, ...al } as any, (c) => String(c / 100));
    expect(t).toEqual({ titulo, detalhe });
  });
});
