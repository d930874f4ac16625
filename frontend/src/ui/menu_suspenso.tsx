// A drop-down menu that closes on a click outside or Escape.
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";

export function MenuSuspenso(props: {
  botao: ComponentChildren;
  itens: { texto: string; accao: () => void; perigo?: boolean; tecla?: string; destaque?: boolean; separar?: boolean }[];
  esquerda?: boolean;
  titulo?: string;
  desactivado?: boolean;
}) {
  const [aberto, setAberto] = useState(false);
  const caixa = useRef<HTMLDivElement>(null);
  // Listened for as soon as the list is drawn: an Escape or a press outside
  // that comes before the page's next frame still closes it.
  useLayoutEffect(() => {
    if (!aberto) return;
    const fora = (e: MouseEvent) => !caixa.current?.contains(e.target as Node) && setAberto(false);
    const tecla = (e: KeyboardEvent) => e.key === "Escape" && setAberto(false);
    document.addEventListener("mousedown", fora);
    window.addEventListener("keydown", tecla);
    return () => {
      document.removeEventListener("mousedown", fora);
      window.removeEventListener("keydown", tecla);
    };
  }, [aberto]);
  return (
    <div class="suspenso" ref={caixa}>
      <span onClick={() => !props.desactivado && setAberto(!aberto)}>{props.botao}</span>
      {aberto && (
        <div class="suspenso-lista" role="menu" style={props.esquerda ? { left: 0, right: "auto" } : undefined}>
          {props.titulo && <small class="suspenso-titulo">{props.titulo}</small>}
          {props.itens.map((i) => (
            <>
              {i.separar && <hr />}
              <button type="button" role="menuitem" class={`${i.perigo ? "perigo" : ""} ${i.destaque ? "destaque" : ""}`} onClick={() => { setAberto(false); i.accao(); }}>
                {i.texto}
                {i.tecla && <kbd>{i.tecla}</kbd>}
              </button>
            </>
          ))}
        </div>
      )}
    </div>
  );
}
