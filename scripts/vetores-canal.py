#!/usr/bin/env python3
"""Writes tests/dados/canal_vetores.json: the network channel's key derivation
and sealing worked out here with the Python `cryptography` package, apart from
the C++ code, whose tests must give the same bytes."""
import base64, json, pathlib, sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PREFIXO_SAL = "pelvoni-sard:"
ROTULO_PEDIDO = "mercalo-rede-pedido-v2"
ROTULO_RESPOSTA = "mercalo-rede-resposta-v2"
ITERACOES = 100_000
assert len(PREFIXO_SAL) == 13 and len(ROTULO_PEDIDO) == 22 and len(ROTULO_RESPOSTA) == 24

def b64(b): return base64.b64encode(b).decode()
def compacto(v): return json.dumps(v, ensure_ascii=False, separators=(",", ":"), sort_keys=True)

def derivar(chave, sal):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32,
                     salt=(PREFIXO_SAL + sal).encode(), iterations=ITERACOES)
    return kdf.derive(chave.strip().encode())

derivacoes = []
for chave, sal in [("segredo-da-loja", "AAECAwQFBgcICQoLDA0ODw=="),
                   ("  chave de rede ção  ", "q83vASNFZ4mrze8BI0VniQ==")]:
    k = derivar(chave, sal)
    derivacoes.append({"chave_rede": chave, "sal": sal, "chave_canal_hex": k.hex(), "chave_canal_base64": b64(k)})

k = derivar("segredo-da-loja", "AAECAwQFBgcICQoLDA0ODw==")
pedido = {"token": "AAECAwQFBgcICQoLDA0ODxAR", "posto": 2, "metodo": "setup.estado", "params": None,
          "descricao_posto": "Chrome · Android", "t": 1765000000000, "id": "ECEyQ1RldoeYqbrL3O3-_w"}
resposta = {"ok": True, "dados": {"empresa": "Loja Teste, Lda"}, "id": "ECEyQ1RldoeYqbrL3O3-_w"}
selagens = []
for rotulo, nome, claro, nonce in [(ROTULO_PEDIDO, "pedido", compacto(pedido), bytes(range(12))),
                                   (ROTULO_RESPOSTA, "resposta", compacto(resposta), bytes(range(0xa0, 0xac)))]:
    c = AESGCM(k).encrypt(nonce, claro.encode(), rotulo.encode())
    env = {"v": 2, "n": b64(nonce), "c": b64(c)}
    selagens.append({"rotulo": nome, "chave_canal_base64": b64(k), "nonce_base64": b64(nonce),
                     "claro": claro, "envelope": env, "corpo": compacto(env)})

saida = {
    "_sobre": ("Vectors of the network call channel. Channel key: PBKDF2-HMAC-SHA256, password = UTF-8 of the "
               "network key with surrounding white space removed, salt = UTF-8 of prefixo_sal followed by the "
               "server's sal text (not decoded), 'iteracoes' iterations, 32 bytes. Sealing: AES-256-GCM, 12-byte "
               "nonce, associated data = the label (rotulo_pedido for requests, rotulo_resposta for answers), "
               "c = ciphertext followed by the 16-byte tag; n and c in standard Base64 with '=' padding; the "
               "body is the compact JSON of {v:2,n,c} with members in name order. 'claro' is the UTF-8 plaintext."
               " Made by scripts/vetores-canal.py (Python cryptography); the C++ tests give the same bytes."),
    "prefixo_sal": PREFIXO_SAL, "rotulo_pedido": ROTULO_PEDIDO, "rotulo_resposta": ROTULO_RESPOSTA,
    "iteracoes": ITERACOES, "derivacao": derivacoes, "selagem": selagens,
}
destino = pathlib.Path(__file__).resolve().parent.parent / "tests" / "dados" / "canal_vetores.json"
destino.write_text(json.dumps(saida, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
print(destino)
