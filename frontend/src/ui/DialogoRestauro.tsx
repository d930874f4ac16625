// The restore dialog: a backup becomes the database at the next start, which
// follows 1,200 ms after the answer. Opened by the settings (sistema.restaurar)
// and by the first-run wizard (setup.restaurar).
import { useState } from "preact/hooks";
import { restaurar } from "../chamadas/configuracoes";
import { enviar } from "../chamadas/chamada";
import { reiniciar } from "../transporte/chamar";
import { Botao } from "./botao";
import { Campo, CampoSenha } from "./campos";
import { Dialogo } from "./dialogo";
import { mostrarToast, toastErro } from "./toasts";

export const ESPERA_REINICIO_MS = 1200;

/** The restore dialog: the copy becomes the database and the application restarts 1,200 ms after the answer. */
export function DialogoRestauro(props: {
  metodo: "sistema.restaurar" | "setup.restaurar";
  ficheiro: string;
  descricao: string;
  temSenha?: boolean;
  fechar: () => void;
}) {
  const [senha, setSenha] = useState("");
  const [ocupado, setOcupado] = useState(false);
  const cifrada = /\.mcc$/i.test(props.ficheiro);
  const restaurarAgora = async () => {
    setOcupado(true);
    try {
      await enviar(restaurar(props.metodo, props.ficheiro, senha));
      mostrarToast("Cópia verificada. O Mercalo vai reiniciar para a restaurar.");
      setTimeout(() => reiniciar().catch(toastErro), ESPERA_REINICIO_MS);
    } catch (e) {
      toastErro(e);
      setOcupado(false);
    }
  };
  return (
    <Dialogo titulo="Restaurar cópia de segurança" fechar={props.fechar} largura={520}>
      <form onSubmit={(e) => { e.preventDefault(); restaurarAgora(); }}>
        <p>
          A base de dados passa a ser a da cópia {props.descricao}. O que foi registado depois dessa cópia deixa de aparecer.
          {props.metodo === "sistema.restaurar" && " Antes, o Mercalo guarda uma cópia da base actual (em «copias»)."}
          {" O programa reinicia no fim."}
        </p>
        {cifrada && (
          <Campo rotulo="Senha da cópia" id="rest-senha" dica={props.temSenha ? "Deixe vazio para usar a senha guardada neste computador." : undefined}>
            <CampoSenha id="rest-senha" valor={senha} mudar={setSenha} autoFocus />
          </Campo>
        )}
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" variante="perigo" ocupado={ocupado} autoFocus={!cifrada}>Restaurar e reiniciar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}
