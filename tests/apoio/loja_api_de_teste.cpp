/*
 * Makes API keys directly in the database and sends requests into the API's routing without a
 * socket. criar_chave stores a key's hash and returns its full text, which pedir then presents as
 * a Bearer token. The answer comes back both raw and parsed, so a test can check either.
 */
#include "apoio/loja_api_de_teste.h"

#include "api/chaves.h"
#include "core/texto.h"

namespace mercalo::teste {

std::string RespostaDeTeste::mensagem() const { return resposta.erro.value_or(""); }

std::string RespostaDeTeste::cabecalho(const std::string& nome) const {
  for (const auto& [n, v] : resposta.cabecalhos)
    if (n == nome) return v;
  return "";
}

LojaApi::LojaApi() {
  pool().obter().executar("UPDATE config SET valor = '1' WHERE chave = 'api.ativo'");
}

std::string LojaApi::criar_chave(const std::vector<std::string>& permissoes, std::optional<int64_t> posto_id,
                                 int64_t utilizador_id) {
  // Shared by every shop in the process, so no two keys are alike.
  static int contador = 0;
  std::string aleatoria = std::to_string(++contador);
  aleatoria = std::string(48 - aleatoria.size(), 'a') + aleatoria;
  // Prefixes differ in their first eight random characters.
  const std::string numero = std::to_string(100000000 + contador).substr(1);
  // The first key has numero "00000001" and ends in 39 letters "a" and a "1": 51 characters in
  // all, of which the first 11, "mc_00000001", are stored as its prefix.
  const std::string chave = "mc_" + numero + aleatoria.substr(8);
  Json lista = permissoes;
  ultima_chave_id = pool().obter().inserir(
      "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id, posto_id, permissoes, limite_minuto) "
      "VALUES (?, ?, ?, ?, ?, ?, 0)",
      {"Chave " + numero, chave.substr(0, 11), api::hash_chave_api(chave), utilizador_id, posto_id, json_compacto(lista)});
  return chave;
}

RespostaDeTeste LojaApi::pedir(const std::string& chave, const std::string& metodo, const std::string& alvo,
                               const std::string& corpo,
                               const std::vector<std::pair<std::string, std::string>>& cabecalhos) {
  api::PedidoApi p;
  p.metodo = metodo;
  const size_t interrogacao = alvo.find('?');
  // Without a "?" the position is npos, and substr takes the whole target.
  p.caminho = alvo.substr(0, interrogacao);
  p.alvo = alvo.substr(0, 300);
  if (interrogacao != std::string::npos) p.consulta = api::ler_consulta(alvo.substr(interrogacao + 1));
  if (!chave.empty()) p.cabecalhos["authorization"] = "Bearer " + chave;
  // Names are lower-cased to match the "authorization" entry above, so a caller's own
  // Authorization header replaces the one made from chave.
  for (const auto& [n, v] : cabecalhos) p.cabecalhos[minusculas_ascii(n)] = v;
  p.corpo = corpo;
  RespostaDeTeste r;
  r.resposta = api::encaminhar_pedido_api(estado(), p, "127.0.0.1").resposta;
  r.corpo = ler_json_ou_nulo(r.resposta.corpo);
  return r;
}

}  // namespace mercalo::teste
