// The typed date field with its calendar: values travel as "YYYY-MM-DD"
// (with time "YYYY-MM-DDTHH:MM"), the empty text being no date; an invalid or
// out-of-range date is never sent.
import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { hoje } from "../util/formatos";
import {
  ALTURA_CALENDARIO, DIAS_SEMANA, LARGURA_CALENDARIO, MESES, diaEscolhido, grelhaDoMes, lerTexto, mascarar, moverDia,
  posicaoCalendario, textoDoValor,
} from "./campo_data_regras";

type Props = {
  value: string;
  onChange: (e: { target: { value: string } }) => void;
  min?: string;
  max?: string;
  disabled?: boolean;
  autoFocus?: boolean;
  comHora?: boolean;
  tamanho?: "md" | "sm";
  title?: string;
  placeholder?: string;
  id?: string;
};

export function CampoData(props: Props) {
  const comHora = !!props.comHora;
  const [texto, setTexto] = useState(() => textoDoValor(props.value, comHora));
  const [invalido, setInvalido] = useState(false);
  const [aberto, setAberto] = useState<{ topo: number; esquerda: number } | null>(null);
  const caixa = useRef<HTMLDivElement>(null);
  const calendario = useRef<HTMLDivElement>(null);
  const enviar = (v: string) => props.onChange({ target: { value: v } });

  // A value changed from outside rebuilds the text unless the text already reads as it.
  useEffect(() => {
    if (lerTexto(texto, comHora).valor !== (props.value || "")) {
      setTexto(textoDoValor(props.value, comHora));
      setInvalido(false);
    }
  }, [props.value]);

  useEffect(() => {
    if (!aberto) return;
    const fora = (e: Event) => {
      const alvo = e.target as Node;
      if (!caixa.current?.contains(alvo) && !calendario.current?.contains(alvo)) setAberto(null);
    };
    const rolar = (e: Event) => !calendario.current?.contains(e.target as Node) && setAberto(null);
    const fechar = () => setAberto(null);
    document.addEventListener("mousedown", fora);
    window.addEventListener("scroll", rolar, true);
    window.addEventListener("resize", fechar);
    return () => {
      document.removeEventListener("mousedown", fora);
      window.removeEventListener("scroll", rolar, true);
      window.removeEventListener("resize", fechar);
    };
  }, [!!aberto]);

  const escrever = (t: string) => {
    const m = mascarar(t, comHora);
    setTexto(m);
    const l = lerTexto(m, comHora, props.min, props.max);
    setInvalido(l.invalido);
    if (l.valor !== null) enviar(l.valor);
  };
  const abrirFechar = () => {
    if (aberto) return setAberto(null);
    const r = caixa.current!.getBoundingClientRect();
    setAberto(posicaoCalendario(r, { largura: window.innerWidth, altura: window.innerHeight }));
  };
  const escolher = (v: string) => {
    enviar(v);
    setTexto(textoDoValor(v, comHora));
    setInvalido(false);
    setAberto(null);
  };

  return (
    <div class={`campo-data ${props.tamanho === "sm" ? "campo-data-sm" : ""}`} ref={caixa}>
      <input
        id={props.id}
        type="text"
        inputMode="numeric"
        autocomplete="off"
        value={texto}
        disabled={props.disabled}
        autoFocus={props.autoFocus}
        title={props.title}
        placeholder={props.placeholder ?? (comHora ? "dd/mm/aaaa hh:mm" : "dd/mm/aaaa")}
        aria-invalid={invalido ? "true" : undefined}
        class={invalido ? "invalido" : ""}
        onInput={(e) => escrever((e.target as HTMLInputElement).value)}
        onBlur={() => {
          setTexto(textoDoValor(props.value, comHora));
          setInvalido(false);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowUp" || e.key === "ArrowDown") {
            e.preventDefault();
            const v = moverDia(props.value || "", e.key === "ArrowUp" ? 1 : -1, comHora, props.min, props.max);
            if (v !== null) escolher(v);
          } else if (e.key === "Escape" && aberto) {
            e.preventDefault();
            e.stopPropagation();
            setAberto(null);
          }
        }}
      />
      <button type="button" class="campo-data-botao" tabIndex={-1} title="Escolher no calendário" aria-label="Escolher no calendário"
        disabled={props.disabled} onClick={abrirFechar}>▦</button>
      {aberto && createPortal(
        <Calendario refCaixa={calendario} posicao={aberto} valor={props.value || ""} min={props.min} max={props.max}
          escolher={(dia) => escolher(diaEscolhido(dia, props.value || "", comHora))} limpar={() => escolher("")}
          hoje={() => escolher(diaEscolhido(hoje(), props.value || "", comHora))} fechar={() => setAberto(null)} />,
        document.body,
      )}
    </div>
  );
}

function Calendario(props: {
  refCaixa: { current: HTMLDivElement | null };
  posicao: { topo: number; esquerda: number };
  valor: string;
  min?: string;
  max?: string;
  escolher: (dia: string) => void;
  limpar: () => void;
  hoje: () => void;
  fechar: () => void;
}) {
  const base = /^\d{4}-\d{2}/.test(props.valor) ? props.valor : hoje();
  const [mes, setMes] = useState({ ano: +base.slice(0, 4), mes: +base.slice(5, 7) });
  const dia = hoje();
  const fora = (d: string) => (!!props.min && d < props.min.slice(0, 10)) || (!!props.max && d > props.max.slice(0, 10));
  const rolar = (n: number) => {
    const t = mes.ano * 12 + mes.mes - 1 + n;
    setMes({ ano: Math.floor(t / 12), mes: (t % 12) + 1 });
  };
  return (
    <div class="calendario" ref={props.refCaixa} role="dialog" aria-label="Calendário"
      style={{ top: props.posicao.topo, left: props.posicao.esquerda, width: LARGURA_CALENDARIO, height: ALTURA_CALENDARIO }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          props.fechar();
        }
      }}>
      <header>
        <button type="button" aria-label="Mês anterior" title="Mês anterior" onClick={() => rolar(-1)}>‹</button>
        <strong>{MESES[mes.mes - 1]} {mes.ano}</strong>
        <button type="button" aria-label="Mês seguinte" title="Mês seguinte" onClick={() => rolar(1)}>›</button>
      </header>
      <div class="calendario-grelha">
        {DIAS_SEMANA.map((l) => <small>{l}</small>)}
        {grelhaDoMes(mes.ano, mes.mes).map((d) =>
          d === null ? <span /> : (
            <button type="button" disabled={fora(d)} aria-pressed={d === props.valor.slice(0, 10)}
              class={`${d === props.valor.slice(0, 10) ? "escolhido" : ""} ${d === dia ? "hoje" : ""}`}
              onClick={() => props.escolher(d)}>{+d.slice(8, 10)}</button>
          ))}
      </div>
      <footer>
        <button type="button" onClick={props.limpar}>Limpar</button>
        <button type="button" disabled={fora(dia)} onClick={props.hoje}>Hoje</button>
      </footer>
    </div>
  );
}
