/** Cêntimos always go as whole numbers. */
export const cent = (v: number): number => Math.round(v);
