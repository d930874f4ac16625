// The entity picker, the article picker and the camera reading dialog.
import { useEffect, useRef, useState } from "preact/hooks";
import { chamar } from "../transporte/chamar";
import { dinheiro, quantidade } from "../util/formatos";
import { bip, CAMPO_LEITOR } from "../util/leitor";
import { Dialogo } from "./dialogo";
import { toastErro } from "./toasts";

/** The value, delayed until it has not changed for `ms`. */
export function useAtrasado<T>(valor: T, ms = 250): T {
  const [v, setV] = useState(valor);
  useEffect(() => {
    const t = setTimeout(() => setV(valor), ms);
    return () => clearTimeout(t);
  }, [valor, ms]);
  return v;
}

const linhasDe = (r: any): any[] => (Array.isArray(r) ? r : (r?.linhas ?? r?.entidades ?? r?.artigos ?? []));

let proximaLista = 0;

/** Enter in a search field searches: it never sends the form the field sits in. */
export function pesquisasNaoSubmetem(alvo: Document = document): void {
  alvo.addEventListener("keydown", (e) => {
    const campo = e.target as HTMLInputElement | null;
    if (e.key === "Enter" && campo?.form && (campo.type === "search" || campo.getAttribute("role") === "combobox")) e.preventDefault();
  }, true);
}

/**
 * The keys of a picker's field over its open list of `n` options, as a
 * listbox: ArrowDown and ArrowUp move the highlight, Enter picks the highlighted option, Escape closes the list and keeps
 * the field as it was. Enter never reaches the form around the field: a
 * picker picks or searches, it never submits. Tab is left alone, so it leaves.
 */
export function useTeclasDaLista(n: number, aberta: boolean, escolher: (i: number) => void, fechar: () => void, semEscolha: () => void) {
  const [activo, setActivo] = useState(-1);
  const [id] = useState(() => `lista-${++proximaLista}`);
  const tecla = (e: KeyboardEvent) => {
    // With no list on show (its text's answer still on its way) there is nothing to move through.
    const mover = (i: number) => {
      e.preventDefault();
      if (n) setActivo(Math.max(0, Math.min(n - 1, i)));
    };
    if (e.key === "ArrowDown") mover(activo + 1);
    else if (e.key === "ArrowUp") mover(activo - 1);
    else if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      if (activo >= 0 && activo < n) escolher(activo);
      else semEscolha();
    } else if (e.key === "Escape" && aberta) {
      e.preventDefault();
      e.stopPropagation();
      fechar();
    }
  };
  return {
    activo, setActivo, tecla,
    /** The field's listbox attributes. */
    campo: {
      role: "combobox" as const, "aria-autocomplete": "list" as const, "aria-expanded": aberta, "aria-controls": id,
      "aria-activedescendant": aberta && activo >= 0 ? `${id}-${activo}` : undefined,
    },
    lista: { id, role: "listbox" as const },
    /** The attributes of option `i`. */
    opcao: (i: number) => ({
      id: `${id}-${i}`, role: "option" as const, tabIndex: -1, "aria-selected": i === activo,
      // The press picks before the field loses the focus.
      onMouseDown: (e: MouseEvent) => { e.preventDefault(); escolher(i); },
    }),
  };
}

