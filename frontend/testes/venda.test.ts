import { describe, expect, it } from "vitest";
import {
  type Abertas, type Artigo, botoesNumerario, fecharVenda, gravarVendas, juntarArtigo, lerLeitura, MAX_VENDAS, mudarPara,
  novaVenda, passaSemSupervisor, pvpNivel, reconstruir, totais, type Venda, vendaVazia, chaveCarrinho, chaveVendas,
} from "../src/pos/venda";
import { linhas_visor, VISOR_LIVRE } from "../src/pos/visor";
import { Memoria } from "./memoria";

const art = (id: number, preco: number, taxa = 14, extra: Partial<Artigo> = {}): Artigo => ({ id, descricao: `Art ${id}`, preco1: preco, taxa_pct: taxa, ...extra });
const opc = { repetir: false, nivel: 1, descCliente: 0, texto: null };

describe("venda", () => {
  it("reads multipliers", () => {
    expect(lerLeitura("3*5601234567890")).toEqual({ multiplicador: 3, codigo: "5601234567890" });
    expect(lerLeitura("2,5*2100001002504")).toEqual({ multiplicador: 2.5, codigo: "2100001002504" });
    expect(lerLeitura("ABC")).toEqual({ multiplicador: 1, codigo: "ABC" });
  });

  it("quick cash buttons for 12 345 Kz", () => {
    expect(botoesNumerario(1_234_500).map((c) => c / 100)).toEqual([12345, 12500, 13000, 14000, 15000, 20000]);
    expect(botoesNumerario(0)).toEqual([]);
    expect(botoesNumerario(30_000).map((c) => c / 100)).toEqual([300, 500, 1000, 1500, 2000, 5000]);
  });

  it("a global amount of 1 000 Kz over 3 000 and 1 000 Kz takes 750 and 250", () => {
    const v = juntarArtigo(juntarArtigo(vendaVazia(), art(1, 300_000, 0), 1, opc), art(2, 100_000, 0), 1, opc);
    const t = totais({ ...v, desc_global: { tipo: "valor", valor: 100_000 } }, false);
    expect(t.linhas.map((l) => l.desc)).toEqual([75_000, 25_000]);
    expect(t.total).toBe(300_000);
  });

  it("totals without and with VAT in prices", () => {
    let v = juntarArtigo(vendaVazia(), art(1, 10_000, 14), 3, opc);
    v = { ...v, linhas: [{ ...v.linhas[0], desconto: 10 }], desc_global: { tipo: "pct", valor: 10 } };
    const sem = totais(v, false);
    // bruto 30 000; combined 19 % → 5 700; liquido 24 300; IVA 3 402.
    expect([sem.bruto, sem.desc, sem.iva, sem.total]).toEqual([30_000, 5_700, 3_402, 27_702]);
    const com = totais(v, true);
    // gross 3 × 11 400 = 34 200; discG 6 498; total 27 702.
    expect(com.total).toBe(27_702);
    expect(com.iva).toBe(Math.round((27_702 * 14) / 114));
    expect(sem.maiorDesconto).toBeCloseTo(19);
  });

  it("uses the stored pvp only when it agrees with the net price", () => {
    expect(pvpNivel(art(1, 10_000, 14, { pvp1: 11_400 }), 1)).toBe(11_400);
    expect(pvpNivel(art(1, 10_000, 14, { pvp1: 12_000 }), 1)).toBe(11_400);
    expect(pvpNivel(art(1, 10_000, 14, { preco3: 9_000 }), 3)).toBe(10_260);
    expect(pvpNivel(art(1, 10_000, 14), 2)).toBe(11_400);
  });

  it("merges equal readings unless lines repeat or the line is manual", () => {
    let v = juntarArtigo(vendaVazia(), art(1, 100), 1, opc);
    v = juntarArtigo(v, art(1, 100), 2, opc);
    expect(v.linhas.map((l) => l.quantidade)).toEqual([3]);
    expect(juntarArtigo(v, art(1, 100), 1, { ...opc, repetir: true }).linhas.length).toBe(2);
    const manual: Venda = { ...v, linhas: [{ ...v.linhas[0], manual: true }] };
    expect(juntarArtigo(manual, art(1, 100), 1, opc).linhas.length).toBe(2);
  });

  it("discount limit: 10 % passes, 10.5 % needs a supervisor, limit 0 lets anything pass", () => {
    expect(passaSemSupervisor(true, 10, 10)).toBe(true);
    expect(passaSemSupervisor(true, 10, 10.5)).toBe(false);
    expect(passaSemSupervisor(true, 0, 90)).toBe(true);
    expect(passaSemSupervisor(false, 0)).toBe(false);
  });
});

