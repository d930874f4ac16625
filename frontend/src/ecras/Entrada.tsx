// The sign-in screen: user and password, operator PIN, two-step code, robot
// check and the account switch.
import { lazy, Suspense } from "preact/compat";
import { useState } from "preact/hooks";
import { usePolitica } from "../estado/politica";
import { casaDe, setSessao, type Sessao } from "../estado/sessao";
import { navegar } from "../shell/navegacao";
import { chamar } from "../transporte/chamar";
import { definirOcultos, valoresOcultos } from "../ui/ocultar";
import { Botao } from "../ui/botao";
import { Campo, CampoSenha, Segmentado } from "../ui/campos";
import { TecladoPin } from "../ui/TecladoPin";
import { VerificacaoHumana } from "./Humano";
import { Moldura, OBRIGATORIO } from "./Moldura";

const Recuperar = lazy(() => import("./Recuperar"));

const PREFIXO_CONTA = "Conta diferente: este aparelho tem a sessão de ";

/** The name in "Conta diferente: este aparelho tem a sessão de <nome>."; null for other messages. */
export function nomeDaOutraConta(msg: string): string | null {
  if (!msg.startsWith("Conta diferente:")) return null;
  return msg.replace(PREFIXO_CONTA, "").replace(/\.$/, "");
}

