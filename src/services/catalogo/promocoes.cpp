/*
 * Administers promotion rules and coupons, and answers the point of sale about cart discounts and
 * typed coupons. Both save handlers follow one path: check the permission, validate, build the
 * parameter list, then write the row and its audit entry in one transaction. The pricing itself
 * lives in the functions of promocoes_preco.h, which the last two handlers call after gathering
 * their input and whose results they turn into JSON. Validation throws a sentence meant for the
 * user before anything is written.
 */
#include "services/catalogo/promocoes.h"

#include <cmath>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/catalogo/promocoes_preco.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Lower-case letters fail, so the caller must upper-case the code first. Only ASCII passes, which
// makes the byte count equal to the character count.
bool codigo_de_cupao_valido(std::string_view c) {
  if (c.size() < 3) return false;
  for (char ch : c)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_')) return false;
  return true;
}

// An absent value, zero, a negative and NaN all fail; 100 itself passes.
bool percentagem_valida(const std::optional<double>& p) { return p && *p > 0 && *p <= 100; }

bool hora_preenchida(const std::optional<std::string>& h) { return h && !h->empty(); }

// The checks of a rule by its type.
void validar_regra(const rpc::promocoes::RegraIn& in) {
  if (in.tipo == "HORARIO") {
    if (!percentagem_valida(in.desconto_pct) || !hora_preenchida(in.hora_inicio) || !hora_preenchida(in.hora_fim))
      throw erro_msg("Indique as horas (início e fim) e o desconto (%).");
  } else if (in.tipo == "QUANTIDADE") {
    if (!(in.quantidade_min && *in.quantidade_min > 0) || !percentagem_valida(in.desconto_pct))
      throw erro_msg("Indique a quantidade mínima e o desconto (%).");
  } else if (in.tipo == "LEVE_PAGUE") {
    // The defaults make a missing field fail the test below: without `pague`, -1 is not >= 0, and
    // without `leve`, 0 cannot exceed a `pague` of zero or more. A `pague` of 0 is allowed.
    const double leve = in.leve.value_or(0), pague = in.pague.value_or(-1);
    if (!(leve > pague && pague >= 0))
      throw erro_msg("Leve N pague M: N tem de ser maior do que M (ex.: leve 3 pague 2).");
  } else {
    throw erro_msg("Tipo de promoção inválido.");
  }
  // This runs for every type, because the hours are stored whatever the type is, and a text that
  // is not an hour would otherwise be turned into none by hora_a_gravar.
  if (!hora_valida(in.hora_inicio) || !hora_valida(in.hora_fim))
    throw erro_msg("As horas escrevem-se HH:MM (ex.: 17:00).");
}

// An hour as stored: none when blank, otherwise always "HH:MM", so that the
// text comparison with the clock holds for an hour typed as "9:00".
std::optional<std::string> hora_a_gravar(const std::optional<std::string>& h) {
  // Relies on validar_regra having run: hora_normalizada gives none for a text it cannot read,
  // which here would look the same as an hour left blank.
  auto t = texto_opcional(h);
  if (t) t = hora_normalizada(*t);
  return t;
}

}  // namespace

Json promocoes_listar(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  return {{"regras", c.linhas("SELECT r.*, a.descricao AS artigo, f.descricao AS familia FROM promocao_regras r "
                              "LEFT JOIN artigos a ON a.id = r.artigo_id LEFT JOIN familias f ON f.id = r.familia_id "
                              "ORDER BY r.ativo DESC, r.id DESC")},
          {"cupoes", c.linhas("SELECT * FROM cupoes ORDER BY ativo DESC, id DESC")}};
}

