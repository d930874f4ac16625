// The stock map: stock per warehouse valued at average cost, and each article's movement statement.
import { useState } from "preact/hooks";
import { type FiltroStock, stockApos, stockMovimentos, stockPrimeiraPagina } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { PAGINA_STOCK } from "../../chamadas/paginas";
import { useConsulta } from "../../estado/consultas";
import { useListaPaginada } from "../../estado/paginadas";
import { useTabelas } from "../../estado/tabelas";
import { Botao } from "../../ui/botao";
import { Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { useAtrasado } from "../../util/atraso";
import { contagem, dataHora, dinheiro, quantidade } from "../../util/formatos";

type Linha = Record<string, any> & { id: number; descricao: string; quantidade: number; reservado?: number; encomendado?: number };
/** The first page: its rows, and over the whole filter the count, the stock's value and the rows reserved or on order. */
type PrimeiraPagina = { linhas: Linha[]; quantos: number; valor_custo: number; com_reserva: number; com_encomenda: number };
// A row's cells read nothing but the row and the columns: a keystroke in the search draws no row again.
const soALinha = () => null;

function Movimentos({ artigo, armazem, fechar }: { artigo: Linha; armazem: number; fechar: () => void }) {
  const m = useConsulta<any[]>(["stock", "movimentos", artigo.id, armazem], () => enviar(stockMovimentos(artigo.id, armazem)));
  const colunas: Coluna<any>[] = [
    { id: "data_hora", titulo: "Data", celula: (l) => dataHora(l.data_hora) },
    { id: "numero_doc", titulo: "Documento", celula: (l) => l.numero_doc ?? <Distintivo>{l.descricao ?? l.tipo ?? "\u2014"}</Distintivo> },
    { id: "armazem", titulo: "Armazém" },
    { id: "entrada", titulo: "Entrada", num: true, valor: (l) => (l.quantidade > 0 ? l.quantidade : null),
      celula: (l) => (l.quantidade > 0 ? <span class="ok">{quantidade(l.quantidade)}</span> : "") },
    { id: "saida", titulo: "Saída", num: true, valor: (l) => (l.quantidade < 0 ? -l.quantidade : null),
      celula: (l) => (l.quantidade < 0 ? <span class="perigo">{quantidade(-l.quantidade)}</span> : "") },
    { id: "saldo", titulo: "Saldo", num: true, celula: (l) => quantidade(Number(l.saldo ?? 0)) },
    { id: "custo", titulo: "Custo médio", num: true, celula: (l) => dinheiro(Number(l.custo ?? 0)) },
  ];
  return (
    <Dialogo titulo={`Extracto de movimentos — ${artigo.descricao}`} fechar={fechar} largura={900}>
      {!m.dados ? <p class="a-carregar">A carregar…</p>
        : !m.dados.length ? <p class="nota">Sem movimentos.</p>
        : <div class="rolo-tabela"><Tabela colunas={colunas} linhas={m.dados} chave={(l) => l.id} /></div>}
    </Dialogo>
  );
}

export default function Stock() {
  const tabelas = useTabelas().dados;
  const [texto, setTexto] = useState("");
  const q = useAtrasado(texto.trim(), 300);
  const [armazem, setArmazem] = useState(1);
  const [abaixo, setAbaixo] = useState(false);
  const [aberto, setAberto] = useState<Linha | null>(null);
  // The first page with the whole filter's count and value; the next pages as the table reaches their end.
  const lista = useListaPaginada<FiltroStock, PrimeiraPagina>(["stock", "mapa"],
    { armazem_id: armazem, q, abaixo_minimo: abaixo }, stockPrimeiraPagina, stockApos, PAGINA_STOCK);
  const linhas = lista.linhas;
  // The reserved, available and ordered columns show when some row of the whole list has them.
  const reservas = (lista.pagina?.com_reserva ?? 0) > 0;
  const encomendas = (lista.pagina?.com_encomenda ?? 0) > 0;
  const quant = (v: number, l: Linha) => `${quantidade(Number(v ?? 0))} ${l.unidade ?? ""}`;
  const colunas: Coluna<Linha>[] = [
    { id: "descricao", titulo: "Artigo", celula: (l) => <>{l.descricao}<small class="nota bloco">{l.referencia}</small></> },
    { id: "quantidade", titulo: "Existência", num: true,
      celula: (l) => <span class={l.quantidade <= Number(l.qtd_minima) ? "perigo" : ""}>{quant(l.quantidade, l)}</span> },
    ...(reservas ? [
      { id: "reservado", titulo: "Reservado", num: true, celula: (l: Linha) => (l.reservado ? quantidade(l.reservado) : "\u2014") },
      { id: "disponivel", titulo: "Disponível", num: true, celula: (l: Linha) => <span class={l.disponivel < 0 ? "perigo" : ""}>{quantidade(l.disponivel)}</span> },
    ] : []),
    ...(encomendas ? [{ id: "encomendado", titulo: "Encomendado", num: true, celula: (l: Linha) => (l.encomendado ? quantidade(l.encomendado) : "\u2014") }] : []),
    { id: "qtd_minima", titulo: "Mínimo", num: true, celula: (l) => quantidade(Number(l.qtd_minima ?? 0)) },
    { id: "custo_medio", titulo: "Custo médio", num: true, celula: (l) => dinheiro(l.custo_medio ?? 0) },
    { id: "valor_custo", titulo: "Valor", num: true, celula: (l) => dinheiro(l.valor_custo ?? 0) },
    { id: "ultima_entrada", titulo: "Última entrada", celula: (l) => dataHora(l.ultima_entrada) },
    { id: "ultima_saida", titulo: "Última saída", celula: (l) => dataHora(l.ultima_saida) },
    { id: "mov", titulo: "", cabecalho: "", celula: (l) => <Botao tamanho="sm" variante="secundario" onClick={() => setAberto(l)}>Movimentos</Botao> },
  ];
  return (
    <div>
      <CabecalhoPagina titulo="Stock" subtitulo="Existências por armazém, valorizadas ao custo médio" accoes={<>
        <a class="btn btn-secundario btn-md" href="#/documentos/novo/ES">Entrada</a>
        <a class="btn btn-secundario btn-md" href="#/documentos/novo/SS">Saída</a>
        <a class="btn btn-secundario btn-md" href="#/documentos/novo/TS">Transferência</a>
      </>} />
      <div class="filtros">
        <input type="search" class="largo" autoFocus placeholder="Pesquisar artigo…" aria-label="Pesquisar artigo" value={texto}
          onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        <select aria-label="Armazém" value={armazem} onChange={(e) => setArmazem(Number((e.target as HTMLSelectElement).value))}>
          {(tabelas?.armazens ?? [{ id: 1, nome: "Armazém 1" }]).map((a: any) => <option value={a.id}>{a.nome}</option>)}
        </select>
        <label class="marcar"><input type="checkbox" checked={abaixo} onChange={(e) => setAbaixo((e.target as HTMLInputElement).checked)} /> Só abaixo do mínimo</label>
      </div>
      {lista.erro ? <p class="campo-msg erro" role="alert">{lista.erro.message}</p>
        : !lista.pagina ? <p class="a-carregar">A carregar…</p>
        : !linhas.length ? <EstadoVazio titulo="Sem artigos" />
        : <div class="rolo-tabela"><Tabela colunas={colunas} linhas={linhas} chave={(l) => l.id} longa
            paginada={lista.paginada} estadoDaLinha={soALinha} /></div>}
      {lista.pagina && lista.pagina.quantos > 0 && (
        <p class="rodape-lista"><span>{contagem(lista.pagina.quantos, "artigo")}</span> · <strong>Valor do stock: {dinheiro(lista.pagina.valor_custo)}</strong></p>
      )}
      {aberto && <Movimentos artigo={aberto} armazem={armazem} fechar={() => setAberto(null)} />}
    </div>
  );
}
