// The physical count: a count per article, scanned or typed, issued as an inventory document (IN).
import { lazy, memo, Suspense } from "preact/compat";
import { useCallback, useMemo, useState } from "preact/hooks";
import { artigosCodigo, artigosListar, inventarioEmitir } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { useTabelas } from "../../estado/tabelas";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, CartaoNumero, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { useAtrasado } from "../../util/atraso";
import { data, dinheiro, hoje, numero, quantidade } from "../../util/formatos";
import { bip, useLeitor } from "../../util/leitor";
import { diferenca, type LinhaInventario, linhasDoInventario, observacoesInventario, somarLeitura, temDiferenca, valorDasDiferencas } from "./stock";

const Visualizador = lazy(() => import("../documentos/Visualizador"));

type Artigo = { id: number; referencia: string; descricao: string; unidade?: string; stock: number; custo_medio: number };

const Linha = memo(function Linha(props: { a: Artigo; contado: string; marcada: boolean; mudar: (id: number, t: string) => void }) {
  const { a } = props;
  const d = diferenca(props.contado, Number(a.stock));
  return (
    <tr id={`inv-${a.id}`} class={`${temDiferenca(d) ? "com-diferenca" : ""} ${props.marcada ? "marcada" : ""}`}>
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
});

export default function Inventario() {
  const tabelas = useTabelas().dados;
  const [armazemEscolhido, setArmazem] = useState<number | null>(null);
  const armazem = armazemEscolhido ?? Number(tabelas?.armazem_id ?? 1);
  const [familia, setFamilia] = useState<number | null>(null);
  const [texto, setTexto] = useState("");
  const q = useAtrasado(texto.trim(), 300);
  const [contados, setContados] = useState<Record<number, string>>({});
  const [marcada, setMarcada] = useState<number | null>(null);
  const [ocupado, correr] = useOcupado();
  const [aberto, setAberto] = useState<number | null>(null);
  const [imprimir, pedirImpressao] = useImprimir();
  const lista = useConsulta<any[]>(["artigos", "inventario", armazem, familia, q], () =>
    enviar(artigosListar({ q, familia_id: familia, armazem_id: armazem, limite: 5000 })));
  const artigos: Artigo[] = useMemo(
    () => (lista.dados ?? []).filter((a) => a.ativo && a.tipo !== "S" && a.controla_stock && !a.composto),
    [lista.dados],
  );
  const linhas: LinhaInventario[] = artigos.map((a) => ({ artigo_id: a.id, stock: Number(a.stock), custo_medio: Number(a.custo_medio ?? 0), contado: contados[a.id] ?? "" }));
  const contadas = linhas.filter((l) => l.contado.trim() !== "");
  const comDiferenca = contadas.filter((l) => temDiferenca(diferenca(l.contado, l.stock))).length;
  const valor = valorDasDiferencas(linhas);
  const mudar = useCallback((id: number, t: string) => setContados((c) => ({ ...c, [id]: t })), []);
  const nomeArmazem = (tabelas?.armazens ?? []).find((x: any) => x.id === armazem)?.nome ?? `Armazém ${armazem}`;

  useLeitor(async ({ codigo }) => {
    try {
      const a = await enviar<any>(artigosCodigo(codigo));
      if (!a || !artigos.some((x) => x.id === a.id)) {
        bip(false);
        return mostrarToast(a ? `${a.descricao} não está na lista (outra família, pesquisa ou sem controlo de stock).` : `Nenhum artigo com o código ${codigo}.`, "erro");
      }
      bip(true);
      setContados((c) => ({ ...c, [a.id]: somarLeitura(c[a.id] ?? "", Number(a.quantidade_lida ?? 1) || 1) }));
      setMarcada(a.id);
      setTimeout(() => document.getElementById(`inv-${a.id}`)?.scrollIntoView({ block: "center" }), 60);
    } catch (e) {
      toastErro(e);
    }
  }, aberto === null);

  const gravar = () => correr(async () => {
    const r = linhasDoInventario(linhas);
    if (typeof r === "string") return mostrarToast(r, "erro");
    const d = await enviar<any>(inventarioEmitir(armazem, observacoesInventario(hoje(), r.length), r));
    const doc = d?.documento ?? d;
    mostrarToast(`${doc.numero_doc} gravado. Stock acertado.`);
    setContados({});
    invalidar();
    setAberto(doc.id);
  });

  return (
    <div>
      <CabecalhoPagina titulo="Inventário" subtitulo="Contagem física e regularização do stock" accoes={<>
        <Botao variante="secundario" onClick={pedirImpressao}>Folha de contagem</Botao>
        <Botao disabled={!contadas.length} ocupado={ocupado} onClick={gravar}>Gravar inventário</Botao>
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
        <CartaoNumero rotulo="Artigos na lista" valor={artigos.length} />
        <CartaoNumero rotulo="Contados" valor={contadas.length} dica={`${comDiferenca} com diferença`} />
        <CartaoNumero rotulo="Valor das diferenças (custo médio)" valor={dinheiro(valor)} tom={valor < 0 ? "perigo" : "marca"} />
      </div>
      {lista.erro ? <p class="campo-msg erro" role="alert">{lista.erro.message}</p>
        : !lista.dados ? <p class="a-carregar">A carregar…</p>
        : !artigos.length ? <EstadoVazio titulo="Sem artigos com controlo de stock para os filtros escolhidos." />
        : (
          <div class="rolo-tabela">
            <table class="tabela">
              <thead><tr><th>Referência</th><th>Descrição</th><th>Un.</th><th class="num">Stock</th><th>Contado</th><th class="num">Diferença</th></tr></thead>
              <tbody>
                {artigos.map((a) => <Linha key={a.id} a={a} contado={contados[a.id] ?? ""} marcada={marcada === a.id} mudar={mudar} />)}
              </tbody>
            </table>
          </div>
        )}
      {imprimir && aberto === null && (
        <AreaImpressao>
          <h1>Folha de contagem de inventário</h1>
          <p>Armazém: {nomeArmazem} · Data: {data(hoje())} · Contado por: ____________________</p>
          {artigos.length ? (
            <table class="tabela">
              <thead><tr><th>Referência</th><th>Descrição</th><th>Un.</th><th>Quantidade contada</th></tr></thead>
              <tbody>{artigos.map((a) => <tr><td>{a.referencia}</td><td>{a.descricao}</td><td>{a.unidade ?? "UN"}</td><td>________</td></tr>)}</tbody>
            </table>
          ) : <p>Sem artigos com controlo de stock para os filtros escolhidos.</p>}
        </AreaImpressao>
      )}
      {aberto !== null && <Suspense fallback={null}><Visualizador id={aberto} fechar={() => setAberto(null)} /></Suspense>}
    </div>
  );
}
