// The printed pages of the customer and supplier screens: the list and the record sheet.
import { useEffect } from "preact/hooks";
import { useEmpresa } from "../../estado/tabelas";
import { type Construtor, juntar } from "../../impressao/em_fatias";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, imprimir_pagina } from "../../impressao/layouts";
import { data, dinheiro, hoje } from "../../util/formatos";
import { contacto, seccoesFicha, tituloTipo, totalEmDivida } from "./ficha";

/** The list of customers or suppliers in the order shown, a printout built a slice at a time (em_fatias). */
export const listaImpressa = (tipo: string, linhas: any[], empresa: unknown): Construtor => async (folha, desenhar, total) => {
  const titulo = tituloTipo(tipo);
  const divida = totalEmDivida(linhas);
  total(linhas.length);
  const pagina = juntar(folha, (
    <div class="pagina-relatorio">
      <CabecalhoRelatorio empresa={empresa} titulo={`Lista de ${titulo}`} />
      <table class="tabela-impressa">
        <thead><tr><th>Nome</th><th>NIF</th><th>Contacto</th><th>Localidade</th><th class="num">Saldo em dívida</th></tr></thead>
        <tbody />
      </table>
      <p>{linhas.length} {titulo.toLowerCase()}</p>
      {divida > 0 && <p><strong>Total em dívida: {dinheiro(divida)}</strong></p>}
    </div>
  ));
  await desenhar(pagina.querySelector("tbody")!, linhas, (l: any) => (
    <tr><td>{l.nome}</td><td>{l.nif}</td><td>{contacto(l)}</td><td>{l.localidade ?? ""}</td>
      <td class="num">{Number(l.saldo) > 0 ? dinheiro(l.saldo) : ""}</td></tr>
  ));
};

/** The record sheet; it prints as soon as it is drawn (again on every new key). */
export function FolhaFicha({ entidade: e, docs, retencoes }: { entidade: any; docs: any[]; retencoes: any[] }) {
  const empresa = useEmpresa().dados;
  useEffect(() => imprimir_pagina(), []);
  const total = docs.reduce((a, d) => a + (Number(d.valor_pendente) || 0), 0);
  return (
    <AreaImpressao>
      <div class="pagina-relatorio folha-ficha">
        <CabecalhoRelatorio empresa={empresa} titulo={e.tipo === "F" ? "Ficha de fornecedor" : "Ficha de cliente"} numero={`N.º ${e.id}`} />
        <div class="grelha-2">
          {seccoesFicha(e, retencoes).map((s) => (
            <section>
              <h3>{s.titulo}</h3>
              <dl>{s.linhas.map(([r, v]) => <><dt>{r}</dt><dd>{v}</dd></>)}</dl>
            </section>
          ))}
        </div>
        {String(e.observacoes ?? "").trim() && (
          <section><h3>Observações</h3><p style={{ whiteSpace: "pre-line" }}>{e.observacoes}</p></section>
        )}
        <h3>Situação a {data(hoje())}</h3>
        {docs.length ? (
          <table class="tabela-impressa">
            <thead><tr><th>Documento</th><th>Emissão</th><th>Vencimento</th><th class="num">Total</th><th class="num">Em dívida</th></tr></thead>
            <tbody>
              {docs.map((d) => (
                <tr><td>{d.numero_doc}</td><td>{data(d.data_emissao)}</td><td>{data(d.data_vencimento)}</td>
                  <td class="num">{dinheiro(d.total)}</td><td class="num">{dinheiro(d.valor_pendente)}</td></tr>
              ))}
            </tbody>
          </table>
        ) : <p>Sem documentos em dívida.</p>}
        <p><strong>Total em dívida: {dinheiro(total)}</strong></p>
        <div class="assinaturas"><span>{e.tipo === "F" ? "O fornecedor" : "O cliente"}</span><span>Pela empresa</span></div>
      </div>
    </AreaImpressao>
  );
}
