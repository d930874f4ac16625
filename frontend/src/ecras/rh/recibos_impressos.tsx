// A month's payslips printed, one per page: the payslip's layout, and the
// printout of thousands of them built in slices (impressao/em_fatias).
import { render } from "preact";
import * as rh from "../../chamadas/rh";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { empresaObter } from "../../chamadas/configuracoes";
import { obterConsulta } from "../../estado/consultas";
import type { Construtor } from "../../impressao/em_fatias";
import { cabecalho_relatorio as CabecalhoRelatorio } from "../../impressao/layouts";
import { dinheiro, quantidade as qtd } from "../../util/formatos";
import { Assinaturas } from "./comum";
import { periodo } from "./periodo";
import { linhasDoRecibo } from "./salarios";

/** The payslips of a month run, as the printout and the rubric map read them (under ["rh-recibos", id]): a long answer, read off the page's thread. */
export const pedirRecibos = (id: number): Promise<any> => enviarLonga(rh.recibos(id));

/**
 * One payslip's page. Thousands are printed at once and each is left behind for
 * the collector once printed: a label and its value are one text, and an empty
 * cell or a missing line holds no node at all (an empty text prints nothing).
 */
export function Recibo({ r, periodo: per, empresa }: { r: any; periodo: string; empresa: any }) {
  const t = (v: unknown) => (v === null || v === undefined || v === "" ? "—" : String(v));
  return (
    <article class="pagina-a4 relatorio-rh recibo-rh">
      <CabecalhoRelatorio empresa={empresa} titulo="Recibo de Vencimento" numero={per} />
      <div class="recibo-caixa">
        <span>{`Nome: ${t(r.nome)}`}</span><span>{`N.º: ${t(r.numero)}`}</span><span>{`NIF: ${t(r.nif)}`}</span><span>{`N.º INSS: ${t(r.inss_numero)}`}</span>
        <span>{`Categoria: ${t(r.categoria)}`}</span><span>{`Função: ${t(r.funcao)}`}</span><span>{`Departamento: ${t(r.departamento)}`}</span>
      </div>
      <table>
        <thead><tr><th>Cód.</th><th>Descrição</th><th class="num">Qtd.</th><th class="num">Remunerações</th><th class="num">Descontos</th></tr></thead>
        <tbody>{linhasDoRecibo((r.linhas ?? []) as any[]).map((l) => (
          <tr data-tipo={l.tipo}><td>{l.rubrica}</td><td>{l.descricao}</td><td class="num">{Number(l.quantidade) ? qtd(Number(l.quantidade)) : null}</td>
            <td class="num">{l.tipo === "REMUNERACAO" ? dinheiro(Number(l.valor)) : null}</td><td class="num">{l.tipo === "REMUNERACAO" ? null : dinheiro(Number(l.valor))}</td></tr>
        ))}</tbody>
        <tfoot><tr><th colSpan={3}>Totais</th><th class="num">{dinheiro(Number(r.total_remuneracoes))}</th><th class="num">{dinheiro(Number(r.total_descontos))}</th></tr></tfoot>
      </table>
      <p>{`Base de incidência INSS: ${dinheiro(Number(r.base_inss))} · Matéria colectável IRT: ${dinheiro(Number(r.base_irt))}`}</p>
      <p>{`Contribuição da entidade empregadora (INSS 8%): ${dinheiro(Number(r.inss_empregador))}`}</p>
      {r.iban ? <p>{`Pagamento por transferência: ${r.banco ?? ""} · IBAN ${r.iban}`}</p> : null}
      <div class="recibo-liquido"><span>Líquido a receber</span><span>{dinheiro(Number(r.liquido))}</span></div>
      <Assinaturas nomes={["A entidade empregadora", "Recebi (o trabalhador)"]} />
    </article>
  );
}

/**
 * Each payslip drawn over the one before in one draft (only its texts and
 * its number of lines change, as a page drawn again) and copied out whole:
 * thousands of payslips leave no script object behind for their elements,
 * and the company's header (its logo too) is shared, not drawn again each time.
 */
export function recibosCopiados(per: string, empresa: any): { recibo: (r: any) => Node; soltar: () => void } {
  const rascunho = document.createElement("div");
  return {
    recibo: (r) => {
      render(<Recibo r={r} periodo={per} empresa={empresa} />, rascunho);
      return rascunho.firstChild!.cloneNode(true);
    },
    soltar: () => render(null, rascunho),
  };
}

/** The payslips of the month run `p`, one per page, built in slices. */
export const construirRecibos: (p: any, ...a: Parameters<Construtor>) => Promise<void> = async (p, folha, linhas, total) => {
  const [r, empresa] = await Promise.all([obterConsulta<any>(["rh-recibos", p.id], () => pedirRecibos(p.id)), obterConsulta<any>(["empresa"], () => enviar(empresaObter()), 300_000)]);
  const todos: any[] = r?.recibos ?? [];
  total(todos.length);
  const copias = recibosCopiados(periodo(Number(p.ano), Number(p.mes)), empresa);
  try {
    await linhas(folha, todos, copias.recibo);
  } finally {
    copias.soltar();
  }
};
