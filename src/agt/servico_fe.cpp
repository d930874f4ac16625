/*
 * Prepares, sends and interprets requests to the electronic-invoicing service. ler_config_fe
 * gathers the settings, carregar_chaves_fe turns the two stored PEM texts into usable keys, and
 * assinar_jws signs with them. chamar_agt posts a body exactly as the caller built it, so
 * signatures must be in place before the call. Its answer then goes to erros_agt for structured
 * errors, or to motivo_agt for a readable reason when there are none. The one piece of shared
 * mutable state is the time-out.
 */
#include "agt/servico_fe.h"

#include <arpa/inet.h>

#include <atomic>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "http/cliente.h"
#include "http/endereco.h"
#include "segredos/segredos.h"

namespace mercalo::agt {

namespace {

constexpr const char* kEnderecoProducaoFe = "https://sigt.minfin.gov.ao/sigt/fe/v1";
constexpr const char* kEnderecoHomologacaoFe = "https://sigt-hml.minfin.gov.ao/sigt/fe/v1";
// In seconds. Atomic because calls run on worker threads while another thread may change it.
std::atomic<unsigned> g_tempo_limite_agt{60};
constexpr size_t kCaracteresRespostaNaoJson = 500;

// Credentials and signed documents never travel in clear: plain http is
// taken only to this machine (an IPv4 loopback address, ::1 or "localhost").
bool host_de_loopback(std::string host) {
  // An IPv6 host stands in brackets in an address, but inet_pton wants it bare: "[::1]" becomes
  // "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (minusculas_ascii(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Without a configured address the environment's default is used. Trailing slashes are dropped
// because chamar_agt adds its own before the operation.
std::string base_do_servico_fe(const ConfigFe& config) {
  if (config.endereco.empty()) return endereco_padrao_fe(config.ambiente);
  std::string base = config.endereco;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Parsed only to learn the scheme and host; the text itself is what is returned.
  EnderecoHttp e = ler_endereco_http(base + "/");
  if (!e.https && !host_de_loopback(e.host))
    throw erro_msg(
        "O endereço da Facturação Electrónica tem de usar https; http só é aceite para este computador "
        "(127.0.0.1, ::1 ou localhost).");
  return base;
}

// A member read as text: a JSON string gives its value; absence or another
// type gives empty.
std::string texto_ou_vazio(const Json& elemento, const char* chave) {
  auto it = elemento.find(chave);
  return it != elemento.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// The first key present decides, whatever its type.
std::string primeiro_presente(const Json& elemento, const char* chave, const char* alternativa) {
  // With {"idError": 5, "errorCode": "E1"} the result is empty: idError is present, so errorCode
  // is not consulted, and a number is not text.
  return texto_ou_vazio(elemento, elemento.contains(chave) ? chave : alternativa);
}

}  // namespace

ConfigFe ler_config_fe(const db::Pool& pool) {
  ConfigFe c;
  c.nif = pool.obter().texto("SELECT nif FROM empresa WHERE id = 1").value_or("");
  auto ler = [&](const char* chave) { return db::ler_config(pool, chave); };
  c.ativo = ler("fe.ativo") == "1";
  // Anything but exactly "PROD", including an absent setting, selects homologation, so production
  // is never reached by a mistyped value.
  c.ambiente = ler("fe.ambiente") == "PROD" ? "PROD" : "HML";
  c.desde = ler("fe.desde").value_or("");
  c.utilizador = ler("fe.utilizador").value_or("");
  c.senha = segredos::ler_segredo(pool, "fe.senha").value_or("");
  c.numero_validacao = ler("fe.numero_validacao").value_or("");
  // A stored empty text counts as absent here and leaves the default of ConfigFe in place.
  if (auto v = ler("fe.produto"); v && !v->empty()) c.produto = *v;
  if (auto v = ler("fe.estabelecimento"); v && !v->empty()) c.estabelecimento = *v;
  // An empty secret becomes nullopt, so carregar_chaves_fe reports the key as missing and not as
  // invalid.
  auto chave = [&](const char* nome) {
    auto v = segredos::ler_segredo(pool, nome);
    return v && !v->empty() ? v : std::nullopt;
  };
  c.chave_software = chave("fe.chave_software");
  c.chave_contribuinte = chave("fe.chave_contribuinte");
  c.endereco = ler("fe.endereco").value_or("");
  return c;
}

std::string endereco_padrao_fe(std::string_view ambiente) {
  return ambiente == "PROD" ? kEnderecoProducaoFe : kEnderecoHomologacaoFe;
}

ChaveRsa verificar_chave_rsa(std::string_view pem) {
  std::string_view t = aparar_unicode(pem);
  LeituraChave l = ler_pkcs8_pem(t);
  if (!l.chave) l = ler_pkcs1_pem(t);
  if (!l.chave) throw erro_msg("Chave privada inválida (PEM PKCS#8 ou PKCS#1).");
  // 2048 bits are 256 bytes; a 1024-bit key has 128 and is refused.
  if (l.chave.bytes() < 256) throw erro_msg("A chave RSA tem de ter pelo menos 2048 bits.");
  return l.chave;
}

// Both keys must be present before either is parsed, so a missing one is reported ahead of an
// invalid one.
ChavesFe carregar_chaves_fe(const ConfigFe& config) {
  if (!config.chave_software) throw erro_msg("Falta a chave privada do produtor do software (Facturação Electrónica).");
  if (!config.chave_contribuinte)
    throw erro_msg("Falta a chave privada do contribuinte emitida pela AGT (Facturação Electrónica).");
  ChavesFe chaves;
  chaves.software = verificar_chave_rsa(*config.chave_software);
  chaves.contribuinte = verificar_chave_rsa(*config.chave_contribuinte);
  return chaves;
}

// The signature covers the encoded header, the dot and the encoded content, not the raw content.
// The header is a literal so that its bytes never vary.
std::string assinar_jws(const ChaveRsa& chave, std::string_view conteudo) {
  std::string entrada = base64url_codificar(R"({"typ":"JOSE","alg":"RS256"})") + "." + base64url_codificar(conteudo);
  return entrada + "." + base64url_codificar(assinar_sha256(chave, entrada));
}

std::string texto_json(std::string_view texto) { return json_compacto(Json(std::string(texto))); }

std::string uuid_v4() {
  // Sixteen random bytes, of which six bits are then overwritten by the version and the variant.
  std::string b = bytes_aleatorios(16);
  // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B.
  b[6] = char((uint8_t(b[6]) & 0x0F) | 0x40);
  // The top two bits of byte 8 become 10, the variant: 0xFF turns into 0xBF.
  b[8] = char((uint8_t(b[8]) & 0x3F) | 0x80);
  std::string h = para_hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// The signed text is assembled by hand to fix its member order and spacing. The three values must
// stay the same as those in softwareInfoDetail, or the signature would cover other details than
// the ones sent.
Json info_software_fe(const ConfigFe& config, const ChaveRsa& chave_software) {
  std::string assinado = R"({"productId":)" + texto_json(config.produto) + R"(,"productVersion":)" +
                         texto_json(kVersaoProduto) + R"(,"softwareValidationNumber":)" +
                         texto_json(config.numero_validacao) + "}";
  return {{"jwsSoftwareSignature", assinar_jws(chave_software, assinado)},
          {"softwareInfoDetail",
           {{"productId", config.produto},
            {"productVersion", kVersaoProduto},
            {"softwareValidationNumber", config.numero_validacao}}}};
}

RespostaAgt chamar_agt(const ConfigFe& config, std::string_view operacao, const Json& corpo) {
  if (config.utilizador.empty()) throw erro_msg("Faltam as credenciais da AGT para a Facturação Electrónica.");
  std::string url = base_do_servico_fe(config) + "/" + std::string(operacao);
  CabecalhosHttp cabecalhos{
      {"Authorization", "Basic " + base64_codificar(config.utilizador + ":" + config.senha)},
      {"Content-Type", "application/json"},
      {"Accept", "application/json"},
  };
  // Each read waits the configured time at most, the whole call twice that.
  const unsigned limite = g_tempo_limite_agt.load();
  RespostaHttp r =
      pedido_http("POST", url, cabecalhos, json_compacto(corpo), limite, 0, std::chrono::seconds(2 * limite));
  RespostaAgt resposta{r.estado, nullptr};
  try {
    resposta.resposta = ler_json(r.corpo);
  } catch (const Erro&) {
    // A body that is not JSON, such as a proxy's HTML page, is still an answer. Invalid UTF-8 is
    // replaced before the cut, which counts characters and so does not split one.
    std::string texto = utf8_substituido(r.corpo);
    texto.resize(bytes_dos_primeiros(texto, kCaracteresRespostaNaoJson));
    resposta.resposta = {{"texto", texto}};
  }
  return resposta;
}

void definir_tempo_limite_agt(unsigned segundos) { g_tempo_limite_agt = segundos; }

std::vector<ErroAgt> erros_agt(const Json& resposta) {
  std::vector<ErroAgt> r;
  if (!resposta.is_object()) return r;
  for (const char* lista : {"errorList", "requestErrorList"}) {
    auto it = resposta.find(lista);
    if (it == resposta.end() || !it->is_array()) continue;
    for (const Json& e : *it) {
      if (!e.is_object()) continue;
      std::string codigo = primeiro_presente(e, "idError", "errorCode");
      std::string descricao = primeiro_presente(e, "descriptionError", "errorDescription");
      // An element with neither code nor description has nothing to show and is left out, even if
      // it names a document.
      if (codigo.empty() && descricao.empty()) continue;
      ErroAgt erro;
      if (auto d = e.find("documentNo"); d != e.end() && d->is_string()) erro.documento = d->get<std::string>();
      // Trimming removes the joining space when one half is empty: "" and "NIF inválido" give "NIF
      // inválido".
      erro.texto = std::string(aparar_unicode(codigo + " " + descricao));
      r.push_back(std::move(erro));
    }
  }
  return r;
}

namespace {

// A tag counts as white space, and a run of white space becomes one space, written only when
// another character follows, so none is left at the ends. "<h1>502</h1> <p>Bad</p>" gives "502
// Bad". A tag left open, as when the page was cut at 500 characters, drops the rest.
std::string sem_etiquetas(std::string_view html) {
  std::string r;
  bool dentro = false, espaco = false;
  for (char c : html) {
    if (c == '<') dentro = true;
    if (dentro) {
      if (c == '>') {
        dentro = false;
        espaco = true;
      }
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      espaco = true;
      continue;
    }
    if (espaco && !r.empty()) r += ' ';
    espaco = false;
    r += c;
  }
  return r;
}

// The order of the keys is the order of preference, not the order in the answer, and an empty text
// passes the turn to the next key. The answer is level 0 and an object inside it level 1; deeper
// objects are ignored. {"error": {"message": "X"}} gives "X".
std::string motivo_em(const Json& v, int nivel) {
  if (v.is_string()) return std::string(aparar_unicode(v.get<std::string>()));
  if (!v.is_object() || nivel > 1) return {};
  for (const char* k : {"message", "mensagem", "error_description", "errorDescription", "descriptionError", "detail",
                        "title", "error", "texto"}) {
    auto it = v.find(k);
    if (it == v.end()) continue;
    std::string t = motivo_em(*it, nivel + 1);
    // Tags are taken out only under "texto", where chamar_agt puts a body that was not JSON; other
    // messages keep any "<" they contain.
    if (std::string_view(k) == "texto") t = sem_etiquetas(t);
    if (!t.empty()) return t;
  }
  return {};
}

}  // namespace

std::string motivo_agt(const Json& resposta) {
  std::string t = motivo_em(resposta, 0);
  // Limits the text to 300 characters, not bytes, so an accented letter is not cut in half.
  t.resize(bytes_dos_primeiros(t, 300));
  return t;
}

std::vector<std::string> textos_erros_agt(const Json& resposta) {
  std::vector<std::string> r;
  for (auto& e : erros_agt(resposta)) r.push_back(std::move(e.texto));
  return r;
}

}  // namespace mercalo::agt
