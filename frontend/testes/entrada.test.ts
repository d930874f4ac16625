import { describe, expect, it } from "vitest";
import { pedidoInicializar, problemaDosDados, type DadosAssistente } from "../src/ecras/assistente_dados";
import { juntarDigito } from "../src/ui/TecladoPin";
import { deveBloquear } from "../src/shell/inactividade";
import { nomeDaOutraConta } from "../src/ecras/Entrada";

const dados = (extra: Partial<DadosAssistente> = {}): DadosAssistente => ({
  modo: "loja", nome: " Loja ", nif: "5417038461", regime: "GERAL", endereco: "", telefone: "", propina: "", matricula: "",
  moedas: {}, login: "admin", senha: "abcd", confirmar: "abcd", ...extra,
});

describe("assistente da primeira vez", () => {
  it("USD marcado com câmbio 0 pára o passo; senhas diferentes também", () => {
    expect(problemaDosDados(dados({ moedas: { USD: { activa: true, cambio: "0" } } }))).toBe(
      "Indique o câmbio do dia de Dólar americano (quantos kwanzas vale 1).",
    );
    expect(problemaDosDados(dados({ moedas: { USD: { activa: true, cambio: "912,5" } } }))).toBeNull();
    expect(problemaDosDados(dados({ confirmar: "x" }))).toBe("As senhas não coincidem.");
  });

  it("loja envia as moedas marcadas; escola nenhuma moeda, ramo serviços e a base das propinas", () => {
    const loja = pedidoInicializar(dados({ moedas: { USD: { activa: true, cambio: "912,5" }, EUR: { activa: false, cambio: "1" } } }));
    expect(loja).toMatchObject({ modo: "loja", ramo: "comercio", moedas_pos: [{ codigo: "USD", cambio: 912.5 }] });
    expect(loja.empresa).toMatchObject({ nome: "Loja", localidade: "Luanda", provincia: "Luanda", regime_iva: "GERAL" });
    expect(loja.admin).toEqual({ nome: "Administrador", login: "admin", senha: "abcd" });
    expect("base" in loja).toBe(false);
    const escola = pedidoInicializar(dados({ modo: "escola", propina: "15.000,00", moedas: { USD: { activa: true, cambio: "0" } } }));
    expect(problemaDosDados(dados({ modo: "escola", moedas: { USD: { activa: true, cambio: "0" } } }))).toBeNull();
    expect(escola).toMatchObject({ ramo: "servicos", moedas_pos: [] });
    expect((escola as any).base.artigos).toEqual([
      { referencia: "PROP", descricao: "Propina mensal", unidade: "MES", preco: 1500000, familia: "Propinas e emolumentos", tipo: "S", motivo_isencao: "M21" },
      { referencia: "MATR", descricao: "Matrícula", preco: 0, familia: "Propinas e emolumentos", tipo: "S", motivo_isencao: "M21" },
    ]);
  });
});

describe("PIN e inactividade", () => {
  it("um nono algarismo é ignorado", () => {
    expect(juntarDigito("1234567", "8")).toBe("12345678");
    expect(juntarDigito("12345678", "9")).toBe("12345678");
  });
  it("0 minutos nunca bloqueia; 1 minuto bloqueia a partir dos 60 s", () => {
    expect(deveBloquear(10 * 3_600_000, 0, 0)).toBe(false);
    expect(deveBloquear(59_999, 0, 1)).toBe(false);
    expect(deveBloquear(60_000, 0, 1)).toBe(true);
  });
});

describe("conta diferente", () => {
  it("o nome sai da frase do servidor; outras frases não são troca de conta", () => {
    expect(nomeDaOutraConta("Conta diferente: este aparelho tem a sessão de Ana Caixa.")).toBe("Ana Caixa");
    expect(nomeDaOutraConta("Utilizador ou senha incorrectos.")).toBeNull();
  });
});
