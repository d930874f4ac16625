// The cash screen: opening with a float, entries and exits with a voucher,
// the close with a count and the X/Z report, and the earlier closes.
import { useEffect, useState } from "preact/hooks";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useEmpresa, useTabelas, talao58 } from "../../estado/tabelas";
import { navegar } from "../../shell/navegacao";
import { chamar } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { CartaoNumero } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, contagem, dataHora, dinheiro, numero } from "../../util/formatos";
import { porExtenso } from "../../util/extenso";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { focarDialogoAberto } from "../../ui/foco";

export const NOTAS = [5000, 2000, 1000, 500, 200, 100, 50];
export const MOEDAS_KZ = [20, 10, 5, 2, 1];

/** Counted cash in cêntimos from quantities by denomination (kwanzas). */
export const contado = (contagem: Record<string, string>): number =>
  [...NOTAS, ...MOEDAS_KZ].reduce((a, d) => a + d * 100 * (Number(contagem[d]) || 0), 0);

export default function Caixa() {
  const estado = useConsulta<any>(["caixa"], () => chamar("caixa.estado"));
  const tabelas = useTabelas();
  const [fundo, setFundo] = useState("0,00");
  const [dialogo, setDialogo] = useState<null | "movimento" | "fecho" | "fechos">(null);
  const [relatorio, setRelatorio] = useState<any>(null);
  const [vale, setVale] = useState<{ id: number; imprimir: boolean } | null>(null);
  const r = estado.dados;
  const s = r?.sessao;

  const abrir = async () => {
    try {
      await chamar("caixa.abrir", { valor_inicial: centimos(fundo) });
      estado.refazer();
    } catch (e) {
      toastErro(e);
    }
  };
  const fechos = <Botao variante="secundario" onClick={() => setDialogo("fechos")}>Fechos anteriores</Botao>;

  return (
    <div class="pagina caixa">
      {!r ? (
        <>
          <CabecalhoPagina titulo="Caixa" subtitulo="Abertura, movimentos e fecho de caixa" accoes={fechos} />
          {estado.dados === null && (
            <Cartao>
              <h2>Caixa fechado</h2>
              <p>Abra o caixa com o fundo de maneio para começar a vender.</p>
              <div class="campo"><label for="cx-fundo">Fundo de maneio</label>
                <input id="cx-fundo" value={fundo} inputMode="decimal" onInput={(e) => setFundo((e.target as HTMLInputElement).value)} /></div>
              <Botao onClick={abrir}>Abrir caixa</Botao>
            </Cartao>
          )}
        </>
      ) : (
        <>
          <CabecalhoPagina titulo="Caixa" subtitulo={`${s.posto || "Posto"} · aberto por ${s.utilizador} em ${dataHora(s.aberta_em)}`}
            accoes={<>
              {fechos}
              {tem("caixa.movimentos") && <Botao variante="secundario" onClick={() => setDialogo("movimento")}>Entrada / Saída de dinheiro</Botao>}
              <Botao variante="secundario" onClick={() => navegar("/pos")}>POS</Botao>
              {tem("pos.fecho_caixa") && <Botao variante="perigo" onClick={() => setDialogo("fecho")}>Fechar caixa</Botao>}
            </>} />
          <div class="grelha-numeros">
            <CartaoNumero rotulo="Fundo de maneio" valor={dinheiro(s.valor_inicial)} />
            <CartaoNumero rotulo="Total recebido" valor={r.cego ? "—" : dinheiro(r.total_vendido)} dica={contagem(r.documentos, "documento")} />
            <CartaoNumero rotulo="Entradas / Saídas" valor={dinheiro(r.entradas - r.saidas)} dica={`+${dinheiro(r.entradas)} · −${dinheiro(r.saidas)}`} />
            <CartaoNumero rotulo="Numerário esperado na gaveta" valor={r.cego ? "Fecho cego" : dinheiro(r.numerario_esperado)}
              dica={r.cego ? "Os totais aparecem no relatório depois de fechar"
                : (r.moedas_estrangeiras ?? []).length ? `E ainda: ${r.moedas_estrangeiras.map((m: any) => `${numero(m.valor / 100, 2, 2)} ${m.moeda}`).join(" · ")}` : undefined} />
          </div>
          <Cartao>
            <h2>Recebimentos por modo de pagamento</h2>
            <table class="tabela">{(r.por_modo ?? []).map((m: any) => <tr><td>{m.descricao}</td><td class="num">{m.total == null ? "—" : dinheiro(m.total)}</td></tr>)}</table>
          </Cartao>
          <Cartao>
            <h2>Movimentos de caixa</h2>
            {!(r.movimentos ?? []).length ? <p>Sem movimentos.</p> : (
              <table class="tabela">
                {r.movimentos.map((m: any) => (
                  <tr>
                    <td>{dataHora(m.data_hora)}</td><td>{m.tipo === "ENTRADA" ? "↓" : "↑"}</td>
                    <td>{m.descricao}{m.rubrica && <small> {m.rubrica}</small>}{m.beneficiario && <small> {m.tipo === "ENTRADA" ? "Recebido de" : "Entregue a"} {m.beneficiario}</small>}</td>
                    <td class="num">{m.tipo === "ENTRADA" ? "+" : "−"}{dinheiro(m.valor)}</td>
                    <td><button type="button" class="btn btn-fantasma btn-sm" title="Imprimir o talão (vale de caixa)" onClick={() => setVale({ id: m.id, imprimir: false })}>🖶</button></td>
                  </tr>
                ))}
              </table>
            )}
          </Cartao>
        </>
      )}
      {dialogo === "movimento" && (
        <Movimento modos={tabelas.dados?.modos_pagamento ?? []} fechar={() => setDialogo(null)}
          feito={(id, imprimir) => { setDialogo(null); estado.refazer(); if (imprimir && id) setVale({ id, imprimir: true }); }} />
      )}
      {dialogo === "fecho" && r && <Fecho resumo={r} fechar={() => setDialogo(null)} fechado={(x) => { setDialogo(null); estado.refazer(); setRelatorio(x); }} />}
      {dialogo === "fechos" && <Fechos fechar={() => setDialogo(null)} ver={(x) => setRelatorio(x)} />}
      {relatorio && <RelatorioFecho resumo={relatorio} mm58={talao58(tabelas.dados)} fechar={() => setRelatorio(null)} />}
      {vale && <Vale id={vale.id} imprimirJa={vale.imprimir} mm58={talao58(tabelas.dados)} fechar={() => setVale(null)} />}
    </div>
  );
}

