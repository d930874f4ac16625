/*
 * Keeps the mail settings as one JSON text under a config key, with the password apart in the
 * secret store, and prepares sends from them. The settings screen and enviar_email both read
 * through ler_config_email, so they see the same values and defaults. The three RPC methods demand
 * the same permission; enviar_email checks none and leaves that to its callers.
 */
#include "services/email/email.h"

#include "core/erro.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "smtp/cliente.h"
#include "smtp/enderecos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kChaveEmail = "email";
constexpr std::string_view kChaveSenhaEmail = "email.senha";
constexpr std::string_view kPermissaoEmail = "sistema.configuracoes";

// This object is both what is stored and what the screen receives, so a field added here reaches
// both. The password is left out for that reason.
Json json_da_config_email(const EmailCfg& c) {
  return {{"servidor", c.servidor},     {"porta", c.porta},
          {"seguranca", rpc::email::nome_seguranca_email(c.seguranca)},
          {"utilizador", c.utilizador}, {"remetente", c.remetente},
          {"nome", c.nome},             {"copia", c.copia}};
}

bool tem_espaco_unicode(std::string_view texto) {
  // The step n is the length of the character just read, so a space of several bytes is recognised
  // whole.
  for (size_t i = 0, n = 1; i < texto.size(); i += n)
    if (espaco_unicode(ler_caracter_utf8(texto, i, n))) return true;
  return false;
}

}  // namespace

EmailCfg ler_config_email(const db::Pool& pool) {
  const auto guardado = db::ler_config(pool, kChaveEmail);
  if (!guardado) return {};
  // Covers the decoding only; the database read stands before it, so its failure reaches the
  // caller.
  try {
    return rpc::email::ler_config(ler_json(*guardado)).cfg;
  } catch (const Erro&) {
    return {};
  }
}

EnvioPreparado enviar_email(const db::Pool& pool) {
  const EmailCfg c = ler_config_email(pool);
  if (c.servidor.empty() || !smtp::validar_email(c.remetente))
    throw erro_msg("O envio por email não está configurado (Configurações › Email).");
  EnvioPreparado r;
  smtp::ParametrosSmtp& p = r.parametros;
  p.servidor = c.servidor;
  p.utilizador = c.utilizador;
  // A missing password becomes an empty one, but a failure to read it is passed on, unlike in
  // email_config.
  p.senha = segredos::ler_segredo(pool, kChaveSenhaEmail).value_or("");
  p.remetente = c.remetente;
  p.nome = c.nome;
  // Without a sender name the company's is used: NULLIF turns a blank trade name into NULL, so
  // COALESCE moves on to the plain name.
  if (p.nome.empty()) {
    auto ligacao = pool.obter();
    p.nome = ligacao.texto("SELECT COALESCE(NULLIF(designacao_comercial, ''), nome) FROM empresa WHERE id = 1")
                 .value_or("");
  }
  p.porta = c.porta;
  p.seguranca = c.seguranca;
  r.copia = smtp::lista_emails(c.copia);
  return r;
}

Json email_config(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoEmail);
  Json r = json_da_config_email(ler_config_email(estado.pool));
  bool tem_senha = false;
  try {
    const auto senha = segredos::ler_segredo(estado.pool, kChaveSenhaEmail);
    tem_senha = senha && !senha->empty();
  } catch (const Erro&) {
    // A password that cannot be read counts as none.
  }
  r["tem_senha"] = tem_senha;
  return r;
}

Json email_config_guardar(EstadoApp& estado, const rpc::email::ConfigIn& in) {
  exigir_permissao(estado, kPermissaoEmail);
  EmailCfg c = in.cfg;
  for (std::string* t : {&c.servidor, &c.utilizador, &c.remetente, &c.nome, &c.copia})
    *t = std::string(aparar_unicode(*t));
  if (c.servidor.empty() || tem_espaco_unicode(c.servidor))
    throw erro_msg("Indique o servidor de email (SMTP), ex.: smtp.gmail.com.");
  if (c.porta == 0)
    throw erro_msg("Indique a porta do servidor de email (465 para SSL/TLS, 587 para STARTTLS).");
  if (!smtp::validar_email(c.remetente)) throw erro_msg("Indique o email do remetente.");
  // The parsed list is dropped; the call stands here so that a failure in it comes before anything
  // is stored.
  smtp::lista_emails(c.copia);
  db::gravar_config(estado.pool, kChaveEmail, json_compacto(json_da_config_email(c)));
  // The screen is told only whether a password exists, so an empty or absent one means unchanged
  // and keeps the stored one.
  if (in.senha && !in.senha->empty()) segredos::gravar_segredo(estado.pool, kChaveSenhaEmail, *in.senha);
  return email_config(estado);
}

Json email_testar(EstadoApp& estado, const rpc::email::TesteIn& in) {
  exigir_permissao(estado, kPermissaoEmail);
  EnvioPreparado envio = enviar_email(estado.pool);
  smtp::MensagemEmail m;
  m.para = smtp::lista_emails(in.para);
  m.assunto = "Teste de email do Mercalo";
  // The name is read here, before the parameters are moved into the send. The configured copies
  // are not added to the test.
  m.texto = "O envio de documentos por email de " + envio.parametros.nome + " está a funcionar.";
  return {{"resposta", smtp::executar_envio_smtp(estado.bloqueante, std::move(envio.parametros), std::move(m))}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_email(Tabela& t) {
  t.adicionar("email.config", sem_parametros(&servicos::email_config));
  t.adicionar("email.configGuardar", com_registo(&servicos::email_config_guardar));
  t.adicionar("email.testar", com_registo(&servicos::email_testar));
}

}  // namespace mercalo::rpc
