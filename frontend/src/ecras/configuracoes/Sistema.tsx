// Tab "Sistema": backups (now, exported, automatic and to an outside folder),
// the list of copies and the restore dialog (shared with the first-run wizard).
import { useState } from "preact/hooks";
import { copiaAgora, copias, copiasGuardar, exportarCopia } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { buscarFicheiroDoServidor } from "../../transporte/chamar";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo, CampoSenha } from "../../ui/campos";
import { DialogoRestauro } from "../../ui/DialogoRestauro";
import { Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { dataHora, numero } from "../../util/formatos";

const FREQUENCIAS = [0, 1, 2, 4, 8, 12, 24];
const quando = (v?: string | null) => (v ? dataHora(v.replace(" ", "T")) : "—");

export default function AbaSistema() {
  const c = useConsulta<any>(["copias"], () => enviar(copias()));
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [restauro, setRestauro] = useState<{ ficheiro: string; descricao: string } | null>(null);
  const [outro, setOutro] = useState("");
  const d = c.dados;
  if (c.erro) return <p class="campo-msg erro" role="alert">{c.erro.message}</p>;
  if (!d) return <p class="a-carregar">A carregar…</p>;
  if (d.posto_cliente)
    return (
      <Cartao>
        <h2>Cópias de segurança</h2>
        <p>Este posto trabalha sobre a base de dados do servidor: as cópias de segurança fazem-se e restauram-se na máquina do servidor.</p>
      </Cartao>
    );
  const correr = (qual: string, f: () => Promise<void>) =>
    comOcupado((v) => setOcupado(v ? qual : null), f).then(c.refazer);
  const h = d.config?.intervalo_horas;
  const lista = [...(d.copias ?? []).map((x: any) => ({ ...x, onde: "Neste computador" })), ...(d.externas ?? []).map((x: any) => ({ ...x, onde: "Pasta externa" }))];
  return (
    <>
      <Cartao>
        <h2>Cópias de segurança</h2>
        <p class="nota">Automáticas ao abrir, de {h || "—"} em {h || "—"} horas e em cada fecho de caixa; cada cópia é verificada. Guarde-as também fora deste computador (pen, disco de rede ou pasta do OneDrive / Google Drive).</p>
        <p>Última cópia: {quando(d.estado?.ultima)} · Última na pasta externa: {quando(d.estado?.ultima_externa)}</p>
        {d.estado?.erro_externa && <p class="campo-msg erro">Pasta externa: {d.estado.erro_externa}</p>}
        <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
          <Botao ocupado={ocupado === "agora"} onClick={() => correr("agora", async () => {
            const r = await enviar(copiaAgora());
            mostrarToast("Cópia de segurança feita e verificada.", "ok", 8000, typeof r?.externa === "string" && r.externa ? r.externa : r?.ficheiro);
          })}>Fazer cópia agora</Botao>
          <Botao variante="secundario" ocupado={ocupado === "exportar"} onClick={() => correr("exportar", async () => {
            const r = await enviar(exportarCopia());
            mostrarToast("Cópia exportada.", "ok", 8000, r?.ficheiro);
            await buscarFicheiroDoServidor(r?.ficheiro);
          })}>Exportar para Transferências</Botao>
        </div>
      </Cartao>
      <Automaticas config={d.config} guardar={(cfg) => correr("cfg", async () => {
        await enviar(copiasGuardar(cfg));
        mostrarToast("Configuração das cópias guardada.");
      })} ocupado={ocupado === "cfg"} />
      <Cartao>
        <h2>Cópias guardadas</h2>
        <p class="nota selecionavel">{d.pasta}</p>
        {lista.length === 0 ? <EstadoVazio titulo="Ainda não há cópias." /> : (
          <table class="tabela">
            <thead><tr><th>Cópia</th><th>Data e hora</th><th class="num">Tamanho</th><th /><th /></tr></thead>
            <tbody>
              {lista.map((x: any) => (
                <tr>
                  <td>{x.nome}<br /><small class="nota">{x.onde}</small></td>
                  <td>{quando(x.data)}</td>
                  <td class="num">{numero(x.bytes / 1048576, 2, 2)} MB</td>
                  <td>{x.verificada && <Distintivo tom="ok">verificada</Distintivo>} {x.cifrada && <Distintivo>cifrada</Distintivo>}</td>
                  <td><Botao variante="secundario" tamanho="sm" onClick={() => setRestauro({ ficheiro: x.ficheiro, descricao: x.nome })}>Restaurar</Botao></td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <form class="campo-linha" style={{ marginTop: "1rem", alignItems: "flex-end" }}
          onSubmit={(e) => { e.preventDefault(); outro.trim() && setRestauro({ ficheiro: outro.trim(), descricao: outro.trim() }); }}>
          <Campo rotulo="Restaurar outro ficheiro" id="rest-outro" dica="Caminho completo de uma cópia .db ou .mcc (ex.: numa pen).">
            <input id="rest-outro" value={outro} onInput={(e) => setOutro((e.target as HTMLInputElement).value)} />
          </Campo>
          <Botao type="submit" variante="secundario" disabled={!outro.trim()}>Restaurar</Botao>
        </form>
      </Cartao>
      {restauro && <DialogoRestauro metodo="sistema.restaurar" ficheiro={restauro.ficheiro} descricao={restauro.descricao}
        temSenha={!!d.config?.tem_senha} fechar={() => setRestauro(null)} />}
    </>
  );
}

function Automaticas({ config, guardar, ocupado }: { config: any; guardar: (c: any) => void; ocupado: boolean }) {
  const [f, setF] = useState(() => ({
    intervalo_horas: Number(config?.intervalo_horas ?? 0), manter: String(config?.manter ?? 30),
    pasta_externa: String(config?.pasta_externa ?? ""), cifrar_externa: !!config?.cifrar_externa, senha: "",
  }));
  const manter = Number.parseInt(f.manter, 10);
  return (
    <Cartao>
      <form onSubmit={(e) => {
        e.preventDefault();
        guardar({ ...f, manter: Number.isFinite(manter) ? Math.min(365, Math.max(3, manter)) : 30 });
      }}>
        <h2>Automáticas e pasta externa</h2>
        <div class="linha-campos">
          <Campo rotulo="Frequência" id="cp-freq">
            <select id="cp-freq" value={f.intervalo_horas} onChange={(e) => setF({ ...f, intervalo_horas: Number((e.target as HTMLSelectElement).value) })}>
              {FREQUENCIAS.map((n) => <option value={n}>{n === 0 ? "Só ao abrir o programa" : `De ${n} em ${n} horas`}</option>)}
            </select>
          </Campo>
          <Campo rotulo="Cópias a guardar" id="cp-manter">
            <input id="cp-manter" inputMode="numeric" value={f.manter} onInput={(e) => setF({ ...f, manter: (e.target as HTMLInputElement).value })} />
          </Campo>
        </div>
        <Campo rotulo="Pasta externa (opcional)" id="cp-pasta" dica="Ex.: E:\Copias Mercalo (uma pen) ou C:\Users\loja\OneDrive\Mercalo. Se a pen não estiver ligada, a cópia local faz-se na mesma.">
          <input id="cp-pasta" value={f.pasta_externa} onInput={(e) => setF({ ...f, pasta_externa: (e.target as HTMLInputElement).value })} />
        </Campo>
        <label class="verificar">
          <input type="checkbox" checked={f.cifrar_externa} onChange={(e) => setF({ ...f, cifrar_externa: (e.target as HTMLInputElement).checked })} />
          <span>Cifrar as cópias da pasta externa com uma senha (protege os dados se a pen se perder)</span>
        </label>
        {f.cifrar_externa && (
          <Campo rotulo="Senha das cópias" id="cp-senha" dica="Mínimo 8 caracteres. Guarde-a num sítio seguro: sem ela a cópia não se restaura noutro computador.">
            <CampoSenha id="cp-senha" valor={f.senha} mudar={(senha) => setF({ ...f, senha })} placeholder={config?.tem_senha ? "•••••• (manter)" : undefined} />
          </Campo>
        )}
        <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Guardar</Botao></div>
      </form>
    </Cartao>
  );
}
