// The document viewer: one document in its printed layout, with printing,
// conversion and cancellation.
import { useEffect, useState } from "preact/hooks";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { navegar } from "../../shell/navegacao";
import { abrirLigacao, chamar } from "../../transporte/chamar";
import { Botao, useOcupado } from "../../ui/botao";
import { enviar as enviarChamada } from "../../chamadas/chamada";
import { documentosAnular } from "../../chamadas/documentos";
import { Dialogo } from "../../ui/dialogo";
import { Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { data, dinheiro } from "../../util/formatos";
import { AreaImpressao, imprimir_pagina, nomeVia, NotaEntrega, PaginaA4, PaginaTalao } from "../../impressao/layouts";

const FE: Record<string, [string, "ok" | "neutro" | "destaque" | "perigo"]> = {
  VALIDO: ["AGT: válida", "ok"], ENVIADO: ["AGT: enviada, a aguardar validação", "neutro"],
  PENDENTE: ["AGT: por comunicar", "destaque"], INVALIDO: ["AGT: rejeitada", "perigo"],
};
const COM_PAGAMENTO = ["FT", "ND", "FC", "VND"];

/**
 * The payment phase of an invoice: 0 "Por pagar", 1 "Paga em parte", 2 "Paga".
 * What the customer owes is the total less the tax withheld at source (the
 * customer pays that to the State), so a withheld invoice with nothing paid
 * is still unpaid.
 */
export function fasePagamento(d: { total: number; total_retencao?: number | null; valor_pendente: number }): 0 | 1 | 2 {
  const pendente = Number(d.valor_pendente) || 0;
  const devido = Number(d.total) - (Number(d.total_retencao) || 0);
  return pendente <= 0 ? 2 : pendente < devido ? 1 : 0;
}

/** Renders n copies of a layout into the print area and opens the print dialog. */
export function Impressao(props: { doc: any; formato: "a4" | "ticket"; vias: number; segunda?: boolean; entrega?: boolean; mm58?: boolean; feito: () => void }) {
  useEffect(() => {
    imprimir_pagina(props.formato === "a4" && props.doc.documento?.formato === "A5" ? "A5" : undefined);
    const h = setTimeout(props.feito, 1500);
    return () => clearTimeout(h);
  }, []);
  const copias = Array.from({ length: Math.max(1, props.vias) }, (_, i) => nomeVia(i + 1, props.segunda));
  return (
    <AreaImpressao>
      {copias.map((via, i) => (
        <div class={props.formato === "a4" ? "copia-a4" : "copia-talao"} key={i}>
          {props.entrega ? <NotaEntrega doc={props.doc} talao={props.formato === "ticket"} />
            : props.formato === "a4" ? <PaginaA4 doc={props.doc} via={via} /> : <PaginaTalao doc={props.doc} via={via} mm58={props.mm58} />}
        </div>
      ))}
    </AreaImpressao>
  );
}

export default function Visualizador(props: { id: number | null; fechar: () => void; formato?: "a4" | "ticket"; anular?: boolean }) {
  const tabelas = useTabelas();
  const opc = tabelas.dados?.posto?.opcoes ?? {};
  const mm = Number(opc.talao_mm) === 58 ? 58 : 80;
  const [id, setId] = useState(props.id);
  const [doc, setDoc] = useState<any>(null);
  const [formato, setFormato] = useState<"a4" | "ticket">(props.formato ?? (opc.formato === "ticket" ? "ticket" : opc.formato === "a4" ? "a4" : "a4"));
  const [vias, setVias] = useState(1);
  const [segunda, setSegunda] = useState(false);
  const [aImprimir, setAImprimir] = useState<null | { entrega: boolean }>(null);
  const [anular, setAnular] = useState(false);
  const [motivo, setMotivo] = useState("");
  const [versao, setVersao] = useState(0);
  const [enviar, setEnviar] = useState(false);

  useEffect(() => {
    if (id == null) return;
    setDoc(null);
    setSegunda(false);
    chamar<any>("documentos.obter", { id })
      .then((r) => {
        setDoc(r);
        setVias(formato === "ticket" ? Number(opc.vias) || 1 : Number(r.documento?.vias) || 1);
        if (props.anular && r.documento.estado === "N" && !Number(r.documento.importado) && tem("documentos.anular")) setAnular(true);
      })
      .catch((e) => {
        toastErro(e);
        props.fechar();
      });
  }, [id, versao]);
  if (id == null) return null;
  const d = doc?.documento;
  const directa = !!opc.escpos?.ativo && formato === "ticket";

  const imprimir = async () => {
    if (directa) {
      try {
        await chamar("impressao.talao", { id, vias, segunda_via: segunda });
        mostrarToast("Talão enviado à impressora térmica.");
      } catch (e) {
        toastErro(e);
      }
    } else setAImprimir({ entrega: false });
  };
  const [anulando, correrAnular] = useOcupado();
  const confirmarAnular = () =>
    correrAnular(async () => {
      await enviarChamada(documentosAnular(Number(id), motivo));
      mostrarToast("Documento anulado.");
      setAnular(false);
      invalidar();
      setVersao((v) => v + 1);
    });

  const ligados: { id: number; texto: string; riscado?: boolean }[] = [];
  if (doc) {
    const visto = new Set<number>([Number(id)]);
    const juntar = (x: { id: number; texto: string; riscado?: boolean }) => !visto.has(x.id) && (visto.add(x.id), ligados.push(x));
    if (d.doc_origem_id) juntar({ id: d.doc_origem_id, texto: `${d.doc_origem} · origem` });
    (doc.liquidacoes ?? []).forEach((l: any) => juntar({ id: l.id, texto: `${l.numero_doc} · liquida ${dinheiro(l.valor)}` }));
    (doc.recibos ?? []).forEach((r: any) => juntar({ id: r.id, texto: `${r.numero_doc} · ${r.tipo_desc || "Recibo"} · ${dinheiro(r.valor)}`, riscado: r.estado === "A" }));
    (doc.derivados ?? []).forEach((r: any) => juntar({ id: r.id, texto: `${r.tipo_desc} ${r.numero_doc}`, riscado: r.estado === "A" }));
  }
  const fases = () => {
    if (!d) return null;
    const hoje = new Date().toISOString().slice(0, 10);
    let passos: string[] = [];
    let actual = 0;
    let nota: string | null = null;
    if (d.estado === "A") (passos = ["Emitido", "Anulado"]), (actual = 1);
    else if (d.classe === "PROFORMA" || d.classe === "TRANSPORTE") {
      passos = ["Emitida", "Facturada"];
      actual = d.estado === "F" ? 1 : 0;
      if (d.classe === "PROFORMA" && d.estado === "N" && d.data_vencimento && d.data_vencimento.slice(0, 10) < hoje) nota = `Expirou em ${data(d.data_vencimento)}`;
    } else if (d.classe === "COMPRA_DOC") passos = ["Registado", "Convertido em V/Factura"];
    else if (COM_PAGAMENTO.includes(d.tipo_codigo) && Number(d.total) > 0) {
      passos = ["Por pagar", "Paga em parte", "Paga"];
      const p = Number(d.valor_pendente) || 0;
      actual = fasePagamento(d);
      if (p > 0 && d.data_vencimento) {
        const dias = Math.round((Date.parse(hoje) - Date.parse(d.data_vencimento.slice(0, 10))) / 86_400_000);
        nota = dias > 0 ? `Vencida há ${dias} ${dias === 1 ? "dia" : "dias"} (${data(d.data_vencimento)})` : `Vence a ${data(d.data_vencimento)}`;
      }
      if (actual === 1) nota = `${nota ? nota + " · " : ""}Em dívida: ${dinheiro(p)}`;
    }
    return (
      <div class="fases">
        {passos.map((p, i) => <span class={`fase ${i === actual ? "actual" : ""}`}>{p}</span>)}
        {nota && <span class="nota">{nota}</span>}
        {doc.fe && FE[doc.fe.estado] && <Distintivo tom={FE[doc.fe.estado][1]}>{FE[doc.fe.estado][0]}</Distintivo>}
      </div>
    );
  };
  const N = d?.estado === "N";
  const importado = !!Number(d?.importado);
  return (
    <Dialogo titulo={d ? `${d.tipo_desc} ${d.numero_doc}` : "Documento"} fechar={props.fechar} largura={formato === "a4" ? 900 : 520}>
      {!doc ? <p>A carregar…</p> : (
        <div class="visualizador dialogo-fixo">
          <div class="dialogo-fixo-corpo">
            <div class="linha-botoes">
              <div class="segmentado">
                <button type="button" class={formato === "a4" ? "activo" : ""} onClick={() => setFormato("a4")}>A4</button>
                <button type="button" class={formato === "ticket" ? "activo" : ""} onClick={() => setFormato("ticket")}>Talão {mm} mm</button>
              </div>
              {directa && <Distintivo tom="marca">Impressão directa (ESC/POS)</Distintivo>}
              {d.estado === "A" && <Distintivo tom="perigo">Anulado: {d.motivo_anulacao}</Distintivo>}
              {d.hash_controlo && <Distintivo>Assinado · {d.hash_controlo}</Distintivo>}
              {d.autorizado_por_nome && <Distintivo>Autorizado por {d.autorizado_por_nome}</Distintivo>}
            </div>
            {fases()}
            {ligados.length > 0 && (
              <div class="ligados"><small>Ligados</small>
                {ligados.map((l) => <button type="button" class={`chip ${l.riscado ? "riscado" : ""}`} onClick={() => setId(l.id)}>{l.texto}</button>)}
              </div>
            )}
            <div class="folha-previa">
              <small>{segunda ? "2.ª Via" : "Original"}</small>
              {formato === "a4" ? <PaginaA4 doc={doc} via={nomeVia(1, segunda)} /> : <PaginaTalao doc={doc} via={nomeVia(1, segunda)} mm58={mm === 58} />}
            </div>
          </div>
          <div class="linha-botoes dialogo-fixo-rodape">
            {tem("documentos.anular") && N && !importado && <Botao variante="perigo" onClick={() => setAnular(true)}>Anular</Botao>}
            {N && (d.classe === "PROFORMA" || d.classe === "TRANSPORTE") && tem("vendas.fatura") && <Botao variante="secundario" onClick={() => navegar(`/documentos/novo/FT?origem=${id}`)}>Converter em factura</Botao>}
            {N && d.classe === "COMPRA_DOC" && tem("compras.fatura") && <Botao variante="secundario" onClick={() => navegar(`/documentos/novo/FC?origem=${id}`)}>Converter em V/Factura</Botao>}
            {N && (d.tipo_codigo === "FT" || d.tipo_codigo === "FR") && tem("vendas.nota_credito") && <Botao variante="secundario" onClick={() => navegar(`/documentos/novo/NC?origem=${id}`)}>Nota de crédito</Botao>}
            {N && (d.tipo_codigo === "FC" || d.tipo_codigo === "VFR") && tem("compras.fatura") && <Botao variante="secundario" onClick={() => navegar(`/documentos/novo/VNC?origem=${id}`)}>V/Nota de crédito</Botao>}
            {d.grupo === "VENDAS" && d.estado !== "A" && (doc.linhas ?? []).length > 0 && d.tipo_codigo !== "RC" && d.tipo_codigo !== "RA" && (
              <Botao variante="secundario" onClick={() => setAImprimir({ entrega: true })}>Nota de entrega</Botao>
            )}
            {d.grupo === "VENDAS" && d.estado !== "A" && <Botao variante="secundario" onClick={() => setEnviar(true)}>Enviar</Botao>}
            <label class="campo-linha">Vias
              <select value={vias} onChange={(e) => setVias(Number((e.target as HTMLSelectElement).value))}>{[1, 2, 3, 4].map((n) => <option value={n}>{n}</option>)}</select>
            </label>
            <label class="campo-linha"><input type="checkbox" checked={segunda} onChange={(e) => setSegunda((e.target as HTMLInputElement).checked)} /> 2.ª via</label>
            <Botao onClick={imprimir}>{directa ? "Imprimir na térmica" : "Imprimir"}</Botao>
          </div>
        </div>
      )}
      {aImprimir && doc && <Impressao doc={doc} formato={formato} vias={vias} segunda={segunda} entrega={aImprimir.entrega} mm58={mm === 58} feito={() => setAImprimir(null)} />}
      {enviar && d && <Enviar id={Number(id)} numero={d.numero_doc} fechar={() => setEnviar(false)} />}
      {anular && (
        <Dialogo titulo="Anular documento" fechar={() => setAnular(false)} largura={440}>
          <p>A anulação repõe o stock e fica registada na auditoria e no SAF-T. Para devoluções parciais use uma Nota de Crédito.</p>
          <div class="campo"><label for="anular-motivo">Motivo</label><input id="anular-motivo" value={motivo} onInput={(e) => setMotivo((e.target as HTMLInputElement).value)} /></div>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => setAnular(false)}>Cancelar</Botao>
            <Botao variante="perigo" ocupado={anulando} onClick={confirmarAnular}>Anular</Botao>
          </div>
        </Dialogo>
      )}
    </Dialogo>
  );
}

