/*
 * Brings optional or loosely formed input to the form that is stored or shown: costs of zero or
 * less are dropped, JSON that is not an object or does not parse becomes absent, and a due date
 * without a usable term stays the document's own date. The functions share no state and can be
 * called in any order.
 */
#include "services/documentos/emissao/textos.h"

#include <chrono>
#include <cstdio>

#include "core/erro.h"
#include "core/texto.h"

namespace mercalo::emissao {

std::vector<CustoPedido> custos_validos(const std::vector<CustoPedido>& custos) {
  std::vector<CustoPedido> r;
  for (const auto& c : custos)
    if (c.valor > 0) r.push_back({c.tipo, texto_opcional(c.descricao), c.valor});
  return r;
}

std::string data_vencimento_prazo(std::string_view data, int64_t dias) {
  auto d = ler_data_iso(data);
  if (dias < 1 || !d) return std::string(data);
  // Beyond the last day of 9999 there is no "%Y-%m-%d" text to store.
  constexpr int64_t kUltimoDia = 2932896;  // 9999-12-31 in days since 1970-01-01
  int64_t inicio = std::chrono::sys_days(*d).time_since_epoch().count();
  // Subtracting on this side keeps a huge term from overflowing inicio + dias. From 9999-12-30 one
  // day is accepted and two are refused.
  if (dias > kUltimoDia - inicio) throw erro_msg("Prazo de pagamento demasiado longo.");
  return data_iso(Data(std::chrono::sys_days(std::chrono::days(inicio + dias))));
}

std::optional<std::string> transporte_texto(const std::optional<Json>& transporte) {
  if (!transporte || !transporte->is_object()) return std::nullopt;
  return json_compacto(*transporte);
}

std::string decimal_texto(double valor) {
  // The largest finite double has 309 digits before the point, so sign, point and decimals still
  // fit.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.3f", valor);
  std::string t(buf);
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  // A tiny negative such as -0.0001 prints as "-0.000" and is trimmed to "-0".
  return t == "-0" ? "0" : t;
}

std::optional<Json> json_de_texto(const std::optional<std::string>& texto) {
  if (!texto) return std::nullopt;
  try {
    return ler_json(*texto);
  } catch (const Erro&) {
    return std::nullopt;
  }
}

std::string estado_ou_pendente(const std::optional<std::string>& estado) { return estado.value_or("PENDENTE"); }

}  // namespace mercalo::emissao
