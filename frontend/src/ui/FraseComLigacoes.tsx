// A sentence drawn with each mention of a settings tab as a link that opens it.
import { pedacosDaFrase } from "./mencao_configuracoes";

export function FraseComLigacoes({ texto, abrir }: { texto: string; abrir?: () => void }) {
  return <>{pedacosDaFrase(texto).map((p) => (p.rota ? <a href={`#${p.rota}`} onClick={abrir}>{p.texto}</a> : p.texto))}</>;
}
