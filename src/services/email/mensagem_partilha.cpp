/*
 * Builds the message and link for sharing a document, and opens such links in the browser.
 * documentos_mensagem reads the document view, looks up the stored contacts of its entity (entity
 * 1 excepted), chooses a number and returns everything as JSON without opening anything. A link
 * comes in again through partilha_abrir, which keeps no memory of what was composed and so checks
 * the text it is given. Both rely on kBaseLigacaoWhatsapp: one builds with it, the other demands
 * it as the prefix.
 */
#include "services/email/mensagem_partilha.h"

#include "acesso/totp.h"
#include "core/enderecos_externos.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "services/documentos/obter.h"
#include "services/email/documento_partilha.h"
#include "services/impressao/formatos.h"

namespace mercalo::servicos {

namespace {

// White space (ASCII or Unicode), the double quote and control characters
// (below 32 and 127 to 159) are never part of a link handed to the browser.
bool caracter_proibido_na_ligacao(std::string_view url) {
  // The decoder sets n to the bytes it read, so a multi-byte space is judged as one code point.
  for (size_t i = 0, n = 1; i < url.size(); i += n) {
    const char32_t c = ler_caracter_utf8(url, i, n);
    if (c < 32 || c == '"' || (c >= 127 && c <= 159) || espaco_unicode(c)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> telefone_whatsapp(std::string_view texto) {
  std::string numero = acesso::apenas_digitos(texto);
  if (numero.starts_with("00")) numero.erase(0, 2);
  // "912 345 678" becomes 244912345678, while "+912345678" keeps its nine digits and fails the
  // length check below.
  if (numero.size() == 9 && numero[0] == '9' && !aparar_unicode(texto).starts_with('+')) numero = "244" + numero;
  if (numero.size() < 10 || numero.size() > 15) return std::nullopt;
  return numero;
}

Json documentos_mensagem(EstadoApp& estado, const rpc::documentos::MensagemIn& in) {
  sessao_obrigatoria(estado);
  const Json vista = obter_documento(estado, in.id);
  const int64_t entidade = json_valor(json_membro(vista, "documento"), "entidade_id");
  std::optional<std::string> telefone, email;
  if (entidade != 1) {
    auto c = estado.pool.obter();
    auto st = c.consultar("SELECT telefone, email FROM entidades WHERE id = ?", {entidade});
    if (st.passo()) {
      telefone = st.texto_opt(0);
      email = st.texto_opt(1);
    }
  }

  std::optional<std::string> numero;
  // A typed number wins over the stored one and must be valid; a bad stored number only leaves the
  // link without a recipient.
  if (in.telefone && !aparar_unicode(*in.telefone).empty()) {
    numero = telefone_whatsapp(*in.telefone);
    if (!numero)
      throw erro_msg(
          "Telefone inválido para o WhatsApp: indique o número com 9 algarismos (ou com o indicativo do país).");
  } else if (telefone) {
    numero = telefone_whatsapp(*telefone);
  }

  std::string texto = texto_documento_partilha(vista, true);
  // Encoded because partilha_abrir refuses a raw space, quote or line break.
  std::string url = std::string(kBaseLigacaoWhatsapp) + numero.value_or("") + "?text=" + codificar_url(texto);
  return {{"texto", std::move(texto)},
          {"url", std::move(url)},
          {"telefone", telefone.value_or("")},
          {"numero", numero ? Json(*numero) : Json(nullptr)},
          {"email", email.value_or("")}};
}

Json partilha_abrir(EstadoApp&, const rpc::partilha::AbrirIn& in) {
  if (!in.url.starts_with(kBaseLigacaoWhatsapp) || caracter_proibido_na_ligacao(in.url))
    throw erro_msg("Endereço não permitido.");
  abrir_navegador(in.url);
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_partilha(Tabela& t) {
  t.adicionar("documentos.mensagem", com_registo(&servicos::documentos_mensagem));
  t.adicionar("partilha.abrir", com_registo(&servicos::partilha_abrir));
}

}  // namespace mercalo::rpc
