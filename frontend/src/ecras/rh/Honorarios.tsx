// Fees of independent workers (IRT withheld at the group B rate) and the social
// security benefit periods that suspend salary.
import { useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, EstadoVazio } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { centimos, data, dinheiro, hoje, numero, quantidade as qtd, valorSimples } from "../../util/formatos";
import { CampoAno, DialogoAnulacao, DialogoPagamento, EscolhaMes, Marcar, refrescarSalarios, useAccao, useFuncionarios } from "./comum";
import { BASES_HONORARIO } from "./funcionario";
import { resumoHonorario } from "./honorarios";
import { anoMes, dois, periodo } from "./periodo";
import { lerQuantidade } from "./salarios";

const TIPOS_PRESTACAO = ["Maternidade", "Paternidade", "Doença", "Acidente de trabalho", "Doença profissional", "Licença sem vencimento", "Outra"];

export default function Honorarios({ consulta }: { consulta?: string }) {
  const vista = new URLSearchParams(consulta ?? "").get("vista") === "prestacoes" ? "prestacoes" : "honorarios";
  const agora = new Date();
  const [ano, setAno] = useState(agora.getFullYear());
  const [mes, setMes] = useState(agora.getMonth() + 1);
  return (
    <section class="ecra rh-honorarios">
      <CabecalhoPagina titulo="Honorários e Prestações Sociais" subtitulo="Trabalhadores por conta própria com retenção de IRT e períodos de prestação da Segurança Social"
        accoes={<>{vista === "honorarios" && <EscolhaMes mes={mes} mudar={setMes} />}<CampoAno ano={ano} mudar={setAno} /></>} />
      <nav class="abas" role="tablist" aria-label="Honorários e prestações">
        {[["honorarios", "Honorários (conta própria)"], ["prestacoes", "Prestações sociais"]].map(([id, t]) => (
          <button type="button" role="tab" aria-selected={id === vista} class={id === vista ? "activa" : ""} onClick={() => navegar(`/rh/honorarios?vista=${id}`, true)}>{t}</button>
        ))}
      </nav>
      {vista === "honorarios" ? <ListaHonorarios ano={ano} mes={mes} /> : <Prestacoes ano={ano} />}
    </section>
  );
}

