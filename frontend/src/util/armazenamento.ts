// Device settings in local storage; a full or refused storage is ignored.
export function lerLocal(chave: string): string | null {
  try {
    return localStorage.getItem(chave);
  } catch {
    return null;
  }
}
export function gravarLocal(chave: string, valor: string): void {
  try {
    localStorage.setItem(chave, valor);
  } catch {
    /* dropped */
  }
}
export function lerLista(chave: string): string[] {
  try {
    const v = JSON.parse(lerLocal(chave) || "[]");
    return Array.isArray(v) ? v.filter((x) => typeof x === "string") : [];
  } catch {
    return [];
  }
}
