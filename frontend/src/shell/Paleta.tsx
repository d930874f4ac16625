// The command palette: go to a screen, find documents, customers and articles,
// ask the assistant and run actions.
import { useEffect, useRef, useState } from "preact/hooks";
import { obterConsulta } from "../estado/consultas";
import { pode, sessao, tem } from "../estado/sessao";
import { setDensidade, setTema, densidade, temaEfectivo } from "../estado/tema";
import { chamar } from "../transporte/chamar";
import { useFocoNoPrimeiroCampo } from "../ui/foco";
import { data, dinheiro, quantidade } from "../util/formatos";
import { PAINEL, pontuar, rotaVisivel, todasAsEntradas } from "./menu";
import { navegar } from "./navegacao";

type Item = { grupo: string; titulo: string; detalhe?: string; direita?: string; fazer: () => void };
// An item as the highlight knows it, so that it stays on the same item when the list changes under it.
const chaveDe = (it: Item) => [it.grupo, it.titulo, it.detalhe ?? "", it.direita ?? ""].join("\u0000");

type Resultados = { q: string; docs: any[]; arts: any[]; ents: any[]; resposta: any | null };
const semResultados = (q: string): Resultados => ({ q, docs: [], arts: [], ents: [], resposta: null });

const procurar = <T,>(chave: string, texto: string, f: () => Promise<T>) => obterConsulta([chave, texto], f, 30_000);

