// @vitest-environment happy-dom
// The rules of the document forms that decide whether a press issues anything.
import { render } from "preact";
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";
import { adiantamentoValido } from "../src/ecras/documentos/Adiantamento";
import { motivoValido } from "../src/ecras/documentos/Estorno";
import { bloqueio, flagsDoTipo, linhaDeArtigo, type Form } from "../src/ecras/documentos/novo";
import { Botao, useOcupado } from "../src/ui/botao";

describe("um toque emite um documento", () => {
  function Emitir(props: { chamada: () => Promise<unknown> }) {
    const [ocupado, correr] = useOcupado();
    return <Botao ocupado={ocupado} onClick={() => correr(props.chamada)}>Emitir</Botao>;
  }

  it("duplo clique e Enter repetido enquanto corre não enviam outra vez; depois volta a enviar", async () => {
    let chamadas = 0;
    let acabar = () => {};
    const chamada = () => { chamadas++; return new Promise<void>((r) => (acabar = r)); };
    const raiz = document.createElement("div");
    document.body.append(raiz);
    await act(() => render(<Emitir chamada={chamada} />, raiz));
    const botao = raiz.querySelector("button")!;
    botao.click();
    botao.click();
    botao.dispatchEvent(new MouseEvent("click"));
    expect(chamadas).toBe(1);
    await act(async () => {});
    expect(botao.disabled).toBe(true);
    await act(async () => acabar());
    expect(botao.disabled).toBe(false);
    botao.click();
    expect(chamadas).toBe(2);
  });
});

describe("o que desliga «Gravar»", () => {
  const ft = flagsDoTipo({ codigo: "FT", descricao: "Factura", grupo: "VENDAS", classe: "VENDA" }, false);
  const nc = flagsDoTipo({ codigo: "NC", descricao: "Nota de Crédito", grupo: "VENDAS", credito: 1 }, false);
  const fc = flagsDoTipo({ codigo: "FC", descricao: "V/Factura", grupo: "COMPRAS", externo: 1 }, false);
  const base = { linhas: [{}], origem: null, moeda: "AOA", cambioTexto: "1", manual: { ligado: false, serie: "", numero: "", data: "" } } as unknown as Form;
  it.each([
    ["sem linhas", ft, { linhas: [] }, "Sem linhas."],
    ["FT com linhas", ft, {}, null],
    ["NC sem origem", nc, {}, "Escolha o documento de origem."],
    ["NC com origem", nc, { origem: { id: 1, numero: "FT A/1" } }, null],
    ["compra em USD a câmbio 0", fc, { moeda: "USD", cambioTexto: "0" }, "Indique o câmbio do dia"],
    ["compra em USD a câmbio vazio", fc, { moeda: "USD", cambioTexto: "" }, "Indique o câmbio do dia"],
    ["compra em USD a 900,5", fc, { moeda: "USD", cambioTexto: "900,5" }, null],
    ["manual sem número", ft, { manual: { ligado: true, serie: "M", numero: " ", data: "2026-01-01" } }, "Complete os dados do documento manual."],
  ])("%s", (_n, flags, x, esperado) => expect(bloqueio({ ...base, ...x } as Form, flags)).toBe(esperado));

  it.each([["erro", false], ["  erro  ", false], ["engano", true]])("estorno com o motivo %j: %s", (m, ok) => expect(motivoValido(m)).toBe(ok));
  it.each([[null, 1000, false], [1, 1000, false], [2, 0, false], [2, 1, true]])("adiantamento para %s de %s: %s", (id, v, ok) =>
    expect(adiantamentoValido(id, v)).toBe(ok));
});

describe("linha nova de um artigo", () => {
  const artigo = { id: 9, descricao: "Água", referencia: "A1", taxa_pct: 14, preco1: 100_000, pvp1: 114_000, preco2: 90_000, pvp2: 110_000, promo_atual: 5, stock: 7, custo_medio: 60_000, custo: 70_000 };
  const venda = flagsDoTipo({ codigo: "FT", descricao: "", grupo: "VENDAS" }, true);
  const compra = flagsDoTipo({ codigo: "FC", descricao: "", grupo: "COMPRAS" }, true);
  const inventario = flagsDoTipo({ codigo: "IN", descricao: "", grupo: "STOCK", stock: 3 }, false);
  const o = { nivel: 1, cambio: 1, estrangeira: false, descontoEntidade: 0, quantidade: 1 };
  it.each([
    ["venda: pvp que bate com o preço, promoção acima do desconto do cliente", venda, o, { precoTexto: "1000,00", pvp: 114_000, desconto: 5 }],
    ["venda nível 2: pvp que não bate não é guardado", venda, { ...o, nivel: 2, descontoEntidade: 8 }, { precoTexto: "900,00", pvp: null, desconto: 8 }],
    ["compra: o custo, sem pvp nem desconto", compra, o, { precoTexto: "700,00", pvp: null, desconto: 0 }],
    ["inventário: a quantidade é a existência", inventario, o, { quantidade: 7, precoTexto: "600,00" }],
  ])("%s", (_n, flags, opcoes, esperado) => expect(linhaDeArtigo(artigo, { flags, ...opcoes })).toMatchObject(esperado));
  // The line sends only a real date: a GS1 expiry of day 00 is the month's last day.
  it.each([
    ["2026-03-15", "2026-03-15"],
    ["2028-02", "2028-02-29"],
    ["2026-12", "2026-12-31"],
    ["2028-13", null],
    [null, null],
  ])("lote lido com a validade %j: %j", (validade, esperado) =>
    expect(linhaDeArtigo({ ...artigo, controla_lote: 1 }, { flags: compra, ...o, lote: "L1", validade }).validade).toBe(esperado));
});
