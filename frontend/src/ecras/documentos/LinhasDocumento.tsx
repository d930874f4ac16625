// The lines table of the new-document screen: quantities, prices, discounts,
// batches, counted stock on inventories and the below-cost warning.
import { lotesListar } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { arred } from "../../pos/venda";
import { CampoData } from "../../ui/CampoData";
import { data, dinheiro, percentagem, quantidade } from "../../util/formatos";
import type { Flags, LinhaForm, totaisDoForm } from "./novo";

const v = (e: Event) => (e.target as HTMLInputElement).value;

export function Linhas(props: {
  linhas: LinhaForm[]; flags: Flags; t: ReturnType<typeof totaisDoForm>; rotuloPreco: string; colunasPreco: boolean; armazem: number; entrada: boolean;
  mudar: (key: string, p: Partial<LinhaForm>) => void; retirar: (key: string) => void;
}) {
  const { flags } = props;
  const lotes = useConsulta<any[]>(["lotes", props.armazem], () => enviar(lotesListar(props.armazem, !props.entrada)), {
    activa: props.linhas.some((l) => l.controla_lote),
  });
  if (!props.linhas.length)
    return <p class="nota">{flags.inventario ? "Adicione os artigos contados (a quantidade sugerida é a existência actual)." : "Pesquise e adicione artigos acima."}</p>;
  const avisoCusto = flags.ecra === "venda" && !flags.credito && !flags.inventario;
  return (
    <div class="tabela-rolo">
      <table class="tabela doc-tabela">
        <thead><tr>
          <th>Referência / Descrição</th>
          {flags.inventario ? <><th class="num">Existência</th><th class="num">Contado</th><th class="num">Diferença</th></>
            : <><th class="num">Quant.</th><th class="num">{props.rotuloPreco}</th>{props.colunasPreco && <><th class="num">Desc. %</th><th class="num">Taxa</th></>}</>}
          <th class="num">Valor total</th><th />
        </tr></thead>
        <tbody>
          {props.linhas.map((l, i) => {
            const val = props.t.linhas[i];
            const custo = arred(l.custo * l.quantidade);
            const dosLotes = (lotes.dados ?? []).filter((x: any) => Number(x.artigo_id) === l.artigo_id);
            return (
              <tr key={l.key}>
                <td>
                  <small>{l.referencia}</small>
                  <input aria-label="Descrição" value={l.descricao} onInput={(e) => props.mudar(l.key, { descricao: v(e) })} />
                  {l.controla_lote && (props.entrada ? (
                    <span class="doc-lote">
                      <input aria-label="Lote *" placeholder="Lote *" list={`lotes-${l.key}`} value={l.lote ?? ""} onInput={(e) => {
                        const achado = dosLotes.find((x: any) => x.lote === v(e));
                        props.mudar(l.key, { lote: v(e), validade: achado?.validade ?? l.validade });
                      }} />
                      <datalist id={`lotes-${l.key}`}>{dosLotes.map((x: any) => <option value={x.lote} />)}</datalist>
                      <CampoData title="Validade" tamanho="sm" value={l.validade ?? ""} onChange={(e) => props.mudar(l.key, { validade: e.target.value || null })} />
                    </span>
                  ) : (
                    <select aria-label="Lote" value={l.lote ?? ""} onChange={(e) => props.mudar(l.key, { lote: v(e) || null })}>
                      <option value="">Lote automático (o que expira primeiro)</option>
                      {dosLotes.map((x: any) => <option value={x.lote}>{x.lote} · {quantidade(Number(x.quantidade))} un.{x.validade ? ` · val. ${data(x.validade)}` : ""}</option>)}
                    </select>
                  ))}
                  {avisoCusto && val && l.custo > 0 && val.liq < custo && <p class="campo-msg aviso">Abaixo do custo médio ({dinheiro(custo)})</p>}
                </td>
                {flags.inventario && <td class="num">{quantidade(l.existencia)}</td>}
                <td class="num">
                  <input aria-label="Quantidade" class="num curto" type="number" step="any" min={0} max={l.maximo} value={l.quantidade}
                    onInput={(e) => props.mudar(l.key, { quantidade: Math.min(Number(v(e)) || 0, l.maximo ?? Infinity) })} />
                  {l.maximo != null && <small><br />máx. {quantidade(l.maximo)}</small>}
                </td>
                {flags.inventario ? (
                  <td class="num" style={{ color: l.quantidade - l.existencia < 0 ? "var(--perigo)" : l.quantidade - l.existencia > 0 ? "var(--ok)" : undefined }}>
                    {quantidade(l.quantidade - l.existencia)}</td>
                ) : (
                  <>
                    <td class="num"><input aria-label={props.rotuloPreco} class="num preco" inputMode="decimal" value={l.precoTexto} readOnly={l.precoFixo}
                      onInput={(e) => props.mudar(l.key, { precoTexto: v(e), pvp: null })} /></td>
                    {props.colunasPreco && (
                      <>
                        <td class="num"><input aria-label="Desc. %" class="num curto" type="number" min={0} max={100} step="any" value={l.desconto}
                          onInput={(e) => props.mudar(l.key, { desconto: Math.min(100, Math.max(0, Number(v(e)) || 0)) })} /></td>
                        <td class="num">{percentagem(l.taxa)}</td>
                      </>
                    )}
                  </>
                )}
                <td class="num">{dinheiro(val?.total ?? 0)}</td>
                <td><button type="button" class="fechar" aria-label="Retirar linha" onClick={() => props.retirar(l.key)}>×</button></td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
