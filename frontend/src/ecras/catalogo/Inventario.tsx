// The physical count: a count per article, scanned or typed, issued as an inventory document (IN).
import { lazy, memo, Suspense } from "preact/compat";
import { useCallback, useEffect, useMemo, useState } from "preact/hooks";
import { effect } from "@preact/signals";
import { artigosApos, artigosCodigo, artigosListar, inventarioEmitir } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { PAGINA_INVENTARIO } from "../../chamadas/paginas";
import { invalidar } from "../../estado/consultas";
import { ListaGuardada, lerListaEmCurso } from "../../estado/lista_em_curso";
import { sessao } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { escapar, juntar, rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, CartaoNumero, EstadoVazio } from "../../ui/pagina";
import { useLoteContado } from "../../ui/tabela";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { useAtrasado } from "../../util/atraso";
import { contagem, data, dinheiro, hoje, numero, quantidade } from "../../util/formatos";
import { bip, useLeitor } from "../../util/leitor";
import { diferenca, type LinhaInventario, linhasDoInventario, observacoesInventario, somarLeitura, temDiferenca, valorDasDiferencas } from "./stock";

const Visualizador = lazy(() => import("../documentos/Visualizador"));

type Artigo = { id: number; referencia: string; descricao: string; unidade?: string; stock: number; custo_medio: number; familia_id?: number | null };

/** An article that is counted: an active good whose stock is kept, not made of others. */
const contavel = (a: any): boolean => a.ativo && a.tipo !== "S" && a.controla_stock && !a.composto;
const semLinhas: readonly Artigo[] = [];
const semPosicoes: ReadonlyMap<unknown, number> = new Map();
const semAvulsos: ReadonlyMap<number, Artigo> = new Map();

/** A scan: the article the code names (its row as the list has it) and how much it counts (a scale's label carries its weight). */
type Leitura = { id: number; descricao: string; quantidade: number; artigo: Artigo };

/**
 * The list of the last filter, kept between visits (one list, replaced by
 * another filter's, never one per visit or filter): a visit shows it at once
 * and reads it again behind it, so a count sheet never waits for a whole new
 * read; forgotten when the session ends.
 */
const guardada = new ListaGuardada<Artigo>();
effect(() => {
  if (!sessao.value) guardada.esquecer();
});
/** Of an article of the list, what the count shows and works with: the list stays in the page all day. */
const daContagem = (a: any): Artigo =>
  ({ id: a.id, referencia: a.referencia, descricao: a.descricao, unidade: a.unidade, stock: a.stock, custo_medio: a.custo_medio, familia_id: a.familia_id });
const lerArtigos = (q: string, familia: number | null, armazem: number) => () => {
  const filtro = { q, familia_id: familia, armazem_id: armazem };
  return lerListaEmCurso<Artigo, any>((ultima) => ultima ? artigosApos(filtro, ultima, PAGINA_INVENTARIO)
    : artigosListar({ ...filtro, limite: PAGINA_INVENTARIO }), PAGINA_INVENTARIO, contavel, (a) => a.id, daContagem);
};

/**
 * The rows drawn at a time: each row holds a count field, and a slow till took
 * 330–470 ms to draw two hundred of them in one go on a second visit (the whole
 * list already in the page). Fifty fill a till's screen twice over.
 */
export const LOTE = 50;

type PropsLinha = { a: Artigo; contado: string; marcada: boolean; mudar: (id: number, t: string) => void };

// The same article as it shows in a row (a new answer of the list brings new objects).
const mesmoArtigo = (x: Artigo, y: Artigo): boolean => x === y || (x.id === y.id && x.referencia === y.referencia &&
  x.descricao === y.descricao && x.unidade === y.unidade && Number(x.stock) === Number(y.stock));

