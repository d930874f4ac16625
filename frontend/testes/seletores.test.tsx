// @vitest-environment happy-dom
// The pickers from the keyboard: a focused, emptied field still shows which
// entity is chosen; Enter picks or searches and never sends the form around
// the picker (an FR, an FT with another customer typed, a vehicle); a list
// is shown only while its text is the one typed, so Enter never picks from an
// earlier text's list (typing ran ahead of the answers): it searches what was
// typed, and the next one picks from that text's list, in the entity and the
// article picker alike; the arrows move through the list, Escape closes it; a
// search field's Enter never sends its form.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

// Rows as `entidades.listar` answers them: every column of the entity, with saldo and credito.
const entidade = (id: number, nome: string, nif: string, saldo = 0) => ({
  id, tipo: "C", nome, nif, endereco: null, localidade: null, provincia: null, pais: "AO", telefone: null, email: null,
  limite_credito: 0, desconto: 0, nivel_preco: 1, ativo: 1, vendedor_id: null, retencao: null, saldo, credito: 0,
});
const FARMACIAS = [entidade(12, "Farmácia Central", "5417000012", 250000), entidade(13, "Farmácia do Povo", "5417000013")];
const GRANDE = entidade(20, "Cliente Grande, Lda", "5417000001");
// Every customer, as an empty search lists them: the final consumer first.
const TODOS = [entidade(1, "Consumidor Final", "999999999"), GRANDE, ...FARMACIAS];
const ARTIGOS: Record<string, any[]> = {
  Arr: [{ id: 1, descricao: "Arroz 1kg", referencia: "ARZ1" }, { id: 2, descricao: "Arroz 5kg", referencia: "ARZ5" }],
  Feijao: [{ id: 3, descricao: "Feijão 1kg", referencia: "FJ1" }],
};

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    const q = String(params?.q ?? "");
    if (metodo === "entidades.listar") return q === "" ? TODOS : q.startsWith("Farm") ? FARMACIAS : q.startsWith("Cliente") ? [GRANDE] : [];
    if (metodo === "artigos.listar") return ARTIGOS[q] ?? [];
    if (metodo === "artigos.codigo") return null;
    if (metodo === "oficina.sugestoes") return { marcas: [], modelos: [], cores: [] };
    if (metodo === "oficina.viaturaGuardar") return { id: 40 };
    return null;
  }),
}));

const { SeletorArtigo, SeletorEntidade, pesquisasNaoSubmetem } = await import("../src/ui/seletores");
const { DialogoViatura } = await import("../src/ecras/oficina/DialogoViatura");

const raizDoTeste = usarRaiz();
beforeEach(() => { pedidos.length = 0; });

const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 300 && !f(); i++) await act(() => new Promise((r) => setTimeout(r, 10)));
  expect(f()).toBe(true);
};
const escrever = async (campo: HTMLInputElement, texto: string) => {
  await act(() => { campo.dispatchEvent(new Event("focus")); });
  campo.value = texto;
  await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
};
const tecla = async (campo: HTMLElement, key: string) => {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  await act(() => { campo.dispatchEvent(e); });
  return e;
};
// Enter as the browser treats it: an Enter nobody stopped sends the field's form.
const premirEnter = async (campo: HTMLInputElement) => {
  const e = await tecla(campo, "Enter");
  if (!e.defaultPrevented && campo.form) await act(() => { campo.form!.requestSubmit(); });
};
const listaAberta = (raiz: HTMLElement) => [...raiz.querySelectorAll<HTMLElement>('[role="option"]')].map((o) => o.textContent);

// A form around the picker, as the new-document screen has it: its submit is the issue.
function Formulario(props: { valor: any; mudar: (e: any) => void; emitir: () => void }) {
  return (
    <form onSubmit={(e) => { e.preventDefault(); props.emitir(); }}>
      <SeletorEntidade tipo="C" valor={props.valor} mudar={props.mudar} />
      <button type="submit">Gravar FR</button>
    </form>
  );
}

