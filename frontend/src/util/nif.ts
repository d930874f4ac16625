/** Whether a NIF has an acceptable form; the back-end decides. */
export function nifValido(nif: string, pais = "AO"): boolean {
  const n = String(nif ?? "").replace(/[\s.\-]/g, "").toUpperCase();
  if (n === "" || pais !== "AO") return true;
  return n === "999999999" || /^\d{10}$/.test(n) || /^\d{9}[A-Z]{2}\d{3}$/.test(n);
}
export const DICA_NIF = "10 algarismos ou n.º do BI (ex.: 001234567LA041)";
