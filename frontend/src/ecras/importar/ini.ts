// The connection facts of the earlier product's Vorlena.ini.

export type DadosIni = { servidor?: string; instancia?: string; base?: string; utilizador?: string; senha?: string };

/** The trimmed rest of the first line `chave = valor` (key in any case), or undefined. */
function valorIni(texto: string, chave: string): string | undefined {
  for (const linha of texto.split(/\r?\n/)) {
    const i = linha.indexOf("=");
    if (i < 0 || linha.slice(0, i).trim().toLowerCase() !== chave.toLowerCase()) continue;
    return linha.slice(i + 1).trim();
  }
  return undefined;
}

/** The fields an ini file fills: only values found and not empty; Source splits at its first "\". */
export function lerIni(texto: string): DadosIni {
  const d: DadosIni = {};
  const source = valorIni(texto, "Source");
  if (source) {
    const i = source.indexOf("\\");
    d.servidor = i < 0 ? source : source.slice(0, i);
    d.instancia = i < 0 ? "" : source.slice(i + 1);
  }
  const pares: [keyof DadosIni, string][] = [["base", "BDados"], ["utilizador", "User"], ["senha", "Senha"]];
  for (const [campo, chave] of pares) {
    const v = valorIni(texto, chave);
    if (v) d[campo] = v;
  }
  return d;
}
