// Stock per batch with expiry warnings.
import { useMemo, useState } from "preact/hooks";
import { lotesListar } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { sessao } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { CabecalhoPagina, CartaoNumero, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { data, dataHora, dinheiro, hoje, quantidade } from "../../util/formatos";
import { estadoLote, filtrarLotes, type LinhaLote, resumoLotes, seloValidade } from "./stock";

type Lote = LinhaLote & Record<string, any> & { id: number };
type Vista = "todos" | "aviso" | "expirado";
const ROTULOS: Record<Vista, string> = { todos: "Todos", aviso: "A expirar", expirado: "Expirados" };

export default function Lotes() {
  const tabelas = useTabelas().dados;
  const [texto, setTexto] = useState("");
  const [armazem, setArmazem] = useState<number | null>(null);
  const [vista, setVista] = useState<Vista>("todos");
  const [comStock, setComStock] = useState(true);
  const [imprimir, pedirImpressao] = useImprimir();
  const lista = useConsulta<Lote[]>(["lotes", armazem, comStock], () => enviar(lotesListar(armazem, comStock)));
  const resumo = resumoLotes(lista.dados ?? []);
  const linhas = useMemo(() => {
    const t = texto.trim().toLowerCase();
    const porTexto = (lista.dados ?? []).filter((l) =>
      !t || [l.descricao, l.referencia, l.lote].some((v) => String(v ?? "").toLowerCase().includes(t)));
    return filtrarLotes(porTexto, vista);
  }, [lista.dados, texto, vista]);
  const colunas: Coluna<Lote>[] = [
    { id: "descricao", titulo: "Artigo", celula: (l) => <>{l.descricao}<small class="nota bloco">{l.referencia}</small></> },
    { id: "lote", titulo: "Lote" },
    { id: "armazem", titulo: "Armazém" },
    {
      id: "validade", titulo: "Validade",
      celula: (l) => {
        if (!l.validade) return "\u2014";
        const selo = seloValidade(l.dias_validade, l.aviso_validade_dias);
        const tom = estadoLote(l.dias_validade, l.aviso_validade_dias) === "expirado" ? "perigo" : "destaque";
        return <>{data(l.validade)} {selo && <Distintivo tom={tom}>{selo}</Distintivo>}</>;
      },
    },
    { id: "quantidade", titulo: "Quantidade", num: true, celula: (l) => quantidade(l.quantidade) },
    { id: "custo", titulo: "Custo", num: true, celula: (l) => dinheiro(l.custo ?? 0) },
    { id: "ultima_entrada", titulo: "Última entrada", celula: (l) => dataHora(l.ultima_entrada) },
    { id: "ultima_saida", titulo: "Última saída", celula: (l) => dataHora(l.ultima_saida) },
  ];
  const tabela = <Tabela colunas={colunas} linhas={linhas} chave={(l) => l.id} classe={(l) => (l.quantidade <= 0 ? "esbatida" : "")} />;
  return (
    <div>
      <CabecalhoPagina titulo="Lotes de Artigo" subtitulo="Existências por lote e controlo de datas de validade"
        accoes={<Botao variante="secundario" disabled={!linhas.length} onClick={pedirImpressao}>Imprimir</Botao>} />
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Lotes com stock" valor={resumo.comStock} />
        <CartaoNumero rotulo="A expirar (aviso do artigo)" valor={resumo.aExpirar} tom="destaque" />
        <CartaoNumero rotulo="Expirados com stock" valor={resumo.expirados} tom="perigo" />
        <CartaoNumero rotulo="Valor em lotes (custo)" valor={dinheiro(resumo.valor)} />
      </div>
      <div class="filtros">
        <input type="search" autoFocus placeholder="Artigo, referência ou lote…" aria-label="Pesquisar lote" value={texto}
          onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        <select aria-label="Armazém" value={armazem ?? ""} onChange={(e) => setArmazem(Number((e.target as HTMLSelectElement).value) || null)}>
          <option value="">Todos os armazéns</option>
          {(tabelas?.armazens ?? []).map((a: any) => <option value={a.id}>{a.nome}</option>)}
        </select>
        <Segmentado valor={vista} mudar={setVista} rotulo="Validade"
          opcoes={(Object.keys(ROTULOS) as Vista[]).map((v) => ({ valor: v, rotulo: ROTULOS[v] }))} />
        <label class="marcar"><input type="checkbox" checked={comStock} onChange={(e) => setComStock((e.target as HTMLInputElement).checked)} /> Só com stock</label>
      </div>
      {lista.erro ? <p class="campo-msg erro" role="alert">{lista.erro.message}</p>
        : !lista.dados ? <p class="a-carregar">A carregar…</p>
        : !linhas.length ? <EstadoVazio titulo="Sem lotes" texto="Os lotes são criados nas entradas de artigos com controlo de lotes (compras, documentos de stock e inventário)." />
        : <div class="rolo-tabela">{tabela}</div>}
      {imprimir && (
        <AreaImpressao>
          <h1>Lotes de artigo</h1>
          <p>{ROTULOS[vista]} · emitido por {sessao.value?.nome} em {data(hoje())}</p>
          {tabela}
        </AreaImpressao>
      )}
    </div>
  );
}
