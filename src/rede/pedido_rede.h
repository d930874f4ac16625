// One call of a remote client once its envelope has opened and passed the
// channel's guards: the methods a remote client may not run, the download of
// files this device made on the server, the registry of remote sessions, and
// the call itself inside the device's call context.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "rede/canal.h"
#include "state/estado.h"

namespace mercalo::rede {

// {"ok": true, "dados": …, "id": …} or {"ok": false, "erro": …, "id": …}, the
// request's id; data written as text (long lists) stays text.
RespostaJson executar_pedido_rede(EstadoApp& estado, const Pedido& pedido, const std::string& endereco,
                                  bool pela_internet, const std::optional<std::string>& agente,
                                  const std::string& local);

// Whether a method never runs for a remote client.
bool metodo_recusado_rede(std::string_view metodo);

inline constexpr std::string_view kErroMetodoLocal =
    "Esta função só se usa no próprio computador (na aplicação Mercalo instalada), não a partir de outro posto.";
// The refusal of a call that names a workstation the server does not have:
// its calls would otherwise go under another till's cash session and series.
std::string erro_posto_inexistente(int64_t posto);
inline constexpr std::string_view kErroFicheiroIndisponivel = "Ficheiro indisponível: gere-o de novo neste posto.";
// The largest file sent to a browser.
inline constexpr uintmax_t kFicheiroDescarregavelMaximo = 209'715'200;

// Files offered for download: the calling token may fetch a file that one of
// its own calls of a file-making method produced, within the hour.
void registar_ficheiro_gerado(const std::string& token, std::string_view metodo, const Json& resultado);
void esquecer_ficheiros_gerados();

}  // namespace mercalo::rede
