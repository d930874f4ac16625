// A restore request: the chosen copy is checked and left, deciphered when it
// is enciphered, as "restauro-pendente.db" in the copies folder, with
// "restaurar.json" in the data directory for the next start to carry out.
// The request names that file and its SHA-256, and carries a proof that this
// installation wrote it: a request planted by anyone else is not honoured.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/setup.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The one file a restore request may name: "restauro-pendente.db" in the
// copies folder of the data directory.
std::filesystem::path copia_pendente(const std::filesystem::path& pasta_dados);

// The request's "prova": HMAC-SHA256, under a key drawn from the master key
// of stored secrets, of the request's compact JSON without "prova", in
// hexadecimal.
std::string prova_do_pedido(std::string_view chave_mestra, const Json& pedido_sem_prova);

// The content of restaurar.json for the copy: {"ficheiro", "origem",
// "pedido_em", "sha256": the copy's SHA-256 in hexadecimal, "prova"}; none
// when the copy cannot be read.
std::optional<Json> pedido_de_restauro(std::string_view chave_mestra, const std::filesystem::path& copia,
                                       const std::string& origem, const std::string& pedido_em);

// {"reiniciar": true, "copia_da_base_atual": the copy of the current
// database taken first when `guardar_atual`, else null}. A refused request
// changes nothing: an earlier pending request stays as it was.
Json pedir_restauro(EstadoApp& estado, const rpc::setup::RestaurarIn& in, bool guardar_atual);

}  // namespace mercalo::servicos