describe("vendas abertas", () => {
  const comLinha = (id: number): Venda => juntarArtigo(vendaVazia(), art(id, 100), 1, opc);

  it("refuses a thirteenth open sale", () => {
    let a: Abertas = { abertas: [null], atual: 0 };
    for (let i = 1; i < MAX_VENDAS; i++) a = novaVenda(a, comLinha(i));
    expect(a.abertas.length).toBe(12);
    expect(() => novaVenda(a, comLinha(99))).toThrow("No máximo 12 vendas abertas ao mesmo tempo.");
  });

  it("switching keeps a sale with lines and drops an empty one", () => {
    let a = novaVenda({ abertas: [null], atual: 0 }, comLinha(1)); // [v1, (live)]
    const r = mudarPara(a, vendaVazia(), 0);
    expect(r.abertas.abertas.length).toBe(1);
    expect(r.viva.linhas[0].artigo.id).toBe(1);
    a = novaVenda(r.abertas, r.viva);
    const r2 = mudarPara(a, comLinha(2), 0);
    expect(r2.abertas.abertas.length).toBe(2);
    expect(r2.abertas.abertas[1]!.linhas[0].artigo.id).toBe(2);
  });

  it("closing a sale with others open adds a new empty one at the end", () => {
    const a = novaVenda({ abertas: [null], atual: 0 }, comLinha(1));
    const f = fecharVenda({ ...a, atual: 0 });
    expect(f.abertas.length).toBe(2);
    expect(f.atual).toBe(1);
    expect(fecharVenda({ abertas: [null], atual: 0 })).toEqual({ abertas: [null], atual: 0 });
  });

  it("survives a reload per workstation and login, without the supervisor PIN", () => {
    const m = new Memoria();
    const outra = { ...comLinha(1), pin: "1234" };
    const a = novaVenda({ abertas: [null], atual: 0 }, outra);
    gravarVendas(m, 3, "ana", a, comLinha(2));
    expect(m.getItem(chaveCarrinho(3))).toContain('"artigo_id":2');
    const guardadas = JSON.parse(m.getItem(chaveVendas(3, "ana"))!);
    expect(guardadas.atual).toBe(1);
    expect(JSON.stringify(guardadas)).not.toContain("1234");
    expect(m.getItem(chaveVendas(3, "rui"))).toBeNull();
    const { venda, perdidas } = reconstruir(guardadas.abertas[0], new Map([[1, art(1, 100)]]), null);
    expect(venda.linhas.length).toBe(1);
    expect(perdidas).toBe(0);
    // The sale's issue key comes back with it (a retry after a reload issues nothing new); a new sale has its own.
    expect(venda.chave).toBe(outra.chave);
    expect(vendaVazia().chave).not.toBe(outra.chave);
    expect(reconstruir(guardadas.abertas[0], new Map(), null).perdidas).toBe(1);
    gravarVendas(m, 3, "ana", { abertas: [null], atual: 0 }, vendaVazia());
    expect(m.length).toBe(0);
  });
});

describe("linhas_visor", () => {
  it("a line of 2 × Agua at 300 Kz", () => {
    const e = { ...VISOR_LIVRE, fase: "venda" as const, ultima: { descricao: "Agua", quantidade: 2, total: 60_000 }, total: 60_000 };
    expect(linhas_visor(e)).toEqual(["2x Agua       600,00", "TOTAL         600,00"]);
  });
  it("change and thanks", () => {
    expect(linhas_visor({ ...VISOR_LIVRE, fase: "fim", troco: 125_000 })).toEqual(["TROCO       1 250,00", "Obrigado! Volte sempre"]);
    expect(linhas_visor({ ...VISOR_LIVRE, fase: "fim", troco: 0 })).toEqual(["Obrigado!", "Volte sempre"]);
    expect(linhas_visor(VISOR_LIVRE)).toEqual(["", "Bem-vindo!"]);
  });
});
