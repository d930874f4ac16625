// The article record dialog: description and codes, prices and margins, extra
// codes, promotion, kit, stock and branch data, photo; saving, cloning and deleting.
import { useEffect, useRef, useState } from "preact/hooks";
import {
  artigosComponentes, artigosEliminar, artigosGuardar, artigosObter, fotosApagar, fotosGuardar, fotosObter,
} from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { tem } from "../../estado/sessao";
import { Botao, BotaoFicheiro } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { Campo } from "../../ui/campos";
import { Confirmacao, Dialogo, dicaTecla } from "../../ui/dialogo";
import { alterado, ficha_em_uso } from "../../ui/formulario";
import { esquecerHistorico, HistoricoFicha } from "../../ui/HistoricoFicha";
import { Distintivo } from "../../ui/pagina";
import { SeletorArtigo } from "../../ui/seletores";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { centimos, dinheiro, hoje, liquidoDeBruto, valorSimples } from "../../util/formatos";
import { prepararFoto } from "../../util/fotos";
import { atributosDe, type Ramo } from "../../util/ramos";
import {
  avisoDigito, pvpDaMargem, pvpInicial, registoClonado, registoNovo, seloPromocao, textoCodigoUsado, textoEliminado,
  textoMargem, TIPOS_INVENTARIO,
} from "./artigo";
import { refrescarArtigos } from "./refrescar";
import { DialogoVariantes } from "./DialogosLote";

/** What the dialog opens: an existing article, a clone of one, or a new record (maybe with a code). */
export type AbrirFicha = { artigo?: Record<string, any>; clone?: { artigo: Record<string, any>; custo: number }; codigo?: string };

type Codigo = { codigo: string; descricao: string; quantidade: number };
type Componente = { componente_id: number; quantidade: number; descricao: string; referencia: string; unidade?: string; custo_medio: number };

const NIVEIS = [0, 1, 2, 3];
const sim = (v: unknown) => v === true || v === 1 || v === "1";
const n = (t: string) => {
  const v = Number(String(t).trim().replace(",", "."));
  return Number.isFinite(v) ? v : 0;
};