// One article's row, drawn again only when its count, its mark or its article
// changes: a keystroke, a scan or the next search's answer leave the other rows as they are.
// `data-contado` holds the count the row shows.
const Linha = memo(function Linha(props: PropsLinha) {
  const { a } = props;
  const d = diferenca(props.contado, Number(a.stock));
  return (
    <tr id={`inv-${a.id}`} data-contado={props.contado} class={`${temDiferenca(d) ? "com-diferenca" : ""} ${props.marcada ? "marcada" : ""}`}>
      <td>{a.referencia}</td>
      <td>{a.descricao}</td>
      <td>{a.unidade ?? "UN"}</td>
      <td class="num">{quantidade(Number(a.stock))}</td>
      <td><input class="num curto" inputMode="decimal" aria-label={`Contado de ${a.descricao}`} value={props.contado}
        onInput={(e) => props.mudar(a.id, (e.target as HTMLInputElement).value)} /></td>
      <td class={`num ${d !== null && d > 1e-9 ? "ok" : d !== null && d < -1e-9 ? "perigo" : ""}`}>
        {d === null ? "" : `${d > 1e-9 ? "+" : ""}${numero(d, 3)}`}
      </td>
    </tr>
  );
}, (x: PropsLinha, y: PropsLinha) => x.contado === y.contado && x.marcada === y.marcada && x.mudar === y.mudar && mesmoArtigo(x.a, y.a));

