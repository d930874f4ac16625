#include "services/documentos/emissao/idempotencia.h"

#include "core/erro.h"
#include "core/unicode.h"
#include "state/contexto.h"

namespace mercalo::emissao {

std::optional<ChaveIdempotencia> chave_da_emissao(const rpc::documentos::EmitirIn& in) {
  if (auto* ctx = contexto_atual(); ctx && ctx->api_chave_id && ctx->idempotencia)
    return ChaveIdempotencia{*ctx->api_chave_id, *ctx->idempotencia};
  if (!in.idempotencia) return std::nullopt;
  std::string idem(aparar_unicode(*in.idempotencia));
  if (idem.empty()) return std::nullopt;
  if (contar_caracteres(idem) > kMaximoIdempotencia)
    throw Erro::msg("A chave da venda tem no máximo " + std::to_string(kMaximoIdempotencia) + " caracteres.");
  auto* ctx = contexto_atual();
  return ChaveIdempotencia{ctx && ctx->api_chave_id ? *ctx->api_chave_id : kDonoChavesDosPostos, std::move(idem)};
}

std::optional<int64_t> documento_da_chave(db::Executor& tx, const ChaveIdempotencia& chave) {
  return tx.inteiro("SELECT documento_id FROM api_idempotencia WHERE chave_id = ? AND idem = ?",
                    {chave.dono, chave.idem});
}

void guardar_chave(db::Executor& tx, const ChaveIdempotencia& chave, int64_t documento_id) {
  tx.executar("INSERT INTO api_idempotencia (chave_id, idem, documento_id) VALUES (?, ?, ?)",
              {chave.dono, chave.idem, documento_id});
}

}  // namespace mercalo::emissao
