// Tab "Rede": in the desktop window the network mode with its key, the
// addresses for browsers, Internet access, the connected workstations and the
// Internet connection; in a browser this device's connection.
import { useEffect, useState } from "preact/hooks";
import {
  internetDiagnostico, internetEstado, internetGuardar, type RedeCfg, redeEstado, redeGuardar, redePostosServidor, redeTestar, webActivar,
  webActivarProprio, webDesactivar, webEstado,
} from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { estadoInstalacao, instalar } from "../../pwa";
import { descricaoAparelho } from "../../transporte/aparelho";
import { comoJanela, copiar, esquecerRegisto, lerRegisto } from "../../transporte/chamar";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo, CampoSenha } from "../../ui/campos";
import { Confirmacao } from "../../ui/dialogo";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { qrSvg } from "../../util/qr";
import {
  avisoPostoEmUso, ESCOLHER_POSTO, enderecoWeb, gerarChave, limparNome, nomeValido, ORIGENS_PROXY, type PostoDoServidor, postoLigado,
} from "./rede_regras";

const tentar = (f: () => Promise<void>, setOcupado: (v: string | null) => void, qual: string) =>
  comOcupado((v) => setOcupado(v ? qual : null), f);

export default function AbaRede() {
  if (!comoJanela()) return <EsteAparelho />;
  return (
    <>
      <PostosEmRede />
      <LigacaoInternet />
    </>
  );
}

const MODOS_REDE = [
  ["local", "Sozinho", "Esta máquina tem a sua própria base de dados. É o normal numa só caixa."],
  ["servidor", "Servidor", "Esta máquina guarda a base de dados e serve os outros postos da rede local."],
  ["cliente", "Posto em rede", "Esta máquina trabalha sobre a base de dados do servidor."],
] as const;

