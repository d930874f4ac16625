// The updates card of the desktop window: the source and its signing key,
// checking, downloading and installing. One action runs at a time.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { atualizacaoDescarregar, atualizacaoEstado, atualizacaoGuardar, atualizacaoInstalar, atualizacaoVerificar } from "../../chamadas/sistema";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Cartao } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { DICA_COM_CHAVE, DICA_SEM_CHAVE, type EstadoAtualizacao, type Verificacao, dicaOrigem, oferta } from "./atualizacao";

export default function Atualizacoes() {
  const c = useConsulta<EstadoAtualizacao>(["atualizacao.estado"], () => enviar(atualizacaoEstado()));
  const permissao = tem("sistema.atualizacoes");
  const [fonte, setFonte] = useState<string | null>(null);
  const [chave, setChave] = useState("");
  const [verif, setVerif] = useState<Verificacao | null>(null);
  const [descarregado, setDescarregado] = useState<{ versao: string; ficheiro: string } | null>(null);
  const [ocupado, correr] = useAccao();
  const e = c.dados;
  if (c.erro) return <Cartao><h2>Actualizações</h2><p class="campo-msg erro" role="alert">{c.erro.message}</p></Cartao>;
  if (!e) return <Cartao><h2>Actualizações</h2><p class="a-carregar">A carregar…</p></Cartao>;
  const origem = fonte ?? e.fonte ?? "";
  const o = oferta(e, verif, permissao, !!descarregado);
  const gravar = () => correr("gravar", async () => {
    await enviar(atualizacaoGuardar(fonte ?? e.fonte ?? "", chave.trim() || undefined));
    mostrarToast("Origem das actualizações gravada.");
    setFonte(null);
    setChave("");
    c.refazer();
  });
  return (
    <Cartao>
      <h2>Actualizações</h2>
      <form onSubmit={(ev) => { ev.preventDefault(); if (permissao && (fonte !== null || chave.trim())) gravar(); }}>
        <Campo rotulo="Origem (endereço ou pasta partilhada na rede)" id="at-fonte" dica={dicaOrigem(e)}>
          <input id="at-fonte" value={origem} readOnly={!permissao} placeholder="https://… ou \\SERVIDOR\Mercalo"
            onInput={(ev) => setFonte((ev.target as HTMLInputElement).value)} />
        </Campo>
        {permissao && e.origem_oficial && e.origem_oficial !== origem.trim() && (
          <p><a href="#" onClick={(ev) => { ev.preventDefault(); setFonte(e.origem_oficial!); }}>Usar a origem oficial ({e.origem_oficial})</a></p>
        )}
        {e.chave_embutida ? (
          <p class="nota">Só se instalam pacotes assinados pelo produtor do Mercalo: a chave pública vem com o programa e não se altera aqui.</p>
        ) : (
          <Campo rotulo="Chave pública de assinatura" id="at-chave" dica={e.chave_publica ? DICA_COM_CHAVE : DICA_SEM_CHAVE}>
            <input id="at-chave" value={chave} readOnly={!permissao} autocomplete="off" spellcheck={false}
              placeholder={e.chave_publica ? "•••• (deixe vazio para manter)" : "RW… (chave pública minisign)"}
              onInput={(ev) => setChave((ev.target as HTMLInputElement).value)} />
          </Campo>
        )}
        {permissao && (
          <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
            <Botao type="submit" variante="secundario" ocupado={ocupado === "gravar"} disabled={(fonte === null && !chave.trim()) || (!!ocupado && ocupado !== "gravar")}>Gravar origem</Botao>
          </div>
        )}
      </form>
      <dl class="factos">
        <dt>Versão instalada</dt><dd>{e.versao_atual}</dd>
        <dt>Sistema</dt><dd>{e.plataforma}</dd>
        <dt>Última verificação</dt><dd>{e.ultima_verificacao ? e.ultima_verificacao.replace("T", " ") : "nunca"}</dd>
        {verif && <><dt>Versão publicada</dt><dd>{verif.versao}{verif.data ? ` · ${verif.data}` : ""}</dd></>}
      </dl>
      {verif?.notas && <p class="notas-versao">{verif.notas}</p>}
      {o.semPacote && <p class="campo-msg erro">{o.semPacote}</p>}
      {o.faltaChave && <p class="campo-msg aviso">{o.faltaChave}</p>}
      <div class="linha-botoes" style={{ justifyContent: "flex-start" }}>
        <Botao variante="secundario" ocupado={ocupado === "verificar"} disabled={!e.fonte?.trim() || (!!ocupado && ocupado !== "verificar")}
          onClick={() => correr("verificar", async () => {
            const v = await enviar<Verificacao>(atualizacaoVerificar());
            setVerif(v);
            if (!v.disponivel) mostrarToast(`Já tem a versão mais recente (${v.versao_atual}).`);
            c.refazer();
          })}>Verificar atualização</Botao>
        {o.descarregar && (
          <Botao ocupado={ocupado === "descarregar"} disabled={!o.descarregar.activo || (!!ocupado && ocupado !== "descarregar")}
            onClick={() => correr("descarregar", async () => {
              const r = await enviar<{ versao: string; ficheiro: string; copia?: string | null }>(atualizacaoDescarregar());
              setDescarregado({ versao: r.versao, ficheiro: r.ficheiro });
              mostrarToast(`Versão ${r.versao} descarregada e conferida.${r.copia ? " Foi feita uma cópia de segurança da base." : ""}`);
            })}>Descarregar {o.descarregar.versao}</Botao>
        )}
        {o.instalar && descarregado && (
          <Botao ocupado={ocupado === "instalar"} disabled={!!ocupado && ocupado !== "instalar"}
            onClick={() => correr("instalar", async () => {
              await enviar(atualizacaoInstalar(descarregado.ficheiro));
              mostrarToast("O instalador foi aberto. Feche o Mercalo para concluir a instalação.", "ok", 12000);
            })}>Instalar {descarregado.versao}</Botao>
        )}
      </div>
      <p class="nota">Os dados e as cópias ficam na pasta de dados e não são apagados pela instalação. Cada posto actualiza-se a si próprio.</p>
    </Cartao>
  );
}
