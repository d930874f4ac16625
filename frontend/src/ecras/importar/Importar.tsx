// /importar: the earlier product's data from an export file or its SQL Server:
// source, analysis, choices, simulation or import (after a backup), result.
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import {
  type Conexao, copiaAntesDeImportar, exportarTexto, importarAnalisar, importarAnalisarFicheiro, importarExecutar, importarExecutarFicheiro, importarFicheiros,
} from "../../chamadas/importar";
import { invalidar } from "../../estado/consultas";
import { aoLargarFicheiros } from "../../transporte/largados";
import { Botao, BotaoFicheiro } from "../../ui/botao";
import { Campo, CampoSenha, Segmentado } from "../../ui/campos";
import { Confirmacao } from "../../ui/dialogo";
import { exportar_ficheiro } from "../../ui/exportar";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { contagem, dataHora, tamanho } from "../../util/formatos";
import ps1 from "./ExportarDORUNA.ps1?raw";
import bat from "./ExportarDORUNA.bat?raw";
import leiaMe from "./ExportarDORUNA-LEIA-ME.txt?raw";
import { lerIni } from "./ini";
import { OPCOES, RECUSA_LARGADO, escolherLargado, ficheirosExportador, pastaDe, rotuloConjunto } from "./importacao";
import Resultado from "./Resultado";

type Fonte = "ficheiro" | "sql";
const CONEXAO: Conexao = { servidor: "", instancia: "", porta: "", base: "DorunaGC", utilizador: "sa", senha: "" };
const erroLongo = (ms: number) => (e: unknown) => mostrarToast(e instanceof Error ? e.message : String(e), "erro", ms);

