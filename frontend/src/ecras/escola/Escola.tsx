// /escola: the school year's fees per pupil and month, billing the fees due,
// enrolments (enrol, move, cancel), debtors per class, and the years and classes.
import { memo } from "preact/compat";
import { useEffect, useMemo, useState } from "preact/hooks";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { empresaObter } from "../../chamadas/configuracoes";
import * as ch from "../../chamadas/escola";
import { escapar, juntar, rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { cabecalho_relatorio as CabecalhoRelatorio } from "../../impressao/layouts";
import { invalidar, obterConsulta, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { Confirmacao } from "../../ui/dialogo";
import { MenuSuspenso } from "../../ui/menu_suspenso";
import { useAosPoucos } from "../../ui/aos_poucos";
import { useListaLonga } from "../../ui/lista_longa";
import { teclaNaLinha } from "../../ui/tabela";
import { CabecalhoPagina, CartaoNumero, Distintivo, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useAtrasado } from "../../util/atraso";
import { contagem, data, dinheiro, hoje } from "../../util/formatos";
import { DialogoAno, DialogoMatricula, DialogoMudarTurma, DialogoTurma } from "./Dialogos";
import { facturas, MARCAS, marcaDaCelula, rotuloMes, temPropinaPropria } from "./propinas_regras";

export const refrescarEscola = () => invalidar(["escola"]);
const nomeTurma = (t: any) => `${t.classe} ${t.turma ?? ""}`.trim();
const LOTE = 200;

function Propinas({ ano, turmas }: { ano: any; turmas: any[] }) {
  const [q, setQ] = useState("");
  const procura = useAtrasado(q.trim(), 250);
  const [turma, setTurma] = useState<number | undefined>(undefined);
  const [dialogo, setDialogo] = useState<null | { qual: "matricular" } | { qual: "mudar" | "anular"; l: any } | { qual: "facturar" }>(null);
  // The server sends a page of rows at a time (the search runs there), with the
  // count found and the whole list's totals; the next pages are read as the
  // list's end comes into view.
  const pagina = (desde: number) => ch.propinas(ano.id, turma, { q: procura || undefined, desde, limite: LOTE });
  const { dados: g } = useConsulta<any>(["escola", "propinas", ano.id, turma, procura], () => enviar(pagina(0)));
  const [seguintes, setSeguintes] = useState<{ de: any; linhas: any[] }>({ de: null, linhas: [] });
  const activas = turmas.filter((t) => t.ativo);
  const linhas: any[] = useMemo(() => (seguintes.de === g && g ? [...g.linhas, ...seguintes.linhas] : (g?.linhas ?? [])), [g, seguintes]);
  const total: number = g?.total_linhas ?? linhas.length;
  const porFacturar: number[] = g?.avencas_por_facturar ?? [];
  const meses: string[] = g?.meses ?? [];
  const devidos: number = g?.totais?.meses_por_facturar ?? 0;
  // A row of twelve month cells per pupil: only the rows near the view are in the page. The rows the
  // view asked for so far of this answer: the next page is read as the end of those come comes into view.
  const [pedidas, setPedidas] = useState<{ de: any; n: number }>({ de: null, n: 0 });
  const queridas = pedidas.de === g ? pedidas.n : 0;
  const lista = useListaLonga(linhas, (l) => l.matricula_id, {
    paginada: { quantas: total, seguinte: () => setPedidas({ de: g, n: linhas.length + LOTE }), todas: () => setPedidas({ de: g, n: Infinity }) },
  });
  useEffect(() => {
    if (!g || queridas <= linhas.length || linhas.length >= total) return;
    let viva = true;
    enviar(pagina(linhas.length)).then((r) => {
      if (viva) setSeguintes((s) => ({ de: g, linhas: [...(s.de === g ? s.linhas : []), ...(r.linhas ?? [])] }));
    }, toastErro);
    return () => void (viva = false);
  }, [g, queridas, linhas.length]);
  const facturar = async () => {
    const r = await enviar(ch.avencasEmitir(porFacturar));
    const n: number = (r.emitidos ?? []).length;
    if (n > 0) mostrarToast(`${n} ${n === 1 ? "factura de propina emitida." : "facturas de propina emitidas."}`);
    for (const e of r.erros ?? []) mostrarToast(`${e.avenca}: ${e.erro}`, "erro");
    refrescarEscola();
  };
  return (
    <>
      <div class="escola-tiles">
        <CartaoNumero rotulo="Em dívida" tom="perigo" valor={dinheiro(g?.totais?.em_divida ?? 0)} />
        <CartaoNumero rotulo="Recebido" tom="ok" valor={dinheiro(g?.totais?.pago ?? 0)} />
        <CartaoNumero rotulo="Meses por facturar" tom="destaque" valor={String(g?.totais?.meses_por_facturar ?? 0)} />
      </div>
      <div class="barra-filtros">
        <input type="search" aria-label="Procurar aluno ou NIF" placeholder="Procurar aluno ou NIF" value={q} onInput={(e) => setQ((e.target as HTMLInputElement).value)} autoFocus />
        <select aria-label="Turma" value={turma ?? ""} onChange={(e) => { const v = (e.target as HTMLSelectElement).value; setTurma(v ? Number(v) : undefined); }}>
          <option value="">Todas as turmas</option>
          {turmas.map((t) => <option value={t.id}>{nomeTurma(t)}</option>)}
        </select>
        {tem("vendas.fatura") && (
          <Botao variante="destaque" disabled={devidos === 0 || porFacturar.length === 0} onClick={() => setDialogo({ qual: "facturar" })}>Facturar propinas ({devidos})</Botao>
        )}
        <Botao disabled={activas.length === 0} onClick={() => setDialogo({ qual: "matricular" })}>Matricular aluno</Botao>
      </div>
      {g && linhas.length === 0 ? (
        (g.alunos ?? 0) > 0 ? <EstadoVazio titulo="Nenhum aluno encontrado" />
          : turmas.length === 0 ? <EstadoVazio titulo="Ainda não há alunos matriculados" texto="Crie primeiro as turmas, com o valor da propina de cada uma."
              accao={<Botao onClick={() => navegar("/escola?vista=turmas")}>Criar turmas</Botao>} />
          : <EstadoVazio titulo="Ainda não há alunos matriculados" texto="Matricule os alunos: cada um passa a ter a propina de cada mês." />
      ) : (
        <div class="escola-grelha-rolar">
          <table class="tabela escola-grelha">
            <thead><tr><th>Aluno</th><th class="escola-turma">Turma</th><th class="num">Propina</th>{meses.map((m) => <th class="mes">{rotuloMes(m)}</th>)}<th class="num">Em dívida</th><th /></tr></thead>
            {lista.corpo(meses.length + 5, lista.desenhar((l) => (
                <tr class={l.estado === "ANULADA" ? "esbatida" : ""} data-aluno={l.nome}>
                  <td><strong>{l.nome}</strong><small class="nota escola-turma-nota">{l.turma}</small><small class="nota">
                    {l.estado === "ANULADA" ? "Matrícula anulada" : l.desconto > 0 ? `Bolsa ${String(l.desconto).replace(".", ",")}%` : l.nif && l.nif !== "999999999" ? `NIF ${l.nif}` : ""}
                  </small></td>
                  <td class="escola-turma">{l.turma}</td>
                  <td class="num">{l.avenca_id ? dinheiro(l.valor_mes ?? 0) : "\u2014"}</td>
                  {meses.map((m, i) => {
                    const c = l.celulas?.[i]?.mes === m ? l.celulas[i] : (l.celulas ?? []).find((x: any) => x.mes === m) ?? { mes: m, estado: "FORA" };
                    const k = marcaDaCelula(c, dinheiro);
                    return <td class={`celula-propina ${k.classe}`} title={k.dica} data-mes={m}>{k.marca}</td>;
                  })}
                  <td class={`num ${l.em_divida > 0 ? "texto-perigo" : ""}`}>{dinheiro(l.em_divida ?? 0)}</td>
                  <td class="accoes">
                    {l.em_divida > 0 && <a class="btn btn-secundario btn-sm" href={`#/recibos/novo?entidade=${l.entidade_id}`}>Receber</a>}
                    {l.estado === "ACTIVA" && (
                      <MenuSuspenso titulo={l.nome} botao={<button type="button" class="btn btn-fantasma btn-sm" title="Mais acções" aria-label={`Mais acções de ${l.nome}`}>⋯</button>}
                        itens={[
                          { texto: "Mudar de turma", accao: () => setDialogo({ qual: "mudar", l }) },
                          { texto: "Anular a matrícula", perigo: true, accao: () => setDialogo({ qual: "anular", l }) },
                        ]} />
                    )}
                  </td>
                </tr>
              )))}
          </table>
        </div>
      )}
      <p class="escola-legenda">{["PAGA", "PARCIAL", "DIVIDA", "POR_FACTURAR", "BOLSA"].map((e) => <span><b class={`celula-propina ${MARCAS[e].classe}`}>{MARCAS[e].marca}</b> {MARCAS[e].titulo}</span>)}</p>
      {dialogo?.qual === "facturar" && (
        <Confirmacao titulo="Facturar as propinas?" perigo={false} confirmar="Facturar" fechar={() => setDialogo(null)} accao={() => facturar().catch((x) => { toastErro(x); throw x; })}
          texto={`Emite ${devidos} ${facturas(devidos)} de propina (uma por aluno e por mês, até ao mês actual), isentas de IVA. Nenhum mês se factura duas vezes.`} />
      )}
      {dialogo?.qual === "matricular" && <DialogoMatricula ano={ano} turmas={activas} fechar={() => setDialogo(null)} />}
      {dialogo?.qual === "mudar" && <DialogoMudarTurma linha={dialogo.l} turmas={activas} fechar={() => setDialogo(null)} />}
      {dialogo?.qual === "anular" && (
        <Confirmacao titulo={`Anular a matrícula de ${dialogo.l.nome}?`} confirmar="Anular matrícula" fechar={() => setDialogo(null)}
          texto="As propinas dos próximos meses deixam de se facturar. As facturas já emitidas ficam na conta corrente (anule-as com uma nota de crédito, se for o caso)."
          accao={() => enviar(ch.matriculaAnular(dialogo.l.matricula_id)).then(() => {
            mostrarToast("Matrícula anulada: as propinas deixam de se facturar.");
            refrescarEscola();
          }, (x) => { toastErro(x); throw x; })} />
      )}
    </>
  );
}

function Devedores({ ano }: { ano: any }) {
  // A whole school's debtors are a long answer: read in a worker, not on the page.
  const { dados: d } = useConsulta<any>(["escola", "devedores", ano.id], () => enviarLonga(ch.devedores(ano.id)));
  const impressao = useImpressaoEmFatias(4000);
  const turmas: any[] = d?.turmas ?? [];
  const alunos = turmas.reduce((s, t) => s + t.alunos.length, 0);
  const mostradas = useAosPoucos(turmas, TURMAS_POR_VEZ);
  if (!d) return null;
  if (turmas.length === 0) return <EstadoVazio titulo="Não há propinas em dívida" texto="Todas as propinas facturadas estão pagas." />;
  const imprimir = () => impressao.imprimir(async (folha, linhas, total) => {
    total(alunos);
    const empresa = await obterConsulta(["empresa"], () => enviar(empresaObter()), 300_000).catch(() => null);
    const pagina = juntar(folha, (
      <div class="pagina-a4">
        <CabecalhoRelatorio empresa={empresa} titulo={`Propinas em dívida — ${ano.designacao}`} numero={data(hoje())} />
        <p><strong>Total em dívida: {dinheiro(d.total)}</strong></p>
      </div>
    ));
    for (const t of turmas) {
      const tabela = juntar(pagina, (
        <table class="tabela-doc">
          <thead><tr><th colSpan={4}>{t.turma} · {dinheiro(t.total)}</th></tr><tr><th>Aluno</th><th>Telefone</th><th>Meses</th><th class="num">Em dívida</th></tr></thead>
          <tbody />
        </table>
      ));
      // Each row as its HTML: read a slice at a time, with no script object left behind for each cell.
      await linhas(tabela.querySelector("tbody")!, t.alunos, (a: any) =>
        `<tr><td>${escapar(a.nome)}</td><td>${escapar(a.telefone || "\u2014")}</td><td>${escapar(String(a.meses))}</td><td class="num">${escapar(dinheiro(a.valor))}</td></tr>`);
    }
  }).catch(toastErro);
  return (
    <div class="escola-devedores">
      <div class="escola-tiles">
        <CartaoNumero rotulo="Total em dívida" tom="perigo" valor={dinheiro(d.total)}
          dica={`${alunos} ${alunos === 1 ? "aluno" : "alunos"} em ${turmas.length} ${turmas.length === 1 ? "turma" : "turmas"}`} />
        <div><Botao variante="secundario" ocupado={impressao.progresso !== null} onClick={imprimir}>{rotuloProgresso("Imprimir lista", impressao.progresso)}</Botao></div>
      </div>
      {turmas.slice(0, mostradas).map((t) => <TurmaDevedora key={t.turma_id} t={t} />)}
    </div>
  );
}

/** The classes drawn at a time: a school's 48 drawn at once held a slow till some 400 ms. */
const TURMAS_POR_VEZ = 8;

// A class's debtors: only the rows near the view are in the page (the printed list is built apart). Drawn
// again only when its class changes, not at each step of the printout's progress.
const TurmaDevedora = memo(function TurmaDevedora({ t }: { t: any }) {
  const lista = useListaLonga<any>(t.alunos, (a) => a.entidade_id, { noImpresso: false, entreOutras: true });
  return (
    <section class="cartao" aria-label={t.turma}>
      <div class="painel-cab"><h2>{t.turma}</h2><strong>{dinheiro(t.total)}</strong></div>
      <table class="tabela tabela-devedores">
        <thead><tr><th>Aluno</th><th>Telefone</th><th class="num">Meses</th><th>Desde</th><th class="num">Em dívida</th><th /></tr></thead>
        {lista.corpo(6, lista.desenhar((a) => (
          <tr><td>{a.nome}</td><td>{a.telefone || "\u2014"}</td><td class="num">{a.meses}</td><td>{rotuloMes(a.desde)}</td>
            <td class="num">{dinheiro(a.valor)}</td><td><a class="btn btn-secundario btn-sm" href={`#/recibos/novo?entidade=${a.entidade_id}`}>Receber</a></td></tr>
        )))}
      </table>
    </section>
  );
});

function Turmas({ anos, ano, escolher }: { anos: any[]; ano: any | null; escolher: (id: number) => void }) {
  const [dialogo, setDialogo] = useState<null | { qual: "ano"; a: any | null } | { qual: "turma"; t: any | null }>(null);
  const { dados: turmas } = useConsulta<any>(["escola", "turmas", ano?.id], () => enviar(ch.turmas(ano?.id)), { activa: !!ano });
  const lista: any[] = Array.isArray(turmas) ? turmas : (turmas?.turmas ?? []);
  return (
    <>
      {anos.length === 0 ? (
        <EstadoVazio titulo="Comece pelo ano lectivo" texto="Diga o primeiro e o último mês de propina; depois crie as turmas com o valor da propina."
          accao={<Botao onClick={() => setDialogo({ qual: "ano", a: null })}>Novo ano lectivo</Botao>} />
      ) : (
        <>
          <div class="painel-cab"><h2>Anos lectivos</h2><Botao variante="secundario" tamanho="sm" onClick={() => setDialogo({ qual: "ano", a: null })}>Novo ano lectivo</Botao></div>
          <div class="escola-anos">
            {anos.map((a) => (
              <button type="button" class={`cartao escola-ano ${a.id === ano?.id ? "actual" : ""}`} onClick={() => { escolher(a.id); setDialogo({ qual: "ano", a }); }}>
                <strong>{a.designacao}</strong> {a.corrente ? <Distintivo tom="marca">corrente</Distintivo> : null}
                <small>{rotuloMes(a.inicio)} a {rotuloMes(a.fim)} · {contagem(a.alunos ?? 0, "aluno")}</small>
              </button>
            ))}
          </div>
          {ano && (
            <section class="cartao" aria-label={`Turmas de ${ano.designacao}`}>
              <div class="painel-cab"><h2>Turmas de {ano.designacao}</h2><Botao tamanho="sm" onClick={() => setDialogo({ qual: "turma", t: null })}>Nova turma</Botao></div>
              {turmas && lista.length === 0 ? <EstadoVazio titulo="Sem turmas" texto="Crie as turmas com o valor da propina mensal de cada uma." /> : (
                <table class="tabela">
                  <thead><tr><th>Classe</th><th>Turma</th><th class="num">Propina / mês</th><th class="num">Alunos</th><th /></tr></thead>
                  <tbody>
                    {lista.map((t) => (
                      <tr class="clicavel" tabIndex={0} onClick={() => setDialogo({ qual: "turma", t })} onKeyDown={(e) => teclaNaLinha(e, () => setDialogo({ qual: "turma", t }))}>
                        <td>{t.classe} {!t.ativo && <Distintivo>inactiva</Distintivo>}</td><td>{t.turma}</td>
                        <td class="num">{temPropinaPropria(t.propina) ? dinheiro(t.propina) : "do artigo"}</td>
                        <td class="num">{t.alunos ?? 0}</td>
                        <td>{!(t.alunos > 0) && (
                          <button type="button" class="btn btn-fantasma btn-sm" title="Apagar a turma" aria-label="Apagar a turma"
                            onClick={async (e) => {
                              e.stopPropagation();
                              try { await enviar(ch.turmaApagar(t.id)); mostrarToast("Turma apagada."); refrescarEscola(); } catch (x) { mostrarToast((x as Error).message, "erro"); }
                            }}>×</button>
                        )}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </section>
          )}
        </>
      )}
      {dialogo?.qual === "ano" && <DialogoAno ano={dialogo.a} fechar={() => setDialogo(null)} guardado={(id) => { escolher(id); navegar("/escola?vista=turmas"); }} />}
      {dialogo?.qual === "turma" && ano && <DialogoTurma turma={dialogo.t} ano={ano} fechar={() => setDialogo(null)} />}
    </>
  );
}

export default function Escola({ consulta }: { consulta: string }) {
  const vista = new URLSearchParams(consulta).get("vista") ?? "";
  const [escolhido, setEscolhido] = useState<number | null>(null);
  const { dados: anosR } = useConsulta<any>(["escola", "anos"], () => enviar(ch.anos()));
  const anos: any[] = Array.isArray(anosR) ? anosR : (anosR?.anos ?? []);
  const ano = anos.find((a) => a.id === escolhido) ?? anos.find((a) => a.corrente) ?? anos[0] ?? null;
  const { dados: turmasR } = useConsulta<any>(["escola", "turmas", ano?.id], () => enviar(ch.turmas(ano?.id)), { activa: !!ano });
  const turmas: any[] = Array.isArray(turmasR) ? turmasR : (turmasR?.turmas ?? []);
  const mostrada = anosR && anos.length === 0 ? "turmas" : vista;
  return (
    <div class="painel escola">
      <CabecalhoPagina titulo="Escola" subtitulo={ano ? `Ano lectivo ${ano.designacao}` : "Propinas, pagamentos e devedores"} accoes={<>
        {anos.length > 1 && (
          <select aria-label="Ano lectivo" value={ano?.id} onChange={(e) => setEscolhido(Number((e.target as HTMLSelectElement).value))}>
            {anos.map((a) => <option value={a.id}>{a.designacao}</option>)}
          </select>
        )}
        <Segmentado rotulo="Vista" valor={mostrada} mudar={(v) => navegar(v ? `/escola?vista=${v}` : "/escola")}
          opcoes={[{ valor: "", rotulo: "Propinas" }, { valor: "devedores", rotulo: "Devedores" }, { valor: "turmas", rotulo: "Turmas" }]} />
      </>} />
      {!anosR ? <p class="a-carregar">A carregar…</p>
        : mostrada === "turmas" || !ano ? <Turmas anos={anos} ano={ano} escolher={setEscolhido} />
        : mostrada === "devedores" ? <Devedores ano={ano} />
        : <Propinas ano={ano} turmas={turmas} />}
    </div>
  );
}
