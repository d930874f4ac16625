#include "apoio/documentos_de_relatorio.h"

#include "apoio/importacao_aberta_de_teste.h"

namespace mercalo::teste {

int64_t inserir_documento_relatorio(db::Executor& c, const DocumentoDeRelatorio& d) {
  if (d.importado) abrir_importacao_de_teste(c);
  const int64_t numero = c.inteiro("SELECT COUNT(*) + 1 FROM documentos").value_or(1);
  const std::string numero_doc = d.numero_doc.value_or(d.tipo + " R/" + std::to_string(numero));
  return c.inserir(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
      "entidade_nome, entidade_nif, utilizador_id, armazem_id, estado, importado, doc_origem_id, total_liquido, "
      "total_iva, total_retencao, total) VALUES (?, 'R', ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
      {d.tipo, numero, numero_doc, d.data, d.data_hora.value_or(d.data + "T10:00:00"), d.entidade_id,
       d.entidade_nome, d.entidade_nif, d.armazem_id, d.estado, d.importado, d.doc_origem_id, d.total_liquido,
       d.total_iva, d.total_retencao, d.total});
}

void inserir_linha_relatorio(db::Executor& c, int64_t documento_id, std::optional<int64_t> artigo_id,
                             double quantidade, int64_t preco_unitario, int64_t valor_liquido) {
  c.executar(
      "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, "
      "preco_unitario, valor_liquido, valor_iva, total) VALUES (?, 1, ?, 'R', 'Linha', ?, ?, ?, 0, ?)",
      {documento_id, artigo_id, quantidade, preco_unitario, valor_liquido, valor_liquido});
}

void inserir_pagamento_relatorio(db::Executor& c, int64_t documento_id, const std::string& modo, int64_t valor) {
  c.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, ?, ?)",
             {documento_id, modo, valor});
}

}  // namespace mercalo::teste
