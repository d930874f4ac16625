// "Resumo diário por email": whether yesterday's summary goes out every morning, to whom and from what hour.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/painel";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { dataHora } from "../../util/formatos";

const HORAS = Array.from({ length: 24 }, (_, h) => h);
const hh = (h: number) => String(h).padStart(2, "0") + ":00";

export function DialogoResumo({ fechar }: { fechar: () => void }) {
  const [cfg, setCfg] = useState<any>(null);
  const [ativo, setAtivo] = useState(false);
  const [para, setPara] = useState("");
  const [hora, setHora] = useState(8);
  const [ocupado, setOcupado] = useState<"" | "guardar" | "enviar">("");
  useEffect(() => {
    enviar(ch.resumoConfig()).then((c) => {
      setCfg(c);
      setAtivo(!!c.ativo);
      setPara(c.para ?? "");
      setHora(typeof c.hora === "number" ? c.hora : 8);
    }, toastErro);
  }, []);
  const alterado = !!cfg && (ativo !== !!cfg.ativo || para !== (cfg.para ?? "") || hora !== (cfg.hora ?? 8));
  const gravar = async () => {
    const c = await enviar(ch.resumoGuardar(ativo, para.trim(), hora));
    setCfg(c);
    return c;
  };
  const guardar = async () => {
    if (ocupado) return;
    setOcupado("guardar");
    try {
      const c = await gravar();
      mostrarToast(c.ativo ? `O resumo sai todos os dias a partir das ${hh(c.hora ?? hora)}.` : "Resumo por email desligado.");
      fechar();
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado("");
    }
  };
  const enviarAgora = async () => {
    setOcupado("enviar");
    try {
      await gravar();
      const r = await enviar(ch.resumoEnviar());
      mostrarToast(r.mensagem);
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado("");
    }
  };
  return (
    <Dialogo titulo="Resumo diário por email" fechar={fechar} alterado={alterado} guardar={guardar} largura={520}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <p class="nota">Todas as manhãs, o resumo de ontem, as previsões e os alertas deste painel, da empresa toda. É calculado neste computador e sai pelo email da empresa a partir da hora escolhida, enquanto o Mercalo estiver aberto (numa rede, no servidor).</p>
        {cfg && !cfg.email_configurado && (
          <p class="caixa-aviso">O email da empresa ainda não está configurado. <a href="#/configuracoes?aba=email" onClick={fechar}>Configurar em Configurações › Email</a></p>
        )}
        <label class="interruptor">
          <input type="checkbox" checked={ativo} autoFocus onChange={(e) => setAtivo((e.target as HTMLInputElement).checked)} />
          <span>Enviar o resumo todos os dias</span>
        </label>
        <Campo rotulo="Para" id="resumo-para" dica="Um ou mais emails, separados por vírgulas.">
          <input id="resumo-para" type="text" value={para} onInput={(e) => setPara((e.target as HTMLInputElement).value)} />
        </Campo>
        <Campo rotulo="A partir das" id="resumo-hora">
          <select id="resumo-hora" value={hora} onChange={(e) => setHora(Number((e.target as HTMLSelectElement).value))}>
            {HORAS.map((h) => <option value={h}>{hh(h)}</option>)}
          </select>
        </Campo>
        {cfg?.enviado && <p class="nota">Último envio: {cfg.enviado.length > 10 ? dataHora(cfg.enviado) : cfg.enviado.split("-").reverse().join("/")}</p>}
        <div class="linha-botoes">
          <Botao variante="secundario" ocupado={ocupado === "enviar"} disabled={!para.trim() || !cfg?.email_configurado || !!ocupado} onClick={enviarAgora}>Enviar agora</Botao>
          <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}