export default function Importar() {
  const [fonte, setFonte] = useState<Fonte>("ficheiro");
  const [ficheiros, setFicheiros] = useState<any[] | null>(null);
  const [caminho, setCaminho] = useState("");
  const [cx, setCx] = useState(CONEXAO);
  const [analise, setAnalise] = useState<any>(null);
  const [resultado, setResultado] = useState<any>(null);
  const [opcoes, setOpcoes] = useState<Record<string, boolean>>(() => Object.fromEntries(OPCOES.map(([k]) => [k, true])));
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [confirmar, setConfirmar] = useState(false);
  const aCorrer = useRef(false);
  const limpar = () => { setAnalise(null); setResultado(null); };
  const correr = (qual: string, f: () => Promise<void>, falha?: (e: unknown) => void) => {
    if (aCorrer.current) return Promise.resolve();
    aCorrer.current = true;
    setOcupado(qual);
    return f().catch(falha ?? erroLongo(12_000)).finally(() => {
      aCorrer.current = false;
      setOcupado(null);
    });
  };
  const procurar = () => correr("procurar", async () => {
    const l = await enviar<any[]>(importarFicheiros());
    setFicheiros(l);
    setCaminho((c) => c || l[0]?.caminho || "");
  });
  useEffect(() => { procurar(); }, []);
  useEffect(() => aoLargarFicheiros((caminhos) => {
    const escolhido = escolherLargado(caminhos);
    if (!escolhido) return mostrarToast(RECUSA_LARGADO, "erro");
    setFonte("ficheiro");
    setCaminho(escolhido);
    limpar();
  }), []);
  const analisar = () => correr("analisar", async () => {
    limpar();
    setAnalise(await enviar(fonte === "ficheiro" ? importarAnalisarFicheiro(caminho.trim()) : importarAnalisar(cx)));
  });
  const executar = (simular: boolean) => correr(simular ? "simular" : "importar", async () => {
    const o = { ...opcoes, simular };
    if (!simular) {
      const copia = await enviar<{ ficheiro?: string }>(copiaAntesDeImportar());
      mostrarToast("Cópia de segurança feita antes da importação.", "info", 8000, copia?.ficheiro);
    }
    const r = await enviar(fonte === "ficheiro" ? importarExecutarFicheiro(caminho.trim(), o) : importarExecutar(cx, o));
    setResultado(r);
    if (simular) mostrarToast("Simulação concluída: nada foi gravado.");
    else {
      invalidar();
      mostrarToast("Importação concluída.");
    }
  }, erroLongo(15_000));
  const incompleto = analise?.ficheiro && !analise.ficheiro.completo;
  const podeCorrer = !!analise && !ocupado && !incompleto;
  const guardarExportador = () => correr("exportador", async () => {
    let onde = "";
    for (const [nome, conteudo] of ficheirosExportador(ps1, bat, leiaMe)) onde = (await enviar<{ ficheiro?: string }>(exportarTexto(nome, conteudo)))?.ficheiro ?? onde;
    mostrarToast("ExportarDORUNA guardado", "ok", 15_000, `${pastaDe(onde)} — copie ExportarDORUNA.bat e ExportarDORUNA.ps1 para o computador do DORUNA.`);
  });
  const lerVorlena = (f: File) => f.text().then((t) => {
    const d = lerIni(t);
    setCx((x) => ({ ...x, ...Object.fromEntries(Object.entries(d).filter(([k, v]) => v !== "" || k === "instancia")) }));
    mostrarToast("Dados de ligação lidos do Vorlena.ini.");
  });
  const campoCx = (k: keyof Conexao, rotulo: string, extra: Record<string, unknown> = {}, dica?: string) => (
    <Campo rotulo={rotulo} id={`im-${k}`} dica={dica}>
      <input id={`im-${k}`} value={cx[k]} {...extra} onInput={(e) => { const v = (e.target as HTMLInputElement).value; setCx({ ...cx, [k]: k === "porta" ? v.replace(/\D/g, "") : v }); }} />
    </Campo>
  );
  return (
    <section class="ecra importar">
      <CabecalhoPagina titulo="Importar dados do DORUNA" subtitulo="Copia todos os dados do DORUNA GC/POS: empresa, artigos, stock, entidades, documentos, tesouraria, recursos humanos e oficina" />
      <Segmentado rotulo="Origem" valor={fonte} mudar={(v) => { setFonte(v); limpar(); }}
        opcoes={[{ valor: "ficheiro", rotulo: "Ficheiro exportado (.doruna)" }, { valor: "sql", rotulo: "Ligação directa ao SQL Server" }]} />
      {fonte === "ficheiro" ? (
        <Cartao>
          <h2>1. Ficheiro exportado do DORUNA</h2>
          <ol class="nota">
            <li>No computador onde está o DORUNA, feche o GC e o POS e faça duplo clique em ExportarDORUNA.bat.</li>
            <li>Traga o ficheiro DORUNA-exportacao-….doruna para este computador (pen, rede ou email).</li>
            <li>Escolha-o abaixo ou arraste-o para esta janela, e carregue em Analisar.</li>
          </ol>
          <fieldset class="grupo"><legend>Ficheiros encontrados (Transferências, Ambiente de Trabalho, Documentos e pens)</legend>
            {ficheiros && !ficheiros.length && <p class="nota">Nenhum ficheiro .doruna encontrado.</p>}
            {(ficheiros ?? []).map((f) => (
              <label class="verificar"><input type="radio" name="im-ficheiro" checked={caminho === f.caminho} onChange={() => { setCaminho(f.caminho); limpar(); }} />
                <span>{f.nome}<br /><small class="nota">{pastaDe(f.caminho)} · {tamanho(f.tamanho)} · {dataHora(String(f.modificado).replace(" ", "T"))}</small></span></label>
            ))}
            <Botao variante="secundario" tamanho="sm" ocupado={ocupado === "procurar"} onClick={procurar}>Procurar</Botao>
          </fieldset>
          <form onSubmit={(e) => { e.preventDefault(); if (caminho.trim()) analisar(); }}>
            <Campo rotulo="Caminho do ficheiro" id="im-caminho">
              <input id="im-caminho" autoFocus value={caminho} placeholder="Escolha um ficheiro da lista, arraste-o para a janela ou cole o caminho"
                onInput={(e) => { setCaminho((e.target as HTMLInputElement).value); setAnalise(null); }} />
            </Campo>
            <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
              <Botao type="submit" disabled={!caminho.trim() || (!!ocupado && ocupado !== "analisar")} ocupado={ocupado === "analisar"}>Analisar ficheiro</Botao>
              <Botao variante="secundario" title="Grava o ExportarDORUNA na pasta Transferências, para copiar para o computador do DORUNA"
                ocupado={ocupado === "exportador"} onClick={guardarExportador}>Guardar o ExportarDORUNA</Botao>
            </div>
            <p class="nota">O ficheiro só é lido. Depois da importação pode apagá-lo.</p>
          </form>
        </Cartao>
      ) : (
        <Cartao>
          <h2>1. Ligação ao SQL Server do DORUNA</h2>
          <form onSubmit={(e) => { e.preventDefault(); if (cx.servidor.trim() && cx.base.trim()) analisar(); }}>
            <div class="grelha-2">
              {campoCx("servidor", "Servidor (nome ou IP)", { autoFocus: true }, "Ex.: SERVIDOR-LOJA ou 192.168.1.20")}
              {campoCx("instancia", "Instância", { placeholder: "SQLEXPRESS" }, "Vazio = instância por omissão")}
              {campoCx("porta", "Porta", { inputMode: "numeric", placeholder: "1433" })}
              {campoCx("base", "Base de dados")}
              {campoCx("utilizador", "Utilizador")}
              <Campo rotulo="Senha" id="im-senha"><CampoSenha id="im-senha" valor={cx.senha} mudar={(senha) => setCx({ ...cx, senha })} /></Campo>
            </div>
            <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
              <BotaoFicheiro variante="secundario" aceitar=".ini,.txt,text/plain" escolher={lerVorlena}>Ler Vorlena.ini</BotaoFicheiro>
              <Botao type="submit" disabled={!cx.servidor.trim() || !cx.base.trim() || (!!ocupado && ocupado !== "analisar")} ocupado={ocupado === "analisar"}>Ligar e analisar</Botao>
            </div>
            <p class="nota">A senha só é usada nesta ligação e não fica guardada.</p>
          </form>
        </Cartao>
      )}
      {analise && <Analise analise={analise} naBase={fonte === "sql"} />}
      <div class="grelha-2">
        <Cartao>
          <h2>3. O que importar</h2>
          {OPCOES.map(([k, rotulo, dica]) => (
            <label class="verificar"><input type="checkbox" checked={opcoes[k]} onChange={(e) => setOpcoes({ ...opcoes, [k]: (e.target as HTMLInputElement).checked })} />
              <span>{rotulo}<br /><small class="nota">{dica}</small></span></label>
          ))}
          <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
            <Botao variante="secundario" title="Corre a importação e desfaz tudo no fim: mostra o que seria importado" disabled={!podeCorrer && ocupado !== "simular"}
              ocupado={ocupado === "simular"} onClick={() => executar(true)}>Simular</Botao>
            <Botao disabled={!podeCorrer && ocupado !== "importar"} ocupado={ocupado === "importar"} onClick={() => setConfirmar(true)}>Importar dados</Botao>
          </div>
          <p class="nota">Pode repetir a importação: artigos, entidades e documentos já importados não são duplicados.</p>
        </Cartao>
        <Cartao>
          <h2>Certificado AGT</h2>
          <p class="nota">Os documentos do DORUNA entram como histórico, com as assinaturas originais, e não fazem parte do SAF-T do sistema novo. O n.º de certificado do DORUNA fica guardado como referência. O certificado e a chave de assinatura pertencem ao produtor e ao programa certificado, por isso não são activados no Mercalo novo. As vendas novas continuam em séries próprias.</p>
          <Distintivo>Configurações → Certificação AGT</Distintivo>
        </Cartao>
      </div>
      {resultado && <Resultado r={resultado} />}
      {confirmar && <Confirmacao titulo="Confirmar importação" confirmar="Importar" voltar="Cancelar" perigo={false} fechar={() => setConfirmar(false)}
        texto="Os dados do DORUNA serão juntados aos deste sistema. Antes de importar é feita automaticamente uma cópia de segurança da base actual na pasta Transferências."
        accao={async () => { setConfirmar(false); await executar(false); }} />}
    </section>
  );
}

