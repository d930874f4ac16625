// Sales commissions per seller and family, and their posting into the month's
// payroll changes (rubric 019).
import { useMemo, useRef, useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { contagem, dinheiro, hoje, inicioDoMes, numero } from "../../util/formatos";
import { refrescarSalarios, useAccao } from "./comum";
import { lerTaxa } from "./comissoes";
import { MESES } from "./periodo";

const taxaTexto = (pct: unknown) => (Number(pct) > 0 ? `${numero(Number(pct), 3)}%` : "sem comissão");

export default function Comissoes() {
  const [de, setDe] = useState(inicioDoMes());
  const [ate, setAte] = useState(hoje());
  const relatorio = useConsulta<any>(["rh-comissoes", de, ate], () => enviar(rh.comissoesRelatorio(de, ate)));
  const taxas = useConsulta<any>(["rh-comissoes-taxas"], () => enviar(rh.comissoesTaxas()));
  const [abertos, setAbertos] = useState<number[]>([]);
  const [ocupado, correr] = useAccao();
  const editar = tem("rh.processamento");
  const ano = Number(de.slice(0, 4));
  const mes = Number(de.slice(5, 7));
  const nomeMes = MESES[mes - 1]?.toLowerCase() ?? "";
  const vendedores: any[] = relatorio.dados?.vendedores ?? [];
  // Each seller's row, and under an opened one its families' rows: only the rows near the view are drawn.
  const vistas = useMemo(() => vendedores.flatMap((v) => [{ v }, ...(abertos.includes(v.vendedor_id) ? (v.familias ?? []).map((f: any) => ({ v, f })) : [])]),
    [vendedores, abertos]);
  const longa = useListaLonga<{ v: any; f?: any }>(vistas, ({ v, f }) => (f ? `${v.vendedor_id}/${f.familia}` : v.vendedor_id));
  const lancar = () =>
    correr(async () => {
      const r = await enviar<{ lancados: number; total: number }>(rh.comissoesLancar(ano, mes));
      mostrarToast(`Comissões de ${nomeMes} de ${ano} lançadas nos salários.`, "ok", undefined,
        `${contagem(r.lancados, "vendedor", "vendedores")} · ${dinheiro(Number(r.total))}. Lançar de novo substitui estas.`);
      refrescarSalarios();
    });
  const alternar = (id: number) => setAbertos(abertos.includes(id) ? abertos.filter((x) => x !== id) : [...abertos, id]);
  return (
    <section class="ecra rh-comissoes">
      <CabecalhoPagina titulo="Comissões de Vendedores"
        subtitulo="Percentagem sobre as vendas sem IVA de cada vendedor (o escolhido no documento); as notas de crédito descontam"
        accoes={editar && <Botao ocupado={ocupado} title="Junta as comissões do mês às alterações do processamento salarial (rubrica 019, sujeita a INSS e IRT)"
          onClick={lancar}>Lançar nos salários de {nomeMes} de {ano}</Botao>} />
      <div class="filtros">
        <CampoData value={de} title="De" autoFocus onChange={(e) => e.target.value && setDe(e.target.value)} />
        <span>a</span>
        <CampoData value={ate} title="Até" onChange={(e) => e.target.value && setAte(e.target.value)} />
      </div>
      {relatorio.dados && !vendedores.length ? <p>Sem vendas com vendedor neste período.</p> : (
        <table class="tabela">
          <thead><tr><th>Vendedor</th><th class="num">Documentos</th><th class="num">Vendas sem IVA</th><th class="num">Taxa</th><th class="num">Comissão</th></tr></thead>
          {longa.corpo(5, longa.desenhar(({ v, f }) => (!f ? (
            <tr>
              <td><button type="button" class="ligacao" aria-expanded={abertos.includes(v.vendedor_id)} onClick={() => alternar(v.vendedor_id)}>
                {abertos.includes(v.vendedor_id) ? "▾" : "▸"} {v.vendedor}</button></td>
              <td class="num">{v.documentos}</td><td class="num">{dinheiro(Number(v.base))}</td><td class="num">{taxaTexto(v.pct)}</td><td class="num">{dinheiro(Number(v.comissao))}</td>
            </tr>
          ) : (
            <tr class="esbatida"><td>&nbsp;&nbsp;{f.familia}</td><td /><td class="num">{dinheiro(Number(f.base))}</td><td class="num">{taxaTexto(f.pct)}</td><td class="num">{dinheiro(Number(f.comissao))}</td></tr>
          ))))}
          <tfoot><tr><th>Total</th><th /><th class="num">{dinheiro(Number(relatorio.dados?.base ?? 0))}</th><th /><th class="num">{dinheiro(Number(relatorio.dados?.total ?? 0))}</th></tr></tfoot>
        </table>
      )}
      <div class="grelha-2">
        <Cartao>
          <h2>Taxa de cada vendedor</h2>
          <p class="nota">0 ou vazio: sem comissão.</p>
          {(taxas.dados?.vendedores ?? []).length ? (taxas.dados.vendedores as any[]).map((v) => (
            <CampoTaxa rotulo={v.nome} tipo="VENDEDOR" id={v.id} pct={Number(v.pct) || null} placeholder="0" editar={editar} />
          )) : <p>Os vendedores são os funcionários activos (Recursos Humanos → Funcionários).</p>}
        </Cartao>
        <Cartao>
          <h2>Taxa própria por família</h2>
          <p class="nota">Substitui a do vendedor nos artigos da família (só para quem tem comissão). Vazio: vale a do vendedor.</p>
          {((taxas.dados?.familias ?? []) as any[]).map((f) => (
            <CampoTaxa rotulo={f.descricao} tipo="FAMILIA" id={f.id} pct={f.pct === null || f.pct === undefined ? null : Number(f.pct)} placeholder="—" editar={editar} />
          ))}
        </Cartao>
      </div>
    </section>
  );
}

function CampoTaxa(props: { rotulo: string; tipo: "VENDEDOR" | "FAMILIA"; id: number; pct: number | null; placeholder: string; editar: boolean }) {
  const inicial = props.pct === null ? "" : String(props.pct).replace(".", ",");
  const [texto, setTexto] = useState(inicial);
  const gravada = useRef(props.pct);
  const guardar = async () => {
    const r = lerTaxa(texto);
    if ("erro" in r) return toastErro(r.erro);
    if (r.pct === gravada.current) return;
    gravada.current = r.pct;
    try {
      await enviar(rh.comissoesTaxaGuardar(props.tipo, props.id, r.pct));
      invalidar(["rh-comissoes-taxas"]);
      invalidar(["rh-comissoes"]);
    } catch (e) {
      gravada.current = props.pct;
      toastErro(e);
    }
  };
  return (
    <label class="campo-linha taxa-comissao">
      <span style={{ flex: 1 }}>{props.rotulo}</span>
      <input aria-label={`Taxa de ${props.rotulo}`} inputMode="decimal" style={{ width: "6rem" }} placeholder={props.placeholder} value={texto} readOnly={!props.editar}
        onInput={(e) => setTexto((e.target as HTMLInputElement).value)} onBlur={() => props.editar && guardar()}
        onKeyDown={(e) => { if (e.key === "Enter" && props.editar) { e.preventDefault(); guardar(); } }} /> %
    </label>
  );
}
