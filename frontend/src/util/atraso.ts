// A value that follows another one after it has stayed unchanged for a while (search fields).
import { useEffect, useState } from "preact/hooks";

export function useAtrasado<T>(valor: T, ms: number): T {
  const [atrasado, setAtrasado] = useState(valor);
  useEffect(() => {
    const h = setTimeout(() => setAtrasado(valor), ms);
    return () => clearTimeout(h);
  }, [valor]);
  return atrasado;
}
