#include "acesso/dois_passos.h"

#include <algorithm>

#include "acesso/totp.h"
#include "auditoria/registo.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "segredos/segredos.h"

namespace mercalo::acesso {

namespace {

constexpr std::string_view kRotulo = "pelvoni-resgate-cod:";
constexpr std::string_view kAlfabetoCodigos = "abcdefghjkmnpqrstuvwxyz23456789";
// Tries of the conditional removal of a recovery code; each failed try means
// another check changed the list meanwhile, and a set holds 8 codes.
constexpr int kTentativasRemocao = 16;

// One character of the alphabet, drawn without bias.
char caracter_aleatorio() {
  const unsigned limite = 256 - 256 % kAlfabetoCodigos.size();
  for (;;) {
    for (unsigned char b : bytes_aleatorios(16))
      if (b < limite) return kAlfabetoCodigos[b % kAlfabetoCodigos.size()];
  }
}

// Takes one recovery code out of the account's list: compares and swaps the
// whole stored list, reading it again when another check changed it first.
// Gives the number of codes left, or none when the code is not (or no longer)
// there.
std::optional<size_t> consumir_codigo(const EstadoApp& estado, int64_t id, const std::string& resumo,
                                      std::optional<std::string> guardado) {
  for (int i = 0; i < kTentativasRemocao; ++i) {
    std::vector<std::string> lista = ler_resumos(guardado ? Json(*guardado) : Json(nullptr));
    auto it = std::find(lista.begin(), lista.end(), resumo);
    if (it == lista.end()) return std::nullopt;
    lista.erase(it);
    auto c = estado.pool.obter();
    if (c.executar("UPDATE utilizadores SET totp_recuperacao = ? WHERE id = ? AND totp_recuperacao = ?",
                   {json_compacto(Json(lista)), id, *guardado}) == 1)
      return lista.size();
    guardado = c.texto("SELECT totp_recuperacao FROM utilizadores WHERE id = ?", {id});
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ler_segredo_totp(const Json& u) {
  auto guardado = texto_do_membro(u, "totp_segredo");
  if (!guardado || guardado->empty()) return std::nullopt;
  auto d = segredos::decifrar_valor(*guardado);
  if (!d.valor)
    throw erro_msg("A verificação em dois passos desta conta não abre neste computador (" + d.erro +
                   "). Peça ao administrador para a repor.");
  auto bytes = base32_descodificar(*d.valor);
  if (!bytes) throw erro_msg("Segredo de dois passos inválido.");
  return bytes;
}

std::string resumo_codigo_recuperacao(std::string_view codigo) {
  std::string t(kRotulo);
  for (char c : minusculas_ascii(codigo))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) t.push_back(c);
  return para_hex(sha256(t));
}

std::vector<std::string> gerar_codigos_recuperacao() {
  std::vector<std::string> r;
  for (int i = 0; i < 8; ++i) {
    std::string c;
    for (int k = 0; k < 8; ++k) {
      if (k == 4) c.push_back('-');
      c.push_back(caracter_aleatorio());
    }
    r.push_back(std::move(c));
  }
  return r;
}

std::vector<std::string> resumir_codigos_recuperacao(const std::vector<std::string>& codigos) {
  std::vector<std::string> r;
  for (const auto& c : codigos) r.push_back(resumo_codigo_recuperacao(c));
  return r;
}

std::vector<std::string> ler_resumos(const Json& valor) {
  if (!valor.is_string()) return {};
  Json lista;
  try {
    lista = ler_json(valor.get_ref<const std::string&>());
  } catch (const Erro&) {
    return {};
  }
  if (!lista.is_array()) return {};
  std::vector<std::string> r;
  for (const auto& e : lista) {
    if (!e.is_string()) return {};
    r.push_back(e.get<std::string>());
  }
  return r;
}

ResultadoCodigo verificar_codigo_dois_passos(const EstadoApp& estado, const Json& u, std::string_view codigo,
                                             std::string_view ocasiao) {
  const int64_t id = u.at("id").get<int64_t>();
  auto segredo = ler_segredo_totp(u);
  if (!segredo) return ResultadoCodigo::SemSegredo;
  const std::string_view digitado = aparar_unicode(codigo);
  if (digitado.empty()) return ResultadoCodigo::Recusado;

  auto t = conferir_totp(*segredo, digitado, inteiro_do_membro(u, "totp_ultimo"), passo_totp());
  if (t.confere) {
    // Only a step after the one stored now: a check that got there first
    // with this step (or a later one) wins, and this one is refused.
    int64_t n = estado.pool.obter().executar(
        "UPDATE utilizadores SET totp_ultimo = ? "
        "WHERE id = ? AND (typeof(totp_ultimo) <> 'integer' OR totp_ultimo < ?)",
        {t.passo, id, t.passo});
    return n == 1 ? ResultadoCodigo::Aceite : ResultadoCodigo::Recusado;
  }

  auto restam =
      consumir_codigo(estado, id, resumo_codigo_recuperacao(digitado), texto_do_membro(u, "totp_recuperacao"));
  if (!restam) return ResultadoCodigo::Recusado;
  auditar_dois_passos(estado, id,
                      std::string(ocasiao) + " com um código de recuperação (restam " + std::to_string(*restam) + ")");
  return ResultadoCodigo::Aceite;
}

void auditar_dois_passos(const EstadoApp& estado, int64_t utilizador_id, const std::string& detalhe) {
  auto linha = auditoria::linha_do_chamador(estado, "DOIS_PASSOS", detalhe);
  linha.utilizador_id = utilizador_id;
  auditoria::gravar_auditoria(estado.pool, linha);
}

}  // namespace mercalo::acesso
