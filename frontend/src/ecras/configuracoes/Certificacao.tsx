// Tab "Certificação AGT": the signature scheme and the certificate number, the
// signing key and the integrity check of the signature chain, where an
// administrator acknowledges the findings the dashboard shows.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { agtGuardarCertificado, agtImportarChave, agtInfo, agtReconhecerAchados, agtVerificar } from "../../chamadas/relatorios";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao, BotaoFicheiro, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Confirmacao } from "../../ui/dialogo";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { contagem, dataHora, numero } from "../../util/formatos";
import "./certificacao.css";

type Info = {
  certificado?: string | null; versao_chave?: number | string; chave_origem?: string; certificado_anterior?: string | null;
  chave_importada?: string | null; chave_publica?: string;
};
/** A kind of finding: what was found and the one thing to do about it. */
export type Achado = { tipo: string; frase: string; conselho: string };
/** The findings the program recorded for good and the last acknowledgement of them (`ultimo`: the newest one's audit row). */
export type Registados = {
  total: number; ultimo: number; por_reconhecer: number;
  reconhecimento: { ate: number; achados: number | null; por: string; em: string } | null;
};
export type Integridade = {
  ok: boolean; resumo: string; data: string; chaves: number; documentos: number;
  achados?: Achado[]; registados?: Registados;
  protecao?: { ativa: boolean; em_falta: string[]; alteradas?: string[]; alheios?: { tipo: string; nome: string; sql: string }[]; registadas?: string[] };
  chaves_sem_registo?: { chave: string; documentos: string[]; problema: string }[];
  saldos?: { documento?: string; sessao?: number; cliente?: string; problema: string; diferenca: number }[];
  series: { tipo: string; serie: string; documentos: number; erros: { documento: string; problema: string }[]; total_erros: number }[];
};

/** The recorded findings: how many the dashboard still shows, with the acknowledgement's button, or who acknowledged them. */
function AchadosRegistados({ g, reconhecer }: { g: Registados; reconhecer?: () => void }) {
  if (g.total === 0) return null;
  const ultimo = g.reconhecimento && <>{g.reconhecimento.por || "Um administrador"} tomou conhecimento em {dataHora(g.reconhecimento.em)}.</>;
  if (g.por_reconhecer === 0)
    return <p class="nota registados">{ultimo} O painel volta a avisar se aparecer um achado novo.</p>;
  return (
    <div class="caixa-aviso registados">
      <span>
        {contagem(g.por_reconhecer, "achado registado ainda não reconhecido", "achados registados ainda não reconhecidos")}: o
        painel {g.por_reconhecer === 1 ? "mostra-o" : "mostra-os"} até um administrador tomar conhecimento. {ultimo}
      </span>
      {reconhecer && <Botao variante="secundario" tamanho="sm" onClick={reconhecer}>Tomei conhecimento</Botao>}
    </div>
  );
}

/** The answer of the last check: the summary box, each kind of finding with its advice, the recorded findings, each
 * series with problems, the amounts owed that do not agree with the documents. The summary the check records names
 * every finding; here each is written once, under the box, which then counts the documents and leads to them. */
export function ResultadoIntegridade({ r, reconhecer }: { r: Integridade; reconhecer?: () => void }) {
  const achados = r.achados?.length ?? 0;
  return (
    <div class="integridade">
      <div class={r.ok ? "caixa-ok" : "caixa-erro"}>
        {achados > 0 ? `${contagem(numero(r.documentos), "documento verificado", "documentos verificados")}. A verificação encontrou:` : r.resumo}{" "}
        <span class="nota">({dataHora(r.data)}, {contagem(r.chaves, "chave pública", "chaves públicas")})</span>
      </div>
      {r.achados?.map((a) => (
        <div class="achado" data-tipo={a.tipo}>
          <strong>{a.frase}</strong>
          <p>{a.conselho}</p>
        </div>
      ))}
      {r.registados && <AchadosRegistados g={r.registados} reconhecer={reconhecer} />}
      {(r.protecao?.registadas?.length ?? 0) > 0 && (
        <details class="nota">
          <summary>O que o Mercalo encontrou e registou ({r.protecao!.registadas!.length})</summary>
          <ul>{r.protecao!.registadas!.map((f) => <li>{f}</li>)}</ul>
        </details>
      )}
      {r.chaves_sem_registo?.map((k) => <div class="caixa-erro">{k.problema}</div>)}
      {r.series.filter((s) => s.total_erros > 0).map((s) => (
        <div class="serie-problemas">
          <strong>{s.tipo} {s.serie}: {contagem(s.total_erros, "problema")} em {contagem(s.documentos, "documento")}</strong>
          {s.erros.map((e) => <div><Distintivo tom="perigo">{e.documento}</Distintivo> {e.problema}</div>)}
          {s.total_erros > s.erros.length && <div class="nota">… e mais {s.total_erros - s.erros.length}.</div>}
        </div>
      ))}
      {(r.saldos?.length ?? 0) > 0 && (
        <div class="serie-problemas saldos">
          <strong>Saldos que não conferem com os documentos</strong>
          {r.saldos!.map((g) => <div><Distintivo tom="perigo">{g.documento ?? g.cliente ?? `Sessão ${g.sessao}`}</Distintivo> {g.problema}</div>)}
        </div>
      )}
      {r.ok && <p class="nota">{r.series.map((s) => `${s.tipo} ${s.serie}: ${s.documentos}`).join(" · ")}</p>}
    </div>
  );
}

