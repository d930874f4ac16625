// The year-on-year synthesis: each month against the same month of the year before.
import { Distintivo } from "../../ui/pagina";
import { dinheiro } from "../../util/formatos";
import { linhasSintese, MESES, type MesSintese, resumoAno, textoPercentagem } from "./regras";

export type DadosSintese = { ano: number; anterior: number; anos?: number[]; mes_em_curso?: number | null; meses: MesSintese[]; historico_doruna?: number };

const kz = (v: number | null): string => (v === null ? "—" : dinheiro(v));
const comSinal = (v: number | null): string => (v === null ? "—" : (v > 0 ? "+" : "") + dinheiro(v));
const tom = (v: number | null, muted: boolean): string => (muted ? "nota" : v === null || v === 0 ? "" : v > 0 ? "ok" : "perigo");

export function Sintese({ dados }: { dados: DadosSintese }) {
  const linhas = linhasSintese(dados.meses ?? []);
  const anterior = resumoAno(linhas.map((l) => l.anterior));
  const atual = resumoAno(linhas.map((l) => l.atual));
  const totalVar = anterior.total !== null && atual.total !== null ? atual.total - anterior.total : null;
  const totalPct = totalVar !== null && anterior.total ? (totalVar / Math.abs(anterior.total)) * 100 : null;
  const melhor = (m: number | null) => (m === null ? "—" : MESES[m - 1]);
  return (
    <div class="tabela-rolante">
      <table class="tabela sintese">
        <thead>
          <tr>
            <th>Mês</th><th class="num">{dados.anterior}</th><th class="num">{dados.ano}</th><th class="num">Variação</th>
            <th class="num">Var. %</th><th class="num">Acumulado {dados.anterior}</th><th class="num">Acumulado {dados.ano}</th>
          </tr>
        </thead>
        <tbody>
          {linhas.map((l) => {
            const emCurso = dados.mes_em_curso === l.mes;
            return (
              <tr key={l.mes}>
                <td>{MESES[l.mes - 1]} {emCurso && <Distintivo>em curso</Distintivo>}</td>
                <td class="num">{kz(l.anterior)}</td>
                <td class="num">{kz(l.atual)}</td>
                <td class={`num ${tom(l.variacao, emCurso)}`}>{comSinal(l.variacao)}</td>
                <td class={`num ${tom(l.percentagem, emCurso)}`}>{textoPercentagem(l.percentagem)}</td>
                <td class="num">{kz(l.acumAnterior)}</td>
                <td class="num">{kz(l.acumAtual)}</td>
              </tr>
            );
          })}
        </tbody>
        <tfoot>
          <tr><td>Total do ano</td><td class="num">{kz(anterior.total)}</td><td class="num">{kz(atual.total)}</td>
            <td class="num">{comSinal(totalVar)}</td><td class="num">{textoPercentagem(totalPct)}</td><td /><td /></tr>
          <tr><td>Média mensal</td><td class="num">{kz(anterior.media)}</td><td class="num">{kz(atual.media)}</td><td /><td /><td /><td /></tr>
          <tr><td>Melhor mês</td><td class="num">{melhor(anterior.melhor)}</td><td class="num">{melhor(atual.melhor)}</td><td /><td /><td /><td /></tr>
        </tfoot>
      </table>
      {!!dados.historico_doruna && <p class="nota">Inclui {dinheiro(dados.historico_doruna)} de vendas importadas do DORUNA.</p>}
    </div>
  );
}
