// A long list read page after page keeps of each row only what the screen
// makes of it, while the next page is still asked after the last row as the
// server sent it (its key); a row that comes again takes its kept place.
import { expect, it, vi } from "vitest";

const pedidos: any[] = [];
// Rows of the server: many fields, as an article of the catalogue has.
const linha = (id: number, extra = "") => ({ id, descricao: `Artigo ${id}${extra}`, codigo_barras: `56${id}`, alterado_em: "2026-12-17", campo: { grande: id } });
const paginas: Record<string, any[]> = {
  inicio: [linha(1), linha(2), linha(3)],
  3: [linha(4), linha(2, " mudado"), linha(5)],
  5: [linha(6)],
};
vi.mock("../src/chamadas/chamada", () => ({
  enviarLonga: async (c: { params: any }) => {
    pedidos.push(c.params);
    return paginas[c.params.apos ?? "inicio"];
  },
}));

it("keeps each row as `manter` makes it, asks each page after the last row as it came, and a row come again keeps its place", async () => {
  const { lerListaEmCurso } = await import("../src/estado/lista_em_curso");
  const vistas: any[] = [];
  const lista = await lerListaEmCurso<{ id: number; descricao: string }, any>(
    (ultima) => {
      vistas.push(ultima);
      return { metodo: "artigos.listar", params: ultima ? { apos: ultima.id } : {} };
    },
    3, (l) => l.id !== 5, (l) => l.id, (l) => ({ id: l.id, descricao: l.descricao }));
  const toda = await lista.toda;
  expect(pedidos).toEqual([{}, { apos: 3 }, { apos: 5 }]);
  // The key of the next page is the server's row, with all its fields.
  expect(vistas.slice(1)).toEqual([paginas.inicio[2], paginas[3][2]]);
  expect(toda).toEqual([
    { id: 1, descricao: "Artigo 1" }, { id: 2, descricao: "Artigo 2 mudado" }, { id: 3, descricao: "Artigo 3" },
    { id: 4, descricao: "Artigo 4" }, { id: 6, descricao: "Artigo 6" },
  ]);
  expect(toda.every((l) => Object.keys(l).length === 2)).toBe(true);
  expect([...lista.posicoes.entries()]).toEqual([[1, 0], [2, 1], [3, 2], [4, 3], [6, 4]]);
  expect(lista.lidas.value).toBe(7);
});
