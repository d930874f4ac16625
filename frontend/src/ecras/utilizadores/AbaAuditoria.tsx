// Tab "Auditoria": the seal check banner, the filters, the audit rows with
// their changes, the spreadsheet and the printed list.
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { auditoriaListar, auditoriaOpcoes, auditoriaVerificar, utilizadoresListar } from "../../chamadas/utilizadores";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useEmpresa } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, useImprimir } from "../../impressao/layouts";
import { navegar, useNovaConsulta } from "../../shell/navegacao";
import { type LinhaAuditoria, ORIGENS, resumo_alteracoes, rotulo_acao } from "../../ui/auditoria";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { exportar_excel } from "../../ui/exportar";
import { TabelaAlteracoes } from "../../ui/HistoricoFicha";
import { Distintivo, EstadoVazio } from "../../ui/pagina";
import { useAtrasado } from "../../ui/seletores";
import { contagem, data, dataHora, hoje } from "../../util/formatos";
import { type Verificacao, diasAntes, faixaIntegridade, inicioAuditoria, linhaContagem } from "./registos";
import { teclaNaLinha } from "../../ui/tabela";

const POR_PAGINA = 200;
type Linha = LinhaAuditoria & { id: number; utilizador_id?: number | null };
const quando = (t?: string) => dataHora(String(t ?? "").replace(" ", "T"));
const via = (l: Linha) => [l.posto, l.origem ? ORIGENS[l.origem] ?? l.origem : null].filter(Boolean).join(" · ") || "—";

function Faixa() {
  const v = useConsulta<Verificacao>(["auditoria.verificar"], () => enviar(auditoriaVerificar()), { frescoMs: 300_000 });
  const f = v.dados && faixaIntegridade(v.dados);
  return (
    <div class={`faixa ${f ? `faixa-${f.tom}` : ""}`} role="status">
      <span>{v.erro ? v.erro.message : f ? f.texto : "A conferir o selo de todas as linhas…"}</span>
      <Botao variante="secundario" tamanho="sm" ocupado={v.aCarregar} onClick={() => v.refazer()}>Verificar integridade</Botao>
    </div>
  );
}

