// The lookups every history importer shares: the earlier product's document
// types to this system's type codes, its document numbers to a series and a
// number, and a document's lines.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/conexao.h"
#include "services/importacao/execucao.h"
#include "services/importacao/origem.h"

namespace mercalo::importacao {

// The type code (a static text of two or three letters: FT, VFR, SS...) for
// the earlier product's abbreviation, description and type id; none when
// nothing recognises it.
std::optional<std::string_view> tipo_documento_por_nome(std::optional<std::string_view> abreviatura,
                                                        std::optional<std::string_view> descricao,
                                                        std::optional<int64_t> id);

// A document number split into this system's series ("FT 2019/123" gives
// DFT2019) and its number (123); no number when the text has none.
struct NumeroDocumentoPartido {
  std::string serie;
  std::optional<int64_t> numero;
  bool operator==(const NumeroDocumentoPartido&) const = default;
};
NumeroDocumentoPartido partir_numero_doc(std::string_view numero_doc);

// Inserts one document's source lines, in order and numbered from 1, under
// the document `documento_id`. They move no stock.
void importar_linhas_documento(db::Executor& tx, const MapasOrigem& mapas, const std::vector<const LinhaOrigem*>& linhas,
                               int64_t documento_id);

// Source amounts in cêntimos subtracted and added, saturating at the 64-bit
// limits as the amounts themselves do.
int64_t diferenca_centimos_origem(int64_t a, int64_t b);
int64_t soma_centimos_origem(int64_t a, int64_t b);

// The documents history (invoices, notes, purchase and stock documents) with
// their lines and payments, as read-only imported documents.
void importar_documentos(ContextoImportacao& ctx);

}  // namespace mercalo::importacao
