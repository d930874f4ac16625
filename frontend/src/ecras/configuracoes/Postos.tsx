// Tab "Postos e impressão": the workstations, which one this machine is, and
// each one's options (sale, printing, thermal printer with drawer and logo,
// customer display), with the tests that run on this machine's workstation.
import { useState } from "preact/hooks";
import { impressaoEstado, impressaoGaveta, impressaoTeste, postoGuardar, postoObter, postoSelecionar, visorTeste } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { limparConsultas, useConsulta, invalidar } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useEmpresa, useTabelas } from "../../estado/tabelas";
import { abrir_visor } from "../../pos/visor";
import { naJanela, naPorta } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, valorSimples } from "../../util/formatos";
import { gravarDefinicoesLeitor, lerDefinicoesLeitor } from "../../util/leitor";
import { comOmissao, converterLogo, mudarPapel, type Opcoes } from "./postos_opcoes";
import { TesteLeitor } from "./TesteLeitor";

const noBrowser = () => !naJanela() && !naPorta();

export default function AbaPostos() {
  const p = useConsulta<any>(["postos"], () => enviar(postoObter()));
  const [editar, setEditar] = useState<any | null>(null);
  const configura = tem("pos.config_posto");
  const actual = p.dados?.atual;
  if (p.erro) return <p class="campo-msg erro" role="alert">{p.erro.message}</p>;
  if (!p.dados) return <p class="a-carregar">A carregar…</p>;
  const usar = async (id: number) => {
    try {
      await enviar(postoSelecionar(id));
      mostrarToast(noBrowser() ? "Este aparelho passou a ser este posto." : "Esta máquina passou a ser este posto.");
      limparConsultas();
    } catch (e) {
      toastErro(e);
    }
  };
  const impressao = (o: Opcoes) => (o.formato === "a4" ? "A4" : `Talão ${o.talao_mm} mm`) + ` · ${o.vias} via(s)`;
  return (
    <Cartao>
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <p>Esta máquina: <strong>{actual?.descricao}</strong></p>
        {configura && <Botao variante="secundario" autoFocus onClick={() => setEditar({ descricao: "", armazem_id: 1, serie_prefixo: "", opcoes: {} })}>Novo posto</Botao>}
      </div>
      <table class="tabela">
        <thead><tr><th>Posto</th><th>Armazém</th><th>Série</th><th>Impressão</th>{configura && <th />}</tr></thead>
        <tbody>
          {p.dados.postos.map((x: any) => {
            const o = comOmissao(x.opcoes);
            const esta = x.id === actual?.id;
            return (
              <tr data-posto={x.id}>
                <td>{x.descricao} {esta && <Distintivo tom="marca">esta máquina</Distintivo>}</td>
                <td>{x.armazem}</td>
                <td>{x.serie_prefixo || "—"}</td>
                <td>{impressao(o)} {o.escpos.ativo && <Distintivo tom="ok">térmica directa</Distintivo>}</td>
                {configura && (
                  <td class="linha-botoes" style={{ marginTop: 0 }}>
                    {!esta && <Botao variante="secundario" tamanho="sm" onClick={() => usar(x.id)}>{noBrowser() ? "Usar neste aparelho" : "Usar nesta máquina"}</Botao>}
                    <Botao variante="secundario" tamanho="sm" onClick={() => setEditar(x)}>Configurar</Botao>
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
      {editar && <EditorPosto posto={editar} actualId={actual?.id} fechar={() => setEditar(null)} recarregar={() => { p.refazer(); invalidar(["tabelas"]); }} />}
    </Cartao>
  );
}

function EditorPosto(props: { posto: any; actualId?: number; fechar: () => void; recarregar: () => void }) {
  const tabelas = useTabelas();
  const empresa = useEmpresa();
  const estado = useConsulta<any>(["impressao-estado"], () => enviar(impressaoEstado()), { frescoMs: 60_000 });
  const [d, setD] = useState({ descricao: String(props.posto.descricao ?? ""), armazem_id: Number(props.posto.armazem_id ?? 1), serie_prefixo: String(props.posto.serie_prefixo ?? "") });
  const [o, setO] = useState<Opcoes>(() => comOmissao(props.posto.opcoes));
  const [minimo, setMinimo] = useState(() => valorSimples(o.valor_minimo_impressao));
  const [previsao, setPrevisao] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [leitor, setLeitor] = useState(lerDefinicoesLeitor);
  const deste = !!props.posto.id && props.posto.id === props.actualId;
  const windows = estado.dados?.sistema === "windows";
  const esc = o.escpos;
  const vis = o.visor;
  const setEsc = (m: Partial<Opcoes["escpos"]>) => setO({ ...o, escpos: { ...esc, ...m } });
  const setVis = (m: Partial<Opcoes["visor"]>) => setO({ ...o, visor: { ...vis, ...m } });
  const caixa = (rotulo: string, valor: boolean | undefined, mudar: (v: boolean) => void, title?: string) => (
    <label class="verificar" title={title}>
      <input type="checkbox" checked={!!valor} onChange={(e) => mudar((e.target as HTMLInputElement).checked)} />
      <span>{rotulo}</span>
    </label>
  );

  /** Saves the workstation; true when it worked. */
  const gravar = async (): Promise<boolean> => {
    const opcoes: Opcoes = { ...o, valor_minimo_impressao: centimos(minimo) };
    try {
      if (esc.ativo && esc.logo_ativo) {
        const logo = empresa.dados?.logo;
        if (!logo) {
          mostrarToast("A empresa não tem logótipo: carregue-o em Configurações → Empresa.", "info", 8000);
          opcoes.escpos = { ...opcoes.escpos, logo: null };
        } else {
          const r = await converterLogo(logo, esc.colunas);
          opcoes.escpos = { ...opcoes.escpos, logo: r.logo };
          setPrevisao(r.previsao);
        }
      }
      await enviar(postoGuardar({ id: props.posto.id, ...d, opcoes }));
      props.recarregar();
      return true;
    } catch (e) {
      toastErro(e);
      return false;
    }
  };
  const guardar = async () => {
    setOcupado("guardar");
    if (await gravar()) {
      mostrarToast("Posto guardado.");
      props.fechar();
    }
    setOcupado(null);
  };
  const testar = async (qual: string, f: () => Promise<string>) => {
    setOcupado(qual);
    try {
      if (await gravar()) mostrarToast(await f());
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(null);
    }
  };
  const dicaDestino = esc.ligacao === "rede" ? "Endereço IP da impressora (porta 9100 por omissão): ex. 192.168.1.50"
    : esc.ligacao === "ficheiro" ? (windows ? "Porta local: ex. \\\\.\\COM3 ou LPT1" : "Dispositivo: ex. /dev/usb/lp0")
    : windows ? "Nome da partilha da impressora no Windows (partilhe a impressora com um nome sem espaços)" : "Nome da fila de impressão (CUPS)";
  const semTeste = !deste && <p class="nota">O teste só pode ser feito no posto desta máquina.</p>;

  return (
    <Dialogo titulo={props.posto.id ? `Configurar ${props.posto.descricao}` : "Novo posto"} fechar={props.fechar} largura={760} guardar={guardar}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <div class="linha-campos">
          <Campo rotulo="Descrição" id="po-descricao"><input id="po-descricao" autoFocus value={d.descricao} onInput={(e) => setD({ ...d, descricao: (e.target as HTMLInputElement).value })} /></Campo>
          <Campo rotulo="Armazém" id="po-armazem">
            <select id="po-armazem" value={d.armazem_id} onChange={(e) => setD({ ...d, armazem_id: Number((e.target as HTMLSelectElement).value) })}>
              {(tabelas.dados?.armazens ?? []).map((a: any) => <option value={a.id}>{a.nome}</option>)}
            </select>
          </Campo>
          <Campo rotulo="Prefixo de série" id="po-prefixo" dica="Ex.: P2 → FR P22026/1">
            <input id="po-prefixo" value={d.serie_prefixo} onInput={(e) => setD({ ...d, serie_prefixo: (e.target as HTMLInputElement).value.toUpperCase() })} />
          </Campo>
        </div>
        <h3>Venda</h3>
        {caixa("Repetir linhas de artigos", o.repetir_linhas, (v) => setO({ ...o, repetir_linhas: v }))}
        {caixa("Confirmar cliente ao gravar", o.confirmar_cliente, (v) => setO({ ...o, confirmar_cliente: v }))}
        {caixa("Abrir o POS em ecrã inteiro (terminais POS)", o.pos_ecra_inteiro, (v) => setO({ ...o, pos_ecra_inteiro: v }))}
        {caixa("Fecho de caixa cego", o.fecho_cego, (v) => setO({ ...o, fecho_cego: v }), "Quem fecha o caixa conta o dinheiro sem ver o valor esperado (excepto quem tem a permissão «ver o valor esperado»)")}
        <h3>Impressão</h3>
        <div class="linha-campos">
          <Campo rotulo="Formato" id="po-formato">
            <select id="po-formato" value={o.formato} onChange={(e) => setO({ ...o, formato: (e.target as HTMLSelectElement).value })}>
              <option value="ticket">Talão</option><option value="a4">A4</option>
            </select>
          </Campo>
          {o.formato !== "a4" && (
            <Campo rotulo="Papel do talão" id="po-papel">
              <select id="po-papel" value={o.talao_mm} onChange={(e) => setO(mudarPapel(o, Number((e.target as HTMLSelectElement).value)))}>
                <option value={80}>80 mm</option><option value={58}>58 mm</option>
              </select>
            </Campo>
          )}
          <Campo rotulo="Vias" id="po-vias">
            <select id="po-vias" value={o.vias} onChange={(e) => setO({ ...o, vias: Number((e.target as HTMLSelectElement).value) })}>
              {[1, 2, 3].map((n) => <option value={n}>{n}</option>)}
            </select>
          </Campo>
          <Campo rotulo="Valor mínimo de impressão (Kz)" id="po-minimo" dica="Vendas abaixo deste valor não são impressas automaticamente">
            <input id="po-minimo" inputMode="decimal" value={minimo} onInput={(e) => setMinimo((e.target as HTMLInputElement).value)} />
          </Campo>
        </div>
        {caixa("Mostrar opções de impressão ao finalizar venda", o.mostrar_opcoes_impressao, (v) => setO({ ...o, mostrar_opcoes_impressao: v }))}
        {caixa("Imprimir automaticamente", o.imprimir_auto, (v) => setO({ ...o, imprimir_auto: v }))}
        <h3>Impressora térmica (ESC/POS) e gaveta</h3>
        {caixa("Imprimir directamente (corta o papel e abre a gaveta)", esc.ativo, (v) => setEsc({ ativo: v }))}
        {!esc.ativo ? <p class="nota">Sem esta opção, o talão sai pelo diálogo de impressão do sistema: não corta o papel nem abre a gaveta.</p> : (
          <>
            <div class="linha-campos">
              <Campo rotulo="Ligação" id="po-ligacao">
                <select id="po-ligacao" value={esc.ligacao} onChange={(e) => setEsc({ ligacao: (e.target as HTMLSelectElement).value })}>
                  <option value="fila">Fila de impressão local</option><option value="rede">Impressora de rede (TCP)</option><option value="ficheiro">Porta / dispositivo</option>
                </select>
              </Campo>
              <Campo rotulo="Destino" id="po-destino" dica={dicaDestino}>
                <input id="po-destino" value={esc.destino} list={esc.ligacao === "fila" ? "po-impressoras" : undefined}
                  placeholder={esc.ligacao === "rede" ? "192.168.1.50:9100" : esc.ligacao === "ficheiro" ? "/dev/usb/lp0" : "POS80"}
                  onInput={(e) => setEsc({ destino: (e.target as HTMLInputElement).value })} />
                <datalist id="po-impressoras">{(estado.dados?.impressoras ?? []).map((n: string) => <option value={n} />)}</datalist>
              </Campo>
              <Campo rotulo="Largura do papel" id="po-colunas">
                <select id="po-colunas" value={esc.colunas} onChange={(e) => setEsc({ colunas: Number((e.target as HTMLSelectElement).value) })}>
                  <option value={42}>80 mm (42 colunas)</option><option value={48}>80 mm, letra pequena (48)</option><option value={32}>58 mm (32 colunas)</option>
                </select>
              </Campo>
              <Campo rotulo="Abrir a gaveta" id="po-gaveta">
                <select id="po-gaveta" value={esc.gaveta} onChange={(e) => setEsc({ gaveta: (e.target as HTMLSelectElement).value })}>
                  <option value="numerario">Só em pagamentos com numerário</option><option value="sempre">Em todas as vendas</option><option value="nunca">Nunca</option>
                </select>
              </Campo>
              <Campo rotulo="Pino da gaveta" id="po-pino" dica="Quase todas usam o pino 2">
                <select id="po-pino" value={esc.pino} onChange={(e) => setEsc({ pino: Number((e.target as HTMLSelectElement).value) })}>
                  <option value={2}>Pino 2</option><option value={5}>Pino 5</option>
                </select>
              </Campo>
            </div>
            {caixa("Cortar o papel no fim", esc.cortar, (v) => setEsc({ cortar: v }))}
            {caixa("Imprimir acentos", esc.acentos, (v) => setEsc({ acentos: v }))}
            {caixa("Imprimir o logótipo da empresa", esc.logo_ativo, (v) => setEsc({ logo_ativo: v }))}
            {esc.logo_ativo && (
              <div class="cartao">
                {previsao ? <img src={previsao} alt="Logótipo como sai na impressora" style={{ maxWidth: "100%" }} />
                  : <p class="nota">{empresa.dados?.logo ? "O logótipo é convertido para a impressora ao gravar." : "A empresa ainda não tem logótipo."}</p>}
                <p class="nota">Convertido a preto e branco para a largura do papel ({esc.colunas <= 32 ? 58 : 80} mm).</p>
              </div>
            )}
            <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
              <Botao variante="secundario" disabled={!deste} ocupado={ocupado === "teste"}
                onClick={() => testar("teste", async () => (await enviar(impressaoTeste()), "Talão de teste enviado à impressora."))}>Gravar e testar impressão</Botao>
              <Botao variante="secundario" disabled={!deste} ocupado={ocupado === "gaveta"}
                onClick={() => testar("gaveta", async () => (await enviar(impressaoGaveta()), "Comando enviado à gaveta."))}>Abrir gaveta</Botao>
            </div>
            {semTeste}
          </>
        )}
        <h3>Visor de cliente</h3>
        <div class="linha-campos">
          <Campo rotulo="Tipo" id="po-visor">
            <select id="po-visor" value={vis.modo} onChange={(e) => setVis({ modo: (e.target as HTMLSelectElement).value })}>
              <option value="nenhum">Sem visor</option><option value="serie">Visor de coluna (série/USB)</option><option value="ecra">Segundo ecrã</option>
            </select>
          </Campo>
        </div>
        {vis.modo !== "nenhum" && (
          <>
            <div class="linha-campos">
              <Campo rotulo="Mensagem de boas-vindas" id="po-msg1" dica="Linha 1 (vazio = nome da empresa)">
                <input id="po-msg1" maxLength={40} value={vis.mensagem1} onInput={(e) => setVis({ mensagem1: (e.target as HTMLInputElement).value })} />
              </Campo>
              <Campo rotulo="Linha 2" id="po-msg2" dica="Linha 2">
                <input id="po-msg2" maxLength={40} placeholder="Bem-vindo!" value={vis.mensagem2} onInput={(e) => setVis({ mensagem2: (e.target as HTMLInputElement).value })} />
              </Campo>
            </div>
            {vis.modo === "serie" && (
              <div class="linha-campos">
                <Campo rotulo="Porta" id="po-vporta" dica={windows ? "Ex.: COM3 (ver no Gestor de Dispositivos)" : "Ex.: /dev/cu.usbserial-1410"}>
                  <input id="po-vporta" placeholder={windows ? "COM3" : "/dev/cu.usbserial"} value={vis.porta} onInput={(e) => setVis({ porta: (e.target as HTMLInputElement).value })} />
                </Campo>
                <Campo rotulo="Velocidade" id="po-vvel">
                  <select id="po-vvel" value={vis.velocidade} onChange={(e) => setVis({ velocidade: Number((e.target as HTMLSelectElement).value) })}>
                    {[2400, 4800, 9600, 19200, 38400, 115200].map((v) => <option value={v}>{v} bps</option>)}
                  </select>
                </Campo>
                <Campo rotulo="Comandos" id="po-vprot">
                  <select id="po-vprot" value={vis.protocolo} onChange={(e) => setVis({ protocolo: (e.target as HTMLSelectElement).value })}>
                    <option value="cd5220">Genérico (CD5220)</option><option value="escpos">Epson (ESC/POS)</option>
                  </select>
                </Campo>
                <Campo rotulo="Colunas" id="po-vcol">
                  <select id="po-vcol" value={vis.colunas} onChange={(e) => setVis({ colunas: Number((e.target as HTMLSelectElement).value) })}>
                    {[16, 20, 40].map((n) => <option value={n}>2 × {n}</option>)}
                  </select>
                </Campo>
              </div>
            )}
            <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
              {vis.modo === "serie" ? (
                <Botao variante="secundario" disabled={!deste} ocupado={ocupado === "visor"}
                  onClick={() => testar("visor", async () => (await enviar(visorTeste()), "Teste enviado ao visor de cliente."))}>Gravar e testar o visor</Botao>
              ) : (
                <Botao variante="secundario" disabled={!deste}
                  onClick={() => abrir_visor().then((r: string) => mostrarToast(r === "monitor" ? "Ecrã do cliente aberto no segundo monitor." : "Ecrã do cliente aberto numa janela (só há um monitor).")).catch(toastErro)}>Abrir o ecrã do cliente</Botao>
              )}
            </div>
            <p class="nota">{vis.modo === "serie" ? "Mostra o artigo, o total e o troco. A linha 2 do teste deve mostrar a régua 1234… até ao fim." : "Abre ao entrar no POS: em ecrã inteiro no segundo monitor, com os artigos, o total e o troco."}</p>
            {semTeste}
          </>
        )}
        <h3>Leitor de código de barras (este aparelho)</h3>
        {caixa("Som ao ler (agudo: encontrado; grave: não existe)", leitor.som, (v) => { const n = { ...leitor, som: v }; setLeitor(n); gravarDefinicoesLeitor(n); })}
        {caixa("Leitor sem fios (Bluetooth ou 2,4 GHz)", leitor.lento, (v) => { const n = { ...leitor, lento: v }; setLeitor(n); gravarDefinicoesLeitor(n); })}
        <TesteLeitor definicoes={leitor} />
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}
