// Taking up the open sales kept in the browser when the till starts: each
// one whose key has already issued a document (the answer was lost, or the
// page ended before the cart was cleared) is not taken up as pending, since
// paying it again would issue nothing for what was added; the till shows
// that document instead and the kept records forget the sale. The payment
// that was being keyed when the page ended (its process ended, a reload) is
// taken up with the sale it belongs to, to be finished as it was.
import { artigosPorIds, documentosPorChave, entidadesObter } from "../chamadas/documentos";
import type { Chamada } from "../chamadas/chamada";
import {
  type Abertas, type Artigo, chaveCarrinho, chavePagamento, chaveVendas, gravarPagamento, gravarVendas, type PagamentoGuardado, reconstruir, type Venda,
  vendaVazia, type VendaGuardada,
} from "./venda";

export type DocumentoDaChave = { id: number; numero_doc: string; total: number };

export type Recuperacao = {
  abertas: Abertas;
  /** The sale that was in progress, when it has lines and was not issued. */
  viva: Venda | null;
  /** The document of the sale that was in progress, when its key had issued one. */
  emitida: DocumentoDaChave | null;
  /** Every kept sale found issued (the one in progress among them), in order. */
  emitidas: DocumentoDaChave[];
  /** The other open sales with lines, waiting. */
  esperam: number;
  /** The payment that was being keyed for the sale in progress. */
  pagamento: PagamentoGuardado | null;
};

type Guardadas = { abertas?: (VendaGuardada | null)[]; atual?: number } | null;

const ler = <T>(armaz: Storage, chave: string): T | null => JSON.parse(armaz.getItem(chave) ?? "null");

export async function recuperarVendas(
  armaz: Storage, posto: number | null | undefined, login: string, enviar: (c: Chamada) => Promise<any>,
): Promise<Recuperacao | null> {
  const outras = ler<Guardadas>(armaz, chaveVendas(posto, login));
  const atual = ler<VendaGuardada>(armaz, chaveCarrinho(posto));
  const pagamento = ler<PagamentoGuardado>(armaz, chavePagamento(posto));
  const todas = [...(outras?.abertas ?? []), atual].filter((g): g is VendaGuardada => !!g && !!g.linhas?.length);
  if (!todas.length) {
    gravarPagamento(armaz, posto, null);
    return null;
  }

  const documentos = new Map<VendaGuardada, DocumentoDaChave>();
  await Promise.all(todas.map(async (g) => {
    const d = g.chave ? await enviar(documentosPorChave(g.chave)) : null;
    if (d) documentos.set(g, d);
  }));
  const emitidas = [...documentos.values()];
  const emitida = atual ? documentos.get(atual) ?? null : null;

  // The other open sales without those issued; the current slot moves with them.
  let guardadas = outras?.abertas ?? [];
  let idx = guardadas.length ? Math.min(Math.max(0, outras?.atual ?? guardadas.length - 1), guardadas.length - 1) : 0;
  idx -= guardadas.slice(0, idx).filter((g) => g && documentos.has(g)).length;
  guardadas = guardadas.filter((g) => !(g && documentos.has(g)));

  const ids = [...new Set(todas.filter((g) => !documentos.has(g)).flatMap((g) => g.linhas.map((l) => l.artigo_id)))];
  const artigos = new Map<number, Artigo>(ids.length ? (await enviar(artigosPorIds(ids)) as Artigo[]).map((a) => [a.id, a]) : []);
  const cliente = async (id: number | null) => (id ? await enviar(entidadesObter(id)).catch(() => null) : null);
  const refazer = async (g: VendaGuardada | null) => (g && !documentos.has(g) ? reconstruir(g, artigos, await cliente(g.cliente)).venda : null);

  const novas: (Venda | null)[] = [];
  for (const g of guardadas) novas.push(await refazer(g));
  if (!novas.length) novas.push(null);
  idx = Math.min(idx, novas.length - 1);
  novas[idx] = null;
  const abertas: Abertas = { abertas: novas, atual: idx };
  const refeita = atual ? await refazer(atual) : null;
  const viva = refeita && refeita.linhas.length ? refeita : null;
  // The kept records forget the sales already issued.
  if (emitidas.length) gravarVendas(armaz, posto, login, abertas, viva ?? vendaVazia());
  // A payment of a sale not taken up (issued meanwhile, or gone) is forgotten.
  const retomado = viva && pagamento?.chave === viva.chave ? pagamento : null;
  if (!retomado) gravarPagamento(armaz, posto, null);
  return { abertas, viva, emitida, emitidas, esperam: novas.filter((v) => v && v.linhas.length).length, pagamento: retomado };
}
