// The user's own account dialogs: profile, password, two-step verification
// and the devices with a session.
import { useEffect, useState } from "preact/hooks";
import { invalidar, useConsulta } from "../estado/consultas";
import { sessao, setSessao, tem } from "../estado/sessao";
import { usePerfil } from "../estado/tabelas";
import { chamar, copiar } from "../transporte/chamar";
import { contagem, dataHora } from "../util/formatos";
import { qrSvg } from "../util/qr";
import { Botao, BotaoFicheiro, comOcupado } from "../ui/botao";
import { Campo, CampoSenha } from "../ui/campos";
import { Dialogo } from "../ui/dialogo";
import { Distintivo } from "../ui/pagina";
import { mostrarToast, toastErro } from "../ui/toasts";
import { Avatar } from "./Bloqueio";

export default function Conta({ qual, fechar }: { qual: string; fechar: () => void }) {
  if (qual === "perfil") return <Perfil fechar={fechar} />;
  if (qual === "senha") return <AlterarSenha fechar={fechar} />;
  if (qual === "dois-passos") return <DoisPassos fechar={fechar} />;
  if (qual === "sessoes") return <Sessoes fechar={fechar} />;
  return null;
}

function lerImagem(ficheiro: File, lado: number): Promise<string> {
  return new Promise((ok, falha) => {
    if (!/^image\/(jpeg|png|webp)$/.test(ficheiro.type)) return falha(new Error("Formato de imagem não suportado."));
    const img = new Image();
    img.onload = () => {
      const m = Math.min(img.width, img.height);
      const c = document.createElement("canvas");
      c.width = c.height = lado;
      c.getContext("2d")!.drawImage(img, (img.width - m) / 2, (img.height - m) / 2, m, m, 0, 0, lado, lado);
      ok(c.toDataURL("image/jpeg", 0.85));
    };
    img.onerror = () => falha(new Error("Não foi possível ler a imagem."));
    img.src = URL.createObjectURL(ficheiro);
  });
}

function Perfil({ fechar }: { fechar: () => void }) {
  const s = sessao.value!;
  const perfil = usePerfil();
  const [f, setF] = useState<{ nome: string; email: string; telefone: string; foto?: string | null } | null>(null);
  const [fotoMudou, setFotoMudou] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  useEffect(() => {
    if (perfil.dados && !f) setF({ nome: perfil.dados.nome ?? "", email: perfil.dados.email ?? "", telefone: perfil.dados.telefone ?? "", foto: perfil.dados.foto });
  }, [perfil.dados]);
  async function guardar() {
    if (!f?.nome.trim()) return;
    await comOcupado(setOcupado, async () => {
      const nova = await chamar("auth.guardarPerfil", { nome: f.nome, email: f.email, telefone: f.telefone, ...(fotoMudou ? { foto: f.foto ?? "" } : {}) });
      setSessao(nova);
      invalidar(["perfil"]);
      invalidar(["utilizadores"]);
      mostrarToast("Perfil guardado.");
      fechar();
    });
  }
  return (
    <Dialogo titulo="O meu perfil" fechar={fechar} guardar={guardar}>
      {perfil.erro && !perfil.dados ? (
        <p>O servidor ainda não tem o perfil: actualize o Mercalo no servidor.</p>
      ) : !f ? (
        <p>A carregar…</p>
      ) : (
        <>
          <div class="perfil-foto">
            <Avatar nome={f.nome} foto={f.foto} tamanho={72} />
            <BotaoFicheiro variante="secundario" tamanho="sm" aceitar="image/jpeg,image/png,image/webp"
              escolher={async (fich) => {
                try { setF({ ...f, foto: await lerImagem(fich, 256) }); setFotoMudou(true); } catch (x) { toastErro(x); }
              }}>Escolher fotografia</BotaoFicheiro>
            {f.foto && <Botao variante="fantasma" tamanho="sm" onClick={() => { setF({ ...f, foto: "" }); setFotoMudou(true); }}>Tirar a fotografia</Botao>}
          </div>
          <Campo rotulo="Nome" id="pf-nome"><input id="pf-nome" maxLength={80} value={f.nome} onInput={(e) => setF({ ...f, nome: (e.target as HTMLInputElement).value })} /></Campo>
          <Campo rotulo="Email" id="pf-email"><input id="pf-email" type="email" placeholder="nome@empresa.ao" value={f.email} onInput={(e) => setF({ ...f, email: (e.target as HTMLInputElement).value })} /></Campo>
          <Campo rotulo="Telefone" id="pf-tel"><input id="pf-tel" placeholder="9xx xxx xxx" value={f.telefone} onInput={(e) => setF({ ...f, telefone: (e.target as HTMLInputElement).value })} /></Campo>
          <p class="nota">Utilizador {s.login} · {s.perfil_descricao || s.perfil}. O utilizador, o perfil e as permissões muda-os o administrador.</p>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
            <Botao disabled={!f.nome.trim()} ocupado={ocupado} onClick={guardar}>Guardar</Botao>
          </div>
        </>
      )}
    </Dialogo>
  );
}

