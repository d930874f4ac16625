// The rules of the customer and supplier screens: list texts, the record's
// sections as printed (only the lines with something in them) and the answers
// of deleting and of batch changes.
import { data, dinheiro, percentagem } from "../../util/formatos";

export type Linha = [string, string];
export type Seccao = { titulo: string; linhas: Linha[] };

export const tituloTipo = (tipo: string): string => (tipo === "F" ? "Fornecedores" : "Clientes");
export const TIPOS: Record<string, string> = { C: "Cliente", F: "Fornecedor", A: "Cliente e fornecedor" };

/** Telephone and e-mail joined by " · ", or "—". */
export const contacto = (e: { telefone?: string | null; email?: string | null }): string =>
  [e.telefone, e.email].filter((x) => x && String(x).trim()).join(" · ") || "—";

export function textoVazio(tipo: string, filtro: "activos" | "inactivos" | "todos"): string {
  return `Sem ${tituloTipo(tipo).toLowerCase()}${filtro === "inactivos" ? " desactivados" : ""}`;
}

/** Sum of the balances above zero (what the printed list shows as owed). */
export const totalEmDivida = (linhas: { saldo?: number | null }[]): number =>
  linhas.reduce((a, l) => a + Math.max(0, Number(l.saldo) || 0), 0);

export const textoLote = (alterados: number, accao: "activar" | "desactivar"): string =>
  `${alterados} ficha(s) ${accao === "activar" ? "reactivada(s)" : "desactivada(s)"}.`;

/** The toast of `entidades.eliminar`: its text and, when the record was only deactivated, the explanation. */
export function respostaEliminar(r: { eliminado?: boolean; documentos?: number }): { texto: string; descricao?: string } {
  if (r.eliminado) return { texto: "Ficha eliminada." };
  const n = Number(r.documentos) || 0;
  return {
    texto: "A ficha ficou desactivada",
    descricao: `${n ? `Tem ${n} documento(s)` : "Tem movimentos ligados"}: sai das listas e da escolha nos documentos. Pode reactivá-la em «Inactivos».`,
  };
}

const SEXOS: Record<string, string> = { F: "Feminino", M: "Masculino" };
const juntar = (...p: unknown[]): string => p.filter((x) => x && String(x).trim()).join(" · ");

/** The four sections of the printed record sheet, each only with its non-empty lines; empty sections left out. */
export function seccoesFicha(e: any, retencoes: { codigo: string; descricao: string; percentagem: number }[] = []): Seccao[] {
  const ret = retencoes.find((r) => r.codigo === e.retencao);
  const seccoes: Seccao[] = [
    { titulo: "Identificação", linhas: [
      ["Nome / Razão social", e.nome], ["NIF", e.nif], ["Tipo", TIPOS[e.tipo] ?? ""], ["Endereço", e.endereco],
      ["Localidade", juntar(e.localidade, e.provincia, e.pais)],
    ] },
    { titulo: "Contactos", linhas: [["Telefone", juntar(e.telefone, e.telefone2)], ["Email", e.email], ["Pessoa de contacto", e.pessoa_contacto]] },
    { titulo: "Dados pessoais", linhas: [
      ["Data de nascimento", e.data_nascimento ? data(e.data_nascimento) : ""], ["Sexo", SEXOS[e.sexo] ?? ""],
      ["BI / passaporte", e.documento_identificacao], ["Nacionalidade", e.nacionalidade], ["Profissão", e.profissao],
    ] },
    { titulo: "Condições comerciais", linhas: e.tipo === "F" ? [] : [
      ["Nível de preço", e.nivel_preco ? `PVP ${e.nivel_preco}` : ""], ["Desconto habitual", Number(e.desconto) ? percentagem(Number(e.desconto)) : ""],
      ["Limite de crédito", Number(e.limite_credito) ? dinheiro(e.limite_credito) : ""],
      ["Retenção na fonte habitual", ret ? `${ret.descricao} (${percentagem(Number(ret.percentagem))})` : ""],
    ] },
  ];
  return seccoes
    .map((s) => ({ ...s, linhas: s.linhas.map(([r, v]): Linha => [r, String(v ?? "").trim()]).filter(([, v]) => v) }))
    .filter((s) => s.linhas.length);
}

/** Commercial conditions of a supplier are left out: a supplier record shows none of them. */
export const mostraCondicoes = (tipo: string): boolean => tipo !== "F";
