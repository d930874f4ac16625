// Small dialogs of the point of sale: the numeric keypad, a text prompt and
// the supervisor's PIN.
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { chamar } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { numeroTeclado } from "../../pos/venda";

export function Teclado(props: {
  titulo: string;
  unidade?: string;
  ajuda?: string | null;
  inicial?: string;
  alternar?: { valor: string; opcoes: { valor: string; rotulo: string }[]; mudar: (v: string) => void };
  aplicar: (v: number) => void;
  fechar: () => void;
}) {
  const [texto, setTexto] = useState(props.inicial ?? "");
  const campo = useRef<HTMLInputElement>(null);
  // Focused before the first paint, as every dialog's field (ui/dialogo).
  useLayoutEffect(() => {
    campo.current?.focus();
    campo.current?.select();
  }, []);
  const confirmar = () => {
    const v = numeroTeclado(texto);
    if (v === null) return mostrarToast("Valor inválido.", "erro");
    props.aplicar(v);
  };
  const tecla = (k: string) => {
    if (k === "C") setTexto("");
    else if (k === "⌫") setTexto(texto.slice(0, -1));
    else if (k === "," && texto.includes(",")) return;
    else setTexto(texto + k);
  };
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} largura={340}>
      {props.alternar && (
        <Segmentado valor={props.alternar.valor} opcoes={props.alternar.opcoes} mudar={(v) => { props.alternar!.mudar(v); setTexto("0"); }} />
      )}
      <div class="pos-teclado-visor">
        <input ref={campo} value={texto} aria-label={props.titulo} inputMode="decimal"
          onInput={(e) => setTexto((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), confirmar())} />
        {props.unidade && <span>{props.unidade}</span>}
      </div>
      {props.ajuda && <p class="nota">{props.ajuda}</p>}
      <div class="pos-teclado">
        {["7", "8", "9", "4", "5", "6", "1", "2", "3", ",", "0", "00", "C", "⌫"].map((k) => (
          <button type="button" onClick={() => tecla(k)}>{k}</button>
        ))}
      </div>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
        <Botao onClick={confirmar}>Aplicar</Botao>
      </div>
    </Dialogo>
  );
}

export function Pergunta(props: {
  titulo: string;
  rotulo: string;
  inicial?: string;
  maximo?: number;
  confirmar: (v: string) => void;
  fechar: () => void;
  extra?: ComponentChildren;
}) {
  const [v, setV] = useState(props.inicial ?? "");
  const campo = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => campo.current?.focus(), []);
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} largura={420}>
      <div class="campo">
        <label for="pos-pergunta">{props.rotulo}</label>
        <input id="pos-pergunta" ref={campo} value={v} maxLength={props.maximo}
          onInput={(e) => setV((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), props.confirmar(v))} />
      </div>
      {props.extra}
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
        <Botao onClick={() => props.confirmar(v)}>OK</Botao>
      </div>
    </Dialogo>
  );
}

/** The supervisor's PIN for a change the user may not make alone. */
export function Supervisor(props: {
  descricao: string;
  permissao: string;
  desconto: number;
  autorizado: (pin: string) => void;
  fechar: () => void;
}) {
  const [pin, setPin] = useState("");
  const [ocupado, setOcupado] = useState(false);
  const autorizar = async () => {
    setOcupado(true);
    try {
      const r = await chamar<any>("auth.autorizar", { pin, permissao: props.permissao, desconto: props.desconto || 0 });
      mostrarToast(`Autorizado por ${r?.nome ?? "supervisor"}`);
      props.autorizado(pin);
    } catch (e) {
      toastErro(e);
      setPin("");
    } finally {
      setOcupado(false);
    }
  };
  return (
    <Dialogo titulo="Autorização do supervisor" fechar={props.fechar} largura={360}>
      <p>{props.descricao} exige autorização. Peça a um supervisor para introduzir o PIN.</p>
      <div class="campo">
        <label for="pos-pin">PIN</label>
        <input id="pos-pin" type="password" inputMode="numeric" value={pin} autoFocus
          onInput={(e) => setPin((e.target as HTMLInputElement).value.replace(/\D/g, "").slice(0, 8))}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), autorizar())} />
      </div>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
        <Botao ocupado={ocupado} onClick={autorizar}>Autorizar</Botao>
      </div>
    </Dialogo>
  );
}
