// The record's "Histórico" tab: a switch "Ficha" / "Histórico" above a record
// form, the audit rows of that record as a time line, and the table of changes
// of one audit row (shared with the audit view).
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { invalidar, useConsulta } from "../estado/consultas";
import { tem } from "../estado/sessao";
import { chamar } from "../transporte/chamar";
import { dataHora } from "../util/formatos";
import { alteracoes, type LinhaAuditoria, ORIGENS, rotulo_acao, rotulo_campo, valor_auditoria } from "./auditoria";
import { Segmentado } from "./campos";
import { Distintivo, EstadoVazio } from "./pagina";

export function TabelaAlteracoes({ linha }: { linha: LinhaAuditoria }) {
  const { campos, colunas } = alteracoes(linha);
  if (!campos.length) return <p class="nota">Sem pormenores dos campos.</p>;
  const ambos = !!linha.antes && !!linha.depois;
  return (
    <table class="tabela tabela-alteracoes">
      <thead><tr>{colunas.map((c) => <th>{c}</th>)}</tr></thead>
      <tbody>
        {campos.map((c) => (
          <tr>
            <td>{rotulo_campo(c)}</td>
            {linha.antes && <td class={ambos ? "valor-antigo" : ""}>{valor_auditoria(c, linha.antes[c])}</td>}
            {linha.depois && <td class={ambos ? "valor-novo" : ""}>{valor_auditoria(c, linha.depois[c])}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

const chaveHistorico = (entidade: string, id?: number | null) => ["historico", entidade, id ?? null];

/** Every editor that saves a record of `entidade` calls this, so that its history tab is fresh. */
export const esquecerHistorico = (entidade: string): void => invalidar(["historico", entidade]);

function Historico({ entidade, id }: { entidade: string; id: number }) {
  const h = useConsulta<LinhaAuditoria[]>(chaveHistorico(entidade, id),
    () => chamar("auditoria.historico", { entidade, registo_id: id }), { frescoMs: 300_000 });
  if (h.erro) return <p class="campo-msg erro" role="alert">{h.erro.message}</p>;
  if (!h.dados) return <p class="a-carregar">A carregar o histórico…</p>;
  if (!h.dados.length)
    return <EstadoVazio titulo="Ainda sem alterações registadas" texto="As criações e alterações desta ficha passam a ficar aqui, com o antes e o depois." />;
  return (
    <ol class="linha-tempo">
      {h.dados.map((l) => {
        const a = rotulo_acao(l.acao ?? "");
        const origem = l.origem && l.origem !== "local" ? ` · ${ORIGENS[l.origem] ?? l.origem}` : "";
        return (
          <li key={l.id}>
            <p>
              <Distintivo tom={a.tom}>{a.rotulo}</Distintivo> <strong>{l.utilizador || "sistema"}</strong>{" "}
              <span class="nota">{dataHora(String(l.data_hora ?? "").replace(" ", "T"))}{l.posto ? ` · ${l.posto}` : ""}{origem}</span>
            </p>
            <TabelaAlteracoes linha={l} />
          </li>
        );
      })}
    </ol>
  );
}

export function HistoricoFicha(props: { entidade: string; id?: number | null; children: ComponentChildren }) {
  const [vista, setVista] = useState<"ficha" | "historico">("ficha");
  if (!props.id || !tem("sistema.auditoria")) return <>{props.children}</>;
  return (
    <div class="historico-ficha">
      <Segmentado valor={vista} mudar={setVista} rotulo="Ficha ou histórico"
        opcoes={[{ valor: "ficha", rotulo: "Ficha" }, { valor: "historico", rotulo: "Histórico" }]} />
      {vista === "ficha" ? props.children : <Historico entidade={props.entidade} id={props.id} />}
    </div>
  );
}