function AlterarSenha({ fechar }: { fechar: () => void }) {
  const [atual, setAtual] = useState("");
  const [nova, setNova] = useState("");
  const [confirmar, setConfirmar] = useState("");
  const [ocupado, setOcupado] = useState(false);
  async function guardar() {
    if (nova !== confirmar) return toastErro("As senhas não coincidem.");
    await comOcupado(setOcupado, async () => {
      setSessao(await chamar("auth.alterarSenha", { atual, nova }));
      mostrarToast("Senha alterada.");
      fechar();
    });
  }
  return (
    <Dialogo titulo="Alterar senha" fechar={fechar} alterado={!!(atual || nova || confirmar)} guardar={guardar}>
      <Campo rotulo="Senha actual" id="as-atual"><CampoSenha id="as-atual" valor={atual} mudar={setAtual} autoFocus /></Campo>
      <Campo rotulo="Nova senha" id="as-nova"><CampoSenha id="as-nova" valor={nova} mudar={setNova} /></Campo>
      <Campo rotulo="Confirmar nova senha" id="as-conf"><CampoSenha id="as-conf" valor={confirmar} mudar={setConfirmar} /></Campo>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
        <Botao disabled={!atual || !nova || !confirmar} ocupado={ocupado} onClick={guardar}>Guardar</Botao>
      </div>
    </Dialogo>
  );
}

function DoisPassos({ fechar }: { fechar: () => void }) {
  const estado = useConsulta<any>(["dois-passos"], () => chamar("auth.doisPassosEstado"));
  const [novo, setNovo] = useState<{ segredo: string; uri: string } | null>(null);
  const [codigos, setCodigos] = useState<string[] | null>(null);
  const [codigo, setCodigo] = useState("");
  const [senha, setSenha] = useState("");
  const [ocupado, setOcupado] = useState(false);
  const correr = (f: () => Promise<void>) => comOcupado(setOcupado, f);
  const e = estado.dados;
  return (
    <Dialogo titulo="Verificação em dois passos" fechar={fechar} largura={520}>
      {codigos ? (
        <>
          <p><b>Ligada. Guarde estes códigos de recuperação num sítio seguro.</b></p>
          <p class="nota">Cada um serve uma vez, para entrar se perder o telemóvel. Não voltam a ser mostrados.</p>
          <ul class="codigos">{codigos.map((c) => <li><code>{c}</code></li>)}</ul>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => copiar(codigos.join("\n")).catch(toastErro)}>Copiar</Botao>
            <Botao onClick={() => { setCodigos(null); estado.refazer(); }}>Já os guardei</Botao>
          </div>
        </>
      ) : !e ? (
        <p>A carregar…</p>
      ) : novo ? (
        <>
          <p>1. Na aplicação de autenticação do telemóvel, acrescente uma conta e leia este código:</p>
          <div class="qr" role="img" aria-label="Código QR da verificação em dois passos" dangerouslySetInnerHTML={{ __html: qrSvg(novo.uri) }} />
          <p class="nota">Sem câmara? Escreva esta chave na aplicação: <code>{novo.segredo.match(/.{1,4}/g)?.join(" ")}</code></p>
          <p>2. Escreva o código que a aplicação mostra e a sua senha:</p>
          <Campo rotulo="Código de 6 algarismos" id="dp-codigo">
            <input id="dp-codigo" inputMode="numeric" maxLength={6} value={codigo} onInput={(x) => setCodigo((x.target as HTMLInputElement).value.replace(/\D/g, ""))} />
          </Campo>
          <Campo rotulo="Senha" id="dp-senha"><CampoSenha id="dp-senha" valor={senha} mudar={setSenha} /></Campo>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => setNovo(null)}>Cancelar</Botao>
            <Botao disabled={codigo.length !== 6 || !senha} ocupado={ocupado}
              onClick={() => correr(async () => { const r = await chamar("auth.doisPassosLigar", { segredo: novo.segredo, codigo, senha }); setNovo(null); setCodigos(r.codigos); })}>Ligar</Botao>
          </div>
        </>
      ) : e.activo ? (
        <>
          <Distintivo tom="ok">Ligada</Distintivo>
          <p>Ao entrar, depois da senha, pede o código da aplicação.</p>
          <p>Códigos de recuperação por usar: {e.codigos_restantes}.</p>
          <p class="nota">Para desligar, confirme com a senha e um código (da aplicação ou de recuperação).</p>
          <Campo rotulo="Senha" id="dp-senha2"><CampoSenha id="dp-senha2" valor={senha} mudar={setSenha} /></Campo>
          <Campo rotulo="Código" id="dp-codigo2"><input id="dp-codigo2" value={codigo} onInput={(x) => setCodigo((x.target as HTMLInputElement).value)} /></Campo>
          <Botao variante="perigo" ocupado={ocupado} disabled={!senha || !codigo}
            onClick={() => correr(async () => { await chamar("auth.doisPassosDesligar", { senha, codigo }); mostrarToast("Verificação em dois passos desligada."); setSenha(""); setCodigo(""); estado.refazer(); })}>Desligar</Botao>
        </>
      ) : (
        <>
          <p>Depois da senha, o Mercalo pede também um código que muda de 30 em 30 segundos numa aplicação do telemóvel (Google Authenticator, Microsoft Authenticator, Authy…). Quem souber a sua senha não entra sem o seu telemóvel.</p>
          {e.exigido_internet && <p class="nota">Nesta empresa é obrigatória para entrar pela Internet.</p>}
          <Botao ocupado={ocupado} onClick={() => correr(async () => setNovo(await chamar("auth.doisPassosNovo")))}>Ligar a verificação em dois passos</Botao>
        </>
      )}
    </Dialogo>
  );
}

