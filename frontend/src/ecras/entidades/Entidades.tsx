// Customers (/clientes) and suppliers (/fornecedores): one screen in two modes,
// the list with its balances, batch activation, the spreadsheet and the
// printed list, and the record dialog.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { entidadesLote, entidadesObter, entidadesPagina } from "../../chamadas/entidades";
import { enviar } from "../../chamadas/chamada";
import { PAGINA_ENTIDADES, PRIMEIRA_PAGINA } from "../../chamadas/paginas";
import { invalidar } from "../../estado/consultas";
import { useListaPorChave } from "../../estado/lista_por_chave";
import { navegar } from "../../shell/navegacao";
import { rotuloProgresso, useImpressaoEmFatias } from "../../impressao/em_fatias";
import { useEmpresa } from "../../estado/tabelas";
import { Botao, useOcupado } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { useExcelEmFatias } from "../../ui/excel_em_fatias";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useAtrasado } from "../../util/atraso";
import { dinheiro } from "../../util/formatos";
import { contacto, textoLote, textoVazio, tituloTipo } from "./ficha";
import { FichaEntidade, novaEntidade } from "./FichaEntidade";
import { listaImpressa } from "./Impressos";

type Filtro = "activos" | "inactivos" | "todos";
const CONSUMIDOR_FINAL = 1;
/** How long typing must pause before the search is sent (ms). */
const PAUSA_PESQUISA = 150;

