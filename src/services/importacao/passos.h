// The master-data steps of an import run and the pure rules they share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/importacao/execucao.h"

namespace mercalo::importacao {

// Company, classifications and inventory types.
void importar_empresa(ContextoImportacao& ctx);
void importar_taxas(ContextoImportacao& ctx);
void importar_motivos(ContextoImportacao& ctx);
void importar_unidades(ContextoImportacao& ctx);
void importar_familias(ContextoImportacao& ctx);
void importar_subfamilias(ContextoImportacao& ctx);
void importar_armazens(ContextoImportacao& ctx);
void ler_tipos_inventario(ContextoImportacao& ctx);

// Articles and their stock.
void importar_artigos(ContextoImportacao& ctx);
void importar_stock(ContextoImportacao& ctx);

// Customers and suppliers, users, and the series prefix of workstation 1.
void importar_entidades(ContextoImportacao& ctx);
void importar_utilizadores(ContextoImportacao& ctx);
void prefixo_series_posto(ContextoImportacao& ctx);

// Batches and the workshop's vehicles and orders, and the article lookup
// they share: by source id (map, then an earlier import's id_origem), then by
// referencia (map, then the table without case).
std::optional<int64_t> artigo_por_origem(db::Executor& tx, const MapasOrigem& mapas, const LinhaOrigem& linha);
void importar_lotes(ContextoImportacao& ctx);
void importar_oficina(ContextoImportacao& ctx);

// The certificate number a document footer names after "processado ...
// n.º", upper-cased; none when there is none or it does not start with a digit.
std::optional<std::string> extrair_certificado(std::string_view rodape);
// A data URL of PNG or JPEG bytes under 1,000,000 bytes; none otherwise.
std::optional<std::string> logo_data_url(std::string_view bytes);
// The JSON array of {banco, conta, iban} from Banco_1..3, Conta_1..3,
// Iban_1..3; none when no bank is named.
std::optional<std::string> bancos_empresa(const LinhaOrigem& linha);
// An inventory type code from its name (Mercadorias, Matérias-primas...).
std::optional<std::string> tipo_inventario_por_nome(std::string_view nome);

// Six decimal digits, uniformly drawn from the system generator.
std::string senha_provisoria();

}  // namespace mercalo::importacao