function PostosEmRede() {
  const [servidorModo, setServidorModo] = useState(false);
  const estado = useConsulta<any>(["rede-estado"], () => enviar(redeEstado()), { intervaloMs: servidorModo ? 5000 : undefined });
  const [f, setF] = useState<(Omit<RedeCfg, "porta"> & { porta: string }) | null>(null);
  const [ocupado, setOcupado] = useState<string | null>(null);
  // A client workstation is one of the server's workstations: its own series, warehouse and cash session.
  const [postoId, setPostoId] = useState<number | null>(null);
  const [postosServidor, setPostosServidor] = useState<PostoDoServidor[] | null>(null);
  const d = estado.dados;
  const repor = () => {
    if (!d) return;
    setF({ modo: d.modo, porta: String(d.porta ?? 7799), servidor: d.servidor ?? "", chave: d.chave ?? "", web: d.web !== false });
    setPostoId(d.modo === "cliente" ? d.posto?.id ?? null : null);
    setPostosServidor(null);
  };
  useEffect(() => {
    if (d && !f) repor();
    setServidorModo(d?.modo === "servidor");
  }, [d]);
  if (estado.erro) return <p class="campo-msg erro" role="alert">{estado.erro.message}</p>;
  if (!f) return <p class="a-carregar">A carregar…</p>;
  const cfg = (): RedeCfg => {
    const porta = Number.parseInt(f.porta, 10);
    return { ...f, porta: Number.isFinite(porta) ? porta : 7799, servidor: f.servidor || "", chave: f.chave || "" };
  };
  const guardar = () => tentar(async () => {
    if (f.modo === "cliente" && postoId === null) throw new Error(ESCOLHER_POSTO);
    const r = await enviar(redeGuardar({ ...cfg(), posto_id: f.modo === "cliente" ? postoId ?? undefined : undefined }));
    mostrarToast("Configuração de rede guardada.", "ok", r?.aviso ? 10_000 : 4000, r?.aviso || undefined);
    estado.refazer();
  }, setOcupado, "guardar");
  const procurarPostos = () => tentar(async () => {
    const lista = await enviar<PostoDoServidor[]>(redePostosServidor(cfg()));
    setPostosServidor(lista);
    if (postoId !== null && !lista.some((p) => p.id === postoId)) setPostoId(null);
  }, setOcupado, "postos");
  const opcoesPosto: PostoDoServidor[] = postosServidor
    ?? (postoId !== null ? [{ id: postoId, descricao: d.posto?.id === postoId ? d.posto.descricao : `Posto n.º ${postoId}`, em_uso: [] }] : []);
  const escolhido = opcoesPosto.find((p) => p.id === postoId);
  const enderecos: string[] = d.enderecos ?? [];
  const servindo = d.modo === "servidor" && d.servidor_activo;
  return (
    <>
      <Cartao>
        <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
          <div class="campo-linha" style={{ justifyContent: "space-between" }}>
            <h2>Postos em rede</h2>
            {servindo && <Distintivo tom="ok">a servir na porta {d.servidor_activo}</Distintivo>}
          </div>
          <div class="escolhas">
            {MODOS_REDE.map(([id, nome, texto], i) => (
              <button type="button" class="escolha" aria-pressed={f.modo === id} autoFocus={i === 0} onClick={() => setF({ ...f, modo: id })}>
                <strong>{nome}</strong><small>{texto}</small>
              </button>
            ))}
          </div>
          {f.modo !== "local" && (
            <div class="linha-campos">
              {f.modo === "cliente" && (
                <Campo rotulo="Endereço do servidor" id="rd-servidor" dica="O endereço IP da máquina que guarda a base de dados (ex.: 192.168.1.10 ou 2001:db8::10) ou o seu nome.">
                  <input id="rd-servidor" value={f.servidor} onInput={(e) => setF({ ...f, servidor: (e.target as HTMLInputElement).value })} />
                </Campo>
              )}
              <Campo rotulo="Porta" id="rd-porta">
                <input id="rd-porta" inputMode="numeric" value={f.porta} onInput={(e) => setF({ ...f, porta: (e.target as HTMLInputElement).value.replace(/\D/g, "") })} />
              </Campo>
              <Campo rotulo="Chave de rede" id="rd-chave" dica="Igual em todos os postos (mínimo 10 caracteres). Nunca passa na rede: serve para cifrar os pedidos.">
                <div class="campo-linha">
                  <input id="rd-chave" value={f.chave} onInput={(e) => setF({ ...f, chave: (e.target as HTMLInputElement).value })} />
                  {f.modo === "servidor" && <Botao variante="secundario" tamanho="sm" onClick={() => setF({ ...f, chave: gerarChave() })}>Gerar chave</Botao>}
                </div>
              </Campo>
            </div>
          )}
          {f.modo === "cliente" && (
            <>
              <Campo rotulo="Posto desta máquina no servidor" id="rd-posto"
                dica="Cada caixa é um posto do servidor, com a sua série, o seu armazém e o seu caixa. Os postos criam-se no servidor, em Configurações → Postos e impressão.">
                <div class="campo-linha">
                  <select id="rd-posto" value={postoId ?? ""} onChange={(e) => setPostoId(Number((e.target as HTMLSelectElement).value) || null)}>
                    <option value="" disabled>{postosServidor ? "Escolha o posto…" : "Carregue em «Procurar postos do servidor»"}</option>
                    {opcoesPosto.map((p) => <option value={p.id}>{`${p.id} · ${p.descricao}${p.em_uso.length ? " (já em uso)" : ""}`}</option>)}
                  </select>
                  <Botao variante="secundario" tamanho="sm" ocupado={ocupado === "postos"} disabled={!f.servidor.trim()} onClick={procurarPostos}>Procurar postos do servidor</Botao>
                </div>
              </Campo>
              {escolhido && escolhido.em_uso.length > 0 && (
                <p class="campo-msg aviso" role="alert">{avisoPostoEmUso(escolhido)}</p>
              )}
            </>
          )}
          {d.chave_curta && <p class="campo-msg aviso">A chave de rede em uso é curta. Gere uma chave nova no servidor e escreva-a em cada posto.</p>}
          {f.modo === "servidor" && (
            <>
              {enderecos.length > 0 && <p class="nota">Nos outros postos indique o endereço {enderecos.join(" ou ")} e esta porta. A base de dados fica só aqui — as cópias de segurança desta máquina passam a guardar o trabalho de todos.</p>}
              <label class="verificar">
                <input type="checkbox" checked={f.web !== false} onChange={(e) => setF({ ...f, web: (e.target as HTMLInputElement).checked })} />
                <span><strong>Permitir postos pelo browser</strong><br /><small class="nota">Telemóveis, tablets, terminais POS Android, iPad e outros computadores abrem o Mercalo no browser, sem instalar nada, e entram com a chave de rede.</small></span>
              </label>
            </>
          )}
          {f.modo === "cliente" && <p class="nota">Os talões e a gaveta continuam a ser desta máquina; tudo o resto (artigos, stock, documentos, caixa) é do servidor. Sem rede, o posto não vende.</p>}
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={repor}>Cancelar</Botao>
            {d.modo === "cliente" && f.modo === "cliente" && (
              <Botao variante="secundario" ocupado={ocupado === "testar"} onClick={() => tentar(async () => {
                const r = await enviar(redeTestar());
                mostrarToast(r?.empresa?.nome || typeof r?.empresa === "string" ? `Ligado ao servidor: ${r.empresa?.nome ?? r.empresa}.` : "Ligado ao servidor.");
              }, setOcupado, "testar")}>Testar ligação</Botao>
            )}
            <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>
          </div>
        </form>
      </Cartao>
      {servindo && d.web !== false && (
        <Cartao>
          <h2>Abrir no telemóvel, tablet ou terminal</h2>
          {!d.web_disponivel ? <p class="campo-msg aviso">Esta instalação não traz a aplicação para o browser (versão de desenvolvimento). Use a versão instalada no servidor.</p> : (
            <div class="campo-linha" style={{ alignItems: "flex-start", gap: "1rem" }}>
              {enderecos[0] && <div class="qr" style={{ width: 160 }} role="img" aria-label="Código QR do endereço" dangerouslySetInnerHTML={{ __html: qrSvg(enderecoWeb(enderecos[0], d.servidor_activo)) }} />}
              <div>
                <p>Na mesma rede Wi-Fi, aponte a câmara do aparelho ao código ou escreva no browser:</p>
                {enderecos.map((e) => <p class="selecionavel"><strong>{enderecoWeb(e, d.servidor_activo)}</strong></p>)}
                <p class="nota">Depois introduza a chave de rede e o n.º do posto. Os pedidos vão cifrados com a chave, como nos postos instalados.</p>
                <p class="nota">Para instalar como aplicação (ícone, ecrã inteiro) e para trabalhar fora da loja, publique este servidor com HTTPS pelo túnel da Cloudflare — ver o guia «Modo web e PWA».</p>
              </div>
            </div>
          )}
        </Cartao>
      )}
      {d.modo === "servidor" && d.web !== false && <AcessoInternet />}
      {d.modo === "servidor" && (
        <Cartao>
          <h2>Postos ligados</h2>
          {(d.ligados ?? []).length === 0 ? <p class="nota">Nenhum posto se ligou desde que a aplicação abriu.</p> : (
            <table class="tabela">
              <thead><tr><th>Posto</th><th>Aparelho</th><th>Utilizador</th><th>Endereço</th><th>Último pedido</th><th class="num">Pedidos</th></tr></thead>
              <tbody>
                {d.ligados.map((l: any) => (
                  <tr><td>{postoLigado(l)}</td><td>{l.aparelho || l.posto || "—"}</td><td>{l.utilizador ?? "sem sessão"}</td><td>{l.endereco}</td>
                    <td>{String(l.ultimo ?? "").replace("T", " ").slice(0, 19)}</td><td class="num">{l.pedidos}</td></tr>
                ))}
              </tbody>
            </table>
          )}
        </Cartao>
      )}
    </>
  );
}

