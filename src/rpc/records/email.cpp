/*
 * Reads the e-mail settings by hand and the test message through a table. A call to
 * `decodificar<ConfigIn>` goes to `ler_config`, which fills a record that already holds the
 * defaults and passes the security choice to `ler_seguranca_email`. That reader and
 * `nome_seguranca_email` share one name table, so both directions agree.
 */
#include "rpc/records/email.h"

#include <string_view>
#include <utility>

#include "core/erro.h"

namespace mercalo::rpc::email {

namespace {

// A new choice needs a row here and its name in the error text of `variante`, which is written out
// separately.
constexpr std::pair<std::string_view, SegurancaEmail> kSeguranca[] = {
    {"SSL", SegurancaEmail::Ssl},
    {"STARTTLS", SegurancaEmail::Starttls},
    {"NENHUMA", SegurancaEmail::Nenhuma},
};

// The comparison is exact, so "ssl" is refused.
SegurancaEmail variante(const std::string& nome) {
  for (const auto& [texto, valor] : kSeguranca)
    if (texto == nome) return valor;
  throw Erro::json("unknown variant `" + nome + "`, expected one of `SSL`, `STARTTLS`, `NENHUMA`");
}

}  // namespace

SegurancaEmail ler_seguranca_email(const Json& v) {
  if (v.is_string()) return variante(v.get_ref<const std::string&>());
  // The tagged form of a choice, {"SSL": null}, is read too.
  if (v.is_object()) {
    // The size is checked before `begin()` is dereferenced, which an empty object would not allow.
    if (v.size() != 1) falhar_valor(v, "map with a single key");
    const auto& [nome, conteudo] = *v.get_ref<const Json::object_t&>().begin();
    const SegurancaEmail s = variante(nome);
    if (!conteudo.is_null()) falhar_tipo(conteudo, "unit");
    return s;
  }
  falhar_tipo(v, "string or map");
}

std::string_view nome_seguranca_email(SegurancaEmail s) {
  for (const auto& [texto, valor] : kSeguranca)
    if (valor == s) return texto;
  // A value outside the table, such as one cast from a number, is written as "SSL".
  return kSeguranca[0].first;
}

ConfigIn ler_config(const Json& params) {
  // Being static, it can be bound by reference below, so null runs the same loop with no entries.
  static const Json::object_t vazio;
  if (!params.is_null() && !params.is_object()) falhar_tipo(params, "struct ConfigIn");
  const Json::object_t& entradas = params.is_null() ? vazio : params.get_ref<const Json::object_t&>();

  // Keys left out keep the defaults: {"servidor": "x"} gives port 465, SSL and no password.
  ConfigIn r;
  // The password belongs to the record itself and is read first; the settings
  // are read from the remaining keys afterwards, in key order.
  if (const auto s = entradas.find("senha"); s != entradas.end()) r.senha = ler_texto_opcional(s->second);
  EmailCfg& c = r.cfg;
  // Unknown keys are ignored, and `senha` matches no branch because it has been read already.
  for (const auto& [chave, valor] : entradas) {
    if (chave == "copia")
      c.copia = ler_texto(valor);
    else if (chave == "nome")
      c.nome = ler_texto(valor);
    else if (chave == "porta")
      c.porta = ler_inteiro16_sem_sinal(valor);
    else if (chave == "remetente")
      c.remetente = ler_texto(valor);
    else if (chave == "seguranca")
      c.seguranca = ler_seguranca_email(valor);
    else if (chave == "servidor")
      c.servidor = ler_texto(valor);
    else if (chave == "utilizador")
      c.utilizador = ler_texto(valor);
  }
  return r;
}

const Registo<TesteIn>& registo(tag<TesteIn>) {
  static const Registo<TesteIn> r{"TesteIn", {obrigatorio("para", &TesteIn::para)}};
  return r;
}

}  // namespace mercalo::rpc::email

namespace mercalo::rpc {

template <>
email::ConfigIn decodificar<email::ConfigIn>(const Json& params) {
  return email::ler_config(params);
}

}  // namespace mercalo::rpc