function Movimento(props: { modos: any[]; fechar: () => void; feito: (id: number | null, imprimir: boolean) => void }) {
  const [tipo, setTipo] = useState<"SAIDA" | "ENTRADA">("SAIDA");
  const [modo, setModo] = useState("NU");
  const [nome, setNome] = useState("");
  const [linhas, setLinhas] = useState([{ descricao: "", rubrica: "", valor: "" }]);
  const [imprimir, setImprimir] = useState(true);
  const total = linhas.reduce((a, l) => a + centimos(l.valor), 0);
  const mudar = (i: number, k: string, v: string) => setLinhas(linhas.map((l, j) => (j === i ? { ...l, [k]: v } : l)));
  const registar = async () => {
    const enviar = linhas.filter((l) => l.descricao.trim() || centimos(l.valor));
    if (!enviar.length || !linhas[0].descricao.trim() || !centimos(linhas[0].valor)) return mostrarToast("Indique a descrição e o valor.", "erro");
    try {
      const r = await chamar<any>("caixa.movimento", {
        tipo, modo, beneficiario: nome.trim() || null, valor: total, descricao: enviar[0].descricao.trim(),
        linhas: enviar.map((l) => ({ descricao: l.descricao.trim(), rubrica: l.rubrica.trim() || null, valor: centimos(l.valor) })),
      });
      mostrarToast(tipo === "SAIDA" ? `Saída de ${dinheiro(total)} registada.` : `Entrada de ${dinheiro(total)} registada.`);
      props.feito(r?.movimento_id ?? null, imprimir);
    } catch (e) {
      toastErro(e);
    }
  };
  return (
    <Dialogo titulo="Entrada / saída de dinheiro" fechar={props.fechar} largura={620}>
      <Segmentado valor={tipo} mudar={setTipo} opcoes={[{ valor: "SAIDA", rotulo: "Saída (pagamento, sangria)" }, { valor: "ENTRADA", rotulo: "Entrada (reforço)" }]} />
      <div class="campo"><label for="mv-modo">Método</label>
        <select id="mv-modo" value={modo} onChange={(e) => setModo((e.target as HTMLSelectElement).value)}>{props.modos.map((m) => <option value={m.codigo}>{m.descricao}</option>)}</select></div>
      <div class="campo"><label for="mv-nome">{tipo === "SAIDA" ? "Entregue a" : "Recebido de"}</label><input id="mv-nome" value={nome} onInput={(e) => setNome((e.target as HTMLInputElement).value)} /></div>
      {linhas.map((l, i) => (
        <div class="linha-botoes">
          <input aria-label="Descrição" placeholder="Descrição" value={l.descricao} onInput={(e) => mudar(i, "descricao", (e.target as HTMLInputElement).value)} />
          <input aria-label="Rubrica" placeholder="Rubrica" value={l.rubrica} onInput={(e) => mudar(i, "rubrica", (e.target as HTMLInputElement).value)} />
          <input aria-label="Valor (Kz)" placeholder="Valor (Kz)" value={l.valor} inputMode="decimal" onInput={(e) => mudar(i, "valor", (e.target as HTMLInputElement).value)} />
          {linhas.length > 1 && <button type="button" class="btn btn-fantasma btn-sm" onClick={() => setLinhas(linhas.filter((_, j) => j !== i))}>×</button>}
        </div>
      ))}
      <Botao variante="secundario" tamanho="sm" disabled={linhas.length >= 30} onClick={() => setLinhas([...linhas, { descricao: "", rubrica: "", valor: "" }])}>Acrescentar linha</Botao>
      <p><strong>Total: {dinheiro(total)}</strong></p>
      <label><input type="checkbox" checked={imprimir} onChange={(e) => setImprimir((e.target as HTMLInputElement).checked)} /> Imprimir o talão (vale de caixa) para assinar</label>
      <div class="linha-botoes"><Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao><Botao onClick={registar}>Registar</Botao></div>
    </Dialogo>
  );
}