function AcessoInternet() {
  const [aLigar, setALigar] = useState(false);
  const w = useConsulta<any>(["web-estado"], () => enviar(webEstado()), { intervaloMs: aLigar ? 4000 : undefined });
  const [nome, setNome] = useState("");
  const [proprio, setProprio] = useState<{ endereco: string; token: string } | null>(null);
  const [desligar, setDesligar] = useState(false);
  const [ocupado, setOcupado] = useState<string | null>(null);
  const d = w.dados;
  useEffect(() => setALigar(!!d?.activo && !d?.tunel?.ligado), [d]);
  if (w.erro) return <Cartao><h2>Acesso pela Internet</h2><p class="campo-msg erro">{w.erro.message}</p></Cartao>;
  if (!d) return null;
  const dominio = d.remoto?.dominio || "mercalo.ao";
  const activar = () => tentar(async () => {
    const r = await enviar(webActivar(nome));
    mostrarToast(`Acesso pela Internet activado: ${r?.endereco ?? ""}`);
    setNome("");
    w.refazer();
  }, setOcupado, "activar");
  const formaNome = (
    <form class="campo-linha" style={{ alignItems: "flex-end" }} onSubmit={(e) => { e.preventDefault(); nomeValido(nome) && activar(); }}>
      <Campo rotulo="Nome do endereço" id="web-nome" dica="3 a 30 letras minúsculas, algarismos ou hífenes (ex.: o nome da empresa)">
        <div class="campo-linha"><span>https://</span>
          <input id="web-nome" placeholder="minhaempresa" value={nome} onInput={(e) => setNome(limparNome((e.target as HTMLInputElement).value))} />
          <span>.{dominio}</span></div>
      </Campo>
      <Botao type="submit" ocupado={ocupado === "activar"} disabled={!nomeValido(nome)}>
        {ocupado === "activar" ? "A activar…" : d.activo ? "Mudar o endereço" : "Activar o acesso pela Internet"}
      </Botao>
    </form>
  );
  const opcaoProprio = proprio ? (
    <form onSubmit={(e) => {
      e.preventDefault();
      tentar(async () => {
        await enviar(webActivarProprio(proprio.endereco, proprio.token));
        mostrarToast(`A ligar ${proprio.endereco}…`);
        setProprio(null);
        w.refazer();
      }, setOcupado, "proprio");
    }}>
      <h3>Domínio da empresa</h3>
      <ol class="nota">
        <li>No painel da Cloudflare onde está o domínio: Zero Trust → Networks → Tunnels → Create a tunnel (tipo Cloudflared), com qualquer nome.</li>
        <li>Em «Public hostnames»: o endereço (um sub-nome e o domínio), tipo HTTP, URL localhost:{d.porta}.</li>
        <li>Copie o comando de instalação que o painel mostra e cole-o abaixo: o Mercalo tira dele o token. Não precisa de o correr.</li>
      </ol>
      <Campo rotulo="Endereço" id="web-endereco"><input id="web-endereco" value={proprio.endereco} onInput={(e) => setProprio({ ...proprio, endereco: (e.target as HTMLInputElement).value })} /></Campo>
      <Campo rotulo="Comando de instalação ou token do túnel" id="web-token" dica="Fica cifrado neste computador.">
        <CampoSenha id="web-token" valor={proprio.token} mudar={(token) => setProprio({ ...proprio, token })} />
      </Campo>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={() => setProprio(null)}>Cancelar</Botao>
        <Botao type="submit" ocupado={ocupado === "proprio"}>{ocupado === "proprio" ? "A ligar…" : "Ligar com o domínio da empresa"}</Botao>
      </div>
    </form>
  ) : (
    <p><a href="javascript:void 0" onClick={(e) => { e.preventDefault(); setProprio({ endereco: "", token: "" }); }}>Usar um domínio da empresa</a> (ex.: loja.empresa.co.ao)</p>
  );
  const tunel = d.tunel ?? {};
  return (
    <Cartao>
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <h2>Acesso pela Internet</h2>
        {d.activo && (tunel.ligado ? <Distintivo tom="ok">Ligado</Distintivo> : tunel.erro ? <Distintivo tom="perigo">Com erro</Distintivo> : <Distintivo tom="destaque">A ligar…</Distintivo>)}
      </div>
      {d.servidor ? <p class="campo-msg aviso">{d.servidor}</p> : d.activo && d.endereco ? (
        <>
          <div class="campo-linha" style={{ alignItems: "flex-start", gap: "1rem" }}>
            <div class="qr" style={{ width: 160 }} role="img" aria-label="Código QR do endereço na Internet" dangerouslySetInnerHTML={{ __html: qrSvg(d.endereco) }} />
            <div>
              <p>Em qualquer lado, num telemóvel, tablet ou computador, abra:</p>
              <p class="selecionavel"><strong>{d.endereco}</strong>{" "}
                <Botao variante="fantasma" tamanho="sm" onClick={() => copiar(d.endereco).then(() => mostrarToast("Endereço copiado.")).catch(toastErro)}>Copiar</Botao></p>
              <p class="nota">Pede a chave de rede e o n.º do posto na primeira vez, e depois o utilizador e a senha. Com HTTPS, instala-se como aplicação. Os dados ficam neste computador: ele tem de estar ligado e com Internet para se entrar de fora; na loja continua tudo a funcionar sem Internet.</p>
              {d.proprio && <p class="nota">Domínio da empresa, pelo túnel dela na Cloudflare.</p>}
              {tunel.erro && <p class="campo-msg erro">Túnel: {tunel.erro}</p>}
            </div>
          </div>
          {!d.proprio && formaNome}
          <div class="linha-botoes"><Botao variante="perigo" onClick={() => setDesligar(true)}>Desligar</Botao></div>
        </>
      ) : d.remoto?.erro ? (
        <>
          <p class="campo-msg aviso">{d.remoto.erro}</p>
          {opcaoProprio}
        </>
      ) : d.remoto ? (
        <>
          <p class="nota">Dê a esta empresa um endereço na Internet, como os programas na nuvem, sem abrir portas no router: o Mercalo liga-se à Cloudflare de dentro para fora e o endereço abre este servidor em qualquer browser, com HTTPS.</p>
          {formaNome}
          {opcaoProprio}
        </>
      ) : (
        <>
          <p class="nota">Abra o Mercalo desta empresa em qualquer browser, com HTTPS e sem abrir portas no router: o Mercalo liga-se à Cloudflare de dentro para fora. O endereço com o nome do Mercalo ainda não está disponível; pode já usar um domínio da empresa.</p>
          {opcaoProprio}
        </>
      )}
      {desligar && (
        <Confirmacao titulo="Desligar o acesso pela Internet" confirmar="Desligar" fechar={() => setDesligar(false)}
          texto={`Desligar ${d.endereco}? Os aparelhos de fora deixam de chegar ao Mercalo; na loja tudo continua igual.`}
          accao={async () => {
            try {
              const r = await enviar(webDesactivar());
              if (r?.aviso) mostrarToast(r.aviso, "info", 10_000);
              else mostrarToast("Acesso pela Internet desligado.");
              w.refazer();
            } catch (e) {
              toastErro(e);
            }
          }} />
      )}
    </Cartao>
  );
}

