// A drop-down menu that closes on a click outside or Escape.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export function MenuSuspenso(props: {
  botao: ComponentChildren;
  itens: { texto: string; accao: () => void; perigo?: boolean; tecla?: string }[];
  esquerda?: boolean;
}) {
  const [aberto, setAberto] = useState(false);
  const caixa = useRef<HTMLDivElement>(null);
  useEffect(() => {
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
      <span onClick={() => setAberto(!aberto)}>{props.botao}</span>
      {aberto && (
        <div class="suspenso-lista" style={props.esquerda ? { left: 0, right: "auto" } : undefined}>
          {props.itens.map((i) => (
            <button type="button" class={i.perigo ? "perigo" : ""} onClick={() => { setAberto(false); i.accao(); }}>
              {i.texto}
              {i.tecla && <kbd>{i.tecla}</kbd>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
