// Stock recalculation: stored stock against the sum of the movements, and the rebuild.
import { useEffect, useState } from "preact/hooks";
import { stockRecalcular } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { invalidar } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { numero, quantidade } from "../../util/formatos";
import { textoRecalculo } from "./stock";

type Analise = { diferencas: any[]; lotes: any[]; stock_lotes?: any[]; saldos_corrigidos: number };

// One row of differences: what is stored against what it should be.
function LinhaDiferenca({ l, onde }: { l: { descricao: string; referencia: string; gravado: unknown; calculado: unknown }; onde: string }) {
  return (
    <tr>
      <td>{l.descricao}<small class="nota bloco">{l.referencia}</small></td>
      <td>{onde}</td>
      <td class="num">{quantidade(Number(l.gravado))}</td>
      <td class="num">{quantidade(Number(l.calculado))}</td>
      <td class="num perigo">{numero(Number(l.calculado) - Number(l.gravado), 3)}</td>
    </tr>
  );
}

export default function Recalculo() {
  const [analise, setAnalise] = useState<Analise | null>(null);
  const [ocupado, correr] = useOcupado();
  const analisar = () => {
    setAnalise(null);
    enviar<Analise>(stockRecalcular(false)).then(setAnalise, toastErro);
  };
  useEffect(analisar, []);
  const n = analise ? analise.diferencas.length + analise.lotes.length : 0;
  const recalcular = () => correr(async () => {
    const r = await enviar<Analise>(stockRecalcular(true));
    mostrarToast(textoRecalculo(r.diferencas.length, r.lotes.length, r.saldos_corrigidos));
    invalidar();
    analisar();
  });
  const linhas = analise
    ? [
        ...analise.diferencas.map((d) => ({ ...d, chave: `s${d.artigo_id}-${d.armazem_id}`, onde: d.armazem || `Armazém ${d.armazem_id}` })),
        ...analise.lotes.map((l) => ({ ...l, chave: `l${l.id}`, onde: `Lote ${l.lote}` })),
      ]
    : [];
  return (
    <div>
      <CabecalhoPagina titulo="Recálculo de Stock" subtitulo="Compara as existências gravadas com a soma dos movimentos de cada artigo, armazém e lote"
        accoes={<>
          <Botao variante="secundario" onClick={analisar}>Analisar de novo</Botao>
          <Botao disabled={!analise} ocupado={ocupado} onClick={recalcular}>{n ? `Recalcular (${n})` : "Recalcular"}</Botao>
        </>} />
      <p class="nota">O stock é actualizado em cada documento, por isso normalmente não há diferenças. Use o recálculo depois de uma importação, de restaurar uma cópia ou se suspeitar de existências erradas. «Recalcular» também refaz o saldo acumulado do extracto de movimentos e fica registado na auditoria.</p>
      {analise && !!analise.stock_lotes?.length && (
        <div class="caixa-nota tom-perigo" role="alert">
          <p><strong>Stock diferente da soma dos lotes</strong> — o recálculo não escolhe qual está certo: conte estes artigos no inventário.</p>
          <table class="tabela">
            <thead><tr><th>Artigo</th><th>Armazém</th><th class="num">Stock</th><th class="num">Nos lotes</th><th class="num">Diferença</th></tr></thead>
            <tbody>
              {analise.stock_lotes.map((l) => (
                <LinhaDiferenca key={`sl${l.artigo_id}-${l.armazem_id}`} l={l} onde={l.armazem || `Armazém ${l.armazem_id}`} />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {!analise ? <p class="a-carregar">A analisar…</p>
        : !linhas.length ? (analise.stock_lotes?.length ? null : <EstadoVazio titulo="Sem diferenças" texto="As existências gravadas coincidem com os movimentos." />)
        : (
          <table class="tabela">
            <thead><tr><th>Artigo</th><th>Armazém / lote</th><th class="num">Gravado</th><th class="num">Pelos movimentos</th><th class="num">Diferença</th></tr></thead>
            <tbody>
              {linhas.map((l) => <LinhaDiferenca key={l.chave} l={l} onde={l.onde} />)}
            </tbody>
          </table>
        )}
    </div>
  );
}
