// The monthly payroll: the month's changes and advances, the simulation and
// processing of a month, and the processed months (payslips, maps, bank, payment).
import { useMemo, useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast } from "../../ui/toasts";
import { centimos, contagem, dataHora, dinheiro, quantidade as qtd } from "../../util/formatos";
import { CampoAno, EscolhaConta, EscolhaMes, refrescarSalarios, useAccao, useFuncionarios, useRhTabelas } from "./comum";
import { MESES, periodo } from "./periodo";
import Processamentos from "./Processamentos";
import { dicaRubrica, lerQuantidade, parcelaAdiantamento } from "./salarios";

const VISTAS = [
  { id: "alteracoes", titulo: "Alterações do mês" },
  { id: "processar", titulo: "Simulação e processamento" },
  { id: "processamentos", titulo: "Recibos, mapas e pagamento" },
];

export default function Salarios({ consulta }: { consulta?: string }) {
  const pedida = new URLSearchParams(consulta ?? "").get("vista");
  const vista = VISTAS.some((v) => v.id === pedida) ? pedida! : "alteracoes";
  const agora = new Date();
  const [ano, setAno] = useState(agora.getFullYear());
  const [mes, setMes] = useState(agora.getMonth() + 1);
  return (
    <section class="ecra rh-salarios">
      <CabecalhoPagina titulo="Processamento Salarial" subtitulo="Salários, subsídios, INSS e IRT (Grupo A)"
        accoes={<><EscolhaMes mes={mes} mudar={setMes} /><CampoAno ano={ano} mudar={setAno} /></>} />
      <nav class="abas" role="tablist" aria-label="Processamento salarial">
        {VISTAS.map((v) => (
          <button type="button" role="tab" aria-selected={v.id === vista} class={v.id === vista ? "activa" : ""}
            onClick={() => navegar(`/rh/salarios?vista=${v.id}`, true)}>{v.titulo}</button>
        ))}
      </nav>
      {vista === "alteracoes" && <Alteracoes ano={ano} mes={mes} />}
      {vista === "processar" && <Processar ano={ano} mes={mes} />}
      {vista === "processamentos" && <Processamentos />}
    </section>
  );
}