export default function Paleta(props: { fechar: () => void; favoritos: string[]; recentes: string[]; accao: (a: string) => void }) {
  const [texto, setTexto] = useState("");
  const [atrasado, setAtrasado] = useState("");
  // The searches' answers with the text they answer: shown only while that is the text typed.
  const [resultados, setResultados] = useState<Resultados>(semResultados(""));
  // The text last searched: an answer to any other (an earlier search that answers late) is dropped.
  const procurado = useRef("");
  // The highlighted item, by its key: the first one after each change of the text, then
  // the one chosen with the arrows or the mouse. Answers that arrive later (documents,
  // articles, the assistant's answer on top) do not move it to another item.
  const fixo = useRef<string | null>(null);
  const [, redesenhar] = useState(0);
  const destacar = (it: Item | undefined) => {
    fixo.current = it ? chaveDe(it) : null;
    redesenhar((n) => n + 1);
  };
  const escrever = (t: string) => {
    fixo.current = null;
    setTexto(t);
  };
  const lista = useRef<HTMLDivElement>(null);
  // Shown after the page has loaded, the field is not focused by `autofocus`.
  const caixa = useFocoNoPrimeiroCampo<HTMLDivElement>();
  const relatorios = tem("relatorios.ver");

  useEffect(() => {
    const t = setTimeout(() => setAtrasado(texto.trim()), 200);
    return () => clearTimeout(t);
  }, [texto]);

  useEffect(() => {
    const q = atrasado;
    procurado.current = q;
    if (q.length < 2) return;
    const vazio = () => null;
    Promise.all([
      procurar("pal-doc", q, () => chamar("documentos.listar", { q, limite: 6 })).catch(vazio),
      procurar("pal-art", q, () => chamar("artigos.listar", { q, limite: 6 })).catch(vazio),
      tem("clientes") || tem("fornecedores") ? procurar("pal-ent", q, () => chamar("entidades.listar", { q })).catch(vazio) : null,
      relatorios && q.length >= 3 ? procurar("pal-int", q, () => chamar("inteligencia.perguntar", { texto: q })).catch(vazio) : null,
    ]).then(([d, a, e, r]: any[]) => {
      if (procurado.current !== q) return;
      const linhas = (v: any) => (Array.isArray(v) ? v : v?.linhas ?? v?.documentos ?? v?.artigos ?? v?.entidades ?? []);
      setResultados({ q, docs: linhas(d), arts: linhas(a), ents: linhas(e), resposta: r });
    });
  }, [atrasado]);

  const ir = (rota: string) => () => {
    props.fechar();
    navegar(rota);
  };
  const accoes: Item[] = [
    { grupo: "Acções", titulo: "Abrir o POS", fazer: ir("/pos") },
    temaEfectivo.value === "escuro"
      ? { grupo: "Acções", titulo: "Mudar para o tema claro", fazer: () => setTema("claro") }
      : { grupo: "Acções", titulo: "Mudar para o tema escuro", fazer: () => setTema("escuro") },
    densidade.value === "compacta"
      ? { grupo: "Acções", titulo: "Tabelas confortáveis (linhas mais altas)", fazer: () => setDensidade("confortavel") }
      : { grupo: "Acções", titulo: "Tabelas compactas (mais linhas no ecrã)", fazer: () => setDensidade("compacta") },
    { grupo: "Acções", titulo: "Alterar a minha senha", fazer: () => (props.fechar(), props.accao("senha")) },
    { grupo: "Acções", titulo: "Bloquear a sessão", fazer: () => (props.fechar(), props.accao("bloquear")) },
    { grupo: "Acções", titulo: "Terminar sessão", fazer: () => (props.fechar(), props.accao("sair")) },
  ];
  const rotulo = (r: string) => (r === "/" ? "Painel" : todasAsEntradas().find((e) => e.rota === r)?.rotulo ?? r);

  let itens: Item[] = [];
  const q = texto.trim();
  if (!q) {
    itens.push(...props.favoritos.map((r) => ({ grupo: "Favoritos", titulo: rotulo(r), fazer: ir(r) })));
    itens.push(
      ...props.recentes.filter((r) => !props.favoritos.includes(r) && rotaVisivel(sessao.value, r)).slice(0, 5)
        .map((r) => ({ grupo: "Abertos recentemente", titulo: rotulo(r), fazer: ir(r) })),
    );
    if (relatorios)
      ["Quanto vendi ontem?", "Quem me deve mais?", "O que vai esgotar?"].forEach((p, i) =>
        itens.push({ grupo: "Pergunte ao Mercalo", titulo: p, detalhe: i === 0 ? "Responde com os dados deste computador; nada sai para fora" : undefined, fazer: () => escrever(p) }),
      );
    itens.push(...accoes.slice(0, 3));
  } else {
    // What the searches answered for the text typed now; while its answers are on their way, nothing
    // (an earlier text's answers never stand in for them).
    const achados = resultados.q === q ? resultados : semResultados(q);
    const r = achados.resposta;
    if (r)
      itens.push({ grupo: "Resposta", titulo: r.entendi ?? q, detalhe: Array.isArray(r.resposta) ? r.resposta.map((x: any) => (typeof x === "string" ? x : x.texto ?? "")).join("") : r.nota, fazer: r.ligacao ? ir(r.ligacao) : () => {} });
    const entradas = [...(pode("GESTOR") ? [{ ...PAINEL, seccao: undefined as any }] : []), ...todasAsEntradas().filter((e) => rotaVisivel(sessao.value, e.rota))];
    itens.push(
      ...entradas
        .map((e) => ({ e, p: pontuar(e.rotulo, q) * 2 || pontuar(`${e.rotulo} ${e.seccao?.titulo ?? ""}`, q) }))
        .filter((x) => x.p > 0)
        .sort((a, b) => b.p - a.p)
        .slice(0, 7)
        .map(({ e }) => ({ grupo: "Ir para", titulo: e.rotulo, detalhe: e.seccao?.titulo, fazer: ir(e.rota) })),
    );
    // The actions that match stand with the screens, above what the searches find: they are there as the
    // text is typed, where Enter finds them, and an answer that comes later does not push them down.
    itens.push(...accoes.filter((a) => pontuar(`${a.titulo} ${a.detalhe ?? ""}`, q) > 0));
    itens.push(
      ...achados.docs.map((d: any) => ({
        grupo: "Documentos", titulo: `${d.numero}${d.estado === "A" ? " (anulado)" : ""}`,
        detalhe: `${d.tipo} · ${d.entidade_nome ?? d.entidade ?? ""} · ${data(d.data)}`, direita: dinheiro(d.total ?? 0),
        fazer: ir(`/documentos?id=${d.id}`),
      })),
    );
    itens.push(
      ...achados.ents.filter((e: any) => e.id !== 1).slice(0, 5).map((e: any) => ({
        grupo: "Clientes e fornecedores", titulo: e.nome,
        detalhe: `${e.tipo === "F" ? "Fornecedor" : e.tipo === "A" ? "Cliente e fornecedor" : "Cliente"}${e.nif ? " · NIF " + e.nif : ""}`,
        direita: e.saldo > 0 ? `Em dívida ${dinheiro(e.saldo)}` : undefined,
        fazer: ir(`/${e.tipo === "F" ? "fornecedores" : "clientes"}?id=${e.id}`),
      })),
    );
    itens.push(
      ...achados.arts.slice(0, 5).map((a: any) => ({
        grupo: "Artigos", titulo: a.descricao,
        detalhe: `${a.referencia ?? ""}${a.tipo === "S" ? " · serviço" : ` · stock ${quantidade(a.stock ?? 0)}`}`,
        direita: a.preco1_iva !== undefined ? dinheiro(a.preco1_iva) : undefined, fazer: ir(`/artigos?id=${a.id}`),
      })),
    );
  }

  let destaque = itens.findIndex((it) => chaveDe(it) === fixo.current);
  if (destaque < 0) {
    destaque = 0;
    fixo.current = itens.length ? chaveDe(itens[0]) : null;
  }

  useEffect(() => {
    lista.current?.querySelector(".destaque")?.scrollIntoView?.({ block: "nearest" });
  }, [destaque]);

  function tecla(e: KeyboardEvent) {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      if (itens.length) destacar(itens[(destaque + 1) % itens.length]);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      if (itens.length) destacar(itens[(destaque - 1 + itens.length) % itens.length]);
    } else if (e.key === "Enter") {
      e.preventDefault();
      itens[destaque]?.fazer();
    } else if (e.key === "Escape") props.fechar();
  }

  let grupo = "";
  return (
    <div class="camada" onMouseDown={(e) => e.target === e.currentTarget && props.fechar()}>
      <div class="paleta" ref={caixa} role="dialog" aria-modal="true" aria-label="Pesquisar ou ir para">
        <input value={texto} onInput={(e) => escrever((e.target as HTMLInputElement).value)} onKeyDown={tecla}
          placeholder={relatorios ? "Pesquise ou pergunte: «quanto vendi ontem?», «stock do arroz»…" : "Ir para um ecrã, documento (FT 2026/12), cliente, NIF ou artigo…"} />
        <div class="paleta-lista" ref={lista}>
          {itens.map((it, i) => {
            const cab = it.grupo !== grupo ? (grupo = it.grupo) : null;
            return (
              <>
                {cab && <h4>{cab}</h4>}
                <button type="button" class={i === destaque ? "destaque" : ""} onMouseEnter={() => destacar(it)} onClick={it.fazer}>
                  <span><strong>{it.titulo}</strong>{it.detalhe && <small>{it.detalhe}</small>}</span>
                  {it.direita && <em>{it.direita}</em>}
                </button>
              </>
            );
          })}
          {itens.length === 0 && (
            <p class="paleta-vazia">
              {q.length >= 2 && resultados.q !== q ? "A pesquisar…" : q.length >= 2 ? `Nada encontrado para «${q}».` : "Escreva pelo menos duas letras para pesquisar documentos, clientes e artigos."}
            </p>
          )}
        </div>
        <footer><kbd>↑</kbd><kbd>↓</kbd> navegar <kbd>Enter</kbd> abrir <kbd>Ctrl</kbd><kbd>K</kbd> abre esta pesquisa em qualquer ecrã</footer>
      </div>
    </div>
  );
}
