// The calls of the customer and supplier screens, with the params their records accept.
import { cent } from "./centimos";
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export type Entidade = {
  id?: number; tipo: "C" | "F" | "A"; nome: string; nif?: string; endereco?: string; localidade?: string; provincia?: string;
  pais?: string; telefone?: string; telefone2?: string; email?: string; observacoes?: string; nivel_preco?: number;
  desconto?: number; limite_credito?: number; retencao?: string; vendedor_id?: number; pessoa_contacto?: string;
  data_nascimento?: string; sexo?: string; documento_identificacao?: string; nacionalidade?: string; profissao?: string;
  estado?: number | boolean;
};
const CAMPOS: (keyof Entidade)[] = [
  "id", "tipo", "nome", "nif", "endereco", "localidade", "provincia", "pais", "telefone", "telefone2", "email", "observacoes",
  "nivel_preco", "desconto", "limite_credito", "retencao", "vendedor_id", "pessoa_contacto", "data_nascimento", "sexo",
  "documento_identificacao", "nacionalidade", "profissao", "estado",
];

export const entidadesListar = (tipo: string, q: string, inativos: boolean, inicio?: number) =>
  c("entidades.listar", inicio === undefined ? { tipo, q, inativos } : { tipo, q, inativos, inicio });
/** Where a page of the list of entities ended: the values of its last row in the list's order. */
export type ChaveEntidade = { ativo: number; nome: string; id: number };
/** The first `limite` entities of the list, or (with `apos`, the last row of the page before) the `limite` after it. */
export const entidadesPagina = (tipo: string, q: string, inativos: boolean, limite: number, apos?: ChaveEntidade | null) =>
  c("entidades.listar", apos
    ? { tipo, q, inativos, limite, apos: { ativo: Number(apos.ativo), nome: apos.nome, id: apos.id } }
    : { tipo, q, inativos, limite });
export const entidadesObter = (id: number) => c("entidades.obter", { id });
export const entidadesLote = (ids: number[], accao: "activar" | "desactivar") => c("entidades.lote", { ids, accao });
export const entidadesEliminar = (id: number) => c("entidades.eliminar", { id });
/** Only the record's fields go (the list's balance and flags stay behind); null counts as absent. */
export function entidadesGuardar(e: Entidade): Chamada {
  const p: Record<string, unknown> = {};
  for (const k of CAMPOS) if (e[k] !== undefined && e[k] !== null) p[k] = e[k];
  if (p.limite_credito !== undefined) p.limite_credito = cent(Number(p.limite_credito));
  return c("entidades.guardar", p);
}
export const contasPendentes = (tipo: "C" | "F", extra: { entidade_id?: number; vencidos?: boolean } = {}) =>
  c("contas.pendentes", semVazios({ tipo, ...extra }));
export const auxiliares = () => c("documentos.auxiliares");
export const vendedores = () => c("rh.vendedores");
