/** CSV text: cells joined by ";", rows by CR LF; cells with ";", quotes or line breaks quoted. */
export function csv(linhas: (string | number | null | undefined)[][]): string {
  const celula = (v: string | number | null | undefined): string => {
    if (v === null || v === undefined) return "";
    const t = String(v);
    return /[;"\r\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
  };
  return linhas.map((l) => l.map(celula).join(";")).join("\r\n");
}
