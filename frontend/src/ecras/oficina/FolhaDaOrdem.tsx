// The printed service order sheet: an internal document with no fiscal value.
import { cabecalho_relatorio as Cabecalho } from "../../impressao/layouts";
import { data, dataHora, hoje, quantidade } from "../../util/formatos";
import { rotuloEstado } from "./ordens_regras";

const ou = (v: any) => (v === null || v === undefined || v === "" ? "\u2014" : String(v));

export function FolhaDaOrdem({ ordem: o, empresa }: { ordem: any; empresa: any }) {
  return (
    <div class="pagina-a4 folha-os">
      <Cabecalho empresa={empresa} titulo="Ordem de Serviço" numero={o.numero}>
        <div>Entrada: {dataHora(o.data_entrada)}</div><div>{rotuloEstado(o.estado)}</div>
      </Cabecalho>
      <div class="folha-os-caixas">
        <section><h4>Cliente</h4><div>{o.cliente}</div>{o.cliente_nif && <div>NIF: {o.cliente_nif}</div>}
          <div>{[o.cliente_morada, o.cliente_localidade].filter(Boolean).join(", ")}</div></section>
        <section><h4>Viatura</h4><div>{[o.marca, o.modelo].filter(Boolean).join(" ")} · {o.matricula || "s/ matrícula"}</div>
          <div>{[o.cor, o.ano, o.combustivel].filter(Boolean).join(" · ")}</div>{o.chassi && <div>Chassi: {o.chassi}</div>}
          <div>Km entrada: {ou(o.km_entrada)} · Km saída: {ou(o.km_saida)}</div></section>
      </div>
      <h4>Avaria / pedido do cliente</h4><p>{ou(o.avaria)}</p>
      <h4>Diagnóstico</h4><p>{ou(o.diagnostico)}</p>
      <table class="tabela-doc">
        <thead><tr><th>Referência</th><th>Descrição</th><th class="num">Qtd.</th><th>Mecânico</th></tr></thead>
        <tbody>{(o.linhas ?? []).map((l: any) => <tr><td>{l.referencia ?? ""}</td><td>{l.descricao}</td><td class="num">{quantidade(l.quantidade ?? 0)}</td><td>{l.mecanico ?? ""}</td></tr>)}</tbody>
      </table>
      <p>Técnico: {ou(o.tecnico)} · Referência: {ou(o.referencia)} · Factura: {ou(o.documento)}</p>
      {o.observacoes && <p>Obs.: {o.observacoes}</p>}
      <div class="folha-os-assinaturas"><span>O cliente</span><span>A oficina</span></div>
      <footer>Documento interno sem valor fiscal · impresso em {data(hoje())}</footer>
    </div>
  );
}