function Fecho(props: { resumo: any; fechar: () => void; fechado: (r: any) => void }) {
  const r = props.resumo;
  const [modo, setModo] = useState<"contar" | "total">("contar");
  const [contagem, setContagem] = useState<Record<string, string>>({});
  const [total, setTotal] = useState("");
  const [modos, setModos] = useState<Record<string, string>>({});
  const [obs, setObs] = useState("");
  // Opens on its first count field.
  useEffect(() => void setTimeout(focarDialogoAberto, 0), []);
  const contadoC = modo === "contar" ? contado(contagem) : centimos(total);
  const outros = (r.por_modo ?? []).filter((m: any) => m.codigo !== "NU" && m.codigo !== "CS" && (r.cego || Number(m.total) > 0));
  const finalizar = async () => {
    try {
      const p: any = {};
      if (modo === "contar") p.contagem = Object.fromEntries(Object.entries(contagem).filter(([, q]) => Number(q) > 0).map(([d, q]) => [d, Number(q)]));
      else p.valor_contado = centimos(total);
      p.contado_modos = Object.fromEntries(Object.entries(modos).filter(([, v]) => v.trim() !== "").map(([k, v]) => [k, centimos(v)]));
      if (obs.trim()) p.observacoes = obs.trim();
      const x = await chamar<any>("caixa.fechar", p);
      mostrarToast(`Caixa fechado (Z n.º ${x.sessao?.numero_z ?? x.sessao?.id}).`);
      props.fechado(x);
    } catch (e) {
      toastErro(e);
    }
  };
  const den = (d: number) => (
    <label class="campo-linha">{numero(d)} ×
      <input aria-label={`${d} Kz`} inputMode="numeric" value={contagem[d] ?? ""} onInput={(e) => setContagem({ ...contagem, [d]: (e.target as HTMLInputElement).value.replace(/\D/g, "") })} />
    </label>
  );
  const dif = contadoC - Number(r.numerario_esperado);
  return (
    <Dialogo titulo="Fecho de caixa" fechar={props.fechar} largura={620}>
      <p>{r.cego ? "Fecho cego: conte o dinheiro e os talões sem ver o valor do sistema. A diferença aparece no relatório, depois de fechar." : "Conte o numerário na gaveta. O sistema compara com o total esperado."}</p>
      <Segmentado valor={modo} mudar={setModo} opcoes={[{ valor: "contar", rotulo: "Contar notas e moedas" }, { valor: "total", rotulo: "Indicar o total" }]} />
      {modo === "contar" ? (
        <div class="contagem"><h3>Notas</h3>{NOTAS.map(den)}<h3>Moedas</h3>{MOEDAS_KZ.map(den)}</div>
      ) : (
        <div class="campo"><label for="fx-total">Numerário contado (Kz)</label><input id="fx-total" value={total} onInput={(e) => setTotal((e.target as HTMLInputElement).value)} /></div>
      )}
      {outros.map((m: any) => (
        <div class="campo"><label for={`fx-${m.codigo}`}>{m.descricao} (talão / extracto)</label>
          <input id={`fx-${m.codigo}`} value={modos[m.codigo] ?? ""} onInput={(e) => setModos({ ...modos, [m.codigo]: (e.target as HTMLInputElement).value })} />
          <p class="campo-msg dica">Deixe vazio se não confere esta forma</p></div>
      ))}
      <div class="campo"><label for="fx-obs">Observações</label><input id="fx-obs" placeholder="Ex.: nota de 1000 Kz rasgada; reforço de trocos" value={obs} onInput={(e) => setObs((e.target as HTMLInputElement).value)} /></div>
      <dl class="resumo-fecho">
        <dt>Numerário contado</dt><dd data-contado>{dinheiro(contadoC)}</dd>
        {!r.cego && <><dt>Total do sistema (numerário)</dt><dd>{dinheiro(r.numerario_esperado)}</dd>
          <dt>Diferença</dt><dd class={dif < 0 ? "perigo" : dif > 0 ? "destaque" : "ok"}>{dinheiro(dif)}</dd></>}
      </dl>
      <div class="linha-botoes"><Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao><Botao onClick={finalizar}>Finalizar fecho</Botao></div>
    </Dialogo>
  );
}

