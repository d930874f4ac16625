// The first-run wizard's checks and the record it sends.
import { baseEscola } from "../chamadas/configuracoes";
import { centimos } from "../util/formatos";

export const MOEDAS_POS = [
  { codigo: "USD", nome: "Dólar americano", simbolo: "US$" },
  { codigo: "EUR", nome: "Euro", simbolo: "€" },
  { codigo: "ZAR", nome: "Rand sul-africano", simbolo: "R" },
  { codigo: "CNY", nome: "Yuan chinês", simbolo: "¥" },
];

export type DadosAssistente = {
  modo: string;
  nome: string;
  nif: string;
  regime: string;
  endereco: string;
  telefone: string;
  propina: string;
  matricula: string;
  moedas: Record<string, { activa: boolean; cambio: string }>;
  login: string;
  senha: string;
  confirmar: string;
};

export const cambioNumero = (t: string): number => Number(String(t).replace(/\s+/g, "").replace(",", "."));

/** The first problem that keeps the data step from being left, or null. */
export function problemaDosDados(d: DadosAssistente): string | null {
  if (d.modo !== "escola")
    for (const m of MOEDAS_POS) {
      const s = d.moedas[m.codigo];
      if (s?.activa && !(cambioNumero(s.cambio) > 0)) return `Indique o câmbio do dia de ${m.nome} (quantos kwanzas vale 1).`;
    }
  if (d.senha !== d.confirmar) return "As senhas não coincidem.";
  return null;
}

export function pedidoInicializar(d: DadosAssistente) {
  const escola = d.modo === "escola";
  return {
    empresa: {
      nome: d.nome.trim(), nif: d.nif.trim(), endereco: d.endereco.trim(), localidade: "Luanda", provincia: "Luanda",
      telefone: d.telefone.trim(), email: "", regime_iva: d.regime,
    },
    admin: { nome: "Administrador", login: d.login.trim(), senha: d.senha },
    modo: d.modo,
    ramo: escola ? "servicos" : "comercio",
    moedas_pos: escola
      ? []
      : MOEDAS_POS.filter((m) => d.moedas[m.codigo]?.activa).map((m) => ({ codigo: m.codigo, cambio: cambioNumero(d.moedas[m.codigo].cambio) })),
    ...(escola
      ? { base: baseEscola(centimos(d.propina), centimos(d.matricula)) }
      : {}),
  };
}
