/*
 * Checks the addresses, the document's state and the mail settings, then renders, sends and
 * records the document, in that order. An exception from the send skips the audit row, so that row
 * stands for a send that returned. A session is enough; no further permission is asked for.
 */
#include "services/email/envio_documento.h"

#include "core/erro.h"
#include "rpc/tabela.h"
#include "services/documentos/obter.h"
#include "services/email/documento_partilha.h"
#include "services/email/email.h"
#include "services/impressao/formatos.h"
#include "smtp/cliente.h"
#include "smtp/enderecos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json documentos_enviar_email(EstadoApp& estado, const rpc::documentos::EnviarIn& in) {
  const Sessao s = sessao_obrigatoria(estado);
  std::vector<std::string> para = smtp::lista_emails(in.para);
  if (para.empty()) throw erro_msg("Indique o email do cliente.");
  const Json vista = obter_documento(estado, in.id);
  // A reference into vista, which therefore has to outlive each use of d below.
  const Json& d = json_membro(vista, "documento");
  if (json_texto(d, "estado") == "A") throw erro_msg("O documento está anulado.");
  EnvioPreparado envio = enviar_email(estado.pool);

  const std::string numero = json_texto(d, "numero_doc");
  smtp::MensagemEmail m;
  // Copied, not moved, because the audit text and the answer still need the addresses after the
  // message is gone.
  m.para = para;
  m.copia = std::move(envio.copia);
  m.assunto = json_texto(d, "tipo_desc") + " " + numero + " — " + nome_empresa_documento(vista);
  m.texto = texto_documento_partilha(vista, false);
  m.html = html_email_documento(vista);
  std::string resposta = smtp::executar_envio_smtp(estado.bloqueante, std::move(envio.parametros), std::move(m));

  std::string enviados;
  // Two addresses are recorded as "a, b".
  for (const std::string& e : para) enviados += (enviados.empty() ? "" : ", ") + e;
  estado.pool.obter().executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'EMAIL', ?)",
                               {s.id, numero + " enviado para " + enviados});
  return {{"para", std::move(para)}, {"resposta", std::move(resposta)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_envio_documento(Tabela& t) {
  t.adicionar("documentos.enviarEmail", com_registo(&servicos::documentos_enviar_email));
}

}  // namespace mercalo::rpc
