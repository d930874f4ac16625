// A sentence that names a settings tab ("Configurações › Email",
// "Configurações → Rede → …") cut into text and the mention of the tab, which
// carries the settings screen's route on that tab. A name that is not a tab
// stays text.
import { ABAS } from "../ecras/configuracoes/abas";

export type Pedaco = { texto: string; rota?: string };

const MENCAO = /Configurações\s*[›→]\s*/g;
// Longest first, so that a title is never cut short by a shorter one it starts with.
const TITULOS = [...ABAS].sort((a, b) => b.titulo.length - a.titulo.length);
const continuaPalavra = (c: string | undefined) => !!c && /[\p{L}\p{N}]/u.test(c);

/** The sentence in pieces, each mention of a known settings tab with its route. */
export function pedacosDaFrase(frase: string): Pedaco[] {
  const pedacos: Pedaco[] = [];
  let desde = 0;
  for (const m of frase.matchAll(MENCAO)) {
    const fim = m.index! + m[0].length;
    const resto = frase.slice(fim).toLocaleLowerCase("pt");
    const aba = TITULOS.find((a) => resto.startsWith(a.titulo.toLocaleLowerCase("pt")) && !continuaPalavra(resto[a.titulo.length]));
    if (!aba) continue;
    if (m.index! > desde) pedacos.push({ texto: frase.slice(desde, m.index) });
    desde = fim + aba.titulo.length;
    pedacos.push({ texto: frase.slice(m.index, desde), rota: `/configuracoes?aba=${aba.id}` });
  }
  if (desde < frase.length || !pedacos.length) pedacos.push({ texto: frase.slice(desde) });
  return pedacos;
}
