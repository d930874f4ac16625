// The processed months: payslips, the remuneration map, maps per rubric, the
// bank sheet (CSV, spreadsheet, letter), payment and cancellation.
import type { ComponentChildren } from "preact";
import { useMemo, useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { useEmpresa } from "../../estado/tabelas";
import { juntar, rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { cabecalho_relatorio as CabecalhoRelatorio } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { exportar_excel, exportar_ficheiro } from "../../ui/exportar";
import { EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { toastErro } from "../../ui/toasts";
import { data, dataHora, dinheiro, hoje, quantidade as qtd } from "../../util/formatos";
import { Assinaturas, DialogoAnulacao, DialogoPagamento, useRhTabelas } from "./comum";
import { anoMes, periodo } from "./periodo";
import { construirRecibos, pedirRecibos } from "./recibos_impressos";
import { csvBanco, descricaoDaRubrica, type LinhaMapa, nomeMapaRubrica, transferencias } from "./salarios";

type Accao = "mapa" | "rubrica" | "banco" | "pagar" | "anular";
const kz = (v: unknown) => ({ kz: Number(v) || 0 });
// The remuneration map of a month run (the map and the bank letter): a long answer, read off the page's thread.
const lerMapa = (id: number) => enviarLonga(rh.mapa(id));

export default function Processamentos() {
  const procs = useConsulta<any[]>(["rh-processamentos"], () => enviar(rh.processamentos()));
  const [aberto, setAberto] = useState<{ accao: Accao; p: any } | null>(null);
  const recibos = useImpressaoEmFatias(4000);
  const [recibosDe, setRecibosDe] = useState<number | null>(null);
  const linhas = procs.dados ?? [];
  const fechar = () => setAberto(null);
  if (procs.dados && !linhas.length)
    return <EstadoVazio titulo="Ainda sem processamentos" texto="Processe o mês no separador Simulação e processamento." />;
  const accao = (p: any, a: Accao, rotulo: string, titulo: string) => (
    <Botao variante="secundario" tamanho="sm" title={titulo} onClick={() => setAberto({ accao: a, p })}>{rotulo}</Botao>
  );
  const imprimirRecibos = (p: any) => {
    setRecibosDe(p.id);
    recibos.imprimir((folha, linhas, total) => construirRecibos(p, folha, linhas, total)).catch(toastErro);
  };
  return (
    <div>
      <table class="tabela tabela-processamentos">
        <thead><tr><th>Período</th><th>Processado em</th><th class="num">Recibos</th><th class="num">Total líquido</th><th class="num">IRT</th><th class="num">INSS (3% + 8%)</th><th>Estado</th></tr></thead>
        {linhas.map((p) => {
          const vivo = p.estado === "PROCESSADO";
          // Each month's actions take a row of their own under it, so the money columns and every button fit the page.
          return (
            <tbody class={vivo ? "" : "esbatida"} data-processamento={p.id}>
              <tr>
                <td>{periodo(Number(p.ano), Number(p.mes))}</td><td>{dataHora(p.data)} · {p.utilizador}</td><td class="num">{p.recibos}</td>
                <td class="num">{dinheiro(Number(p.total_liquido))}</td><td class="num">{dinheiro(Number(p.total_irt))}</td><td class="num">{dinheiro(Number(p.total_inss))}</td>
                <td>{vivo ? (Number(p.pago) ? "Pago" : "Por pagar") : `Anulado${p.motivo_anulacao ? `: ${p.motivo_anulacao}` : ""}`}</td>
              </tr>
              <tr class="linha-accoes"><td colSpan={7}><div class="rh-accoes" role="group" aria-label={`Acções de ${periodo(Number(p.ano), Number(p.mes))}`}>
                <Botao variante="secundario" tamanho="sm" title="Imprimir os recibos de vencimento" ocupado={recibosDe === p.id && recibos.progresso !== null}
                  onClick={() => imprimirRecibos(p)}>{rotuloProgresso("Recibos", recibosDe === p.id ? recibos.progresso : null)}</Botao>
                {accao(p, "mapa", "Mapa", "Mapa de remunerações (IRT / INSS)")}
                {accao(p, "rubrica", "Rubrica", "Mapa de uma rubrica: horas extra, produtividade, abono de família, subsídios…")}
                {vivo && accao(p, "banco", "Banco", "Ficheiro CSV com IBAN e valores para o banco")}
                {vivo && !Number(p.pago) && accao(p, "pagar", "Pagar", "Registar o pagamento na tesouraria")}
                {vivo && accao(p, "anular", "Anular", "Anular o processamento")}
              </div></td></tr>
            </tbody>
          );
        })}
      </table>
      {aberto?.accao === "mapa" && <DialogoMapa p={aberto.p} fechar={fechar} />}
      {aberto?.accao === "rubrica" && <DialogoRubrica p={aberto.p} fechar={fechar} />}
      {aberto?.accao === "banco" && <DialogoBanco p={aberto.p} fechar={fechar} />}
      {aberto?.accao === "pagar" && <DialogoPagar p={aberto.p} fechar={fechar} />}
      {aberto?.accao === "anular" && <DialogoAnular p={aberto.p} fechar={fechar} />}
    </div>
  );
}

const periodoDe = (p: any) => periodo(Number(p.ano), Number(p.mes));

const COLUNAS_MAPA: [string, string, string][] = [
  ["salario_iliquido", "Ilíquido", "Remuneração ilíquida"], ["excesso_subsidios", "Excesso subs.", "Excesso de subsídios"],
  ["base_inss", "Base INSS", "Base INSS"], ["inss", "INSS 3%", "INSS 3%"], ["inss_empregador", "INSS 8%", "INSS 8%"],
  ["base_irt", "Base IRT", "Matéria colectável IRT"], ["irt", "IRT", "IRT"], ["liquido", "Líquido", "Líquido"],
];

function DialogoMapa({ p, fechar }: { p: any; fechar: () => void }) {
  const m = useConsulta<any>(["rh-mapa", p.id], () => lerMapa(p.id));
  const empresa = useEmpresa();
  const impressao = useImpressaoEmFatias(4000);
  const linhas: any[] = m.dados?.linhas ?? [];
  const soma = (k: string) => linhas.reduce((s, l) => s + (Number(l[k]) || 0), 0);
  const per = periodoDe(p);
  // The dialog keeps only the rows near the view; the printed map, built apart in slices, has every employee.
  const lista = useListaLonga(linhas, (_, i) => i, { noImpresso: false });
  const linha = (l: any) => <tr><td>{l.nome}</td><td>{l.nif || "—"}</td><td>{l.inss_numero || "—"}</td>{COLUNAS_MAPA.map(([k]) => <td class="num">{dinheiro(Number(l[k]) || 0)}</td>)}</tr>;
  const tabela = (corpo: ComponentChildren) => (
    <table class="tabela tabela-mapa">
      <thead><tr><th>Nome</th><th>NIF</th><th>N.º INSS</th>{COLUNAS_MAPA.map(([, t]) => <th class="num">{t}</th>)}</tr></thead>
      {corpo}
      <tfoot><tr><th colSpan={3}>Total ({linhas.length})</th>{COLUNAS_MAPA.map(([k]) => <th class="num">{dinheiro(soma(k))}</th>)}</tr></tfoot>
    </table>
  );
  const imprimir = () => impressao.imprimir(async (folha, desenhar, total) => {
    total(linhas.length);
    const pagina = juntar(folha, (
      <article class="pagina-a4 relatorio-rh">
        <CabecalhoRelatorio empresa={empresa.dados} titulo="Mapa de Remunerações" numero={per} />
        <p>IRT (Grupo A) e Segurança Social</p>{tabela(<tbody />)}<p>Emitido em {data(hoje())}</p>
      </article>
    ));
    await desenhar(pagina.querySelector("tbody")!, linhas, linha);
  }).catch(toastErro);
  const excel = () =>
    exportar_excel(`Mapa_remuneracoes_${anoMes(Number(p.ano), Number(p.mes))}.xlsx`, [
      ["Nome", "NIF", "N.º INSS", ...COLUNAS_MAPA.map(([, , x]) => x)],
      ...linhas.map((l) => [l.nome, l.nif, l.inss_numero, ...COLUNAS_MAPA.map(([k]) => kz(l[k]))]),
      ["Total", null, null, ...COLUNAS_MAPA.map(([k]) => kz(soma(k)))],
    ], { titulo: `Mapa de remunerações IRT / INSS — ${per}` });
  return (
    <Dialogo titulo={`Mapa de remunerações — ${per}`} fechar={fechar} largura={1200}>
      {tabela(lista.corpo(3 + COLUNAS_MAPA.length, lista.desenhar(linha)))}
      <p class="nota">IRT: declarar e pagar à AGT até ao fim do mês seguinte. INSS: 3% do trabalhador + 8% da entidade empregadora, sobre a base de incidência. Confirme os prazos em vigor.</p>
      <div class="linha-botoes">
        <Botao variante="secundario" autoFocus disabled={!linhas.length} onClick={excel}>Exportar Excel</Botao>
        <Botao variante="secundario" disabled={!linhas.length} ocupado={impressao.progresso !== null} onClick={imprimir}>{rotuloProgresso("Imprimir", impressao.progresso)}</Botao>
        <Botao onClick={fechar}>Fechar</Botao>
      </div>
    </Dialogo>
  );
}

function DialogoRubrica({ p, fechar }: { p: any; fechar: () => void }) {
  const r = useConsulta<any>(["rh-recibos", p.id], () => pedirRecibos(p.id));
  const empresa = useEmpresa();
  const impressao = useImpressaoEmFatias(4000);
  const recibos: any[] = r.dados?.recibos ?? [];
  const vistas = new Map<string, any>();
  for (const x of recibos) for (const l of x.linhas ?? []) if (!vistas.has(l.rubrica)) vistas.set(l.rubrica, l);
  const opcoes = [...vistas.values()].sort((a, b) =>
    a.tipo === b.tipo ? String(a.rubrica).localeCompare(b.rubrica) : a.tipo === "REMUNERACAO" ? -1 : b.tipo === "REMUNERACAO" ? 1 : String(a.tipo).localeCompare(b.tipo));
  const [escolhida, setEscolhida] = useState("");
  const codigo = escolhida || opcoes.find((o) => o.rubrica !== "001")?.rubrica || opcoes[0]?.rubrica || "";
  const rubricas: { codigo: string; descricao: string }[] = useRhTabelas().dados?.rubricas ?? [];
  const nome = (l: any) => descricaoDaRubrica(l.rubrica, rubricas, l.descricao);
  const descricao = vistas.has(codigo) ? nome(vistas.get(codigo)) : "";
  const linhas = useMemo(() => recibos
    .map((x) => {
      const ls = (x.linhas ?? []).filter((l: any) => l.rubrica === codigo);
      const qs = ls.filter((l: any) => Number(l.quantidade));
      return { x, n: ls.length, q: qs.length ? qs.reduce((s: number, l: any) => s + Number(l.quantidade), 0) : null, v: ls.reduce((s: number, l: any) => s + Number(l.valor), 0) };
    })
    .filter((l) => l.n > 0)
    .sort((a, b) => String(a.x.nome).localeCompare(b.x.nome)), [r.dados, codigo]);
  const comQtd = linhas.some((l) => l.q !== null);
  const total = linhas.reduce((s, l) => s + l.v, 0);
  const per = periodoDe(p);
  // The dialog keeps only the rows near the view; the printed map, built apart in slices, has every employee.
  const lista = useListaLonga(linhas, (_, i) => i, { noImpresso: false });
  const linha = (l: (typeof linhas)[number]) => <tr><td>{l.x.numero || "—"}</td><td>{l.x.nome}</td><td>{l.x.departamento || "—"}</td><td>{l.x.funcao || "—"}</td>
    {comQtd && <td class="num">{l.q === null ? "—" : qtd(l.q)}</td>}<td class="num">{dinheiro(l.v)}</td></tr>;
  const tabela = (corpo: ComponentChildren) => (
    <table class="tabela">
      <thead><tr><th>N.º</th><th>Nome</th><th>Departamento</th><th>Função</th>{comQtd && <th class="num">Quantidade</th>}<th class="num">Valor</th></tr></thead>
      {corpo}
      <tfoot><tr><th colSpan={comQtd ? 5 : 4}>Total · {linhas.length} {linhas.length === 1 ? "funcionário" : "funcionários"}</th><th class="num">{dinheiro(total)}</th></tr></tfoot>
    </table>
  );
  const imprimir = () => impressao.imprimir(async (folha, desenhar, total) => {
    total(linhas.length);
    const pagina = juntar(folha, (
      <article class="pagina-a4 relatorio-rh">
        <CabecalhoRelatorio empresa={empresa.dados} titulo={`Mapa — ${descricao}`} numero={per} />{tabela(<tbody />)}
      </article>
    ));
    await desenhar(pagina.querySelector("tbody")!, linhas, linha);
  }).catch(toastErro);
  const excel = () =>
    exportar_excel(nomeMapaRubrica(descricao, Number(p.ano), Number(p.mes)), [
      ["N.º", "Nome", "Departamento", "Função", "Quantidade", "Valor"],
      ...linhas.map((l) => [l.x.numero, l.x.nome, l.x.departamento, l.x.funcao, l.q, kz(l.v)]),
    ], { titulo: `${descricao} — ${per}` });
  return (
    <Dialogo titulo={`Mapa por rubrica — ${per}`} fechar={fechar} largura={900}>
      <Campo rotulo="Rubrica" id="mr-rubrica">
        <select id="mr-rubrica" autoFocus value={codigo} onChange={(e) => setEscolhida((e.target as HTMLSelectElement).value)}>
          {opcoes.map((o) => <option value={o.rubrica}>{o.rubrica} — {nome(o)}</option>)}
        </select>
      </Campo>
      {tabela(lista.corpo(comQtd ? 6 : 5, lista.desenhar(linha)))}
      <div class="linha-botoes">
        <Botao variante="secundario" disabled={!linhas.length} onClick={excel}>Excel</Botao>
        <Botao variante="secundario" disabled={!linhas.length} ocupado={impressao.progresso !== null} onClick={imprimir}>{rotuloProgresso("Imprimir", impressao.progresso)}</Botao>
        <Botao onClick={fechar}>Fechar</Botao>
      </div>
    </Dialogo>
  );
}

const linhaBanco = (l: LinhaMapa) => (
  <tr><td>{l.nome}</td><td>{l.nif || "—"}</td><td>{l.banco || "—"}</td>
    <td>{l.iban || <span class="perigo">sem IBAN</span>}</td><td class="num">{dinheiro(Number(l.liquido))}</td></tr>
);

/** The transfers' table with its total around the body `corpo` (its rows). */
function TabelaBanco({ linhas, corpo }: { linhas: LinhaMapa[]; corpo: ComponentChildren }) {
  const total = linhas.reduce((s, l) => s + Number(l.liquido), 0);
  return (
    <table class="tabela tabela-banco">
      <thead><tr><th>Nome</th><th>NIF</th><th>Banco</th><th>IBAN</th><th class="num">Valor</th></tr></thead>
      {corpo}
      <tfoot><tr><th colSpan={4}>Total · {linhas.length} {linhas.length === 1 ? "transferência" : "transferências"}</th><th class="num">{dinheiro(total)}</th></tr></tfoot>
    </table>
  );
}

function DialogoBanco({ p, fechar }: { p: any; fechar: () => void }) {
  const m = useConsulta<any>(["rh-mapa", p.id], () => lerMapa(p.id));
  const empresa = useEmpresa();
  const impressao = useImpressaoEmFatias(4000);
  const todas: LinhaMapa[] = m.dados?.linhas ?? [];
  const linhas = transferencias(todas);
  // The dialog keeps only the transfers near the view; the letter, built apart in slices, has them all.
  // The files wait for the map, and the letter for a transfer: pressed sooner, they came out empty.
  const lista = useListaLonga(linhas, (_, i) => i, { noImpresso: false });
  const semIban = todas.filter((l) => !l.iban).length;
  const per = periodoDe(p);
  const am = anoMes(Number(p.ano), Number(p.mes));
  const total = linhas.reduce((s, l) => s + Number(l.liquido), 0);
  const excel = () =>
    exportar_excel(`Folha_bancaria_${am}.xlsx`, [
      ["Nome", "NIF", "Banco", "IBAN", "Valor"], ...todas.map((l) => [l.nome, l.nif, l.banco, l.iban, kz(l.liquido)]),
    ], { titulo: `Folha de pagamento ao banco — ${per}` });
  const imprimir = () => impressao.imprimir(async (folha, desenhar, n) => {
    n(linhas.length);
    const carta = juntar(folha, (
      <article class="pagina-a4 relatorio-rh carta-banco">
        <CabecalhoRelatorio empresa={empresa.dados} titulo="Folha de Pagamento" numero={per} />
        <p>Solicitamos a transferência dos salários de {per.toLowerCase()} para as contas abaixo indicadas, no valor total de {dinheiro(total)}, com débito na nossa conta.</p>
        <TabelaBanco linhas={linhas} corpo={<tbody />} />
      </article>
    ));
    await desenhar(carta.querySelector("tbody")!, linhas, linhaBanco);
    juntar(carta, <Assinaturas nomes={["A Gerência", "Data e carimbo do banco"]} />);
  }).catch(toastErro);
  return (
    <Dialogo titulo={`Folha de pagamento ao banco — ${per}`} fechar={fechar} largura={900}>
      {semIban > 0 && <p class="perigo">{semIban} funcionário(s) sem IBAN na ficha.</p>}
      <TabelaBanco linhas={linhas} corpo={lista.corpo(5, lista.desenhar(linhaBanco))} />
      <div class="linha-botoes">
        <Botao variante="secundario" autoFocus disabled={!m.dados} title="Para o portal do banco, quando pede CSV" onClick={() => exportar_ficheiro(`Folha_bancaria_${am}.csv`, csvBanco(todas))}>CSV</Botao>
        <Botao variante="secundario" disabled={!m.dados} onClick={excel}>Excel</Botao>
        <Botao variante="secundario" disabled={!linhas.length} ocupado={impressao.progresso !== null} onClick={imprimir}>{rotuloProgresso("Imprimir", impressao.progresso)}</Botao>
        <Botao onClick={fechar}>Fechar</Botao>
      </div>
    </Dialogo>
  );
}

function DialogoPagar({ p, fechar }: { p: any; fechar: () => void }) {
  return (
    <DialogoPagamento titulo={`Pagar salários de ${periodoDe(p)}`} fechar={fechar} chamada={(conta) => rh.pagar(p.id, conta)}
      texto={`Sai da tesouraria o total líquido de ${dinheiro(Number(p.total_liquido))}, no centro de custo «Salários». Para pagar por banco use também o ficheiro «Banco».`} />
  );
}

function DialogoAnular({ p, fechar }: { p: any; fechar: () => void }) {
  return (
    <DialogoAnulacao titulo={`Anular ${periodoDe(p)}`} fechar={fechar} chamada={(motivo) => rh.anular(p.id, motivo)}
      feito="Processamento anulado. As alterações do mês voltaram a ficar abertas."
      aviso={Number(p.pago)
        ? <p class="perigo">Os salários deste mês já foram pagos. Anule primeiro o movimento «Salários» na tesouraria (Fluxo de caixa).</p>
        : <p>Os recibos ficam anulados e pode corrigir as alterações e voltar a processar o mês.</p>} />
  );
}
