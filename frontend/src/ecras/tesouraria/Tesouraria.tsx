// The cash flow (/tesouraria): every cash and bank account's entries and exits
// with the running balance, manual movements, transfers and cancellations,
// the monthly and per-centre summaries, and the printed page.
import { useMemo, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import {
  porCentro, resumoMensal, tesourariaAnular, tesourariaCentros, tesourariaContas, tesourariaFluxo, tesourariaMovimento,
  tesourariaTransferencia,
} from "../../chamadas/tesouraria";
import { invalidar, useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { BotoesDialogo, Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, CartaoNumero, Distintivo } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { teclaNaLinha } from "../../ui/tabela";
import { mostrarToast } from "../../ui/toasts";
import { centimos, data, dinheiro, hoje, inicioDoMes } from "../../util/formatos";
import { anulavel, nomeMes, saldoCorrido } from "./fluxo";

type TipoMov = "ENTRADA" | "SAIDA" | "DEPOSITO";
const ABAS = [["fluxo", "Fluxo de Caixa"], ["mensal", "Resumo Mensal"], ["centros", "Pagamentos por Centro de Custo"], ["contas", "Pagamentos por Contas"]];

export const useContas = () => useConsulta<any[]>(["tesouraria", "contas"], () => enviar(tesourariaContas()));
export const useCentros = () => useConsulta<any[]>(["tesouraria", "centros"], () => enviar(tesourariaCentros()));

export default function Tesouraria({ consulta }: { consulta?: string }) {
  const pedida = new URLSearchParams(consulta ?? "").get("aba");
  // The tab is the address's: a new query while the screen is open shows its tab.
  const aba = ABAS.some(([a]) => a === pedida) ? pedida! : "fluxo";
  const [de, setDe] = useState(inicioDoMes());
  const [ate, setAte] = useState(hoje());
  const [conta, setConta] = useState(0);
  const [escolhido, setEscolhido] = useState<string | null>(null);
  const [dialogo, setDialogo] = useState<TipoMov | "anular" | null>(null);
  const [aImprimir, imprimir] = useImprimir();
  const contas = useContas();
  const fluxo = useConsulta<any>(["tesouraria", "fluxo", de, ate, conta], () => enviar(tesourariaFluxo(de, ate, conta || undefined)));
  const ano = de.slice(0, 4);
  const mensal = useConsulta<any[]>(["tesouraria", "mensal", ano], () => enviar(resumoMensal(ano)), { activa: aba === "mensal" });
  const centros = useConsulta<any>(["tesouraria", "centros-periodo", de, ate], () => enviar(porCentro(de, ate)), { activa: aba === "centros" || aba === "contas" });
  const f = fluxo.dados;
  const linhas = useMemo(() => saldoCorrido(Number(f?.saldo_inicial) || 0, f?.movimentos ?? []), [f]);
  const sel = linhas.find((l) => l.chave === escolhido) ?? null;
  // The balance is worked out over every row; only the rows near the view are drawn.
  const lista = useListaLonga(linhas, (l: any) => l.chave);

  return (
    <section class="ecra tesouraria">
      <CabecalhoPagina titulo="Fluxo de Caixa" subtitulo="Tesouraria — entradas e saídas de todas as contas (caixa e bancos)"
        accoes={<>
          <Botao variante="secundario" onClick={() => navegar("/tesouraria/configuracao")}>Contas e centros de custo</Botao>
          <Botao variante="secundario" onClick={imprimir}>Imprimir</Botao>
        </>} />
      <div class="filtros">
        <Campo rotulo="Data inicial" id="tz-de"><CampoData id="tz-de" value={de} onChange={(e) => e.target.value && setDe(e.target.value)} /></Campo>
        <Campo rotulo="Data final" id="tz-ate"><CampoData id="tz-ate" value={ate} onChange={(e) => e.target.value && setAte(e.target.value)} /></Campo>
        <Campo rotulo="Conta" id="tz-conta">
          <select id="tz-conta" value={conta} onChange={(e) => setConta(Number((e.target as HTMLSelectElement).value))}>
            <option value={0}>Todas as contas</option>
            {(contas.dados ?? []).map((c) => <option value={c.id}>{c.descricao}</option>)}
          </select>
        </Campo>
        <div class="linha-botoes" style={{ marginLeft: "auto", alignSelf: "end" }}>
          <Botao onClick={() => setDialogo("ENTRADA")}>Inserir</Botao>
          <Botao variante="secundario" onClick={() => setDialogo("SAIDA")}>Pagamento</Botao>
          <Botao variante="secundario" onClick={() => setDialogo("DEPOSITO")}>Depósito</Botao>
          <Botao variante="perigo" disabled={!anulavel(sel)} onClick={() => setDialogo("anular")}>Anular movimento</Botao>
        </div>
      </div>
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Saldo inicial" valor={dinheiro(f?.saldo_inicial ?? 0)} />
        <CartaoNumero rotulo="Entradas" tom="ok" valor={dinheiro(f?.entradas ?? 0)} />
        <CartaoNumero rotulo="Saídas" tom="perigo" valor={dinheiro(f?.saidas ?? 0)} />
        <CartaoNumero rotulo="Saldo final" valor={dinheiro(f?.saldo_final ?? 0)} dica={`Previsão com contas a receber e a pagar: ${dinheiro(f?.previsao ?? 0)}`} />
      </div>
      <div class="tesouraria-corpo">
        <div>
          <nav class="abas" role="tablist" aria-label="Fluxo de caixa">
            {ABAS.map(([id, t]) => <button type="button" role="tab" aria-selected={id === aba} class={id === aba ? "activa" : ""} onClick={() => navegar(`/tesouraria?aba=${id}`, true)}>{t}</button>)}
          </nav>
          <div role="tabpanel" aria-label={ABAS.find(([a]) => a === aba)?.[1]}>
            {aba === "fluxo" && (linhas.length ? (
              <div class="lista-rolavel fluxo-lista">
                <table class="tabela" aria-label="Movimentos">
                  <thead><tr><th>Data</th><th>Documento</th><th>Descrição</th><th class="dobra">Conta</th><th class="num">Entrada</th><th class="num">Saída</th><th class="num">Saldo</th></tr></thead>
                  {lista.corpo(7, lista.desenhar((l: any, i) => (
                      <tr class={`clicavel ${l.chave === escolhido ? "seleccionada" : ""}`} onClick={() => setEscolhido(l.chave)}
                        tabIndex={0} onKeyDown={(e) => teclaNaLinha(e, () => setEscolhido(l.chave), lista.mover(i))} aria-selected={l.chave === escolhido}>
                        <td>{data(l.data)}</td>
                        <td>{l.documento || (l.origem === "CAIXA" ? "Caixa POS" : "—")}</td>
                        <td>{l.descricao} {!!Number(l.anulado) && <Distintivo tom="perigo">Anulado</Distintivo>}{l.rubrica && <small class="nota"> {l.rubrica}</small>}
                          <small class="dobrado">{l.conta}</small></td>
                        <td class="dobra">{l.conta}</td>
                        <td class="num">{l.tipo === "ENTRADA" ? dinheiro(l.valor) : ""}</td>
                        <td class="num">{l.tipo === "SAIDA" ? dinheiro(l.valor) : ""}</td>
                        <td class="num">{Number(l.anulado) ? <s>{dinheiro(l.saldo)}</s> : dinheiro(l.saldo)}</td>
                      </tr>
                    )))}
                </table>
              </div>
            ) : <p class="nota">Sem movimentos no período.</p>)}
            {aba === "mensal" && (
              <table class="tabela" aria-label="Resumo mensal">
                <thead><tr><th>Mês ({ano})</th><th class="num">Entradas</th><th class="num">Saídas</th><th class="num">Resultado</th></tr></thead>
                <tbody>
                  {(mensal.dados ?? []).map((m) => {
                    const r = Number(m.entradas) - Number(m.saidas);
                    return <tr><td>{nomeMes(m.mes)}</td><td class="num">{dinheiro(m.entradas)}</td><td class="num">{dinheiro(m.saidas)}</td>
                      <td class={`num ${r < 0 ? "texto-perigo" : ""}`}>{dinheiro(r)}</td></tr>;
                  })}
                </tbody>
              </table>
            )}
            {aba === "centros" && (
              <table class="tabela" aria-label="Pagamentos por centro de custo">
                <thead><tr><th>Centro de custo / rubrica</th><th>Tipo</th><th class="num">Movimentos</th><th class="num">Total</th></tr></thead>
                <tbody>
                  {(centros.dados?.centros ?? []).map((c: any) => (
                    <tr><td>{c.rubrica}</td><td><Distintivo tom={c.tipo === "SAIDA" ? "perigo" : "ok"}>{c.tipo === "SAIDA" ? "Saída" : "Entrada"}</Distintivo></td>
                      <td class="num">{c.movimentos}</td><td class="num">{dinheiro(c.total)}</td></tr>
                  ))}
                </tbody>
              </table>
            )}
            {aba === "contas" && (
              <table class="tabela" aria-label="Pagamentos por contas">
                <thead><tr><th>Conta</th><th class="num">Entradas</th><th class="num">Saídas</th></tr></thead>
                <tbody>{(centros.dados?.contas ?? []).map((c: any) => <tr><td>{c.conta}</td><td class="num">{dinheiro(c.entradas)}</td><td class="num">{dinheiro(c.saidas)}</td></tr>)}</tbody>
              </table>
            )}
          </div>
        </div>
        <aside>
          <Cartao>
            <h2>Resumo de contas</h2>
            <p><a href="#/contas/receber">A receber</a> <strong class="num">{dinheiro(f?.a_receber ?? 0)}</strong></p>
            <p><a href="#/contas/pagar">A pagar</a> <strong class="num">{dinheiro(f?.a_pagar ?? 0)}</strong></p>
            <p>Previsão <strong class="num">{dinheiro(f?.previsao ?? 0)}</strong></p>
          </Cartao>
          <Cartao>
            <h2>Saldo disponível</h2>
            <ul class="lista-simples" aria-label="Saldo disponível">
              {(contas.dados ?? []).map((c) => (
                <li><span aria-hidden="true">{c.tipo === "CAIXA" ? "💵" : "🏦"}</span> {c.descricao}{" "}
                  <strong class={`num ${Number(c.saldo) < 0 ? "texto-perigo" : ""}`}>{dinheiro(c.saldo)}</strong></li>
              ))}
            </ul>
          </Cartao>
        </aside>
      </div>
      {dialogo && dialogo !== "anular" && <DialogoMovimento tipo={dialogo} contas={contas.dados ?? []} fechar={() => setDialogo(null)} />}
      {dialogo === "anular" && sel && <DialogoAnular mov={sel} fechar={() => setDialogo(null)} />}
      {aImprimir && (
        <AreaImpressao>
          <div class="pagina-relatorio">
            <h2>Fluxo de Caixa</h2>
            <p>{data(de)} a {data(ate)} · Saldo inicial {dinheiro(f?.saldo_inicial ?? 0)} · Entradas {dinheiro(f?.entradas ?? 0)} · Saídas {dinheiro(f?.saidas ?? 0)} · Saldo final {dinheiro(f?.saldo_final ?? 0)}</p>
            <table class="tabela-impressa">
              <thead><tr><th>Data</th><th>Documento</th><th>Descrição</th><th>Conta</th><th class="num">Entrada</th><th class="num">Saída</th><th class="num">Saldo</th></tr></thead>
              <tbody>
                {linhas.map((l: any) => (
                  <tr><td>{data(l.data)}</td><td>{l.documento || (l.origem === "CAIXA" ? "Caixa POS" : "—")}</td>
                    <td>{l.descricao}{Number(l.anulado) ? " (anulado)" : ""}</td><td>{l.conta}</td>
                    <td class="num">{l.tipo === "ENTRADA" ? dinheiro(l.valor) : ""}</td><td class="num">{l.tipo === "SAIDA" ? dinheiro(l.valor) : ""}</td>
                    <td class="num">{dinheiro(l.saldo)}</td></tr>
                ))}
              </tbody>
            </table>
          </div>
        </AreaImpressao>
      )}
    </section>
  );
}

const refrescar = () => invalidar(["tesouraria"]);
const TITULOS: Record<TipoMov, string> = { ENTRADA: "Inserir dinheiro", SAIDA: "Pagamento (despesa)", DEPOSITO: "Depósito / transferência entre contas" };

function DialogoMovimento({ tipo, contas, fechar }: { tipo: TipoMov; contas: any[]; fechar: () => void }) {
  const deposito = tipo === "DEPOSITO";
  const centros = useCentros();
  const destinoInicial = (origem: number) => {
    const outras = contas.filter((c) => c.id !== origem);
    return outras.find((c) => c.tipo === "BANCO")?.id ?? outras[0]?.id ?? 2;
  };
  const [f, setF] = useState(() => {
    const origem = contas[0]?.id ?? 1;
    return { conta: origem, para: destinoInicial(origem), data: hoje(), valor: "", centro: 0, descricao: "", documento: "" };
  });
  const [ocupado, correr] = useOcupado();
  const mudar = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const rubricas = (centros.dados ?? []).filter((c) => Number(c.ativo) && c.tipo === (tipo === "ENTRADA" ? "RECEITA" : "DESPESA"));
  const gravar = () => correr(async () => {
    const valor = centimos(f.valor);
    await enviar(deposito
      ? tesourariaTransferencia(Number(f.conta), Number(f.para), valor, f.descricao)
      : tesourariaMovimento({ tipo, conta_id: Number(f.conta), valor, descricao: f.descricao, centro_custo_id: Number(f.centro) || undefined, documento: f.documento.trim(), data: f.data }));
    mostrarToast("Movimento registado.");
    refrescar();
    fechar();
  });
  return (
    <Dialogo titulo={TITULOS[tipo]} fechar={fechar} guardar={gravar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), gravar())}>
        <Campo rotulo={deposito ? "Da conta" : "Conta"} id="mv-conta">
          <select id="mv-conta" autoFocus value={f.conta} onChange={mudar("conta")}>
            {contas.map((c) => <option value={c.id}>{c.descricao} ({dinheiro(c.saldo)})</option>)}
          </select>
        </Campo>
        {deposito ? (
          <Campo rotulo="Para a conta" id="mv-para">
            <select id="mv-para" value={f.para} onChange={mudar("para")}>
              {contas.filter((c) => c.id !== Number(f.conta)).map((c) => <option value={c.id}>{c.descricao} ({dinheiro(c.saldo)})</option>)}
            </select>
          </Campo>
        ) : (
          <Campo rotulo="Data" id="mv-data"><CampoData id="mv-data" value={f.data} onChange={(e) => setF({ ...f, data: e.target.value })} /></Campo>
        )}
        <Campo rotulo="Valor (Kz)" id="mv-valor"><input id="mv-valor" inputMode="decimal" value={f.valor} onInput={mudar("valor")} /></Campo>
        {!deposito && (
          <Campo rotulo="Centro de custo / rubrica" id="mv-centro">
            <select id="mv-centro" value={f.centro} onChange={mudar("centro")}>
              <option value={0}>—</option>
              {rubricas.map((c) => <option value={c.id}>{c.descricao}</option>)}
            </select>
          </Campo>
        )}
        <Campo rotulo="Descrição" id="mv-descricao"><input id="mv-descricao" value={f.descricao} onInput={mudar("descricao")} /></Campo>
        {!deposito && (
          <Campo rotulo="Documento (opcional)" id="mv-documento" dica="N.º de factura do fornecedor, talão, etc.">
            <input id="mv-documento" value={f.documento} onInput={mudar("documento")} />
          </Campo>
        )}
        <BotoesDialogo fechar={fechar} ocupado={ocupado} />
      </form>
    </Dialogo>
  );
}

function DialogoAnular({ mov, fechar }: { mov: any; fechar: () => void }) {
  const [motivo, setMotivo] = useState("");
  const [ocupado, correr] = useOcupado();
  const anular = () => correr(async () => {
    await enviar(tesourariaAnular(Number(mov.origem_id), motivo));
    mostrarToast("Movimento anulado.");
    refrescar();
    fechar();
  });
  return (
    <Dialogo titulo="Anular movimento" fechar={fechar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), anular())}>
        <p>{mov.descricao} · {dinheiro(mov.valor)}. As transferências são anuladas nos dois lados.</p>
        <Campo rotulo="Motivo" id="an-motivo"><input id="an-motivo" autoFocus value={motivo} onInput={(e) => setMotivo((e.target as HTMLInputElement).value)} /></Campo>
        <BotoesDialogo fechar={fechar} ocupado={ocupado} voltar="Voltar" perigo texto="Anular" />
      </form>
    </Dialogo>
  );
}
