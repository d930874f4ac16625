// The session watch asks the server for this session now and then. An answer
// asked before the session changed here (the idle lock came while it was on
// its way) is out of date: taken, it would lift the lock without a password.
import { beforeEach, expect, it, vi } from "vitest";

let responderSessao: (s: unknown) => void = () => {};
vi.mock("../src/transporte/chamar", () => ({
  chamar: vi.fn(async (metodo: string) => {
    if (metodo === "auth.sessao") return new Promise((r) => (responderSessao = r));
    if (metodo === "auth.bloquear") return { id: 1, nome: "Ana", bloqueada: true };
    return null;
  }),
}));
const { bloquearAgora, sessao, sessaoDoServidor, setSessao } = await import("../src/estado/sessao");

beforeEach(() => setSessao({ id: 1, nome: "Ana" }));

it("an answer asked before the lock does not take the lock away", async () => {
  const pedida = sessaoDoServidor();
  await bloquearAgora();
  responderSessao({ id: 1, nome: "Ana", bloqueada: false });
  expect(await pedida).toBeUndefined();
  expect(sessao.value?.bloqueada).toBe(true);
});

it("an answer with no change here meanwhile is the server's view", async () => {
  const pedida = sessaoDoServidor();
  responderSessao(null);
  expect(await pedida).toBeNull();
  expect(sessao.value?.id).toBe(1);
});
