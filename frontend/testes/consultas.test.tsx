// @vitest-environment happy-dom
// A save refreshes what the screens on view show, and only that: an entry
// kept inactive (the record of a dialog whose record is not saved yet, the
// sales list while the synthesis is shown) is not sent, and is fetched when
// it becomes active. The entries no screen shows are kept only among the most
// recently used: a screen gone leaves its answer (a whole list) to be forgotten.
import { render } from "preact";
import { expect, it } from "vitest";
import { CONSULTAS_GUARDADAS, invalidar, limparConsultas, obterConsulta, useConsulta } from "../src/estado/consultas";
import { usarRaiz } from "./raiz";

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

it.each([
  ["a ordem nova de oficina", ["oficina"], ["oficina", "ordem", undefined], ["oficina", "viaturas", ""]],
  ["a síntese depois de gravar a taxa do IRT", ["relatorio"], ["relatorio", { agrupar: "sintese" }], ["relatorio", { agrupar: "irt_c" }]],
])("%s: só as consultas activas voltam a ser pedidas", async (_n, prefixo, inactiva, activa) => {
  limparConsultas();
  const pedidos: string[] = [];
  const pedir = (qual: string) => async () => (pedidos.push(qual), qual);
  function Ecra({ ligada }: { ligada: boolean }) {
    useConsulta(inactiva, pedir("inactiva"), { activa: ligada });
    const a = useConsulta(activa, pedir("activa"));
    return <p>{a.dados ?? ""}</p>;
  }
  render(<Ecra ligada={false} />, raiz());
  await esperar(() => raiz().textContent === "activa");
  expect(pedidos).toEqual(["activa"]);

  invalidar(prefixo);
  await esperar(() => pedidos.length === 2);
  await new Promise((r) => setTimeout(r, 20));
  expect(pedidos).toEqual(["activa", "activa"]);

  render(<Ecra ligada={true} />, raiz());
  await esperar(() => pedidos.length === 3);
  expect(pedidos).toEqual(["activa", "activa", "inactiva"]);
});

// A counter of the calls of each key, and a call that answers its key's name and count.
function contador() {
  const vezes = new Map<string, number>();
  const pedir = (k: string) => async () => {
    vezes.set(k, (vezes.get(k) ?? 0) + 1);
    return `${k}#${vezes.get(k)}`;
  };
  return { vezes: (k: string) => vezes.get(k) ?? 0, pedir };
}

it("as consultas que nenhum ecrã mostra ficam só entre as mais recentes; as de um ecrã à vista ficam sempre", async () => {
  limparConsultas();
  const { vezes, pedir } = contador();
  function Ecra({ chave }: { chave: string }) {
    const c = useConsulta([chave], pedir(chave));
    return <p>{c.dados ?? ""}</p>;
  }
  // A screen on view, then one that closes: its answer stays among the recent ones.
  render(<><Ecra chave="viva" /><Ecra chave="fechada" /></>, raiz());
  await esperar(() => raiz().textContent === "viva#1fechada#1");
  render(<><Ecra chave="viva" /></>, raiz());
  const sempre = 1e9;
  expect(await obterConsulta(["fechada"], pedir("fechada"), sempre)).toBe("fechada#1");

  // Many more entries no screen shows: only the most recent are kept.
  const n = CONSULTAS_GUARDADAS + 3;
  for (let i = 0; i < n; i++) await obterConsulta([`k${i}`], pedir(`k${i}`), sempre);
  expect(await obterConsulta([`k${n - 1}`], pedir(`k${n - 1}`), sempre)).toBe(`k${n - 1}#1`);
  expect(await obterConsulta(["fechada"], pedir("fechada"), sempre)).toBe("fechada#2");
  expect(await obterConsulta(["k0"], pedir("k0"), sempre)).toBe("k0#2");

  // The screen on view kept its entry: a save refreshes what it shows, and its answer is still the cached one.
  expect(await obterConsulta(["viva"], pedir("viva"), sempre)).toBe("viva#1");
  invalidar(["viva"]);
  await esperar(() => raiz().textContent === "viva#2");
  expect(vezes("viva")).toBe(2);
});

it("um ecrã com mais consultas do que as guardadas mostra todas e todas seguem as gravações", async () => {
  limparConsultas();
  const { vezes, pedir } = contador();
  const chaves = Array.from({ length: CONSULTAS_GUARDADAS + 4 }, (_, i) => `c${i}`);
  function Ecra() {
    const valores = chaves.map((k) => useConsulta([k], pedir(k)).dados ?? "-");
    return <p>{valores.join(" ")}</p>;
  }
  render(<Ecra />, raiz());
  await esperar(() => raiz().textContent === chaves.map((k) => `${k}#1`).join(" "));
  invalidar();
  await esperar(() => raiz().textContent === chaves.map((k) => `${k}#2`).join(" "));
  expect(chaves.map(vezes)).toEqual(chaves.map(() => 2));
});
