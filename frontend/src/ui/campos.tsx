// Form pieces: a labelled field with its message, the password field and the segmented choice.
import type { ComponentChildren, JSX } from "preact";
import { useState } from "preact/hooks";
import { FraseComLigacoes } from "./FraseComLigacoes";

export function Campo(props: {
  rotulo: ComponentChildren;
  erro?: string | null;
  aviso?: string | null;
  dica?: ComponentChildren;
  children: ComponentChildren;
  grande?: boolean;
  id?: string;
}) {
  return (
    <div class={`campo ${props.erro ? "campo-erro" : ""} ${props.grande ? "campo-grande" : ""}`}>
      <label for={props.id}>{props.rotulo}</label>
      {props.children}
      {props.erro ? (
        <p class="campo-msg erro" role="alert"><FraseComLigacoes texto={props.erro} /></p>
      ) : props.aviso ? (
        <p class="campo-msg aviso">{props.aviso}</p>
      ) : props.dica ? (
        <p class="campo-msg dica">{props.dica}</p>
      ) : null}
    </div>
  );
}

/** A password field with the show/hide button outside the tab order. */
export function CampoSenha(props: JSX.InputHTMLAttributes<HTMLInputElement> & { valor: string; mudar: (v: string) => void }) {
  const [ver, setVer] = useState(false);
  const { valor, mudar, ...resto } = props;
  return (
    <div class="senha">
      <input
        {...resto}
        type={ver ? "text" : "password"}
        value={valor}
        onInput={(e) => mudar((e.target as HTMLInputElement).value)}
        autocapitalize="off"
        spellcheck={false}
      />
      <button type="button" class="senha-ver" tabIndex={-1} onClick={() => setVer(!ver)}>
        {ver ? "Esconder" : "Mostrar"}
      </button>
    </div>
  );
}

export function Segmentado<T extends string>(props: {
  valor: T;
  opcoes: { valor: T; rotulo: string }[];
  mudar: (v: T) => void;
  rotulo?: string;
}) {
  return (
    <div class="segmentado" role="group" aria-label={props.rotulo}>
      {props.opcoes.map((o) => (
        <button
          type="button"
          class={o.valor === props.valor ? "activo" : ""}
          aria-pressed={o.valor === props.valor}
          onClick={() => props.mudar(o.valor)}
        >
          {o.rotulo}
        </button>
      ))}
    </div>
  );
}
