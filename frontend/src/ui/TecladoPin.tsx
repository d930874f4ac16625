// The PIN pad: at most 8 digits, confirmed from 4.
import { useLayoutEffect, useRef } from "preact/hooks";
import { Botao } from "./botao";

export const PIN_MAX = 8;
export const PIN_MIN = 4;

export function juntarDigito(pin: string, d: string): string {
  return pin.length >= PIN_MAX ? pin : pin + d;
}

export function TecladoPin(props: {
  pin: string;
  mudar: (p: string) => void;
  confirmar: (pin: string) => void;
  ocupado?: boolean;
  /** Takes every key of the page (the lock screen) instead of only those outside text fields. */
  captarTudo?: boolean;
}) {
  const { pin, confirmar } = props;
  // Keys can come faster than renders: the latest value is kept here.
  const actual = useRef(pin);
  actual.current = pin;
  const mudar = (p: string) => {
    actual.current = p;
    props.mudar(p);
  };
  const confirmarRef = useRef(confirmar);
  confirmarRef.current = confirmar;
  useLayoutEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      const pin = actual.current;
      const alvo = e.target as HTMLElement;
      if (!props.captarTudo && alvo && (alvo.tagName === "INPUT" || alvo.tagName === "TEXTAREA")) return;
      if (e.key === "Tab") return;
      if (/^\d$/.test(e.key)) mudar(juntarDigito(pin, e.key));
      else if (e.key === "Backspace") mudar(pin.slice(0, -1));
      else if (e.key === "Escape" && props.captarTudo) mudar("");
      else if (e.key === "Enter") {
        if (pin.length >= PIN_MIN) confirmarRef.current(pin);
      } else if (!props.captarTudo) return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", tecla, true);
    return () => window.removeEventListener("keydown", tecla, true);
  }, [props.captarTudo]);
  return (
    <div class="pin">
      <div class="pin-visor" aria-live="polite">
        {pin ? "•".repeat(pin.length) : <span class="pin-vazio">Introduza o PIN</span>}
      </div>
      <div class="pin-teclas">
        {["1", "2", "3", "4", "5", "6", "7", "8", "9"].map((d) => (
          <button type="button" onClick={() => mudar(juntarDigito(pin, d))}>{d}</button>
        ))}
        <button type="button" class="pin-aux" onClick={() => mudar("")}>Limpar</button>
        <button type="button" onClick={() => mudar(juntarDigito(pin, "0"))}>0</button>
        <button type="button" class="pin-aux" aria-label="Apagar" title="Apagar" onClick={() => mudar(pin.slice(0, -1))}>⌫</button>
      </div>
      <Botao tamanho="lg" class="largo" disabled={pin.length < PIN_MIN} ocupado={props.ocupado} onClick={() => confirmar(actual.current)}>
        Confirmar
      </Botao>
    </div>
  );
}