// Creates the rule when `id` is absent and updates that row otherwise; the answer carries the id
// in both cases.
Json promocoes_regra_guardar(EstadoApp& estado, const rpc::promocoes::RegraIn& in) {
  exigir_permissao(estado, "artigos.editar");
  const std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("Dê um nome à promoção (aparece no POS).");
  validar_regra(in);

  // The order must match ?1 to ?14 in both statements below. A rule aimed at an article drops its
  // family, so a stored rule has one scope at most. The weekday text is reduced to the digits 1 to
  // 7, and an empty result means any day when the rule is priced.
  const std::vector<db::Parametro> valores = {
      descricao,
      in.tipo,
      in.artigo_id,
      in.artigo_id ? std::nullopt : in.familia_id,
      in.leve,
      in.pague,
      in.quantidade_min,
      in.desconto_pct,
      hora_a_gravar(in.hora_inicio),
      hora_a_gravar(in.hora_fim),
      filtrar_dias_semana(in.dias_semana.value_or("")),
      texto_opcional(in.data_inicio),
      texto_opcional(in.data_fim),
      in.ativo,
  };
  // The rule and its audit row share this transaction, and the commit comes last, so neither is
  // kept without the other.
  auto tx = db::iniciar_transacao(estado.pool);
  int64_t id;
  if (in.id) {
    std::vector<db::Parametro> com_id = valores;
    // The id goes at the end to become ?15, leaving the numbering shared with the insert
    // untouched.
    com_id.emplace_back(*in.id);
    tx.executar(
        "UPDATE promocao_regras SET descricao = ?1, tipo = ?2, artigo_id = ?3, familia_id = ?4, leve = ?5, "
        "pague = ?6, quantidade_min = ?7, desconto_pct = ?8, hora_inicio = ?9, hora_fim = ?10, dias_semana = ?11, "
        "data_inicio = ?12, data_fim = ?13, ativo = ?14 WHERE id = ?15",
        com_id);
    id = *in.id;
  } else {
    id = tx.inserir(
        "INSERT INTO promocao_regras (descricao, tipo, artigo_id, familia_id, leve, pague, quantidade_min, "
        "desconto_pct, hora_inicio, hora_fim, dias_semana, data_inicio, data_fim, ativo) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        valores);
  }
  auditoria::gravar_auditoria_tx(
      tx, auditoria::linha_do_chamador(estado, "PROMOCAO", "Regra " + std::to_string(id) + ": " + descricao));
  tx.commit();
  return {{"id", id}};
}

Json promocoes_cupao_guardar(EstadoApp& estado, const rpc::promocoes::CupaoIn& in) {
  exigir_permissao(estado, "artigos.editar");
  // Codes are stored upper-cased, so "natal-10" and "NATAL-10" are the same coupon for the
  // duplicate check below.
  const std::string codigo = maiusculas_ascii(aparar_unicode(in.codigo));
  if (!codigo_de_cupao_valido(codigo))
    throw erro_msg("O código do cupão tem pelo menos 3 letras ou algarismos (sem espaços).");
  // A percentage is limited to 100, while a fixed amount has no upper limit here; NaN fails both
  // branches.
  if (!((in.tipo == "PCT" && in.valor > 0 && in.valor <= 100) || (in.tipo == "VALOR" && in.valor > 0)))
    throw erro_msg("Indique o desconto do cupão: % (até 100) ou valor em Kz.");

  // A minimum below 1 is stored as 0, which any purchase of zero or more reaches. A maximum number
  // of uses of zero or less is stored as none, which validar_cupao reads as unlimited. The order
  // must match ?1 to ?9 below.
  const std::vector<db::Parametro> valores = {
      codigo,
      texto_opcional(in.descricao),
      in.tipo,
      in.valor,
      in.valor_minimo < 1 ? 0 : in.valor_minimo,
      texto_opcional(in.data_inicio),
      texto_opcional(in.data_fim),
      in.utilizacoes_max && *in.utilizacoes_max > 0 ? in.utilizacoes_max : std::nullopt,
      in.ativo,
  };
  auto tx = db::iniciar_transacao(estado.pool);
  // IS NOT also works with a null id: for a new coupon every row with this code counts as a
  // duplicate, while an edited coupon leaves out its own row and can keep its code.
  if (tx.inteiro("SELECT id FROM cupoes WHERE codigo = ? AND id IS NOT ?", {codigo, in.id}))
    throw erro_msg("Já existe o cupão " + codigo + ".");
  int64_t id;
  if (in.id) {
    std::vector<db::Parametro> com_id = valores;
    com_id.emplace_back(*in.id);
    tx.executar(
        "UPDATE cupoes SET codigo = ?1, descricao = ?2, tipo = ?3, valor = ?4, valor_minimo = ?5, data_inicio = ?6, "
        "data_fim = ?7, utilizacoes_max = ?8, ativo = ?9 WHERE id = ?10",
        com_id);
    id = *in.id;
  } else {
    id = tx.inserir(
        "INSERT INTO cupoes (codigo, descricao, tipo, valor, valor_minimo, data_inicio, data_fim, utilizacoes_max, "
        "ativo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        valores);
  }
  // Written before the commit, so a coupon change and its audit row stand or fall together.
  auditoria::gravar_auditoria_tx(tx, auditoria::linha_do_chamador(estado, "CUPAO", "Cupão " + codigo));
  tx.commit();
  return {{"id", id}};
}

Json promocoes_calcular(EstadoApp& estado, const rpc::promocoes::CalcularIn& in) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  std::vector<LinhaPromocao> linhas;
  linhas.reserve(in.linhas.size());
  // The family is read from the article's own row and not taken from the caller, so family rules
  // follow the current catalogue.
  for (const auto& l : in.linhas)
    linhas.push_back({c.inteiro("SELECT familia_id FROM artigos WHERE id = ?", {l.artigo_id}), l.artigo_id,
                      l.quantidade});
  Json r = Json::array();
  // The results keep the order of the input lines, which is how the caller matches a discount to
  // its line; `regra` is null where no rule applied.
  for (const auto& d : aplicar_promocoes(c, linhas, agora_iso()))
    r.push_back({{"desconto", numero_ou_nulo(d.desconto_pct)}, {"regra", d.regra ? Json(*d.regra) : Json(nullptr)}});
  return r;
}

Json cupoes_validar(EstadoApp& estado, const rpc::cupoes::ValidarIn& in) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  // A coupon that cannot be used leaves by exception here, so the answer below always describes a
  // usable one.
  const CupaoValido cupao = validar_cupao(c, in.codigo, in.total, hoje_iso());
  return {{"codigo", maiusculas_ascii(aparar_unicode(in.codigo))},
          {"tipo", cupao.tipo},
          {"valor", numero_ou_nulo(cupao.valor)},
          {"descricao", cupao.descricao ? Json(*cupao.descricao) : Json(nullptr)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_promocoes(Tabela& t) {
  t.adicionar("promocoes.listar", sem_parametros(&servicos::promocoes_listar));
  t.adicionar("promocoes.regraGuardar", com_registo(&servicos::promocoes_regra_guardar));
  t.adicionar("promocoes.cupaoGuardar", com_registo(&servicos::promocoes_cupao_guardar));
  t.adicionar("promocoes.calcular", com_registo(&servicos::promocoes_calcular));
  t.adicionar("cupoes.validar", com_registo(&servicos::cupoes_validar));
}

}  // namespace mercalo::rpc
