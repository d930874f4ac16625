// Printed pages of the front-end: the print area and trigger, the document
// layouts (receipt width, A4/A5, delivery note), the report header and the
// tax authority's QR block.
import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useState } from "preact/hooks";
import { data, numero, percentagem } from "../util/formatos";
import { porExtenso } from "../util/extenso";
import { codigo_qr } from "../util/qr";

// Money on printed pages: no-break thousands, decimal comma, no currency.
const v = (c: unknown) => numero((Number(c) || 0) / 100, 2, 2);
const q = (n: unknown) => numero(Number(n) || 0, 3);
const NIF_CONSUMIDOR = "999999999";
const LIQUIDACAO = ["RECIBO", "PAGAMENTO"];
const NAO_FACTURA = ["PROFORMA", "TRANSPORTE", ...LIQUIDACAO];
const ISENCOES: Record<string, string> = {
  M00: "Regime Transitório", M02: "Transmissão de bens e serviço não sujeita", M04: "IVA – Regime de Não Sujeição",
};
export const textoIsencao = (codigo: string) => `${codigo} ${ISENCOES[codigo] ?? "Isento"}`;
const FRASE_BENS = "Os bens e/ou serviços foram colocados à disposição do adquirente na data e local do documento.";

/** "Original", "Duplicado", …; a second issue prefixes "2.ª Via — ". */
export function nomeVia(n: number, segunda = false): string {
  const nome = ["Original", "Duplicado", "Triplicado", "Quadruplicado"][n - 1] ?? `Cópia ${n}`;
  return segunda ? `2.ª Via — ${nome}` : nome;
}

/** The verification link of a document at the tax authority's portal. */
export function ligacaoAgt(nif: string, numeroDoc: string): string {
  return `https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=${encodeURIComponent(nif)}&document=${String(numeroDoc).replace(/ /g, "%20")}`;
}

export function area_impressao({ children }: { children: ComponentChildren }) {
  let el = document.getElementById("print-area");
  if (!el) {
    el = document.createElement("div");
    el.id = "print-area";
    document.body.appendChild(el);
  }
  return createPortal(<>{children}</>, el);
}
export const AreaImpressao = area_impressao;

/** Opens the system's print dialog once the print area has been drawn. */
export function imprimir_pagina(pagina?: "A5"): void {
  setTimeout(() => {
    let estilo: HTMLStyleElement | null = null;
    if (pagina === "A5") {
      estilo = document.createElement("style");
      estilo.textContent = "@page { size: A5; margin: 7mm; }";
      document.head.appendChild(estilo);
    }
    window.print();
    estilo?.remove();
  }, 80);
}

/** Whether the print area is shown (for `ms` after the action), and the action that fills it and prints it once. */
export function useImprimir(ms = 1500): [boolean, () => void] {
  const [aImprimir, setAImprimir] = useState(false);
  useEffect(() => {
    if (!aImprimir) return;
    imprimir_pagina();
    const h = setTimeout(() => setAImprimir(false), ms);
    return () => clearTimeout(h);
  }, [aImprimir]);
  return [aImprimir, () => setAImprimir(true)];
}

export function bloco_qr_agt({ doc, tamanho }: { doc: any; tamanho: string }) {
  if (!doc?.fe) return null;
  const s = codigo_qr(ligacaoAgt(doc.fe.nif ?? "", doc.documento?.numero_doc ?? ""), "M");
  const n = s.tamanho + 8;
  const rects: ComponentChildren[] = [];
  s.modulos.forEach((l, y) => l.forEach((m, x) => m && rects.push(<rect x={x + 4} y={y + 4} width={1} height={1} />)));
  return (
    <div class="bloco-qr">
      <svg role="img" aria-label="QR code da AGT" viewBox={`0 0 ${n} ${n}`} width={tamanho} height={tamanho} shape-rendering="crispEdges" class="qr-agt">
        <rect x={0} y={0} width={n} height={n} fill="#fff" />
        <g fill="#000">{rects}</g>
      </svg>
      <small>{doc.fe.estado === "VALIDO" ? "Documento validado pela AGT (facturação electrónica)" : "Documento comunicado à AGT (facturação electrónica)"}</small>
    </div>
  );
}
export const BlocoQrAgt = bloco_qr_agt;

