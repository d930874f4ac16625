// Employee rules: the fixed pay fields, the fixed monthly payroll, household ages
// and the record as the back-end saves it.
import { centimos, valorSimples } from "../../util/formatos";

/** The allowances of an employee, in the record's order, with their labels. */
export const SUBSIDIOS: { campo: string; rotulo: string }[] = [
  { campo: "sub_alimentacao", rotulo: "Subsídio de alimentação" },
  { campo: "sub_transporte", rotulo: "Subsídio de transporte" },
  { campo: "sub_chefia", rotulo: "Subsídio de chefia" },
  { campo: "sub_turno", rotulo: "Subsídio de turno" },
  { campo: "abono_falhas", rotulo: "Abono para falhas" },
  { campo: "sub_arrendamento", rotulo: "Subsídio de arrendamento" },
  { campo: "sub_atavio", rotulo: "Subsídio de atavio" },
  { campo: "sub_isencao_horario", rotulo: "Isenção de horário" },
  { campo: "sub_deslocacao", rotulo: "Subsídio de deslocação" },
];
/** salario_base followed by the nine allowances. */
export const CAMPOS_FIXOS = ["salario_base", ...SUBSIDIOS.map((s) => s.campo)];

export const BASES_HONORARIO: Record<string, string> = { MENSAL: "por mês", DIA: "por dia", HORA: "por hora" };

/** Base salary plus the nine allowances, in cêntimos. */
export const fixoMensal = (f: Record<string, unknown>): number =>
  CAMPOS_FIXOS.reduce((s, c) => s + (Number(f[c]) || 0), 0);

/** The fixed monthly payroll of the active employees. */
export const massaSalarial = (lista: Record<string, unknown>[]): number =>
  lista.filter((f) => Number(f.ativo) === 1 || f.ativo === true).reduce((s, f) => s + fixoMensal(f), 0);

/** Whole years from the birth date (at midday) to `hoje`; none for a missing, bad or future date. */
export function idade(nascimento: string | null | undefined, hoje = new Date()): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(nascimento ?? "");
  if (!m) return null;
  const [a, me, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  let anos = hoje.getFullYear() - a;
  const mesHoje = hoje.getMonth() + 1;
  if (mesHoje < me || (mesHoje === me && hoje.getDate() < d)) anos--;
  return anos < 0 ? null : anos;
}

export type Familiar = { nome: string; parentesco: string; data_nascimento: string };

/** The record as the form edits it: money fields as money texts. */
export function fichaParaFormulario(f: Record<string, any> | null): Record<string, any> {
  if (!f) return { desconta_inss: 1, desconta_irt: 1, ativo: 1, tipo_contrato: "Indeterminado", nacionalidade: "Angolana", tipo_honorario: "MENSAL", agregado: [] };
  const r: Record<string, any> = { ...f, agregado: (f.agregado ?? []).map((a: any) => ({ nome: a.nome ?? "", parentesco: a.parentesco ?? "", data_nascimento: a.data_nascimento ?? "" })) };
  for (const c of [...CAMPOS_FIXOS, "honorario"]) r[c] = f[c] ? valorSimples(Number(f[c])) : "";
  return r;
}

/** Sum of the ten money texts of the form. */
export const fixoDoFormulario = (f: Record<string, any>): number => CAMPOS_FIXOS.reduce((s, c) => s + centimos(f[c] ?? ""), 0);

/** What `rh.funcionarioGuardar` receives from the form. */
export function fichaParaGuardar(f: Record<string, any>): Record<string, unknown> {
  const { departamento: _d, funcao: _f, categoria: _c, criado_em: _e, agregado, ...resto } = f;
  const r: Record<string, unknown> = { ...resto };
  for (const c of [...CAMPOS_FIXOS, "honorario"]) r[c] = centimos(String(f[c] ?? ""));
  r.desconta_inss = Number(f.desconta_inss) !== 0 && f.desconta_inss !== false;
  r.desconta_irt = Number(f.desconta_irt) !== 0 && f.desconta_irt !== false;
  r.ativo = Number(f.ativo) !== 0 && f.ativo !== false;
  r.independente = Number(f.independente) === 1 || f.independente === true;
  r.tipo_honorario = f.tipo_honorario || "MENSAL";
  for (const c of ["departamento_id", "funcao_id", "categoria_id", "conta_empresa_id"]) if (c in f) r[c] = f[c] ? Number(f[c]) : null;
  r.agregado = ((agregado ?? []) as Familiar[])
    .filter((a) => String(a.nome ?? "").trim())
    .map((a) => ({ nome: a.nome.trim(), parentesco: a.parentesco || null, data_nascimento: a.data_nascimento || null }));
  for (const [k, v] of Object.entries(r)) if (v === undefined) delete r[k];
  return r;
}
