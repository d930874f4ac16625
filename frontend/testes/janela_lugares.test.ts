// The places of a long list's rows as the window works them out (crescerNoFim):
// the same as the virtualizer's own after every kind of change (rows come at
// the end, a row measured at a size of its own, the list's start moved, every
// size forgotten for a new estimate), and of a hundred thousand rows only
// those read are made.
import { type VirtualItem, Virtualizer, type VirtualizerOptions } from "@tanstack/virtual-core";
import { expect, it } from "vitest";
import { crescerNoFim } from "../src/ui/janela_crescer";

type Opcoes = VirtualizerOptions<Element, Element>;

function virtualizador(count: number, proprio: boolean, mais: Partial<Opcoes> = {}) {
  let estimativa = 30;
  const opcoes = (o: Partial<Opcoes>): Opcoes => ({
    count, getItemKey: (i) => i, getScrollElement: () => null, estimateSize: () => estimativa, overscan: 5,
    scrollToFn: () => {}, observeElementRect: () => {}, observeElementOffset: () => {},
    initialRect: { width: 0, height: 600 }, ...mais, ...o,
  });
  const v = new Virtualizer<Element, Element>(opcoes({}));
  if (proprio) crescerNoFim(v);
  return {
    v,
    mudar: (o: Partial<Opcoes>) => {
      mais = { ...mais, ...o };
      if (o.count !== undefined) count = o.count;
      v.setOptions(opcoes({}));
    },
    estimar: (px: number) => {
      estimativa = px;
      v.measure();
    },
  };
}

type V = ReturnType<typeof virtualizador>;
const lugares = (v: Virtualizer<Element, Element>): Pick<VirtualItem, "index" | "start" | "size" | "end" | "key">[] =>
  Array.from(v.getMeasurements(), ({ index, start, size, end, key }) => ({ index, start, size, end, key }));
const redimensionar = (x: V, i: number, px: number) => (x.v as unknown as { resizeItem: (i: number, s: number) => void }).resizeItem(i, px);

it.each<[string, (x: V) => void]>([
  ["rows come at the end", (x) => x.mudar({ count: 2_500 })],
  ["a row measured taller in the middle", (x) => redimensionar(x, 700, 55)],
  ["rows measured at the start and the end", (x) => { redimensionar(x, 0, 29); redimensionar(x, 1_999, 80); }],
  ["a row measured between two measured before", (x) => { redimensionar(x, 1_500, 61); lugares(x.v); redimensionar(x, 800, 20); }],
  ["a row measured back at the estimate", (x) => redimensionar(x, 3, 30)],
  ["the list's start moved down", (x) => x.mudar({ scrollMargin: 240 })],
  ["every size forgotten for a new estimate", (x) => x.estimar(36)],
  ["fewer rows", (x) => x.mudar({ count: 1_200 })],
])("%s: the places are the virtualizer's own, and so is the list's height", (_, mudanca) => {
  const nossos = virtualizador(2_000, true);
  const deles = virtualizador(2_000, false);
  for (const x of [nossos, deles]) {
    lugares(x.v);
    redimensionar(x, 3, 42);
    lugares(x.v);
    mudanca(x);
  }
  expect(lugares(nossos.v)).toEqual(lugares(deles.v));
  expect(nossos.v.getTotalSize()).toBe(deles.v.getTotalSize());
  expect(nossos.v.getVirtualItems().map((i) => i.index)).toEqual(deles.v.getVirtualItems().map((i) => i.index));
});

it("a hundred thousand rows first drawn, then their start and typical height learnt: only the rows read are made, each once", () => {
  const x = virtualizador(100_000, true);
  const vistas = x.v.getVirtualItems();
  expect(vistas.map((i) => i.index)).toEqual(Array.from({ length: 25 }, (_, i) => i));
  x.mudar({ scrollMargin: 250 });
  x.estimar(34);
  x.v.scrollOffset = 250 + 50_000 * 34;
  const fundo = x.v.getVirtualItems();
  expect(fundo[0]).toMatchObject({ index: 49_995, start: 250 + 49_995 * 34 });
  expect(x.v.getTotalSize()).toBe(100_000 * 34);
  // The places made are the ones read: the view's, a search's way to it and the last row; read again, the same objects.
  const feitos = Object.keys(x.v.getMeasurements()).length;
  expect(feitos).toBeLessThan(200);
  expect(x.v.getMeasurements()[49_995]).toBe(fundo[0]);
});
