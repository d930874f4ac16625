// The sealed call channel to the local-network server: the key derived from
// the network key, and AES-256-GCM with fixed associated-data labels. The
// browser's own cryptography is used where the page has it; pages over plain
// HTTP are not a secure context and use the script library instead, which
// gives the same bytes.
// The script library is loaded only by pages that need it.
const biblioteca = () =>
  Promise.all([import("@noble/ciphers/aes"), import("@noble/hashes/pbkdf2"), import("@noble/hashes/sha2")]).then(
    ([aes, pbkdf2, sha2]) => ({ gcm: aes.gcm, pbkdf2Async: pbkdf2.pbkdf2Async, sha256: sha2.sha256 }),
  );

export const PREFIXO_SAL = "pelvoni-sard:";
export const ROTULO_PEDIDO = "mercalo-rede-pedido-v2";
export const ROTULO_RESPOSTA = "mercalo-rede-resposta-v2";
export const ITERACOES = 100_000;

const enc = new TextEncoder();
const bs = (u: Uint8Array): BufferSource => u as unknown as BufferSource;

export type Cripto = "nativa" | "script";

export const temCriptoNativa = (): boolean =>
  typeof globalThis.crypto !== "undefined" && typeof globalThis.crypto.subtle !== "undefined";

const escolher = (forma?: Cripto): Cripto => forma ?? (temCriptoNativa() ? "nativa" : "script");

/** PBKDF2-HMAC-SHA256 of the trimmed network key, salted with the prefix and the server's salt text. */
export async function derivarChave(chaveRede: string, sal: string, forma?: Cripto): Promise<Uint8Array> {
  const senha = enc.encode(chaveRede.trim());
  const salBytes = enc.encode(PREFIXO_SAL + sal);
  if (escolher(forma) === "nativa") {
    const base = await crypto.subtle.importKey("raw", bs(senha), "PBKDF2", false, ["deriveBits"]);
    const bits = await crypto.subtle.deriveBits(
      { name: "PBKDF2", hash: "SHA-256", salt: bs(salBytes), iterations: ITERACOES },
      base,
      256,
    );
    return new Uint8Array(bits);
  }
  // Yields to the page about every 20 ms so that it stays responsive.
  const { pbkdf2Async, sha256 } = await biblioteca();
  return pbkdf2Async(sha256, senha, salBytes, { c: ITERACOES, dkLen: 32, asyncTick: 20 });
}

const chavesImportadas = new Map<string, Promise<CryptoKey>>();

function chaveNativa(chave: Uint8Array, texto: string): Promise<CryptoKey> {
  let k = chavesImportadas.get(texto);
  if (!k) {
    k = crypto.subtle.importKey("raw", bs(chave), "AES-GCM", false, ["encrypt", "decrypt"]);
    chavesImportadas.set(texto, k);
  }
  return k;
}

const chaveTexto = (chave: Uint8Array): string => Array.from(chave, (b) => b.toString(16).padStart(2, "0")).join("");

// AES-256-GCM with the label as associated data; the tag follows the ciphertext.
async function gcmComRotulo(
  sentido: "encrypt" | "decrypt",
  chave: Uint8Array,
  nonce: Uint8Array,
  dados: Uint8Array,
  rotulo: string,
  forma?: Cripto,
): Promise<Uint8Array> {
  const ad = enc.encode(rotulo);
  if (escolher(forma) === "nativa") {
    const k = await chaveNativa(chave, chaveTexto(chave));
    const parametros = { name: "AES-GCM", iv: bs(nonce), additionalData: bs(ad) };
    return new Uint8Array(await crypto.subtle[sentido](parametros, k, bs(dados)));
  }
  const { gcm } = await biblioteca();
  return gcm(chave, nonce, ad)[sentido](dados);
}

export const selar = (chave: Uint8Array, nonce: Uint8Array, claro: Uint8Array, rotulo: string, forma?: Cripto) =>
  gcmComRotulo("encrypt", chave, nonce, claro, rotulo, forma);

/** Opens a sealed text; throws when it does not open with this key and label. */
export const abrir = (chave: Uint8Array, nonce: Uint8Array, cifrado: Uint8Array, rotulo: string, forma?: Cripto) =>
  gcmComRotulo("decrypt", chave, nonce, cifrado, rotulo, forma);
