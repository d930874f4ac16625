/*
 * Loads and stores the update settings as one JSON file, and turns a typed source into the one
 * that is used. Reading takes the file's text through a strict parse to a record, and any defect
 * drops the whole record for the defaults, so good and bad fields are not mixed. Writing reports a
 * file system failure to the user. Normalising works on its own text and leaves the stored source
 * alone.
 */
#include "services/atualizacao/config_atualizacao.h"

#include <system_error>

#include "core/erro.h"
#include "core/json.h"
#include "core/json_sem_repetidos.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/copias/copias.h"

namespace mercalo::servicos {

namespace {

const char* const kFicheiroConfigAtualizacao = "atualizacao.json";

// The record of the file's text; none when anything in it is not as written.
std::optional<ConfigAtualizacao> config_atualizacao_do_texto(std::string_view texto) {
  Json j;
  try {
    j = ler_json_sem_repetidos(texto);
  } catch (const Erro&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  ConfigAtualizacao c;
  // An absent key leaves its field empty, while a key with a value that is not text, null
  // included, rejects the whole record.
  for (auto [nome, destino] : {std::pair{"fonte", &c.fonte}, std::pair{"chave_publica", &c.chave_publica}}) {
    auto it = j.find(nome);
    if (it == j.end()) continue;
    if (!it->is_string()) return std::nullopt;
    *destino = it->get<std::string>();
  }
  if (auto it = j.find("ultima_verificacao"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    c.ultima_verificacao = it->get<std::string>();
  }
  return c;
}

}  // namespace

ConfigAtualizacao config_atualizacao(const std::filesystem::path& pasta_dados) {
  std::string texto;
  try {
    texto = ler_ficheiro_inteiro(pasta_dados / kFicheiroConfigAtualizacao);
  } catch (const std::system_error&) {
    return {};
  }
  return config_atualizacao_do_texto(texto).value_or(ConfigAtualizacao{});
}

void gravar_config_atualizacao(const std::filesystem::path& pasta_dados, const ConfigAtualizacao& c) {
  nlohmann::ordered_json j;
  j["fonte"] = c.fonte;
  j["chave_publica"] = c.chave_publica;
  // No date is written as null, which the reader takes as no date again.
  j["ultima_verificacao"] = c.ultima_verificacao ? nlohmann::ordered_json(*c.ultima_verificacao) : nullptr;
  // Bytes that are not valid UTF-8 are written as the replacement character; with the default
  // handler dump would throw instead.
  std::string texto = j.dump(2, ' ', false, Json::error_handler_t::replace);
  try {
    gravar_ficheiro_simples(pasta_dados / kFicheiroConfigAtualizacao, texto);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar a configuração: " + e.code().message());
  }
}

std::string normalizar_fonte(std::string_view fonte) {
  std::string_view s = aparar_unicode(fonte);
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  if (minusculas_ascii(s).starts_with(minusculas_ascii(kOrigemAntigaAtualizacoes)))
    return std::string(kOrigemOficialAtualizacoes);
  return std::string(s);
}

}  // namespace mercalo::servicos
