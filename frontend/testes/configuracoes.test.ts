// The settings screen's rules: the tabs a session sees, a workstation's
// options with their defaults and paper width, and the printer's logo raster.
import { describe, expect, it } from "vitest";
import { abaAberta, abasVisiveis } from "../src/ecras/configuracoes/abas";
import { comOmissao, medidasLogo, mudarPapel, rasterDeRgba } from "../src/ecras/configuracoes/postos_opcoes";
import { enderecoWeb, gerarChave, limparNome, nomeValido } from "../src/ecras/configuracoes/rede_regras";
import { juizoDoTeste } from "../src/ecras/configuracoes/teste_leitor";
import { deBase64 } from "../src/util/base64";

describe("separadores", () => {
  const so = (...p: string[]) => (x: string) => p.includes(x);
  it("with only sistema.tabelas a user sees Postos e impressão and Tabelas; aba=rede opens the first", () => {
    const v = abasVisiveis(so("sistema.tabelas"));
    expect(v.map((a) => a.titulo)).toEqual(["Postos e impressão", "Tabelas"]);
    expect(abaAberta("rede", v)).toBe("postos");
    expect(abaAberta("tabelas", v)).toBe("tabelas");
  });
  it.each([
    [["sistema.configuracoes", "sistema.tabelas", "sistema.backup", "sistema.certificacao"], null, "empresa", 8],
    [["sistema.configuracoes"], "rede", "rede", 5],
    [["sistema.backup"], "sistema", "sistema", 2],
    [[], "empresa", "postos", 1],
  ])("permissions %o, aba %s → %s (%i tabs)", (p, aba, aberta, n) => {
    const v = abasVisiveis(so(...p));
    expect(v.length).toBe(n);
    expect(abaAberta(aba, v)).toBe(aberta);
  });
});

describe("opções do posto", () => {
  it("fills missing or ill-typed keys with the defaults and keeps the others", () => {
    const o = comOmissao({ vias: "2", talao_mm: 58, fecho_cego: true, escpos: { ativo: true, colunas: "x", logo_ativo: true }, visor: null });
    expect(o.vias).toBe(1);
    expect(o.talao_mm).toBe(58);
    expect(o.fecho_cego).toBe(true);
    expect(o.escpos).toMatchObject({ ativo: true, colunas: 42, logo_ativo: true, ligacao: "fila", pino: 2 });
    expect(o.visor).toEqual({ modo: "nenhum", porta: "", velocidade: 9600, colunas: 20, protocolo: "cd5220", mensagem1: "", mensagem2: "" });
    expect(comOmissao(null)).toMatchObject({ formato: "ticket", talao_mm: 80, mostrar_opcoes_impressao: true, valor_minimo_impressao: 0 });
  });
  it("58 mm sets 32 columns; 80 mm sets 42 again, replacing a 48 chosen before", () => {
    const o = comOmissao({ escpos: { colunas: 48 } });
    const a = mudarPapel(o, 58);
    expect([a.talao_mm, a.escpos.colunas]).toEqual([58, 32]);
    const b = mudarPapel({ ...a, escpos: { ...a.escpos, colunas: 48 } }, 80);
    expect([b.talao_mm, b.escpos.colunas]).toEqual([80, 42]);
  });
});

