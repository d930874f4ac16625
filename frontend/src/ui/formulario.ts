// A form's flag of unsaved changes and the live check that a code is not
// already used by another record.
import { useEffect, useRef, useState } from "preact/hooks";
import { chamar } from "../transporte/chamar";

/** True while the JSON text of the values differs from that of the first render. */
export function alterado(valores: unknown): boolean {
  const inicial = useRef<string | null>(null);
  const agora = JSON.stringify(valores);
  if (inicial.current === null) inicial.current = agora;
  return agora !== inicial.current;
}

/** The other record that already uses `valor` in `campo` (asked 400 ms after typing stops), or null. */
export function ficha_em_uso<T = any>(metodo: string, campo: string, valor: string, id?: number | null, valor_inicial?: string | null): T | null {
  const v = String(valor ?? "").trim();
  const [resposta, setResposta] = useState<{ valor: string; ficha: T | null } | null>(null);
  useEffect(() => {
    if (!v || v === String(valor_inicial ?? "").trim()) return;
    let vivo = true;
    const t = setTimeout(() => {
      chamar<T | null>(metodo, { [campo]: v, id: id ?? null })
        .then((f) => vivo && setResposta({ valor: v, ficha: f ?? null }))
        .catch(() => vivo && setResposta({ valor: v, ficha: null }));
    }, 400);
    return () => {
      vivo = false;
      clearTimeout(t);
    };
  }, [v, metodo, campo, id, valor_inicial]);
  if (!v || v === String(valor_inicial ?? "").trim() || resposta?.valor !== v) return null;
  return resposta.ficha;
}
