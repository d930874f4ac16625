/*
 * Ties a caller's key to the document it produced, so that a repeated request can be answered with
 * that document instead of issuing a second one. The key is looked up together with its owner and
 * a digest of the request, and it can be stored only once the document has an id.
 */
#include "services/documentos/emissao/idempotencia.h"

#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "state/contexto.h"

namespace mercalo::emissao {

std::string resumo_do_pedido(const Json& pedido) {
  if (!pedido.is_object()) return para_hex(sha256(pedido.dump()));
  Json conteudo = Json::object();
  // Nulls are dropped so that a field left out and a field sent as null give the same digest. The
  // key and the PIN stay out too, so a retry with another PIN still counts as the same request.
  for (const auto& [nome, valor] : pedido.items())
    if (!valor.is_null() && nome != "idempotencia" && nome != "autorizacao_pin") conteudo[nome] = valor;
  return para_hex(sha256(conteudo.dump()));
}

std::optional<ChaveIdempotencia> chave_da_emissao(const rpc::documentos::EmitirIn& in, const Json& pedido) {
  // A key carried by the API call's context wins over one in the request body and brings its own
  // digest.
  if (auto* ctx = contexto_atual(); ctx && ctx->api_chave_id && ctx->idempotencia)
    return ChaveIdempotencia{*ctx->api_chave_id, *ctx->idempotencia, ctx->resumo_idempotencia.value_or("")};
  if (!in.idempotencia) return std::nullopt;
  std::string idem(aparar_unicode(*in.idempotencia));
  // A key of blanks only is treated as no key.
  if (idem.empty()) return std::nullopt;
  if (contar_caracteres(idem) > kMaximoIdempotencia)
    throw Erro::msg("A chave da venda tem no máximo " + std::to_string(kMaximoIdempotencia) + " caracteres.");
  auto* ctx = contexto_atual();
  // Keys are separate for each owner. Requests without an API key share one owner, so the same
  // text used at two workstations is the same key.
  return ChaveIdempotencia{ctx && ctx->api_chave_id ? *ctx->api_chave_id : kDonoChavesDosPostos, std::move(idem),
                           resumo_do_pedido(pedido)};
}

std::optional<int64_t> documento_da_chave(db::Executor& tx, const ChaveIdempotencia& chave) {
  auto r = tx.linha(
      "SELECT i.documento_id, i.resumo, d.numero_doc FROM api_idempotencia i JOIN documentos d ON d.id = i.documento_id "
      "WHERE i.chave_id = ? AND i.idem = ?",
      {chave.dono, chave.idem});
  if (!r) return std::nullopt;
  // A key kept before digests were kept answers as it always did.
  const Json& resumo = (*r)["resumo"];
  // The same key with different content is refused, because returning the first document would
  // hide that the second request was never issued.
  if (resumo.is_string() && resumo.get<std::string>() != chave.resumo)
    throw Erro::msg("Esta chave já emitiu o documento " + (*r)["numero_doc"].get<std::string>() +
                    " para um pedido diferente: um pedido repetido com a mesma chave tem de ser igual ao primeiro.");
  return (*r)["documento_id"].get<int64_t>();
}

// Stores the digest with the key, which lets documento_da_chave tell a true repeat from a
// different request.
void guardar_chave(db::Executor& tx, const ChaveIdempotencia& chave, int64_t documento_id) {
  tx.executar("INSERT INTO api_idempotencia (chave_id, idem, documento_id, resumo) VALUES (?, ?, ?, ?)",
              {chave.dono, chave.idem, documento_id, chave.resumo});
}

}  // namespace mercalo::emissao