function Fechos(props: { fechar: () => void; ver: (r: any) => void }) {
  const lista = useConsulta<any[]>(["caixa-sessoes"], () => chamar("caixa.sessoes"));
  const ver = async (id: number) => {
    try {
      props.ver(await chamar("caixa.obter", { id }));
    } catch (e) {
      toastErro(e);
    }
  };
  return (
    <Dialogo titulo="Fechos de caixa" fechar={props.fechar} largura={860}>
      {lista.dados && !lista.dados.length ? <p>Ainda não há fechos de caixa.</p> : (
        <table class="tabela">
          <thead><tr><th>Z</th><th>Posto</th><th>Operador</th><th>Abertura</th><th>Fecho</th><th>Vendido</th><th>Contado</th><th /></tr></thead>
          <tbody>{(lista.dados ?? []).map((x: any) => (
            <tr><td>{x.numero_z ?? "—"}</td><td>{x.posto}</td><td>{x.utilizador}</td><td>{dataHora(x.aberta_em)}</td>
              <td>{x.estado === "ABERTA" ? <Distintivo tom="ok">Aberto</Distintivo> : dataHora(x.fechada_em)}</td>
              <td class="num">{x.total_vendido == null ? "—" : dinheiro(x.total_vendido)}</td><td class="num">{x.valor_contado == null ? "—" : dinheiro(x.valor_contado)}</td>
              <td><Botao tamanho="sm" variante="secundario" onClick={() => ver(x.id)}>Ver</Botao></td></tr>
          ))}</tbody>
        </table>
      )}
    </Dialogo>
  );
}

