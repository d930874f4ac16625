#include "api/registo.h"

#include <atomic>

#include "api/escrita_em_grupo.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "http/mensagem.h"

namespace mercalo::api {

namespace {
// When the last purge ran, in seconds since 1970; 0 at start.
std::atomic<int64_t> g_ultima_limpeza_api{0};
}  // namespace

std::string alvo_sem_chave(std::string_view alvo) {
  const size_t interrogacao = alvo.find('?');
  if (interrogacao == std::string_view::npos) return std::string(alvo);
  std::string r(alvo.substr(0, interrogacao + 1));
  std::string_view resto = alvo.substr(interrogacao + 1);
  const size_t cardinal = resto.find('#');
  std::string_view fim = cardinal == std::string_view::npos ? std::string_view() : resto.substr(cardinal);
  resto = resto.substr(0, cardinal);
  for (bool primeiro = true;; primeiro = false) {
    const size_t e = resto.find('&');
    std::string_view par = resto.substr(0, e);
    if (!primeiro) r += '&';
    const size_t igual = par.find('=');
    if (igual != std::string_view::npos && iguais_sem_caixa(par.substr(0, igual), "api_key")) {
      std::string_view valor = par.substr(igual + 1);
      r.append(par.substr(0, igual + 1));
      r.append(valor.substr(0, bytes_dos_primeiros(valor, 8)));
      r += "…";
    } else {
      r.append(par);
    }
    if (e == std::string_view::npos) break;
    resto.remove_prefix(e + 1);
  }
  return r.append(fim);
}

std::optional<int64_t> registar_pedido_api(const db::Pool& pool, std::optional<int64_t> chave_id, bool chave_aceite,
                                           const std::string& ip, const std::string& metodo,
                                           const std::string& caminho, const RespostaApi& resposta,
                                           int64_t duracao_ms) {
  const std::string data_hora = agora_iso();
  std::optional<std::string> erro;
  if (resposta.erro) erro = resposta.erro->substr(0, bytes_dos_primeiros(*resposta.erro, kErroRegistadoMaximo));
  const std::string alvo = alvo_sem_chave(caminho);
  const bool conta_na_chave = chave_aceite && chave_id;
  auto inserir = [&](db::Executor& c) {
    return c.inserir(
        "INSERT INTO api_pedidos (data_hora, chave_id, ip, metodo, caminho, estado, duracao_ms, erro) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {data_hora, chave_id, ip, metodo, alvo, int64_t(resposta.estado), duracao_ms, erro});
  };
  auto contar = [&](db::Executor& c) {
    c.executar("UPDATE api_chaves SET ultimo_uso = ?, ultimo_ip = ?, pedidos = pedidos + 1 WHERE id = ?",
               {data_hora, ip, *chave_id});
  };

  // The requests answered at the same moment share one commit; the answer
  // still leaves only once its row is committed, as it carries the row's id.
  std::optional<int64_t> id;
  if (escrever_em_grupo(pool, [&](db::Executor& tx) {
        id = inserir(tx);
        if (conta_na_chave) contar(tx);
      }))
    return id;

  // Without the group (it failed, or it cannot be shared here) each
  // statement runs on its own: the count is kept even when the row fails.
  id.reset();
  try {
    auto lig = pool.obter();
    id = inserir(lig);
  } catch (const std::exception&) {
    // Unlogged: the answer goes without its request id.
  }
  if (conta_na_chave) {
    try {
      auto lig = pool.obter();
      contar(lig);
    } catch (const std::exception&) {
    }
  }
  return id;
}

bool limpeza_api_devida() {
  int64_t agora = agora_unix();
  int64_t ultima = g_ultima_limpeza_api.load();
  // A clock set back since the last purge does not hold the purge off.
  return agora < ultima || agora - ultima >= kIntervaloLimpezaApi;
}

void limpar_registos_api(const db::Pool& pool) {
  if (!limpeza_api_devida()) return;
  int64_t agora = agora_unix();
  g_ultima_limpeza_api.store(agora);  // before deleting: a failing purge waits its hour too
  std::string corte = local_iso_de_ms((agora - kRetencaoRegistosApi) * 1000);
  for (const char* sql : {"DELETE FROM api_pedidos WHERE data_hora < ?", "DELETE FROM api_idempotencia WHERE criado_em < ?"}) {
    try {
      pool.obter().executar(sql, {corte});
    } catch (const std::exception&) {
    }
  }
}

}  // namespace mercalo::api
