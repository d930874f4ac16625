// /contabilidade: the accounting journal of a period with its trial balance,
// the spreadsheet for the accountant and the chart-of-accounts mapping.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Dialogo, useFocoInicial } from "../../ui/dialogo";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast } from "../../ui/toasts";
import { data, dinheiro, hoje, inicioDoMes } from "../../util/formatos";

export type Diario = {
  linhas: { data: string; diario: string; documento: string; conta: string; descricao: string; nif?: string; debito: number; credito: number }[];
  balancete: { conta: string; debito: number; credito: number; saldo: number }[];
  debito: number; credito: number; equilibrado: boolean;
};

export const CONTAS: [string, string][] = [
  ["clientes", "Clientes (conta corrente)"], ["fornecedores", "Fornecedores (conta corrente)"], ["caixa", "Caixa (numerário)"],
  ["bancos", "Bancos (Multicaixa, transferências…)"], ["vendas_produtos", "Vendas de produtos"], ["vendas_servicos", "Prestações de serviços"],
  ["compras", "Compras"], ["iva_liquidado", "IVA liquidado"], ["iva_dedutivel", "IVA dedutível"], ["retencoes_clientes", "Retenções sofridas (clientes)"],
  ["retencoes_fornecedores", "Retenções efectuadas (fornecedores)"], ["fidelizacao", "Pontos de fidelização usados a pagar"],
];
const semZero = (v: number) => (v ? dinheiro(v) : "");

/** The journal's totals with the balance badge. */
export function TotaisDiario({ d }: { d: Diario }) {
  return (
    <p class="totais-diario">
      Débito {dinheiro(d.debito)} · Crédito {dinheiro(d.credito)}{" "}
      {d.equilibrado ? <Distintivo tom="ok">Equilibrado</Distintivo> : <Distintivo tom="perigo">Desequilibrado</Distintivo>}
    </p>
  );
}

function PlanoDeContas({ fechar }: { fechar: () => void }) {
  const contas = useConsulta<{ contas: Record<string, string>; padrao: Record<string, string> }>(["contab-contas"], () => enviar(r.contas()));
  const [mapa, setMapa] = useState<Record<string, string> | null>(null);
  const [ocupado, setOcupado] = useState(false);
  useEffect(() => { if (contas.dados && !mapa) setMapa({ ...contas.dados.contas }); }, [contas.dados]);
  const gravar = () => mapa && comOcupado(setOcupado, async () => {
    await enviar(r.contasGuardar(mapa));
    mostrarToast("Plano de contas gravado.");
    invalidar(["contab-contas"]);
    invalidar(["lancamentos"]);
    fechar();
  });
  return (
    <Dialogo titulo="Plano de contas (PGC)" fechar={fechar} largura={640}>
      {!mapa ? <p class="a-carregar">A carregar…</p> : (
        <form onSubmit={(e) => (e.preventDefault(), gravar())}>
          <div class="grelha-2">
            {CONTAS.map(([k, rotulo], i) => (
              <Campo rotulo={rotulo} id={`pc-${k}`} dica={contas.dados?.padrao[k] ? `Por omissão ${contas.dados.padrao[k]}` : undefined}>
                <input id={`pc-${k}`} class="mono" autofocus={i === 0} value={mapa[k] ?? ""} onInput={(e) => setMapa({ ...mapa, [k]: (e.target as HTMLInputElement).value })} />
              </Campo>
            ))}
          </div>
          <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Gravar</Botao></div>
        </form>
      )}
    </Dialogo>
  );
}

export default function Contabilidade() {
  const raiz = useFocoInicial<HTMLElement>();
  const [de, setDe] = useState(() => inicioDoMes());
  const [ate, setAte] = useState(() => hoje());
  const [plano, setPlano] = useState(false);
  const diario = useConsulta<Diario>(["lancamentos", de, ate], () => enviar(r.lancamentos(de, ate)), { activa: !!de && !!ate });
  const d = diario.dados;
  const lista = useListaLonga(d?.linhas ?? [], (_, i) => i);
  const excel = () => d && exportar_excel(`lancamentos-${de}-${ate}.xlsx`, [
    ["Data", "Diário", "Documento", "Conta", "Descrição", "NIF", "Débito", "Crédito"],
    ...d.linhas.map((l) => [{ data: l.data }, l.diario, l.documento, l.conta, l.descricao, l.nif ?? "", { kz: l.debito }, { kz: l.credito }]),
  ], {
    titulo: `Lançamentos de ${data(de)} a ${data(ate)}`, folha: "Lançamentos",
    extra: [{ nome: "Balancete", linhas: [["Conta", "Débito", "Crédito", "Saldo"], ...d.balancete.map((b) => [b.conta, { kz: b.debito }, { kz: b.credito }, { kz: b.saldo }])], cabecalho: 1, linhaTabela: 1 }],
  });
  return (
    <section class="ecra contabilidade" ref={raiz}>
      <CabecalhoPagina titulo="Exportação para a Contabilidade" subtitulo="Diário dos documentos do período (vendas, notas, recibos, compras e pagamentos) com débito e crédito por conta"
        accoes={<>
          {tem("sistema.configuracoes") && <Botao variante="secundario" onClick={() => setPlano(true)}>Plano de contas</Botao>}
          <Botao disabled={!d?.linhas.length} onClick={excel}>Exportar Excel</Botao>
        </>} />
      <div class="filtros">
        <label class="campo-linha">De <CampoData value={de} autoFocus onChange={(e) => setDe(e.target.value)} tamanho="sm" /></label>
        <label class="campo-linha">Até <CampoData value={ate} onChange={(e) => setAte(e.target.value)} tamanho="sm" /></label>
      </div>
      {d && <TotaisDiario d={d} />}
      <Cartao>
        <h2>Lançamentos</h2>
        {!d ? <p>…</p> : d.linhas.length ? (
          <div style={{ overflow: "auto", maxHeight: "50vh" }}>
            <table class="tabela">
              <thead><tr><th>Data</th><th>Documento</th><th>Conta</th><th>Descrição</th><th class="num">Débito</th><th class="num">Crédito</th></tr></thead>
              {lista.corpo(6, lista.desenhar((l) => (
                <tr><td>{data(l.data)}</td><td>{l.documento}</td><td class="mono">{l.conta}</td><td>{l.descricao}</td><td class="num">{semZero(l.debito)}</td><td class="num">{semZero(l.credito)}</td></tr>
              )))}
            </table>
          </div>
        ) : <EstadoVazio titulo="Sem documentos no período." />}
      </Cartao>
      {d && (
        <Cartao>
          <h2>Balancete do período</h2>
          <table class="tabela">
            <thead><tr><th>Conta</th><th class="num">Saldo</th></tr></thead>
            <tbody>{d.balancete.map((b) => <tr><td class="mono">{b.conta}</td><td class="num">{dinheiro(b.saldo)}</td></tr>)}</tbody>
          </table>
          <p class="nota">Saldo = débito − crédito. Ficam de fora os documentos anulados e os importados de outro programa (já contabilizados lá).</p>
        </Cartao>
      )}
      {plano && <PlanoDeContas fechar={() => setPlano(false)} />}
    </section>
  );
}