describe("seletor de entidades", () => {
  it.each([
    { valor: { id: 7, nome: "Maria Kiala", nif: "004567890LA042" }, focado: "Maria Kiala · 004567890LA042" },
    { valor: null, focado: "Consumidor Final" },
  ])("focado, o campo vazio mostra $focado", async ({ valor, focado }) => {
    const raiz = raizDoTeste();
    render(<SeletorEntidade tipo="C" valor={valor} mudar={() => {}} />, raiz);
    const campo = raiz.querySelector("input")!;
    expect(campo.value).toBe(valor ? focado : "");
    await act(() => campo.dispatchEvent(new Event("focus")));
    expect(campo.value).toBe("");
    expect(campo.placeholder).toBe(focado);
  });

  it.each([
    { caso: "FR sem cliente, Enter antes da lista chegar", valor: null, aEsperar: false },
    { caso: "FR sem cliente, Enter com a lista aberta", valor: null, aEsperar: true },
    { caso: "FT com cliente, outro nome escrito", valor: { id: 7, nome: "Maria Kiala", nif: "004567890LA042" }, aEsperar: true },
  ])("$caso: Enter escolhe ou pesquisa, nunca emite", async ({ valor, aEsperar }) => {
    const raiz = raizDoTeste();
    const emitir = vi.fn();
    const mudar = vi.fn();
    render(<Formulario valor={valor} mudar={mudar} emitir={emitir} />, raiz);
    const campo = raiz.querySelector("input")!;
    await escrever(campo, "Farmácia");
    if (aEsperar) await esperar(() => listaAberta(raiz).length === 2);
    await premirEnter(campo);
    expect(emitir).not.toHaveBeenCalled();
    if (!aEsperar) {
      // The search went at once; the next Enter picks its first row.
      await esperar(() => listaAberta(raiz).length === 2);
      await premirEnter(campo);
      expect(emitir).not.toHaveBeenCalled();
    }
    expect(mudar).toHaveBeenCalledWith(FARMACIAS[0]);
  });

  // Typing runs ahead of the answers (a loaded machine): the list that came is that of an earlier text. The
  // first case is the FT's of the browser test: the emptied field's list of every customer came before the
  // search of the name typed; Enter on it waited for the new list to hold its highlighted row (the final
  // consumer) and picked nothing.
  it.each([
    { caso: "a lista de todos, «Cliente Gra» escrito", antes: "", texto: "Cliente Gra", setas: ["ArrowDown", "ArrowUp"], escolhida: GRANDE },
    { caso: "a de «Farm» com a segunda marcada, «Farmácia C» escrito", antes: "Farm", texto: "Farmácia C", setas: ["ArrowDown"], escolhida: FARMACIAS[0] },
    { caso: "a de «Farm», «Kiala» escrito", antes: "Farm", texto: "Kiala", setas: [], escolhida: null },
  ])("a lista de um texto anterior não se mostra nem se escolhe: $caso", async ({ antes, texto, setas, escolhida }) => {
    const raiz = raizDoTeste();
    const emitir = vi.fn();
    const mudar = vi.fn();
    render(<Formulario valor={null} mudar={mudar} emitir={emitir} />, raiz);
    const campo = raiz.querySelector("input")!;
    await escrever(campo, antes);
    await esperar(() => listaAberta(raiz).length === (antes ? 2 : 4));
    campo.value = texto;
    await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
    for (const k of setas) await tecla(campo, k);
    expect(listaAberta(raiz)).toEqual([]);
    // Enter searches what was typed, at once, and picks nothing yet.
    await premirEnter(campo);
    await esperar(() => pedidos.some((p) => p.metodo === "entidades.listar" && p.params.q === texto));
    await esperar(() => escolhida ? listaAberta(raiz).length > 0 : !!raiz.textContent?.includes("Sem resultados."));
    expect(mudar).not.toHaveBeenCalled();
    if (escolhida) await premirEnter(campo);
    expect(mudar.mock.calls).toEqual(escolhida ? [[escolhida]] : []);
    expect(campo.value).toBe(escolhida ? "" : texto);
    expect(emitir).not.toHaveBeenCalled();
  });

  it("o seletor de artigos só mostra e escolhe a lista do texto escrito", async () => {
    const raiz = raizDoTeste();
    const escolher = vi.fn();
    render(<SeletorArtigo escolher={escolher} />, raiz);
    const campo = raiz.querySelector("input")!;
    await escrever(campo, "Arr");
    await esperar(() => listaAberta(raiz).length === 2);
    campo.value = "Feijao";
    await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
    await tecla(campo, "ArrowDown");
    expect(listaAberta(raiz)).toEqual([]);
    await esperar(() => listaAberta(raiz).length === 1);
    expect(escolher).not.toHaveBeenCalled();
    await tecla(campo, "ArrowDown");
    await premirEnter(campo);
    expect(escolher).toHaveBeenCalledWith(ARTIGOS.Feijao[0]);
  });

  it("um nome escrito e não escolhido impede a emissão para o cliente de antes", async () => {
    const raiz = raizDoTeste();
    const emitir = vi.fn();
    const mudar = vi.fn();
    render(<Formulario valor={{ id: 7, nome: "Maria Kiala", nif: "004567890LA042" }} mudar={mudar} emitir={emitir} />, raiz);
    const campo = raiz.querySelector("input")!;
    await escrever(campo, "Farmácia do");
    // The press on "Gravar" takes the focus away first.
    await act(() => { campo.dispatchEvent(new Event("blur")); });
    await act(() => { raiz.querySelector("form")!.requestSubmit(); });
    expect(emitir).not.toHaveBeenCalled();
    await esperar(() => !!raiz.textContent?.includes("«Farmácia do» não foi escolhido: escolha da lista ou apague o texto."));
    expect(campo.value).toBe("Farmácia do");
    expect(mudar).not.toHaveBeenCalled();
    // Emptied, the field shows the chosen customer again and the form goes.
    await escrever(campo, "");
    await act(() => { campo.dispatchEvent(new Event("blur")); });
    await esperar(() => campo.value === "Maria Kiala · 004567890LA042");
    await act(() => { raiz.querySelector("form")!.requestSubmit(); });
    expect(emitir).toHaveBeenCalledTimes(1);
  });

  it("setas movem a escolha, Enter escolhe a marcada, Escape fecha e guarda o campo", async () => {
    const raiz = raizDoTeste();
    const mudar = vi.fn();
    const fechouODialogo = vi.fn();
    const escape = (e: KeyboardEvent) => e.key === "Escape" && fechouODialogo();
    window.addEventListener("keydown", escape);
    render(<SeletorEntidade tipo="C" valor={{ id: 7, nome: "Maria Kiala", nif: "004567890LA042" }} mudar={mudar} />, raiz);
    const campo = raiz.querySelector("input")!;
    await escrever(campo, "Farm");
    await esperar(() => listaAberta(raiz).length === 2);
    expect(campo.getAttribute("role")).toBe("combobox");
    expect(campo.getAttribute("aria-expanded")).toBe("true");
    const marcada = () => raiz.querySelector('[role="option"][aria-selected="true"]')?.textContent;
    expect(marcada()).toContain("Farmácia Central");
    expect((await tecla(campo, "ArrowDown")).defaultPrevented).toBe(true);
    expect(marcada()).toContain("Farmácia do Povo");
    expect(campo.getAttribute("aria-activedescendant")).toBe(raiz.querySelector('[aria-selected="true"]')!.id);
    await tecla(campo, "ArrowDown");
    expect(marcada()).toContain("Farmácia do Povo");
    await tecla(campo, "ArrowUp");
    expect(marcada()).toContain("Farmácia Central");
    // Escape closes the list only (the dialog around it stays) and the field shows the chosen entity.
    await tecla(campo, "Escape");
    expect(listaAberta(raiz)).toEqual([]);
    expect(campo.value).toBe("Maria Kiala · 004567890LA042");
    expect(fechouODialogo).not.toHaveBeenCalled();
    window.removeEventListener("keydown", escape);

    await escrever(campo, "Farm");
    await esperar(() => listaAberta(raiz).length === 2);
    await tecla(campo, "ArrowDown");
    await premirEnter(campo);
    expect(mudar).toHaveBeenCalledWith(FARMACIAS[1]);
    expect(listaAberta(raiz)).toEqual([]);
  });
});

