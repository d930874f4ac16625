// The reader test of this device: what a closed burst of keys says about the reader.
import { classeDoCodigo, digitoCerto, julgarLeitura, type Leitura } from "../../util/codigos";

export type Tecla = { c: string; t: number };

/** The sentences of a test reading (the article line comes from the lookup). */
export function juizoDoTeste(teclas: Tecla[], terminador: Leitura["terminador"], maiorIntervalo: number): { codigo: string; linhas: string[] } {
  const codigo = teclas.map((k) => k.c).join("").trim();
  const linhas = [codigo, classeDoCodigo(codigo)];
  const digito = digitoCerto(codigo);
  if (digito !== null) linhas.push(digito ? "Dígito de controlo certo" : "Dígito de controlo errado");
  const l = julgarLeitura(teclas, terminador, maiorIntervalo);
  if (l) {
    linhas.push(`Leitor reconhecido: ${l.msPorCaracter} ms por carácter, acaba com ${terminador === "nenhum" ? "nada (sem sufixo)" : terminador}.`);
  } else {
    const gaps = teclas.slice(1).map((k, i) => k.t - teclas[i].t);
    const ms = gaps.length ? Math.round(gaps.reduce((a, b) => a + b, 0) / gaps.length) : 0;
    linhas.push(`Parece escrito à mão (${ms} ms por carácter). Se foi o leitor, ligue «Leitor sem fios» ou configure-o para enviar Enter no fim.`);
  }
  return { codigo, linhas };
}
