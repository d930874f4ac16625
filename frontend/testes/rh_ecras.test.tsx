// @vitest-environment happy-dom
// Every screen draws its empty state; the payroll settings by permission: without "rh.configuracao" every field is
// read-only and nothing can be saved; with it, a blank worker's INSS rate is
// sent as 3. A refused employee save keeps the record dialog and what was typed.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "rh.tabelas")
      return {
        departamentos: [], funcoes: [], categorias: [],
        parametros: { inss_trabalhador: 3, inss_empregador: 8, dias_uteis: 22, horas_dia: 8, acrescimo_horas_extra: 50, irt_independentes: 6.5, tabela_confirmada: false },
        escaloes: [{ de: 0, ate: 15_000_000, parcela_fixa: 0, taxa: 0, excesso: 0 }],
        rubricas: [{ codigo: "002", descricao: "Subsídio de alimentação", tipo: "REMUNERACAO", incide_inss: 0, incide_irt: 1, isento_irt_ate: 3_000_000 }],
      };
    if (metodo === "rh.funcionarioGuardar") throw new Error("O nome do funcionário é obrigatório.");
    if (metodo === "tesouraria.contas" || metodo === "rh.funcionarios" || metodo === "rh.processamentos" || metodo === "rh.simular") return [];
    if (metodo === "rh.alteracoes" || metodo === "rh.ferias" || metodo === "rh.prestacoes" || metodo === "rh.agregados") return [];
    if (metodo === "rh.honorarios") return { honorarios: [], independentes: [], irt_pct: 6.5 };
    if (metodo === "comissoes.relatorio") return { vendedores: [], base: 0, total: 0 };
    if (metodo === "comissoes.taxas") return { vendedores: [], familias: [] };
    return null;
  }),
}));

const { default: Configuracao } = await import("../src/ecras/rh/Configuracao");
const { default: FichaFuncionario } = await import("../src/ecras/rh/FichaFuncionario");
const { setSessao } = await import("../src/estado/sessao");
const ecras: [string, any, string | undefined, string][] = [
  ["funcionários", (await import("../src/ecras/rh/Funcionarios")).default, undefined, "Sem funcionários"],
  ["alterações", (await import("../src/ecras/rh/Salarios")).default, "vista=alteracoes", "Sem alterações em"],
  ["simulação", (await import("../src/ecras/rh/Salarios")).default, "vista=processar", "Sem funcionários activos"],
  ["processamentos", (await import("../src/ecras/rh/Salarios")).default, "vista=processamentos", "Ainda sem processamentos"],
  ["férias", (await import("../src/ecras/rh/Ferias")).default, undefined, "Sem férias marcadas"],
  ["honorários", (await import("../src/ecras/rh/Honorarios")).default, "vista=honorarios", "Marque um funcionário como trabalhador por conta própria"],
  ["prestações", (await import("../src/ecras/rh/Honorarios")).default, "vista=prestacoes", "Sem prestações em"],
  ["comissões", (await import("../src/ecras/rh/Comissoes")).default, undefined, "Sem vendas com vendedor neste período."],
];
const { limparConsultas } = await import("../src/estado/consultas");
const { toasts } = await import("../src/ui/toasts");

const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

describe("ecrãs de recursos humanos", () => {
  let raiz: HTMLElement;
  beforeEach(() => {
    pedidos.length = 0;
    toasts.value = [];
    limparConsultas();
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
  });
  const botao = (texto: string) => [...raiz.querySelectorAll("button")].find((b) => b.textContent?.trim() === texto);
  const escrever = (el: HTMLInputElement, v: string) => {
    el.value = v;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };

  it.each(ecras)("%s: sem dados mostra o seu estado vazio", async (_n, Ecra, consulta, vazio) => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.funcionarios", "rh.processamento"] });
    render(<Ecra consulta={consulta} />, raiz);
    await esperar(() => raiz.textContent!.includes(vazio));
  });

  it("sem rh.configuracao tudo fica só de leitura e não há Guardar", async () => {
    setSessao({ id: 2, login: "rh", permissoes: ["rh.processamento"] });
    render(<Configuracao />, raiz);
    await esperar(() => !!raiz.querySelector("#cs-inss_trabalhador"));
    expect(raiz.textContent).toContain("Só um administrador pode alterar estes valores.");
    expect(botao("Guardar")).toBeUndefined();
    for (const i of raiz.querySelectorAll("input")) expect(i.readOnly || i.disabled).toBe(true);
  });

  it("com rh.configuracao, o INSS do trabalhador vazio é enviado como 3", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento", "rh.configuracao"] });
    render(<Configuracao />, raiz);
    await esperar(() => !!raiz.querySelector("#cs-inss_trabalhador"));
    escrever(raiz.querySelector<HTMLInputElement>("#cs-inss_trabalhador")!, "");
    escrever(raiz.querySelector<HTMLInputElement>("#cs-horas_dia")!, "7,5");
    await new Promise((r) => setTimeout(r, 0));
    botao("Guardar")!.click();
    await esperar(() => pedidos.some((p) => p.metodo === "rh.configGuardar"));
    const p = pedidos.find((x) => x.metodo === "rh.configGuardar")!.params;
    expect(p).toMatchObject({ inss_trabalhador: 3, horas_dia: 7.5, tabela_confirmada: false });
    expect(p.rubricas).toEqual([{ codigo: "002", incide_inss: false, incide_irt: true, isento_irt_ate: 3_000_000 }]);
  });

  it("uma ficha recusada fica aberta com o que foi escrito", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.funcionarios"] });
    let fechada = false;
    render(<FichaFuncionario id={null} fechar={() => (fechada = true)} />, raiz);
    await esperar(() => !!raiz.querySelector("#ff-nome"));
    escrever(raiz.querySelector<HTMLInputElement>("#ff-nome")!, "   ");
    await new Promise((r) => setTimeout(r, 0));
    botao("Guardar")!.click();
    await esperar(() => toasts.value.some((t) => t.texto === "O nome do funcionário é obrigatório."));
    expect(fechada).toBe(false);
    expect(raiz.querySelector<HTMLInputElement>("#ff-nome")!.value).toBe("   ");
    expect(pedidos.filter((p) => p.metodo === "rh.funcionarioGuardar")).toHaveLength(1);
  });
});