function Sessoes({ fechar }: { fechar: () => void }) {
  const [todos, setTodos] = useState(false);
  const lista = useConsulta<any>(["sessoes", todos], () => chamar("auth.sessoes", { todos }), { intervaloMs: 30_000 });
  const [confirmar, setConfirmar] = useState(false);
  const sessoes: any[] = lista.dados?.sessoes ?? [];
  const outras = sessoes.filter((x) => !x.actual && !x.atual).length;
  const icone = (x: any) => (/iPhone|Android|iPad/.test(x.aparelho ?? "") ? "📱" : x.origem === "internet" ? "🌐" : "🖥");
  return (
    <Dialogo titulo="Aparelhos com sessão" fechar={fechar} largura={760}>
      <p>{todos ? "Onde há sessão iniciada neste servidor Mercalo, de toda a gente." : "Onde a sua conta tem sessão iniciada neste servidor Mercalo."}</p>
      {tem("sistema.utilizadores") && (
        <label class="interruptor"><input type="checkbox" checked={todos} onChange={(e) => setTodos((e.target as HTMLInputElement).checked)} /><span>De toda a gente</span></label>
      )}
      {sessoes.length === 0 ? (
        <p>Não há sessões iniciadas.</p>
      ) : (
        <table class="tabela">
          <thead><tr><th>Aparelho</th>{todos && <th>Utilizador</th>}<th>Local</th><th>Entrada</th><th>Última actividade</th><th /></tr></thead>
          <tbody>
            {sessoes.map((x) => {
              const actual = x.actual ?? x.atual;
              return (
                <tr>
                  <td>{icone(x)} {x.aparelho} {actual && <Distintivo tom="marca">Actual</Distintivo>}
                    {x.posto && !String(x.aparelho ?? "").includes(x.posto) && <small> {x.posto}</small>}</td>
                  {todos && <td>{x.utilizador ?? x.nome}</td>}
                  <td title={x.endereco}>{x.local ?? x.endereco ?? "—"}</td>
                  <td>{dataHora(x.inicio ?? x.entrada)}</td>
                  <td>{actual ? "agora" : dataHora(x.ultima ?? x.ultima_actividade)}</td>
                  <td>{!actual && <Botao variante="fantasma" tamanho="sm" onClick={async () => {
                    try { await chamar("auth.terminarSessao", { id: x.id }); mostrarToast(`Sessão terminada: ${x.aparelho}.`); lista.refazer(); } catch (e) { toastErro(e); }
                  }}>Terminar</Botao>}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {!todos && (
        <Botao variante="perigo" disabled={outras === 0} onBlur={() => setConfirmar(false)}
          onClick={async () => {
            if (!confirmar) return setConfirmar(true);
            setConfirmar(false);
            try {
              const r = await chamar("auth.terminarOutras");
              const n = r?.terminadas ?? 0;
              mostrarToast(n === 0 ? "Não havia outras sessões." : contagem(n, "sessão terminada", "sessões terminadas") + ". Fica só esta.");
              lista.refazer();
            } catch (e) { toastErro(e); }
          }}>
          {confirmar ? `Confirmar: terminar ${outras} ${outras === 1 ? "sessão" : "sessões"}` : "Sair em todos os aparelhos"}
        </Botao>
      )}
      <p class="nota">Mudar a senha termina as sessões nos outros aparelhos. Um posto ou browser sem uso há 12 horas sai sozinho. O local de quem entra pela Internet é aproximado (dito pela Cloudflare).</p>
    </Dialogo>
  );
}
