// The yearly holiday plan with its notices, and the month's absences.
import { useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { useEmpresa } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast } from "../../ui/toasts";
import { data } from "../../util/formatos";
import { Assinaturas, CampoAno, EscolhaMes, useAccao, useFuncionarios } from "./comum";
import { diasUteis } from "./periodo";

const ESTADOS: Record<string, [string, "destaque" | "ok" | "neutro"]> = {
  MARCADA: ["Marcada", "destaque"], GOZADA: ["Gozada", "ok"], CANCELADA: ["Cancelada", "neutro"],
};

/** Each employee's days over the year's periods that are not cancelled. */
function totaisNoAno(lista: any[]): Map<number, number> {
  const totais = new Map<number, number>();
  for (const x of lista)
    if (x.estado !== "CANCELADA") totais.set(x.funcionario_id, (totais.get(x.funcionario_id) ?? 0) + (Number(x.dias) || 0));
  return totais;
}

export default function Ferias() {
  const agora = new Date();
  const [ano, setAno] = useState(agora.getFullYear());
  const [mes, setMes] = useState(agora.getMonth() + 1);
  const lista = useConsulta<any[]>(["rh-ferias", ano], () => enviar(rh.ferias(ano)));
  const faltas = useConsulta<any[]>(["rh-alteracoes", ano, mes], () => enviar(rh.alteracoes(ano, mes)));
  const [aberto, setAberto] = useState<any | null>(null);
  const [aImprimir, imprimir] = useImprimir(4000);
  const empresa = useEmpresa();
  const linhas = lista.dados ?? [];
  const daMes = (faltas.dados ?? []).filter((a) => a.rubrica === "101");
  const totais = totaisNoAno(linhas);
  // The screen keeps only the periods near the view; the printed plan has every period.
  const longa = useListaLonga(linhas, (x) => x.id);
  const linha = (x: any, clicavel: boolean) => (
    <tr key={x.id} class={x.estado === "CANCELADA" ? "esbatida" : ""}>
      <td>{clicavel ? <button type="button" class="ligacao" onClick={() => setAberto(x)}>{x.nome}</button> : x.nome}</td>
      <td>{data(x.data_inicio)}</td><td>{data(x.data_fim)}</td><td class="num">{x.dias}</td><td class="num">{totais.get(x.funcionario_id) ?? 0}</td>
      <td>{clicavel ? <Distintivo tom={ESTADOS[x.estado]?.[1] ?? "neutro"}>{ESTADOS[x.estado]?.[0] ?? x.estado}</Distintivo> : ESTADOS[x.estado]?.[0] ?? x.estado}</td>
      {clicavel && <td>{x.observacoes || "—"}</td>}
    </tr>
  );
  const tabela = (clicavel: boolean) => (
    <table class="tabela">
      <thead><tr><th>Funcionário</th><th>Início</th><th>Fim</th><th class="num">Dias úteis</th><th class="num">Total no ano</th><th>Estado</th>{clicavel && <th>Observações</th>}</tr></thead>
      {clicavel ? longa.corpo(7, longa.desenhar((x) => linha(x, true))) : <tbody>{linhas.map((x) => linha(x, false))}</tbody>}
    </table>
  );
  return (
    <section class="ecra rh-ferias">
      <CabecalhoPagina titulo="Férias e Faltas" subtitulo="Plano de férias anual e faltas lançadas no processamento" accoes={<>
        <CampoAno ano={ano} mudar={setAno} />
        <Botao variante="secundario" disabled={!linhas.length} onClick={imprimir}>Mapa de férias</Botao>
        <Botao onClick={() => setAberto({ estado: "MARCADA" })}>Marcar férias</Botao>
      </>} />
      <h2>Férias de {ano}</h2>
      {lista.dados && !linhas.length
        ? <EstadoVazio titulo="Sem férias marcadas" texto="Marque os períodos de férias do pessoal. São 22 dias úteis por ano, regra geral (confirme a Lei Geral do Trabalho)." />
        : tabela(true)}
      <Cartao>
        <div class="campo-linha"><h2>Faltas</h2><EscolhaMes mes={mes} mudar={setMes} /></div>
        {daMes.length ? <ul>{daMes.map((a) => <li>{a.nome}{a.descricao ? ` (${a.descricao})` : ""} — {Number(a.quantidade)} dia(s)</li>)}</ul> : <p>Sem faltas lançadas neste mês.</p>}
        <p class="nota">As faltas injustificadas lançam-se em Alterações do mês (rubrica 101) e descontam no recibo. <a href="#/rh/salarios?vista=alteracoes">Alterações do mês</a></p>
      </Cartao>
      {aberto && <DialogoFerias periodo={aberto} fechar={() => setAberto(null)} />}
      {aImprimir && !aberto && <AreaImpressao><article class="pagina-a4 relatorio-rh">
        <CabecalhoRelatorio empresa={empresa.dados} titulo="Mapa de Férias" numero={String(ano)} />{tabela(false)}
      </article></AreaImpressao>}
    </section>
  );
}

