#include "rede/sessoes_remotas.h"

#include <mutex>
#include <unordered_map>

#include "core/cripto.h"
#include "core/relogio.h"
#include "core/texto.h"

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
  std::erase_if(r.entradas, [&](const auto& par) { return par.second.ultimo <= corte; });
}

// Under the registry's lock.
std::optional<ResumoSessaoRemota> sessao_remota_por_token(const std::string& token, const SessaoRemota& e) {
  auto s = e.sessao->copiar();
  if (!s) return std::nullopt;
  return ResumoSessaoRemota{id_curto_sessao(token), s->nome, e.aparelho, e.descricao_posto, e.local, e.endereco,
                            e.ultimo, e.entrada, s->id, e.pela_internet};
}

}  // namespace

std::string id_curto_sessao(std::string_view token) { return para_hex(sha256(token).substr(0, 6)); }

std::shared_ptr<SlotSessao> registar_pedido(const std::string& token, const DadosPedido& d) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  limpar_sessoes_remotas(r);
  SessaoRemota& e = r.entradas.try_emplace(token).first->second;
  e.posto = d.posto;
  e.endereco = d.endereco;
  e.ultimo = agora_iso();
  e.pedidos += 1;
  if (d.descricao_posto) e.descricao_posto = *d.descricao_posto;
  e.aparelho = d.aparelho;
  e.local = d.local;
  e.pela_internet = d.pela_internet;
  return e.sessao;
}

void concluir_pedido(const std::string& token) {
  auto& r = registo();
  std::lock_guard lk(r.m);
  auto it = r.entradas.find(token);
  if (it == r.entradas.end()) return;
  SessaoRemota& e = it->second;
  auto s = e.sessao->copiar();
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
    std::lock_guard lk_slot(e.sessao->m);
    bool havia = e.sessao->sessao.has_value();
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
  for (const auto& [token, e] : r.entradas) v.emplace_back(id_curto_sessao(token), e);
  return v;
}

void esvaziar_sessoes_remotas() {
  auto& r = registo();
  std::lock_guard lk(r.m);
  r.entradas.clear();
}

}  // namespace mercalo::rede
