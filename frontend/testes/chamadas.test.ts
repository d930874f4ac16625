// Every call the settings screen builds, in each optional-field variant, kept
// in e2e/chamadas-configuracoes.json: the end-to-end run sends each one to the
// real dispatcher of a fresh installation, which must know the method and accept the params.
import { describe, expect, it } from "vitest";
import * as c from "../src/chamadas/configuracoes";

const empresa: c.Empresa = { nome: "Loja Teste, Lda", nif: "5417038461" };
const copiasCfg: c.CopiasCfg = { intervalo_horas: 4, manter: 30, pasta_externa: "", cifrar_externa: false };
const email: c.EmailCfg = { servidor: "", porta: 465, seguranca: "SSL", utilizador: "", remetente: "", nome: "", copia: "" };
const posto: c.Posto = { descricao: "Caixa 2", armazem_id: 1, serie_prefixo: "", opcoes: {} };

export const VARIANTES = [
  c.empresaObter(),
  c.empresaGuardar(empresa),
  c.empresaGuardar({ ...empresa, designacao_comercial: "Loja Teste", endereco: "Rua 1", localidade: "Luanda", provincia: "Luanda", telefone: "923000000",
    email: "loja@exemplo.ao", regime_iva: "GERAL", rodape: "Obrigado", logo: "data:image/png;base64,iVBORw0KGgo=", bancos: [{ banco: "BAI", iban: "AO06" }] }),
  c.empresaGuardar({ ...empresa, logo: null, bancos: [] }),
  c.modoDefinir("escola", c.baseEscola(0, 0)),
  c.modoDefinir("loja"),
  c.ramoDefinir("comercio"),
  c.tabelaGuardar({ tabela: "familias", descricao: "Bebidas" }),
  c.tabelaGuardar({ tabela: "subfamilias", descricao: "Sumos", familia_id: 1 }),
  c.tabelaGuardar({ tabela: "unidades", descricao: "Caixa", abreviatura: "CX" }),
  c.tabelaGuardar({ tabela: "armazens", descricao: "Armazém 2" }),
  c.tabelaGuardar({ tabela: "taxas", descricao: "Taxa reduzida", percentagem: 7, codigo: "RED" }),
  c.aparenciaGuardar({ paleta: "petroleo", marca: "#146b63", destaque: "#e09a2b" }),
  c.copias(),
  c.copiasGuardar(copiasCfg),
  c.copiasGuardar({ ...copiasCfg, senha: "" }),
  c.copiasGuardar({ ...copiasCfg, senha: "senha-das-copias" }),
  c.restaurar("sistema.restaurar", "/nao/existe/mercalo.db"),
  c.restaurar("sistema.restaurar", "/nao/existe/mercalo.mcc", "senha-das-copias"),
  c.restaurar("setup.restaurar", "/nao/existe/mercalo.db"),
  c.emailConfig(),
  c.emailGuardar(email),
  c.emailGuardar({ ...email, seguranca: "STARTTLS", porta: 587, senha: "segredo" }),
  c.emailGuardar({ ...email, seguranca: "NENHUMA" }),
  c.emailTestar("teste@exemplo.ao"),
  c.postoObter(),
  c.postoGuardar(posto),
  c.postoGuardar({ ...posto, id: 1, descricao: "Caixa 1", serie_prefixo: "P1", opcoes: { formato: "ticket", valor_minimo_impressao: 1050, escpos: { ativo: false, logo: null } } }),
  c.postoSelecionar(1),
  c.redeEstado(),
  c.redeGuardar({ modo: "local", porta: 7799, servidor: "", chave: "" }),
  c.redeGuardar({ modo: "local", porta: 7799, servidor: "", chave: "ABCDE-FGHJK-MNPQR-STUVW", web: false }),
  c.redeGuardar({ modo: "cliente", porta: 9, servidor: "127.0.0.1", chave: "ABCDE-FGHJK-MNPQR-STUVW", posto_id: 2 }),
  c.redeTestar(),
  c.redePostosServidor({ modo: "cliente", porta: 9, servidor: "127.0.0.1", chave: "ABCDE-FGHJK-MNPQR-STUVW" }),
  c.webEstado(),
  c.webActivar("minha-loja"),
  c.webActivarProprio("loja.empresa.co.ao", "token-de-teste"),
  c.webDesactivar(),
  c.internetEstado(),
  c.internetGuardar({ proxy: "", utilizador: "", excepcoes: "", do_sistema: true }),
  c.internetGuardar({ proxy: "http://127.0.0.1:3128", utilizador: "u", excepcoes: "*.local", do_sistema: false, senha: "s" }),
  c.internetGuardar({ proxy: "", utilizador: "", excepcoes: "", do_sistema: true, senha: "" }),
  c.internetDiagnostico(),
  c.impressaoEstado(),
  c.impressaoTeste(),
  c.impressaoGaveta(),
  c.visorTeste(),
];

describe("chamadas da configuração", () => {
  it("the list of variants the end-to-end run sends is up to date", async () => {
    await expect(JSON.stringify(VARIANTES, null, 1) + "\n").toMatchFileSnapshot("../e2e/chamadas-configuracoes.json");
  });
  it("an optional field left empty is absent, never null", () => {
    expect(c.empresaGuardar({ ...empresa, logo: null }).params).not.toHaveProperty("logo");
    expect(c.copiasGuardar({ ...copiasCfg, senha: "" }).params).not.toHaveProperty("senha");
    expect(c.restaurar("sistema.restaurar", "x.db", "").params).toEqual({ ficheiro: "x.db" });
    expect(c.postoGuardar(posto).params).not.toHaveProperty("id");
    expect(c.modoDefinir("loja").params).toEqual({ modo: "loja" });
  });
});
