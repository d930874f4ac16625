// The daily summary e-mail: its settings (config key
// `inteligencia.resumo_email`), the composition of one summary of yesterday
// (subject, plain text and a 600 px HTML card) and its send, and the methods
// of the screen "Painel › Resumo de ontem › Por email":
// inteligencia.resumoConfig, inteligencia.resumoGuardar,
// inteligencia.resumoEnviar. The automatic send once a day is resumo_tarefa.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "rpc/records/inteligencia.h"
#include "state/estado.h"

namespace mercalo::servicos {

inline constexpr std::string_view kChaveResumoEmail = "inteligencia.resumo_email";

// The stored settings. `enviado` is the local date of the last automatic
// send, written only by the scheduler.
struct ResumoCfg {
  bool ativo = false;
  std::string para;
  uint32_t hora = 8;
  std::optional<std::string> enviado;
};

// The stored settings; the defaults when none are stored or the value does
// not decode (a member of the wrong type, a negative or too large `hora`).
// Only a database failure fails.
ResumoCfg ler_resumo_cfg(const db::Pool& pool);
// Writes the whole row: {"ativo","para","hora","enviado"} in that order.
void gravar_resumo_cfg(const db::Pool& pool, const ResumoCfg& cfg);
// Sets only `enviado` of the stored row, leaving whatever else a store made
// meanwhile.
void marcar_resumo_enviado(const db::Pool& pool, const std::string& dia);

// One composed summary.
struct ResumoEmail {
  std::string assunto;
  std::string texto;
  std::string html;
};

// The figures of the summary, in the shape of inteligencia.painel's answer
// ({resumo, previsoes: {fecho_mes, ruptura, tesouraria}, alertas}), the
// company name and yesterday's date give the summary. Never fails: missing
// or mistyped members only shorten the text.
ResumoEmail escrever_resumo(const Json& dados, std::string_view empresa, Data ontem);
// Gathers yesterday's figures over every warehouse and the company name, then
// writes the summary. Fails only with the database's Erro.
ResumoEmail compor_resumo(const EstadoApp& estado);
// Composes and sends one summary to these addresses only (never the
// settings' copy list).
void enviar_resumo(EstadoApp& estado, const std::vector<std::string>& para);

Json inteligencia_resumo_config(EstadoApp& estado);
Json inteligencia_resumo_guardar(EstadoApp& estado, const rpc::inteligencia::GuardarIn& in);
Json inteligencia_resumo_enviar(EstadoApp& estado);

}  // namespace mercalo::servicos