export default function Entidades({ params, consulta }: { params: Record<string, string>; consulta?: string }) {
  const tipo = params.tipo === "F" ? "F" : "C";
  const titulo = tituloTipo(tipo);
  const [q, setQ] = useState("");
  const qa = useAtrasado(q, PAUSA_PESQUISA);
  const [filtro, setFiltro] = useState<Filtro>("activos");
  const [sel, setSel] = useState<Set<number>>(new Set());
  const [aberta, setAberta] = useState<any>(null);
  const [ocupado, correr] = useOcupado();
  // Thousands of customers: the printed list is built a slice at a time.
  const impressao = useImpressaoEmFatias(4000);
  const folhaExcel = useExcelEmFatias();
  const empresa = useEmpresa().dados;
  const ordem = useRef<any[]>([]);
  // Every record, page after page by key, drawn from the first page: the print, the spreadsheet and
  // "select all" are of all of them, and wait for the last page. The rows on view stay until the next
  // search's first page comes.
  const inativos = filtro !== "activos";
  const lista = useListaPorChave<any>(["entidades", tipo, qa, inativos],
    (ultima) => entidadesPagina(tipo, qa, inativos, ultima ? PAGINA_ENTIDADES : PRIMEIRA_PAGINA, ultima),
    (ultima) => (ultima ? PAGINA_ENTIDADES : PRIMEIRA_PAGINA));
  // "Inactive" and "all" share one list: the inactive ones are picked here.
  const linhas = useMemo(() => (filtro !== "inactivos" ? lista.linhas : lista.linhas.filter((l) => !Number(l.ativo))),
    [lista.linhas, filtro]);
  const inteira = lista.inteira;
  const aEspera = q !== qa || lista.anteriores || lista.aCarregar || !inteira;

  // ?id=N opens that record once and leaves the address.
  const pedido = new URLSearchParams(consulta ?? "").get("id");
  useEffect(() => {
    const id = Number(pedido);
    if (!pedido) return;
    navegar(tipo === "F" ? "/fornecedores" : "/clientes", true);
    if (id && id !== CONSUMIDOR_FINAL) enviar(entidadesObter(id)).then(setAberta).catch(toastErro);
  }, [pedido]);

  const mudarFiltro = (v: Filtro) => (setFiltro(v), setSel(new Set()));
  const seleccionaveis = linhas.filter((l) => l.id !== CONSUMIDOR_FINAL);
  const todos = seleccionaveis.length > 0 && seleccionaveis.every((l) => sel.has(l.id));
  // A row drawn earlier keeps this function: it reads the selection at the click, not at the drawing.
  const alternar = (id: number) => setSel((s) => {
    const n = new Set(s);
    n.has(id) ? n.delete(id) : n.add(id);
    return n;
  });
  const lote = (accao: "activar" | "desactivar") => correr(async () => {
    const r = await enviar(entidadesLote([...sel], accao));
    mostrarToast(textoLote(Number(r?.alterados) || 0, accao));
    setSel(new Set());
    invalidar(["entidades"]);
  });
  const abrir = async (l: any) => {
    if (l.id === CONSUMIDOR_FINAL) return;
    try {
      setAberta(await enviar(entidadesObter(l.id)));
    } catch (e) {
      toastErro(e);
    }
  };
  const excel = () =>
    folhaExcel.exportar(`${titulo.toLowerCase()}.xlsx`, [
      ["Nome", "NIF", "Telefone", "Email", "Endereço", "Localidade", "Província", "Saldo em dívida"],
      ...ordem.current.map((l) => [l.nome, l.nif, l.telefone ?? "", l.email ?? "", l.endereco ?? "", l.localidade ?? "", l.provincia ?? "", { kz: Number(l.saldo) || 0 }]),
    ], { titulo });

  const colunas: Coluna<any>[] = [
    {
      id: "sel", titulo: "",
      cabecalho: <input type="checkbox" aria-label="Seleccionar todos" checked={todos} disabled={!inteira}
        onChange={() => setSel(todos ? new Set() : new Set(seleccionaveis.map((l) => l.id)))} />,
      celula: (l) => l.id === CONSUMIDOR_FINAL ? null : (
        <input type="checkbox" aria-label={`Seleccionar ${l.nome}`} checked={sel.has(l.id)}
          onClick={(e) => e.stopPropagation()} onChange={() => alternar(l.id)} />
      ),
    },
    { id: "nome", titulo: "Nome", celula: (l) => <>{l.nome} {l.id === CONSUMIDOR_FINAL && <Distintivo>Sistema</Distintivo>} {!Number(l.ativo) && <Distintivo tom="perigo">Inactivo</Distintivo>}</> },
    { id: "nif", titulo: "NIF" },
    { id: "contacto", titulo: "Contacto", valor: contacto },
    { id: "localidade", titulo: "Localidade" },
    { id: "saldo", titulo: "Saldo em dívida", num: true, valor: (l) => Number(l.saldo) || 0,
      celula: (l) => Number(l.saldo) > 0 ? <span class="texto-destaque">{dinheiro(l.saldo)}</span> : "—" },
  ];

  return (
    // `data-pesquisa` names the search whose rows are drawn once `aria-busy` is "false".
    <section class="ecra entidades" data-pesquisa={qa} aria-busy={aEspera ? "true" : "false"}>
      <CabecalhoPagina titulo={titulo} subtitulo={tipo === "F" ? "Fichas de fornecedores" : "Fichas de clientes e conta corrente"}
        accoes={<>
          <Botao variante="secundario" disabled={!linhas.length || !inteira} ocupado={folhaExcel.progresso !== null} onClick={excel}>
            {rotuloProgresso("Excel", folhaExcel.progresso)}
          </Botao>
          <Botao variante="secundario" disabled={!linhas.length || !inteira} ocupado={impressao.progresso !== null}
            onClick={() => impressao.imprimir(listaImpressa(tipo, ordem.current, empresa)).catch(toastErro)}>
            {rotuloProgresso("Imprimir", impressao.progresso)}
          </Botao>
          {tipo === "C" && <Botao variante="secundario" onClick={() => navegar("/recibos/novo")}>Emitir recibo</Botao>}
          <Botao onClick={() => setAberta(novaEntidade(tipo))}>{tipo === "F" ? "Novo fornecedor" : "Novo cliente"}</Botao>
        </>} />
      <div class="filtros">
        <input type="search" autoFocus aria-label="Pesquisar" placeholder="Pesquisar por nome, NIF, telefone ou email…" value={q}
          onInput={(e) => setQ((e.target as HTMLInputElement).value)} style={{ flex: 1, minWidth: "14rem" }} />
        <Segmentado valor={filtro} mudar={mudarFiltro} rotulo="Estado"
          opcoes={[{ valor: "activos", rotulo: "Activos" }, { valor: "inactivos", rotulo: "Inactivos" }, { valor: "todos", rotulo: "Todos" }]} />
      </div>
      {sel.size > 0 && (
        <div class="barra-seleccao" role="region" aria-label="Selecção">
          <span>{sel.size} seleccionado(s)</span>
          <Botao tamanho="sm" variante="secundario" ocupado={ocupado} onClick={() => lote("activar")}>Reactivar</Botao>
          <Botao tamanho="sm" variante="perigo" ocupado={ocupado} onClick={() => lote("desactivar")}>Desactivar</Botao>
          <Botao tamanho="sm" variante="fantasma" onClick={() => setSel(new Set())}>Limpar a selecção</Botao>
        </div>
      )}
      {lista.chegou && !inteira && !lista.erro && (
        <p class="nota" role="status">A carregar o resto da lista… {linhas.length} até agora.</p>
      )}
      {lista.erro && <p class="campo-msg erro" role="alert">{lista.erro.message}</p>}
      {inteira && !linhas.length ? <EstadoVazio titulo={textoVazio(tipo, filtro)} /> : (
        <div class="lista-rolavel">
          <Tabela colunas={colunas} linhas={linhas} chave={(l) => l.id} ordenadas={(v) => (ordem.current = v)} longa
            paginada={lista.paginada}
            clicar={abrir} estadoDaLinha={(l) => sel.has(l.id)}
            classe={(l) => [l.id !== CONSUMIDOR_FINAL ? "clicavel" : "", !Number(l.ativo) ? "esbatida" : ""].join(" ")} />
        </div>
      )}
      {aberta && <FichaEntidade key={aberta.id ?? `novo-${aberta.vez ?? 0}`} inicial={aberta} tipo={tipo} fechar={() => setAberta(null)}
        novo={() => setAberta({ ...novaEntidade(tipo), vez: (aberta.vez ?? 0) + 1 })} />}
    </section>
  );
}
