/*
 * Reads, lists and replaces the monthly goals of the stores, kept as one JSON object under a
 * config key, and routes the tv.* methods. Saving checks the keys against the warehouses table,
 * rebuilds the object from nothing and stores it with an audit row. Reading is tolerant where
 * saving is strict: it skips odd keys and gives no goals when a value is not usable.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/tv/tv.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kChaveMetasTv = "tv.metas";
constexpr int64_t kMetaTvMaxima = 1'000'000'000'000;  // ten thousand million kwanzas, in cêntimos

}  // namespace

// Gives 7 for "+7" and -7 for "-7". An empty text or a lone sign gives none, and so does a number
// too large for 64 bits, which from_chars reports through ec.
std::optional<int64_t> ler_id_de_loja(std::string_view texto) {
  const bool com_sinal = !texto.empty() && (texto[0] == '+' || texto[0] == '-');
  const std::string_view digitos = com_sinal ? texto.substr(1) : texto;
  if (!so_digitos(digitos)) return std::nullopt;
  // from_chars reads a minus sign but not a plus sign.
  const std::string_view numero = !texto.empty() && texto[0] == '-' ? texto : digitos;
  int64_t v = 0;
  auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
  if (ec != std::errc() || fim != numero.data() + numero.size()) return std::nullopt;
  return v;
}

std::map<int64_t, int64_t> ler_metas_tv(const db::Pool& pool) {
  std::map<int64_t, int64_t> metas;
  const Json guardado = ler_json_ou_nulo(db::ler_config(pool, kChaveMetasTv));
  if (!guardado.is_object()) return metas;
  for (const auto& [chave, valor] : guardado.items()) {
    if (!valor.is_number_integer() || (valor.is_number_unsigned() && valor.get<uint64_t>() > uint64_t(INT64_MAX)))
      return {};  // one unreadable value makes the whole stored value unreadable
    // Negative goals are raised to 0. Keys that spell the same id, such as "3" and "+3", share one
    // entry, and the later one wins.
    if (auto id = ler_id_de_loja(chave)) metas[*id] = std::max<int64_t>(valor.get<int64_t>(), 0);
  }
  return metas;
}

Json tv_metas(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  const auto metas = ler_metas_tv(estado.pool);
  Json lojas = Json::array();
  auto c = estado.pool.obter();
  // Only active stores are listed; a store without a stored goal shows 0.
  auto st = c.consultar("SELECT id, nome FROM armazens WHERE ativo = 1 ORDER BY id");
  while (st.passo()) {
    const int64_t id = st.inteiro(0);
    auto m = metas.find(id);
    lojas.push_back({{"id", id}, {"meta", m == metas.end() ? 0 : m->second}, {"nome", st.texto(1)}});
  }
  return {{"lojas", lojas}};
}

// The goals and their audit row commit together: a failed audit leaves the
// previous goals in place.
Json tv_metas_guardar(EstadoApp& estado, const rpc::tv::MetasIn& in) {
  const Sessao s = exigir_permissao(estado, "sistema.configuracoes");
  // Inactive warehouses are accepted too, since the query does not test ativo. The ids are read
  // once, before the loop, and the connection is let go before the transaction starts.
  std::vector<int64_t> armazens;
  {
    auto c = estado.pool.obter();
    auto st = c.consultar("SELECT id FROM armazens");
    while (st.passo()) armazens.push_back(st.inteiro(0));
  }
  // Starting from an empty object makes each save a full replacement: a store left out of the
  // request loses its goal.
  Json novas = Json::object();
  for (const auto& [chave, meta] : in.metas) {  // ascending text order of the keys as sent
    const auto id = ler_id_de_loja(chave);
    if (!id || std::find(armazens.begin(), armazens.end(), *id) == armazens.end()) throw erro_msg("Loja inválida.");
    if (meta < 0 || meta > kMetaTvMaxima)
      throw erro_msg("A meta tem de ser um valor entre 0 e 10 mil milhões de kwanzas.");
    // A zero goal is stored as no entry at all. The erase matters when an id comes twice: "+5"
    // with 100 sorts before "5" with 0, so the first sets the goal and the second removes it.
    if (meta == 0)
      novas.erase(std::to_string(*id));
    else
      novas[std::to_string(*id)] = meta;
  }
  // The same text goes to the config key and to the audit row, so the audit shows exactly what was
  // saved.
  const std::string texto = json_compacto(novas);
  auto linha = auditoria::linha_do_chamador(estado, "METAS_TV", texto);
  linha.utilizador_id = s.id;
  auto tx = db::iniciar_transacao(estado.pool);
  db::gravar_config(tx, kChaveMetasTv, texto);
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  return {{"mensagem", "Metas guardadas."}};
}

Json despachar_tv(EstadoApp& estado, std::string_view sub, const Json& params) {
  // Only metasGuardar decodes params; the other two methods ignore them.
  if (sub == "painel") return painel_tv(estado);
  if (sub == "metas") return tv_metas(estado);
  if (sub == "metasGuardar") return tv_metas_guardar(estado, rpc::decodificar<rpc::tv::MetasIn>(params));
  throw erro_msg("Método desconhecido: tv." + std::string(sub));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_tv(Tabela& t) { t.adicionar_area("tv.", &servicos::despachar_tv); }

}  // namespace mercalo::rpc
