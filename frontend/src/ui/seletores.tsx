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

export function SeletorEntidade(props: {
  tipo: "C" | "F";
  valor: { id: number; nome: string; nif?: string } | null;
  mudar: (e: any) => void;
  rotulo?: string;
}) {
  const [texto, setTexto] = useState<string | null>(null);
  const [lista, setLista] = useState<any[] | null>(null);
  const q = useAtrasado(texto);
  useEffect(() => {
    if (q === null) return;
    chamar("entidades.listar", { tipo: props.tipo, q }).then((r) => setLista(linhasDe(r)), toastErro);
  }, [q]);
  const mostrado = props.valor ? `${props.valor.nome}${props.valor.nif ? " · " + props.valor.nif : ""}` : "";
  return (
    <div class="campo seletor">
      <label>{props.rotulo ?? (props.tipo === "C" ? "Cliente" : "Fornecedor")}</label>
      {/* While typing a search the chosen entity stays in sight as the placeholder. */}
      <input value={texto ?? mostrado} placeholder={(texto === "" && mostrado) || (props.tipo === "C" ? "Consumidor Final" : "Seleccione o fornecedor…")}
        onFocus={() => setTexto("")} onInput={(e) => setTexto((e.target as HTMLInputElement).value)}
        onBlur={() => setTimeout(() => { setTexto(null); setLista(null); }, 150)} />
      {texto !== null && lista && (
        <div class="seletor-lista">
          {lista.length === 0 && <p class="nota">Sem resultados.</p>}
          {lista.map((e) => (
            <button type="button" onMouseDown={() => { props.mudar(e); setTexto(null); }}>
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
  const [lista, setLista] = useState<any[]>([]);
  const [aviso, setAviso] = useState<string | null>(null);
  const q = useAtrasado(texto.trim());
  const passa = (a: any) => !props.filtro || props.filtro(a);
  useEffect(() => {
    if (!q) return setLista([]);
    chamar("artigos.listar", { q, limite: 12 }).then((r) => setLista(linhasDe(r)), toastErro);
  }, [q]);
  const escolher = (a: any) => {
    setTexto("");
    setLista([]);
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
  return (
    <div class="seletor" {...{ [CAMPO_LEITOR]: "" }}>
      <input type="search" value={texto} placeholder={props.placeholder ?? "Pesquisar artigo por descrição, referência ou código de barras…"}
        onInput={(e) => { setTexto((e.target as HTMLInputElement).value); setAviso(null); }}
        onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), enter())} />
      {aviso && <p class="campo-msg erro">{aviso}</p>}
      {lista.length > 0 && (
        <div class="seletor-lista">
          {lista.filter(passa).map((a) => (
            <button type="button" onMouseDown={() => escolher(a)}>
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
