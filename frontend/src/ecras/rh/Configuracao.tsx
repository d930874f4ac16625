// Payroll settings: INSS rates, working days, overtime, the IRT table of group A
// and what each rubric is subject to; editable only with "rh.configuracao".
import { useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { invalidar } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { centimos, dinheiro, valorSimples } from "../../util/formatos";
import { Marcar, useAccao, useRhTabelas } from "./comum";
import { numeroOu, PARAMETROS, parametrosParaGuardar } from "./configuracao";

export default function Configuracao() {
  const t = useRhTabelas();
  if (!t.dados) return <section class="ecra"><CabecalhoPagina titulo="Configuração Salarial" subtitulo="INSS, tabela de IRT (Grupo A) e incidência das rubricas" /></section>;
  return <Formulario tabelas={t.dados} />;
}

type EscalaoTexto = { de: string; ate: string; parcela_fixa: string; taxa: string; excesso: string };
type RubricaTexto = { codigo: string; descricao: string; tipo: string; incide_inss: boolean; incide_irt: boolean; isento_irt_ate: string };

function Formulario({ tabelas }: { tabelas: any }) {
  const editar = tem("rh.configuracao");
  const par = tabelas.parametros ?? {};
  const [textos, setTextos] = useState<Record<string, string>>(() =>
    Object.fromEntries(PARAMETROS.map((p) => [p.campo, String(par[p.campo] ?? p.omissao).replace(".", ",")])));
  const [confirmada, setConfirmada] = useState(!!par.tabela_confirmada);
  const [escaloes, setEscaloes] = useState<EscalaoTexto[]>(() => (tabelas.escaloes ?? []).map((e: any) => ({
    de: valorSimples(Number(e.de)), ate: e.ate === null || e.ate === undefined ? "" : valorSimples(Number(e.ate)), parcela_fixa: valorSimples(Number(e.parcela_fixa)),
    taxa: String(e.taxa).replace(".", ","), excesso: valorSimples(Number(e.excesso)),
  })));
  const [rubricas, setRubricas] = useState<RubricaTexto[]>(() => (tabelas.rubricas ?? []).map((r: any) => ({
    codigo: r.codigo, descricao: r.descricao, tipo: r.tipo, incide_inss: Number(r.incide_inss) === 1, incide_irt: Number(r.incide_irt) === 1,
    isento_irt_ate: valorSimples(Number(r.isento_irt_ate) || 0),
  })));
  const [ocupado, correr] = useAccao();
  const guardar = () =>
    correr(async () => {
      await enviar(rh.configGuardar(parametrosParaGuardar(textos), confirmada,
        escaloes.map((e) => ({ de: centimos(e.de), ate: e.ate.trim() ? centimos(e.ate) : null, parcela_fixa: centimos(e.parcela_fixa), taxa: numeroOu(e.taxa, 0), excesso: centimos(e.excesso) })),
        rubricas.map((r) => ({ codigo: r.codigo, incide_inss: r.incide_inss, incide_irt: r.incide_irt, isento_irt_ate: centimos(r.isento_irt_ate) }))));
      mostrarToast("Configuração salarial guardada.");
      invalidar(["rh-tabelas"]);
      invalidar(["rh-simular"]);
    });
  const porEscalao = (i: number, k: keyof EscalaoTexto, v: string) => setEscaloes(escaloes.map((e, j) => (j === i ? { ...e, [k]: v } : e)));
  const porRubrica = (i: number, k: keyof RubricaTexto, v: unknown) => setRubricas(rubricas.map((r, j) => (j === i ? { ...r, [k]: v } : r)));
  const entrada = (valor: string, mudar: (v: string) => void, extra: Record<string, unknown> = {}) => (
    <input value={valor} readOnly={!editar} inputMode="decimal" onInput={(e) => mudar((e.target as HTMLInputElement).value)} {...extra} />
  );
  return (
    <section class="ecra rh-configuracao">
      <CabecalhoPagina titulo="Configuração Salarial" subtitulo="INSS, tabela de IRT (Grupo A) e incidência das rubricas"
        accoes={editar ? <Botao ocupado={ocupado} onClick={guardar}>Guardar</Botao> : <span class="nota">Só um administrador pode alterar estes valores.</span>} />
      <form onSubmit={(e) => { e.preventDefault(); if (editar) guardar(); }}>
        <div class={`caixa-nota ${confirmada ? "tom-ok" : "tom-destaque"}`}>
          <p>Valores pré-carregados: tabela de IRT do Grupo A da Lei n.º 14/25 (em vigor desde 2026, isenção até 150 000 Kz), INSS de 3% (trabalhador) e 8% (empresa), e subsídios de alimentação e de transporte isentos de IRT até 30 000 Kz cada. Confirme-os com a AGT, o INSS ou o seu contabilista; a lei muda com o Orçamento Geral do Estado.</p>
          <Marcar valor={confirmada} mudar={setConfirmada} disabled={!editar}>Confirmei que estes valores são os que estão em vigor</Marcar>
        </div>
        <Cartao>
          <h2>Parâmetros</h2>
          <div class="grelha-3">
            {PARAMETROS.map((p, i) => (
              <Campo rotulo={p.rotulo} id={`cs-${p.campo}`} dica={p.dica}>
                {entrada(textos[p.campo], (v) => setTextos({ ...textos, [p.campo]: v }), { id: `cs-${p.campo}`, autoFocus: i === 0 })}
              </Campo>
            ))}
          </div>
        </Cartao>
        <Cartao>
          <h2>Tabela de IRT — Grupo A (valores mensais em Kz)</h2>
          <table class="tabela">
            <thead><tr><th>De</th><th>Até</th><th>Parcela fixa</th><th>Taxa %</th><th>Sobre o excesso de</th><th /></tr></thead>
            <tbody>{escaloes.map((e, i) => (
              <tr>
                <td>{entrada(e.de, (v) => porEscalao(i, "de", v), { "aria-label": "De" })}</td>
                <td>{entrada(e.ate, (v) => porEscalao(i, "ate", v), { "aria-label": "Até", placeholder: "sem limite" })}</td>
                <td>{entrada(e.parcela_fixa, (v) => porEscalao(i, "parcela_fixa", v), { "aria-label": "Parcela fixa" })}</td>
                <td>{entrada(e.taxa, (v) => porEscalao(i, "taxa", v), { "aria-label": "Taxa %" })}</td>
                <td>{entrada(e.excesso, (v) => porEscalao(i, "excesso", v), { "aria-label": "Sobre o excesso de" })}</td>
                <td>{editar && <Botao variante="fantasma" tamanho="sm" aria-label="Remover escalão" onClick={() => setEscaloes(escaloes.filter((_, j) => j !== i))}>×</Botao>}</td>
              </tr>
            ))}</tbody>
          </table>
          {editar && <Botao variante="secundario" tamanho="sm" onClick={() => setEscaloes([...escaloes, { de: "", ate: "", parcela_fixa: "0,00", taxa: "0", excesso: "" }])}>Escalão</Botao>}
          <p class="nota">IRT = parcela fixa + taxa × (matéria colectável − excesso). Matéria colectável = remunerações sujeitas − faltas − INSS do trabalhador.</p>
        </Cartao>
        <Cartao>
          <h2>Rubricas e incidência</h2>
          <table class="tabela">
            <thead><tr><th>Código</th><th>Rubrica</th><th>Tipo</th><th>Incide INSS</th><th>Incide IRT</th><th>Isento de IRT até (Kz/mês)</th></tr></thead>
            <tbody>{rubricas.map((r, i) => (
              <tr>
                <td>{r.codigo}</td><td>{r.descricao}</td>
                <td><Distintivo tom={r.tipo === "DESCONTO" ? "perigo" : "ok"}>{r.tipo === "DESCONTO" ? "Desconto" : "Remuneração"}</Distintivo></td>
                <td><input type="checkbox" aria-label={`Incide INSS ${r.codigo}`} disabled={!editar} checked={r.incide_inss} onChange={(e) => porRubrica(i, "incide_inss", (e.target as HTMLInputElement).checked)} /></td>
                <td><input type="checkbox" aria-label={`Incide IRT ${r.codigo}`} disabled={!editar} checked={r.incide_irt} onChange={(e) => porRubrica(i, "incide_irt", (e.target as HTMLInputElement).checked)} /></td>
                <td>{r.tipo === "DESCONTO" ? "—" : entrada(r.isento_irt_ate, (v) => porRubrica(i, "isento_irt_ate", v), { "aria-label": `Isento de IRT até ${r.codigo}` })}</td>
              </tr>
            ))}</tbody>
          </table>
          <p class="nota">Exemplo: subsídio de alimentação de {dinheiro(4_000_000)} com isenção de {dinheiro(3_000_000)} → {dinheiro(1_000_000)} entram na matéria colectável de IRT.</p>
        </Cartao>
        <button type="submit" hidden />
      </form>
    </section>
  );
}
