// The outcome of a simulation or an import: counts, the check against the
// earlier product, warnings (and the warehouses no workstation sells from),
// provisional passwords, and the printed report.
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { Cartao, CartaoNumero, Distintivo } from "../../ui/pagina";
import ArmazensSemPosto, { type ArmazemSemPosto } from "./ArmazensSemPosto";
import { type Conferencia, diferenca, rotuloConjunto, textoDiferenca, valorConferencia } from "./importacao";

export default function Resultado({ r }: { r: any }) {
  const [aImprimir, imprimir] = useImprimir();
  const contagens: { conjunto: string; registos: number }[] = r.contagens ?? [];
  const conferencia: Conferencia[] = r.conferencia ?? [];
  const avisos: string[] = r.avisos ?? [];
  const senhas: { login: string; senha: string }[] = r.senhas ?? [];
  // A simulation wrote nothing: its warehouses are not there to sell from.
  const semPosto: ArmazemSemPosto[] = r.simulacao ? [] : r.armazens_sem_posto ?? [];
  return (
    <Cartao>
      <div class="linha-botoes" style={{ justifyContent: "space-between", alignItems: "center", marginTop: 0 }}>
        <h2>{r.simulacao ? `Simulação — nada foi gravado · ${r.origem}` : `Importação concluída — ${r.origem}`}</h2>
        <Botao variante="secundario" tamanho="sm" onClick={imprimir}>Imprimir relatório</Botao>
      </div>
      <div class="grelha-3">{contagens.map((c) => <CartaoNumero rotulo={rotuloConjunto(c.conjunto)} valor={c.registos} />)}</div>
      {conferencia.length > 0 && (
        <>
          <h3>Conferência DORUNA × Mercalo</h3>
          <table class="tabela compacta">
            <thead><tr><th>Conjunto</th><th class="num">No DORUNA</th><th class="num">No Mercalo</th><th class="num">Diferença</th></tr></thead>
            <tbody>{conferencia.map((c) => (
              <tr><td>{c.item}</td><td class="num">{valorConferencia(c.unidade, c.doruna)}</td><td class="num">{valorConferencia(c.unidade, c.doruna_novo)}</td>
                <td class="num">{diferenca(c) === 0 ? <Distintivo tom="ok">Igual</Distintivo> : textoDiferenca(c)}</td></tr>
            ))}</tbody>
          </table>
          <p class="nota">«No Mercalo» conta só o que veio do DORUNA. Diferenças normais: artigos com a mesma referência juntam-se num só e os registos sem artigo, conta ou documento conhecido ficam de fora (ver os avisos abaixo).</p>
        </>
      )}
      {avisos.map((a) => <p class="campo-msg aviso">{a}</p>)}
      {semPosto.length > 0 && <ArmazensSemPosto armazens={semPosto} />}
      {senhas.length > 0 && (
        <>
          <h3>Senhas provisórias dos utilizadores importados</h3>
          <table class="tabela compacta" data-senhas>
            <thead><tr><th>Utilizador</th><th>Senha provisória</th></tr></thead>
            <tbody>{senhas.map((s) => <tr><td>{s.login}</td><td class="selecionavel"><code>{s.senha}</code></td></tr>)}</tbody>
          </table>
        </>
      )}
      {aImprimir && (
        <AreaImpressao>
          <div class="folha-a4">
            <h1>Relatório de importação do DORUNA</h1>
            <p>{r.origem}</p>
            {contagens.map((c) => <p>{rotuloConjunto(c.conjunto)}: {c.registos}</p>)}
            {conferencia.length > 0 && <h2>Conferência DORUNA × Mercalo</h2>}
            {conferencia.map((c) => <p>{c.item}: {valorConferencia(c.unidade, c.doruna)} → {valorConferencia(c.unidade, c.doruna_novo)}
              {diferenca(c) === 0 ? " (igual)" : ` (diferença ${textoDiferenca(c)})`}</p>)}
            {avisos.map((a) => <p>• {a}</p>)}
            {senhas.length > 0 && <h2>Senhas provisórias</h2>}
            {senhas.map((s) => <p>{s.login}: {s.senha}</p>)}
          </div>
        </AreaImpressao>
      )}
    </Cartao>
  );
}
