/*
 * Numbers and signs the next document of a series from what the series row says about the last
 * one. numerar_e_assinar reads the row, refuses an earlier date, checks the last document when it
 * is going to sign, then builds the number, signs and writes the row back. Each signature covers
 * the previous one, which links the documents into a chain. The row is advanced before the
 * document exists, so the caller must insert it in the same transaction, or the next signed issue
 * is refused by conferir_ultimo_da_serie.
 */
#include "agt/cadeia.h"

#include "agt/assinatura.h"
#include "core/erro.h"

namespace mercalo::agt {

bool sempre_assinado(std::string_view tipo_codigo) {
  for (std::string_view c : kTiposSempreAssinados)
    if (c == tipo_codigo) return true;
  return false;
}

// The subquery gives null for a series without documents, and the row's own date then stands.
UltimoDaSerie ler_ultimo_da_serie(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie) {
  // The last-numbered document of the series, found on the index of
  // (type, series, number) without reading the rest of the series.
  auto st = tx.consultar(
      "SELECT s.ultimo_numero, s.ultimo_hash, s.data_ultimo, (SELECT d.data_emissao FROM documentos d "
      "WHERE d.tipo_codigo = s.tipo_codigo AND d.serie = s.serie ORDER BY d.numero DESC LIMIT 1) "
      "FROM series s WHERE s.tipo_codigo = ? AND s.serie = ?",
      {tipo_codigo, serie});
  if (!st.passo()) throw Erro::db("a série " + std::string(serie) + " de " + std::string(tipo_codigo) + " não existe");
  UltimoDaSerie u{st.inteiro(0), st.texto(1), st.texto_opt(2)};
  // The series row's date alone can be rolled back; the document itself stays.
  if (auto ultimo_documento = st.texto_opt(3); ultimo_documento && (!u.data_ultimo || *u.data_ultimo < *ultimo_documento))
    u.data_ultimo = std::move(ultimo_documento);
  return u;
}

// Byte order matches the calendar only for dates in one zero-padded, year-first form: "2026-01-09"
// sorts before "2026-01-10".
bool verificar_ordem_cronologica(const std::optional<std::string>& data_ultimo, std::string_view data_emissao) {
  // std::string_view compares bytes as unsigned, the shorter text first.
  return data_ultimo && data_emissao < std::string_view(*data_ultimo);
}

void conferir_ultimo_da_serie(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie,
                              const UltimoDaSerie& u) {
  // A series that has issued nothing has no document to compare with.
  if (u.ultimo_numero <= 0) return;
  auto st = tx.consultar("SELECT hash, importado FROM documentos WHERE tipo_codigo = ? AND serie = ? AND numero = ?",
                         {tipo_codigo, serie, u.ultimo_numero});
  bool conforme = st.passo() && st.texto(0) == u.ultimo_hash;
  // An imported last document is acceptable only while no lower number was signed here; finding
  // one such row makes the series fail.
  if (conforme && st.inteiro(1) != 0)
    conforme = !tx.inteiro(
        "SELECT 1 FROM documentos WHERE tipo_codigo = ? AND serie = ? AND numero < ? AND importado = 0 AND hash <> '' "
        "LIMIT 1",
        {tipo_codigo, serie, u.ultimo_numero});
  if (!conforme)
    throw erro_msg("A série " + std::string(tipo_codigo) + " " + std::string(serie) +
                   " foi alterada fora do Mercalo: o n.º " + std::to_string(u.ultimo_numero) +
                   " que ela dá como último não existe, não tem a assinatura guardada na série ou foi marcado como "
                   "importado depois de documentos emitidos aqui. Esta série não emite mais até ser reposta a partir "
                   "de uma cópia de segurança; corra a verificação de integridade (Certificação AGT) e chame o "
                   "técnico.");
}

Numeracao numerar_e_assinar(db::Executor& tx, std::string_view tipo_codigo, std::string_view serie,
                            std::string_view data_emissao, std::string_view data_hora, int64_t total,
                            const ChaveRsa* chave) {
  UltimoDaSerie u = ler_ultimo_da_serie(tx, tipo_codigo, serie);
  // The check returns true only when a last date exists, so dereferencing it in the message is
  // valid.
  if (verificar_ordem_cronologica(u.data_ultimo, data_emissao))
    throw erro_msg("A data do documento (" + std::string(data_emissao) +
                   ") é anterior à do último documento da série " + std::string(serie) + " (" + *u.data_ultimo + ").");
  // Runs before anything is signed or written, so a refused series stays as it was. Without a key
  // no signature is chained, and the check is skipped.
  if (chave) conferir_ultimo_da_serie(tx, tipo_codigo, serie, u);
  Numeracao n;
  n.numero = u.ultimo_numero + 1;
  // Built before signing because the signed text contains it: type "FR", series "2026" and last
  // number 14 give "FR 2026/15".
  n.numero_doc = std::string(tipo_codigo) + " " + std::string(serie) + "/" + std::to_string(n.numero);
  if (chave) {
    n.hash = assinar_rsa_sha1(*chave, texto_assinado(data_emissao, data_hora, n.numero_doc, total, u.ultimo_hash));
    n.hash_controlo = caracteres_controlo(n.hash);
  }
  // Without a key the number and date still advance, but the previous signature is written back
  // unchanged, so the chain's last link is not replaced by an empty text.
  tx.executar(
      "UPDATE series SET ultimo_numero = ?, ultimo_hash = ?, data_ultimo = ? WHERE tipo_codigo = ? AND serie = ?",
      {n.numero, chave ? n.hash : u.ultimo_hash, data_emissao, tipo_codigo, serie});
  return n;
}

}  // namespace mercalo::agt