export function linhaCertificacao(doc: any): string | null {
  const d = doc.documento ?? {};
  const e = doc.empresa ?? {};
  if (!d.hash_controlo) return null;
  if (Number(d.importado) === 1) return `${d.hash_controlo}-Processado por programa válido n.º ${String(e.certificado_anterior ?? "").trim() || "(DORUNA)"}`;
  return `${d.hash_controlo}-Processado por programa válido n.º ${certificadoImpresso(String(e.certificado ?? "").trim())}`;
}

// The number in its AGT form ("123/AGT/2026") as it stands; a number kept from
// before the form was checked, with the "/AGT" documents always printed after it.
function certificadoImpresso(certificado: string): string {
  if (!certificado) return "(por certificar)";
  return /^\d+\/AGT\/\d{4}$/.test(certificado) ? certificado : `${certificado}/AGT`;
}

const localidade = (e: any) => `${e.localidade || e.provincia || "Luanda"} - Angola`;
/** The currency of a document in another currency with its own total; `total` is always in kwanzas. */
const moedaComTotal = (d: any): string | null => (d.moeda && d.moeda !== "AOA" && d.total_moeda != null ? d.moeda : null);
const nifCliente = (nif: string) => (!nif || nif === NIF_CONSUMIDOR ? "Consumidor Final" : nif);

function linhasPagamento(doc: any): { rotulo: string; valor: number }[] {
  const d = doc.documento ?? {};
  const pags: any[] = doc.pagamentos ?? [];
  if (!pags.some((p) => p.moeda)) {
    const r: { rotulo: string; valor: number }[] = pags.map((p) => ({ rotulo: p.descricao, valor: p.valor }));
    if (Number(d.troco) > 0 && pags.some((p) => p.modo_codigo === "NU")) r.push({ rotulo: "Troco", valor: d.troco });
    return r;
  }
  const emKz = (p: any) => Math.round((Number(p.valor_moeda) / 100) * Number(p.cambio) * 100);
  const outrosKz = pags.filter((p) => p.modo_codigo !== "NU" && !p.moeda).reduce((a, p) => a + Number(p.valor), 0);
  const moedasKz = pags.filter((p) => p.moeda).reduce((a, p) => a + emKz(p), 0);
  return pags.map((p) =>
    p.moeda
      ? { rotulo: `Numerário ${p.moeda} ${v(p.valor_moeda)} × ${numero(Number(p.cambio), 6, 2)}`, valor: emKz(p) }
      : p.modo_codigo === "NU"
        ? { rotulo: p.descricao, valor: Math.max(0, Number(d.valor_entregue) - outrosKz - moedasKz) }
        : { rotulo: p.descricao, valor: p.valor },
  );
}