function ListaHonorarios({ ano, mes }: { ano: number; mes: number }) {
  const r = useConsulta<any>(["rh-honorarios", ano, mes], () => enviar(rh.honorarios(ano, mes)));
  const [dialogo, setDialogo] = useState<{ tipo: "processar" | "pagar" | "anular"; h?: any } | null>(null);
  const linhas: any[] = r.dados?.honorarios ?? [];
  const independentes: any[] = r.dados?.independentes ?? [];
  const taxa = Number(r.dados?.irt_pct ?? 6.5);
  const vivos = linhas.filter((h) => h.estado === "PROCESSADO");
  const soma = (k: string) => vivos.reduce((s, h) => s + (Number(h[k]) || 0), 0);
  const excel = () =>
    exportar_excel(`Honorarios_${anoMes(ano, mes)}.xlsx`, [
      ["Nome", "NIF", "Data", "Base", "Quantidade", "Ilíquido", "Taxa IRT %", "IRT retido", "Líquido", "Pago"],
      ...vivos.map((h) => [h.nome, h.nif, h.data ? { data: String(h.data).slice(0, 10) } : null, BASES_HONORARIO[h.tipo] ?? h.tipo, Number(h.quantidade),
        { kz: Number(h.iliquido) }, Number(h.irt_pct), { kz: Number(h.irt) }, { kz: Number(h.liquido) }, Number(h.pago) ? "Sim" : "Não"]),
    ], { titulo: `Honorários — ${dois(mes)}/${ano}` });
  return (
    <div>
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <p>{periodo(ano, mes)} · IRT retido à taxa de {numero(taxa, 3)}% (editável em Configuração Salarial)</p>
        <div class="campo-linha">
          <Botao variante="secundario" disabled={!vivos.length} onClick={excel}>Exportar</Botao>
          <Botao autoFocus disabled={!independentes.length} onClick={() => setDialogo({ tipo: "processar" })}>Processar honorário</Botao>
        </div>
      </div>
      {r.dados && !linhas.length ? (
        <EstadoVazio titulo="Sem honorários neste mês" texto={independentes.length ? "Use «Processar honorário» para lançar o valor do mês."
          : "Marque um funcionário como trabalhador por conta própria na ficha (separador Remuneração)."} />
      ) : (
        <table class="tabela">
          <thead><tr><th>Trabalhador</th><th>Base</th><th class="num">Quant.</th><th class="num">Ilíquido</th><th class="num">IRT</th><th class="num">Líquido</th><th>Estado</th><th /></tr></thead>
          <tbody>{linhas.map((h) => {
            const vivo = h.estado === "PROCESSADO";
            return (
              <tr class={vivo ? "" : "riscada"} data-honorario={h.id}>
                <td>{h.nome}<small><br />{h.descricao || data(h.data)}</small></td>
                <td>{dinheiro(Number(h.valor_base))} {BASES_HONORARIO[h.tipo] ?? ""}</td><td class="num">{qtd(Number(h.quantidade))}</td>
                <td class="num">{dinheiro(Number(h.iliquido))}</td><td class="num">{dinheiro(Number(h.irt))}</td><td class="num">{dinheiro(Number(h.liquido))}</td>
                <td>{vivo ? (Number(h.pago) ? "Pago" : "Por pagar") : "Anulado"}</td>
                <td><div class="rh-accoes">{vivo && <>
                  {!Number(h.pago) && <Botao tamanho="sm" variante="secundario" onClick={() => setDialogo({ tipo: "pagar", h })}>Pagar</Botao>}
                  <Botao tamanho="sm" variante="fantasma" onClick={() => setDialogo({ tipo: "anular", h })}>Anular</Botao>
                </>}</div></td>
              </tr>
            );
          })}</tbody>
          <tfoot><tr><th colSpan={3}>Total ({vivos.length})</th><th class="num">{dinheiro(soma("iliquido"))}</th><th class="num">{dinheiro(soma("irt"))}</th><th class="num">{dinheiro(soma("liquido"))}</th><th colSpan={2} /></tr></tfoot>
        </table>
      )}
      {dialogo?.tipo === "processar" && <DialogoHonorario ano={ano} mes={mes} taxa={taxa} independentes={independentes} fechar={() => setDialogo(null)} />}
      {dialogo?.tipo === "pagar" && <PagarHonorario h={dialogo.h} fechar={() => setDialogo(null)} />}
      {dialogo?.tipo === "anular" && <AnularHonorario h={dialogo.h} fechar={() => setDialogo(null)} />}
    </div>
  );
}

const qtdInicial = (tipo: string) => (tipo === "MENSAL" || !tipo ? "1" : "");