export default function Inventario() {
  const tabelas = useTabelas().dados;
  const [armazemEscolhido, setArmazem] = useState<number | null>(null);
  const armazem = armazemEscolhido ?? Number(tabelas?.armazem_id ?? 1);
  const [familia, setFamilia] = useState<number | null>(null);
  const [texto, setTexto] = useState("");
  const q = useAtrasado(texto.trim(), 300);
  const [contados, setContados] = useState<Record<number, string>>({});
  const [marcada, setMarcada] = useState<number | null>(null);
  const [foco, setFoco] = useState<{ id: number } | null>(null);
  // Articles read by the scanner below the rows drawn so far, the last one first:
  // drawn above them until the batches reach their place.
  const [lidas, setLidas] = useState<number[]>([]);
  const [ocupado, correr] = useOcupado();
  const [aberto, setAberto] = useState<number | null>(null);
  const impressao = useImpressaoEmFatias(4000);
  // Scans not yet met with the list (their article's row has not come).
  const [pendentes, setPendentes] = useState<Leitura[]>([]);
  // Articles counted by a scan before their page came, as the scan read them: drawn
  // above the rows until their own row comes.
  const [avulsos, setAvulsos] = useState<ReadonlyMap<number, Artigo>>(semAvulsos);
  // Every article, page after page: the count is of the whole list, never of its first page.
  // The first page is drawn at once and the others join it as they come, each page's
  // counted articles and their places added as it comes; the rows on view stay until
  // the next search's first page comes.
  const chave = JSON.stringify([sessao.value?.id ?? null, armazem, familia, q]);
  // A list left behind (another search, the screen closed) asks no more pages.
  useEffect(() => guardada.usar(chave, lerArtigos(q, familia, armazem)), [chave]);
  const emCurso = guardada.atual.value ?? undefined;
  const erroDaLista = guardada.erroDaPrimeira.value;
  // How many articles have come: what is worked out from the list's rows is worked out again when it grows.
  const lidos = emCurso?.lidas.value;
  const inteira = emCurso?.inteira.value ?? false;
  const artigos = emCurso?.linhas ?? semLinhas;
  // Each article's place in the list: a scan finds its row without a pass over the list.
  const posicoes = emCurso?.posicoes ?? semPosicoes;
  // The count sheet is a page of its own: printing it draws no more rows on the screen.
  const { mostradas, mais } = useLoteContado(artigos.length, LOTE, artigos.length, false);
  // An article by id: its row in the list, or as its scan read it while its page has not come.
  const artigoDe = (id: number): Artigo | undefined => posicoes.has(id) ? artigos[posicoes.get(id)!] : avulsos.get(id);
  const acima = lidas.filter((id) => posicoes.has(id) ? posicoes.get(id)! >= mostradas : avulsos.has(id)).map((id) => artigoDe(id)!);
  // The counted articles of the list, in its order (those whose page has not come last).
  const linhas: LinhaInventario[] = useMemo(() => Object.keys(contados).map(Number)
    .filter((id) => posicoes.has(id) || avulsos.has(id))
    .sort((x, y) => (posicoes.get(x) ?? Number.MAX_SAFE_INTEGER) - (posicoes.get(y) ?? Number.MAX_SAFE_INTEGER))
    .map((id) => {
      const a = artigoDe(id)!;
      return { artigo_id: id, stock: Number(a.stock), custo_medio: Number(a.custo_medio ?? 0), contado: contados[id] };
    }), [contados, emCurso, lidos, avulsos]);
  const contadas = linhas.filter((l) => l.contado.trim() !== "");
  const comDiferenca = contadas.filter((l) => temDiferenca(diferenca(l.contado, l.stock))).length;
  const valor = valorDasDiferencas(linhas);
  const mudar = useCallback((id: number, t: string) => setContados((c) => ({ ...c, [id]: t })), []);
  const nomeArmazem = (tabelas?.armazens ?? []).find((x: any) => x.id === armazem)?.nome ?? `Armazém ${armazem}`;

  useLeitor(async ({ codigo }) => {
    try {
      const a = await enviar<any>(artigosCodigo(codigo, armazem));
      if (!a) {
        bip(false);
        return mostrarToast(`Nenhum artigo com o código ${codigo}.`, "erro");
      }
      setPendentes((p) => [...p, { id: a.id, descricao: a.descricao, quantidade: Number(a.quantidade_lida ?? 1) || 1, artigo: a }]);
    } catch (e) {
      toastErro(e);
    }
  }, aberto === null);

  // The scans meet the list as it stands, each counted at once when it is of the
  // list (its row marked, above the rows drawn when below them or not come yet,
  // with the cursor in its count): its row has come; or its article is one the
  // list counts, of its family, and no search narrows the list, so its row is
  // to come (the scan's reading of it is drawn meanwhile). An article of
  // another family or not counted is out of the list at once; under a search,
  // a scan waits for its row until the list is whole.
  useEffect(() => {
    if (!emCurso) return;
    const daLista = (p: Leitura) => contavel(p.artigo) && (familia === null || p.artigo.familia_id === familia);
    const achadas = pendentes.filter((p) => posicoes.has(p.id) || (!inteira && !q && daLista(p)));
    const fora = pendentes.filter((p) => !achadas.includes(p) && (inteira || !daLista(p)));
    // Articles counted before their page came: their row has come, or the whole list came without them.
    const chegados = [...avulsos.keys()].filter((id) => posicoes.has(id) || inteira);
    const perdidos = chegados.filter((id) => !posicoes.has(id));
    if (!achadas.length && !fora.length && !chegados.length) return;
    setPendentes((ps) => ps.filter((p) => !achadas.includes(p) && !fora.includes(p)));
    if (chegados.length || achadas.some((p) => !posicoes.has(p.id)))
      setAvulsos((m) => {
        const n = new Map(m);
        for (const id of chegados) n.delete(id);
        for (const p of achadas) if (!posicoes.has(p.id)) n.set(p.id, p.artigo);
        return n;
      });
    if (perdidos.length) setContados((c) => Object.fromEntries(Object.entries(c).filter(([id]) => !perdidos.includes(Number(id)))));
    if (achadas.length) {
      bip(true);
      setContados((c) => achadas.reduce((n, p) => ({ ...n, [p.id]: somarLeitura(n[p.id] ?? "", p.quantidade) }), c));
      const ultima = achadas[achadas.length - 1].id;
      const abaixo = achadas.map((p) => p.id).filter((id) => (posicoes.get(id) ?? Infinity) >= mostradas).reverse();
      if (abaixo.length) setLidas((l) => [...new Set([...abaixo, ...l])]);
      setMarcada(ultima);
      setFoco({ id: ultima });
    }
    const ditas = [...fora.map((p) => p.descricao), ...perdidos.map((id) => avulsos.get(id)!.descricao)];
    if (ditas.length) {
      bip(false);
      mostrarToast(`${ditas[ditas.length - 1]} não está na lista (outra família, pesquisa ou sem controlo de stock).`, "erro");
    }
  }, [pendentes, emCurso, lidos, inteira]);

  // The scanned article's count field, once its row is drawn: a typed correction goes there.
  useEffect(() => {
    const campo = foco && document.querySelector<HTMLInputElement>(`#inv-${foco.id} input`);
    if (!campo) return;
    campo.focus({ preventScroll: true });
    campo.scrollIntoView?.({ block: "center" });
  }, [foco]);

  const gravar = () => correr(async () => {
    const r = linhasDoInventario(linhas);
    if (typeof r === "string") return mostrarToast(r, "erro");
    const d = await enviar<any>(inventarioEmitir(armazem, observacoesInventario(hoje(), r.length), r));
    const doc = d?.documento ?? d;
    mostrarToast(`${doc.numero_doc} gravado. Stock acertado.`);
    setContados({});
    setLidas([]);
    setAvulsos(semAvulsos);
    invalidar();
    guardada.reler(chave, lerArtigos(q, familia, armazem));
    setAberto(doc.id);
  });

  // The count sheet is of the whole list: it waits for every page, then is built a slice at a time.
  const folhaDeContagem = () => emCurso && impressao.imprimir(async (folha, desenhar, total) => {
    const todos = await emCurso.toda;
    total(todos.length);
    juntar(folha, <>
      <h1>Folha de contagem de inventário</h1>
      <p>Armazém: {nomeArmazem} · Data: {data(hoje())} · Contado por: ____________________</p>
      {todos.length ? (
        <table class="tabela">
          <thead><tr><th>Referência</th><th>Descrição</th><th>Un.</th><th>Quantidade contada</th></tr></thead>
          <tbody />
        </table>
      ) : <p>Sem artigos com controlo de stock para os filtros escolhidos.</p>}
    </>);
    // Each row as its HTML: a hundred thousand rows read a slice at a time, with no script object left behind for each cell.
    if (todos.length)
      await desenhar(folha.querySelector("tbody")!, todos, (a) =>
        `<tr><td>${escapar(a.referencia)}</td><td>${escapar(a.descricao)}</td><td>${escapar(a.unidade ?? "UN")}</td><td>________</td></tr>`);
  }).catch(toastErro);

  return (
    <div>
      <CabecalhoPagina titulo="Inventário" subtitulo="Contagem física e regularização do stock" accoes={<>
        <Botao variante="secundario" disabled={!emCurso || aberto !== null} ocupado={impressao.progresso !== null} onClick={folhaDeContagem}>
          {rotuloProgresso("Folha de contagem", impressao.progresso)}
        </Botao>
        {/* Saving waits for the whole list: a scan may still be waiting for its row. */}
        <Botao disabled={!contadas.length || !inteira} ocupado={ocupado} onClick={gravar}>Gravar inventário</Botao>
      </>} />
      <div class="filtros">
        <select aria-label="Armazém" value={armazem} onChange={(e) => setArmazem(Number((e.target as HTMLSelectElement).value))}>
          {(tabelas?.armazens ?? [{ id: 1, nome: "Armazém 1" }]).map((a: any) => <option value={a.id}>{a.nome}</option>)}
        </select>
        <select aria-label="Família" value={familia ?? ""} onChange={(e) => setFamilia(Number((e.target as HTMLSelectElement).value) || null)}>
          <option value="">Todas</option>
          {(tabelas?.familias ?? []).map((f: any) => <option value={f.id}>{f.descricao}</option>)}
        </select>
        <input type="search" class="largo" autoFocus aria-label="Pesquisar" value={texto}
          placeholder="Descrição, referência ou código — com o leitor, cada leitura conta 1"
          onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
      </div>
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Artigos na lista" valor={inteira ? artigos.length : `${artigos.length}…`} />
        <CartaoNumero rotulo="Contados" valor={contadas.length} dica={`${comDiferenca} com diferença`} />
        <CartaoNumero rotulo="Valor das diferenças (custo médio)" valor={dinheiro(valor)} tom={valor < 0 ? "perigo" : "marca"} />
      </div>
      {emCurso?.erro.value && <p class="campo-msg erro" role="alert">{emCurso.erro.value.message}</p>}
      {lidos !== undefined && !inteira && !emCurso?.erro.value && (
        <p class="nota" role="status">
          A carregar… {contagem(lidos, "artigo lido", "artigos lidos")}{pendentes.length ? ` · ${contagem(pendentes.length, "leitura à espera", "leituras à espera")} da sua linha` : ""}
        </p>
      )}
      {erroDaLista ? <p class="campo-msg erro" role="alert">{erroDaLista.message}</p>
        : lidos === undefined || (!artigos.length && !inteira) ? <p class="a-carregar">A carregar…</p>
        : !artigos.length ? <EstadoVazio titulo="Sem artigos com controlo de stock para os filtros escolhidos." />
        : (
          <div class="rolo-tabela">
            <table class="tabela">
              <thead><tr><th>Referência</th><th>Descrição</th><th>Un.</th><th class="num">Stock</th><th>Contado</th><th class="num">Diferença</th></tr></thead>
              <tbody>
                {[...acima, ...artigos.slice(0, mostradas)].map((a) =>
                  <Linha key={a.id} a={a} contado={contados[a.id] ?? ""} marcada={marcada === a.id} mudar={mudar} />)}
                {mais(6)}
              </tbody>
            </table>
          </div>
        )}
      {aberto !== null && <Suspense fallback={null}><Visualizador id={aberto} fechar={() => setAberto(null)} /></Suspense>}
    </div>
  );
}