export function FichaArtigo(props: {
  abrir: AbrirFicha;
  ramo: Ramo;
  tabelas: any;
  mudar: (a: AbrirFicha) => void;
  fechar: () => void;
}) {
  const { abrir, ramo, tabelas } = props;
  const taxas: any[] = tabelas?.taxas ?? [];
  const [f, setF] = useState<Record<string, any>>(() =>
    abrir.artigo ? { ...abrir.artigo }
      : abrir.clone ? registoClonado(abrir.clone.artigo, abrir.clone.custo)
      : registoNovo(ramo.novoArtigo, tabelas?.unidades ?? [], abrir.codigo));
  const taxaDe = (id: unknown) => Number(taxas.find((t) => t.id === Number(id))?.percentagem ?? 0);
  const taxa = taxaDe(f.taxa_iva_id);
  const [pvp, setPvp] = useState<string[]>(() =>
    NIVEIS.map((i) => valorSimples(pvpInicial(Number(f[`preco${i + 1}`] ?? 0), f[`pvp${i + 1}`], taxa))));
  const [custoTxt, setCustoTxt] = useState(() => valorSimples(Number(f.custo ?? 0)));
  const [atributos, setAtributos] = useState<Record<string, unknown>>(() => atributosDe(f));
  const [margemTxt, setMargemTxt] = useState<{ i: number; t: string } | null>(null);
  const [codigos, setCodigos] = useState<Codigo[] | undefined>(undefined);
  const [codigosLidos, setCodigosLidos] = useState<string>("");
  const [componentes, setComponentes] = useState<Componente[]>([]);
  const [componentesLidos, setComponentesLidos] = useState("[]");
  const [foto, setFoto] = useState<{ ver: string | null; nova?: { miniatura: string; imagem: string }; removida?: boolean }>({ ver: null });
  const [erroDesc, setErroDesc] = useState<string | null>(null);
  const [ocupado, correr] = useOcupado();
  const [eliminar, setEliminar] = useState(false);
  const [variantes, setVariantes] = useState(false);
  const desc = useRef<HTMLInputElement>(null);
  const id: number | null = f.id ?? null;
  const fonte = abrir.artigo ?? abrir.clone?.artigo;

  useEffect(() => {
    if (id) {
      enviar<any>(artigosObter(id)).then((a) => {
        const lidos = (a?.codigos ?? []).map((c: any) => ({ codigo: c.codigo ?? "", descricao: c.descricao ?? "", quantidade: Number(c.quantidade ?? 1) }));
        setCodigos(lidos);
        setCodigosLidos(JSON.stringify(lidos));
      }, () => {});
      if (f.foto) enviar<any>(fotosObter(id)).then((r) => setFoto((x) => (x.nova || x.removida ? x : { ver: r?.imagem ?? null })), () => {});
    }
    if (fonte?.id && sim(fonte.composto))
      enviar<Componente[]>(artigosComponentes(fonte.id)).then((c) => {
        setComponentes(c ?? []);
        setComponentesLidos(JSON.stringify(c ?? []));
      }, () => {});
  }, []);

  const mudado = alterado({ f, pvp, custoTxt, atributos })
    || !!foto.nova || !!foto.removida
    || (codigos !== undefined && JSON.stringify(codigos) !== (codigosLidos || "[]"))
    || JSON.stringify(componentes) !== componentesLidos;
  const campo = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const caixa = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).checked ? 1 : 0 });

  const usadoRef = ficha_em_uso<any>("artigos.codigoUsado", "codigo", f.referencia ?? "", id, abrir.artigo?.referencia);
  const usadoCod = ficha_em_uso<any>("artigos.codigoUsado", "codigo", f.codigo_barras ?? "", id, abrir.artigo?.codigo_barras);

  const custo = centimos(custoTxt);
  const liquido = (i: number) => liquidoDeBruto(centimos(pvp[i]), taxa);
  const eProduto = f.tipo !== "S";
  const kit = eProduto && sim(f.composto);
  const podeCriar = tem("artigos.criar");
  const titulo = id ? `Editar ${f.referencia}` : abrir.clone ? "Novo artigo (clonado)" : "Novo artigo";

  const guardar = (eNovo = false) => correr(async () => {
    if (!String(f.descricao ?? "").trim()) {
      setErroDesc("Escreva a descrição do artigo.");
      desc.current?.focus();
      return;
    }
    const usado = usadoRef ?? usadoCod;
    if (usado) return mostrarToast(textoCodigoUsado(usado), "erro");
    const chamada = artigosGuardar({
      ...f,
      id,
      descricao: String(f.descricao).trim(),
      tipo: f.tipo === "S" ? "S" : "P",
      familia_id: f.familia_id ? Number(f.familia_id) : null,
      unidade_id: f.unidade_id ? Number(f.unidade_id) : null,
      taxa_iva_id: Number(f.taxa_iva_id) || 1,
      motivo_isencao: taxa === 0 ? f.motivo_isencao || null : null,
      custo,
      precos: NIVEIS.map(liquido) as any,
      pvps: NIVEIS.map((i) => centimos(pvp[i])) as any,
      qtd_minima: n(String(f.qtd_minima ?? 0)),
      qtd_maxima: n(String(f.qtd_maxima ?? 0)),
      controla_stock: sim(f.controla_stock),
      permite_negativo: sim(f.permite_negativo),
      controla_lote: sim(f.controla_lote),
      composto: kit,
      aviso_validade_dias: f.aviso_validade_dias === "" || f.aviso_validade_dias == null ? 30 : Math.trunc(n(String(f.aviso_validade_dias))),
      promo_inicio: f.promo_inicio || null,
      promo_fim: f.promo_fim || null,
      componentes: componentes.map((c) => ({ componente_id: c.componente_id, quantidade: c.quantidade })),
      atributos,
      codigos: codigos?.map((c) => ({ codigo: c.codigo, descricao: c.descricao || null, quantidade: c.quantidade || 1 })),
      codigo_balanca: f.codigo_balanca ?? "",
    });
    const r = await enviar<{ id: number }>(chamada);
    const artigo = id ?? r.id;
    if (foto.removida && !foto.nova) await enviar(fotosApagar(artigo));
    if (foto.nova) await enviar(fotosGuardar(artigo, foto.nova.miniatura, foto.nova.imagem));
    mostrarToast("Artigo guardado.");
    refrescarArtigos();
    esquecerHistorico("artigos");
    if (eNovo) props.mudar({});
    else props.fechar();
  });

  async function escolherFoto(ficheiro?: File) {
    if (!ficheiro) return;
    try {
      const p = await prepararFoto(ficheiro);
      setFoto({ ver: p.imagem, nova: p });
    } catch (e) {
      toastErro(e);
    }
  }

  const margens = NIVEIS.map((i) => textoMargem(liquido(i), custo));
  const lucro = liquido(0) - custo;
  const selo = seloPromocao(n(String(f.promo_desconto ?? 0)), f.promo_inicio || null, f.promo_fim || null, hoje());
  const custoComponentes = componentes.reduce((s, c) => s + Math.round(c.custo_medio * c.quantidade), 0);
  const nomeRamo = ramo.nome.split(/[,/]/)[0].trim().toLowerCase();
  const unidades: any[] = tabelas?.unidades ?? [];

  return (
    <Dialogo titulo={titulo} fechar={props.fechar} largura={880} alterado={mudado} guardar={() => guardar()}>
      <HistoricoFicha entidade="artigos" id={id}>
        <form class="ficha-artigo" onSubmit={(e) => { e.preventDefault(); guardar(); }}>
          <div class="ficha-topo">
            <div class="foto-artigo">
              <div class="foto-quadro">{foto.ver ? <img src={foto.ver} alt="Fotografia do artigo" /> : <span class="nota">Sem foto</span>}</div>
              <BotaoFicheiro variante="secundario" tamanho="sm" aceitar="image/*" rotuloCampo="Fotografia" escolher={escolherFoto}>
                {foto.ver ? "Trocar" : "Escolher ou tirar foto"}
              </BotaoFicheiro>
              {foto.ver && <Botao tamanho="sm" variante="fantasma" onClick={() => setFoto({ ver: null, removida: true })}>Remover</Botao>}
              <p class="nota">Aparece na grelha do POS e na loja online (API). Reduzida a 800 px.</p>
            </div>
            <div class="grelha-2 ficha-campos">
              <Campo rotulo="Descrição" erro={erroDesc} id="fa-descricao">
                <input id="fa-descricao" ref={desc} value={f.descricao ?? ""} autoFocus
                  onInput={(e) => { setErroDesc(null); campo("descricao")(e); }} />
              </Campo>
              <Campo rotulo="Tipo" id="fa-tipo">
                <select id="fa-tipo" value={f.tipo} onChange={campo("tipo")}>
                  <option value="P">Produto</option>
                  <option value="S">Serviço</option>
                </select>
              </Campo>
              <Campo rotulo="Referência" id="fa-ref" dica={id ? undefined : "Vazio = automática"}
                erro={usadoRef ? textoCodigoUsado(usadoRef) : null}>
                <input id="fa-ref" value={f.referencia ?? ""} onInput={campo("referencia")} />
              </Campo>
              <Campo rotulo={ramo.rotuloCodigo ?? "Código de barras"} id="fa-codigo"
                erro={usadoCod ? textoCodigoUsado(usadoCod) : null} aviso={avisoDigito(String(f.codigo_barras ?? ""))}
                dica={ramo.id === "livraria" ? "ISBN-10 ou 13, com ou sem hífenes" : undefined}>
                <input id="fa-codigo" value={f.codigo_barras ?? ""} onInput={campo("codigo_barras")} />
              </Campo>
              <Campo rotulo="Família" id="fa-familia">
                <select id="fa-familia" value={f.familia_id ?? ""} onChange={campo("familia_id")}>
                  {(tabelas?.familias ?? []).map((x: any) => <option value={x.id}>{x.descricao}</option>)}
                </select>
              </Campo>
              <Campo rotulo="Unidade" id="fa-unidade">
                <select id="fa-unidade" value={f.unidade_id ?? ""} onChange={campo("unidade_id")}>
                  {unidades.map((u) => <option value={u.id}>{u.descricao} ({u.abreviatura})</option>)}
                </select>
              </Campo>
              <Campo rotulo="Taxa de IVA" id="fa-taxa">
                <select id="fa-taxa" value={f.taxa_iva_id} onChange={campo("taxa_iva_id")}>
                  {taxas.map((t) => <option value={t.id}>{t.descricao}</option>)}
                </select>
              </Campo>
              {taxa === 0 && (
                <Campo rotulo="Motivo de isenção" id="fa-motivo">
                  <select id="fa-motivo" value={f.motivo_isencao ?? ""} onChange={campo("motivo_isencao")}>
                    <option value="">Seleccione…</option>
                    {(tabelas?.motivos ?? []).map((m: any) => <option value={m.codigo}>{m.codigo} — {m.descricao}</option>)}
                  </select>
                </Campo>
              )}
            </div>
          </div>

          {ramo.campos.length > 0 && (
            <fieldset class="bloco-ficha">
              <legend>Dados de {nomeRamo}</legend>
              <div class="grelha-2">
                {ramo.campos.map((c) => (
                  <div class={c.largo ? "largo" : ""}>
                    {c.tipo === "sim" ? (
                      <label class="marcar"><input type="checkbox" checked={!!atributos[c.id]}
                        onChange={(e) => setAtributos({ ...atributos, [c.id]: (e.target as HTMLInputElement).checked })} /> {c.rotulo}</label>
                    ) : (
                      <Campo rotulo={c.rotulo} dica={c.dica} id={`fa-at-${c.id}`}>
                        <input id={`fa-at-${c.id}`} value={String(atributos[c.id] ?? "").replace(".", c.tipo === "numero" ? "," : ".")}
                          inputMode={c.tipo === "numero" ? "decimal" : undefined}
                          onInput={(e) => {
                            const t = (e.target as HTMLInputElement).value;
                            setAtributos({ ...atributos, [c.id]: c.tipo === "numero" ? (t.trim() === "" ? "" : n(t)) : t });
                          }} />
                      </Campo>
                    )}
                  </div>
                ))}
              </div>
              {ramo.variantes && id && (
                <Botao variante="secundario" tamanho="sm" title="Criar um artigo por combinação (ex.: tamanho × cor), cada um com o seu stock"
                  onClick={() => setVariantes(true)}>Gerar variantes</Botao>
              )}
            </fieldset>
          )}

          <fieldset class="bloco-ficha">
            <legend>Preços</legend>
            <div class="grelha-precos">
              <Campo rotulo="Custo (s/ IVA)" id="fa-custo">
                <input id="fa-custo" class="num" value={custoTxt} onInput={(e) => setCustoTxt((e.target as HTMLInputElement).value)} />
              </Campo>
              {NIVEIS.map((i) => (
                <Campo rotulo={`PVP ${i + 1} (c/ IVA)`} id={`fa-pvp${i + 1}`} dica={i === 0 ? `s/ IVA ${valorSimples(liquido(0))}` : undefined}>
                  <input id={`fa-pvp${i + 1}`} class="num" value={pvp[i]}
                    onInput={(e) => setPvp(pvp.map((v, j) => (j === i ? (e.target as HTMLInputElement).value : v)))} />
                </Campo>
              ))}
              <span class="nota rotulo-margem">Margem s/ custo</span>
              {NIVEIS.map((i) => (
                <input aria-label={`Margem ${i + 1}`} class={`num ${margens[i].startsWith("\u2212") ? "perigo" : ""}`}
                  disabled={!(custo > 0)} placeholder={custo > 0 ? "" : "sem custo"}
                  value={margemTxt?.i === i ? margemTxt.t : margens[i]}
                  onInput={(e) => {
                    const t = (e.target as HTMLInputElement).value;
                    setMargemTxt({ i, t });
                    const novo = pvpDaMargem(custo, t, taxa);
                    if (novo !== null) setPvp(pvp.map((v, j) => (j === i ? valorSimples(novo) : v)));
                  }}
                  onBlur={() => setMargemTxt(null)} />
              ))}
            </div>
            {custo > 0 && liquido(0) > 0 && <Distintivo tom={lucro < 0 ? "perigo" : "ok"}>Lucro PVP 1: {dinheiro(lucro)}</Distintivo>}
          </fieldset>

          <fieldset class="bloco-ficha">
            <legend>Outros códigos e balança</legend>
            <p class="nota">Códigos de embalagens (ex.: o pack de 12 vende 12 unidades) e o código do artigo nas etiquetas da balança.</p>
            <Campo rotulo="Código na balança (PLU)" id="fa-plu">
              <input id="fa-plu" inputMode="numeric" maxLength={6} value={f.codigo_balanca ?? ""}
                onInput={(e) => setF({ ...f, codigo_balanca: (e.target as HTMLInputElement).value.replace(/\D/g, "").slice(0, 6) })} />
            </Campo>
            {id && codigos === undefined ? <p class="a-carregar">A carregar…</p> : (codigos ?? []).map((c, k) => {
              const mudarC = (x: Partial<Codigo>) => setCodigos(codigos!.map((y, j) => (j === k ? { ...y, ...x } : y)));
              return (
                <div class="linha-codigo">
                  <input aria-label="Código de barras" placeholder="Código de barras" value={c.codigo} onInput={(e) => mudarC({ codigo: (e.target as HTMLInputElement).value })} />
                  <input aria-label="Descrição do código" placeholder="Descrição (ex.: Pack de 12)" value={c.descricao} onInput={(e) => mudarC({ descricao: (e.target as HTMLInputElement).value })} />
                  <input class="num" aria-label="Quantidade do código" title="Unidades que este código vende" value={String(c.quantidade).replace(".", ",")}
                    onInput={(e) => mudarC({ quantidade: n((e.target as HTMLInputElement).value) })} />
                  <button type="button" class="botao-icone" title="Retirar" aria-label="Retirar" onClick={() => setCodigos(codigos!.filter((_, j) => j !== k))}>×</button>
                </div>
              );
            })}
            <Botao tamanho="sm" variante="secundario" onClick={() => setCodigos([...(codigos ?? []), { codigo: "", descricao: "", quantidade: 1 }])}>Acrescentar código</Botao>
          </fieldset>

          <fieldset class="bloco-ficha">
            <legend>Promoção {selo && <Distintivo tom="destaque">{selo}</Distintivo>}</legend>
            <p class="nota">Desconto aplicado automaticamente nas vendas entre as datas, sem pedir autorização.</p>
            <div class="grelha-3">
              <Campo rotulo="Desconto (%)" id="fa-promo">
                <input id="fa-promo" type="number" min={0} max={100} step={0.5} value={f.promo_desconto ?? 0} onInput={campo("promo_desconto")} />
              </Campo>
              <Campo rotulo="De" dica="Vazio = desde já">
                <CampoData value={f.promo_inicio ?? ""} disabled={!(n(String(f.promo_desconto ?? 0)) > 0)} onChange={(e) => setF({ ...f, promo_inicio: e.target.value })} />
              </Campo>
              <Campo rotulo="Até" dica="Vazio = sem fim">
                <CampoData value={f.promo_fim ?? ""} disabled={!(n(String(f.promo_desconto ?? 0)) > 0)} onChange={(e) => setF({ ...f, promo_fim: e.target.value })} />
              </Campo>
            </div>
          </fieldset>

          {eProduto && (
            <fieldset class="bloco-ficha">
              <legend>Stock</legend>
              <label class="marcar"><input type="checkbox" checked={kit} onChange={caixa("composto")} /> Artigo composto (kit)</label>
              <p class="nota">A venda baixa o stock de cada componente.</p>
              {!kit && (
                <>
                  <label class="marcar"><input type="checkbox" checked={sim(f.controla_lote)} onChange={caixa("controla_lote")} /> Controla lotes e validades</label>
                  <p class="nota">Lote obrigatório nas entradas; saídas pelo que expira primeiro.</p>
                  {sim(f.controla_lote) && (
                    <Campo rotulo="Avisar validade com (dias)" id="fa-aviso">
                      <input id="fa-aviso" type="number" min={0} value={f.aviso_validade_dias ?? 30} onInput={campo("aviso_validade_dias")} />
                    </Campo>
                  )}
                </>
              )}
              {kit && (
                <div class="composicao">
                  <h3>Composição</h3>
                  <SeletorArtigo placeholder="Adicionar componente…"
                    filtro={(a) => a.id !== id && !sim(a.composto) && !componentes.some((c) => c.componente_id === a.id)}
                    escolher={(a) => setComponentes([...componentes, { componente_id: a.id, quantidade: 1, descricao: a.descricao, referencia: a.referencia, unidade: a.unidade, custo_medio: Number(a.custo_medio ?? 0) }])} />
                  <table class="tabela">
                    <tbody>
                      {componentes.map((c, k) => (
                        <tr>
                          <td>{c.descricao}<small class="nota bloco">{c.referencia}</small></td>
                          <td><input class="num curto" aria-label={`Quantidade de ${c.descricao}`} value={String(c.quantidade).replace(".", ",")}
                            onInput={(e) => setComponentes(componentes.map((x, j) => (j === k ? { ...x, quantidade: n((e.target as HTMLInputElement).value) } : x)))} /></td>
                          <td>{c.unidade || "UN"}</td>
                          <td class="num">{dinheiro(Math.round(c.custo_medio * c.quantidade))}</td>
                          <td><button type="button" class="botao-icone" title="Retirar" aria-label="Retirar" onClick={() => setComponentes(componentes.filter((_, j) => j !== k))}>×</button></td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                  <p class="nota">Custo dos componentes (custo médio): {dinheiro(custoComponentes)}</p>
                </div>
              )}
              {!kit && (
                <div class="grelha-3">
                  <Campo rotulo="Tipo de inventário (SAF-T)" id="fa-tinv" dica="Como o artigo entra no SAF-T de inventários da AGT">
                    <select id="fa-tinv" value={f.tipo_inventario ?? "M"} onChange={campo("tipo_inventario")}>
                      {TIPOS_INVENTARIO.map(([c, r]) => <option value={c}>{c} · {r}</option>)}
                    </select>
                  </Campo>
                  <Campo rotulo="Stock mínimo" id="fa-min"><input id="fa-min" class="num" value={f.qtd_minima ?? 0} onInput={campo("qtd_minima")} /></Campo>
                  <Campo rotulo="Stock máximo" id="fa-max"><input id="fa-max" class="num" value={f.qtd_maxima ?? 0} onInput={campo("qtd_maxima")} /></Campo>
                  <label class="marcar"><input type="checkbox" checked={sim(f.controla_stock)} onChange={caixa("controla_stock")} /> Controla stock</label>
                  <label class="marcar"><input type="checkbox" checked={sim(f.permite_negativo)} onChange={caixa("permite_negativo")} /> Permite stock negativo</label>
                </div>
              )}
            </fieldset>
          )}
          {id && <label class="marcar"><input type="checkbox" checked={sim(f.ativo)} onChange={caixa("ativo")} /> Artigo activo</label>}

          <div class="linha-botoes rodape-ficha">
            {id && tem("artigos.editar") && <Botao variante="perigo" onClick={() => setEliminar(true)}>Eliminar</Botao>}
            {id && podeCriar && <Botao variante="secundario" onClick={() => props.mudar({ clone: { artigo: { ...f, stock: undefined }, custo } })}>Clonar</Botao>}
            {!id && podeCriar && <Botao variante="secundario" ocupado={ocupado} onClick={() => guardar(true)}>Guardar e novo</Botao>}
            <Botao type="submit" ocupado={ocupado} title={dicaTecla("S")}>Guardar</Botao>
          </div>
        </form>
      </HistoricoFicha>
      {eliminar && id && (
        <Confirmacao titulo={`Eliminar «${f.descricao}»?`} confirmar="Eliminar" fechar={() => setEliminar(false)}
          texto={<>Se o artigo nunca foi usado, é apagado.<br />Se já tem vendas, compras, movimentos de stock, lotes ou entra num kit, fica só desactivado: deixa de aparecer nas vendas e na pesquisa, os documentos antigos continuam a mostrá-lo e pode reactivá-lo na ficha.<br />Fica registado na auditoria.</>}
          accao={async () => {
            try {
              const r = await enviar<{ eliminado: boolean; documentos: number }>(artigosEliminar(id));
              const t = textoEliminado({ eliminado: r.eliminado, documentos: r.documentos ?? 0 });
              mostrarToast(t.titulo, "ok", t.descricao ? 9000 : undefined, t.descricao);
              refrescarArtigos();
              esquecerHistorico("artigos");
              props.fechar();
            } catch (e) {
              toastErro(e);
            }
          }} />
      )}
      {variantes && id && <DialogoVariantes artigo={f} ramo={ramo} fechar={() => setVariantes(false)} />}
    </Dialogo>
  );
}
