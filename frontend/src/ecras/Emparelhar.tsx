// The pairing screen of a browser that is not yet linked to the shop's server.
import { useState } from "preact/hooks";
import { emparelhar, lerRegisto } from "../transporte/chamar";
import { temCriptoNativa } from "../transporte/canal";
import { Botao } from "../ui/botao";
import { Campo, CampoSenha } from "../ui/campos";
import { Moldura, OBRIGATORIO } from "./Moldura";

export function Emparelhar(props: { ligado: () => void }) {
  const [chave, setChave] = useState("");
  const [posto, setPosto] = useState(String(lerRegisto()?.posto ?? 1));
  const [tentou, setTentou] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const semCripto = !temCriptoNativa();

  async function ligar(e: Event) {
    e.preventDefault();
    setTentou(true);
    if (!chave.trim() || !posto.trim()) return;
    setErro(null);
    setOcupado(true);
    try {
      await emparelhar(chave, posto);
      props.ligado();
    } catch (x) {
      setErro((x as Error).message);
    } finally {
      setOcupado(false);
    }
  }

  return (
    <Moldura ajuda="aparelhos" texto={<>Ligue este aparelho ao servidor da loja com a <b>chave de rede</b>. Encontra-a no computador servidor, em Configurações → Rede.</>}>
      <form class="form-entrada" onSubmit={ligar} noValidate>
        <Campo rotulo="Chave de rede" id="chave-rede" grande erro={tentou && !chave.trim() ? OBRIGATORIO : null}>
          <CampoSenha id="chave-rede" valor={chave} mudar={setChave} autoFocus autoComplete="off" />
        </Campo>
        <Campo rotulo="N.º do posto" id="posto" grande erro={tentou && !posto.trim() ? OBRIGATORIO : null}
          dica="Define a série, o armazém, a impressora e o caixa deste aparelho. Pode mudá-lo depois.">
          <input id="posto" type="number" min={1} value={posto} onInput={(e) => setPosto((e.target as HTMLInputElement).value)} />
        </Campo>
        {ocupado && semCripto && <p class="nota">A preparar a chave de cifra neste aparelho… pode demorar alguns segundos.</p>}
        {erro && <div class="caixa-erro" role="alert">{erro}</div>}
        <Botao type="submit" tamanho="lg" class="largo" ocupado={ocupado}>Ligar</Botao>
        <p class="nota rodape-nota">
          {location.protocol === "https:"
            ? "Ligação segura (HTTPS). Os pedidos vão também cifrados com a chave de rede."
            : "Os pedidos vão cifrados com a chave de rede, mesmo sem HTTPS. A chave não fica guardada neste aparelho — só a chave de cifra derivada dela."}
        </p>
      </form>
    </Moldura>
  );
}
