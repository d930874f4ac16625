// The payroll parameters as typed, and as `rh.configGuardar` receives them.
export const PARAMETROS: { campo: string; rotulo: string; omissao: number; dica?: string }[] = [
  { campo: "inss_trabalhador", rotulo: "INSS trabalhador (%)", omissao: 3 },
  { campo: "inss_empregador", rotulo: "INSS empresa (%)", omissao: 8 },
  { campo: "dias_uteis", rotulo: "Dias úteis por mês", omissao: 22, dica: "Valor/dia = salário base ÷ dias" },
  { campo: "horas_dia", rotulo: "Horas por dia", omissao: 8, dica: "Valor/hora = valor/dia ÷ horas" },
  { campo: "acrescimo_horas_extra", rotulo: "Acréscimo horas extra (%)", omissao: 50, dica: "Ex.: 50 = valor/hora × 1,5" },
  { campo: "irt_independentes", rotulo: "IRT conta própria (%)", omissao: 6.5, dica: "Retenção nos honorários (Grupo B)" },
];

/** A typed decimal (comma accepted), or `omissao` when blank or not a number. */
export function numeroOu(texto: unknown, omissao: number): number {
  const t = String(texto ?? "").trim().replace(/\s/g, "").replace(",", ".");
  const n = Number(t);
  return t === "" || !Number.isFinite(n) ? omissao : n;
}

/** The six parameters of the form as numbers, blanks falling back to their defaults. */
export const parametrosParaGuardar = (textos: Record<string, string>): Record<string, number> =>
  Object.fromEntries(PARAMETROS.map((p) => [p.campo, numeroOu(textos[p.campo], p.omissao)]));
