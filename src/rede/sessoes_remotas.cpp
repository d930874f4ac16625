/*
 * Keeps the sessions of remote clients in one map from token to entry, guarded by one mutex.
 * registar_pedido refreshes the entry and hands out its slot, the call works on that slot, and
 * concluir_pedido then copies the slot's user into the entry. Listing and ending sessions go by
 * the slot itself, not by that copy. Where both locks are needed the registry's is taken first and
 * the slot's second, so code holding a slot's lock must not call in here.
 */
#include "rede/sessoes_remotas.h"

#include <mutex>
#include <unordered_map>

#include "core/cripto.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::rede {

namespace {

constexpr int64_t kExpiraMs = 43'200'000;  // 12 hours

struct Registo {
  std::mutex m;
  std::unordered_map<std::string, SessaoRemota> entradas;
};

Registo& registo() {
  static Registo r;
  return r;
}

// Under the registry's lock: drops every entry whose last request is 12 hours
// old or more.
void limpar_sessoes_remotas(Registo& r) {
  std::string corte = local_iso_de_ms(agora_ms() - kExpiraMs);
  // Times are compared as text, which needs both sides in the same fixed-width form. At 20:00 an
  // entry last used at 08:00 that day is dropped.
  std::erase_if(r.entradas, [&](const auto& par) { return par.second.ultimo <= corte; });
}

// Under the registry's lock.
std::optional<ResumoSessaoRemota> sessao_remota_por_token(const std::string& token, const SessaoRemota& e) {
  // An entry with no one signed in gives nothing and so stays out of the list.
  auto s = e.sessao->copiar();
  if (!s) return std::nullopt;
  return ResumoSessaoRemota{id_curto_sessao(token), s->nome, e.aparelho, e.descricao_posto, e.local, e.endereco,
                            e.ultimo, e.entrada, s->id, e.pela_internet};
}

}  // namespace

std::string descrever_aparelho(const std::optional<std::string>& agente, std::string_view descricao_posto) {
  auto contem = [](std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; };
  // A user agent that is not blank wins over the workstation's description, even when no browser
  // in it is recognised; a blank one counts as none.
  if (agente && !aparar_unicode(*agente).empty()) {
    const std::string& a = *agente;
    // Edge's and Opera's agents also name Chrome and Safari, Chrome's names
    // Safari, Android's names Linux, iPhone's and iPad's name Mac OS X: the
    // order of the tests matters.
    std::string_view navegador = "Browser";
    if (contem(a, "Edg/") || contem(a, "EdgA/")) navegador = "Edge";
    else if (contem(a, "OPR/")) navegador = "Opera";
    else if (contem(a, "SamsungBrowser")) navegador = "Samsung Internet";
    else if (contem(a, "Firefox/") || contem(a, "FxiOS")) navegador = "Firefox";
    else if (contem(a, "Chrome/") || contem(a, "CriOS")) navegador = "Chrome";
    else if (contem(a, "Safari/")) navegador = "Safari";
    std::string_view sistema;
    if (contem(a, "iPhone")) sistema = "iPhone";
    else if (contem(a, "iPad")) sistema = "iPad";
    else if (contem(a, "Android")) sistema = "Android";
    else if (contem(a, "Windows")) sistema = "Windows";
    else if (contem(a, "Mac OS X") || contem(a, "Macintosh")) sistema = "Mac OS X";
    else if (contem(a, "CrOS")) sistema = "Chrome OS";
    else if (contem(a, "Linux")) sistema = "Linux";
    if (sistema.empty()) return std::string(navegador);
    return std::string(navegador) + " (" + std::string(sistema) + ")";
  }
  auto d = aparar_unicode(descricao_posto);
  if (d.empty()) return "Programa Mercalo";
  return "Programa Mercalo (" + std::string(d) + ")";
}

std::string id_curto_sessao(std::string_view token) { return para_hex(sha256(token).substr(0, 6)); }

