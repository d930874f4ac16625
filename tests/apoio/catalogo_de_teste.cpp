/*
 * Writes rows with fixed values in the columns a test doesn't choose. The results of the first two
 * inserts serve as the article and document ids that a line takes, so those rows come before their
 * lines.
 */
#include "apoio/catalogo_de_teste.h"

#include <string>

namespace mercalo::teste {

int64_t inserir_artigo(db::Executor& c, std::string_view referencia, std::string_view descricao) {
  return c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id) VALUES (?, ?, 1)", {referencia, descricao});
}

int64_t inserir_documento(db::Executor& c, std::string_view tipo, std::optional<int64_t> armazem_id,
                          std::string_view estado) {
  // The count covers documents of every type: with two rows in the table, an "FT" becomes number
  // 3, "FT T/3".
  const int64_t numero = c.inteiro("SELECT COUNT(*) + 1 FROM documentos").value_or(1);
  const std::string numero_doc = std::string(tipo) + " T/" + std::to_string(numero);
  return c.inserir(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, armazem_id, estado) VALUES (?, 'T', ?, ?, '2025-03-07', '2025-03-07T10:00:00', "
      "'Consumidor Final', '999999999', 1, ?, ?)",
      {tipo, numero, numero_doc, armazem_id, estado});
}

void inserir_linha(db::Executor& c, int64_t documento_id, int64_t artigo_id, double quantidade) {
  // The line number is 1 and the amounts are zero on each call; only the quantity varies.
  c.executar(
      "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, "
      "preco_unitario, valor_liquido, valor_iva, total) VALUES (?, 1, ?, 'R', 'Linha', ?, 0, 0, 0, 0)",
      {documento_id, artigo_id, quantidade});
}

}  // namespace mercalo::teste
