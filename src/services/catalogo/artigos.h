// The read side of the catalogue as the front-end sees it, and the removal
// of an article (deleted when nothing uses it, else deactivated).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/conexao.h"
#include "rpc/records/catalogo.h"
#include "rpc/records/comum.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The page is written straight as text from its statement (500 rows by default).
RespostaJson artigos_listar(EstadoApp& estado, const rpc::artigos::ArtigosFiltro& in);
// artigos.listar narrowed by the trigram index (com_indice) or reading every
// article: the same rows in the same order either way.
db::LinhasJson listar_artigos(EstadoApp& estado, const rpc::artigos::ArtigosFiltro& in, bool com_indice);
// The trigram index query (FTS5 MATCH text) that picks the candidates of a
// search for `q`: every piece of `q` between the user's wildcards (% and _)
// that has three characters or more, each as a quoted phrase, all required.
// Nothing when no piece is that long: the search then reads every article.
std::optional<std::string> consulta_trigramas(std::string_view q);
Json artigos_obter(EstadoApp& estado, const rpc::IdIn& in);
Json artigos_por_ids(EstadoApp& estado, const rpc::artigos::IdsIn& in);
Json artigos_componentes(EstadoApp& estado, const rpc::IdIn& in);
Json artigos_codigo_usado(EstadoApp& estado, const rpc::artigos::CodigoUsadoIn& in);
Json artigos_eliminar(EstadoApp& estado, const rpc::IdIn& in);

}  // namespace mercalo::servicos