it("a viatura não se grava sem o proprietário escrito no campo", async () => {
  const raiz = raizDoTeste();
  render(<DialogoViatura viatura={null} fechar={() => {}} />, raiz);
  const dono = raiz.querySelector<HTMLInputElement>(".seletor input")!;
  await escrever(dono, "Farmácia");
  await esperar(() => listaAberta(raiz).length === 2);
  await premirEnter(dono);
  await act(() => new Promise((r) => setTimeout(r, 20)));
  expect(pedidos.filter((p) => p.metodo === "oficina.viaturaGuardar")).toEqual([]);
  expect(dono.value).toBe("Farmácia Central · 5417000012");
  await act(() => { raiz.querySelector("form")!.requestSubmit(); });
  await esperar(() => pedidos.some((p) => p.metodo === "oficina.viaturaGuardar"));
  expect(pedidos.find((p) => p.metodo === "oficina.viaturaGuardar")!.params.entidade_id).toBe(12);
});

it("Enter num campo de pesquisa pesquisa e não envia o formulário", async () => {
  const raiz = raizDoTeste();
  pesquisasNaoSubmetem(document);
  const enviado = vi.fn();
  render(<form onSubmit={(e) => { e.preventDefault(); enviado(); }}><input type="search" /><input /></form>, raiz);
  const [pesquisa, outro] = raiz.querySelectorAll("input");
  await premirEnter(pesquisa);
  expect(enviado).not.toHaveBeenCalled();
  await premirEnter(outro);
  expect(enviado).toHaveBeenCalledTimes(1);
});
