// The catalogue: the article list with its filters, the scanner, the bulk
// changes of a selection and the record dialog.
import { useEffect, useState } from "preact/hooks";
import { artigosApos, artigosCodigo, artigosListar, artigosObter } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { PAGINA_ARTIGOS, PRIMEIRA_PAGINA } from "../../chamadas/paginas";
import { useListaPorChave } from "../../estado/lista_por_chave";
import { tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, type Ordem, ordenarLinhas, Tabela } from "../../ui/tabela";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useAtrasado } from "../../util/atraso";
import { dinheiro, numero, quantidade } from "../../util/formatos";
import { obterMiniaturas } from "../../util/fotos";
import { bip, useLeitor } from "../../util/leitor";
import { ramoDe, resumoDoArtigo } from "../../util/ramos";
import { DialogoLote } from "./DialogosLote";
import { type AbrirFicha, FichaArtigo } from "./FichaArtigo";
import { refrescarArtigos } from "./refrescar";

type Estado = "activos" | "inactivos" | "todos";
export type LinhaArtigo = Record<string, any> & { id: number; descricao: string; referencia: string };

const stockOrdenavel = (a: LinhaArtigo) => (a.tipo === "S" ? null : a.composto ? null : Number(a.stock));

export default function Artigos({ consulta }: { consulta?: string }) {
  const tabelas = useTabelas().dados;
  const ramo = ramoDe(tabelas?.ramo);
  const podeCriar = tem("artigos.criar");
  const podeEditar = tem("artigos.editar");
  const [texto, setTexto] = useState("");
  const q = useAtrasado(texto.trim(), 300);
  const [familia, setFamilia] = useState<number | null>(null);
  const [estado, setEstado] = useState<Estado>("activos");
  const [seleccao, setSeleccao] = useState<Set<number>>(new Set());
  const [ordem, setOrdem] = useState<Ordem>(null);
  const [ficha, setFichaAberta] = useState<AbrirFicha | null>(null);
  const [vez, setVez] = useState(0);
  const setFicha = (a: AbrirFicha | null) => {
    setVez((v) => v + 1);
    setFichaAberta(a);
  };
  const [lote, setLote] = useState<string | null>(null);
  const [miniaturas, setMiniaturas] = useState<Record<number, string>>({});

  // Drawn from its first page; the rest comes by key behind it.
  const filtro = { q, familia_id: familia, inativos: estado !== "activos" };
  const lista = useListaPorChave<LinhaArtigo>(["artigos", "lista", q, familia, estado],
    (ultima) => (ultima ? artigosApos(filtro, ultima, PAGINA_ARTIGOS) : artigosListar({ ...filtro, limite: PRIMEIRA_PAGINA })),
    (ultima) => (ultima ? PAGINA_ARTIGOS : PRIMEIRA_PAGINA),
    (a) => estado !== "inactivos" || !a.ativo);
  const linhas = lista.linhas;
  useEffect(() => {
    if (linhas.some((a) => a.foto)) obterMiniaturas(linhas).then(setMiniaturas, () => {});
  }, [linhas]);

  // A record asked by the address: ?novo=<code> or ?id=<id>, removed once read.
  useEffect(() => {
    const p = new URLSearchParams(consulta ?? "");
    const novo = p.get("novo");
    const id = Number(p.get("id"));
    if (novo === null && !id) return;
    history.replaceState(null, "", "#/artigos");
    if (novo !== null && podeCriar) setFicha({ codigo: novo });
    else if (id && podeEditar) enviar(artigosObter(id)).then((a) => setFicha({ artigo: a }), toastErro);
  }, [consulta]);

  const abrirArtigo = (a: LinhaArtigo) => podeEditar && setFicha({ artigo: a });

  useLeitor(async ({ codigo }) => {
    try {
      const a = await enviar<LinhaArtigo | null>(artigosCodigo(codigo));
      bip(!!a);
      if (a) {
        if (!podeEditar) return mostrarToast(`${a.referencia} · ${a.descricao}`, "info");
        setFicha({ artigo: await enviar(artigosObter(a.id)) });
      } else if (podeCriar) {
        mostrarToast(`Nenhum artigo tem o código ${codigo}: ficha nova com ele.`, "info");
        setFicha({ codigo });
      } else mostrarToast(`Nenhum artigo com o código ${codigo}.`, "erro");
    } catch (e) {
      toastErro(e);
    }
  }, !ficha && !lote);

  const marcar = (id: number, sim: boolean) => {
    const s = new Set(seleccao);
    if (sim) s.add(id);
    else s.delete(id);
    setSeleccao(s);
  };
  const todos = linhas.length > 0 && linhas.every((a) => seleccao.has(a.id));
  const taxa = (a: LinhaArtigo) => Number(a.taxa_pct ?? 0);

  const colunas: Coluna<LinhaArtigo>[] = [
    ...(podeEditar
      ? [{
          id: "sel", titulo: "Seleccionar todos",
          cabecalho: <input type="checkbox" aria-label="Seleccionar todos" checked={todos} disabled={!lista.inteira}
            onChange={(e) => setSeleccao(new Set((e.target as HTMLInputElement).checked ? linhas.map((a) => a.id) : []))} />,
          celula: (a: LinhaArtigo) => <input type="checkbox" aria-label={`Seleccionar ${a.referencia}`} checked={seleccao.has(a.id)}
            onChange={(e) => marcar(a.id, (e.target as HTMLInputElement).checked)} />,
        }]
      : []),
    { id: "referencia", titulo: "Referência" },
    {
      id: "descricao", titulo: "Descrição",
      celula: (a) => {
        const resumo = resumoDoArtigo(ramo, a as { atributos?: unknown });
        return (
          <div class="artigo-celula">
            {miniaturas[a.id] && <img class="miniatura" src={miniaturas[a.id]} alt="" />}
            <div>
              <span>{a.descricao}</span>
              {a.composto ? <> <Distintivo tom="marca">Kit</Distintivo></> : null}
              {a.controla_lote ? <> <Distintivo>Lotes</Distintivo></> : null}
              {!a.ativo && <> <Distintivo tom="perigo">Inactivo</Distintivo></>}
              {resumo && <small class="nota bloco">{resumo}</small>}
              {a.codigo_barras && <small class="nota bloco">{a.codigo_barras}</small>}
            </div>
          </div>
        );
      },
    },
    { id: "familia", titulo: "Família" },
    { id: "taxa_pct", titulo: "IVA", num: true, valor: taxa, celula: (a) => `${numero(taxa(a), 2)}%` },
    { id: "custo_medio", titulo: "Custo médio", num: true, celula: (a) => dinheiro(a.custo_medio ?? 0) },
    { id: "preco1_iva", titulo: "PVP (c/ IVA)", num: true, celula: (a) => dinheiro(a.preco1_iva ?? 0) },
    {
      id: "stock", titulo: "Stock", num: true, valor: stockOrdenavel,
      celula: (a) =>
        a.tipo === "S" ? <Distintivo>Serviço</Distintivo>
          : a.composto ? <small class="nota">pelos componentes</small>
          : a.controla_stock ? <span class={Number(a.stock) <= Number(a.qtd_minima) ? "perigo" : ""}>{quantidade(Number(a.stock))} {a.unidade ?? ""}</span>
          : "\u2014",
    },
  ];

  const exportar = () => {
    const ordenadas = ordenarLinhas(linhas, colunas, ordem);
    exportar_excel("artigos.xlsx", [
      ["Referência", "Descrição", "Código de barras", "Família", "Tipo", "IVA %", "Custo médio", "PVP 1 (c/ IVA)", "Stock", "Estado"],
      ...ordenadas.map((a) => [
        a.referencia, a.descricao, a.codigo_barras ?? "", a.familia ?? "", a.tipo === "S" ? "Serviço" : "Produto", taxa(a),
        { kz: a.custo_medio ?? 0 }, { kz: a.preco1_iva ?? 0 },
        a.tipo === "S" || !a.controla_stock ? "" : Number(a.stock), a.ativo ? "Activo" : "Inactivo",
      ]),
    ], { titulo: "Artigos" });
  };

  const campos = ramo.campos.slice(0, 2).map((c) => c.rotulo.toLowerCase());
  const placeholder = ramo.campos.length
    ? `Pesquisar por descrição, referência, código ou ${campos.join(", ")}…`
    : "Pesquisar por descrição, referência ou código de barras…";
  const seleccionados = linhas.filter((a) => seleccao.has(a.id));

  return (
    <div class="ecra-artigos">
      <CabecalhoPagina titulo="Artigos" subtitulo="Produtos e serviços, preços e IVA" accoes={<>
        <Botao variante="secundario" disabled={!linhas.length || !lista.inteira} onClick={exportar}>Excel</Botao>
        <a class="btn btn-secundario btn-md" href="#/etiquetas">Etiquetas</a>
        {podeCriar && <Botao onClick={() => setFicha({})}>Novo artigo</Botao>}
      </>} />
      <div class="filtros">
        <input type="search" class="largo" value={texto} placeholder={placeholder} aria-label="Pesquisar"
          autoFocus onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        <select aria-label="Família" value={familia ?? ""} onChange={(e) => setFamilia(Number((e.target as HTMLSelectElement).value) || null)}>
          <option value="">Todas as famílias</option>
          {(tabelas?.familias ?? []).map((f: any) => <option value={f.id}>{f.descricao}</option>)}
        </select>
        <Segmentado valor={estado} rotulo="Estado" mudar={(v) => { setEstado(v); setSeleccao(new Set()); }}
          opcoes={[{ valor: "activos", rotulo: "Activos" }, { valor: "inactivos", rotulo: "Inactivos" }, { valor: "todos", rotulo: "Todos" }]} />
      </div>
      {podeEditar && seleccao.size > 0 && (
        <div class="barra-seleccao" role="toolbar" aria-label="Alterações em lote">
          <strong>{seleccao.size} seleccionado(s)</strong>
          <Botao tamanho="sm" variante="secundario" onClick={() => setLote("activar")}>Activar</Botao>
          <Botao tamanho="sm" variante="secundario" onClick={() => setLote("desactivar")}>Desactivar</Botao>
          <Botao tamanho="sm" variante="secundario" onClick={() => setLote("familia")}>Mudar de família</Botao>
          <Botao tamanho="sm" variante="secundario" onClick={() => setLote("preco")}>Ajustar preços</Botao>
          <Botao tamanho="sm" variante="secundario" onClick={() => setLote("tipo_inventario")}>Tipo de inventário</Botao>
          <Botao tamanho="sm" variante="fantasma" onClick={() => setSeleccao(new Set())}>Limpar a selecção</Botao>
        </div>
      )}
      {lista.chegou && !lista.inteira && !lista.erro && (
        <p class="nota" role="status">A carregar o resto da lista… {linhas.length} artigos até agora.</p>
      )}
      {lista.erro ? <p class="campo-msg erro" role="alert">{lista.erro.message}</p> : null}
      {lista.erro && !linhas.length ? null
        : !lista.chegou || (!linhas.length && !lista.inteira) ? <p class="a-carregar">A carregar…</p>
        : !linhas.length ? (
          estado === "inactivos" ? <EstadoVazio titulo="Sem artigos desactivados" />
            : <EstadoVazio titulo="Sem artigos" texto={q || familia ? "Nenhum artigo com esta pesquisa." : "Crie o primeiro artigo para começar a vender."} />
        ) : (
          <div class="rolo-tabela">
            <Tabela colunas={colunas} linhas={linhas} chave={(a) => a.id} ordem={ordem} mudarOrdem={setOrdem} longa paginada={lista.paginada}
              clicar={podeEditar ? abrirArtigo : undefined} classe={(a) => (a.ativo ? "" : "esbatida")} />
          </div>
        )}
      {ficha && <FichaArtigo key={vez} abrir={ficha} ramo={ramo} tabelas={tabelas} mudar={setFicha} fechar={() => setFicha(null)} />}
      {lote && (
        <DialogoLote accao={lote} artigos={seleccionados} familias={tabelas?.familias ?? []}
          fechar={() => setLote(null)} feito={() => { setLote(null); setSeleccao(new Set()); refrescarArtigos(); }} />
      )}
    </div>
  );
}
