// @vitest-environment happy-dom
// A save refreshes what the screens on view show, and only that: an entry
// kept inactive (the record of a dialog whose record is not saved yet, the
// sales list while the synthesis is shown) is not sent, and is fetched when
// it becomes active.
import { render } from "preact";
import { expect, it } from "vitest";
import { invalidar, limparConsultas, useConsulta } from "../src/estado/consultas";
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
