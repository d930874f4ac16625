// The forced change of a provisional password.
import { useState } from "preact/hooks";
import { limparConsultas } from "../estado/consultas";
import { usePolitica } from "../estado/politica";
import { casaDe, sessao, setSessao } from "../estado/sessao";
import { navegar } from "../shell/navegacao";
import { chamar } from "../transporte/chamar";
import { Botao } from "../ui/botao";
import { Campo, CampoSenha } from "../ui/campos";
import { mostrarToast } from "../ui/toasts";
import { Moldura, OBRIGATORIO } from "./Moldura";
import { contagem } from "../util/formatos";

export async function terminarSessao(): Promise<void> {
  try {
    await chamar("auth.logout");
  } catch {
    /* the session is cleared anyway */
  }
  limparConsultas();
  setSessao(null);
}

export function MudarSenha({ empresa }: { empresa?: string | null }) {
  const { dados: politica } = usePolitica();
  const [atual, setAtual] = useState("");
  const [nova, setNova] = useState("");
  const [confirmar, setConfirmar] = useState("");
  const [tentou, setTentou] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const primeiro = (sessao.value?.nome || "").split(" ")[0];

  async function guardar(e: Event) {
    e.preventDefault();
    setTentou(true);
    if (!atual || !nova || !confirmar) return;
    if (nova !== confirmar) return setErro("A confirmação não coincide com a nova senha.");
    setErro(null);
    setOcupado(true);
    try {
      const s = await chamar("auth.alterarSenha", { atual, nova });
      setSessao(s);
      mostrarToast("Senha alterada. Bem-vindo!");
      navegar(casaDe(s), true);
    } catch (x) {
      setErro((x as Error).message);
    } finally {
      setOcupado(false);
    }
  }

  return (
    <Moldura empresa={empresa} linha={`Olá, ${primeiro}`} titulo="Escolha a sua senha"
      texto="Está a usar uma senha provisória: defina uma senha só sua para continuar.">
      <form class="form-entrada" onSubmit={guardar} noValidate>
        <Campo rotulo="Senha provisória" id="ms-atual" grande erro={tentou && !atual ? OBRIGATORIO : null}>
          <CampoSenha id="ms-atual" valor={atual} mudar={setAtual} autoComplete="current-password" autoFocus />
        </Campo>
        <Campo rotulo="Nova senha" id="ms-nova" grande erro={tentou && !nova ? OBRIGATORIO : null}
          dica={`Pelo menos ${contagem(politica?.senha_min ?? 6, "carácter", "caracteres")}`}>
          <CampoSenha id="ms-nova" valor={nova} mudar={setNova} autoComplete="new-password" />
        </Campo>
        <Campo rotulo="Confirmar nova senha" id="ms-conf" grande erro={tentou && !confirmar ? OBRIGATORIO : null}>
          <CampoSenha id="ms-conf" valor={confirmar} mudar={setConfirmar} autoComplete="new-password" />
        </Campo>
        {erro && <div class="caixa-erro" role="alert">{erro}</div>}
        <Botao type="submit" tamanho="lg" class="largo" ocupado={ocupado}>Guardar e entrar</Botao>
        <Botao variante="fantasma" class="largo" onClick={terminarSessao}>Sair</Botao>
      </form>
    </Moldura>
  );
}
