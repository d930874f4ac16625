// Documents written straight into the tables for the report tests: unsigned,
// with the totals, dates, state and origin a test sets, their lines and their
// payment lines.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "db/conexao.h"

namespace mercalo::teste {

struct DocumentoDeRelatorio {
  std::string tipo = "FT";
  std::string data = "2025-03-07";
  std::optional<std::string> data_hora;  // the date at 10:00 when absent
  std::string estado = "N";
  int64_t importado = 0;
  std::string entidade_nome = "Cliente Bom";
  std::string entidade_nif = "500111222";
  std::optional<int64_t> entidade_id;
  std::optional<int64_t> armazem_id = 1;
  std::optional<int64_t> doc_origem_id;
  int64_t total_liquido = 0, total_iva = 0, total_retencao = 0, total = 0;
  std::optional<std::string> numero_doc;  // "{tipo} R/{n}" when absent
};

// Inserts the document; gives its id.
int64_t inserir_documento_relatorio(db::Executor& c, const DocumentoDeRelatorio& d);
// A line of an article (or a free-text line without one).
void inserir_linha_relatorio(db::Executor& c, int64_t documento_id, std::optional<int64_t> artigo_id,
                             double quantidade, int64_t preco_unitario, int64_t valor_liquido);
void inserir_pagamento_relatorio(db::Executor& c, int64_t documento_id, const std::string& modo, int64_t valor);

}  // namespace mercalo::teste
