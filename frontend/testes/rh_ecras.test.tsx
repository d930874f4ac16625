// @vitest-environment happy-dom
// Every screen draws its empty state; the payroll settings by permission: without "rh.configuracao" every field is
// read-only and nothing can be saved; with it, a blank worker's INSS rate is
// sent as 3. A refused employee save keeps the record dialog and what was typed.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { respostaReal } from "./respostas";

const pedidos: { metodo: string; params: any }[] = [];
// Answers of one test, before the common ones (an Error is thrown, as the dispatcher's refusal reaches the screen).
const respostas: Record<string, unknown> = {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo in respostas) {
      const r = respostas[metodo];
      if (r instanceof Error) throw r;
      return r;
    }
    if (metodo === "rh.tabelas")
      return {
        departamentos: [], funcoes: [], categorias: [],
        parametros: { inss_trabalhador: 3, inss_empregador: 8, dias_uteis: 22, horas_dia: 8, acrescimo_horas_extra: 50, irt_independentes: 6.5, tabela_confirmada: false },
        escaloes: [{ de: 0, ate: 15_000_000, parcela_fixa: 0, taxa: 0, excesso: 0 }],
        rubricas: [{ codigo: "002", descricao: "Subsídio de alimentação", tipo: "REMUNERACAO", incide_inss: 0, incide_irt: 1, isento_irt_ate: 3_000_000 },
          { codigo: "006", descricao: "Horas extraordinárias", tipo: "REMUNERACAO", incide_inss: 1, incide_irt: 1, isento_irt_ate: 0 }],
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

// The methods asked as long answers (read off the page's thread), then answered as the page's own call would.
const longas: string[] = [];
vi.mock("../src/transporte/chamada_longa", async () => {
  const { chamar } = await import("../src/transporte/chamar");
  return { chamarLonga: vi.fn((metodo: string, params: unknown) => (longas.push(metodo), chamar(metodo, params))) };
});

const { default: Configuracao } = await import("../src/ecras/rh/Configuracao");
const { default: FichaFuncionario } = await import("../src/ecras/rh/FichaFuncionario");
const { default: Salarios } = await import("../src/ecras/rh/Salarios");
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
const { Recibo } = await import("../src/ecras/rh/recibos_impressos");
const { periodo } = await import("../src/ecras/rh/periodo");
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
    longas.length = 0;
    for (const k of Object.keys(respostas)) delete respostas[k];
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
    expect(p.rubricas).toEqual([{ codigo: "002", incide_inss: false, incide_irt: true, isento_irt_ate: 3_000_000 },
      { codigo: "006", incide_inss: true, incide_irt: true, isento_irt_ate: 0 }]);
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

  it("uma simulação recusada mostra o erro com o funcionário, não uma folha vazia", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento"] });
    respostas["rh.simular"] = new Error("A ficha de Bruno tem um valor inválido em «Salário base».");
    render(<Salarios consulta="vista=processar" />, raiz);
    await esperar(() => !!raiz.querySelector("[role=alert]"));
    expect(raiz.querySelector("[role=alert]")!.textContent).toContain("A ficha de Bruno tem um valor inválido em «Salário base».");
    expect(raiz.textContent).not.toContain("Total (0)");
    expect(raiz.querySelector("table")).toBeNull();
    expect([...raiz.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Processar"))!.disabled).toBe(true);
  });

  it("o mapa de uma rubrica tem o nome da rubrica, não o texto da primeira linha", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento"] });
    // As rh.processamentos and rh.recibos answer (rows of rh_processamentos, rh_recibos and rh_recibo_linhas).
    respostas["rh.processamentos"] = [{ id: 4, ano: 2026, mes: 3, data: "2026-03-31T18:00:00", utilizador_id: 1, utilizador: "Administrador",
      total_liquido: 27_660_900, estado: "PROCESSADO", pago: 0, importado: 0, motivo_anulacao: null, recibos: 1, total_irt: 4_834_100, total_inss: 3_685_000 }];
    respostas["rh.recibos"] = {
      processamento: { id: 4, ano: 2026, mes: 3, estado: "PROCESSADO" },
      recibos: [{ id: 9, processamento_id: 4, funcionario_id: 2, numero: "7", nome: "Ana", departamento: null, funcao: null, liquido: 27_660_900,
        linhas: [
          { id: 1, recibo_id: 9, rubrica: "001", descricao: "Salário base", tipo: "REMUNERACAO", quantidade: null, valor: 30_000_000 },
          { id: 2, recibo_id: 9, rubrica: "006", descricao: "Inventário de fim de ano", tipo: "REMUNERACAO", quantidade: 4, valor: 1_000_000 },
          { id: 3, recibo_id: 9, rubrica: "IRT", descricao: "IRT", tipo: "DESCONTO", quantidade: null, valor: 4_834_100 },
        ] }],
    };
    render(<Salarios consulta="vista=processamentos" />, raiz);
    await esperar(() => !!botao("Rubrica"));
    botao("Rubrica")!.click();
    await esperar(() => !!raiz.querySelector<HTMLSelectElement>("#mr-rubrica")?.options.length);
    await esperar(() => raiz.querySelector<HTMLSelectElement>("#mr-rubrica")!.selectedOptions[0].textContent === "006 — Horas extraordinárias");
    expect([...raiz.querySelector<HTMLSelectElement>("#mr-rubrica")!.options].map((o) => o.textContent))
      .toEqual(["001 — Salário base", "006 — Horas extraordinárias", "IRT — IRT"]);
  });

  it("os recibos de um mês grande imprimem-se todos, feitos aos bocados com o progresso no botão", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento"] });
    let impressoes = 0;
    vi.stubGlobal("print", () => void impressoes++);
    // As rh.processamentos and rh.recibos answer, for 250 employees.
    respostas["rh.processamentos"] = [{ id: 5, ano: 2026, mes: 4, data: "2026-04-30T18:00:00", utilizador_id: 1, utilizador: "Administrador",
      total_liquido: 250 * 15_000_000, estado: "PROCESSADO", pago: 0, importado: 0, motivo_anulacao: null, recibos: 250, total_irt: 0, total_inss: 0 }];
    respostas["rh.recibos"] = {
      processamento: { id: 5, ano: 2026, mes: 4, estado: "PROCESSADO" },
      recibos: Array.from({ length: 250 }, (_, i) => ({ id: i + 1, processamento_id: 5, funcionario_id: i + 1, numero: String(i + 1), nome: `Funcionário ${i + 1}`,
        departamento: null, funcao: null, liquido: 15_000_000, total_remuneracoes: 15_000_000, total_descontos: 0,
        linhas: [{ id: i + 1, recibo_id: i + 1, rubrica: "001", descricao: "Salário base", tipo: "REMUNERACAO", quantidade: null, valor: 15_000_000 }] })),
    };
    respostas["empresa.obter"] = { nome: "Loja Kiala", nif: "5000000000" };
    try {
      render(<Salarios consulta="vista=processamentos" />, raiz);
      await esperar(() => !!botao("Recibos"));
      botao("Recibos")!.click();
      await esperar(() => !!botao("Mapa") && /^A preparar… \d+ %$/.test(raiz.querySelector("[aria-busy=true]")?.textContent ?? ""));
      await esperar(() => impressoes === 1);
      const recibos = document.querySelectorAll("#print-area .recibo-rh");
      expect(recibos).toHaveLength(250);
      expect(recibos[249].textContent).toContain("Nome: Funcionário 250");
      expect(botao("Recibos")).toBeDefined();
    } finally {
      vi.unstubAllGlobals();
      document.getElementById("print-area")?.remove();
    }
  });
  // The dispatcher's real answers (tests/dados/respostas): a month of two payslips, one with a bank account and
  // four lines, the other without an account and with three.
  const mesReal = () => {
    const recibos = respostaReal<any>("rh.recibos");
    respostas["rh.processamentos"] = [{ ...recibos.processamento, utilizador: "Administrador", recibos: recibos.recibos.length, total_irt: 0, total_inss: 0 }];
    respostas["rh.recibos"] = recibos;
    respostas["rh.mapa"] = respostaReal("rh.mapa");
    respostas["empresa.obter"] = { nome: "Loja Kiala", nif: "5000000000", logo: "data:image/png;base64,iVBORw0KGgo=" };
    return recibos;
  };

  it("cada recibo impresso é o recibo desenhado sozinho, pela ordem, contas e linhas de cada um", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento"] });
    let impressoes = 0;
    vi.stubGlobal("print", () => void impressoes++);
    const real = mesReal();
    // The two alternating, so each payslip is drawn over one with another number of lines and the other account.
    const recibos = Array.from({ length: 120 }, (_, i) => {
      const r = real.recibos[i % 2];
      return { ...r, id: i + 1, numero: String(i + 1), nome: `${r.nome} ${i + 1}` };
    });
    respostas["rh.recibos"] = { ...real, recibos };
    try {
      render(<Salarios consulta="vista=processamentos" />, raiz);
      await esperar(() => !!botao("Recibos"));
      botao("Recibos")!.click();
      await esperar(() => impressoes === 1);
      const sozinho = (r: any) => {
        const d = document.createElement("div");
        render(<Recibo r={r} periodo={periodo(real.processamento.ano, real.processamento.mes)} empresa={respostas["empresa.obter"]} />, d);
        return d.innerHTML;
      };
      const impressos = [...document.querySelectorAll("#print-area .recibo-rh")];
      expect(impressos.map((e) => e.outerHTML)).toEqual(recibos.map(sozinho));
      // Thousands of them are left to the collector once printed: no text that prints nothing (an empty cell, a
      // missing line), and a label with its value is one text, not one beside the other.
      const textos: Text[] = [];
      for (const e of impressos) for (const w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT); w.nextNode();) textos.push(w.currentNode as Text);
      expect(textos.filter((x) => x.data === "" || x.previousSibling?.nodeType === Node.TEXT_NODE).map((x) => x.parentElement!.outerHTML)).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
      document.getElementById("print-area")?.remove();
    }
  });

  it("os funcionários, o mapa de remunerações e os recibos chegam como respostas longas, lidas fora da página", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento", "rh.funcionarios"] });
    mesReal();
    render(<Salarios consulta="vista=alteracoes" />, raiz);
    await esperar(() => longas.includes("rh.funcionarios"));
    render(<Salarios consulta="vista=processamentos" />, raiz);
    await esperar(() => !!botao("Banco"));
    botao("Banco")!.click();
    await esperar(() => document.body.textContent!.includes("Total · 2 transferências"));
    botao("Rubrica")!.click();
    await esperar(() => !!document.querySelector<HTMLSelectElement>("#mr-rubrica")?.options.length);
    expect([...new Set(longas)].sort()).toEqual(["rh.funcionarios", "rh.mapa", "rh.recibos"]);
  });
  it("a carta ao banco só se imprime depois de chegar o mapa, e então com todas as transferências", async () => {
    setSessao({ id: 1, login: "admin", permissoes: ["rh.processamento"] });
    let impressoes = 0;
    vi.stubGlobal("print", () => void impressoes++);
    mesReal();
    let chegar!: () => void;
    const mapa = respostaReal("rh.mapa");
    respostas["rh.mapa"] = new Promise<void>((ok) => (chegar = ok)).then(() => mapa);
    try {
      render(<Salarios consulta="vista=processamentos" />, raiz);
      await esperar(() => !!botao("Banco"));
      botao("Banco")!.click();
      const dialogo = () => document.querySelector<HTMLElement>("[role=dialog]");
      const noDialogo = (texto: string) => [...(dialogo()?.querySelectorAll("button") ?? [])].find((b) => b.textContent?.trim() === texto);
      await esperar(() => !!noDialogo("Imprimir"));
      expect(["CSV", "Excel", "Imprimir"].map((t) => noDialogo(t)!.disabled)).toEqual([true, true, true]);
      chegar();
      await esperar(() => !noDialogo("Imprimir")!.disabled);
      noDialogo("Imprimir")!.click();
      await esperar(() => impressoes === 1);
      expect([...document.querySelectorAll("#print-area .carta-banco tbody tr")].map((tr) => tr.firstElementChild!.textContent))
        .toEqual(["Ana Kiala", "Bruno Manuel"]);
    } finally {
      vi.unstubAllGlobals();
      document.getElementById("print-area")?.remove();
    }
  });
});
