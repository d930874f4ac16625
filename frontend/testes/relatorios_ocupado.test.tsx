// @vitest-environment happy-dom
// While a SAF-T file or "Enviar e consultar agora" runs, its button is busy and
// a second press starts nothing.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

const pedidos: string[] = [];
let terminar: () => void = () => {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    pedidos.push(metodo);
    if (metodo === "fe.estado") return { ativo: true, ambiente: "HML", utilizador: "u", senha: true, numero_validacao: "C_1", produto: "M", versao: "1", estabelecimento: "", chave_software: true, chave_contribuinte: true, contagem: [], series_agt: [] };
    if (metodo === "fe.envios") return [];
    if (metodo === "fe.processar" || metodo === "saft.exportar") {
      await new Promise<void>((ok) => (terminar = ok));
      return { enviados: 0, validados: 0, avisos: [], facturas: 0, recibos: 0 };
    }
    return null;
  }),
}));
const { default: FacturacaoElectronica } = await import("../src/ecras/fe/FacturacaoElectronica");
const { MenuSaft } = await import("../src/ecras/relatorios/MenuSaft");

const raizDoTeste = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const botao = (texto: string) => [...raizDoTeste().querySelectorAll("button")].find((b) => b.textContent?.includes(texto));

it("Enviar e consultar agora: busy while it runs, a second press sends nothing", async () => {
  pedidos.length = 0;
  render(<FacturacaoElectronica />, raizDoTeste());
  await esperar(() => !!botao("Enviar e consultar agora"));
  botao("Enviar e consultar agora")!.click();
  await esperar(() => botao("Enviar e consultar agora")!.getAttribute("aria-busy") === "true");
  botao("Enviar e consultar agora")!.click();
  botao("Enviar e consultar agora")!.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  terminar();
  await esperar(() => botao("Enviar e consultar agora")!.getAttribute("aria-busy") === null);
  expect(pedidos.filter((p) => p === "fe.processar")).toEqual(["fe.processar"]);
});

it("SAF-T menu: busy while a file is made, the menu does not open again", async () => {
  pedidos.length = 0;
  render(<MenuSaft de="2026-03-01" ate="2026-03-14" destaque={null} inventario={() => {}} />, raizDoTeste());
  botao("SAF-T (AO)")!.click();
  await esperar(() => !!botao("Facturação ao Estado"));
  [...raizDoTeste().querySelectorAll<HTMLButtonElement>("[role=menuitem]")].find((b) => b.textContent === "Facturação")!.click();
  await esperar(() => botao("SAF-T (AO)")!.getAttribute("aria-busy") === "true");
  botao("SAF-T (AO)")!.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  await new Promise((r) => setTimeout(r, 30));
  expect(raizDoTeste().querySelector("[role=menu]")).toBeNull();
  terminar();
  await esperar(() => botao("SAF-T (AO)")!.getAttribute("aria-busy") === null);
  expect(pedidos).toEqual(["saft.exportar"]);
});
