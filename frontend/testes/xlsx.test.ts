import { describe, expect, it } from "vitest";
import { crc32, diaSerial, folhaXml, nomesDasFolhas, xlsx, colunaEmLetras } from "../src/util/xlsx";
import { csv } from "../src/util/csv";

describe("XLSX", () => {
  it("nomes de folhas repetidos, proibidos, longos e vazios", () => {
    expect(nomesDasFolhas([{ nome: "Vendas", linhas: [] }, { nome: "vendas", linhas: [] }])).toEqual(["Vendas", "vendas 2"]);
    expect(nomesDasFolhas([{ nome: "a/b:c", linhas: [] }, { nome: " [] ", linhas: [] }])).toEqual(["a b c", "Folha2"]);
    expect(nomesDasFolhas([{ nome: "x".repeat(40), linhas: [] }])[0]).toHaveLength(31);
  });

  it("colunas em letras", () => {
    expect([0, 25, 26, 27, 701, 702].map(colunaEmLetras)).toEqual(["A", "Z", "AA", "AB", "ZZ", "AAA"]);
  });

  it("células: texto sem caracteres de controlo e escapado, dinheiro, data, número, cabeçalho a negrito", () => {
    const x = folhaXml({
      linhas: [
        ["Nome", "Valor", "Data"],
        ["a\u0007<b>&\"", { kz: 123456 }, { data: "2026-01-02 12:00" }],
        [3.5, null, { data: "sem data" }],
      ],
    });
    expect(x).toContain('<c r="A1" t="inlineStr" s="3"><is><t xml:space="preserve">Nome</t>');
    expect(x).toContain("a&lt;b&gt;&amp;&quot;</t>");
    expect(x).not.toContain("\u0007");
    expect(x).toContain('<c r="B2" s="1"><v>1234.56</v></c>');
    expect(x).toContain(`<c r="C2" s="2"><v>${diaSerial("2026-01-02 12:00")}</v></c>`);
    expect(x).toContain('<c r="A3"><v>3.5</v></c>');
    expect(x).not.toContain('r="C3"');
    expect(x).toContain('<autoFilter ref="A1:C3"/>');
    expect(x).toContain('ySplit="1" topLeftCell="A2"');
  });

  it("dia de série", () => {
    expect(diaSerial("1900-01-01")).toBe(2);
    expect(diaSerial("2026-01-02T06:00")).toBe(46024.25);
    expect(diaSerial("x")).toBeNull();
  });

  it("ZIP guardado com CRC-32 e directório central", () => {
    expect(crc32(new TextEncoder().encode("123456789"))).toBe(0xcbf43926);
    const z = xlsx([{ nome: "Vendas", linhas: [["a"]] }], new Date(2026, 0, 2, 3, 4, 6));
    const v = new DataView(z.buffer);
    expect(v.getUint32(0, true)).toBe(0x04034b50);
    expect(v.getUint16(6, true)).toBe(0x0800);
    const fim = z.length - 22;
    expect(v.getUint32(fim, true)).toBe(0x06054b50);
    expect(v.getUint16(fim + 10, true)).toBe(6);
    const nome = new TextDecoder().decode(z.subarray(30, 30 + v.getUint16(26, true)));
    expect(nome).toBe("[Content_Types].xml");
  });
});

describe("CSV", () => {
  it("separador, aspas e mudanças de linha", () => {
    expect(csv([["a;b", 'diz "x"', null, "1234,56"], ["l1\nl2", 3]])).toBe('"a;b";"diz ""x""";;1234,56\r\n"l1\nl2";3');
  });
});