export default function AbaAuditoria({ consulta }: { consulta: URLSearchParams }) {
  const registo = consulta.get("registo");
  const [f, setF] = useState(() => ({
    de: inicioAuditoria(registo, new Date()), ate: hoje(), utilizador_id: null as number | null, evento: null as string | null,
    entidade: consulta.get("entidade"), registo_id: registo ? Number(registo) : null, origem: null as string | null,
  }));
  // A record named by a new query while the tab is open is shown as the first one was.
  useNovaConsulta(`${consulta.get("entidade")}|${registo}`, () => {
    if (registo) setF((x) => ({ ...x, de: inicioAuditoria(registo, new Date()), entidade: consulta.get("entidade"), registo_id: Number(registo) }));
  });
  const [texto, setTexto] = useState("");
  const atrasado = useAtrasado(texto.trim(), 300);
  const [abertas, setAbertas] = useState<Set<number>>(new Set());
  const [aImprimir, imprimir] = useImprimir();
  const empresa = useEmpresa();
  const gere = tem("sistema.utilizadores");
  const us = useConsulta<any[]>(["utilizadores.listar"], () => enviar(utilizadoresListar()), { activa: gere });
  const op = useConsulta<{ acoes: string[]; fichas: { entidade: string; nome: string }[]; limite: number }>(["auditoria.opcoes"], () => enviar(auditoriaOpcoes()));
  const filtro = { ...f, texto: atrasado || null };
  const r = useConsulta<Linha[]>(["auditoria.listar", filtro], () => enviar(auditoriaListar(filtro)));
  const linhas = r.dados ?? [];
  // Thousands of rows: drawn a page at a time as the list scrolls to its end.
  const [vistas, setVistas] = useState(POR_PAGINA);
  const fim = useRef<HTMLTableRowElement>(null);
  useEffect(() => setVistas(POR_PAGINA), [r.dados]);
  useEffect(() => {
    if (!fim.current) return;
    const o = new IntersectionObserver((e) => e[0].isIntersecting && setVistas((v) => v + POR_PAGINA));
    o.observe(fim.current);
    return () => o.disconnect();
  }, [vistas, r.dados]);
  const limite = op.dados?.limite ?? 5000;
  const fichaNome = (e: string | null) => op.dados?.fichas.find((x) => x.entidade === e)?.nome ?? e ?? "";
  const verFicha = (l: Linha) => setF({ ...f, entidade: l.entidade ?? null, registo_id: l.registo_id ?? null, de: "2000-01-01" });
  const todas = () => {
    setF({ ...f, registo_id: null, de: diasAntes(new Date(), 6) });
    navegar("/utilizadores?vista=auditoria", true);
  };
  const alternar = (id: number) => {
    const n = new Set(abertas);
    n.has(id) ? n.delete(id) : n.add(id);
    setAbertas(n);
  };
  const selecao = (id: string, rotulo: string, valor: string | null, mudar: (v: string | null) => void, opcoes: [string, string][], todasTexto: string) => (
    <Campo rotulo={rotulo} id={id}>
      <select id={id} value={valor ?? ""} onChange={(e) => mudar((e.target as HTMLSelectElement).value || null)}>
        <option value="">{todasTexto}</option>
        {opcoes.map(([v, t]) => <option value={v}>{t}</option>)}
      </select>
    </Campo>
  );
  const cabecalhoImpresso = `${f.de === "2000-01-01" ? "Desde o início" : `De ${data(f.de)}`} até ${data(f.ate)}${f.registo_id ? ` · ${fichaNome(f.entidade)} n.º ${f.registo_id}` : ""}`;
  return (
    <>
      <Faixa />
      <div class="filtros">
        <Campo rotulo="De" id="au-de"><CampoData id="au-de" value={f.de} onChange={(e) => e.target.value && setF({ ...f, de: e.target.value })} /></Campo>
        <Campo rotulo="até" id="au-ate"><CampoData id="au-ate" value={f.ate} onChange={(e) => e.target.value && setF({ ...f, ate: e.target.value })} /></Campo>
        {gere && selecao("au-ut", "Utilizador", f.utilizador_id === null ? null : String(f.utilizador_id), (v) => setF({ ...f, utilizador_id: v ? Number(v) : null }),
          (us.dados ?? []).map((u) => [String(u.id), u.nome || u.login]), "Todos os utilizadores")}
        {selecao("au-acao", "Acção", f.evento, (v) => setF({ ...f, evento: v }), (op.dados?.acoes ?? []).map((a) => [a, rotulo_acao(a).rotulo]), "Todas as acções")}
        {selecao("au-ficha", "Ficha", f.entidade, (v) => setF({ ...f, entidade: v, registo_id: null }), (op.dados?.fichas ?? []).map((x) => [x.entidade, x.nome]), "Todas as fichas")}
        {selecao("au-via", "Via", f.origem, (v) => setF({ ...f, origem: v }), Object.entries(ORIGENS), "Todas as vias")}
        <Campo rotulo="Pesquisar" id="au-texto">
          <input id="au-texto" type="search" value={texto} placeholder="Pesquisar no detalhe e nos valores…" onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        </Campo>
      </div>
      {f.registo_id !== null && (
        <p><Distintivo tom="marca">Histórico de {fichaNome(f.entidade)} n.º {f.registo_id}{" "}
          <button type="button" class="ligacao" title="Ver todas as fichas" aria-label="Ver todas as fichas" onClick={todas}>×</button></Distintivo></p>
      )}
      {r.erro && <p class="campo-msg erro" role="alert">{r.erro.message}</p>}
      <div class="linha-botoes" style={{ justifyContent: "space-between", alignItems: "center", marginTop: 0 }}>
        <span data-contagem>{linhaContagem(linhas.length, limite)}</span>
        <span>
          <Botao variante="secundario" tamanho="sm" disabled={!linhas.length} onClick={() => exportar_excel(`auditoria-${f.de}-a-${f.ate}.xlsx`, [
            ["Data e hora", "Utilizador", "Acção", "Ficha", "N.º", "Detalhe", "Alterações", "Posto", "Via"],
            ...linhas.map((l) => [{ data: String(l.data_hora).replace(" ", "T") }, l.utilizador || "sistema", rotulo_acao(l.acao ?? "").rotulo,
              l.entidade_nome ?? "", l.registo_id ?? "", l.detalhe ?? "", resumo_alteracoes(l), l.posto ?? "", l.origem ? ORIGENS[l.origem] ?? l.origem : ""]),
          ], { titulo: "Registo de auditoria" })}>Excel</Botao>{" "}
          <Botao variante="secundario" tamanho="sm" disabled={!linhas.length} onClick={imprimir}>Imprimir</Botao>
        </span>
      </div>
      {r.dados && !linhas.length ? <EstadoVazio titulo="Sem registos com estes filtros" /> : (
        <div class="tabela-larga">
        <table class="tabela compacta tabela-auditoria">
          <thead><tr><th aria-label="Alterações" /><th>Data e hora</th><th>Utilizador</th><th>Acção</th><th>Ficha</th><th>Detalhe</th><th>Posto · via</th></tr></thead>
          <tbody>
            {linhas.slice(0, vistas).map((l) => {
              const a = rotulo_acao(l.acao ?? "");
              const temAlt = !!(l.antes || l.depois);
              const aberta = abertas.has(l.id);
              return [
                <tr key={l.id} data-linha={l.id} onClick={temAlt ? () => alternar(l.id) : undefined} tabIndex={temAlt ? 0 : undefined}
                  onKeyDown={temAlt ? (e) => teclaNaLinha(e, () => alternar(l.id)) : undefined} style={temAlt ? { cursor: "pointer" } : undefined}>
                  <td>{temAlt ? (aberta ? "▾" : "▸") : ""}</td>
                  <td>{quando(l.data_hora)}</td>
                  <td>{l.utilizador || "sistema"}</td>
                  <td><Distintivo tom={a.tom}>{a.rotulo}</Distintivo></td>
                  <td>{l.entidade_nome && l.registo_id != null
                    ? <button type="button" class="ligacao" title="Ver o histórico desta ficha" onClick={(e) => { e.stopPropagation(); verFicha(l); }}>{l.entidade_nome} n.º {l.registo_id}</button>
                    : l.entidade_nome || "—"}</td>
                  <td>{l.detalhe || "—"}</td>
                  <td>{via(l)}</td>
                </tr>,
                aberta && <tr key={`${l.id}-alt`}><td /><td colSpan={6}><TabelaAlteracoes linha={l} /></td></tr>,
              ];
            })}
            {vistas < linhas.length && <tr ref={fim}><td colSpan={7} class="nota">A mostrar {vistas} de {linhas.length}…</td></tr>}
          </tbody>
        </table>
        </div>
      )}
      {aImprimir && (
        <AreaImpressao>
          <div class="folha-a4">
            <CabecalhoRelatorio empresa={empresa.dados} titulo="Registo de auditoria" numero={cabecalhoImpresso} />
            <table class="tabela">
              <thead><tr><th>Data e hora</th><th>Utilizador</th><th>Acção</th><th>Detalhe</th><th>Alterações</th></tr></thead>
              <tbody>{linhas.map((l) => <tr><td>{quando(l.data_hora)}</td><td>{l.utilizador || "sistema"}</td><td>{rotulo_acao(l.acao ?? "").rotulo}</td><td>{l.detalhe ?? ""}</td><td>{resumo_alteracoes(l)}</td></tr>)}</tbody>
            </table>
            <p>{contagem(linhas.length, "registo")}</p>
          </div>
        </AreaImpressao>
      )}
    </>
  );
}