describe("logótipo para a impressora térmica", () => {
  it.each([
    [1000, 1000, 42, { linha: 576, largura: 160, altura: 160, esquerda: 208 }],
    [600, 100, 32, { linha: 384, largura: 230, altura: 38, esquerda: 77 }],
    [600, 100, 48, { linha: 576, largura: 346, altura: 58, esquerda: 115 }],
    [10, 2000, 42, { linha: 576, largura: 1, altura: 160, esquerda: 288 }],
  ])("%i × %i at %i columns", (w, h, colunas, m) => expect(medidasLogo(w, h, colunas)).toEqual(m));

  it("a 1000 × 1000 logo on 80 mm: 72 bytes a row, 160 rows, 11,520 bytes", () => {
    const m = medidasLogo(1000, 1000, 42);
    const rgba = new Uint8Array(m.linha * m.altura * 4).fill(255);
    for (let y = 0; y < m.altura; y++) for (let x = m.esquerda; x < m.esquerda + m.largura; x++) rgba.fill(0, (y * m.linha + x) * 4, (y * m.linha + x) * 4 + 3);
    const { logo } = rasterDeRgba(rgba, m.linha, m.altura);
    expect([logo.bytes_linha, logo.altura]).toEqual([72, 160]);
    const bytes = deBase64(logo.dados);
    expect(bytes.length).toBe(11_520);
    // Row 0: white to dot 208 (byte 26), black dots 208..367 (bytes 26..45), white after.
    expect([bytes[25], bytes[26], bytes[45], bytes[46]]).toEqual([0, 0xff, 0xff, 0]);
  });

  it("mid grey dithers to about half black, the leftmost dot in the top bit", () => {
    const rgba = new Uint8Array(16 * 16 * 4).fill(128);
    const { preto, logo } = rasterDeRgba(rgba, 16, 16);
    const pretos = preto.reduce((a, b) => a + b, 0);
    expect(pretos).toBeGreaterThan(100);
    expect(pretos).toBeLessThan(156);
    const bytes = deBase64(logo.dados);
    expect((bytes[0] >> 7) & 1).toBe(preto[0]);
    expect(bytes[1] & 1).toBe(preto[15]);
  });
});

describe("rede", () => {
  it("a generated key is four groups of five characters of the alphabet joined by '-'", () => {
    for (let i = 0; i < 20; i++) expect(gerarChave()).toMatch(/^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{5}(-[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{5}){3}$/);
    // Each byte modulo 31: 0 → "A", 30 → "9", 31 → "A", 255 → 255 % 31 = 7 → "H".
    expect(gerarChave(new Uint8Array([0, 30, 31, 255, ...Array(16).fill(1)]))).toBe("A9AHB-BBBBB-BBBBB-BBBBB");
  });
  it.each([
    ["a-b", true], ["ab", false], ["minha-loja", true], ["minha--loja", false], ["-loja", false], ["loja-", false],
    ["a".repeat(30), true], ["a".repeat(31), false], ["loja1", true],
  ])("address name %s valid: %s", (nome, ok) => expect(nomeValido(nome)).toBe(ok));
  it("typing keeps lower-case a-z, 0-9 and '-', at most 30", () => {
    expect(limparNome("Minha Loja_Ç-1!")).toBe("minhaloja-1");
    expect(limparNome("x".repeat(40)).length).toBe(30);
  });
  it.each([
    ["192.168.1.10", 7799, "http://192.168.1.10:7799/"],
    ["192.168.1.10", 80, "http://192.168.1.10/"],
    ["fe80::1", 7799, "http://[fe80::1]:7799/"],
  ])("%s port %i opens %s", (e, p, r) => expect(enderecoWeb(e, p)).toBe(r));
});

describe("teste do leitor", () => {
  const rajada = (codigo: string, passo: number) => [...codigo].map((c, i) => ({ c, t: i * passo }));
  it.each([
    ["5601234567892", 10, "Enter", ["EAN-13", "Dígito de controlo certo", "Leitor reconhecido: 10 ms por carácter, acaba com Enter."]],
    ["5601234567894", 30, "nenhum", ["EAN-13", "Dígito de controlo errado", "Leitor reconhecido: 30 ms por carácter, acaba com nada (sem sufixo)."]],
    ["ABC-123", 200, "Enter", ["Código interno (Code 128, Code 39 ou QR)",
      "Parece escrito à mão (200 ms por carácter). Se foi o leitor, ligue «Leitor sem fios» ou configure-o para enviar Enter no fim."]],
  ] as const)("%s at %i ms, ended by %s", (codigo, passo, fim, linhas) => {
    const j = juizoDoTeste(rajada(codigo, passo), fim, 70);
    expect(j.codigo).toBe(codigo);
    expect(j.linhas).toEqual([codigo, ...linhas]);
  });
});
