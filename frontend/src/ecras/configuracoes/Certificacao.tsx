// Tab "Certificação AGT": the signature scheme and the certificate number, the
// signing key and the integrity check of the signature chain.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { agtGuardarCertificado, agtImportarChave, agtInfo, agtVerificar } from "../../chamadas/relatorios";
import { useConsulta } from "../../estado/consultas";
import { Botao, BotaoFicheiro, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { dataHora } from "../../util/formatos";
import "./certificacao.css";

type Info = {
  certificado?: string | null; versao_chave?: number | string; chave_origem?: string; certificado_anterior?: string | null;
  chave_importada?: string | null; chave_publica?: string;
};
export type Integridade = {
  ok: boolean; resumo: string; data: string; chaves: number;
  protecao?: { ativa: boolean; em_falta: string[]; alteradas?: string[]; alheios?: { tipo: string; nome: string; sql: string }[]; registadas?: string[] };
  chaves_sem_registo?: { chave: string; documentos: string[]; problema: string }[];
  saldos?: { documento?: string; sessao?: number; problema: string; diferenca: number }[];
  series: { tipo: string; serie: string; documentos: number; erros: { documento: string; problema: string }[]; total_erros: number }[];
};

/** The answer of the last check: the summary box, the removed protection, each series with problems, the
 * amounts owed that do not agree with the documents. */
export function ResultadoIntegridade({ r }: { r: Integridade }) {
  return (
    <div class="integridade">
      <div class={r.ok ? "caixa-ok" : "caixa-erro"}>
        {r.resumo} <span class="nota">({dataHora(r.data)}, {r.chaves} chave(s) pública(s))</span>
      </div>
      {r.protecao && r.protecao.em_falta.length > 0 && (
        <div class="caixa-erro">
          A protecção dos documentos assinados foi removida da base de dados ({r.protecao.em_falta.join(", ")}). Contacte o suporte: a base pode ter sido mexida fora do Mercalo.
        </div>
      )}
      {r.protecao && (r.protecao.alteradas?.length ?? 0) > 0 && (
        <div class="caixa-erro">
          A protecção dos documentos assinados foi alterada na base de dados ({r.protecao.alteradas!.join(", ")}). Contacte o suporte: a base pode ter sido mexida fora do Mercalo.
        </div>
      )}
      {r.protecao && (r.protecao.alheios?.length ?? 0) > 0 && (
        <div class="caixa-erro">
          A base de dados recebeu fora do Mercalo o que o Mercalo não cria ({r.protecao.alheios!.map((o) => o.nome).join(", ")}). O Mercalo não o deixa correr e retirou-o; contacte o suporte.
        </div>
      )}
      {(r.protecao?.registadas?.length ?? 0) > 0 && (
        <ul class="nota">{r.protecao!.registadas!.map((f) => <li>{f}</li>)}</ul>
      )}
      {r.chaves_sem_registo?.map((k) => <div class="caixa-erro">{k.problema}</div>)}
      {r.series.filter((s) => s.total_erros > 0).map((s) => (
        <div class="serie-problemas">
          <strong>{s.tipo} {s.serie}: {s.total_erros} problema(s) em {s.documentos} documento(s)</strong>
          {s.erros.map((e) => <div><Distintivo tom="perigo">{e.documento}</Distintivo> {e.problema}</div>)}
          {s.total_erros > s.erros.length && <div class="nota">… e mais {s.total_erros - s.erros.length}.</div>}
        </div>
      ))}
      {(r.saldos?.length ?? 0) > 0 && (
        <div class="serie-problemas saldos">
          <strong>Saldos que não conferem com os documentos</strong>
          {r.saldos!.map((g) => <div><Distintivo tom="perigo">{g.documento ?? `Sessão ${g.sessao}`}</Distintivo> {g.problema}</div>)}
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
  const verificar = () => comOcupado(marcar("verificar"), async () => setResultado(await enviar<Integridade>(agtVerificar())));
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
        {resultado && <ResultadoIntegridade r={resultado} />}
      </Cartao>
    </div>
  );
}
