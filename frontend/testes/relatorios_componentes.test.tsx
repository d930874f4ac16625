// @vitest-environment happy-dom
// Canned answers drawn by the certification tab's check and the accounting
// journal's totals.
import { render } from "preact";
import { expect, it } from "vitest";
import { type Integridade, ResultadoIntegridade } from "../src/ecras/configuracoes/Certificacao";
import { type Diario, TotaisDiario } from "../src/ecras/contabilidade/Contabilidade";
import { usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();

const problemas = (n: number) => Array.from({ length: n }, (_, i) => ({ documento: `FR A/${i + 1}`, problema: "Hash não confere" }));

it("a series with 60 problems and 50 listed ends with … e mais 10.; a key without its audit row is named", () => {
  const r: Integridade = {
    ok: false, resumo: "Há problemas na cadeia.", data: "2026-03-14T10:00:00", chaves: 1, documentos: 83,
    protecao: { ativa: false, em_falta: ["trg_serie_del"], alteradas: ["trg_doc_anular"] },
    chaves_sem_registo: [{ chave: "n.º 2 de agt_chaves (PRODUTOR)", documentos: ["FR A/5"], problema: "A chave n.º 2 não consta." }],
    series: [
      { tipo: "FR", serie: "A", documentos: 80, erros: problemas(50), total_erros: 60 },
      { tipo: "FT", serie: "B", documentos: 3, erros: [], total_erros: 0 },
    ],
  };
  const raiz = raizDoTeste();
  render(<ResultadoIntegridade r={r} />, raiz);
  const caixa = raiz.querySelector(".serie-problemas")!;
  expect(caixa.querySelector("strong")!.textContent).toBe("FR A: 60 problemas em 80 documentos");
  expect(caixa.lastElementChild!.textContent).toBe("… e mais 10.");
  expect(raiz.querySelectorAll(".serie-problemas").length).toBe(1);
  expect(raiz.textContent).toContain("A chave n.º 2 não consta.");
});

it("all listed: no … e mais line; an ok check lists every series", () => {
  const raiz = raizDoTeste();
  render(<ResultadoIntegridade r={{ ok: true, resumo: "Cadeia íntegra.", data: "2026-03-14T10:00:00", chaves: 1, documentos: 3, protecao: { ativa: true, em_falta: [] },
    series: [{ tipo: "FR", serie: "A", documentos: 2, erros: [], total_erros: 0 }, { tipo: "NC", serie: "A", documentos: 1, erros: [], total_erros: 0 }] }} />, raiz);
  expect(raiz.textContent).not.toContain("e mais");
  expect(raiz.querySelector(".caixa-ok")).not.toBeNull();
  expect(raiz.textContent).toContain("FR A: 2 · NC A: 1");
});

it("amounts owed that do not agree are listed by document, session or customer", () => {
  const raiz = raizDoTeste();
  render(<ResultadoIntegridade r={{ ok: false, resumo: "3 saldos que não conferem com os documentos.", data: "2026-03-14T10:00:00", chaves: 1,
    documentos: 2, series: [], saldos: [{ documento: "FT 2026/2", problema: "O valor em aberto é 0,00 Kz.", diferenca: -4560 },
      { sessao: 3, problema: "Z n.º 2 (sessão 3): o numerário contado não é o do fecho.", diferenca: 100 },
      { cliente: "Cliente Bom", problema: "A regularização n.º 8 de 999,00 Kz não tem registo do Mercalo.", diferenca: 99900 }] }} />, raiz);
  const linhas = [...raiz.querySelectorAll(".saldos > div")].map((l) => l.textContent);
  expect(linhas).toEqual(["FT 2026/2 O valor em aberto é 0,00 Kz.", "Sessão 3 Z n.º 2 (sessão 3): o numerário contado não é o do fecho.",
    "Cliente Bom A regularização n.º 8 de 999,00 Kz não tem registo do Mercalo."]);
});

it.each([[false, "Desequilibrado"], [true, "Equilibrado"]])("a journal with equilibrado %s shows %s", (equilibrado, texto) => {
  const d: Diario = { linhas: [], balancete: [], debito: 1000, credito: equilibrado ? 1000 : 900, equilibrado };
  const raiz = raizDoTeste();
  render(<TotaisDiario d={d} />, raiz);
  expect(raiz.querySelector(".distintivo")!.textContent).toBe(texto);
});