function RelatorioFecho(props: { resumo: any; mm58: boolean; fechar: () => void }) {
  const empresa = useEmpresa();
  const [imprimir, pedirImpressao] = useImprimir();
  const r = props.resumo;
  const s = r.sessao ?? {};
  const e = empresa.dados ?? {};
  const aberta = s.estado === "ABERTA";
  const contadoV = s.valor_contado;
  const dif = contadoV == null || r.numerario_esperado == null ? null : contadoV - r.numerario_esperado;
  const contagem: Record<string, number> = typeof s.contagem === "string" ? JSON.parse(s.contagem || "{}") : s.contagem ?? {};
  const v = (c: any) => (c == null ? "—" : numero(Number(c) / 100, 2, 2));
  const pagina = (
    <article class={`pagina-talao ${props.mm58 ? "mm58" : ""}`}>
      <header class="centro">
        <strong>{e.nome}</strong>
        {e.designacao_comercial && e.designacao_comercial !== e.nome && <div>{e.designacao_comercial}</div>}
        {e.endereco && <div>{e.endereco}</div>}
        {e.telefone && <div>Telf.: {e.telefone}</div>}
        <div>{e.localidade || e.provincia || "Luanda"} - Angola</div>
      </header>
      <p class="centro"><strong>{aberta ? "CAIXA EM ABERTO (X)" : `FECHO DE CAIXA (Z) Nº ${s.numero_z ?? s.id}`}</strong></p>
      <div class="duas"><span>Data Abertura:</span><span>{dataHora(s.aberta_em)}</span></div>
      <div class="duas"><span>Data de Fecho:</span><span>{aberta ? "(em aberto)" : dataHora(s.fechada_em)}</span></div>
      <div class="duas"><span>Posto:</span><span>{s.posto}</span></div>
      <div class="duas"><span>Vendedor:</span><span>{s.utilizador}</span></div>
      <div class="duas talao-cab"><span>Descrição Pagamento</span><span>Valor</span></div>
      {(r.por_modo ?? []).map((m: any) => <div class="duas"><span>{m.descricao}</span><span>{v(m.total)}</span></div>)}
      <div class="duas"><strong>Total de {r.documentos} documento(s):</strong><strong>{v(r.total_vendido)}</strong></div>
      <div class="duas"><span>Fundo de maneio</span><span>{v(s.valor_inicial)}</span></div>
      <div class="duas"><span>Entradas</span><span>{v(r.entradas)}</span></div>
      <div class="duas"><span>Saídas</span><span>{v(r.saidas)}</span></div>
      <div class="duas"><strong>Numerário esperado:</strong><strong>{v(r.numerario_esperado)}</strong></div>
      {(r.moedas_estrangeiras ?? []).map((m: any) => <div class="duas"><span>Em {m.moeda} (na gaveta):</span><span>{v(m.valor)} {m.moeda}</span></div>)}
      <div class="duas"><strong>Valor Físico:</strong><strong>{v(contadoV)}</strong></div>
      {dif !== null && <div class="duas"><strong>{dif < 0 ? "Diferença (falta):" : dif > 0 ? "Diferença (sobra):" : "Diferença:"}</strong><strong>{v(dif)}</strong></div>}
      {Object.keys(contagem).length > 0 && <>
        <p><strong>Contagem do numerário</strong></p>
        {Object.entries(contagem).sort((a, b) => Number(b[0]) - Number(a[0])).map(([d, qn]) => (
          <div class="duas"><span>{numero(Number(d))} Kz × {qn}</span><span>{v(Number(d) * 100 * Number(qn))}</span></div>
        ))}
      </>}
      {(r.conferencia ?? []).filter((c: any) => c.codigo !== "NU").length > 0 && <>
        <p><strong>Conferência (contado − sistema)</strong></p>
        {r.conferencia.filter((c: any) => c.codigo !== "NU").map((c: any) => (
          <div class="duas"><span>{c.descricao}: {v(c.contado)}</span>{c.diferenca ? <strong>{v(c.diferenca)}</strong> : <span>{v(c.diferenca)}</span>}</div>
        ))}
      </>}
      {s.observacoes && <p>Obs.: {s.observacoes}</p>}
      {(r.artigos ?? []).length > 0 && <>
        <p><strong>Artigos vendidos</strong></p>
        {r.artigos.map((a: any) => <div class="duas"><span>{numero(Number(a.quantidade))} x {a.descricao}</span><span>{v(a.total)}</span></div>)}
      </>}
      {e.rodape && <p>{e.rodape}</p>}
    </article>
  );
  return (
    <Dialogo titulo="Relatório de fecho" fechar={props.fechar} largura={480}>
      {dif !== null && dif !== 0 && <Distintivo tom="perigo">Diferença de {dinheiro(dif)}</Distintivo>}
      <div class="folha-previa">{pagina}</div>
      <div class="linha-botoes"><Botao onClick={pedirImpressao}>Imprimir</Botao></div>
      {imprimir && <AreaImpressao>{pagina}</AreaImpressao>}
    </Dialogo>
  );
}

