// The installation's signing key: made ready before every issue (read,
// generated the first time, replaced when a restored copy enciphered it
// under another master key), imported by the user, and the register
// `agt_chaves` of every public key that ever signed here. Also the
// certification number and the key version recorded with each document.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "agt/rsa.h"
#include "db/pool.h"
#include "state/estado.h"
#include "state/trabalho_bloqueante.h"

namespace mercalo::agt {

// The key to sign with. A stored key that does not parse, or is not a sound
// key pair (checked once per process), fails with "Chave AGT inválida:
// {cause}" and stays stored; a key enciphered under another
// master key is replaced by a new one (audited); any other failure (the
// database, a damaged value) fails the call and keeps the stored key. A new
// key is generated on the pool for blocking work. Never runs inside the
// caller's transaction.
ChaveRsa carregar_chave_assinatura(const db::Pool& pool, TrabalhoBloqueante& bloqueante);
ChaveRsa carregar_chave_assinatura(EstadoApp& estado);
// Whether the key of this database, read with the current master key, is kept
// in memory: then an issue takes its key inside its transaction.
bool chave_assinatura_em_memoria(const db::Pool& pool);
// The key to sign with, read on the caller's transaction: the key kept in
// memory while the stored text is the one it came from, else the stored key
// read again (the same failures as above). A key that is absent or enciphered
// elsewhere is not generated here: "A chave de assinatura mudou enquanto era
// preparada. Tente de novo.", and the next carregar_chave_assinatura
// replaces it.
ChaveRsa chave_assinatura_na_transacao(db::Executor& tx, const db::Pool& pool);

// Every key registered in `agt_chaves` has its AGT_CHAVE audit row, which
// names its public key (in "depois"): written when a key is generated or
// imported, and when a key already stored is first registered. The check of
// the signature chain takes a key as this program's only with that row.

// Registers the public key of the stored key with this origin (with its
// audit row when the log does not name it yet). A key that cannot be read,
// deciphered or parsed is passed over; only the insert's failure is reported.
void registar_chave_guardada(db::Executor& c, std::string_view origem);

// The public keys (as pem_publica writes them) that an AGT_CHAVE audit row
// names.
std::set<std::string> chaves_auditadas(db::Executor& c);

// agt.numero_certificado trimmed and read by certificado_lido, or "" when
// absent.
std::string ler_numero_certificado(db::Executor& c);
std::string ler_numero_certificado(const db::Pool& pool);

// The key version issuing stores in `hash_versao`: "0" without a certificate
// number (absent, empty or "0"), else agt.versao_chave trimmed, or "1".
std::string versao_chave(const db::Pool& pool);
std::string versao_chave(db::Executor& c);

// Replaces the signing key by the user's PEM (PKCS #8, else PKCS #1; at
// least 1024 bits; a sound key pair, else "A chave está danificada: ...")
// in one transaction: keeps the outgoing key's public key
// (ANTERIOR), stores the new one enciphered, registers it (IMPORTADA) with
// the caller's AGT_CHAVE audit row naming it, and notes the import time. Returns the
// new public key's PEM. The caller checks the permission.
std::string importar_chave(EstadoApp& estado, std::string_view pem);

}  // namespace mercalo::agt
