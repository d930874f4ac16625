// The documents list a page at a time: the first page comes with the count
// and the totals of the whole filter, the next ones as the table reaches the
// end of the rows come. While another filter's first page comes, the list
// shown stays the one before.
import { useMemo, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { documentosApos, documentosPrimeiraPagina, type FiltroDocumentos } from "../../chamadas/documentos";
import { PAGINA_DOCUMENTOS } from "../../chamadas/paginas";
import { useConsulta } from "../../estado/consultas";
import type { Paginada } from "../../ui/tabela";
import { toastErro } from "../../ui/toasts";

/** The first page's answer: its rows, the whole filter's count and its totals per type, class and state. */
export type PrimeiraPagina = { linhas: any[]; quantos: number; totais: any[] };

export type ListaDocumentos = {
  /** The filter the list shown answers (the one before while the next comes). */
  filtro: FiltroDocumentos | null;
  /** The first page's answer; null until one has come. */
  pagina: PrimeiraPagina | null;
  /** The rows come so far, in the list's order. */
  linhas: any[];
  paginada: Paginada;
};

export function useDocumentosPaginados(filtro: FiltroDocumentos): ListaDocumentos {
  // The answer with the filter it answers: the one kept on view while the next filter's comes.
  const base = useConsulta(["documentos", filtro],
    async () => ({ filtro, pagina: await enviar<PrimeiraPagina>(documentosPrimeiraPagina(filtro, PAGINA_DOCUMENTOS)) }),
    { manter: true }).dados ?? null;
  // The pages after the first, of the first page they follow (another first page starts again).
  const [resto, setResto] = useState<{ de: PrimeiraPagina | null; linhas: any[] }>({ de: null, linhas: [] });
  const aPedir = useRef<PrimeiraPagina | null>(null);
  const seguintes = base && resto.de === base.pagina ? resto.linhas : null;
  const linhas = useMemo(() => (!base ? [] : seguintes ? base.pagina.linhas.concat(seguintes) : base.pagina.linhas), [base?.pagina, seguintes]);

  // The rows after the last one come: `limite` of them, or all (-1). One call at a time.
  const pedir = (limite: number) => {
    if (!base || aPedir.current === base.pagina || !linhas.length || linhas.length >= base.pagina.quantos) return;
    const de = base.pagina;
    aPedir.current = de;
    const feito = () => {
      if (aPedir.current === de) aPedir.current = null;
    };
    enviar<any[]>(documentosApos(base.filtro, linhas[linhas.length - 1].id, limite)).then(
      (novas) => (feito(), setResto((r) => ({ de, linhas: (r.de === de ? r.linhas : []).concat(novas ?? []) }))),
      (e) => (feito(), toastErro(e)),
    );
  };
  return {
    filtro: base?.filtro ?? null,
    pagina: base?.pagina ?? null,
    linhas,
    paginada: { quantas: base?.pagina.quantos ?? 0, seguinte: () => pedir(PAGINA_DOCUMENTOS), todas: () => pedir(-1) },
  };
}
