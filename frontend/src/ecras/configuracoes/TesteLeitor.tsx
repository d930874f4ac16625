// The field "Testar o leitor": a reading ends with Enter or Tab, or 400 ms
// after the last character when at least 8 were typed; the result says what
// the reader sent and which article has the code.
import { useRef, useState } from "preact/hooks";
import { chamar } from "../../transporte/chamar";
import { Campo } from "../../ui/campos";
import { maiorIntervaloDoLeitor } from "../../util/codigos";
import type { DefinicoesLeitor } from "../../util/leitor";
import { juizoDoTeste, type Tecla } from "./teste_leitor";

export function TesteLeitor({ definicoes }: { definicoes: DefinicoesLeitor }) {
  const [texto, setTexto] = useState("");
  const [resultado, setResultado] = useState<string[] | null>(null);
  const teclas = useRef<Tecla[]>([]);
  const espera = useRef<ReturnType<typeof setTimeout>>();
  const fechar = async (terminador: "Enter" | "Tab" | "nenhum") => {
    clearTimeout(espera.current);
    const lidas = teclas.current;
    teclas.current = [];
    if (!lidas.length) return;
    const j = juizoDoTeste(lidas, terminador, maiorIntervaloDoLeitor(definicoes.lento));
    setTexto("");
    const a = await chamar<any>("artigos.codigo", { codigo: j.codigo }).catch(() => null);
    setResultado([...j.linhas, a ? `Artigo: ${a.referencia} «${a.descricao}»` : "Nenhum artigo tem este código."]);
  };
  return (
    <Campo rotulo="Testar o leitor" id="po-leitor" dica="Ponha o cursor aqui e leia um código. Valem só para este aparelho.">
      <input id="po-leitor" value={texto} placeholder="Leia um código de barras…" autocomplete="off"
        onInput={(e) => setTexto((e.target as HTMLInputElement).value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === "Tab") {
            if (teclas.current.length) {
              e.preventDefault();
              e.stopPropagation();
              fechar(e.key);
            }
          } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
            teclas.current.push({ c: e.key, t: performance.now() });
            clearTimeout(espera.current);
            if (teclas.current.length >= 8) espera.current = setTimeout(() => fechar("nenhum"), 400);
          }
        }} />
      {resultado && <ul class="nota" role="status">{resultado.map((l) => <li>{l}</li>)}</ul>}
    </Campo>
  );
}
