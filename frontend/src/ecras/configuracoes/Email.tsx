// Tab "Email": the company's outgoing mail server, two presets and a test message.
import { useEffect, useState } from "preact/hooks";
import { type EmailCfg, emailConfig, emailGuardar, emailTestar } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { Campo, CampoSenha } from "../../ui/campos";
import { Cartao } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";

export const PREDEFINIDOS = [
  { nome: "Gmail", servidor: "smtp.gmail.com", porta: 465, seguranca: "SSL" },
  { nome: "Outlook / Microsoft 365", servidor: "smtp.office365.com", porta: 587, seguranca: "STARTTLS" },
] as const;
const SEGURANCAS = [["SSL", "SSL/TLS (465)"], ["STARTTLS", "STARTTLS (587)"], ["NENHUMA", "Sem cifra (só rede local)"]];
const OMISSAO: EmailCfg = { servidor: "", porta: 465, seguranca: "SSL", utilizador: "", remetente: "", nome: "", copia: "" };

export default function AbaEmail() {
  const cfg = useConsulta<any>(["email-config"], () => enviar(emailConfig()));
  const [f, setF] = useState<(EmailCfg & { porta: number | string }) | null>(null);
  const [senha, setSenha] = useState("");
  const [para, setPara] = useState("");
  const [ocupado, setOcupado] = useState<string | null>(null);
  useEffect(() => {
    if (cfg.dados && !f) {
      setF({ ...OMISSAO, ...cfg.dados });
      setPara(cfg.dados.remetente ?? "");
    }
  }, [cfg.dados]);
  if (cfg.erro) return <p class="campo-msg erro" role="alert">{cfg.erro.message}</p>;
  if (!f) return <p class="a-carregar">A carregar…</p>;
  const mudar = (k: keyof EmailCfg, v: unknown) => setF({ ...f, [k]: v });
  const texto = (k: keyof EmailCfg, rotulo: string, dica?: string, extra: Record<string, unknown> = {}) => (
    <Campo rotulo={rotulo} id={`em-${k}`} dica={dica}>
      <input id={`em-${k}`} value={String(f[k] ?? "")} onInput={(e) => mudar(k, (e.target as HTMLInputElement).value)} {...extra} />
    </Campo>
  );
  const gravar = async () => {
    setOcupado("gravar");
    try {
      await enviar(emailGuardar({ ...f, porta: Number(f.porta) || 465, senha }));
      mostrarToast("Configuração de email gravada.");
      setSenha("");
      cfg.refazer();
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(null);
    }
  };
  const testar = async () => {
    setOcupado("testar");
    try {
      await enviar(emailTestar(para.trim()));
      mostrarToast(`Email de teste enviado para ${para.trim()}.`);
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(null);
    }
  };
  return (
    <Cartao>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <h2>Envio de documentos por email</h2>
        <p class="nota">Os documentos (facturas, recibos, proformas) seguem pelo servidor de email da empresa, com o documento completo no corpo da mensagem e o rodapé da AGT.</p>
        <div class="campo-linha" style={{ justifyContent: "flex-start", marginBottom: ".75rem" }}>
          {PREDEFINIDOS.map((p) => (
            <Botao variante="secundario" tamanho="sm" onClick={() => setF({ ...f, servidor: p.servidor, porta: p.porta, seguranca: p.seguranca })}>{p.nome}</Botao>
          ))}
        </div>
        <div class="linha-campos">
          {texto("servidor", "Servidor (SMTP)", undefined, { autoFocus: true, placeholder: "smtp.empresa.co.ao" })}
          {texto("porta", "Porta", undefined, { inputMode: "numeric" })}
          <Campo rotulo="Segurança" id="em-seguranca">
            <select id="em-seguranca" value={f.seguranca} onChange={(e) => mudar("seguranca", (e.target as HTMLSelectElement).value)}>
              {SEGURANCAS.map(([v, r]) => <option value={v}>{r}</option>)}
            </select>
          </Campo>
          {texto("utilizador", "Utilizador")}
          <Campo rotulo="Senha" id="em-senha" dica={cfg.dados?.tem_senha ? "Gravada (cifrada). Deixe em branco para manter." : "No Gmail e no Outlook use uma «senha de aplicação»."}>
            <CampoSenha id="em-senha" valor={senha} mudar={setSenha} autocomplete="new-password" />
          </Campo>
          {texto("remetente", "Email do remetente", undefined, { type: "email" })}
          {texto("nome", "Nome do remetente", "Por omissão, o nome da empresa.")}
          {texto("copia", "Cópia oculta (arquivo)", "Recebe uma cópia de cada documento enviado.")}
        </div>
        {f.seguranca === "NENHUMA" && <p class="campo-msg aviso">Sem cifra, a senha e os documentos passam em claro: use só com um servidor da rede local.</p>}
        <div class="linha-botoes"><Botao type="submit" ocupado={ocupado === "gravar"}>Gravar</Botao></div>
      </form>
      <form class="campo-linha" style={{ alignItems: "flex-end", marginTop: "1rem" }} onSubmit={(e) => { e.preventDefault(); testar(); }}>
        <Campo rotulo="Enviar um email de teste para" id="em-para">
          <input id="em-para" type="email" value={para} onInput={(e) => setPara((e.target as HTMLInputElement).value)} />
        </Campo>
        <Botao type="submit" variante="secundario" ocupado={ocupado === "testar"} disabled={!para.trim() || !cfg.dados?.servidor}>Enviar teste</Botao>
      </form>
    </Cartao>
  );
}
