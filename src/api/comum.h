// What every route of the integration API shares: the body reader, the
// member and range checks, the id of a path segment, the hiding of cost
// figures, and the JSON forms in which articles, customers and suppliers and
// documents leave the API.
//
// A check that may refuse gives a `RecusaApi`: none to go on, or the answer
// that ends the request. A check that also reads a value writes it to its
// last argument.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/resposta.h"
#include "core/json.h"
#include "db/conexao.h"
#include "state/contexto.h"
#include "state/estado.h"

namespace mercalo::api {

struct ChamadaApi;

using RecusaApi = std::optional<RespostaApi>;

// An optional "+" or "-" and one or more decimal digits, nothing else,
// fitting a signed 64-bit integer.
std::optional<int64_t> inteiro_com_sinal(std::string_view texto);

// An empty or blank body (spaces, tabs, CR, LF) is an empty object; otherwise
// a JSON object, or 400 pedido_invalido.
RecusaApi ler_corpo_api(std::string_view corpo, Json& objeto);
// 400 campo_desconhecido naming, in the object's order, the members that are
// not accepted (exact names).
RecusaApi campos_desconhecidos(const Json& corpo, std::initializer_list<std::string_view> aceites);
// Absent or null, or a finite number from 0 to `limite` (both included).
bool valor_no_intervalo(const Json* valor, double limite);
// A path segment as a positive id, or 404 "Identificador inválido: {}".
RecusaApi id_do_caminho(std::string_view segmento, int64_t& id);

// The context a service runs in on behalf of the key: origin "api", the
// key's id, its user with the key's effective permissions, its workstation.
ContextoChamada contexto_api(const ChamadaApi& chamada);
// Runs one service method in that context; its Erro is thrown.
Json executar_servico_api(EstadoApp& estado, const ChamadaApi& chamada, std::string_view metodo, const Json& params);

// Removes custo, custo_medio, valor_custo, lucro and margem at any depth.
void retirar_custos(Json& valor);
// Each named member holding an integer becomes false when 0, true otherwise.
void inteiros_para_booleanos(Json& objeto, std::initializer_list<const char*> nomes);

// The article query: warehouse bound as ?1; the caller appends its WHERE
// clause and order. Articles whose VAT rate is missing give no row.
const std::string& sql_artigo_api();
// One row of that query as the API shows it to a key with these permissions.
Json artigo_api(Json linha, const std::vector<std::string>& permissoes);

// The entity query; the caller appends its WHERE clause (saldo and credito
// are the sums over the entity's documents in state 'N').
const std::string& sql_entidade_api();
// One row of the entity query as the API shows it.
Json entidade_api(Json linha);
// The entity of that id seen as a customer ("C") or a supplier ("F"); an
// entity of type "A" is both. 404 "O cliente {} não existe." (or "O
// fornecedor …") when there is none; a database failure is thrown.
RecusaApi obter_entidade_api(db::Executor& c, int64_t id, std::string_view tipo, Json& entidade);

// A document as the API shows it, from the answer of documentos.obter or
// documentos.emitir.
Json documento_api(const Json& resposta, const std::vector<std::string>& permissoes);

// The first 10 characters of a date or date-time parameter.
std::optional<std::string> cortar_data(const std::optional<std::string>& texto);
// The integer ids of the first `limite` objects of a list.
std::vector<int64_t> ids_da_pagina(const Json& lista, int64_t limite);
// The ids in decimal, joined by "," (an SQL IN list of integers).
std::string ids_em_texto(const std::vector<int64_t>& ids);

}  // namespace mercalo::api