function DialogoHonorario(props: { ano: number; mes: number; taxa: number; independentes: any[]; fechar: () => void }) {
  const primeiro = props.independentes[0];
  const [id, setId] = useState<number>(primeiro?.id ?? 0);
  const trab = props.independentes.find((x) => x.id === id);
  const tipo = trab?.tipo_honorario || "MENSAL";
  const [valor, setValor] = useState(trab ? valorSimples(Number(trab.honorario) || 0) : "");
  const [q, setQ] = useState(qtdInicial(tipo));
  const [descricao, setDescricao] = useState("");
  const [ocupado, correr] = useAccao();
  const v = centimos(valor);
  const quantidade = lerQuantidade(q);
  const r = resumoHonorario(v, quantidade, tipo, props.taxa);
  const pode = !!trab && r.iliquido > 0;
  const mudar = (novo: number) => {
    const t = props.independentes.find((x) => x.id === novo);
    setId(novo);
    setValor(t ? valorSimples(Number(t.honorario) || 0) : "");
    setQ(qtdInicial(t?.tipo_honorario));
  };
  const processar = () => {
    if (!pode) return;
    return correr(async () => {
      const qEnviada = tipo === "MENSAL" && !(Number(quantidade) > 0) ? 1 : Number(quantidade) || 0;
      await enviar(rh.honorarioProcessar({ funcionario_id: id, ano: props.ano, mes: props.mes, quantidade: qEnviada, valor_base: v, descricao: descricao.trim() || null }));
      mostrarToast("Honorário processado.");
      refrescarSalarios();
      props.fechar();
    });
  };
  const rotuloQtd = tipo === "HORA" ? "N.º de horas" : tipo === "DIA" ? "N.º de dias" : "Quantidade (meses)";
  return (
    <Dialogo titulo={`Honorário de ${periodo(props.ano, props.mes)}`} fechar={props.fechar} largura={540}>
      <form onSubmit={(e) => { e.preventDefault(); processar(); }}>
        <Campo rotulo="Trabalhador por conta própria" id="ho-trab">
          <select id="ho-trab" autoFocus value={id} onChange={(e) => mudar(Number((e.target as HTMLSelectElement).value))}>
            {props.independentes.map((x) => <option value={x.id}>{x.nome}{x.nif ? ` · NIF ${x.nif}` : ""}</option>)}
          </select>
        </Campo>
        <div class="grelha-2">
          <Campo rotulo={`Valor ${BASES_HONORARIO[tipo]} (Kz)`} id="ho-valor"><input id="ho-valor" inputMode="decimal" value={valor} onInput={(e) => setValor((e.target as HTMLInputElement).value)} /></Campo>
          <Campo rotulo={rotuloQtd} id="ho-q"><input id="ho-q" inputMode="decimal" value={q} onInput={(e) => setQ((e.target as HTMLInputElement).value)} /></Campo>
        </div>
        <Campo rotulo="Descrição (opcional)" id="ho-desc"><input id="ho-desc" placeholder="Serviço prestado" value={descricao} onInput={(e) => setDescricao((e.target as HTMLInputElement).value)} /></Campo>
        <dl class="resumo-fecho">
          <dt>Ilíquido</dt><dd class="num">{dinheiro(r.iliquido)}</dd>
          <dt>IRT {numero(props.taxa, 3)}%</dt><dd class="num">−{dinheiro(r.irt)}</dd>
          <dt><strong>Líquido</strong></dt><dd class="num"><strong>{dinheiro(r.liquido)}</strong></dd>
        </dl>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!pode} ocupado={ocupado}>Processar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

function PagarHonorario({ h, fechar }: { h: any; fechar: () => void }) {
  return (
    <DialogoPagamento titulo={`Pagar honorário de ${h.nome}`} fechar={fechar} chamada={(conta) => rh.honorarioPagar(h.id, conta)}
      texto={`Sai da tesouraria o líquido de ${dinheiro(Number(h.liquido))}, no centro de custo «Salários». O IRT retido (${dinheiro(Number(h.irt))}) fica para entregar à AGT.`} />
  );
}

function AnularHonorario({ h, fechar }: { h: any; fechar: () => void }) {
  const pago = Number(h.pago) === 1;
  return (
    <DialogoAnulacao titulo={`Anular honorário de ${h.nome}`} fechar={fechar} bloqueado={pago} chamada={(motivo) => rh.honorarioAnular(h.id, motivo)}
      feito="Honorário anulado."
      aviso={pago ? <p class="perigo">Este honorário já foi pago. Anule primeiro o movimento na tesouraria (Fluxo de caixa).</p>
        : <p>O honorário fica anulado e pode voltar a processá-lo com os valores certos.</p>} />
  );
}

function Prestacoes({ ano }: { ano: number }) {
  const lista = useConsulta<any[]>(["rh-prestacoes", ano], () => enviar(rh.prestacoes(ano)));
  const [aberta, setAberta] = useState<any | null>(null);
  const [, correr] = useAccao();
  const linhas = lista.dados ?? [];
  const eliminar = (id: number) =>
    correr(async () => {
      await enviar(rh.prestacaoEliminar(id));
      mostrarToast("Prestação eliminada.");
      refrescarSalarios();
    });
  return (
    <div>
      <div class="campo-linha" style={{ justifyContent: "space-between" }}>
        <p class="nota">Com «suspende o salário», o funcionário não entra no processamento dos meses do período (a prestação é paga pela Segurança Social).</p>
        <Botao autoFocus onClick={() => setAberta({ tipo: "Maternidade", data_inicio: hoje(), data_fim: hoje(), meses: 1, suspensao: 1, liquido_mensal: 0 })}>Nova prestação</Botao>
      </div>
      {lista.dados && !linhas.length ? (
        <EstadoVazio titulo={`Sem prestações em ${ano}`} texto="Registe licenças de maternidade, doença, acidentes de trabalho e outras prestações." />
      ) : (
        <table class="tabela">
          <thead><tr><th>Funcionário</th><th>Tipo</th><th>Período</th><th class="num">Meses</th><th class="num">Líquido mensal</th><th>Salário</th><th /></tr></thead>
          <tbody>{linhas.map((p) => (
            <tr>
              <td>{p.nome}{p.observacoes && <small><br />{p.observacoes}</small>}</td><td>{p.tipo}</td><td>{data(p.data_inicio)} a {data(p.data_fim)}</td>
              <td class="num">{p.meses}</td><td class="num">{dinheiro(Number(p.liquido_mensal))}</td><td>{Number(p.suspensao) ? "Suspenso" : "Mantém"}</td>
              <td><div class="rh-accoes">
                <Botao tamanho="sm" variante="secundario" onClick={() => setAberta(p)}>Editar</Botao>
                <Botao tamanho="sm" variante="fantasma" onClick={() => eliminar(p.id)}>Eliminar</Botao>
              </div></td>
            </tr>
          ))}</tbody>
        </table>
      )}
      {aberta && <DialogoPrestacao p={aberta} fechar={() => setAberta(null)} />}
    </div>
  );
}

function DialogoPrestacao({ p, fechar }: { p: any; fechar: () => void }) {
  const funcionarios = useFuncionarios();
  const [f, setF] = useState({
    funcionario_id: p.funcionario_id ? String(p.funcionario_id) : "", tipo: p.tipo ?? "Maternidade", meses: String(p.meses ?? 1),
    data_inicio: p.data_inicio ?? "", data_fim: p.data_fim ?? "", liquido: valorSimples(Number(p.liquido_mensal) || 0),
    suspensao: Number(p.suspensao) === 1 || p.suspensao === true, observacoes: p.observacoes ?? "",
  });
  const [ocupado, correr] = useAccao();
  const pode = !!f.funcionario_id && !!f.tipo;
  const gravar = () => {
    if (!pode) return;
    return correr(async () => {
      await enviar(rh.prestacaoGuardar({
        id: p.id ?? null, funcionario_id: Number(f.funcionario_id), tipo: f.tipo, data_inicio: f.data_inicio, data_fim: f.data_fim,
        liquido_mensal: centimos(f.liquido), meses: Math.max(1, Number(f.meses) || 1), suspensao: f.suspensao, observacoes: f.observacoes.trim() || null,
      }));
      mostrarToast("Prestação gravada.");
      refrescarSalarios();
      fechar();
    });
  };
  const trabalhadores = (funcionarios.dados ?? []).filter((x: any) => Number(x.independente) !== 1);
  return (
    <Dialogo titulo={p.id ? "Editar prestação social" : "Nova prestação social"} fechar={fechar} largura={560}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <Campo rotulo="Funcionário" id="pr-func">
          <select id="pr-func" autoFocus value={f.funcionario_id} onChange={(e) => setF({ ...f, funcionario_id: (e.target as HTMLSelectElement).value })}>
            <option value="">Seleccione…</option>
            {trabalhadores.map((x: any) => <option value={x.id}>{x.nome}</option>)}
          </select>
        </Campo>
        <div class="grelha-2">
          <Campo rotulo="Tipo" id="pr-tipo">
            <select id="pr-tipo" value={f.tipo} onChange={(e) => setF({ ...f, tipo: (e.target as HTMLSelectElement).value })}>{TIPOS_PRESTACAO.map((t) => <option value={t}>{t}</option>)}</select>
          </Campo>
          <Campo rotulo="N.º de meses" id="pr-meses"><input id="pr-meses" type="number" min={1} value={f.meses} onInput={(e) => setF({ ...f, meses: (e.target as HTMLInputElement).value })} /></Campo>
          <Campo rotulo="Início" id="pr-inicio"><CampoData id="pr-inicio" value={f.data_inicio} onChange={(e) => setF({ ...f, data_inicio: e.target.value })} /></Campo>
          <Campo rotulo="Fim" id="pr-fim"><CampoData id="pr-fim" value={f.data_fim} onChange={(e) => setF({ ...f, data_fim: e.target.value })} /></Campo>
        </div>
        <Campo rotulo="Líquido mensal da prestação (Kz)" id="pr-liq"><input id="pr-liq" inputMode="decimal" value={f.liquido} onInput={(e) => setF({ ...f, liquido: (e.target as HTMLInputElement).value })} /></Campo>
        <Marcar valor={f.suspensao} mudar={(v) => setF({ ...f, suspensao: v })}>Suspende o salário no período</Marcar>
        <Campo rotulo="Observações" id="pr-obs"><input id="pr-obs" value={f.observacoes} onInput={(e) => setF({ ...f, observacoes: (e.target as HTMLInputElement).value })} /></Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!pode} ocupado={ocupado}>Gravar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}
