// The UI kit shared by every screen.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { fecharToast, toasts } from "./toasts";

type BotaoProps = JSX.HTMLAttributes<HTMLButtonElement> & {
  variante?: "primario" | "secundario" | "fantasma" | "perigo" | "destaque";
  tamanho?: "sm" | "md" | "lg" | "xl";
  ocupado?: boolean;
  type?: "button" | "submit";
  disabled?: boolean;
};

export function Botao({ variante = "primario", tamanho = "md", ocupado, class: c, children, disabled, ...resto }: BotaoProps) {
  return (
    <button
      type="button"
      {...resto}
      class={`btn btn-${variante} btn-${tamanho} ${c ?? ""}`}
      disabled={disabled || ocupado}
      aria-busy={ocupado ? "true" : undefined}
    >
      {ocupado && <span class="spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}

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
        <p class="campo-msg erro" role="alert">{props.erro}</p>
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

export function Logo({ tamanho = 36 }: { tamanho?: number }) {
  return (
    <svg class="logo" width={tamanho} height={tamanho} viewBox="100 100 824 824" role="img" aria-label="Mercalo">
      <rect x="100" y="100" width="824" height="824" rx="188" fill="var(--logo-b, #0b433e)" />
      <rect x="100" y="100" width="824" height="412" rx="188" fill="var(--logo-a, #1c8c80)" opacity=".55" />
      <g fill="none" stroke-width="112" stroke-linecap="round" stroke-linejoin="round">
        <path d="M300 720V330l212 250" stroke="#f7f4ee" />
        <path d="M512 580l212-250" stroke="var(--logo-k, #f0a531)" />
        <path d="M724 330v390" stroke="#f7f4ee" />
      </g>
    </svg>
  );
}

export function Distintivo({ tom = "neutro", children }: { tom?: "neutro" | "marca" | "ok" | "perigo" | "destaque"; children: ComponentChildren }) {
  return <span class={`distintivo distintivo-${tom}`}>{children}</span>;
}

export function Cartao({ children, class: c }: { children: ComponentChildren; class?: string }) {
  return <div class={`cartao ${c ?? ""}`}>{children}</div>;
}

export function CabecalhoPagina({ titulo, subtitulo, accoes }: { titulo: string; subtitulo?: string; accoes?: ComponentChildren }) {
  return (
    <header class="cab-pagina">
      <div>
        <h1>{titulo}</h1>
        {subtitulo && <p>{subtitulo}</p>}
      </div>
      {accoes && <div class="cab-accoes">{accoes}</div>}
    </header>
  );
}

export function EstadoVazio({ titulo, texto, accao }: { titulo: string; texto?: string; accao?: ComponentChildren }) {
  return (
    <div class="vazio">
      <h2>{titulo}</h2>
      {texto && <p>{texto}</p>}
      {accao}
    </div>
  );
}

export const dicaTecla = (tecla: string): string =>
  /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent) ? `⌘${tecla}` : `Ctrl ${tecla}`;

// Only the top dialog of the stack reacts to keys.
const pilha: number[] = [];
let proximoDialogo = 1;

export function Dialogo(props: {
  titulo: string;
  fechar: () => void;
  children: ComponentChildren;
  largura?: number;
  alterado?: boolean;
  guardar?: () => void;
}) {
  const [perguntar, setPerguntar] = useState(false);
  const id = useRef(0);
  if (!id.current) id.current = proximoDialogo++;
  const tentarFechar = () => (props.alterado ? setPerguntar(true) : props.fechar());
  useEffect(() => {
    pilha.push(id.current);
    const tecla = (e: KeyboardEvent) => {
      if (pilha[pilha.length - 1] !== id.current) return;
      if (e.key === "Escape") {
        e.preventDefault();
        tentarFechar();
      } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s" && props.guardar) {
        e.preventDefault();
        props.guardar();
      }
    };
    window.addEventListener("keydown", tecla);
    return () => {
      window.removeEventListener("keydown", tecla);
      pilha.splice(pilha.indexOf(id.current), 1);
    };
  }, [props.alterado, props.guardar]);
  return (
    <div class="camada" onMouseDown={(e) => e.target === e.currentTarget && tentarFechar()}>
      <div class="dialogo" role="dialog" aria-modal="true" aria-label={props.titulo} style={{ maxWidth: props.largura ?? 480 }}>
        <header>
          <h2>{props.titulo}</h2>
          <button type="button" class="fechar" title="Fechar" aria-label="Fechar" onClick={tentarFechar}>×</button>
        </header>
        {perguntar && (
          <div class="barra-alteracoes">
            <span>Há alterações por guardar. Sair sem as guardar?</span>
            <Botao variante="secundario" tamanho="sm" onClick={() => setPerguntar(false)}>Continuar a editar</Botao>
            <Botao variante="perigo" tamanho="sm" onClick={props.fechar}>Sair sem guardar</Botao>
            {props.guardar && <Botao tamanho="sm" onClick={props.guardar}>Guardar</Botao>}
          </div>
        )}
        <div class="dialogo-corpo">{props.children}</div>
      </div>
    </div>
  );
}

export function Toasts() {
  return (
    <div class="toasts" aria-live="polite">
      {toasts.value.map((t) => (
        <div class={`toast toast-${t.tipo}`} role={t.tipo === "erro" ? "alert" : "status"} key={t.id}>
          <span>{t.texto}</span>
          <button type="button" aria-label="Fechar" onClick={() => fecharToast(t.id)}>×</button>
        </div>
      ))}
    </div>
  );
}