function Alteracoes({ ano, mes }: { ano: number; mes: number }) {
  const funcionarios = useFuncionarios();
  const tabelas = useRhTabelas();
  const lista = useConsulta<any[]>(["rh-alteracoes", ano, mes], () => enviar(rh.alteracoes(ano, mes)));
  const [func, setFunc] = useState("");
  const [rubrica, setRubrica] = useState("006");
  const [q, setQ] = useState("");
  const [valor, setValor] = useState("");
  const [descricao, setDescricao] = useState("");
  const [ocupado, correr] = useAccao();
  const [adiantamento, setAdiantamento] = useState(false);
  const rubricas = ((tabelas.dados?.rubricas ?? []) as any[]).filter((r) => r.codigo !== "001" && r.codigo !== "102");
  const grupo = (tipo: string) => rubricas.filter((r) => r.tipo === tipo).map((r) => <option value={r.codigo}>{r.codigo} — {r.descricao}</option>);
  const lancar = () => {
    if (!func) return;
    return correr(async () => {
      await enviar(rh.alteracaoGuardar({
        funcionario_id: Number(func), ano, mes, rubrica, quantidade: lerQuantidade(q), valor: valor.trim() ? centimos(valor) : null,
        descricao: descricao.trim() || null,
      }));
      setQ(""); setValor(""); setDescricao("");
      invalidar(["rh-alteracoes"]);
      invalidar(["rh-simular"]);
    });
  };
  const linhas = lista.dados ?? [];
  const longa = useListaLonga(linhas, (a) => a.id);
  const entrar = (e: KeyboardEvent) => {
    if (e.key === "Enter") { e.preventDefault(); lancar(); }
  };
  return (
    <div>
      <div class="rh-linha-alteracao">
        <Campo rotulo="Funcionário" id="alt-func">
          <select id="alt-func" autoFocus value={func} onChange={(e) => setFunc((e.target as HTMLSelectElement).value)}>
            <option value="">Seleccione…</option>
            {(funcionarios.dados ?? []).map((f: any) => <option value={f.id}>{f.nome}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Rubrica" id="alt-rubrica">
          <select id="alt-rubrica" value={rubrica} onChange={(e) => setRubrica((e.target as HTMLSelectElement).value)}>
            <optgroup label="Remunerações">{grupo("REMUNERACAO")}</optgroup>
            <optgroup label="Descontos">{grupo("DESCONTO")}</optgroup>
          </select>
        </Campo>
        <Campo rotulo="Quantidade" id="alt-q"><input id="alt-q" inputMode="decimal" value={q} onKeyDown={entrar} onInput={(e) => setQ((e.target as HTMLInputElement).value)} /></Campo>
        <Campo rotulo="Valor (Kz)" id="alt-valor"><input id="alt-valor" inputMode="decimal" value={valor} onKeyDown={entrar} onInput={(e) => setValor((e.target as HTMLInputElement).value)} /></Campo>
        <Campo rotulo="Descrição" id="alt-desc"><input id="alt-desc" value={descricao} onKeyDown={entrar} onInput={(e) => setDescricao((e.target as HTMLInputElement).value)} /></Campo>
        <Botao disabled={!func} ocupado={ocupado} onClick={lancar}>Lançar</Botao>
      </div>
      <p class="nota">{dicaRubrica(rubrica)} <Botao variante="fantasma" tamanho="sm" onClick={() => setAdiantamento(true)}>Adiantamento salarial…</Botao></p>
      {lista.dados && !linhas.length ? (
        <EstadoVazio titulo={`Sem alterações em ${periodo(ano, mes)}`} texto="O salário base e os subsídios fixos da ficha entram automaticamente; aqui lançam-se só as variações do mês." />
      ) : (
        <table class="tabela">
          <thead><tr><th>Funcionário</th><th>Rubrica</th><th class="num">Quantidade</th><th class="num">Valor</th><th>Descrição</th><th>Estado</th><th /></tr></thead>
          {longa.corpo(7, longa.desenhar((a) => (
            <tr data-alteracao={a.id}>
              <td>{a.nome}</td><td>{a.rubrica} — {a.rubrica_desc}</td><td class="num">{Number(a.quantidade) ? qtd(Number(a.quantidade)) : "—"}</td>
              <td class={`num ${a.tipo === "DESCONTO" ? "perigo" : ""}`}>{Number(a.valor) ? dinheiro(Number(a.valor)) : "calculado"}</td>
              <td>{a.descricao || "—"}</td>
              <td>{Number(a.processado) ? "Processada" : a.adiantamento_id ? "Adiantamento" : "Por processar"}</td>
              <td>{!Number(a.processado) && <Botao variante="fantasma" tamanho="sm" aria-label="Eliminar alteração"
                onClick={() => comOcupado(() => {}, async () => { await enviar(rh.alteracaoEliminar(a.id)); refrescarSalarios(); })}>×</Botao>}</td>
            </tr>
          )))}
        </table>
      )}
      {adiantamento && <DialogoAdiantamento ano={ano} mes={mes} funcionarios={funcionarios.dados ?? []} fechar={() => setAdiantamento(false)} />}
    </div>
  );
}

function DialogoAdiantamento(props: { ano: number; mes: number; funcionarios: any[]; fechar: () => void }) {
  const [func, setFunc] = useState("");
  const [valor, setValor] = useState("");
  const [parcelas, setParcelas] = useState(1);
  const [conta, setConta] = useState<number | null>(null);
  const [descricao, setDescricao] = useState("");
  const [ocupado, correr] = useAccao();
  const v = centimos(valor);
  const pode = !!func && v > 0;
  const registar = () => {
    if (!pode) return;
    return correr(async () => {
      await enviar(rh.adiantamento({ funcionario_id: Number(func), valor: v, parcelas, ano: props.ano, mes: props.mes, conta_id: conta, descricao: descricao.trim() || null }));
      mostrarToast("Adiantamento registado.");
      refrescarSalarios();
      props.fechar();
    });
  };
  return (
    <Dialogo titulo="Adiantamento salarial" fechar={props.fechar} largura={520}>
      <form onSubmit={(e) => { e.preventDefault(); registar(); }}>
        <Campo rotulo="Funcionário" id="ad-func">
          <select id="ad-func" autoFocus value={func} onChange={(e) => setFunc((e.target as HTMLSelectElement).value)}>
            <option value="">Seleccione…</option>
            {props.funcionarios.map((f: any) => <option value={f.id}>{f.nome}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Valor (Kz)" id="ad-valor"><input id="ad-valor" inputMode="decimal" value={valor} onInput={(e) => setValor((e.target as HTMLInputElement).value)} /></Campo>
        <Campo rotulo="Parcelas (meses)" id="ad-parcelas" dica={v > 0 ? `${dinheiro(parcelaAdiantamento(v, parcelas))} por mês a partir de ${periodo(props.ano, props.mes)}` : undefined}>
          <input id="ad-parcelas" type="number" min={1} max={24} value={parcelas} onInput={(e) => setParcelas(Number((e.target as HTMLInputElement).value) || 1)} />
        </Campo>
        <Campo rotulo="Sai da conta" id="ad-conta" dica="Regista a saída de dinheiro na tesouraria">
          <EscolhaConta id="ad-conta" vazio="Não movimentar a tesouraria" valor={conta} mudar={setConta} />
        </Campo>
        <Campo rotulo="Descrição" id="ad-desc"><input id="ad-desc" value={descricao} onInput={(e) => setDescricao((e.target as HTMLInputElement).value)} /></Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!pode} ocupado={ocupado}>Registar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

function Processar({ ano, mes }: { ano: number; mes: number }) {
  const tabelas = useRhTabelas();
  const sim = useConsulta<any[]>(["rh-simular", ano, mes], () => enviar(rh.simular(ano, mes)));
  const procs = useConsulta<any[]>(["rh-processamentos"], () => enviar(rh.processamentos()));
  const [aberta, setAberta] = useState<number | null>(null);
  const [confirmar, setConfirmar] = useState(false);
  const linhas = sim.dados ?? [];
  // Each employee's row, and under the one opened its lines: only the rows near the view are drawn.
  const vistas = useMemo(() => linhas.flatMap((l) => (aberta === l.funcionario_id ? [{ l }, { l, detalhe: true }] : [{ l }])), [linhas, aberta]);
  const longa = useListaLonga(vistas, (v) => `${v.l.funcionario_id}${v.detalhe ? "+" : ""}`);
  const feito = (procs.dados ?? []).find((p) => Number(p.ano) === ano && Number(p.mes) === mes && p.estado === "PROCESSADO");
  const soma = (k: string) => linhas.reduce((s, l) => s + (Number(l[k]) || 0), 0);
  const outros = (l: any) => Number(l.total_descontos) - Number(l.inss_trabalhador) - Number(l.irt);
  return (
    <div>
      {tabelas.dados && !tabelas.dados.parametros?.tabela_confirmada && (
        <p class="caixa-nota tom-destaque">A tabela de IRT (Grupo A, Lei n.º 14/25) e as taxas de INSS (3% + 8%) vêm pré-carregadas e ainda não foram confirmadas.{" "}
          <a href="#/rh/configuracao">Rever em Configuração salarial</a> antes de processar.</p>
      )}
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <h2>{periodo(ano, mes)} <small class="nota">{feito ? `processado em ${dataHora(feito.data)}` : "pré-visualização — nada é gravado"}</small></h2>
        {feito ? <Distintivo tom="ok">Processado</Distintivo>
          : <Botao autoFocus disabled={!linhas.length || !!sim.erro} onClick={() => setConfirmar(true)}>Processar {MESES[mes - 1].toLowerCase()}</Botao>}
      </div>
      {sim.erro ? (
        <div class="caixa-nota tom-perigo" role="alert">
          <p><strong>Não foi possível simular {periodo(ano, mes)}.</strong> {sim.erro.message}</p>
          <p>Corrija a ficha ou a alteração indicada em <a href="#/rh/funcionarios">Funcionários</a> ou em <a href="#/rh/salarios?vista=alteracoes">Alterações do mês</a>; a simulação volta a ser feita.</p>
        </div>
      ) : !sim.dados ? (
        <p class="a-carregar">A simular…</p>
      ) : !linhas.length ? (
        <EstadoVazio titulo="Sem funcionários activos" texto="Crie as fichas dos funcionários com o salário base e os subsídios fixos." />
      ) : (
        <table class="tabela tabela-simulacao">
          <thead><tr><th /><th>Funcionário</th><th class="num">Salário base</th><th class="num">Remunerações</th><th class="num">INSS (3%)</th><th class="num">IRT</th><th class="num">Outros descontos</th><th class="num">Líquido</th><th class="num">INSS empresa</th></tr></thead>
          {longa.corpo(9, longa.desenhar(({ l, detalhe }) => (!detalhe ? (
            <tr data-simulacao={l.funcionario_id}>
              <td><button type="button" class="ligacao" aria-expanded={aberta === l.funcionario_id} aria-label={`Linhas de ${l.nome}`}
                onClick={() => setAberta(aberta === l.funcionario_id ? null : l.funcionario_id)}>{aberta === l.funcionario_id ? "▾" : "▸"}</button></td>
              <td>{l.nome}<small><br />{[l.departamento, l.funcao].filter(Boolean).join(" · ")}</small></td>
              <td class="num">{dinheiro(Number(l.salario_base))}</td><td class="num">{dinheiro(Number(l.total_remuneracoes))}</td>
              <td class="num">{dinheiro(Number(l.inss_trabalhador))}</td><td class="num">{dinheiro(Number(l.irt))}</td>
              <td class="num">{dinheiro(outros(l))}</td><td class="num" data-liquido><strong>{dinheiro(Number(l.liquido))}</strong></td>
              <td class="num">{dinheiro(Number(l.inss_empregador))}</td>
            </tr>
          ) : (
            <tr><td /><td colSpan={8}>
              {(l.linhas ?? []).map((x: any) => (
                <div class="campo-linha"><span>{x.rubrica}</span><span style={{ flex: 1 }}>{x.descricao}</span><span>{x.quantidade ? qtd(Number(x.quantidade)) : ""}</span>
                  <span class={`num ${x.tipo === "DESCONTO" ? "perigo" : ""}`}>{x.tipo === "DESCONTO" ? `− ${dinheiro(Number(x.valor))}` : dinheiro(Number(x.valor))}</span></div>
              ))}
              <small>Base de incidência INSS {dinheiro(Number(l.base_inss))} · matéria colectável IRT {dinheiro(Number(l.base_irt))}</small>
            </td></tr>
          ))))}
          <tfoot><tr><th /><th>Total ({linhas.length})</th>
            <th class="num">{dinheiro(soma("salario_base"))}</th><th class="num">{dinheiro(soma("total_remuneracoes"))}</th>
            <th class="num">{dinheiro(soma("inss_trabalhador"))}</th><th class="num">{dinheiro(soma("irt"))}</th>
            <th class="num">{dinheiro(linhas.reduce((s, l) => s + outros(l), 0))}</th><th class="num">{dinheiro(soma("liquido"))}</th>
            <th class="num">{dinheiro(soma("inss_empregador"))}</th></tr></tfoot>
        </table>
      )}
      {confirmar && <ConfirmarProcessar ano={ano} mes={mes} recibos={linhas.length} liquido={soma("liquido")} fechar={() => setConfirmar(false)} />}
    </div>
  );
}

function ConfirmarProcessar(props: { ano: number; mes: number; recibos: number; liquido: number; fechar: () => void }) {
  const [ocupado, correr] = useAccao();
  const p = periodo(props.ano, props.mes);
  const processar = () =>
    correr(async () => {
      const r = await enviar<{ funcionarios: number; total_liquido: number }>(rh.processar(props.ano, props.mes));
      mostrarToast(`${p} processado: ${contagem(r.funcionarios, "recibo")}, ${dinheiro(Number(r.total_liquido))} líquidos.`);
      refrescarSalarios();
      props.fechar();
      navegar("/rh/salarios?vista=processamentos", true);
    });
  return (
    <Dialogo titulo={`Processar ${p}`} fechar={props.fechar} largura={520}>
      <p>{props.recibos === 1 ? "É gravado" : "São gravados"} {contagem(props.recibos, "recibo")}, com um total líquido de {dinheiro(props.liquido)}. As alterações do mês ficam fechadas; para corrigir, anule o processamento.</p>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
        <Botao autoFocus ocupado={ocupado} onClick={processar}>Processar</Botao>
      </div>
    </Dialogo>
  );
}