function Vale(props: { id: number; imprimirJa: boolean; mm58: boolean; fechar: () => void }) {
  const empresa = useEmpresa();
  const mov = useConsulta<any>(["caixa-mov", props.id], () => chamar("caixa.movimentoObter", { id: props.id }));
  const [imprimir, pedirImpressao] = useImprimir();
  const m = mov.dados;
  const e = empresa.dados;
  useEffect(() => {
    if (props.imprimirJa && m && e) pedirImpressao();
  }, [!!m, !!e]);
  if (!m || !e) return null;
  const saida = m.tipo === "SAIDA";
  const linhas = (m.linhas ?? []).length ? m.linhas : [{ descricao: m.descricao, rubrica: m.rubrica, valor: m.valor }];
  const v = (c: any) => numero(Number(c) / 100, 2, 2);
  const pagina = (
    <article class={`pagina-talao ${props.mm58 ? "mm58" : ""}`}>
      <header class="centro"><strong>{e.nome}</strong>{e.endereco && <div>{e.endereco}</div>}{e.nif && <div>NIF: {e.nif}</div>}</header>
      <p><strong>VALE DE CAIXA — {saida ? "SAÍDA" : "ENTRADA"} Nº {m.id}</strong></p>
      <div class="duas"><span>Data:</span><span>{dataHora(m.data_hora)}</span></div>
      <div class="duas"><span>Posto:</span><span>{m.posto}</span></div>
      <div class="duas"><span>Operador:</span><span>{m.utilizador}</span></div>
      {m.beneficiario && <div class="duas"><span>{saida ? "Entregue a:" : "Recebido de:"}</span><span>{m.beneficiario}</span></div>}
      <div class="duas talao-cab"><span>Descrição</span><span>Valor</span></div>
      {linhas.map((l: any) => <div class="duas"><span>{l.descricao}{l.rubrica ? ` (${l.rubrica})` : ""}</span><span>{v(l.valor)}</span></div>)}
      <div class="duas"><strong>TOTAL:</strong><strong>{v(m.valor)}</strong></div>
      {m.modo_descricao && <div>Método: {m.modo_descricao}</div>}
      <p>São: {porExtenso(Number(m.valor))}</p>
      <div class="assinaturas"><span>O responsável</span><span>{saida ? "Recebi" : "Entreguei"}</span></div>
    </article>
  );
  return (
    <Dialogo titulo="Talão do movimento de caixa" fechar={props.fechar} largura={420}>
      <div class="folha-previa">{pagina}</div>
      <div class="linha-botoes"><Botao onClick={pedirImpressao}>Imprimir</Botao></div>
      {imprimir && <AreaImpressao>{pagina}</AreaImpressao>}
    </Dialogo>
  );
}
