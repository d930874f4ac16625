// The real dispatcher's answers that screen tests take as fixtures
// (tests/dados/respostas/<método>.json, checked against the back-end by its
// own test RespostasEcras).
import { readFileSync } from "node:fs";

export const respostaReal = <T = any>(metodo: string): T =>
  JSON.parse(readFileSync(`${process.cwd()}/../tests/dados/respostas/${metodo}.json`, "utf8"));
