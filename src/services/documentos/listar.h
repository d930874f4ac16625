// The document lists of the front-end: documentos.listar (filtered summary
// rows, newest first, restricted to the user's shop), documentos.creditavel
// (what of a document is still creditable) and documentos.auxiliares (the
// lookup lists of the document form).
#pragma once

#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/conexao.h"
#include "rpc/records/documentos.h"
#include "rpc/records/documentos_lista.h"
#include "state/estado.h"

namespace mercalo::servicos {

// At most `limite` rows (1000 when absent; a negative limit lifts it),
// written straight as text from the statement; with `apos`, the rows after
// that document. With `resumo`, an object {linhas, quantos, totais}: the rows,
// the count of the whole filter and its totals per type, class and state
// ({tipo_codigo, classe, estado, quantos, total}), whatever the page's size.
RespostaJson documentos_listar(EstadoApp& estado, const rpc::documentos::Filtro& f);
// The statement of a page of the list (the rows, without the summary) and
// its bound values, as documentos_listar runs it.
struct SqlDaPagina {
  std::string sql;
  std::vector<db::Parametro> ps;
};
SqlDaPagina documentos_pagina_sql(const Sessao& s, const rpc::documentos::Filtro& f);
// Per article and in total: invoiced, already credited, still creditable.
Json documentos_creditavel(EstadoApp& estado, const rpc::documentos::IdIn& in);
// {prazos, retencoes, moedas, tipos_custo}.
Json documentos_auxiliares(EstadoApp& estado);

}  // namespace mercalo::servicos
