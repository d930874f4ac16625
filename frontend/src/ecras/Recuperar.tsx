// Password recovery by two-step verification, in three steps.
import { useState } from "preact/hooks";
import { usePolitica } from "../estado/politica";
import { chamar } from "../transporte/chamar";
import { Botao } from "../ui/botao";
import { Campo, CampoSenha } from "../ui/campos";
import { PaginaAjuda } from "./Ajuda";
import { contagem } from "../util/formatos";

const PASSOS = ["Identificação", "Verificar a operação", "Nova senha"];

export default function Recuperar(props: { login: string; voltar: () => void }) {
  const { dados: politica } = usePolitica();
  const senhaMin = politica?.senha_min ?? 6;
  const [passo, setPasso] = useState(0);
  const [login, setLogin] = useState(props.login);
  const [codigo, setCodigo] = useState("");
  const [token, setToken] = useState("");
  const [nome, setNome] = useState("");
  const [minutos, setMinutos] = useState(10);
  const [nova, setNova] = useState("");
  const [confirmar, setConfirmar] = useState("");
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const primeiro = nome.split(" ")[0];

  async function verificar() {
    setErro(null);
    setOcupado(true);
    try {
      const r = await chamar("auth.recuperarVerificar", { login: login.trim(), codigo: codigo.trim() });
      setToken(r.token);
      setNome(r.nome || "");
      setMinutos(r.minutos || 10);
      setPasso(2);
    } catch (e) {
      setErro((e as Error).message);
      setCodigo("");
    } finally {
      setOcupado(false);
    }
  }

  async function concluir() {
    if (nova !== confirmar) return setErro("A confirmação não coincide com a nova senha.");
    setErro(null);
    setOcupado(true);
    try {
      await chamar("auth.recuperarConcluir", { token, nova });
      setPasso(3);
    } catch (e) {
      const msg = (e as Error).message;
      setErro(msg);
      if (/expirou/i.test(msg)) {
        setToken("");
        setCodigo("");
        setPasso(1);
      }
    } finally {
      setOcupado(false);
    }
  }

  return (
    <PaginaAjuda titulo="Esqueceu-se da senha?" voltar={props.voltar}>
      <ol class="passos">
        {PASSOS.map((p, i) => (
          <li class={i < passo ? "feito" : i === passo ? "actual" : ""}>{i < passo ? "✓ " : `${i + 1}. `}{p}</li>
        ))}
      </ol>
      <div class="cartao recuperar">
        {passo === 0 && (
          <>
            <Campo rotulo="Utilizador *" id="rec-login">
              <input id="rec-login" value={login} onInput={(e) => setLogin((e.target as HTMLInputElement).value)} autoFocus />
            </Campo>
            <p class="nota">
              A recuperação aqui usa a <b>verificação em dois passos</b> da sua conta. Se não a tem ligada, peça ao
              administrador uma senha provisória (Sistema → Utilizadores e Permissões → Redefinir senha).
            </p>
          </>
        )}
        {passo === 1 && (
          <>
            <Campo rotulo="Código de verificação" id="rec-codigo">
              <input id="rec-codigo" maxLength={12} value={codigo} autoFocus
                onInput={(e) => setCodigo((e.target as HTMLInputElement).value)} />
            </Campo>
            <p class="nota">
              Abra a aplicação de autenticação e escreva o código de 6 algarismos do Mercalo para {login}. Também serve
              um dos códigos de recuperação (por exemplo, abcd-2345), que fica gasto.
            </p>
          </>
        )}
        {passo === 2 && (
          <>
            <p>Olá, {primeiro || login}. Escolha a nova senha (tem {contagem(minutos, "minuto")}).</p>
            <Campo rotulo="Nova senha" id="rec-nova" dica={`Pelo menos ${contagem(senhaMin, "carácter", "caracteres")}.`}>
              <CampoSenha id="rec-nova" valor={nova} mudar={setNova} autoComplete="new-password" />
            </Campo>
            <Campo rotulo="Confirmar a nova senha" id="rec-conf">
              <CampoSenha id="rec-conf" valor={confirmar} mudar={setConfirmar} autoComplete="new-password" />
            </Campo>
          </>
        )}
        {passo === 3 && (
          <>
            <h2>Senha alterada{primeiro ? `, ${primeiro}` : ""}.</h2>
            <p>Já pode entrar com a nova senha. O código de dois passos continua a ser pedido, como sempre.</p>
            <Botao tamanho="lg" onClick={props.voltar}>Entrar</Botao>
          </>
        )}
        {erro && <div class="caixa-erro" role="alert">{erro}</div>}
        {passo < 3 && (
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => (passo === 0 ? props.voltar() : (setErro(null), setPasso(passo - 1)))}>
              {passo === 0 ? "Voltar à entrada" : "Voltar"}
            </Botao>
            {passo === 0 && <Botao disabled={!login.trim()} onClick={() => setPasso(1)}>Continuar</Botao>}
            {passo === 1 && <Botao disabled={!codigo.trim()} ocupado={ocupado} onClick={verificar}>Continuar</Botao>}
            {passo === 2 && <Botao disabled={!nova || !confirmar} ocupado={ocupado} onClick={concluir}>Mudar a senha</Botao>}
          </div>
        )}
      </div>
    </PaginaAjuda>
  );
}
