// The network tab's rules: the generated network key, the Internet address
// name as typed and checked, the addresses other devices open, and the
// server's workstations a client workstation chooses from.
import { aleatorios } from "../../util/base64";

export const ALFABETO_CHAVE = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

/** 20 characters of the alphabet (each random byte modulo 31), in groups of five joined by "-". */
export function gerarChave(bytes: Uint8Array = aleatorios(20)): string {
  const t = Array.from(bytes.subarray(0, 20), (b) => ALFABETO_CHAVE[b % 31]).join("");
  return t.match(/.{5}/g)!.join("-");
}

/** Typing lower-cased, only a-z, 0-9 and "-", at most 30 characters. */
export const limparNome = (texto: string): string => texto.toLowerCase().replace(/[^a-z0-9-]/g, "").slice(0, 30);

/** 3 to 30 characters, a letter or digit at both ends, no "--". */
export const nomeValido = (nome: string): boolean => /^[a-z0-9][a-z0-9-]{1,28}[a-z0-9]$/.test(nome) && !nome.includes("--");

/** "http://<address>/" with ":<port>" unless 80; IPv6 in brackets. */
export const enderecoWeb = (endereco: string, porta: number): string =>
  `http://${endereco.includes(":") ? `[${endereco}]` : endereco}${porta === 80 ? "" : `:${porta}`}/`;

export const ORIGENS_PROXY: Record<string, string> = {
  configurado: "configurado aqui", HTTPS_PROXY: "variável HTTPS_PROXY", HTTP_PROXY: "variável HTTP_PROXY", windows: "Opções da Internet do Windows",
};

/** One of the server's workstations (setup.postos), with the other tills already on it. */
export type PostoDoServidor = { id: number; descricao: string; em_uso: string[] };

export const ESCOLHER_POSTO =
  "Escolha qual dos postos do servidor é esta máquina (carregue em «Procurar postos do servidor»).";

/** The warning shown when the chosen workstation is already another till's. */
export const avisoPostoEmUso = (p: PostoDoServidor): string =>
  `O posto «${p.descricao}» já é usado por: ${p.em_uso.join(", ")}. Dois caixas no mesmo posto vendem para o mesmo caixa e a mesma série: ` +
  "escolha outro posto, ou crie um novo no servidor, em Configurações → Postos e impressão.";

/** A connected device's workstation in "Postos ligados": the one its sales are recorded under. */
export const postoLigado = (l: { posto_id: number; posto_descricao?: string | null }): string =>
  `${l.posto_id} · ${l.posto_descricao ?? "posto inexistente"}`;