function LigacaoInternet() {
  const i = useConsulta<any>(["internet-estado"], () => enviar(internetEstado()));
  const [f, setF] = useState<{ proxy: string; utilizador: string; excepcoes: string; do_sistema: boolean; senha: string } | null>(null);
  const [diag, setDiag] = useState<any>(null);
  const [ocupado, setOcupado] = useState<string | null>(null);
  useEffect(() => {
    if (i.dados && !f) setF({ proxy: i.dados.proxy ?? "", utilizador: i.dados.utilizador ?? "", excepcoes: i.dados.excepcoes ?? "", do_sistema: i.dados.do_sistema !== false, senha: "" });
  }, [i.dados]);
  if (i.erro) return <Cartao><h2>Ligação à Internet</h2><p class="campo-msg erro">{i.erro.message}</p></Cartao>;
  if (!f) return null;
  const ef = i.dados.efectivo;
  const texto = (k: "proxy" | "excepcoes" | "utilizador", rotulo: string, dica?: string, placeholder?: string) => (
    <Campo rotulo={rotulo} id={`in-${k}`} dica={dica}>
      <input id={`in-${k}`} placeholder={placeholder} value={f[k]} onInput={(e) => setF({ ...f, [k]: (e.target as HTMLInputElement).value })} />
    </Campo>
  );
  return (
    <Cartao>
      <form onSubmit={(e) => {
        e.preventDefault();
        tentar(async () => {
          await enviar(internetGuardar(f));
          mostrarToast("Ligação à Internet guardada.");
          setF({ ...f, senha: "" });
          i.refazer();
        }, setOcupado, "guardar");
      }}>
        <h2>Ligação à Internet</h2>
        <p class="nota">A Internet serve para as actualizações, a facturação electrónica e o envio de emails; vender não precisa dela. Um proxy indicado aqui vale só para esta máquina.</p>
        <p>Agora: {ef ? `proxy ${ef.endereco} (${ORIGENS_PROXY[ef.origem] ?? ef.origem})` : "ligação directa, sem proxy"}.</p>
        <div class="linha-campos">
          {texto("proxy", "Proxy (opcional)", "Ex.: http://10.0.0.1:3128. Vazio: sem proxy próprio", "http://endereço:porta")}
          {texto("excepcoes", "Excepções", "Endereços que não vão pelo proxy, separados por vírgulas. A rede local nunca vai")}
          {texto("utilizador", "Utilizador do proxy")}
          <Campo rotulo="Senha do proxy" id="in-senha" dica={i.dados.tem_senha ? "Guardada (cifrada). Escreva só para a mudar" : "Guardada cifrada nesta máquina"}>
            <CampoSenha id="in-senha" valor={f.senha} mudar={(senha) => setF({ ...f, senha })} />
          </Campo>
        </div>
        <label class="verificar">
          <input type="checkbox" checked={f.do_sistema} onChange={(e) => setF({ ...f, do_sistema: (e.target as HTMLInputElement).checked })} />
          <span>Sem proxy aqui, usar o do sistema (variáveis HTTPS_PROXY e, no Windows, as Opções da Internet)</span>
        </label>
        <div class="linha-botoes">
          <Botao variante="secundario" ocupado={ocupado === "diag"} onClick={() => tentar(async () => setDiag(await enviar(internetDiagnostico())), setOcupado, "diag")}>Testar ligação</Botao>
          <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>
        </div>
      </form>
      {diag && (
        <div role="status">
          <p><strong>{diag.todos ? "Tudo a responder." : diag.internet ? "Há Internet, mas há serviços que não respondem (veja abaixo). Se estiver atrás de um proxy ou de uma firewall, peça para os autorizar." : "Sem Internet a partir desta máquina: confirme o cabo ou o Wi-Fi e, num escritório com proxy, o proxy acima."}</strong></p>
          <ul class="nota">
            {(diag.resultados ?? []).map((r: any) => (
              <li>{r.ok ? "✓" : "✗"} {r.servico} {r.endereco} — {r.ok ? r.detalhe : r.erro} · {r.via ? `proxy ${r.via.endereco ?? r.via}` : "directa"} · {r.ms} ms</li>
            ))}
          </ul>
        </div>
      )}
    </Cartao>
  );
}

