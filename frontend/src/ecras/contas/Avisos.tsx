// Overdue reminders (/avisos): entities with overdue documents, the
// spreadsheet, and the printed letters (one page per entity).
import { useMemo, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { contasVencidos } from "../../chamadas/tesouraria";
import { useConsulta } from "../../estado/consultas";
import { useEmpresa } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { Campo, Segmentado } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { teclaNaLinha } from "../../ui/tabela";
import { useAtrasado } from "../../util/atraso";
import { data, dinheiro, hoje } from "../../util/formatos";
import { filtrarVencidos, totalVencido } from "./contas";

export default function Avisos() {
  const [tipo, setTipo] = useState<"C" | "F">("C");
  const [de, setDe] = useState("");
  const [ate, setAte] = useState("");
  const [texto, setTexto] = useState("");
  const ta = useAtrasado(texto, 200);
  const [escolhida, setEscolhida] = useState<number | null>(null);
  const [cartas, setCartas] = useState<any[]>([]);
  const [aImprimir, imprimir] = useImprimir();
  const r = useConsulta<any>(["contas", "vencidos", tipo, de, ate], () => enviar(contasVencidos(tipo, de, ate)));
  const ents = useMemo(() => filtrarVencidos<any>(r.dados?.entidades ?? [], ta), [r.dados, ta]);
  const e = ents.find((x) => x.entidade_id === escolhida) ?? null;
  const lista = useListaLonga(ents, (x) => x.entidade_id);
  const imprimirCartas = (lista: any[]) => (setCartas(lista), imprimir());
  const excel = () => exportar_excel(`Aviso_vencimento_${hoje()}.xlsx`, [
    ["Entidade", "NIF", "Documento", "Emissão", "Vencimento", "Dias de atraso", "Total", "Pendente"],
    ...ents.flatMap((x) => (x.documentos ?? []).map((d: any) => [x.nome, x.nif, d.numero_doc, { data: d.data_emissao }, { data: d.vencimento },
      Number(d.dias_atraso) || 0, { kz: Number(d.total) || 0 }, { kz: Number(d.valor_pendente) || 0 }])),
  ], { titulo: "Aviso de vencimento" });

  return (
    <section class="ecra avisos">
      <CabecalhoPagina titulo="Aviso de Vencimento" subtitulo={tipo === "F" ? "Facturas de fornecedores vencidas" : "Clientes com documentos vencidos e por pagar"}
        accoes={<>
          <Botao variante="secundario" disabled={!ents.length} onClick={excel}>Exportar</Botao>
          <Botao disabled={!ents.length} onClick={() => imprimirCartas(ents)}>Imprimir avisos ({ents.length})</Botao>
        </>} />
      <div class="filtros">
        <Segmentado valor={tipo} mudar={(v) => (setTipo(v), setEscolhida(null))} rotulo="Lado"
          opcoes={[{ valor: "C", rotulo: "Clientes" }, { valor: "F", rotulo: "Fornecedores" }]} />
        <Campo rotulo="Vencidos de" id="av-de"><CampoData id="av-de" value={de} max={hoje()} onChange={(x) => setDe(x.target.value)} /></Campo>
        <Campo rotulo="até" id="av-ate"><CampoData id="av-ate" value={ate} max={hoje()} onChange={(x) => setAte(x.target.value)} /></Campo>
        <input type="search" autoFocus aria-label="Pesquisar entidade" placeholder="Pesquisar entidade…" value={texto} onInput={(x) => setTexto((x.target as HTMLInputElement).value)} />
        <strong style={{ marginLeft: "auto", alignSelf: "center" }}>Total vencido: {dinheiro(totalVencido(ents))}</strong>
      </div>
      <div class="grelha-2">
        <Cartao>
          {r.dados && !ents.length ? <EstadoVazio titulo="Sem documentos vencidos" /> : (
            <table class="tabela" aria-label="Entidades com documentos vencidos">
              <thead><tr><th>Entidade</th><th class="num">Docs</th><th class="num">Valor vencido</th></tr></thead>
              {lista.corpo(3, lista.desenhar((x, i) => (
                  <tr class={`clicavel ${x.entidade_id === escolhida ? "seleccionada" : ""}`} onClick={() => setEscolhida(x.entidade_id)}
                    tabIndex={0} onKeyDown={(e) => teclaNaLinha(e, () => setEscolhida(x.entidade_id), lista.mover(i))}>
                    <td>{x.nome}<br /><small class="nota">NIF {x.nif}</small></td>
                    <td class="num">{(x.documentos ?? []).length}</td><td class="num">{dinheiro(x.total)}</td>
                  </tr>
                )))}
            </table>
          )}
        </Cartao>
        <Cartao>
          {!e ? <p class="nota">Seleccione uma entidade para ver os documentos e imprimir o aviso.</p> : (
            <>
              <div class="campo-linha" style={{ justifyContent: "space-between" }}>
                <div><h2>{e.nome}</h2><p class="nota">{[e.telefone, e.email].filter(Boolean).join(" · ") || "sem contactos"}</p></div>
                <Botao variante="secundario" onClick={() => imprimirCartas([e])}>Imprimir aviso</Botao>
              </div>
              <table class="tabela" aria-label="Documentos vencidos">
                <thead><tr><th>Documento</th><th>Vencimento</th><th class="num">Total</th><th class="num">Pendente</th></tr></thead>
                <tbody>
                  {(e.documentos ?? []).map((d: any) => (
                    <tr><td>{d.numero_doc}<br /><small class="nota">{d.tipo_desc} · {data(d.data_emissao)}</small></td>
                      <td>{data(d.vencimento)} <Distintivo tom="perigo">{d.dias_atraso} d</Distintivo></td>
                      <td class="num">{dinheiro(d.total)}</td><td class="num">{dinheiro(d.valor_pendente)}</td></tr>
                  ))}
                </tbody>
              </table>
            </>
          )}
        </Cartao>
      </div>
      {aImprimir && <Cartas entidades={cartas} />}
    </section>
  );
}

function Cartas({ entidades }: { entidades: any[] }) {
  const empresa = useEmpresa().dados;
  const bancos: any[] = (empresa?.bancos ?? []).filter((b: any) => b?.banco || b?.iban);
  return (
    <AreaImpressao>
      {entidades.map((x) => (
        <div class="pagina-relatorio carta-aviso quebra-pagina">
          <CabecalhoRelatorio empresa={empresa} titulo="Aviso de Vencimento" numero={data(hoje())} />
          <address class="carta-destinatario">
            <strong>{x.nome}</strong><br />NIF {x.nif}
            {x.endereco && <><br />{x.endereco}</>}{x.localidade && <><br />{x.localidade}</>}
          </address>
          <p>Exmos. Senhores,</p>
          <p>Verificámos que os documentos abaixo se encontram vencidos e por liquidar, no total de {dinheiro(x.total)}. Agradecemos que regularizem a situação com a maior brevidade ou que nos contactem caso o pagamento já tenha sido efectuado.</p>
          <table class="tabela-impressa">
            <thead><tr><th>Documento</th><th>Emissão</th><th>Vencimento</th><th class="num">Dias</th><th class="num">Total</th><th class="num">Em dívida</th></tr></thead>
            <tbody>{(x.documentos ?? []).map((d: any) => <tr><td>{d.numero_doc}</td><td>{data(d.data_emissao)}</td><td>{data(d.vencimento)}</td>
              <td class="num">{d.dias_atraso}</td><td class="num">{dinheiro(d.total)}</td><td class="num">{dinheiro(d.valor_pendente)}</td></tr>)}</tbody>
            <tfoot><tr><th colSpan={5}>Total em dívida</th><th class="num">{dinheiro(x.total)}</th></tr></tfoot>
          </table>
          {bancos.length > 0 && <p>Coordenadas bancárias: {bancos.map((b) => `${b.banco} — IBAN ${b.iban}`).join(" · ")}</p>}
          <p>Com os melhores cumprimentos,</p>
          <div class="assinaturas"><span>{empresa?.nome}</span></div>
        </div>
      ))}
    </AreaImpressao>
  );
}
