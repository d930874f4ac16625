// Barcode reader detection: a hook that a screen arms with a callback. Keys
// are watched window-wide before the page's own handlers; a fast burst of
// printable keys closed by Enter, Tab or a pause is a reading.
import { useEffect, useRef } from "preact/hooks";
import { gravarLocal, lerLocal } from "./armazenamento";
import { type Leitura, julgarLeitura, maiorIntervaloDoLeitor } from "./codigos";
import { soar } from "./som";

export type DefinicoesLeitor = { som: boolean; lento: boolean };

export function lerDefinicoesLeitor(): DefinicoesLeitor {
  try {
    const v = JSON.parse(lerLocal("mercalo.leitor") || "{}");
    return { som: v.som !== false, lento: v.lento === true };
  } catch {
    return { som: true, lento: false };
  }
}
export const gravarDefinicoesLeitor = (d: DefinicoesLeitor): void => gravarLocal("mercalo.leitor", JSON.stringify(d));

/** Fields marked with this attribute read codes themselves (the POS code field, the article picker). */
export const CAMPO_LEITOR = "data-leitor";

type Tecla = { c: string; t: number };

/** The buffer of one reading; `agora` comes from the caller so that it can be tested. */
export class BufferLeitor {
  teclas: Tecla[] = [];
  constructor(private maiorIntervalo: number) {}
  juntar(c: string, agora: number): "novo" | "continua" {
    const ultima = this.teclas[this.teclas.length - 1];
    if (!ultima || agora - ultima.t > this.maiorIntervalo) {
      this.teclas = [{ c, t: agora }];
      return "novo";
    }
    this.teclas.push({ c, t: agora });
    return "continua";
  }
  fechar(terminador: Leitura["terminador"]): Leitura | null {
    const r = julgarLeitura(this.teclas, terminador, this.maiorIntervalo);
    this.teclas = [];
    return r;
  }
  limpar(): void {
    this.teclas = [];
  }
}

/** Arms the reader while `activo`; the callback receives each reading. */
export function useLeitor(callback: (l: Leitura) => void, activo = true): void {
  const cb = useRef(callback);
  cb.current = callback;
  useEffect(() => {
    if (!activo) return;
    const gap = maiorIntervaloDoLeitor(lerDefinicoesLeitor().lento);
    const buffer = new BufferLeitor(gap);
    let campo: HTMLInputElement | HTMLTextAreaElement | null = null;
    let valorAntes = "";
    let temporizador: ReturnType<typeof setTimeout> | undefined;
    const fechar = (terminador: Leitura["terminador"]): boolean => {
      clearTimeout(temporizador);
      const leitura = buffer.fechar(terminador);
      if (!leitura) return false;
      if (campo && campo.value !== valorAntes) {
        campo.value = valorAntes;
        campo.dispatchEvent(new Event("input", { bubbles: true }));
      }
      cb.current(leitura);
      return true;
    };
    const tecla = (e: KeyboardEvent) => {
      const alvo = document.activeElement as HTMLElement | null;
      if (alvo?.closest?.(`[${CAMPO_LEITOR}]`) || document.querySelector("[aria-modal='true']")) {
        buffer.limpar();
        return;
      }
      if (e.key === "Enter" || e.key === "Tab") {
        if (fechar(e.key)) {
          e.preventDefault();
          e.stopPropagation();
        }
        return;
      }
      if (e.key.length !== 1 || e.ctrlKey || e.metaKey || e.altKey) {
        if (e.key !== "Shift") buffer.limpar();
        return;
      }
      if (buffer.juntar(e.key, e.timeStamp || performance.now()) === "novo") {
        campo = alvo instanceof HTMLInputElement || alvo instanceof HTMLTextAreaElement ? alvo : null;
        valorAntes = campo?.value ?? "";
      }
      clearTimeout(temporizador);
      temporizador = setTimeout(() => fechar("nenhum"), 2 * gap + 40);
    };
    window.addEventListener("keydown", tecla, true);
    return () => {
      clearTimeout(temporizador);
      window.removeEventListener("keydown", tecla, true);
    };
  }, [activo]);
}

/** The reading beep: high when found, two low tones when not. */
export function bip(encontrado: boolean): void {
  if (!lerDefinicoesLeitor().som) return;
  soar(encontrado ? [{ freq: 1760, inicio: 0, duracao: 0.07 }]
    : [{ freq: 330, inicio: 0, duracao: 0.12 }, { freq: 247, inicio: 0.16, duracao: 0.18 }]);
}
