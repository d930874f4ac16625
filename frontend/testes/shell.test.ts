import { beforeEach, describe, expect, it } from "vitest";
import { entradaDoLocal, pontuar, registarVisita, rotaVisivel, seccoesVisiveis } from "../src/shell/menu";
import { resolverRota } from "../src/shell/rotas";
import { casaDe, type Sessao } from "../src/estado/sessao";
import { contraste, legivel, variaveisDaPaleta } from "../src/estado/cores";

const caixa: Sessao = { id: 2, nome: "Ana", login: "ana", perfil: "CAIXA", nivel: 1, permissoes: ["vendas.fatura_recibo"] };
const admin: Sessao = { id: 1, nome: "Admin", login: "admin", perfil: "ADMIN", nivel: 3, permissoes: ["sistema.utilizadores", "escola", "oficina"] };

class Memoria {
  m = new Map<string, string>();
  getItem(k: string) { return this.m.get(k) ?? null; }
  setItem(k: string, v: string) { this.m.set(k, v); }
  removeItem(k: string) { this.m.delete(k); }
}

describe("rotas e guardas", () => {
  it("um CAIXA em / ou /tv vai para /pos; rota desconhecida vai para /", () => {
    expect(resolverRota("/", caixa)).toEqual({ redirecionar: "/pos" });
    expect(resolverRota("/tv", caixa)).toEqual({ redirecionar: "/pos" });
    expect(resolverRota("/nada", admin)).toEqual({ redirecionar: "/" });
    expect(resolverRota("/documentos/novo/FT", caixa)).toMatchObject({ params: { tipo: "FT" } });
    expect(resolverRota("/clientes", caixa)).toMatchObject({ params: { tipo: "C" } });
  });
  it("casa da sessão", () => {
    expect(casaDe(caixa)).toBe("/pos");
    expect(casaDe({ perfil: "GESTOR" })).toBe("/");
  });
});

describe("menu", () => {
  it("modos: escola mostra Escola sem Oficina; loja e hospital o contrário", () => {
    const ids = (m: string) => seccoesVisiveis(admin, m).map((s) => s.id);
    expect(ids("escola")).toContain("escola");
    expect(ids("escola")).not.toContain("oficina");
    expect(ids("loja")).toContain("oficina");
    expect(ids("hospital")).not.toContain("escola");
  });
  it("entradas por permissão", () => {
    const sistema = seccoesVisiveis(caixa, "loja").find((s) => s.id === "sistema")!;
    expect(sistema.entradas.map((e) => e.rotulo)).not.toContain("Utilizadores e Permissões");
    expect(seccoesVisiveis(caixa, "loja").find((s) => s.id === "rh")).toBeUndefined();
    expect(rotaVisivel(caixa, "/utilizadores")).toBe(false);
    expect(rotaVisivel(admin, "/utilizadores")).toBe(true);
    expect(rotaVisivel(caixa, "/")).toBe(false);
  });
  it.each([
    ["/relatorios/stock", "situacao=precos", "Lista de Preços", "stock"],
    ["/relatorios/stock", "situacao=precos&x=1", "Lista de Preços", "stock"],
    ["/documentos", "grupo=VENDAS&x=1", "Documentos Emitidos", "vendas"],
    ["/relatorios/stock", "", "Relatórios de Stock", "stock"],
    ["/documentos", "grupo=OUTRO", "Documentos Emitidos", undefined],
    ["/", "", "Painel", undefined],
  ])("%s?%s", (c, q, rotulo, seccao) => {
    const r = entradaDoLocal(c, q)!;
    expect(r.entrada.rotulo).toBe(rotulo);
    expect(r.seccao?.id).toBe(seccao);
  });
});

describe("recentes e pesquisa", () => {
  beforeEach(() => {
    (globalThis as any).localStorage = new Memoria();
  });
  it("nove ecrãs deixam os últimos oito, o mais novo primeiro; repetir o primeiro não muda nada", () => {
    let r: string[] = [];
    for (let i = 1; i <= 9; i++) r = registarVisita("ana", `/r${i}`);
    expect(r).toEqual(["/r9", "/r8", "/r7", "/r6", "/r5", "/r4", "/r3", "/r2"]);
    expect(registarVisita("ana", "/r9")).toEqual(r);
    expect(registarVisita("ana", "/r5")[0]).toBe("/r5");
  });
  it("pontuação aproximada ignora acentos e a grafia antiga", () => {
    expect(pontuar("Facturação Electrónica", "fatura")).toBe(4);
    expect(pontuar("Lista de Artigos", "art")).toBe(2);
    expect(pontuar("Lista de Artigos", "tigo")).toBe(1);
    expect(pontuar("Lista de Artigos", "lista xyz")).toBe(0);
  });
});

describe("cores e contraste", () => {
  it("branco escurece até 4,5:1 ou 40 passos", () => {
    const c = legivel("#ffffff", "#ffffff", 4.5, "#000000");
    expect(contraste(c, "#ffffff")).toBeGreaterThanOrEqual(4.5);
    expect(contraste(legivel("#ffffff", "#ffffff", 30, "#ffffff"), "#ffffff")).toBe(1);
  });
  it("variáveis do tema claro: nav legível a 7:1", () => {
    const v = variaveisDaPaleta("#1f4e8c", "#e8a33d", false);
    expect(contraste(v["--nav"], "#ffffff")).toBeGreaterThanOrEqual(7);
    expect(v["--logo-k"]).toMatch(/^#[0-9a-f]{6}$/);
  });
});