export function pagina_talao({ doc, via, mm58 }: { doc: any; via: string; mm58?: boolean }) {
  const d = doc.documento ?? {};
  const e = doc.empresa ?? {};
  const liq = LIQUIDACAO.includes(d.classe);
  const segunda = via.startsWith("2.ª");
  const mostrarVia = via !== "Original" && !segunda;
  const venc = d.data_vencimento && String(d.data_vencimento).slice(0, 10) !== String(d.data_emissao).slice(0, 10) && !liq;
  const fid = doc.fidelizacao;
  const credito = Number(d.credito) === 1;
  const cert = linhaCertificacao(doc);
  return (
    <article class={`pagina-talao ${mm58 ? "mm58" : ""}`}>
      <header class="centro">
        {e.logo && <img src={e.logo} class="talao-logo" alt="" />}
        <strong>{e.nome}</strong>
        {e.designacao_comercial && e.designacao_comercial !== e.nome && <div>{e.designacao_comercial}</div>}
        {e.endereco && <div>{e.endereco}</div>}
        {e.telefone && <div>Tel.: {e.telefone}</div>}
        <div>NIF: {e.nif}</div>
        <div>{localidade(e)}</div>
      </header>
      {segunda && <p class="centro"><strong>2.ª via em conformidade com o original</strong></p>}
      <div class="duas"><strong>{d.numero_doc}</strong><strong>{d.tipo_desc}</strong></div>
      {mostrarVia && <div class="direita">{via}</div>}
      <div class="duas"><span>Data: {data(d.data_emissao)}</span><span>Hora: {String(d.data_hora ?? "").length >= 16 ? String(d.data_hora).slice(11, 16) : ""}</span></div>
      <div>Cliente : {d.entidade_nome}</div>
      <div>NIF : {nifCliente(d.entidade_nif)}</div>
      {d.doc_origem && <div>Ref.: {d.doc_origem}</div>}
      {d.motivo && <div>Motivo: {d.motivo}</div>}
      {venc && <div>{d.classe === "PROFORMA" ? "Válido até" : "Vencimento"}: {data(d.data_vencimento)}</div>}
      {NAO_FACTURA.includes(d.classe) && <p>Este documento não serve de factura</p>}
      {d.estado === "A" && <p><strong>*** DOCUMENTO ANULADO ***</strong></p>}
      {!liq ? (
        <>
          <strong>Descrição</strong>
          <div class="grelha-talao talao-cab"><span>Qtd</span><span>Un</span><span>P. Unit</span><span>Desc.%</span><span>Taxa%</span><span>Valor</span></div>
          {(doc.linhas ?? []).map((l: any) => (
            <div class="linha-talao">
              <div>{l.descricao}</div>
              <div class="grelha-talao">
                <span>{q(l.quantidade)}</span><span>{l.unidade || "un"}</span><span>{v(l.preco_unitario)}</span>
                <span>{Number(l.desconto_pct) ? numero(Number(l.desconto_pct), 2) : "0"}</span><span>{numero(Number(l.taxa_iva_pct), 2)}</span><span>{v(l.total)}</span>
              </div>
              {l.motivo_isencao && <small>{textoIsencao(l.motivo_isencao)}</small>}
              {l.lote && <small> Lote {l.lote}</small>}
            </div>
          ))}
        </>
      ) : (
        <>
          <div class="grelha-liq talao-cab"><span>Documento</span><span>Data</span><span>Valor</span></div>
          {(doc.liquidacoes ?? []).map((l: any) => (
            <div class="grelha-liq"><span>{l.numero_doc}</span><span>{data(l.data_emissao)}</span><span>{v(l.valor)}</span></div>
          ))}
        </>
      )}
      <div class="totais-talao">
        {!liq && <>
          <div class="duas"><span>Total sem Imposto</span><span>{v(d.total_bruto)}</span></div>
          <div class="duas"><span>Descontos</span><span>{v(d.total_desconto)}</span></div>
          <div class="duas"><span>Total Imposto</span><span>{v(d.total_iva)}</span></div>
        </>}
        {moedaComTotal(d) && <div class="duas"><strong>Total ({moedaComTotal(d)})</strong><strong>{v(d.total_moeda)}</strong></div>}
        <div class="duas"><strong>Total (AOA)</strong><strong data-total-doc>{v(d.total)}</strong></div>
        {Number(d.valor_entregue) > 0 && <div class="duas"><span>Valor Entregue</span><span>{v(d.valor_entregue)}</span></div>}
        {Number(d.troco) > 0 && <div class="duas"><span>Troco</span><span data-troco-doc>{v(d.troco)}</span></div>}
      </div>
      {(doc.pagamentos ?? []).length > 0 && (
        <>
          <div class="titulo-regra">Modo de Pagamento</div>
          {linhasPagamento(doc).map((p) => <div class="duas"><span>{p.rotulo}</span><span>{v(p.valor)}</span></div>)}
        </>
      )}
      {fid && (Number(fid.ganhos) > 0 || Number(fid.gastos) > 0) && (
        <>
          <div class="titulo-regra">Pontos de Fidelização</div>
          <div class="duas"><span>{credito ? "Pontos devolvidos" : "Pontos ganhos"}</span><span>+{fid.ganhos}</span></div>
          <div class="duas"><span>{credito ? "Pontos retirados" : "Pontos usados"}</span><span>−{fid.gastos}</span></div>
          <div class="duas"><span>Saldo de pontos</span><span>{fid.saldo}</span></div>
        </>
      )}
      {!liq && (doc.resumo_iva ?? []).length > 0 && (
        <>
          <div class="titulo-regra">Resumo de Imposto</div>
          <div class="grelha-iva talao-cab"><span>Taxa</span><span>Incidência</span><span>Total Imposto</span></div>
          {doc.resumo_iva.map((r: any) => (
            <div class="grelha-iva"><span>{percentagem(Number(r.taxa))}{r.motivo_isencao ? ` ${r.motivo_isencao}` : ""}</span><span>{v(r.base)}</span><span>{v(r.iva)}</span></div>
          ))}
        </>
      )}
      {d.classe === "VENDA" && <p class="pequeno">{FRASE_BENS}</p>}
      {doc.fe && <div class="centro"><BlocoQrAgt doc={doc} tamanho="32mm" /></div>}
      {cert && <p class="pequeno centro">{cert}</p>}
      <p>Operador: {d.utilizador}</p>
      {d.classe === "PROFORMA" && (e.bancos ?? []).map((b: any) => <div>{b.banco}: {b.iban}</div>)}
      {d.texto_rodape && <p>{d.texto_rodape}</p>}
      {e.rodape && <p>{e.rodape}</p>}
      <p class="centro">* OBRIGADO VOLTE SEMPRE *</p>
    </article>
  );
}
export const PaginaTalao = pagina_talao;