export function Entrada({ empresa }: { empresa?: string | null }) {
  const { dados: politica } = usePolitica();
  const [vista, setVista] = useState<"entrar" | "recuperar">("entrar");
  const [modo, setModo] = useState<"senha" | "pin">("senha");
  const [login, setLogin] = useState("");
  const [senha, setSenha] = useState("");
  const [codigo, setCodigo] = useState("");
  const [pin, setPin] = useState("");
  const [doisPassos, setDoisPassos] = useState(false);
  const [tentou, setTentou] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [humano, setHumano] = useState<string | null>(null);
  const [reporHumano, setReporHumano] = useState(0);
  const [trocar, setTrocar] = useState(false);
  const [outraConta, setOutraConta] = useState<string | null>(null);
  const [ocultar, setOcultar] = useState(valoresOcultos.value);
  const chaveHumano = politica?.humano || null;

  const entrar = (s: Sessao) => {
    setSessao(s);
    navegar(casaDe(s), true);
  };

  async function enviar(comTroca = trocar, pinLido = pin) {
    setErro(null);
    setOcupado(true);
    try {
      let r: any;
      if (modo === "pin") r = await chamar("auth.loginPin", { pin: pinLido, ...(comTroca ? { trocar: true } : {}) });
      else
        r = await chamar("auth.login", {
          login: login.trim(),
          senha,
          ...(doisPassos ? { codigo: codigo.trim() } : {}),
          ...(comTroca ? { trocar: true } : {}),
          ...(chaveHumano ? { humano } : {}),
        });
      if (r && typeof r === "object" && "dois_passos" in r) {
        setDoisPassos(true);
        return;
      }
      entrar(r);
    } catch (e) {
      const msg = (e as Error).message;
      const outro = nomeDaOutraConta(msg);
      if (outro) {
        setOutraConta(outro);
        return;
      }
      setErro(msg);
      setReporHumano((n) => n + 1);
      setCodigo("");
      setPin("");
      if (!doisPassos) setSenha("");
    } finally {
      setOcupado(false);
    }
  }

  function submeter(e: Event) {
    e.preventDefault();
    setTentou(true);
    if (!login.trim() || !senha || (doisPassos && !codigo.trim())) return;
    if (chaveHumano && !humano) {
      setErro("Confirme que não é um robô (a caixa da Cloudflare, por cima do botão Entrar).");
      return;
    }
    enviar();
  }

  if (vista === "recuperar")
    return (
      <Suspense fallback={<p class="a-carregar">A carregar…</p>}>
        <Recuperar login={login} voltar={() => setVista("entrar")} />
      </Suspense>
    );

  if (outraConta)
    return (
      <Moldura empresa={empresa} linha="Incompatibilidade de conta" titulo="Mercalo">
        <p class="moldura-texto">
          Este aparelho tem a sessão de <b>{outraConta}</b> (por exemplo, noutra aba deste browser). Para entrar com outra
          conta, a sessão de <b>{outraConta}</b> termina neste aparelho e as outras abas passam para a conta nova.
        </p>
        <div class="linha-botoes">
          <Botao variante="secundario" tamanho="lg" onClick={() => { setOutraConta(null); setSenha(""); setPin(""); }}>
            Cancelar
          </Botao>
          <Botao tamanho="lg" onClick={() => { setOutraConta(null); setTrocar(true); enviar(true); }}>
            Sair e trocar de conta
          </Botao>
        </div>
      </Moldura>
    );

  return (
    <Moldura empresa={empresa} texto={modo === "pin" ? "Introduza o seu PIN de operador." : undefined}>
      {politica?.login_pin && !doisPassos && (
        <Segmentado
          rotulo="Forma de entrar"
          valor={modo}
          opcoes={[{ valor: "senha", rotulo: "Utilizador e senha" }, { valor: "pin", rotulo: "PIN" }]}
          mudar={(m) => { setModo(m); setErro(null); }}
        />
      )}
      {modo === "pin" ? (
        <TecladoPin pin={pin} mudar={setPin} confirmar={(p) => enviar(trocar, p)} ocupado={ocupado} />
      ) : (
        <form class="form-entrada" onSubmit={submeter} noValidate>
          {doisPassos ? (
            <>
              <p class="nota">
                Verificação em dois passos: escreva o código de 6 algarismos que a aplicação de autenticação mostra agora
                (ou um dos códigos de recuperação).
              </p>
              <Campo rotulo="Código" id="codigo" grande erro={tentou && !codigo.trim() ? OBRIGATORIO : null}>
                <input id="codigo" inputMode="numeric" autoComplete="one-time-code" maxLength={12} placeholder="000000"
                  value={codigo} onInput={(e) => setCodigo((e.target as HTMLInputElement).value)} autoFocus />
              </Campo>
            </>
          ) : (
            <>
              <Campo rotulo="Utilizador" id="login" grande erro={tentou && !login.trim() ? OBRIGATORIO : null}>
                <input id="login" name="username" autoComplete="username" autocapitalize="off" spellcheck={false}
                  value={login} onInput={(e) => setLogin((e.target as HTMLInputElement).value)} autoFocus />
              </Campo>
              <Campo rotulo="Senha" id="senha" grande erro={tentou && !senha ? OBRIGATORIO : null}>
                <CampoSenha id="senha" name="password" autoComplete="current-password" valor={senha} mudar={setSenha} />
              </Campo>
              <div class="linha-entre">
                <label class="interruptor" title="Esconde os valores em kwanzas do painel neste aparelho">
                  <input type="checkbox" checked={ocultar}
                    onChange={(e) => {
                      const v = (e.target as HTMLInputElement).checked;
                      setOcultar(v);
                      definirOcultos(v);
                    }} />
                  <span>Ocultar valores</span>
                </label>
                <button type="button" class="ligacao" onClick={() => setVista("recuperar")}>Esqueci-me da senha</button>
              </div>
              {chaveHumano && (
                <VerificacaoHumana chave={chaveHumano} repor={reporHumano}
                  token={(t) => { setHumano(t); if (t) setErro(null); }} />
              )}
            </>
          )}
          {erro && <div class="caixa-erro" role="alert">{erro}</div>}
          <Botao type="submit" tamanho="lg" class="largo" ocupado={ocupado}>{doisPassos ? "Confirmar" : "Entrar"}</Botao>
          {doisPassos && (
            <Botao variante="fantasma" class="largo"
              onClick={() => { setDoisPassos(false); setCodigo(""); setSenha(""); setErro(null); }}>
              Entrar com outro utilizador
            </Botao>
          )}
        </form>
      )}
      {modo === "pin" && erro && <div class="caixa-erro" role="alert">{erro}</div>}
    </Moldura>
  );
}
