// @vitest-environment happy-dom
// The settings tabs when the back-end refuses: a refused colour save puts
// back the saved colours; a refused save keeps what was typed. And the restore
// dialog of the first-run wizard: the restart follows 1,200 ms after the answer.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "email.config") return { servidor: "", porta: 465, seguranca: "SSL", utilizador: "", remetente: "", nome: "", copia: "", tem_senha: false };
    if (metodo === "aparencia.guardar" || metodo === "email.configGuardar") throw new Error("Sem permissão.");
    if (metodo === "setup.restaurar") return { reiniciar: true };
    return null;
  }),
  reiniciar: vi.fn(async () => {
    pedidos.push({ metodo: "reiniciar", params: null });
  }),
}));

const { default: AbaAparencia } = await import("../src/ecras/configuracoes/Aparencia");
const { default: AbaEmail } = await import("../src/ecras/configuracoes/Email");
const { cores, setCores } = await import("../src/estado/tema");
const { toasts } = await import("../src/ui/toasts");
const { DialogoRestauro } = await import("../src/ui/DialogoRestauro");

const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

describe("falhas na configuração", () => {
  let raiz: HTMLElement;
  beforeEach(() => {
    pedidos.length = 0;
    toasts.value = [];
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
  });
  const botao = (texto: string) => [...raiz.querySelectorAll("button")].find((b) => b.textContent?.includes(texto))!;

  it("a refused colour save puts back the saved colours and says why; one save after the last click", async () => {
    setCores({ paleta: "petroleo" });
    render(<AbaAparencia />, raiz);
    botao("Azul-marinho").click();
    botao("Vinho e dourado").click();
    expect(cores.value).toMatchObject({ paleta: "vinho" });
    await esperar(() => toasts.value.some((t) => t.texto === "Sem permissão."));
    expect(pedidos.filter((p) => p.metodo === "aparencia.guardar").map((p) => p.params.cores.paleta)).toEqual(["vinho"]);
    expect(cores.value).toEqual({ paleta: "petroleo" });
  });

  it("a refused e-mail save keeps the typed values", async () => {
    render(<AbaEmail />, raiz);
    await esperar(() => !!raiz.querySelector("#em-servidor"));
    const servidor = raiz.querySelector<HTMLInputElement>("#em-servidor")!;
    servidor.value = "smtp.loja.ao";
    servidor.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((r) => setTimeout(r, 0));
    raiz.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    await esperar(() => toasts.value.some((t) => t.texto === "Sem permissão."));
    expect(pedidos.find((p) => p.metodo === "email.configGuardar")!.params).toMatchObject({ servidor: "smtp.loja.ao", porta: 465 });
    expect(raiz.querySelector<HTMLInputElement>("#em-servidor")!.value).toBe("smtp.loja.ao");
  });

  it("the wizard's restore of an enciphered copy asks its password and restarts 1,200 ms after the answer", async () => {
    vi.useFakeTimers();
    try {
      render(<DialogoRestauro metodo="setup.restaurar" ficheiro="/media/pen/mercalo-1.mcc" descricao="mercalo-1.mcc" fechar={() => {}} />, document.body.appendChild(raiz));
      await vi.advanceTimersByTimeAsync(0);
      expect(raiz.textContent).not.toContain("Antes, o Mercalo guarda uma cópia");
      const senha = raiz.querySelector<HTMLInputElement>("#rest-senha")!;
      senha.value = "senha-das-copias";
      senha.dispatchEvent(new Event("input", { bubbles: true }));
      await vi.advanceTimersByTimeAsync(0);
      raiz.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
      await vi.advanceTimersByTimeAsync(0);
      expect(pedidos).toEqual([{ metodo: "setup.restaurar", params: { ficheiro: "/media/pen/mercalo-1.mcc", senha: "senha-das-copias" } }]);
      expect(toasts.value.map((t) => t.texto)).toContain("Cópia verificada. O Mercalo vai reiniciar para a restaurar.");
      await vi.advanceTimersByTimeAsync(1199);
      expect(pedidos.map((p) => p.metodo)).not.toContain("reiniciar");
      await vi.advanceTimersByTimeAsync(1);
      expect(pedidos.map((p) => p.metodo)).toContain("reiniciar");
    } finally {
      vi.useRealTimers();
    }
  });
});