function DialogoFerias({ periodo: guardado, fechar }: { periodo: any; fechar: () => void }) {
  const funcionarios = useFuncionarios();
  const empresa = useEmpresa();
  const [f, setF] = useState({
    funcionario_id: guardado.funcionario_id ? String(guardado.funcionario_id) : "", data_inicio: guardado.data_inicio ?? "", data_fim: guardado.data_fim ?? "",
    dias: guardado.id ? String(guardado.dias ?? "") : "", estado: guardado.estado ?? "MARCADA", observacoes: guardado.observacoes ?? "",
  });
  const [ocupado, correr] = useAccao();
  const [aImprimir, imprimir] = useImprimir(4000);
  const calculados = diasUteis(f.data_inicio, f.data_fim);
  const dias = f.dias.trim() ? Number(f.dias) || 0 : calculados;
  const guardar = () => {
    if (!f.funcionario_id) return;
    return correr(async () => {
      await enviar(rh.feriasGuardar({
        ...(guardado.id ? { id: guardado.id } : {}), funcionario_id: Number(f.funcionario_id), data_inicio: f.data_inicio, data_fim: f.data_fim, dias,
        estado: f.estado, observacoes: f.observacoes.trim() || null,
      }));
      mostrarToast("Férias guardadas.");
      invalidar(["rh-ferias"]);
      fechar();
    });
  };
  const datas = (campo: "data_inicio" | "data_fim", v: string) => setF((x) => ({ ...x, [campo]: v, dias: "" }));
  return (
    <Dialogo titulo={guardado.id ? `Férias — ${guardado.nome}` : "Marcar férias"} fechar={fechar} largura={560}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <Campo rotulo="Funcionário" id="fe-func">
          <select id="fe-func" autoFocus value={f.funcionario_id} onChange={(e) => setF({ ...f, funcionario_id: (e.target as HTMLSelectElement).value })}>
            <option value="">Seleccione…</option>
            {(funcionarios.dados ?? []).map((x: any) => <option value={x.id}>{x.nome}</option>)}
          </select>
        </Campo>
        <div class="grelha-2">
          <Campo rotulo="Início" id="fe-inicio"><CampoData id="fe-inicio" value={f.data_inicio} onChange={(e) => datas("data_inicio", e.target.value)} /></Campo>
          <Campo rotulo="Fim" id="fe-fim"><CampoData id="fe-fim" value={f.data_fim} min={f.data_inicio || undefined} onChange={(e) => datas("data_fim", e.target.value)} /></Campo>
        </div>
        <Campo rotulo="Dias úteis" id="fe-dias" dica="Calculado sem sábados e domingos; ajuste os feriados.">
          <input id="fe-dias" type="number" min={0} value={f.dias.trim() ? f.dias : String(calculados)} onInput={(e) => setF({ ...f, dias: (e.target as HTMLInputElement).value })} />
        </Campo>
        <Campo rotulo="Estado" id="fe-estado">
          <select id="fe-estado" value={f.estado} onChange={(e) => setF({ ...f, estado: (e.target as HTMLSelectElement).value })}>
            {Object.entries(ESTADOS).map(([k, [t]]) => <option value={k}>{t}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Observações" id="fe-obs"><input id="fe-obs" value={f.observacoes} onInput={(e) => setF({ ...f, observacoes: (e.target as HTMLInputElement).value })} /></Campo>
        <div class="linha-botoes">
          {guardado.id && <Botao variante="secundario" onClick={imprimir}>Guia de férias</Botao>}
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!f.funcionario_id} ocupado={ocupado}>Guardar</Botao>
        </div>
      </form>
      {aImprimir && guardado.id && <AreaImpressao><article class="pagina-a4 relatorio-rh">
        <CabecalhoRelatorio empresa={empresa.dados} titulo="Guia de Férias" numero={String(guardado.ano ?? String(guardado.data_inicio).slice(0, 4))} />
        <p>Comunica-se que o(a) funcionário(a) {guardado.nome} gozará {guardado.dias} dia(s) úteis de férias, de {data(guardado.data_inicio)} a {data(guardado.data_fim)}, devendo retomar o serviço no primeiro dia útil seguinte.</p>
        {guardado.observacoes && <p>Observações: {guardado.observacoes}</p>}
        <Assinaturas nomes={["O Funcionário", "O Responsável", "Recursos Humanos"]} />
      </article></AreaImpressao>}
    </Dialogo>
  );
}