export function pagina_a4({ doc, via }: { doc: any; via: string }) {
  const d = doc.documento ?? {};
  const e = doc.empresa ?? {};
  const o = { mostrar_bancos: true, valor_extenso: true, assinaturas: false, mostrar_operador: true, ...(doc.opcoes ?? {}) };
  const liq = LIQUIDACAO.includes(d.classe);
  const stock = d.classe === "STOCK";
  const compra = d.grupo === "COMPRAS";
  const cert = linhaCertificacao(doc);
  const h = Math.min(
    (doc.linhas ?? []).reduce((a: number, l: any) => a + Math.round((Number(l.quantidade) * Number(l.preco_unitario) * Number(l.desconto_pct || 0)) / 100), 0),
    Number(d.total_desconto) || 0,
  );
  const bancos = o.mostrar_bancos && (e.bancos ?? []).length > 0 && !liq && !stock && !compra;
  const a5 = d.formato === "A5";
  return (
    <article class={`pagina-a4 ${a5 ? "a5" : ""}`}>
      <div class="a4-topo">
        <div>
          {e.logo && <img src={e.logo} class="a4-logo" alt="" />}
          <strong>{e.nome}</strong>
          {e.designacao_comercial && e.designacao_comercial !== e.nome && <div>{e.designacao_comercial}</div>}
          <div>NIF: {e.nif}</div>
          {e.endereco && <div>{e.endereco}</div>}
          {e.telefone && <div>Tel. : {e.telefone}</div>}
          {e.email && <div>Email: {e.email}</div>}
          <div>{localidade(e)}</div>
        </div>
        <div class="direita">
          <strong class="via">{via}</strong>
          <div>{String(d.tipo_desc ?? "").toUpperCase()}</div>
          <div class="a4-numero">{d.numero_doc}</div>
          {NAO_FACTURA.includes(d.classe) && <div>Este documento não serve de factura</div>}
          {d.estado === "A" && <div><strong>DOCUMENTO ANULADO</strong></div>}
          {!stock && (
            <div class="a4-cliente">
              <div>Exmo(s) Senhor(es)</div>
              <strong>{d.entidade_nome}</strong>
              {d.entidade_endereco && <div>{d.entidade_endereco}</div>}
              {d.entidade_localidade && <div>{d.entidade_localidade}</div>}
            </div>
          )}
          {d.observacoes && <em>{d.observacoes}</em>}
        </div>
      </div>
      <table class="a4-cab">
        <thead><tr>
          <th>{compra ? "N/ Nº Contrib." : "V/ Nº Contrib."}</th><th>{compra ? "Fornecedor" : "Cliente"}</th><th>{compra ? "V/ Documento" : "V/ Refª"}</th>
          <th>Data de Emissão</th><th>Hora</th>
          {!liq && !stock && <th>{d.classe === "PROFORMA" ? "Validade" : "Data de Vencimento"}</th>}
          {!liq && !stock && d.prazo_desc && <th>Condição de Pagamento</th>}
          {d.doc_origem && <th>Documento de Origem</th>}
          {stock && <th>Armazém</th>}
          <th>Moeda</th>
        </tr></thead>
        <tbody><tr>
          <td>{nifCliente(d.entidade_nif)}</td><td>{d.entidade_id ?? "—"}</td><td>{d.doc_externo || d.referencia || "—"}</td>
          <td>{data(d.data_emissao)}</td><td>{String(d.data_hora ?? "").slice(11, 16)}</td>
          {!liq && !stock && <td>{data(d.data_vencimento || d.data_emissao)}</td>}
          {!liq && !stock && d.prazo_desc && <td>{d.prazo_desc}</td>}
          {d.doc_origem && <td>{d.doc_origem}</td>}
          {stock && <td>{d.armazem}{d.armazem_destino ? ` → ${d.armazem_destino}` : ""}</td>}
          <td>{d.moeda || "AOA"}</td>
        </tr></tbody>
      </table>
      {d.motivo && <p>Motivo de emissão: {d.motivo}</p>}
      {d.transporte && typeof d.transporte === "object" && (
        <div class="a4-transporte">
          <div>Local de carga: {d.transporte.carga_local || "—"}{d.transporte.carga_data ? ` · ${String(d.transporte.carga_data).replace("T", " ")}` : ""}</div>
          <div>Local de descarga: {d.transporte.descarga_local || "—"}{d.transporte.descarga_data ? ` · ${String(d.transporte.descarga_data).replace("T", " ")}` : ""}</div>
          <div>Viatura: {d.transporte.matricula}</div>
          <div>Motorista: {d.transporte.motorista}</div>
        </div>
      )}
      {!liq ? (
        <table class="a4-linhas">
          <thead><tr><th>Referência</th><th>Descrição</th><th>Qtd</th><th>Un</th><th>Preço Unit.</th><th>Desc.(%)</th><th>Taxa(%)</th><th>Total</th></tr></thead>
          <tbody>
            {(doc.linhas ?? []).map((l: any) => (
              <tr>
                <td>{l.referencia}</td>
                <td>{l.descricao}{(l.motivo_isencao || l.lote) && <small><br />{[l.motivo_isencao && textoIsencao(l.motivo_isencao), l.lote && `Lote ${l.lote}${l.validade ? ` · validade ${data(l.validade)}` : ""}`].filter(Boolean).join(" · ")}</small>}</td>
                <td class="num">{q(l.quantidade)}</td><td>{l.unidade || "un"}</td><td class="num">{v(l.preco_unitario)}</td>
                <td class="num">{Number(l.desconto_pct) ? numero(Number(l.desconto_pct), 2, 2) : "0,00"}</td><td class="num">{numero(Number(l.taxa_iva_pct), 2, 2)}</td><td class="num">{v(l.valor_liquido)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <table class="a4-linhas">
          <thead><tr><th>Doc. de Referência</th><th>Data de Emissão</th><th>Total</th><th>Liquidado</th></tr></thead>
          <tbody>{(doc.liquidacoes ?? []).map((l: any) => <tr><td>{l.numero_doc}</td><td>{data(l.data_emissao)}</td><td class="num">{v(l.total)}</td><td class="num">{v(l.valor)}</td></tr>)}</tbody>
        </table>
      )}
      <div class="a4-pe">
        <div class="duas pequeno"><span>{cert}</span>{o.mostrar_operador && <span>Operador : {d.utilizador}</span>}</div>
        <div class="a4-colunas">
          <div>
            {!liq && (doc.resumo_iva ?? []).length > 0 && (
              <table><caption>Resumo de imposto</caption>
                <thead><tr><th>Descrição</th><th>Taxa</th><th>Incidência</th><th>Imposto</th></tr></thead>
                <tbody>{doc.resumo_iva.map((r: any) => <tr><td>{r.motivo_isencao ? textoIsencao(r.motivo_isencao) : "IVA"}</td><td>{percentagem(Number(r.taxa))}</td><td class="num">{v(r.base)}</td><td class="num">{v(r.iva)}</td></tr>)}</tbody>
              </table>
            )}
            {(doc.retencoes ?? []).length > 0 && (
              <table><caption>Retenções</caption>
                <thead><tr><th>Tipo</th><th>Percent.(%)</th><th>Retenção</th></tr></thead>
                <tbody>{doc.retencoes.map((r: any) => <tr><td>{r.descricao || r.codigo}</td><td>{numero(Number(r.percentagem), 2, 2)}</td><td class="num">{v(r.valor)}</td></tr>)}</tbody>
              </table>
            )}
            {(doc.pagamentos ?? []).length > 0 && (
              <table><caption>Método de pagamento</caption>
                <tbody>{doc.pagamentos.map((p: any) => <tr><td>{p.descricao}{p.moeda ? ` (${p.moeda} ${v(p.valor_moeda)} ao câmbio ${numero(Number(p.cambio), 6, 2)})` : ""}</td><td class="num">{v(p.valor)}</td></tr>)}</tbody>
              </table>
            )}
            {bancos && (
              <table><caption>Coordenadas bancárias</caption>
                <thead><tr><th>Banco</th><th>Conta</th><th>IBAN</th></tr></thead>
                <tbody>{e.bancos.map((b: any) => <tr><td>{b.banco}</td><td>{b.conta}</td><td>{b.iban}</td></tr>)}</tbody>
              </table>
            )}
          </div>
          <div class="a4-totais">
            {!liq && <>
              <div class="duas"><span>Total Ilíquido</span><span>{v(d.total_bruto)}</span></div>
              <div class="duas"><span>Descontos por Linha</span><span>{v(h)}</span></div>
              <div class="duas"><span>Desconto Global</span><span>{v((Number(d.total_desconto) || 0) - h)}</span></div>
              <div class="duas"><span>Total Líquido</span><span>{v(d.total_liquido)}</span></div>
              <div class="duas"><span>Imposto (IVA)</span><span>{v(d.total_iva)}</span></div>
              <div class="duas"><span>Total com Imposto</span><span>{v(d.total)}</span></div>
              <div class="duas"><span>Retenção</span><span>{v(d.total_retencao)}</span></div>
            </>}
            {moedaComTotal(d) && <div class="duas a4-total"><span>{liq ? "Liquidado" : "Total do documento"}<small><br />({moedaComTotal(d)})</small></span><strong>{v(d.total_moeda)}</strong></div>}
            <div class="duas a4-total"><span>{liq ? "Liquidado" : "Total do documento"}<small><br />(AOA)</small></span><strong>{v(d.total)}</strong></div>
            {(doc.retencoes ?? []).length > 0 && <div class="duas"><span>Total a pagar</span><span>{v(Number(d.total) - Number(d.total_retencao))}</span></div>}
            {d.moeda && d.moeda !== "AOA" && d.total_moeda && <div>Total em {d.moeda}: {v(d.total_moeda)} · câmbio {String(d.cambio).replace(".", ",")} Kz</div>}
            {(doc.custos ?? []).length > 0 && <div>Custos adicionais (no custo dos artigos): {v(doc.custos.reduce((a: number, c: any) => a + Number(c.valor), 0))}</div>}
            {(o.valor_extenso || liq) && !stock && <p>{d.prefixo_extenso || "São"}: {porExtenso(Number(d.total) || 0)}</p>}
          </div>
        </div>
        {(o.assinaturas || d.tipo_codigo === "NC") && (
          <div class="a4-assinaturas">
            <span>{d.classe === "PAGAMENTO" ? "Recebi" : "Assinatura do cliente"}</span>
            {o.assinaturas && <span>{e.nome}</span>}
          </div>
        )}
        {doc.fe && <BlocoQrAgt doc={doc} tamanho="28mm" />}
        <footer>
          {d.texto_rodape && <p>{d.texto_rodape}</p>}
          {d.classe === "VENDA" && <p>{FRASE_BENS}</p>}
          {e.rodape && <p>{e.rodape}</p>}
          <small class="direita">Processado por Mercalo</small>
        </footer>
      </div>
    </article>
  );
}
export const PaginaA4 = pagina_a4;

export function nota_entrega({ doc, talao }: { doc: any; talao: boolean }) {
  const d = doc.documento ?? {};
  const e = doc.empresa ?? {};
  if (talao)
    return (
      <article class="pagina-talao mono">
        <div class="centro"><strong>{e.designacao_comercial || e.nome}</strong><div>NIF: {e.nif}</div><div>{e.endereco}</div><div>Tel: {e.telefone}</div></div>
        <hr class="tracejado" />
        <strong>NOTA DE ENTREGA</strong>
        <div>Ref. {d.tipo_desc} {d.numero_doc}</div>
        <div>Data: {data(d.data_emissao)} {String(d.data_hora ?? "").slice(11, 16)}</div>
        <div>Cliente: {d.entidade_nome}</div>
        {d.entidade_nif !== NIF_CONSUMIDOR && <div>NIF: {d.entidade_nif}</div>}
        <hr class="tracejado" />
        <div class="duas"><strong>Descrição</strong><strong>Qtd</strong></div>
        {(doc.linhas ?? []).map((l: any) => <div class="duas"><span>{l.descricao}</span><span>{q(l.quantidade)} {l.unidade || "un"}</span></div>)}
        <hr class="tracejado" />
        <p>Entregou ____________</p><p>Recebeu ____________</p>
        <p>Este documento não serve de factura.</p>
        <p class="centro">* OBRIGADO, VOLTE SEMPRE *</p>
      </article>
    );
  return (
    <article class="pagina-a4">
      <div class="a4-topo">
        <div>{e.logo && <img src={e.logo} class="a4-logo" alt="" />}<strong>{e.nome}</strong><div>NIF: {e.nif}</div><div>{e.endereco}</div></div>
        <div class="direita"><strong>NOTA DE ENTREGA</strong><div>Ref. {d.tipo_desc} {d.numero_doc}</div><div>Data: {data(d.data_emissao)}</div></div>
      </div>
      <div class="a4-cliente a4-moldura"><strong>{d.entidade_nome}</strong>{d.entidade_nif !== NIF_CONSUMIDOR && <div>NIF: {d.entidade_nif}</div>}<div>{d.entidade_endereco}</div></div>
      <table class="a4-linhas">
        <thead><tr><th>Ref.</th><th>Descrição</th><th>Quantidade</th><th>Conferido</th></tr></thead>
        <tbody>{(doc.linhas ?? []).map((l: any) => <tr><td>{l.referencia}</td><td>{l.descricao}</td><td class="num">{q(l.quantidade)} {l.unidade || "un"}</td><td>☐</td></tr>)}</tbody>
      </table>
      {d.observacoes && <p>Observações: {d.observacoes}</p>}
      <div class="a4-assinaturas"><span>Entregou</span><span>Recebeu (nome, data e assinatura)</span></div>
      <p>Este documento não serve de factura.</p>
    </article>
  );
}
export const NotaEntrega = nota_entrega;

/** A report's heading: the company and the report's title. Printed on each of thousands of payslips: no text in it that prints nothing. */
export function cabecalho_relatorio({ empresa: e, titulo, numero: n, children }: { empresa: any; titulo: string; numero?: string; children?: ComponentChildren }) {
  return (
    <header class="cab-relatorio">
      <div>
        {e?.logo ? <img src={e.logo} alt="" /> : null}
        <strong>{e?.designacao_comercial || e?.nome}</strong>
        {e?.designacao_comercial ? <div>{e.nome}</div> : null}
        <div>{`NIF: ${e?.nif ?? ""}`}</div>
        <div>{[e?.endereco, e?.localidade, e?.provincia].filter(Boolean).join(", ") || null}</div>
        <div>{[e?.telefone && `Tel: ${e.telefone}`, e?.email].filter(Boolean).join(" · ") || null}</div>
      </div>
      <div class="direita"><strong>{titulo.toUpperCase()}</strong>{n ? <div>{n}</div> : null}{children}</div>
    </header>
  );
}
