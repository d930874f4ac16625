// The new-document screen: any document that is not a receipt, composed line
// by line, optionally from an origin document or a workshop service order,
// issued with one `documentos.emitir` and shown in the viewer.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { artigosCodigo } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import {
  artigosPorIds, contasPendentes, documentosAuxiliares, documentosCreditavel,
  documentosObter, entidadesEnderecos, entidadesObter, oficinaAssociar, oficinaOrdem, rhVendedores, seriesListar,
} from "../../chamadas/documentos";
import { useConsulta } from "../../estado/consultas";
import { sessao, tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { navegar } from "../../shell/navegacao";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { useFocoNoPrimeiroCampo } from "../../ui/foco";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { SeletorArtigo, SeletorEntidade } from "../../ui/seletores";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { data, dinheiro, hoje, numero, percentagem, quantidade, valorSimples } from "../../util/formatos";
import { bip } from "../../util/leitor";
import { EscolherOrigem, PinSupervisor } from "./DialogosDocumento";
import { emitirDocumento } from "./emitido";
import { Linhas } from "./LinhasDocumento";
import { juntarOuAcrescentar, limitarCreditavel, type Retencao } from "./linhas";
import {
  bloqueio, cambioDe, estrangeira, type Flags, flagsDoTipo, type Form, linhaDeArtigo, type LinhaForm, novaChave,
  pedidoEmitir, totaisDoForm,
} from "./novo";

const Visualizador = lazy(() => import("./Visualizador"));

const GRUPO_NOME: Record<string, string> = { VENDAS: "Vendas", COMPRAS: "Compras", STOCK: "Gestão de Stock" };
const DEDUCOES = [
  ["", "Automático (pelo tipo de artigo)"], ["INV", "INV — Existências / inventário"], ["MFI", "MFI — Meios fixos e investimentos"],
  ["OBC", "OBC — Outros bens de consumo"], ["SERV", "SERV — Serviços"], ["IMPT", "IMPT — Importação"], ["SCE", "SCE — Serviços contratados no estrangeiro"],
];

const somarDias = (dias: number): string => hoje(new Date(Date.now() + dias * 86_400_000));

function formInicial(tipo: string, armazem: number, validadeDias: number): Form {
  return {
    tipo, entidade: null, armazem_id: armazem, armazem_destino_id: null, prazo: "PP",
    data_vencimento: validadeDias > 0 ? somarDias(validadeDias) : hoje(), referencia: "", serie: "", vendedor_id: null,
    endereco_entrega: "", doc_externo: "", doc_externo_data: "", doc_externo_hash: "", deducao_tipo: "", motivo: "", observacoes: "",
    moeda: "AOA", cambioTexto: "1", custos: [], origem: null, global: 0, retencoes: [],
    transporte: { carga_local: "", carga_data: "", descarga_local: "", descarga_data: "", matricula: "", motorista: "" },
    modo: "NU", manual: { ligado: false, serie: "", numero: "", data: "" }, linhas: [],
  };
}

const v = (e: Event) => (e.target as HTMLInputElement).value;

export default function NovoDocumento({ params, consulta }: { params?: Record<string, string>; consulta?: string }) {
  const codigo = (params?.tipo || "FT").toUpperCase();
  const q = new URLSearchParams(consulta ?? "");
  const origemId = Number(q.get("origem")) || null;
  const ordemId = Number(q.get("ordem")) || null;
  const tabelas = useTabelas();
  const aux = useConsulta<any>(["doc-auxiliares"], () => enviar(documentosAuxiliares()), { frescoMs: 300_000 });
  const tipo = (tabelas.dados?.tipos_documento ?? []).find((t: any) => t.codigo === codigo);
  if (!tabelas.dados || !aux.dados) return <p class="a-carregar">A carregar…</p>;
  if (!tipo) return <div class="pagina"><CabecalhoPagina titulo="Novo documento" /><p>Tipo de documento desconhecido: {codigo}.</p></div>;
  return <Formulario key={`${codigo}-${origemId}-${ordemId}`} tipo={tipo} tabelas={tabelas.dados} aux={aux.dados} origemId={origemId} ordemId={ordemId} />;
}

function Formulario(props: { tipo: any; tabelas: any; aux: any; origemId: number | null; ordemId: number | null }) {
  const { tipo, tabelas, aux } = props;
  const flags: Flags = flagsDoTipo(tipo, !!tabelas.precos_com_iva);
  const armazem = Number(tabelas.armazem_id ?? sessao.value?.armazem_id) || 1;
  const [f, setF] = useState<Form>(() => formInicial(tipo.codigo, armazem, Number(tipo.validade_dias) || 0));
  const mudar = (p: Partial<Form>) => setF((x) => ({ ...x, ...p }));
  const [entidade, setEntidade] = useState<any>(null);
  const [saldo, setSaldo] = useState<number | null>(null);
  const [enderecos, setEnderecos] = useState<string[]>([]);
  const [aviso, setAviso] = useState<string | null>(null);
  const [ordem, setOrdem] = useState<any>(null);
  const [escolherOrigem, setEscolherOrigem] = useState(false);
  const [pedirPin, setPedirPin] = useState<string | null>(null);
  const [emitido, setEmitido] = useState<number | null>(null);
  const [aEmitir, correr] = useOcupado();
  const chave = useRef(crypto.randomUUID());
  const caixa = useFocoNoPrimeiroCampo<HTMLFormElement>();
  const series = useConsulta<any[]>(["series", tipo.codigo], () => enviar(seriesListar(tipo.codigo)));
  const vendedores = useConsulta<any[]>(["vendedores"], () => enviar(rhVendedores()), { frescoMs: 300_000, activa: flags.ecra === "venda" });
  const retencoes: Retencao[] = aux.retencoes ?? [];
  const moedas: any[] = aux.moedas ?? [];
  const prazos: any[] = aux.prazos ?? [];
  const estr = estrangeira(f, flags);
  const t = totaisDoForm(f, flags, retencoes);
  const motivoBloqueio = bloqueio(f, flags);
  const modos = (tabelas.modos_pagamento ?? []).filter((m: any) => m.codigo !== "CS");
  const seriesActivas = (series.dados ?? []).filter((s: any) => Number(s.ativa) && !Number(s.manual));
  const seriesManuais = (series.dados ?? []).filter((s: any) => Number(s.ativa) && Number(s.manual));
  const padrao = seriesActivas.find((s: any) => Number(s.padrao));
  const podeManual = !!Number(tipo.assinado) && tipo.grupo === "VENDAS" && ["VENDA", "TRANSPORTE"].includes(tipo.classe) && tem("vendas.documento_manual") && !props.origemId;
  const grupoEntidade = flags.ecra === "compra" ? "F" : "C";

  // Choosing an entity: its record, balance, addresses, habitual withholding and seller.
  async function escolherEntidade(e: any, manterVendedor = false) {
    mudar({ entidade: e ? { id: e.id, nome: e.nome, nif: e.nif } : null });
    if (!e) return setEntidade(null);
    try {
      const ficha = await enviar<any>(entidadesObter(e.id));
      setEntidade(ficha);
      const pend = await enviar<any>(contasPendentes(grupoEntidade, e.id)).catch(() => null);
      setSaldo(((pend?.documentos ?? []) as any[]).reduce((a, d) => a + Number(d.valor_pendente), 0));
      if (flags.ecra === "venda" && e.id !== 1)
        enviar<any[]>(entidadesEnderecos(e.id)).then((r) => setEnderecos((r ?? []).map((x) => [x.endereco, x.localidade].filter(Boolean).join(", "))), () => setEnderecos([]));
      else setEnderecos([]);
      setF((x) => ({
        ...x,
        retencoes: flags.ecra !== "stock" && !flags.credito && ficha?.retencao && retencoes.some((r) => r.codigo === ficha.retencao) ? [ficha.retencao] : x.retencoes,
        vendedor_id: flags.ecra === "venda" && x.vendedor_id == null && !manterVendedor && ficha?.vendedor_id ? Number(ficha.vendedor_id) : x.vendedor_id,
      }));
    } catch (x) {
      toastErro(x);
    }
  }

  // The origin document or the service order, once.
  useEffect(() => {
    if (props.origemId) carregarOrigem(props.origemId);
    else if (props.ordemId) carregarOrdem(props.ordemId);
  }, []);

  async function carregarOrigem(id: number) {
    try {
      const doc = await enviar<any>(documentosObter(id));
      const d = doc.documento;
      mudar({ origem: { id, numero: d.numero_doc } });
      if (d.entidade_id) await escolherEntidade({ id: d.entidade_id, nome: d.entidade_nome, nif: d.entidade_nif });
      if (d.classe === "PROFORMA" && d.estado === "N" && d.data_vencimento && String(d.data_vencimento).slice(0, 10) < hoje())
        setAviso(`Expirou a ${data(d.data_vencimento)}: confirme preços e condições`);
      const ids = [...new Set((doc.linhas ?? []).map((l: any) => Number(l.artigo_id)).filter(Boolean))] as number[];
      const artigos = new Map(((ids.length ? await enviar<any[]>(artigosPorIds(ids)) : []) ?? []).map((a: any) => [Number(a.id), a]));
      let linhas: LinhaForm[] = (doc.linhas ?? []).map((l: any) => {
        const a: any = artigos.get(Number(l.artigo_id)) ?? {};
        const lote = !!Number(a.controla_lote) && !Number(a.composto);
        return {
          key: novaChave(), artigo_id: l.artigo_id ?? null, referencia: l.referencia ?? a.referencia ?? "", descricao: l.descricao ?? "",
          quantidade: Number(l.quantidade), precoTexto: valorSimples(Number(l.preco_unitario)),
          pvp: l.pvp_unitario != null ? Number(l.pvp_unitario) : null, desconto: Number(l.desconto_pct) || 0, taxa: Number(l.taxa_iva_pct ?? a.taxa_pct) || 0,
          unidade: l.unidade ?? a.unidade ?? "", existencia: Number(a.stock) || 0, custo: Number(a.custo_medio) || 0, controla_lote: lote,
          lote: lote && l.lote && !String(l.lote).includes("(") ? l.lote : null, validade: lote ? (l.validade ?? null) : null, precoFixo: flags.credito,
        };
      });
      if (flags.credito) {
        const cr = await enviar<any>(documentosCreditavel(id));
        linhas = limitarCreditavel(linhas, new Map((cr.artigos ?? []).map((a: any) => [Number(a.artigo_id), Number(a.disponivel)])));
        if (!linhas.length) setAviso(`${d.numero_doc} já foi creditado na totalidade.`);
      }
      mudar({ linhas });
    } catch (e) {
      toastErro(e);
    }
  }

  async function carregarOrdem(id: number) {
    try {
      const o = await enviar<any>(oficinaOrdem(id));
      setOrdem(o);
      if (o.entidade_id) await escolherEntidade({ id: o.entidade_id, nome: o.cliente, nif: o.cliente_nif });
      const comArtigo = (o.linhas ?? []).filter((l: any) => l.artigo_id);
      const sem = (o.linhas ?? []).length - comArtigo.length;
      const ids = [...new Set(comArtigo.map((l: any) => Number(l.artigo_id)))] as number[];
      const artigos = new Map(((ids.length ? await enviar<any[]>(artigosPorIds(ids)) : []) ?? []).map((a: any) => [Number(a.id), a]));
      const linhas = comArtigo.map((l: any) => {
        const a = artigos.get(Number(l.artigo_id)) ?? { id: l.artigo_id };
        const nova = linhaDeArtigo(a, { flags, nivel: 1, cambio: 1, estrangeira: false, descontoEntidade: 0, quantidade: Number(l.quantidade) || 1 });
        return { ...nova, descricao: l.descricao || a.descricao || "", desconto: 0, pvp: null, lote: null };
      });
      mudar({ referencia: o.matricula ? `${o.numero} · ${o.matricula}` : String(o.numero), linhas });
      if (sem > 0) setAviso(`${sem} linha(s) da OS sem artigo associado não foram copiadas.`);
    } catch (e) {
      toastErro(e);
    }
  }

  function acrescentar(a: any, qtd = 1, lote?: string | null, validade?: string | null) {
    const nivel = Number(entidade?.nivel_preco) || 1;
    const nova = linhaDeArtigo(a, { flags, nivel, cambio: cambioDe(f), estrangeira: estr, descontoEntidade: Number(entidade?.desconto) || 0, quantidade: qtd, lote, validade });
    setF((x) => ({ ...x, linhas: juntarOuAcrescentar(x.linhas, nova, flags.somarRepetidos) }));
  }

  const mudarLinha = (key: string, p: Partial<LinhaForm>) => setF((x) => ({ ...x, linhas: x.linhas.map((l) => (l.key === key ? { ...l, ...p } : l)) }));

  // A scan typed by a reader anywhere but in a field.
  useEffect(() => {
    let buffer = "";
    let ultimo = 0;
    const tecla = async (e: KeyboardEvent) => {
      const alvo = e.target as HTMLElement;
      if (emitido !== null || pedirPin !== null || /INPUT|TEXTAREA|SELECT/.test(alvo.tagName)) return;
      const agora = Date.now();
      if (agora - ultimo > 80) buffer = "";
      ultimo = agora;
      if (e.key === "Enter" && buffer.length >= 3) {
        const lido = buffer;
        buffer = "";
        const r = await enviar<any>(artigosCodigo(lido)).catch(() => null);
        if (!r) {
          bip(false);
          return mostrarToast(`Nenhum artigo com o código ${lido}.`, "erro");
        }
        bip(true);
        acrescentar(r.artigo ?? r, Number(r.quantidade_lida) || 1, r.lote ?? null, r.validade ?? null);
      } else if (e.key.length === 1) buffer += e.key;
    };
    window.addEventListener("keydown", tecla);
    return () => window.removeEventListener("keydown", tecla);
  });

  const emitir = (pin?: string) =>
    correr(async () => {
      let doc: { id: number };
      try {
        doc = await emitirDocumento(pedidoEmitir(f, flags, t.aPagar, pin), chave);
      } catch (e: any) {
        const msg = String(e?.message ?? e);
        if (!pin && msg.includes("supervisor (PIN)")) return setPedirPin(msg);
        throw e;
      }
      setPedirPin(null);
      if (props.ordemId)
        await enviar(oficinaAssociar(props.ordemId, doc.id)).catch((e) => mostrarToast(`Documento emitido, mas a OS não foi associada: ${e?.message ?? e}`, "erro"));
      setEmitido(doc.id);
    });

  const outrosArmazens = (tabelas.armazens ?? []).filter((a: any) => Number(a.id) !== Number(f.armazem_id));
  const colunasPreco = flags.ecra !== "stock";
  const rotuloPreco = flags.ecra === "venda" ? "Preço unit." : `Custo unit.${estr ? ` (${f.moeda})` : ""}`;
  const moeda = moedas.find((m) => m.codigo === f.moeda);
  const nota = [
    Number(tipo.conta_corrente) === 1 ? "O valor fica em dívida na conta corrente. " : "",
    ({ "-1": "Dá saída de stock. ", "1": "Dá entrada de stock e actualiza o custo médio. ", "3": "Acerta o stock para as quantidades contadas. " } as Record<string, string>)[String(tipo.stock)] ?? "",
    Number(tipo.assinado) ? "Após gravado, o documento é assinado e não pode ser alterado." : "Documento interno (não assinado).",
  ].join("");

  return (
    <div class="pagina novo-documento">
      <CabecalhoPagina titulo={tipo.descricao}
        subtitulo={`${GRUPO_NOME[tipo.grupo] ?? tipo.grupo} · ${tipo.codigo}${Number(tipo.assinado) ? " · documento certificado" : ""}`}
        accoes={<Botao variante="secundario" onClick={() => history.back()}>Voltar</Botao>} />
      {aviso && <div class="caixa-erro" role="status">{aviso}</div>}
      {ordem && (
        <Cartao><strong>Factura da ordem de serviço {ordem.numero} — {ordem.marca} {ordem.modelo} · {ordem.matricula}</strong>
          <p class="nota">Ao gravar, a OS fica marcada como facturada.</p></Cartao>
      )}
      {/* A document is issued by its own button: Enter in a field never signs it. */}
      <form class="doc-grelha" ref={caixa} onSubmit={(e) => { e.preventDefault(); if (!motivoBloqueio && !aEmitir) emitir(); }}
        onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLElement).tagName === "INPUT" && e.preventDefault()}>
        <Cartao class="doc-cabecalho">
          <div class="doc-campos">
            {flags.ecra !== "stock" && (
              flags.credito && f.origem ? <Campo rotulo={grupoEntidade === "C" ? "Cliente" : "Fornecedor"} id="novodo-c1"><input id="novodo-c1" value={f.entidade?.nome ?? ""} disabled /></Campo>
                : <SeletorEntidade tipo={grupoEntidade} valor={f.entidade as any} mudar={(e) => escolherEntidade(e)} />
            )}
            <Campo rotulo="Data" id="novodo-data"><input id="novodo-data" value={data(f.manual.ligado && f.manual.data ? f.manual.data : hoje())} readOnly /></Campo>
            <Campo rotulo={tipo.codigo === "TS" ? "Armazém de origem" : "Armazém"} id="novodo-c3">
              <select id="novodo-c3" value={f.armazem_id} onChange={(e) => mudar({ armazem_id: Number(v(e)) })}>
                {(tabelas.armazens ?? []).map((a: any) => <option value={a.id}>{a.nome}</option>)}
              </select>
            </Campo>
            {tipo.codigo === "TS" && (
              <Campo rotulo="Armazém de destino" id="novodo-armazem-de-destino">
                <select id="novodo-armazem-de-destino" value={f.armazem_destino_id ?? ""} onChange={(e) => mudar({ armazem_destino_id: Number(v(e)) || null })}>
                  <option value="">Seleccione…</option>
                  {outrosArmazens.map((a: any) => <option value={a.id}>{a.nome}</option>)}
                </select>
              </Campo>
            )}
            {flags.prazo && (
              <>
                <Campo rotulo="Prazo de pagamento" id="novodo-prazo-de-pagamento">
                  <select id="novodo-prazo-de-pagamento" value={f.prazo} onChange={(e) => {
                    const p = prazos.find((x) => x.codigo === v(e));
                    mudar({ prazo: v(e), data_vencimento: somarDias(Number(p?.dias) || 0) });
                  }}>
                    {prazos.map((p) => <option value={p.codigo}>{p.descricao}</option>)}
                  </select>
                </Campo>
                <Campo rotulo={flags.validade ? "Válido até" : "Data de vencimento"} id="novodo-c6">
                  <CampoData id="novodo-c6" value={f.data_vencimento} onChange={(e) => mudar({ data_vencimento: e.target.value })} />
                </Campo>
              </>
            )}
            <Campo rotulo={flags.ecra === "compra" ? "Referência" : "V/ Referência"} id="novodo-c7">
              <input id="novodo-c7" value={f.referencia} placeholder="Requisição, obra…" onInput={(e) => mudar({ referencia: v(e) })} />
            </Campo>
            <Campo rotulo="Série" id="novodo-serie">
              <select id="novodo-serie" value={f.serie} disabled={f.manual.ligado} onChange={(e) => mudar({ serie: v(e) })}>
                <option value="">{padrao ? `Por defeito (${padrao.serie})` : "Automática"}</option>
                {seriesActivas.filter((s: any) => s !== padrao).map((s: any) => <option value={s.serie}>{s.serie}</option>)}
              </select>
            </Campo>
            {flags.ecra === "venda" && (vendedores.dados ?? []).length > 0 && (
              <Campo rotulo="Vendedor" id="novodo-vendedor">
                <select id="novodo-vendedor" value={f.vendedor_id ?? ""} onChange={(e) => mudar({ vendedor_id: Number(v(e)) || null })}>
                  <option value="">—</option>
                  {(vendedores.dados ?? []).map((x: any) => <option value={x.id}>{x.nome}</option>)}
                </select>
              </Campo>
            )}
            {flags.ecra === "venda" && f.entidade && f.entidade.id !== 1 && (
              <Campo rotulo="Local de entrega" id="novodo-local-de-entrega">
                <input id="novodo-local-de-entrega" list="doc-enderecos" value={f.endereco_entrega} onInput={(e) => mudar({ endereco_entrega: v(e) })}
                  placeholder={enderecos.length ? "Escolha um endereço da ficha ou escreva…" : "Morada de entrega (se diferente)"} />
                <datalist id="doc-enderecos">{enderecos.map((x) => <option value={x} />)}</datalist>
              </Campo>
            )}
            {flags.externo && (
              <Campo rotulo="N.º documento do fornecedor" id="novodo-n-o-documento-do-fornecedor"><input id="novodo-n-o-documento-do-fornecedor" value={f.doc_externo} placeholder="Ex.: FT A/123" onInput={(e) => mudar({ doc_externo: v(e) })} /></Campo>
            )}
            {flags.externo && flags.ecra === "compra" && (
              <>
                <Campo rotulo="Data do documento" dica="Vazio = data de hoje" id="novodo-data-do-documento"><CampoData id="novodo-data-do-documento" max={hoje()} value={f.doc_externo_data} onChange={(e) => mudar({ doc_externo_data: e.target.value })} /></Campo>
                <Campo rotulo="Assinatura" dica="4 caracteres impressos no documento (SAF-T)" id="novodo-assinatura">
                  <input id="novodo-assinatura" maxLength={4} placeholder="Ex.: A1b2" value={f.doc_externo_hash} onInput={(e) => mudar({ doc_externo_hash: v(e).replace(/\s+/g, "").slice(0, 4) })} />
                </Campo>
                <Campo rotulo="Dedução do IVA" id="novodo-deducao-do-iva">
                  <select id="novodo-deducao-do-iva" value={f.deducao_tipo} onChange={(e) => mudar({ deducao_tipo: v(e) })}>{DEDUCOES.map(([c, r]) => <option value={c}>{r}</option>)}</select>
                </Campo>
              </>
            )}
            {flags.motivo && (
              <Campo rotulo="Motivo de emissão" id="novodo-motivo-de-emissao"><input id="novodo-motivo-de-emissao" value={f.motivo} placeholder="Ex.: Devolução de mercadoria, correcção de preço…" onInput={(e) => mudar({ motivo: v(e) })} /></Campo>
            )}
          </div>
          {podeManual && (
            <div class="doc-manual">
              <label class="campo-linha"><input type="checkbox" checked={f.manual.ligado} onChange={(e) => mudar({ manual: { ...f.manual, ligado: (e.target as HTMLInputElement).checked } })} /> Recuperar documento emitido à mão</label>
              {f.manual.ligado && (seriesManuais.length === 0
                ? <p class="nota">Crie primeiro uma «série de documentos manuais» para {tipo.codigo} em Sistema → Séries de Documentos.</p>
                : <div class="doc-campos">
                    <Campo rotulo="Série de documentos manuais" id="novodo-serie-de-documentos-manuais">
                      <select id="novodo-serie-de-documentos-manuais" value={f.manual.serie} onChange={(e) => mudar({ manual: { ...f.manual, serie: v(e) } })}>
                        <option value="">Seleccione…</option>{seriesManuais.map((s: any) => <option value={s.serie}>{s.serie}</option>)}
                      </select>
                    </Campo>
                    <Campo rotulo="N.º do documento manual" id="novodo-n-o-do-documento-manual"><input id="novodo-n-o-do-documento-manual" placeholder="N.º impresso no livro" value={f.manual.numero} onInput={(e) => mudar({ manual: { ...f.manual, numero: v(e) } })} /></Campo>
                    <Campo rotulo="Data do documento manual" id="novodo-data-do-documento-manual"><CampoData id="novodo-data-do-documento-manual" max={hoje()} value={f.manual.data} onChange={(e) => mudar({ manual: { ...f.manual, data: e.target.value } })} /></Campo>
                  </div>)}
            </div>
          )}
          {(flags.credito || f.origem) && (
            <div class="doc-origem">
              <span>Documento de origem: <strong>{f.origem?.numero ?? "nenhum"}</strong></span>
              {!props.origemId && <Botao variante="secundario" tamanho="sm" disabled={!f.entidade} onClick={() => setEscolherOrigem(true)}>Escolher documento…</Botao>}
            </div>
          )}
        </Cartao>
        {entidade && flags.ecra !== "stock" && (
          <Cartao class="doc-entidade">
            <dl class="resumo-fecho">
              <dt>Nome</dt><dd>{entidade.nome}</dd>
              <dt>Contribuinte</dt><dd>{entidade.nif}</dd>
              <dt>Morada</dt><dd>{[entidade.endereco, entidade.localidade].filter(Boolean).join(", ") || "—"}</dd>
              <dt>Saldo em conta corrente</dt><dd class="num">{dinheiro(saldo ?? 0)}</dd>
            </dl>
          </Cartao>
        )}
        <Cartao class="doc-linhas">
          <SeletorArtigo escolher={(a) => acrescentar(a, Number(a.quantidade_lida) || 1)} />
          <Linhas linhas={f.linhas} flags={flags} t={t} rotuloPreco={rotuloPreco} colunasPreco={colunasPreco} armazem={f.armazem_id} mudar={mudarLinha}
            retirar={(key) => setF((x) => ({ ...x, linhas: x.linhas.filter((l) => l.key !== key) }))} entrada={[1, 3].includes(Number(tipo.stock))} />
        </Cartao>
        {flags.ecra === "compra" && (
          <Cartao class="doc-moeda">
            <h3>Moeda e custos de importação</h3>
            <div class="doc-campos">
              <Campo rotulo="Moeda dos preços" id="novodo-moeda-dos-precos">
                <select id="novodo-moeda-dos-precos" value={f.moeda} onChange={(e) => {
                  const m = moedas.find((x) => x.codigo === v(e));
                  mudar({ moeda: v(e), cambioTexto: v(e) === "AOA" ? "1" : String(Number(m?.cambio) || 0).replace(".", ",") });
                }}>
                  {moedas.map((m) => <option value={m.codigo}>{m.codigo} — {m.descricao}</option>)}
                </select>
              </Campo>
              {estr && (
                <Campo rotulo={`Câmbio (Kz por 1 ${moeda?.simbolo ?? f.moeda})`} erro={cambioDe(f) > 0 ? null : "Indique o câmbio do dia"} id="novodo-c20">
                  <input id="novodo-c20" inputMode="decimal" value={f.cambioTexto} onInput={(e) => mudar({ cambioTexto: v(e) })} />
                </Campo>
              )}
            </div>
            {estr && cambioDe(f) > 0 && <p class="nota">Total em {f.moeda}: {numero(t.total / 100 / cambioDe(f), 2, 2)} · os valores do documento ficam em Kz.</p>}
            <h4>Custos adicionais (entram no custo dos artigos)</h4>
            {f.custos.length === 0 && <p class="nota">Frete, seguro, desalfandegamento, despachante… São repartidos pelas linhas na proporção do valor.</p>}
            {f.custos.map((c, i) => {
              const muda = (p: any) => mudar({ custos: f.custos.map((x, k) => (k === i ? { ...x, ...p } : x)) });
              return (
                <div class="doc-campos">
                  <select aria-label="Tipo de custo" value={c.tipo} onChange={(e) => muda({ tipo: v(e) })}>
                    {(aux.tipos_custo ?? [{ codigo: "OUTROS", descricao: "Outros" }]).map((x: any) => <option value={x.codigo}>{x.descricao}</option>)}
                  </select>
                  <input aria-label="Descrição (opcional)" placeholder="Descrição (opcional)" value={c.descricao} onInput={(e) => muda({ descricao: v(e) })} />
                  <input aria-label="Valor em Kz" placeholder="Valor em Kz" inputMode="decimal" value={c.valorTexto} onInput={(e) => muda({ valorTexto: v(e) })} />
                </div>
              );
            })}
            <Botao variante="secundario" tamanho="sm" onClick={() => mudar({ custos: [...f.custos, { tipo: aux.tipos_custo?.[0]?.codigo ?? "OUTROS", descricao: "", valorTexto: "" }] })}>Custo</Botao>
          </Cartao>
        )}
        {flags.transporte && (
          <Cartao class="doc-transporte">
            <h3>Dados de transporte</h3>
            <div class="doc-campos">
              {([["carga_local", "Local de carga", "text"], ["carga_data", "Data e hora de carga", "data-hora"], ["descarga_local", "Local de descarga", "text"],
                ["descarga_data", "Data e hora de descarga", "data-hora"], ["matricula", "Matrícula da viatura", "text"], ["motorista", "Motorista", "text"]] as const).map(([k, r, tp]) => (
                <Campo rotulo={r} id={`novodo-${k}`}>
                  {tp === "data-hora"
                    ? <CampoData id={`novodo-${k}`} comHora value={f.transporte[k]} onChange={(e) => mudar({ transporte: { ...f.transporte, [k]: e.target.value } })} />
                    : <input id={`novodo-${k}`} placeholder={k === "matricula" ? "LD-00-00-AA" : undefined} value={f.transporte[k]}
                        onInput={(e) => mudar({ transporte: { ...f.transporte, [k]: k === "matricula" ? v(e).toUpperCase() : v(e) } })} />}
                </Campo>
              ))}
            </div>
          </Cartao>
        )}
        <Cartao class="doc-obs"><Campo rotulo="Observação" id="novodo-observacao"><textarea id="novodo-observacao" rows={2} value={f.observacoes} onInput={(e) => mudar({ observacoes: v(e) })} /></Campo></Cartao>
        <Cartao class="doc-resumo">
          <dl class="resumo-fecho">
            <dt>Itens</dt><dd class="num">{quantidade(f.linhas.reduce((a, l) => a + l.quantidade, 0))}</dd>
            {!flags.inventario && (
              <>
                <dt>Total Merc./Serviços</dt><dd class="num">{dinheiro(t.bruto)}</dd>
                <dt>Descontos por linha</dt><dd class="num">{dinheiro(t.descLinha)}</dd>
                {flags.ecra !== "stock" && (
                  <>
                    <dt>Desconto global</dt>
                    <dd><input aria-label="Desconto global" type="number" min={0} max={100} step="any" value={f.global || ""} class="num curto"
                      onInput={(e) => mudar({ global: Math.min(100, Math.max(0, Number(v(e)) || 0)) })} /> %{t.descGlobal > 0 && <> · {dinheiro(t.descGlobal)}</>}</dd>
                    <dt>Imposto (IVA)</dt><dd class="num">{dinheiro(t.iva)}</dd>
                  </>
                )}
                <dt>Total líquido</dt><dd class="num">{dinheiro(t.liq)}</dd>
              </>
            )}
          </dl>
          {flags.ecra !== "stock" && retencoes.length > 0 && (
            <div class="doc-retencoes"><small>Retenção na fonte</small>
              {retencoes.map((r) => {
                const activa = f.retencoes.includes(r.codigo);
                return <button type="button" class={`chip ${activa ? "activo" : ""}`} aria-pressed={activa}
                  onClick={() => mudar({ retencoes: activa ? f.retencoes.filter((c) => c !== r.codigo) : [...f.retencoes, r.codigo] })}>{r.codigo} {percentagem(Number(r.percentagem))}</button>;
              })}
              {t.retencao > 0 && <p>Retenção <strong class="num">{dinheiro(t.retencao)}</strong></p>}
            </div>
          )}
          <p class="doc-total">{t.retencao > 0 ? "Total a pagar" : "Total do documento"} <strong class="num" data-total>{dinheiro(t.aPagar)}</strong></p>
          {t.retencao > 0 && <p class="nota">Total do documento {dinheiro(t.total)}</p>}
          {flags.pagoNoActo && (
            <Campo rotulo="Modo de pagamento" id="novodo-modo-de-pagamento">
              <select id="novodo-modo-de-pagamento" value={f.modo} onChange={(e) => mudar({ modo: v(e) })}>{modos.map((m: any) => <option value={m.codigo}>{m.descricao}</option>)}</select>
            </Campo>
          )}
          <p class="nota">{nota}</p>
          {motivoBloqueio && f.linhas.length > 0 && <p class="campo-msg aviso">{motivoBloqueio}</p>}
          <Botao type="submit" tamanho="lg" ocupado={aEmitir} disabled={!!motivoBloqueio}>Gravar {tipo.codigo}</Botao>
        </Cartao>
      </form>
      {escolherOrigem && f.entidade && (
        <EscolherOrigem grupo={tipo.grupo} entidade={f.entidade.id} fechar={() => setEscolherOrigem(false)}
          escolher={(d) => { setEscolherOrigem(false); carregarOrigem(d.id); }} />
      )}
      {pedirPin !== null && <PinSupervisor mensagem={pedirPin} ocupado={aEmitir} fechar={() => setPedirPin(null)} autorizar={(pin) => emitir(pin)} />}
      {emitido !== null && (
        <Suspense fallback={null}>
          <Visualizador id={emitido} fechar={() => navegar(`/documentos?grupo=${tipo.grupo}`)} />
        </Suspense>
      )}
    </div>
  );
}