export default function AbaCertificacao() {
  const info = useConsulta<Info>(["agt"], () => enviar(agtInfo()));
  const i = info.dados;
  const [certificado, setCertificado] = useState("");
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [resultado, setResultado] = useState<Integridade | null>(null);
  useEffect(() => setCertificado(i?.certificado ?? ""), [i]);
  const marcar = (qual: string) => (v: boolean) => setOcupado(v ? qual : null);
  const guardar = () =>
    comOcupado(marcar("guardar"), async () => {
      await enviar(agtGuardarCertificado(certificado));
      mostrarToast("Número de certificado guardado.");
      await info.refazer();
    });
  const carregarChave = (f: File | undefined) =>
    f && comOcupado(marcar("chave"), async () => {
      await enviar(agtImportarChave(await f.text()));
      mostrarToast("Chave do produtor carregada. A chave pública mostrada passou a ser a correspondente.");
      await info.refazer();
    });
  const [confirmar, setConfirmar] = useState(false);
  const verificar = () => comOcupado(marcar("verificar"), async () => setResultado(await enviar<Integridade>(agtVerificar())));
  // What the check showed is acknowledged, up to its newest finding; the dashboard asks again at once.
  const reconhecer = async () => {
    const registados = await enviar<Registados>(agtReconhecerAchados(resultado!.registados!.ultimo));
    setResultado((r) => r && { ...r, registados });
    invalidar(["dashboard"]);
    mostrarToast("Ficou registado que tomou conhecimento dos achados.");
  };
  return (
    <div class="aba-agt">
      <Cartao>
        <h2>Assinatura dos documentos</h2>
        <p>
          Cada factura, recibo e nota de crédito é assinada com RSA-SHA1 sobre <code>Data;DataHora;Número;Total;HashAnterior</code>, formando uma cadeia por série. Os 4 caracteres de controlo (posições 1, 11, 21 e 31 do hash) são impressos no documento.
        </p>
        <form class="linha-campo-botao" onSubmit={(e) => (e.preventDefault(), guardar())}>
          <Campo rotulo="N.º do certificado AGT" id="agt-certificado" dica="Ex.: 123/AGT/2026 — aparece como “Processado por programa válido n.º 123/AGT/2026”.">
            <input id="agt-certificado" autofocus value={certificado} placeholder="NNN/AGT/AAAA" onInput={(e) => setCertificado((e.target as HTMLInputElement).value)} />
          </Campo>
          <Botao type="submit" variante="secundario" ocupado={ocupado === "guardar"}>Guardar</Botao>
        </form>
        {i && <p class="nota">Versão da chave nos documentos novos (HashControl do SAF-T): {i.versao_chave}</p>}
      </Cartao>
      {i?.chave_origem === "DESENVOLVIMENTO" && (
        <p class="caixa-aviso" role="note">
          <strong>Chave de desenvolvimento.</strong> Os documentos estão a ser assinados com uma chave gerada nesta instalação, que a AGT não conhece. Use a versão oficial do Mercalo, que traz a chave e o certificado do produtor.
        </p>
      )}
      {i?.certificado_anterior && (
        <Cartao>
          <h2>Certificado do sistema anterior (DORUNA)</h2>
          <Distintivo>{i.certificado_anterior}</Distintivo>
          <p>Importado como referência e usado apenas nas 2.ªs vias dos documentos históricos do DORUNA. Não foi activado no Mercalo novo: o certificado pertence ao produtor e ao programa certificado pela AGT.</p>
        </Cartao>
      )}
      <Cartao>
        <div class="cartao-titulo">
          <h2>Chave de assinatura</h2>
          {i && (
            <BotaoFicheiro variante="secundario" tamanho="sm" ocupado={ocupado === "chave"} aceitar=".pem,.key,text/plain" escolher={carregarChave}>
              Carregar chave do produtor (PEM)
            </BotaoFicheiro>
          )}
        </div>
        <p class="nota">
          Só para testes e desenvolvimento: a versão oficial do Mercalo já traz a chave do produtor. Uma chave carregada aqui fica guardada nesta instalação.
          {i?.chave_importada && <span> Chave carregada em {i.chave_importada.replace("T", " ")}.</span>}
        </p>
        <pre class="chave-publica">{i?.chave_publica ?? "…"}</pre>
      </Cartao>
      <Cartao>
        <div class="cartao-titulo">
          <h2>Integridade da cadeia de assinaturas</h2>
          <Botao variante="secundario" ocupado={ocupado === "verificar"} onClick={verificar}>Verificar agora</Botao>
        </div>
        <p class="nota">Refaz a assinatura de cada documento, série a série, e confirma a numeração sem saltos, os caracteres de controlo e os totais. Os documentos assinados estão protegidos na base de dados: não se alteram nem se apagam (corrigem-se com nota de crédito ou anulação com motivo).</p>
        {resultado && <ResultadoIntegridade r={resultado} reconhecer={tem("sistema.certificacao") ? () => setConfirmar(true) : undefined} />}
        {confirmar && resultado?.registados && (
          <Confirmacao titulo="Tomar conhecimento dos achados" confirmar="Tomei conhecimento" perigo={false}
            texto={<>Fica registado no registo de auditoria que tomou conhecimento de {contagem(resultado.registados.por_reconhecer, "achado", "achados")}.
              {resultado.registados.por_reconhecer === 1
                ? " O painel deixa de o mostrar até aparecer um achado novo; esta verificação continua a listá-lo."
                : " O painel deixa de os mostrar até aparecer um achado novo; esta verificação continua a listá-los todos."}</>}
            accao={reconhecer} fechar={() => setConfirmar(false)} />
        )}
      </Cartao>
    </div>
  );
}