std::shared_ptr<SlotSessao> registar_pedido(const std::string& token, const DadosPedido& d) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  // Runs before the lookup, so a token idle for 12 hours gets a new entry with an empty slot
  // instead of its old session.
  limpar_sessoes_remotas(r);
  SessaoRemota& e = r.entradas.try_emplace(token).first->second;
  e.posto = d.posto;
  e.endereco = d.endereco;
  e.ultimo = agora_iso();
  e.pedidos += 1;
  // A request without a description keeps the earlier one. This has to precede the next line,
  // which may build the device name from it.
  if (d.descricao_posto) e.descricao_posto = *d.descricao_posto;
  e.aparelho = d.aparelho.empty() ? descrever_aparelho(d.agente, e.descricao_posto) : d.aparelho;
  e.local = d.local;
  e.pela_internet = d.pela_internet;
  // The caller shares ownership, so the slot outlives the entry if that is dropped during the
  // call.
  return e.sessao;
}

void concluir_pedido(const std::string& token) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  auto it = r.entradas.find(token);
  // The registry may have been emptied while the call ran.
  if (it == r.entradas.end()) return;
  SessaoRemota& e = it->second;
  auto s = e.sessao->copiar();
  // Compared before the user is overwritten below. No user then user 3 sets the sign-in time, user
  // 3 again keeps it, and user 3 then no user clears it.
  bool mudou = s.has_value() != e.utilizador_id.has_value() || (s && e.utilizador_id && s->id != *e.utilizador_id);
  if (mudou) e.entrada = s ? std::optional<std::string>(agora_iso()) : std::nullopt;
  e.utilizador_id = s ? std::optional<int64_t>(s->id) : std::nullopt;
  e.utilizador = s ? std::optional<std::string>(s->nome) : std::nullopt;
}

std::vector<ResumoSessaoRemota> sessoes_remotas() {
  auto& r = registo();
  std::lock_guard lk(r.m);
  limpar_sessoes_remotas(r);
  std::vector<ResumoSessaoRemota> lista;
  for (const auto& [token, e] : r.entradas)
    if (auto resumo = sessao_remota_por_token(token, e)) lista.push_back(std::move(*resumo));
  return lista;
}

bool terminar_sessao_remota(std::string_view id) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  for (auto& [token, e] : r.entradas) {
    if (id_curto_sessao(token) != id) continue;
    // A call of the same token may be using the slot now. The entry stays in the map; only its
    // session goes.
    std::lock_guard lk_slot(e.sessao->m);
    bool havia = e.sessao->sessao != nullptr;
    e.sessao->sessao.reset();
    return havia;
  }
  return false;
}

int64_t terminar_sessoes_remotas_de(int64_t utilizador_id, const std::optional<std::string>& manter) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  limpar_sessoes_remotas(r);
  int64_t n = 0;
  for (auto& [token, e] : r.entradas) {
    // With user 3 signed in on three tokens and one of them kept, two sessions end and the result
    // is 2.
    if (manter && id_curto_sessao(token) == *manter) continue;
    std::lock_guard lk_slot(e.sessao->m);
    if (e.sessao->sessao && e.sessao->sessao->id == utilizador_id) {
      e.sessao->sessao.reset();
      ++n;
    }
  }
  return n;
}

std::vector<std::pair<std::string, SessaoRemota>> entradas_sessoes_remotas() {
  auto& r = registo();
  std::lock_guard lk(r.m);
  std::vector<std::pair<std::string, SessaoRemota>> v;
  // The copied entries still point to the live slots. Nothing is purged here, so idle entries and
  // those without a user are included.
  for (const auto& [token, e] : r.entradas) v.emplace_back(id_curto_sessao(token), e);
  return v;
}

void esvaziar_sessoes_remotas() {
  auto& r = registo();
  std::lock_guard lk(r.m);
  r.entradas.clear();
}

}  // namespace mercalo::rede
