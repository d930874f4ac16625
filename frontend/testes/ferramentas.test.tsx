// @vitest-environment happy-dom
// The screen toolkit: the date field's rules and widget, the spreadsheet
// export's sheets, and the labels of audit rows.
import { render } from "preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { alteracoes, resumo_alteracoes, rotulo_acao, rotulo_campo, valor_auditoria } from "../src/ui/auditoria";
import { CampoData } from "../src/ui/CampoData";
import { diaEscolhido, grelhaDoMes, lerTexto, mascarar, moverDia, posicaoCalendario, textoDoValor } from "../src/ui/campo_data_regras";
import { folhasExcel } from "../src/ui/exportar";
import { hoje } from "../src/util/formatos";
import { folhaXml, nomesDasFolhas } from "../src/util/xlsx";
import { usarRaiz } from "./raiz";

describe("regras do campo de data", () => {
  it.each([
    ["31022024", false, undefined, undefined, null, true],
    ["29022024", false, undefined, undefined, "2024-02-29", false],
    ["01011899", false, undefined, undefined, null, true],
    ["0101190", false, undefined, undefined, null, false],
    ["", false, undefined, undefined, "", false],
    ["150320241430", true, undefined, undefined, "2024-03-15T14:30", false],
    ["150320242400", true, undefined, undefined, null, true],
    ["150320241460", true, undefined, undefined, null, true],
    ["15032024", false, "2024-03-16", undefined, null, true],
    ["15032024", false, undefined, "2024-03-14", null, true],
    ["15032024", false, "2024-03-15", "2024-03-15T23:59", "2024-03-15", false],
  ])("%s (hora %s, min %s, max %s) sends %s, invalid %s", (digitos, comHora, min, max, valor, invalido) => {
    expect(lerTexto(mascarar(digitos, comHora), comHora, min, max)).toEqual({ valor, invalido });
  });

  it.each([
    ["31a0/22024", false, "31/02/2024"],
    ["2902", false, "29/02"],
    ["1503202414305", true, "15/03/2024 14:30"],
    ["150320241", true, "15/03/2024 1"],
  ])("masks %s as %s", (texto, comHora, r) => expect(mascarar(texto, comHora)).toBe(r));

  it.each([
    ["2024-02-29", false, "29/02/2024"],
    ["2024-02-29T08:05", true, "29/02/2024 08:05"],
    ["2024-02-29", true, "29/02/2024 00:00"],
    ["29/02/2024", false, ""],
    ["", true, ""],
  ])("shows %s as %s", (v, comHora, t) => expect(textoDoValor(v, comHora)).toBe(t));

  it("arrow keys move one day, from today when empty, keep the time and ignore moves out of range", () => {
    const agora = new Date(2024, 2, 1, 10, 0);
    expect(moverDia("", 1, false, undefined, "2024-02-29", agora)).toBeNull();
    expect(moverDia("", -1, false, undefined, "2024-02-29", agora)).toBe("2024-02-29");
    expect(moverDia("2024-12-31T18:45", 1, true)).toBe("2025-01-01T18:45");
    expect(moverDia("2024-03-01", -1, true)).toBe("2024-02-29T00:00");
  });

  it("a calendar pick with time keeps the value's time, else takes the current one", () => {
    const agora = new Date(2024, 5, 1, 9, 7);
    expect(diaEscolhido("2024-06-03", "", true, agora)).toBe("2024-06-03T09:07");
    expect(diaEscolhido("2024-06-03", "2024-01-01T17:30", true, agora)).toBe("2024-06-03T17:30");
    expect(diaEscolhido("2024-06-03", "", false, agora)).toBe("2024-06-03");
  });

  it("the month grid starts on Monday; the calendar stays inside the window", () => {
    // 1 February 2024 was a Thursday: three blanks before it.
    expect(grelhaDoMes(2024, 2).slice(0, 4)).toEqual([null, null, null, "2024-02-01"]);
    expect(grelhaDoMes(2024, 2).at(-1)).toBe("2024-02-29");
    expect(posicaoCalendario({ left: 100, top: 50, bottom: 80 }, { largura: 1366, altura: 768 })).toEqual({ topo: 86, esquerda: 100 });
    expect(posicaoCalendario({ left: 1300, top: 700, bottom: 730 }, { largura: 1366, altura: 768 })).toEqual({ topo: 364, esquerda: 1094 });
    expect(posicaoCalendario({ left: 0, top: 200, bottom: 230 }, { largura: 1366, altura: 400 })).toEqual({ topo: 8, esquerda: 8 });
  });
});

describe("CampoData", () => {
  const raizDoTeste = usarRaiz();
  afterEach(() => vi.useRealTimers());
  const tick = () => new Promise((r) => setTimeout(r, 0));
  const montar = (props: Record<string, unknown>) => {
    const enviados: string[] = [];
    render(<CampoData value="" onChange={(e) => enviados.push(e.target.value)} {...props} />, raizDoTeste());
    return { enviados, input: raizDoTeste().querySelector("input")! };
  };
  const escrever = async (input: HTMLInputElement, t: string) => {
    input.value = t;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await tick();
  };

  it("31/02/2024 sends nothing and marks the field invalid; 29/02/2024 sends the date", async () => {
    const { enviados, input } = montar({});
    await escrever(input, "31022024");
    expect(enviados).toEqual([]);
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(input.value).toBe("31/02/2024");
    await escrever(input, "29022024");
    expect(enviados).toEqual(["2024-02-29"]);
    expect(input.getAttribute("aria-invalid")).toBeNull();
  });

  it("Arrow Up on an empty field with max yesterday does nothing", async () => {
    const ontem = moverDia(hoje(), -1, false)!;
    const { enviados, input } = montar({ max: ontem });
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
    await tick();
    expect(enviados).toEqual([]);
  });

  it("with comHora a calendar pick on an empty field sends that day at the current time", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2024, 5, 12, 15, 42));
    const { enviados } = montar({ comHora: true });
    raizDoTeste().querySelector<HTMLButtonElement>('[title="Escolher no calendário"]')!.click();
    await tick();
    const cal = document.querySelector(".calendario")!;
    expect(cal.querySelector("strong")!.textContent).toBe("Junho 2024");
    [...cal.querySelectorAll<HTMLButtonElement>(".calendario-grelha button")].find((b) => b.textContent === "3")!.click();
    await tick();
    expect(enviados).toEqual(["2024-06-03T15:42"]);
    expect(document.querySelector(".calendario")).toBeNull();
  });
});

