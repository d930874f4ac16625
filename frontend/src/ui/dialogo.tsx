// The dialog (a stack where only the top one reacts to keys), the save key hint and the confirmation.
import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Botao, useOcupado } from "./botao";
import { manterFocoNoLugar, prenderTab, primeiroControlo } from "./foco";

export const dicaTecla = (tecla: string): string =>
  /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent) ? `⌘${tecla}` : `Ctrl ${tecla}`;

/**
 * Puts the focus on the first field marked autofocus inside `caixa` once it
 * appears (forms drawn after their data arrive), unless the focus is already
 * inside; returns the function that stops watching. With `reserva`, a box
 * without such a field puts the focus on what `reserva` gives meanwhile
 * (a dialog's first control), and a field marked later still takes it while
 * the focus has not moved on.
 */
export function focarPrimeiroCampo(caixa: HTMLElement, reserva?: (caixa: HTMLElement) => HTMLElement | null): () => void {
  let posto: HTMLElement | null = null;
  const tentar = () => {
    const activo = document.activeElement;
    if (caixa.contains(activo) && activo !== posto) return parar();
    // The focus in a modal layer drawn after this box (the command palette) stays there.
    const acima = activo?.closest?.("[aria-modal='true']");
    if (acima && !acima.contains(caixa) && caixa.compareDocumentPosition(acima) & Node.DOCUMENT_POSITION_FOLLOWING) return;
    const el = caixa.querySelector<HTMLElement>("[autofocus]");
    if (el) {
      el.focus();
      parar();
    } else if (!posto && reserva) {
      posto = reserva(caixa);
      posto?.focus();
    }
  };
  const vigia = new MutationObserver(tentar);
  const parar = () => vigia.disconnect();
  vigia.observe(caixa, { childList: true, subtree: true });
  tentar();
  return parar;
}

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
  const caixa = useRef<HTMLDivElement>(null);
  // Before the first paint: keys typed as soon as the dialog shows reach its field
  // (the one marked autofocus, else the first control).
  useLayoutEffect(() => focarPrimeiroCampo(caixa.current!, primeiroControlo), []);
  useEffect(() => manterFocoNoLugar(caixa.current!), []);
  if (!id.current) id.current = proximoDialogo++;
  const tentarFechar = () => (props.alterado ? setPerguntar(true) : props.fechar());
  // The keys read the props of the latest render: the listener is added once,
  // so Escape right after an edit still asks, and the dialog keeps its place
  // in the stack while its props change.
  const actuais = useRef({ tentarFechar, guardar: props.guardar });
  actuais.current = { tentarFechar, guardar: props.guardar };
  // Added when the dialog is drawn, not a frame later: an Escape pressed as
  // soon as it shows closes it.
  useLayoutEffect(() => {
    pilha.push(id.current);
    const tecla = (e: KeyboardEvent) => {
      if (pilha[pilha.length - 1] !== id.current) return;
      const { tentarFechar, guardar } = actuais.current;
      if (prenderTab(e, caixa.current!)) return;
      if (e.key === "Escape") {
        e.preventDefault();
        tentarFechar();
      } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s" && guardar) {
        e.preventDefault();
        guardar();
      }
    };
    window.addEventListener("keydown", tecla);
    return () => {
      window.removeEventListener("keydown", tecla);
      pilha.splice(pilha.indexOf(id.current), 1);
    };
  }, []);
  return (
    // A press on the backdrop closes; the second press of a double click does not (the first may
    // have opened this dialog, as a double-clicked "Gravar" opens the issued document).
    <div class="camada" onMouseDown={(e) => e.target === e.currentTarget && e.detail < 2 && tentarFechar()}>
      <div class="dialogo" ref={caixa} role="dialog" aria-modal="true" aria-label={props.titulo} style={{ maxWidth: props.largura ?? 480 }}>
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

export function Confirmacao(props: {
  titulo: string;
  texto: ComponentChildren;
  confirmar: string;
  accao: () => Promise<void>;
  fechar: () => void;
  perigo?: boolean;
  /** The dismiss button's words ("Voltar" unless given). */
  voltar?: string;
}) {
  const [ocupado, correr] = useOcupado();
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar}>
      <p>{props.texto}</p>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>{props.voltar ?? "Voltar"}</Botao>
        <Botao variante={props.perigo === false ? "primario" : "perigo"} ocupado={ocupado}
          onClick={() => correr(async () => {
            await props.accao();
            props.fechar();
          })}>
          {props.confirmar}
        </Botao>
      </div>
    </Dialogo>
  );
}

/** A dialog's form: Enter saves, the save button is busy while the call runs and a refusal keeps the form. */
export function DialogoFormulario(props: {
  titulo: string; fechar: () => void; gravar: () => Promise<void>; children: ComponentChildren; rotulo?: string; largura?: number; alterado?: boolean;
}) {
  const [ocupado, correr] = useOcupado();
  const guardar = () => void correr(props.gravar);
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} guardar={guardar} largura={props.largura} alterado={props.alterado}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        {props.children}
        <BotoesDialogo fechar={props.fechar} ocupado={ocupado} texto={props.rotulo ?? "Guardar"} />
      </form>
    </Dialogo>
  );
}

/** The footer of a dialog's form: go back, and the submit button, busy while its call runs. */
export function BotoesDialogo(props: { fechar: () => void; ocupado: boolean; texto?: string; voltar?: string; desactivado?: boolean; perigo?: boolean }) {
  return (
    <div class="linha-botoes">
      <Botao variante="secundario" onClick={props.fechar}>{props.voltar ?? "Cancelar"}</Botao>
      <Botao type="submit" variante={props.perigo ? "perigo" : "primario"} disabled={props.desactivado} ocupado={props.ocupado}>{props.texto ?? "Gravar"}</Botao>
    </div>
  );
}

/** A screen's root: its field marked autofocus gets the focus once it appears. */
export function useFocoInicial<T extends HTMLElement>() {
  const raiz = useRef<T>(null);
  useEffect(() => focarPrimeiroCampo(raiz.current!), []);
  return raiz;
}
