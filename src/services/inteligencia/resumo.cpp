// The daily summary's settings, its send and the methods of its screen.
#include "services/inteligencia/resumo.h"

#include <algorithm>
#include <limits>

#include "core/erro.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/email/email.h"
#include "smtp/cliente.h"
#include "smtp/enderecos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The addresses joined by ", ", as they are stored and reported.
std::string juntar_enderecos_resumo(const std::vector<std::string>& lista) {
  std::string r;
  for (const auto& e : lista) r += (r.empty() ? "" : ", ") + e;
  return r;
}

}  // namespace

// A member that is absent keeps its own default, but one of the wrong type discards everything
// read so far: {"ativo":true,"hora":-1} gives `ativo` false and `hora` 8, so a damaged row leaves
// the automatic send off.
ResumoCfg ler_resumo_cfg(const db::Pool& pool) {
  const Json v = ler_json_ou_nulo(db::ler_config(pool, kChaveResumoEmail));
  if (!v.is_object()) return {};
  ResumoCfg c;
  if (const auto it = v.find("ativo"); it != v.end()) {
    if (!it->is_boolean()) return {};
    c.ativo = it->get<bool>();
  }
  if (const auto it = v.find("para"); it != v.end()) {
    if (!it->is_string()) return {};
    c.para = it->get<std::string>();
  }
  if (const auto it = v.find("hora"); it != v.end()) {
    // Negative and fractional numbers are not unsigned in the parsed JSON and stop here. The range
    // is checked before the narrowing, because 4294967296 would otherwise wrap to hour 0.
    if (!it->is_number_unsigned() || it->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) return {};
    c.hora = uint32_t(it->get<uint64_t>());
  }
  // Null and absent both leave `enviado` empty, which means that no automatic send has been
  // recorded.
  if (const auto it = v.find("enviado"); it != v.end()) {
    if (it->is_string())
      c.enviado = it->get<std::string>();
    else if (!it->is_null())
      return {};
  }
  return c;
}

void gravar_resumo_cfg(const db::Pool& pool, const ResumoCfg& cfg) {
  // The members in their stored order, which the key-ordered Json would lose.
  nlohmann::ordered_json v;
  v["ativo"] = cfg.ativo;
  v["para"] = cfg.para;
  v["hora"] = cfg.hora;
  v["enviado"] = cfg.enviado ? nlohmann::ordered_json(*cfg.enviado) : nlohmann::ordered_json(nullptr);
  // The replace handler writes a substitute character for invalid UTF-8, where the default one
  // would throw and lose the save.
  db::gravar_config(pool, kChaveResumoEmail, v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The change is made inside the stored JSON by one statement, with no read beforehand. When no row
// has the key, nothing is updated and no row is created.
void marcar_resumo_enviado(const db::Pool& pool, const std::string& dia) {
  pool.obter().executar("UPDATE config SET valor = json_set(valor, '$.enviado', ?) WHERE chave = ?",
                        {dia, std::string(kChaveResumoEmail)});
}

void enviar_resumo(EstadoApp& estado, const std::vector<std::string>& para) {
  EnvioPreparado envio = enviar_email(estado.pool);
  ResumoEmail resumo = compor_resumo(estado);
  smtp::MensagemEmail m;
  // Copied, not moved: the list belongs to the caller, and `inteligencia_resumo_enviar` still
  // names the addresses in its answer.
  m.para = para;
  m.assunto = std::move(resumo.assunto);
  m.texto = std::move(resumo.texto);
  m.html = std::move(resumo.html);
  smtp::executar_envio_smtp(estado.bloqueante, std::move(envio.parametros), std::move(m));
}

Json inteligencia_resumo_config(EstadoApp& estado) {
  exigir_permissao(estado, "relatorios.ver");
  const ResumoCfg c = ler_resumo_cfg(estado.pool);
  const EmailCfg email = ler_config_email(estado.pool);
  return Json{{"ativo", c.ativo},
              {"para", c.para},
              {"hora", c.hora},
              {"enviado", c.enviado ? Json(*c.enviado) : Json(nullptr)},
              {"email_configurado", !email.servidor.empty() && smtp::validar_email(email.remetente)}};
}

// Starts from the stored settings, so `enviado` survives the save: changing the hour after today's
// automatic send does not cause a second one.
Json inteligencia_resumo_guardar(EstadoApp& estado, const rpc::inteligencia::GuardarIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  ResumoCfg c = ler_resumo_cfg(estado.pool);
  const std::vector<std::string> para = smtp::lista_emails(in.para);
  // An empty list is accepted while the summary is off, so the address can be cleared. The result
  // of `enviar_email` is dropped; if it throws, nothing has been written yet.
  if (in.ativo) {
    if (para.empty()) throw erro_msg("Indique o email para onde vai o resumo.");
    enviar_email(estado.pool);
  }
  c.ativo = in.ativo;
  c.para = juntar_enderecos_resumo(para);
  // An omitted hour keeps the stored one, and anything above 23 becomes 23, since the scheduler
  // compares it with an hour of the day.
  c.hora = std::min<uint32_t>(in.hora.value_or(c.hora), 23);
  gravar_resumo_cfg(estado.pool, c);
  return inteligencia_resumo_config(estado);
}

// Uses the stored addresses whether or not `ativo` is set, and does not touch `enviado`, so a
// manual send does not replace the automatic one of the same day.
Json inteligencia_resumo_enviar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.configuracoes");
  const std::vector<std::string> para = smtp::lista_emails(ler_resumo_cfg(estado.pool).para);
  if (para.empty()) throw erro_msg("Indique primeiro o email para onde vai o resumo.");
  enviar_resumo(estado, para);
  return Json{{"ok", true}, {"mensagem", "Resumo enviado para " + juntar_enderecos_resumo(para) + "."}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_resumo_email(Tabela& t) {
  t.adicionar("inteligencia.resumoConfig", sem_parametros(&servicos::inteligencia_resumo_config));
  t.adicionar("inteligencia.resumoGuardar", com_registo(&servicos::inteligencia_resumo_guardar));
  t.adicionar("inteligencia.resumoEnviar", sem_parametros(&servicos::inteligencia_resumo_enviar));
}

}  // namespace mercalo::rpc
