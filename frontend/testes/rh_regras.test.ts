// The pure rules of the human-resources screens.
import { describe, expect, it } from "vitest";
import { lerTaxa } from "../src/ecras/rh/comissoes";
import { parametrosParaGuardar } from "../src/ecras/rh/configuracao";
import { fichaParaGuardar, fixoMensal, idade, massaSalarial } from "../src/ecras/rh/funcionario";
import { resumoHonorario } from "../src/ecras/rh/honorarios";
import { diasUteis, periodo } from "../src/ecras/rh/periodo";
import { csvBanco, linhasDoRecibo, nomeMapaRubrica, parcelaAdiantamento, transferencias } from "../src/ecras/rh/salarios";

describe("dias úteis", () => {
  it.each([
    ["sexta a segunda", "2026-03-06", "2026-03-09", 2],
    ["um sábado", "2026-03-07", "2026-03-07", 0],
    ["duas semanas", "2026-03-02", "2026-03-13", 10],
    ["fim antes do início", "2026-03-09", "2026-03-06", 0],
    ["sem fim", "2026-03-06", "", 0],
    ["passa o fim de Outubro (hora de Verão noutros fusos)", "2026-10-23", "2026-10-26", 2],
  ])("%s", (_n, a, b, dias) => expect(diasUteis(a, b)).toBe(dias));
});

describe("idade de um familiar", () => {
  const hoje = new Date(2026, 2, 15, 9, 0);
  it.each([
    ["faz anos amanhã", "2006-03-16", 19],
    ["faz anos hoje", "2006-03-15", 20],
    ["fez anos ontem", "2006-03-14", 20],
    ["nasce no futuro", "2026-03-16", null],
    ["sem data", "", null],
  ])("%s", (_n, nasc, anos) => expect(idade(nasc, hoje)).toBe(anos));
});

describe("massa salarial fixa", () => {
  const activo = { ativo: 1, salario_base: 15_000_000, sub_alimentacao: 2_000_000 };
  it("soma o salário e os subsídios dos activos; um inactivo não conta", () => {
    expect(fixoMensal(activo)).toBe(17_000_000);
    expect(massaSalarial([activo, { ...activo, ativo: 0 }])).toBe(17_000_000);
  });
});

describe("ficha a gravar", () => {
  it("dinheiro em cêntimos, booleanos, agregado sem nomes vazios e sem os nomes das tabelas", () => {
    const r = fichaParaGuardar({
      nome: "Ana", departamento: "Vendas", funcao: "x", categoria: "y", criado_em: "z", salario_base: "150 000,00", sub_alimentacao: "20000",
      honorario: "", desconta_inss: 1, desconta_irt: 0, ativo: 1, independente: 0, tipo_honorario: "",
      agregado: [{ nome: "  ", parentesco: "Filho(a)", data_nascimento: "" }, { nome: " Rui ", parentesco: "", data_nascimento: "2010-01-02" }],
    });
    expect(r).toMatchObject({ salario_base: 15_000_000, sub_alimentacao: 2_000_000, honorario: 0, desconta_inss: true, desconta_irt: false, ativo: true, independente: false, tipo_honorario: "MENSAL" });
    expect(r.agregado).toEqual([{ nome: "Rui", parentesco: null, data_nascimento: "2010-01-02" }]);
    for (const k of ["departamento", "funcao", "categoria", "criado_em"]) expect(r).not.toHaveProperty(k);
  });
});

describe("honorários", () => {
  it.each([
    ["mensal com quantidade 0 conta um mês", 10_000_000, 0, "MENSAL", 6.5, { iliquido: 10_000_000, irt: 650_000, liquido: 9_350_000 }],
    ["por hora", 250_000, 10, "HORA", 6.5, { iliquido: 2_500_000, irt: 162_500, liquido: 2_337_500 }],
    ["por dia sem quantidade", 500_000, null, "DIA", 6.5, { iliquido: 0, irt: 0, liquido: 0 }],
    ["arredonda o IRT", 333, 1, "MENSAL", 6.5, { iliquido: 333, irt: 22, liquido: 311 }],
  ])("%s", (_n, v, q, t, taxa, r) => expect(resumoHonorario(v, q, t, taxa)).toEqual(r));
});

describe("taxa de comissão", () => {
  it.each([
    ["12,5", { pct: 12.5 }],
    ["", { pct: null }],
    ["0", { pct: 0 }],
    ["100", { pct: 100 }],
    ["101", { erro: "A comissão é uma percentagem entre 0 e 100." }],
    ["-1", { erro: "A comissão é uma percentagem entre 0 e 100." }],
    ["abc", { erro: "A comissão é uma percentagem entre 0 e 100." }],
  ])("%s", (t, r) => expect(lerTaxa(t)).toEqual(r));
});

describe("configuração salarial", () => {
  it("campos vazios ou inválidos tomam os valores de omissão; vírgula decimal aceite", () => {
    expect(parametrosParaGuardar({ inss_trabalhador: "", inss_empregador: "x", dias_uteis: "21", horas_dia: " ", acrescimo_horas_extra: "75", irt_independentes: "7,5" }))
      .toEqual({ inss_trabalhador: 3, inss_empregador: 8, dias_uteis: 21, horas_dia: 8, acrescimo_horas_extra: 75, irt_independentes: 7.5 });
  });
});

describe("processamento salarial", () => {
  it("nome do mapa por rubrica", () => {
    expect(nomeMapaRubrica("Horas extra (50%)", 2026, 3)).toBe("Mapa_Horas_extra_50__2026-03.xlsx");
    expect(nomeMapaRubrica("Subsídio de férias", 2026, 12)).toBe("Mapa_Subsídio_de_férias_2026-12.xlsx");
  });
  it("período", () => expect(periodo(2026, 3)).toBe("Março de 2026"));
  it("parcela de um adiantamento é o chão dos cêntimos", () => expect(parcelaAdiantamento(10_000_000, 3)).toBe(3_333_333));
  it("recibo: remunerações antes dos descontos, cada grupo na sua ordem", () => {
    const l = [{ rubrica: "201", tipo: "DESCONTO" }, { rubrica: "001", tipo: "REMUNERACAO" }, { rubrica: "202", tipo: "DESCONTO" }, { rubrica: "006", tipo: "REMUNERACAO" }];
    expect(linhasDoRecibo(l).map((x) => x.rubrica)).toEqual(["001", "006", "201", "202"]);
  });
  it("folha bancária: o CSV leva todos, a carta só os líquidos positivos", () => {
    const linhas = [
      { nome: "Ana", nif: "123", banco: "BAI", iban: "AO06 0040", liquido: 123_456 },
      { nome: "Rui; Lda", nif: null, banco: null, iban: null, liquido: 0 },
    ];
    expect(csvBanco(linhas)).toBe("Nome;NIF;Banco;IBAN;Valor\r\nAna;123;BAI;AO06 0040;1234,56\r\n\"Rui; Lda\";;;;0,00\r\n");
    expect(transferencias(linhas).map((l) => l.nome)).toEqual(["Ana"]);
  });
});
