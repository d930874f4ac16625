// One document with everything the screens, printed forms and sharing need:
// its row with the type's fields, lines, payments, settlements both ways,
// derived documents, withholdings, extra costs, VAT summary, the company,
// the print options, the electronic-invoicing state and its loyalty points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/conexao.h"
#include "rpc/records/documentos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The document's row with its type's fields and the names its ids point to.
inline constexpr std::string_view kDocumentoSql =
    "SELECT d.*, t.descricao AS tipo_desc, t.classe, t.grupo, t.credito, t.externo, t.vias, u.nome AS utilizador, "
    "t.validade_dias, t.prefixo_extenso, t.texto_rodape, t.formato, o.numero_doc AS doc_origem, a.nome AS armazem, "
    "ad.nome AS armazem_destino, ua.nome AS autorizado_por_nome, pz.descricao AS prazo_desc FROM documentos d "
    "JOIN tipos_documento t ON t.codigo = d.tipo_codigo JOIN utilizadores u ON u.id = d.utilizador_id "
    "LEFT JOIN utilizadores ua ON ua.id = d.autorizado_por LEFT JOIN documentos o ON o.id = d.doc_origem_id "
    "LEFT JOIN armazens a ON a.id = d.armazem_id LEFT JOIN armazens ad ON ad.id = d.armazem_destino_id "
    "LEFT JOIN prazos_pagamento pz ON pz.codigo = d.prazo WHERE d.id = ?";

// What the issue knows of the document it has just committed: nothing can
// have settled it or been made from it yet, and it has settlements,
// withholdings, extra costs or loyalty points only when it wrote them.
struct DocumentoAcabadoDeEmitir {
  bool com_liquidacoes = true, com_retencoes = true, com_custos = true, com_pontos = true;
};
// The answer of documentos.obter, written as compact JSON text straight from
// its statements (the text json_compacto writes for the same value). Needs a
// session; NaoEncontrado for an unknown id; "Este documento é de outra loja."
// for a user bound to another shop. The issue reads back what it has just
// written, in its own transaction before the commit, and skips the reads
// whose answer it already has (`novo`).
std::string documento_em_texto(EstadoApp& estado, db::Executor& c, int64_t id,
                               const DocumentoAcabadoDeEmitir* novo = nullptr);
// The same answer as a value, for callers inside the program.
Json obter_documento(EstadoApp& estado, int64_t id);
RespostaJson documentos_obter(EstadoApp& estado, const rpc::documentos::IdIn& in);

}  // namespace mercalo::servicos
