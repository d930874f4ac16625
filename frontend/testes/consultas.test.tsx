// @vitest-environment happy-dom
// A save refreshes what the screens on view show, and only that: an entry
// kept inactive (the record of a dialog whose record is not saved yet, the
// sales list while the synthesis is shown) is not sent, and is fetched when
// it becomes active. A screen gone leaves its answer (a whole list) to be
// forgotten; what no screen shows is kept only while fresh, and only the most
// recently used of it.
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

it("o ecrã fechado esquece a sua consulta; a fresca para quem a pediu fica, entre as mais recentes; a de um ecrã à vista fica sempre", async () => {
  limparConsultas();
  const { vezes, pedir } = contador();
  function Ecra({ chave }: { chave: string }) {
    const c = useConsulta([chave], pedir(chave));
    return <p>{c.dados ?? ""}</p>;
  }
  const sempre = 1e9;
  render(<><Ecra chave="viva" /><Ecra chave="fechada" /></>, raiz());
  await esperar(() => raiz().textContent === "viva#1fechada#1");
  render(<><Ecra chave="viva" /></>, raiz());
  expect(await obterConsulta(["fechada"], pedir("fechada"), sempre)).toBe("fechada#2");

  // Entries asked to stay fresh that no screen shows: only the most recent are kept.
  const n = CONSULTAS_GUARDADAS + 3;
  for (let i = 0; i < n; i++) await obterConsulta([`k${i}`], pedir(`k${i}`), sempre);
  expect(await obterConsulta([`k${n - 1}`], pedir(`k${n - 1}`), sempre)).toBe(`k${n - 1}#1`);
  expect(await obterConsulta(["k0"], pedir("k0"), sempre)).toBe("k0#2");

  // The screen on view kept its entry: its answer is still the cached one, and a save refreshes what it shows.
  expect(await obterConsulta(["viva"], pedir("viva"), sempre)).toBe("viva#1");
  invalidar(["viva"]);
  await esperar(() => raiz().textContent === "viva#2");
  expect(vezes("viva")).toBe(2);
});

it("o ecrã que abre com a consulta do que fecha pede-a e mostra-a", async () => {
  limparConsultas();
  const { pedir } = contador();
  const Um = () => <p>{useConsulta(["partilhada"], pedir("partilhada")).dados ?? ""}</p>;
  const Outro = () => <h1>{useConsulta(["partilhada"], pedir("partilhada")).dados ?? ""}</h1>;
  // The new screen is drawn before the old one is taken down (it sits before it).
  const Ecras = ({ antigo }: { antigo: boolean }) => <><div>{!antigo && <Outro />}</div><section>{antigo && <Um />}</section></>;
  render(<Ecras antigo />, raiz());
  await esperar(() => raiz().textContent === "partilhada#1");
  render(<Ecras antigo={false} />, raiz());
  await esperar(() => raiz().querySelector("h1")?.textContent === "partilhada#2");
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
