// @vitest-environment happy-dom
// The pairing screen: required fields, the key derived and the record stored.
import { readFileSync } from "node:fs";
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Emparelhar } from "../src/ecras/Emparelhar";
import { ajudaAberta } from "../src/shell/navegacao";
import { ROTULO_PEDIDO, ROTULO_RESPOSTA, abrir, selar } from "../src/transporte/canal";
import { deBase64, paraBase64 } from "../src/util/base64";

const vetores = JSON.parse(readFileSync(`${process.cwd()}/../tests/dados/canal_vetores.json`, "utf8"));
const d = vetores.derivacao[0];
const chave = deBase64(d.chave_canal_base64);

const esperar = async (f: () => boolean, ms = 45000) => {
  const fim = Date.now() + ms;
  while (!f()) {
    if (Date.now() > fim) throw new Error("tempo esgotado: " + document.body.textContent);
    await new Promise((r) => setTimeout(r, 20));
  }
};

describe("ecrã de emparelhamento", () => {
  let raiz: HTMLElement;
  beforeEach(() => {
    localStorage.clear();
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
    vi.unstubAllGlobals();
  });

  const campo = (id: string) => raiz.querySelector<HTMLInputElement>(`#${id}`)!;
  // Preact renders the new state on its next tick.
  const escrever = async (id: string, v: string) => {
    campo(id).value = v;
    campo(id).dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((r) => setTimeout(r, 20));
  };
  const submeter = () => raiz.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));

  it("textos, campos obrigatórios e nada enviado sem eles", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    vi.stubGlobal("isSecureContext", true);
    render(<Emparelhar ligado={() => {}} />, raiz);
    expect(raiz.textContent).toContain("Ligue este aparelho ao servidor da loja com a chave de rede.");
    // http://localhost counts as a secure context in the browser, but nothing there is HTTPS.
    expect(location.protocol).toBe("http:");
    expect(raiz.textContent).toContain("Os pedidos vão cifrados com a chave de rede, mesmo sem HTTPS.");
    expect(raiz.textContent).not.toContain("Ligação segura (HTTPS)");
    expect(campo("posto").value).toBe("1");
    await escrever("posto", "");
    submeter();
    await esperar(() => raiz.querySelectorAll(".campo-msg.erro").length === 2);
    expect(raiz.textContent).toContain("Este campo é obrigatório");
    expect(fetch).not.toHaveBeenCalled();
    // The frame's help link opens on the section about devices and the network.
    [...raiz.querySelectorAll("button")].find((b) => b.textContent === "Perguntas frequentes")!.click();
    expect(ajudaAberta.value).toBe("aparelhos");
    ajudaAberta.value = null;
  });

  it("liga com a chave certa, guarda o registo e avisa; chave errada mostra o erro", async () => {
    vi.stubGlobal("fetch", async (url: string, init: any) => {
      if (url === "/rede/info") return new Response(JSON.stringify({ sal: d.sal, versao: "1.4.2" }));
      const env = JSON.parse(init.body);
      let pedido: any;
      try {
        pedido = JSON.parse(new TextDecoder().decode(await abrir(chave, deBase64(env.n), deBase64(env.c), ROTULO_PEDIDO)));
      } catch {
        return new Response(JSON.stringify({ ok: false, erro: "Chave de rede inválida." }), { status: 401 });
      }
      const nonce = new Uint8Array(12).fill(3);
      const c = await selar(chave, nonce, new TextEncoder().encode(JSON.stringify({ id: pedido.id, ok: true, dados: { empresa: "Loja" } })), ROTULO_RESPOSTA);
      return new Response(JSON.stringify({ n: paraBase64(nonce), c: paraBase64(c) }));
    });
    let ligado = 0;
    render(<Emparelhar ligado={() => ligado++} />, raiz);
    await escrever("chave-rede", "outra");
    submeter();
    await esperar(() => !!raiz.querySelector(".caixa-erro"));
    expect(raiz.querySelector(".caixa-erro")!.textContent).toBe("Chave de rede errada. Confirme-a no servidor, em Configurações → Rede.");
    expect(localStorage.getItem("mercalo.web")).toBeNull();
    await escrever("chave-rede", ` ${d.chave_rede} `);
    await escrever("posto", "3");
    submeter();
    await esperar(() => ligado === 1);
    expect(JSON.parse(localStorage.getItem("mercalo.web")!)).toMatchObject({ chave: d.chave_canal_base64, posto: 3, sal: d.sal });
  });
});