describe("exportar_excel", () => {
  it('"artigos.xlsx" titled "Artigos": sheet "Artigos", headings on row 4, frozen below it', () => {
    const [f] = folhasExcel("artigos.xlsx", [["Referência", "Descrição"], ["A1", "Arroz"]], { titulo: "Artigos" }, new Date(2024, 0, 5, 9, 30));
    expect(f.nome).toBe("Artigos");
    expect(f.linhas[0]).toEqual(["Artigos"]);
    expect(String(f.linhas[1][0])).toMatch(/^Exportado em 05\/01\/(20)?24,? 09:30$/);
    expect(f.linhas[2]).toEqual([]);
    expect(f.linhas[3]).toEqual(["Referência", "Descrição"]);
    const xml = folhaXml(f);
    expect(xml).toContain('<pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/>');
    expect(xml).toContain('<autoFilter ref="A4:B5"/>');
    expect(xml).toMatch(/<row r="4"><c r="A4" t="inlineStr" s="3">/);
  });

  it.each([
    ["x".repeat(40) + ".XLSX", {}, "x".repeat(31)],
    ["lista.xlsx", {}, "lista"],
    ["lista.xlsx", { folha: "Folha de stock", titulo: "T" }, "Folha de stock"],
    ["lista.xlsx", { titulo: "Um título de relatório com mais de trinta e um" }, "Um título de relatório com mais"],
  ])("%s with %o names the sheet %s", (nome, opcoes, folha) => {
    const fs = folhasExcel(nome, [["a"]], opcoes);
    expect(fs[0].nome).toBe(folha);
    expect(nomesDasFolhas(fs)[0]).toBe(folha);
  });

  it("without a title the heading row is linhaCabecalho; extra sheets follow", () => {
    const fs = folhasExcel("a.xlsx", [["x"], ["h"]], { linhaCabecalho: 2, extra: [{ nome: "Outra", linhas: [] }] });
    expect(fs.map((f) => [f.nome, f.cabecalho, f.linhaTabela])).toEqual([["a", 2, 2], ["Outra", undefined, undefined]]);
  });
});

describe("rótulos da auditoria", () => {
  it("a row with only depois gives the columns Campo and Como ficou", () => {
    expect(alteracoes({ depois: { nome: "A" } }).colunas).toEqual(["Campo", "Como ficou"]);
    expect(alteracoes({ antes: { nome: "A" } }).colunas).toEqual(["Campo", "Como estava"]);
    expect(alteracoes({ antes: { a: 1, b: 2 }, depois: { c: 3, a: 4 } })).toEqual({ campos: ["c", "a", "b"], colunas: ["Campo", "Antes", "Depois"] });
    expect(alteracoes({}).campos).toEqual([]);
  });

  it.each([
    ["descricao", "Descrição"], ["armazem_id", "Loja / armazém"], ["preco3", "Preço 3"], ["pvp2", "PVP 2 (com IVA)"],
    ["preco12", "Preco12"], ["data_de_entrega", "Data de entrega"], ["qtd_maxima", "Stock máximo"], ["constructor", "Constructor"],
  ])("campo %s → %s", (c, r) => expect(rotulo_campo(c)).toBe(r));

  it.each([
    ["preco1", 123456, "1\u00a0234,56 Kz"], ["salario_base", 0, "0,00 Kz"], ["ativo", 1, "Sim"], ["padrao", 0, "Não"],
    ["ativo", 2, "2"], ["nome", "", "—"], ["nome", null, "—"], ["opcoes", { a: 1 }, '{"a":1}'], ["quantidade", 0, "0"],
    ["preco1", "12", "12"],
  ])("valor de %s %o → %s", (c, v, r) => expect(valor_auditoria(c, v)).toBe(r));

  it.each([
    ["CRIAR", "Criação", "ok"], ["ALTERAR", "Alteração", "marca"], ["AUDITORIA_QUEBRA", "Registo mexido por fora", "perigo"],
    ["AGT_CHAVE", "Chave da AGT", "destaque"], ["RESTAURO_PEDIDO", "Restauro pedido", "destaque"],
    ["ENVIO_SMS_MASSA", "Envio sms massa", "neutro"],
  ])("acção %s → %s (%s)", (c, r, tom) => expect(rotulo_acao(c)).toEqual({ rotulo: r, tom }));

  it("the summary joins old → new, or the one side", () => {
    expect(resumo_alteracoes({ antes: { preco1: 100, nome: "A" }, depois: { preco1: 250 } })).toBe("Preço 1: 1,00 Kz → 2,50 Kz; Nome: A → —");
    expect(resumo_alteracoes({ depois: { ativo: 1 } })).toBe("Activo: Sim");
  });
});