function EsteAparelho() {
  const reg = lerRegisto();
  const [versao, setVersao] = useState<string>(reg?.versao || "");
  useEffect(() => {
    if (!versao) enviar({ metodo: "setup.estado", params: null }).then((e) => setVersao(String(e?.versao ?? ""))).catch(() => {});
  }, []);
  return (
    <Cartao>
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <h2>Este aparelho</h2>
        <Distintivo tom="ok">ligado ao servidor</Distintivo>
      </div>
      <dl class="nota">
        <dt>Servidor</dt><dd>{reg?.base || location.host}</dd>
        <dt>Versão do servidor</dt><dd>{versao || "—"}</dd>
        <dt>Posto</dt><dd>n.º {reg?.posto ?? 1} (muda-se em «Postos e impressão» → «Usar neste aparelho»)</dd>
        <dt>Aparelho</dt><dd>{descricaoAparelho(navigator.userAgent, navigator.maxTouchPoints || 0)}</dd>
        <dt>Ligação</dt><dd>{window.isSecureContext && location.protocol === "https:" ? "HTTPS + cifra da rede" : "Rede local (http) + cifra da rede"}</dd>
      </dl>
      {estadoInstalacao.value === "pode" && <Botao variante="secundario" onClick={() => instalar()}>Instalar como aplicação</Botao>}
      {estadoInstalacao.value === "instalada" && <Distintivo tom="ok">instalado como aplicação</Distintivo>}
      {estadoInstalacao.value === "ios" && <p class="nota">No iPhone/iPad: toque em <b>Partilhar</b> e depois em <b>Adicionar ao ecrã principal</b> — o Mercalo abre em ecrã inteiro, como uma aplicação.</p>}
      {estadoInstalacao.value === "nao" && !window.isSecureContext && <p class="nota">Pelo menu do browser, «Adicionar ao ecrã principal» cria um atalho. A instalação completa como aplicação precisa de HTTPS (túnel da Cloudflare).</p>}
      <p class="nota">A configuração de rede, da Internet e das actualizações faz-se no computador servidor. Neste aparelho, os talões saem pela impressora configurada no posto (de rede, por IP, ou ligada ao servidor) ou pelo diálogo de impressão do browser.</p>
      <div class="linha-botoes"><Botao variante="perigo" onClick={esquecerRegisto}>Desligar este aparelho</Botao></div>
    </Cartao>
  );
}
