// The permission grid of users and profiles: the seven groups in three
// columns, a box per group (all, some or none) and one per permission.
import { useLayoutEffect, useRef } from "preact/hooks";
import { GRUPOS, type Grupo, alternar, alternarGrupo, estadoGrupo } from "./permissoes";

function CaixaGrupo({ g, lista, mudar, soLeitura }: { g: Grupo; lista: string[]; mudar: (l: string[]) => void; soLeitura: boolean }) {
  const caixa = useRef<HTMLInputElement>(null);
  const estado = estadoGrupo(g, lista);
  useLayoutEffect(() => {
    caixa.current!.indeterminate = estado === "algumas";
  }, [estado]);
  return (
    <label class="verificar grupo-permissoes">
      <input ref={caixa} type="checkbox" checked={estado === "todas"} disabled={soLeitura} onChange={() => mudar(alternarGrupo(g, lista))} />
      <strong>{g.titulo}</strong>
    </label>
  );
}

export function GrelhaPermissoes({ lista, mudar, soLeitura = false }: { lista: string[]; mudar: (l: string[]) => void; soLeitura?: boolean }) {
  return (
    <div class={`grelha-permissoes ${soLeitura ? "so-leitura" : ""}`}>
      {GRUPOS.map((g) => (
        <fieldset class="grupo" aria-label={g.titulo}>
          <CaixaGrupo g={g} lista={lista} mudar={mudar} soLeitura={soLeitura} />
          {g.permissoes.map(([p, rotulo]) => (
            <label class="verificar">
              <input type="checkbox" checked={lista.includes(p)} disabled={soLeitura} onChange={() => mudar(alternar(p, lista))} />
              <span>{rotulo}</span>
            </label>
          ))}
        </fieldset>
      ))}
    </div>
  );
}
