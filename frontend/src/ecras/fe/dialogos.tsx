// The dialogs of the electronic-invoicing page: correcting a rejected
// document, asking the authority for a series and its list of series.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { invalidar } from "../../estado/consultas";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast } from "../../ui/toasts";
import { dataHora } from "../../util/formatos";
import type { Envio } from "../../chamadas/relatorios";
import { estadoSerie, textosDeErros, TIPOS_SERIE } from "./regras";

export function DialogoCorrigir({ envio, fechar }: { envio: Envio; fechar: () => void }) {
  const [numero, setNumero] = useState("");
  const [ocupado, setOcupado] = useState(false);
  const associar = () =>
    numero.trim() && comOcupado(setOcupado, async () => {
      await enviar(r.feCorrigir(envio.documento_id, numero));
      mostrarToast("O documento novo será enviado como correcção do rejeitado.");
      invalidar(["fe-envios"]);
      fechar();
    });
  return (
    <Dialogo titulo={`Corrigir ${envio.numero_doc}`} fechar={fechar} largura={560}>
      <form onSubmit={(e) => (e.preventDefault(), associar())}>
        {textosDeErros(envio.erros).map((t) => <p class="perigo">{t}</p>)}
        <p>A AGT não aceita o mesmo número duas vezes. Emita um documento novo com os dados certos e indique aqui o seu número: é enviado como correcção deste (estado «C»). Enviado em {dataHora(envio.enviado_em)}.</p>
        <Campo rotulo="N.º do documento de correcção" id="fe-correccao">
          <input id="fe-correccao" class="mono" autofocus value={numero} placeholder="Ex.: FT FT2026AGT1N/15" onInput={(e) => setNumero((e.target as HTMLInputElement).value)} />
        </Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!numero.trim()} ocupado={ocupado}>Associar correcção</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

export function DialogoPedirSerie({ fechar }: { fechar: () => void }) {
  const [tipo, setTipo] = useState("FR");
  const [ano, setAno] = useState(String(new Date().getFullYear()));
  const [contingencia, setContingencia] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  const pedir = () =>
    comOcupado(setOcupado, async () => {
      const x = await enviar<{ serie: string }>(r.feSolicitarSerie(tipo, Number(ano), contingencia));
      mostrarToast(`A AGT atribuiu a série ${x.serie}; passa a ser a série em uso para ${tipo}.`);
      invalidar(["fe-estado"]);
      fechar();
    });
  return (
    <Dialogo titulo="Pedir série à AGT" fechar={fechar}>
      <form onSubmit={(e) => (e.preventDefault(), pedir())}>
        <Campo rotulo="Documento" id="fe-tipo">
          <select id="fe-tipo" autofocus value={tipo} onChange={(e) => setTipo((e.target as HTMLSelectElement).value)}>
            {TIPOS_SERIE.map((t) => <option value={t.codigo}>{t.codigo} · {t.nome}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Ano" id="fe-ano" dica="Depois de 15/12 pode pedir para o ano seguinte">
          <input id="fe-ano" type="number" value={ano} onInput={(e) => setAno((e.target as HTMLInputElement).value)} />
        </Campo>
        <label class="campo-linha"><input type="checkbox" checked={contingencia} onChange={(e) => setContingencia((e.target as HTMLInputElement).checked)} /> Série de contingência</label>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado}>Pedir série</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

const texto = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

export function DialogoSeries({ lista, fechar }: { lista: any[]; fechar: () => void }) {
  return (
    <Dialogo titulo="Séries registadas na AGT" fechar={fechar} largura={760}>
      {lista.length ? (
        <table class="tabela">
          <thead><tr><th>Série</th><th>Tipo</th><th>Ano</th><th>Estado</th><th>Últ. documento</th></tr></thead>
          <tbody>
            {lista.map((s) => (
              <tr>
                <td>{texto(s.seriesCode)}</td><td>{texto(s.documentType)}</td><td>{texto(s.seriesYear)}</td><td>{estadoSerie(s.seriesStatus)}</td>
                <td><small class="mono">{s.lastDocumentCreated ? texto(s.lastDocumentCreated) : "—"}</small></td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <p>A AGT não tem séries registadas para este contribuinte e estabelecimento.</p>
      )}
    </Dialogo>
  );
}