/** "Enviar <numero_doc>": by e-mail, as a WhatsApp message, or the text copied. */
function Enviar(props: { id: number; numero: string; fechar: () => void }) {
  const msg = useConsulta<any>(["doc-mensagem", props.id], () => chamar("documentos.mensagem", { id: props.id }));
  const [para, setPara] = useState<string | null>(null);
  const [telefone, setTelefone] = useState<string | null>(null);
  const m = msg.dados ?? {};
  const enviarEmail = async () => {
    try {
      const r = await chamar<any>("documentos.enviarEmail", { id: props.id, para: para ?? m.email ?? "" });
      mostrarToast(`${props.numero} enviado para ${(r?.para ?? []).join(", ")}.`);
      props.fechar();
    } catch (e) {
      toastErro(e);
    }
  };
  const enviarMensagem = async () => {
    try {
      const r = await chamar<any>("documentos.mensagem", { id: props.id, telefone: telefone ?? m.telefone ?? "" });
      abrirLigacao(r.url);
      props.fechar();
    } catch (e) {
      toastErro(e);
    }
  };
  const copiar = () =>
    navigator.clipboard.writeText(m.texto ?? "").then(() => mostrarToast("Texto copiado."), () => mostrarToast("Não foi possível copiar o texto.", "erro"));
  return (
    <Dialogo titulo={`Enviar ${props.numero}`} fechar={props.fechar} largura={480}>
      <div class="campo"><label for="env-email">Email do cliente</label>
        <input id="env-email" value={para ?? m.email ?? ""} onInput={(e) => setPara((e.target as HTMLInputElement).value)} />
        <p class="campo-msg dica">Vários endereços separados por «;»</p></div>
      <Botao onClick={enviarEmail}>Enviar por email</Botao>
      <div class="campo"><label for="env-tel">Telefone (WhatsApp)</label>
        <input id="env-tel" value={telefone ?? m.telefone ?? ""} onInput={(e) => setTelefone((e.target as HTMLInputElement).value)} /></div>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={enviarMensagem}>Abrir no WhatsApp</Botao>
        <Botao variante="fantasma" onClick={copiar}>Copiar texto</Botao>
      </div>
    </Dialogo>
  );
}