export function SeletorEntidade(props: {
  tipo: "C" | "F";
  valor: { id: number; nome: string; nif?: string } | null;
  mudar: (e: any) => void;
  rotulo?: string;
}) {
  // The text being typed (null while the field shows the chosen entity) and the search it last asked for.
  const [texto, setTexto] = useState<string | null>(null);
  const [lista, setLista] = useState<{ q: string; linhas: any[] } | null>(null);
  const [porEscolher, setPorEscolher] = useState(false);
  const [pedida, setPedida] = useState<{ q: string } | null>(null);
  const campo = useRef<HTMLInputElement>(null);
  const actual = useRef(texto);
  actual.current = texto;
  const atrasado = useAtrasado(texto);
  const q = pedida?.q ?? atrasado;
  const aEscrever = texto !== null;
  // Asked again when the field is taken up again, even with the text of before.
  useEffect(() => {
    if (q === null || !aEscrever) return;
    let vivo = true;
    chamar("entidades.listar", { tipo: props.tipo, q }).then((r) => vivo && setLista({ q, linhas: linhasDe(r) }), toastErro);
    return () => { vivo = false; };
  }, [q, pedida, aEscrever]);
  // A list is shown only while its text is the one typed: the list of an earlier text (typing ran ahead
  // of the answers) never stands in for it, so Enter never picks from it.
  const emDia = lista !== null && texto !== null && lista.q === texto;
  const linhas = emDia ? lista.linhas : [];
  const escolher = (e: any) => {
    props.mudar(e);
    setTexto(null);
    setLista(null);
    setPorEscolher(false);
  };
  const aberta = texto !== null && lista !== null;
  // Enter before the list of this text came: search it now; the next Enter picks from its list.
  const buscarJa = () => texto !== null && setPedida({ q: texto });
  const teclas = useTeclasDaLista(linhas.length, aberta, (i) => escolher(linhas[i]),
    () => { setTexto(null); setLista(null); setPorEscolher(false); }, buscarJa);
  // A typed text that was not picked keeps the form from being sent: it would go to the entity chosen before.
  useEffect(() => {
    const enviar = (e: Event) => {
      if (e.target !== campo.current?.form || !(actual.current ?? "").trim()) return;
      e.preventDefault();
      e.stopPropagation();
      setPorEscolher(true);
      campo.current?.focus();
    };
    document.addEventListener("submit", enviar, true);
    return () => document.removeEventListener("submit", enviar, true);
  }, []);
  const mostrado = props.valor ? `${props.valor.nome}${props.valor.nif ? " · " + props.valor.nif : ""}` : "";
  const nome = props.tipo === "C" ? "Cliente" : "Fornecedor";
  return (
    <div class="campo seletor">
      <label>{props.rotulo ?? nome}</label>
      {/* While typing a search the chosen entity stays in sight as the placeholder. */}
      <input ref={campo} value={texto ?? mostrado} placeholder={(texto === "" && mostrado) || (props.tipo === "C" ? "Consumidor Final" : "Seleccione o fornecedor…")}
        {...teclas.campo} aria-invalid={porEscolher || undefined}
        onFocus={() => texto === null && setTexto("")}
        onInput={(e) => {
          // Typing after a pick, the search is what was typed, not the chosen entity's text.
          const v = (e.target as HTMLInputElement).value;
          setTexto(texto === null && mostrado && v.startsWith(mostrado) ? v.slice(mostrado.length) : v);
          setPedida(null); teclas.setActivo(0); setPorEscolher(false); }}
        onKeyDown={teclas.tecla}
        onBlur={() => setTimeout(() => {
          setLista(null);
          setPedida(null);
          // A text that names nobody chosen stays, with its warning; an empty one shows the chosen entity again.
          if ((actual.current ?? "").trim()) setPorEscolher(true);
          else setTexto(null);
        }, 150)} />
      {porEscolher && texto !== null && <p class="campo-msg erro" role="alert">«{texto.trim()}» não foi escolhido: escolha da lista ou apague o texto.</p>}
      {aberta && (
        <div class="seletor-lista" {...teclas.lista}>
          {!emDia && <p class="nota">A pesquisar…</p>}
          {emDia && linhas.length === 0 && <p class="nota">Sem resultados.</p>}
          {linhas.map((e, i) => (
            <button type="button" {...teclas.opcao(i)} onMouseDown={(x: MouseEvent) => { x.preventDefault(); escolher(e); }}>
              <span>{e.nome}<small>{e.nif ? ` NIF ${e.nif}` : ""}{e.saldo > 0 ? ` · saldo ${dinheiro(e.saldo)}` : ""}</small></span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function SeletorArtigo(props: { escolher: (a: any) => void; filtro?: (a: any) => boolean; placeholder?: string }) {
  const [texto, setTexto] = useState("");
  // The last answer with the text it answers, shown only while that is the text typed.
  const [lista, setLista] = useState<{ q: string; linhas: any[] }>({ q: "", linhas: [] });
  const [aviso, setAviso] = useState<string | null>(null);
  const q = useAtrasado(texto.trim());
  const passa = (a: any) => !props.filtro || props.filtro(a);
  useEffect(() => {
    if (!q) return setLista({ q, linhas: [] });
    let vivo = true;
    chamar("artigos.listar", { q, limite: 12 }).then((r) => vivo && setLista({ q, linhas: linhasDe(r) }), toastErro);
    return () => { vivo = false; };
  }, [q]);
  const escolher = (a: any) => {
    setTexto("");
    setLista({ q: "", linhas: [] });
    setAviso(null);
    props.escolher(a);
  };
  async function enter() {
    const t = texto.trim();
    if (!t) return;
    try {
      const a = await chamar("artigos.codigo", { codigo: t }).catch(() => null);
      if (a && passa(a.artigo ?? a)) {
        bip(true);
        return escolher({ ...(a.artigo ?? a), quantidade_lida: a.quantidade_lida });
      }
      const primeiro = linhasDe(await chamar("artigos.listar", { q: t, limite: 12 })).find(passa);
      if (primeiro) return escolher(primeiro);
      bip(false);
      setAviso(`Nenhum artigo com «${t}».`);
    } catch (e) {
      toastErro(e);
    }
  }
  const vistas = lista.q === texto.trim() ? lista.linhas.filter(passa) : [];
  // Enter on a highlighted option of the typed text's list picks it; otherwise it reads the text as a
  // code, then as a search.
  const teclas = useTeclasDaLista(vistas.length, vistas.length > 0, (i) => escolher(vistas[i]),
    () => setLista({ q: "", linhas: [] }), enter);
  return (
    <div class="seletor" {...{ [CAMPO_LEITOR]: "" }}>
      <input type="search" value={texto} placeholder={props.placeholder ?? "Pesquisar artigo por descrição, referência ou código de barras…"}
        {...teclas.campo}
        onInput={(e) => { setTexto((e.target as HTMLInputElement).value); setAviso(null); teclas.setActivo(-1); }}
        onKeyDown={teclas.tecla} onBlur={() => setTimeout(() => teclas.setActivo(-1), 150)} />
      {aviso && <p class="campo-msg erro">{aviso}</p>}
      {vistas.length > 0 && (
        <div class="seletor-lista" {...teclas.lista}>
          {vistas.map((a, i) => (
            <button type="button" {...teclas.opcao(i)}>
              <span>{a.descricao}<small> {a.referencia}{a.composto ? " · kit" : ""}{a.controla_lote ? " · lotes" : ""}</small></span>
              <small>{dinheiro(a.preco1_iva ?? a.preco1 ?? 0)} · stock {quantidade(a.stock ?? 0)}</small>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const FORMATOS = ["ean_13", "ean_8", "upc_a", "upc_e", "code_128", "code_39", "itf", "data_matrix", "qr_code"];
export const temCamara = (): boolean => "BarcodeDetector" in window && !!navigator.mediaDevices?.getUserMedia;

export function LerComCamara(props: { lido: (codigo: string) => void; fechar: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const [erro, setErro] = useState<string | null>(null);
  useEffect(() => {
    let fluxo: MediaStream | null = null;
    let t: ReturnType<typeof setInterval> | undefined;
    navigator.mediaDevices
      .getUserMedia({ video: { facingMode: "environment" }, audio: false })
      .then(async (f) => {
        fluxo = f;
        video.current!.srcObject = f;
        await video.current!.play();
        const detector = new (window as any).BarcodeDetector({ formats: FORMATOS });
        t = setInterval(async () => {
          const r = await detector.detect(video.current).catch(() => []);
          if (r[0]?.rawValue) {
            clearInterval(t);
            props.lido(r[0].rawValue);
            props.fechar();
          }
        }, 180);
      })
      .catch((e) =>
        setErro(e?.name === "NotAllowedError" ? "Sem autorização para usar a câmara. Autorize-a nas definições do browser." : "Não foi possível abrir a câmara deste aparelho."),
      );
    return () => {
      clearInterval(t);
      fluxo?.getTracks().forEach((k) => k.stop());
    };
  }, []);
  return (
    <Dialogo titulo="Ler com a câmara" fechar={props.fechar}>
      {erro ? <div class="caixa-erro">{erro}</div> : (
        <div class="camara"><video ref={video} muted playsInline /><div class="guia" /></div>
      )}
      <p class="nota">Aponte para o código de barras, com luz e sem tremer. Lê EAN, UPC, Code 128, Code 39, ITF, DataMatrix e QR.</p>
    </Dialogo>
  );
}
