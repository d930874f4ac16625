/*
 * Puts this installation on the Internet through a tunnel and keeps the web.* settings that
 * describe it. There are two exclusive ways: an address handed out by the online service together
 * with its token, or the company's own domain with a token pasted by the user. Both store token,
 * name and address, write an audit row and start the tunnel, and both answer with the same state
 * object. Switching off stops the tunnel and deletes the settings. At start-up the stored token
 * decides whether the tunnel runs again.
 */
#include "services/acesso_web/acesso_web.h"

#include <vector>

#include "auditoria/registo.h"
#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rede/config_rede.h"
#include "rede/servico_online.h"
#include "rede/servidor_rede.h"
#include "rpc/tabela.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"
#include "services/acesso_web/tunel.h"
#include "state/permissoes.h"

namespace mercalo::acesso_web {

namespace {

// A web.proprio of "1" marks the company's own domain; a missing row means an address of the
// online service. equipa_conta.cpp spells out "web.token" and "web.proprio" itself, so a renamed
// key must be changed there too.
constexpr std::string_view kChaveToken = "web.token", kChaveNome = "web.nome", kChaveEndereco = "web.endereco",
                           kChaveProprio = "web.proprio";

const std::string kUsaDominioProprio =
    "Esta empresa usa o seu próprio domínio. Desligue-o primeiro para usar um endereço do Mercalo.";
const std::string kTemEnderecoMercalo = "Esta empresa já tem um endereço do Mercalo activo. Desligue-o primeiro.";
const std::string kEnderecoInvalido = "Escreva o endereço completo, por exemplo loja.minhaempresa.ao.";
const std::string kTokenInvalido =
    "O token do túnel não é válido. No painel da Cloudflare (Zero Trust → Networks → Tunnels), copie o comando de "
    "instalação ou só o token (começa por «eyJ»).";

bool proprio_activo(const db::Pool& pool) { return ler_config_acesso_web(pool, kChaveProprio) == "1"; }

// The stored token, or none when missing, empty or unreadable.
std::optional<std::string> token_guardado(const db::Pool& pool) {
  // An unreadable token is treated like a missing one, so the state can still be shown and
  // start-up goes on. Just Erro is caught here.
  try {
    auto t = segredos::ler_segredo(pool, kChaveToken);
    if (t && !t->empty()) return t;
  } catch (const Erro&) {
  }
  return std::nullopt;
}

// Turns the sentence from exigir_servidor_web into an error. web_activar needs the port;
// web_activar_proprio calls this for the check alone.
uint16_t porta_ou_falhar() {
  auto r = exigir_servidor_web();
  if (auto* msg = std::get_if<std::string>(&r)) throw erro_msg(*msg);
  return std::get<uint16_t>(r);
}

// "servidor" is null when this computer is ready and otherwise holds the sentence saying what to
// switch on. "activo" tells that a token is stored, not that the tunnel is up; "tunel" carries the
// running state.
Json estado_acesso_web(EstadoApp& estado, bool verificar) {
  auto servidor = exigir_servidor_web();
  auto opcional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json r{{"servidor", std::holds_alternative<std::string>(servidor) ? Json(std::get<std::string>(servidor))
                                                                     : Json(nullptr)},
         {"nome", opcional(ler_config_acesso_web(estado.pool, kChaveNome))},
         {"endereco", opcional(ler_config_acesso_web(estado.pool, kChaveEndereco))},
         {"activo", token_guardado(estado.pool).has_value()},
         {"proprio", proprio_activo(estado.pool)},
         {"porta", rede::config_rede().porta},
         {"tunel", tunel_para_json(instantaneo_tunel())},
         {"cloudflared", kVersaoCloudflared}};
  // This part calls the online service, so it runs just on request. A failure becomes remoto.erro,
  // and the local state is still returned.
  if (verificar) {
    try {
      r["remoto"] = rede::chamar_servico(estado.bloqueante, "/v1/web/estado", identificacao_instalacao(estado));
    } catch (const Erro& e) {
      r["remoto"] = Json{{"erro", e.mensagem()}};
    }
  }
  return r;
}

void auditar_acesso_web(const EstadoApp& estado, std::string detalhe) {
  auditoria::gravar_auditoria(estado.pool, auditoria::linha_do_chamador(estado, "ACESSO_WEB", std::move(detalhe)));
}

// Accepts 1 to 63 characters from a-z, 0-9 and inner hyphens; capitals must be lowered beforehand.
// The last label may hold letters only, which refuses an IP address such as 192.168.1.10.
bool rotulo_de_host_valido(std::string_view r, bool ultimo) {
  if (r.empty() || r.size() > 63 || r.front() == '-' || r.back() == '-') return false;
  for (char c : r) {
    const bool letra = c >= 'a' && c <= 'z';
    const bool outro = (c >= '0' && c <= '9') || c == '-';
    if (!letra && (ultimo || !outro)) return false;
  }
  return true;
}

// A word of the token rule: Base64 without '=' in the standard alphabet, or
// else the URL-safe one, both strict.
std::optional<std::string> base64_sem_igual(std::string_view texto) {
  // A length of 4k + 1 leaves a single character of 6 bits, too few for a byte, so the standard
  // alphabet is not tried.
  if (texto.size() % 4 != 1) {
    std::string com_igual(texto);
    // Restores the padding: 10 characters leave 2 over and get two '=', while 8 leave 0 and the
    // outer % 4 turns the 4 into none.
    com_igual.append((4 - texto.size() % 4) % 4, '=');
    if (auto d = base64_decodificar(com_igual)) return d;
  }
  return base64url_decodificar(texto);
}

// The prefix test is a cheap filter before decoding. What counts is the decoded content: a JSON
// object with three text members that are not empty.
bool token_de_tunel(std::string_view palavra) {
  if (palavra.size() < 3 || !palavra.starts_with("eyJ")) return false;
  while (palavra.ends_with('=')) palavra.remove_suffix(1);
  auto bytes = base64_sem_igual(palavra);
  if (!bytes) return false;
  // With exceptions switched off, bad JSON gives a discarded value, which is not an object and so
  // fails the next test.
  Json v = Json::parse(*bytes, nullptr, false);
  if (!v.is_object()) return false;
  for (const char* campo : {"a", "t", "s"}) {
    auto it = v.find(campo);
    if (it == v.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return false;
  }
  return true;
}

}  // namespace

std::variant<uint16_t, std::string> exigir_servidor_web() {
  // The conditions are reported one at a time: with both settings off, the user hears about server
  // mode first.
  const rede::ConfigRede c = rede::config_rede();
  if (c.modo != "servidor")
    return std::string(
        "Ligue primeiro este computador como servidor em Configurações → Rede: é ele que fica acessível pela "
        "Internet.");
  if (!c.web)
    return std::string(
        "Ligue «Permitir postos pelo browser» em Configurações → Rede: o acesso pela Internet abre o Mercalo no "
        "browser.");
  return c.porta;
}

std::optional<std::string> ler_config_acesso_web(const db::Pool& pool, std::string_view chave) {
  auto v = db::ler_config(pool, chave);
  if (v && v->empty()) return std::nullopt;
  return v;
}

void gravar_config_web(const db::Pool& pool, std::string_view chave, std::string_view valor) {
  db::gravar_config(pool, chave, valor);
}

Json identificacao_instalacao(const EstadoApp& estado) {
  // Both derive from the master key: stable for this installation, never
  // stored, and different on a copy restored on another computer.
  const std::string chave = para_hex(hmac_sha256(segredos::chave_mestra(), "mercalo:servico-online"));
  // Before the company is filled in, the empty object makes name and tax number go out as empty
  // texts.
  Json empresa = estado.pool.obter().linha("SELECT nome, nif FROM empresa WHERE id = 1").value_or(Json::object());
  auto texto = [&](const char* k) {
    auto it = empresa.find(k);
    return it != empresa.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The identifier is the first 32 hex digits of the SHA-256 of the key's hex text, so it does not
  // reveal the key. Changing the label, the hashing or the length would make this installation a
  // different one to the service.
  return Json{{"instalacao", para_hex(sha256(chave)).substr(0, 32)},
              {"chave", chave},
              {"empresa", texto("nome")},
              {"nif", texto("nif")},
              {"versao", rede::kVersaoRede}};
}

std::optional<std::string> host_do_endereco(std::string_view endereco) {
  std::string host = minusculas_unicode(aparar_unicode(endereco));
  if (host.starts_with("https://"))
    host.erase(0, 8);
  else if (host.starts_with("http://"))
    host.erase(0, 7);
  host = host.substr(0, host.find_first_of("/?#"));
  while (host.ends_with('.')) host.pop_back();
  if (host.size() > 253) return std::nullopt;
  std::vector<std::string_view> rotulos;
  // Two dots in a row produce an empty label, which rotulo_de_host_valido refuses. The labels are
  // views into host, so host must not change from here on.
  for (size_t inicio = 0;;) {
    const size_t ponto = host.find('.', inicio);
    rotulos.push_back(std::string_view(host).substr(inicio, ponto - inicio));
    if (ponto == std::string::npos) break;
    inicio = ponto + 1;
  }
  // A single label such as "localhost" is no public name.
  if (rotulos.size() < 2) return std::nullopt;
  for (size_t i = 0; i < rotulos.size(); ++i)
    if (!rotulo_de_host_valido(rotulos[i], i + 1 == rotulos.size())) return std::nullopt;
  return host;
}

std::optional<std::string> token_do_texto(std::string_view texto) {
  std::vector<std::string_view> palavras;
  size_t inicio = 0;
  // The loop runs one step past the end, so that a last word with no space after it is still
  // collected. n is the byte length of the character read, which keeps i at the start of a UTF-8
  // sequence.
  for (size_t i = 0, n = 0; i <= texto.size(); i += n) {
    n = 1;
    const bool espaco = i < texto.size() && espaco_unicode(ler_caracter_utf8(texto, i, n));
    if (i == texto.size() || espaco) {
      if (i > inicio) palavras.push_back(texto.substr(inicio, i - inicio));
      inicio = i + n;
    }
  }
  // Searched from the end, so when several words qualify the last one wins.
  for (auto it = palavras.rbegin(); it != palavras.rend(); ++it) {
    std::string_view p = *it;
    const size_t a = p.find_first_not_of("\"'`");
    if (a == std::string_view::npos) continue;
    // Strips quotes left from a copied command: for a word of 8 characters with one quote at
    // either end, a is 1 and 6 characters remain.
    p = p.substr(a, p.find_last_not_of("\"'`") - a + 1);
    if (token_de_tunel(p)) return std::string(p);
  }
  return std::nullopt;
}

Json web_estado(EstadoApp& estado, const rpc::web::EstadoIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  return estado_acesso_web(estado, in.verificar);
}

// Nothing is stored until the service has answered in full, so a failed call leaves the settings
// as they were. The name and address saved are those in the answer, not the text typed.
Json web_activar(EstadoApp& estado, const rpc::web::ActivarIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  const uint16_t porta = porta_ou_falhar();
  if (proprio_activo(estado.pool)) throw erro_msg(kUsaDominioProprio);
  Json corpo = identificacao_instalacao(estado);
  corpo["nome"] = minusculas_unicode(aparar_unicode(in.nome));
  corpo["porta"] = porta;
  Json r = rede::chamar_servico(estado.bloqueante, "/v1/web/activar", corpo);
  // Returns pointers into r, so r must stay alive and unchanged while they are in use.
  auto texto = [&](const char* k) -> const std::string* {
    if (!r.is_object()) return nullptr;
    auto it = r.find(k);
    return it != r.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string *nome = texto("nome"), *endereco = texto("endereco"), *token = texto("token");
  if (!nome || !endereco || !token)
    throw erro_msg("O serviço online do Mercalo deu uma resposta incompleta. Tente outra vez.");
  segredos::gravar_segredo(estado.pool, kChaveToken, *token);
  gravar_config_web(estado.pool, kChaveNome, *nome);
  gravar_config_web(estado.pool, kChaveEndereco, *endereco);
  auditar_acesso_web(estado, "Acesso pela Internet activado: " + *endereco);
  iniciar_tunel(estado.pasta_dados, *token);
  return estado_acesso_web(estado, false);
}

Json web_activar_proprio(EstadoApp& estado, const rpc::web::ProprioIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  porta_ou_falhar();
  const auto host = host_do_endereco(in.endereco);
  if (!host) throw erro_msg(kEnderecoInvalido);
  const auto token = token_do_texto(in.token);
  if (!token) throw erro_msg(kTokenInvalido);
  // A new token for the own domain may replace the old one, but an address of the online service
  // must be switched off first. Once web.proprio is "1", web_desactivar no longer asks the service
  // to delete that address.
  if (!proprio_activo(estado.pool) && token_guardado(estado.pool)) throw erro_msg(kTemEnderecoMercalo);
  const std::string endereco = "https://" + *host;
  segredos::gravar_segredo(estado.pool, kChaveToken, *token);
  gravar_config_web(estado.pool, kChaveNome, *host);
  gravar_config_web(estado.pool, kChaveEndereco, endereco);
  gravar_config_web(estado.pool, kChaveProprio, "1");
  auditar_acesso_web(estado, "Acesso pela Internet activado com o domínio da empresa: " + endereco);
  iniciar_tunel(estado.pasta_dados, *token);
  return estado_acesso_web(estado, false);
}

// The tunnel stops first, so access ends here even when the service cannot be reached.
Json web_desactivar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.configuracoes");
  parar_tunel();
  // Read before the rows are deleted, because the audit row still needs it.
  const std::string endereco = ler_config_acesso_web(estado.pool, kChaveEndereco).value_or("");
  std::optional<std::string> falha_servico;
  if (!proprio_activo(estado.pool)) {
    try {
      rede::chamar_servico(estado.bloqueante, "/v1/web/desactivar", identificacao_instalacao(estado));
    } catch (const Erro& e) {
      // The failure is kept for the "aviso" member and not thrown, so the local settings are
      // deleted all the same.
      falha_servico = e.mensagem();
    }
  }
  {
    // The block ends the use of this connection before the audit and the state query go to the
    // pool again.
    auto c = estado.pool.obter();
    for (auto chave : {kChaveToken, kChaveNome, kChaveEndereco, kChaveProprio})
      c.executar("DELETE FROM config WHERE chave = ?", {chave});
  }
  auditar_acesso_web(estado, "Acesso pela Internet desligado: " + endereco);
  Json r = estado_acesso_web(estado, false);
  if (falha_servico)
    r["aviso"] = "O túnel foi desligado neste computador, mas o endereço não foi apagado no servidor (" +
                 *falha_servico + "). Tente de novo com Internet.";
  return r;
}

void iniciar_acesso_web(const EstadoApp& estado) {
  // web.proprio is not consulted: both kinds of address start from the stored token in the same
  // way.
  if (auto token = token_guardado(estado.pool))
    iniciar_tunel(estado.pasta_dados, *token);
  else
    parar_cliente_deixado(estado.pasta_dados);
}

}  // namespace mercalo::acesso_web

namespace mercalo::rpc {

void metodos_acesso_web(Tabela& t) {
  t.adicionar("web.estado", registo_opcional(&::mercalo::acesso_web::web_estado));
  t.adicionar("web.activar", com_registo(&::mercalo::acesso_web::web_activar));
  t.adicionar("web.activarProprio", com_registo(&::mercalo::acesso_web::web_activar_proprio));
  t.adicionar("web.desactivar", sem_parametros(&::mercalo::acesso_web::web_desactivar));
}

}  // namespace mercalo::rpc