function Analise({ analise, naBase }: { analise: any; naBase: boolean }) {
  const f = analise.ficheiro;
  const fora: any[] = analise.nao_importadas ?? [];
  return (
    <Cartao>
      {f && (
        <div class={`faixa ${f.completo ? "faixa-ok" : "faixa-perigo"}`} role="status">
          <span>Exportado de {f.origem || f.computador} em {dataHora(String(f.data).replace(" ", "T"))} · {contagem(f.registos, "registo")}
            {!f.completo && " — o ficheiro está incompleto (a exportação não terminou): volte a correr o ExportarDORUNA."}
            {f.erros?.length > 0 && <><br />Não exportadas pelo DORUNA: {f.erros.join(" · ")}</>}</span>
        </div>
      )}
      <div class="linha-botoes" style={{ justifyContent: "space-between", alignItems: "center", marginTop: 0 }}>
        <div><h2>2. Tabelas encontradas</h2><p class="nota">{analise.tabelas_total} tabelas e vistas {naBase ? "na base" : "no ficheiro"}</p></div>
        <Botao variante="secundario" tamanho="sm" title="Grava a análise (tabelas, colunas e registos) para enviar ao suporte"
          onClick={() => exportar_ficheiro(`analise-doruna-${new Date().toISOString().slice(0, 10)}.json`, JSON.stringify(analise, null, 2))}>Exportar análise</Botao>
      </div>
      <table class="tabela compacta">
        <thead><tr><th>Conjunto</th><th>Tabela do DORUNA</th><th class="num">Registos</th></tr></thead>
        <tbody>
          {(analise.reconhecidas ?? []).map((t: any) => (
            <tr>
              <td>{t.tabela ? "✓ " : ""}{rotuloConjunto(t.conjunto)}</td>
              <td title={(t.colunas ?? []).join(", ")}>{t.tabela ?? <span class="nota">não encontrada ({(t.candidatos ?? []).join(", ")})</span>}</td>
              <td class="num">{!t.tabela ? "—" : t.registos < 0 ? "vista" : t.registos}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {fora.length > 0 && (
        <details><summary>{fora.length} outra(s) tabela(s) com dados que o Mercalo não importa (configurações internas do DORUNA, temporárias…)</summary>
          <ul>{fora.map((t) => <li>{t.tabela}: {t.registos}</li>)}</ul></details>
      )}
    </Cartao>
  );
}
