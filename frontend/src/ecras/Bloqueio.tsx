// The lock screen over a locked session.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { invalidar } from "../estado/consultas";
import { sessao, setSessao } from "../estado/sessao";
import { chamar } from "../transporte/chamar";
import { Botao } from "../ui/botao";
import { Segmentado } from "../ui/campos";
import { TecladoPin } from "../ui/TecladoPin";
import { terminarSessao } from "./MudarSenha";

export function Avatar({ nome, foto, tamanho = 40 }: { nome?: string; foto?: string | null; tamanho?: number }) {
  if (foto) return <img class="avatar" src={foto} width={tamanho} height={tamanho} alt="" />;
  return (
    <span class="avatar" style={{ width: tamanho, height: tamanho }} aria-hidden="true">
      {nome ? nome.trim().charAt(0).toUpperCase() : "?"}
    </span>
  );
}

export function Bloqueio() {
  const s = sessao.value!;
  const [modo, setModo] = useState<"senha" | "pin">("senha");
  const [senha, setSenha] = useState("");
  const [pin, setPin] = useState("");
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const camada = useRef<HTMLDivElement>(null);
  const campo = useRef<HTMLInputElement>(null);

  // Every key is caught before the page beneath sees it (armed as soon as the layer is drawn).
  useLayoutEffect(() => {
    if (modo !== "senha") return;
    const tecla = (e: KeyboardEvent) => {
      if (e.key === "Tab") return;
      const alvo = e.target as Node;
      if (camada.current?.contains(alvo) && alvo !== document.body) {
        e.stopPropagation();
        return;
      }
      e.stopPropagation();
      campo.current?.focus();
    };
    window.addEventListener("keydown", tecla, true);
    return () => window.removeEventListener("keydown", tecla, true);
  }, [modo]);

  async function desbloquear(pinLido = pin) {
    setErro(null);
    setOcupado(true);
    try {
      const nova = await chamar("auth.desbloquear", modo === "pin" ? { pin: pinLido } : { senha });
      setSessao(nova);
      invalidar();
    } catch (e) {
      setErro((e as Error).message);
      setSenha("");
      setPin("");
      try {
        const atual = await chamar("auth.sessao");
        if (!atual) setSessao(null);
      } catch {
        /* keep the current session */
      }
    } finally {
      setOcupado(false);
    }
  }

  return (
    <div class="bloqueio" ref={camada}>
      <div class="bloqueio-cartao" role="dialog" aria-modal="true" aria-label="Sessão bloqueada">
        <Avatar nome={s.nome} foto={s.foto} tamanho={64} />
        <strong class="bloqueio-nome">{s.nome}</strong>
        <h2>Sessão bloqueada</h2>
        <Segmentado valor={modo} opcoes={[{ valor: "senha", rotulo: "Senha" }, { valor: "pin", rotulo: "PIN" }]}
          mudar={(m) => { setModo(m); setErro(null); }} rotulo="Forma de desbloquear" />
        {modo === "senha" ? (
          <form onSubmit={(e) => { e.preventDefault(); if (senha) desbloquear(); }}>
            <label for="bl-senha">Senha</label>
            <input id="bl-senha" ref={campo} type="password" value={senha} autoFocus autoComplete="current-password"
              onInput={(e) => setSenha((e.target as HTMLInputElement).value)} />
            <Botao type="submit" class="largo" ocupado={ocupado} disabled={!senha}>Continuar</Botao>
          </form>
        ) : (
          <TecladoPin pin={pin} mudar={setPin} confirmar={desbloquear} ocupado={ocupado} captarTudo />
        )}
        {erro && <div class="caixa-erro" role="alert">{erro}</div>}
        <Botao variante="fantasma" onClick={terminarSessao}>Trocar de utilizador</Botao>
      </div>
    </div>
  );
}
