// @vitest-environment happy-dom
// The import screen from the confirmation to the result, with the back-end's
// own answers (tests/dados/importacao, written by the C++ import test): the
// imported stock went to a warehouse no workstation sells from, and the
// result offers to make it this computer's workstation's, or the picked ones'.
import { readFileSync } from "node:fs";
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

const respostas = JSON.parse(readFileSync(`${process.cwd()}/../tests/dados/importacao/armazem_sem_posto.json`, "utf8"));
const pedidos: { metodo: string; params: any }[] = [];
let importacao: any = respostas.importacao;

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "importar.ficheiros") return [{ nome: "DORUNA-exportacao-1.doruna", caminho: "/tmp/DORUNA-exportacao-1.doruna", tamanho: 2048, modificado: "2026-12-15T10:00:00" }];
    if (metodo === "importar.analisarFicheiro") return { tabelas_total: 3, reconhecidas: [], nao_importadas: [] };
    if (metodo === "sistema.backup") return { ficheiro: "/tmp/copia.db" };
    if (metodo === "importar.executarFicheiro") return importacao;
    if (metodo === "posto.obter") return respostas["posto.obter"];
    if (metodo === "posto.guardar") return { id: params.id };
    return null;
  }),
}));

const { default: Importar } = await import("../src/ecras/importar/Importar");
const { default: Resultado } = await import("../src/ecras/importar/Resultado");
const { rotuloConjunto } = await import("../src/ecras/importar/importacao");

const raizDoTeste = usarRaiz();
const esperar = esperarQue;
const botao = (raiz: HTMLElement, texto: string) =>
  [...raiz.ownerDocument.querySelectorAll("button")].find((b) => b.textContent?.trim() === texto);
const carregar = async (raiz: HTMLElement, texto: string) => {
  await esperar(() => !!botao(raiz, texto) && !botao(raiz, texto)!.disabled);
  await act(() => botao(raiz, texto)!.click());
};

describe("resultado da importação com o stock num armazém sem posto", () => {
  beforeEach(() => {
    pedidos.length = 0;
    importacao = respostas.importacao;
  });

  it("a confirmação diz Cancelar; o resultado torna o armazém o deste posto", async () => {
    const raiz = raizDoTeste();
    render(<Importar />, raiz);
    await carregar(raiz, "Analisar ficheiro");
    await carregar(raiz, "Importar dados");
    expect(botao(raiz, "Cancelar")).toBeTruthy();
    expect(botao(raiz, "Voltar")).toBeFalsy();
    await carregar(raiz, "Importar");
    await esperar(() => raiz.textContent!.includes("nenhum posto vende dele"));
    // The back-end's warning, and its data as words and a button.
    expect(raiz.textContent).toContain("«Armazém Central», de onde nenhum posto vende");
    expect(raiz.querySelector("[data-armazem='2']")!.textContent).toContain("recebeu as existências de 1 artigo(s)");

    await carregar(raiz, "Vender deste armazém neste posto");
    await esperar(() => raiz.textContent!.includes("passa a vender"));
    expect(pedidos.filter((p) => p.metodo === "posto.guardar").map((p) => p.params))
      .toEqual([{ id: 1, descricao: "Posto#1", armazem_id: 2, serie_prefixo: "" }]);
    expect(raiz.textContent).toContain("O posto «Posto#1» passa a vender do armazém «Armazém Central».");
  });

  it("os postos escolhidos passam a vender do armazém", async () => {
    const raiz = raizDoTeste();
    render(<Resultado r={importacao} />, raiz);
    await carregar(raiz, "Escolher os postos…");
    await esperar(() => !!raiz.ownerDocument.querySelector("[role=dialog] input[type=checkbox]"));
    const caixas = [...raiz.ownerDocument.querySelectorAll<HTMLInputElement>("[role=dialog] input[type=checkbox]")];
    expect(caixas).toHaveLength(respostas["posto.obter"].postos.length);
    expect(botao(raiz, "Vender deste armazém")!.disabled).toBe(true);
    await act(() => caixas[0].click());
    await carregar(raiz, "Vender deste armazém");
    await esperar(() => raiz.textContent!.includes("passa a vender"));
    expect(pedidos.filter((p) => p.metodo === "posto.guardar").map((p) => p.params.armazem_id)).toEqual([2]);
  });

  it("uma simulação não oferece mudar os postos; o rótulo dos tipos de inventário", () => {
    const raiz = raizDoTeste();
    render(<Resultado r={{ ...importacao, simulacao: true }} />, raiz);
    expect(raiz.querySelector("[data-armazens-sem-posto]")).toBeNull();
    expect(rotuloConjunto("tipos_inventario")).toBe("Tipos de inventário");
  });
});
