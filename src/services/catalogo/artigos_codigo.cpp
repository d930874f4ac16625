/*
 * Turns a scanned or typed code into an article row, and stores new codes for articles. Both
 * operations first pass the text through interpretar_gs1 and ask resolver_codigo which article it
 * belongs to; the reading then builds on a hit, while the association needs a miss. A stored code
 * is read back through artigo_do_codigo, so the caller gets the same kind of answer as from a
 * scan.
 */
#include "services/catalogo/artigos_codigo.h"

#include <cmath>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "services/catalogo/artigos_sql.h"
#include "services/catalogo/gs1.h"
#include "services/catalogo/resolver_codigo.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr size_t kMaxCodigo = 64;
constexpr double kMaxQuantidade = 100000;

}  // namespace

// Checks no session itself: the methods that call it do so first.
Json artigo_do_codigo(EstadoApp& estado, std::string_view codigo, std::optional<int64_t> armazem) {
  const CodigoGs1 leitura = interpretar_gs1(codigo);
  auto achado = resolver_codigo(estado.pool, leitura);
  if (!achado) return nullptr;
  auto linha = estado.pool.obter().linha(sql_artigos(1, 2) + " WHERE a.ativo = 1 AND a.id = ?3",
                                         {armazem.value_or(posto_atual(estado).armazem_id), hoje_iso(), achado->artigo_id});
  // A resolved code can still end here without a row, because the query drops inactive articles
  // and those without a VAT rate.
  if (!linha) return nullptr;
  if (const auto& l = achado->leitura) {
    // A reading without a numeric quantity counts as one unit.
    const Json q = membro_ou_nulo(*l, "quantidade");
    const double x = q.is_number() ? q.get<double>() : 1.0;
    // A scale label reports its quantity even when it is 1. For other origins the field appears
    // only when it differs from 1: a code standing for 6 units gives quantidade_lida 6, one
    // standing for a single unit gives no field.
    if (membro_ou_nulo(*l, "origem") == "balanca") {
      (*linha)["quantidade_lida"] = numero_ou_nulo(x);
      (*linha)["etiqueta"] = {{"tipo", membro_ou_nulo(*l, "tipo")}, {"valor", membro_ou_nulo(*l, "valor")}};
    } else if (std::abs(x - 1) > 1e-9) {
      (*linha)["quantidade_lida"] = x;
    }
  }
  if (leitura.gs1) (*linha)["gs1"] = *leitura.gs1;
  return *linha;
}

Json artigos_codigo(EstadoApp& estado, const rpc::artigos::CodigoIn& in) {
  sessao_obrigatoria(estado);
  return artigo_do_codigo(estado, in.codigo, in.armazem_id);
}

Json artigos_associar_codigo(EstadoApp& estado, const rpc::artigos::AssociarCodigoIn& in) {
  exigir_permissao(estado, "artigos.editar");
  const CodigoGs1 leitura = interpretar_gs1(in.codigo);
  std::string codigo = leitura.codigo;
  if (leitura.gs1)
    if (auto g = leitura.gs1->find("gtin"); g != leitura.gs1->end() && g->is_string()) {
      // The GTIN replaces the whole scanned text, and one leading zero is dropped:
      // "05601234567890" is stored as "5601234567890".
      codigo = g->get<std::string>();
      if (codigo.starts_with("0")) codigo.erase(0, 1);
    }
  if (codigo.empty() || contar_caracteres(codigo) > kMaxCodigo)
    throw erro_msg("Leia ou escreva o código (até 64 caracteres).");
  const double quantidade = in.quantidade.value_or(1.0);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(quantidade > 0 && quantidade <= kMaxQuantidade))
    throw erro_msg("A quantidade que o código vende tem de ser maior que zero.");

  // The whole reading is looked up, not just the text about to be stored, and a hit names the
  // article that already answers to the code.
  if (auto achado = resolver_codigo(estado.pool, leitura)) {
    auto nome = estado.pool.obter().texto("SELECT referencia || ' «' || descricao || '»' FROM artigos WHERE id = ?",
                                          {achado->artigo_id});
    throw erro_msg("O código " + codigo + " já está no artigo " + nome.value_or("") + ".");
  }
  auto artigo = estado.pool.obter().texto("SELECT descricao FROM artigos WHERE id = ? AND ativo = 1", {in.artigo_id});
  if (!artigo) throw erro_msg("Escolha um artigo activo.");
  std::optional<std::string> descricao;
  if (in.descricao)
    if (auto d = aparar_unicode(*in.descricao); !d.empty()) descricao = std::string(d);

  try {
    estado.pool.obter().executar(
        "INSERT INTO artigo_codigos (artigo_id, codigo, descricao, quantidade) VALUES (?, ?, ?, ?)",
        {in.artigo_id, codigo, descricao, quantidade});
  } catch (const Erro& e) {
    // The lookup above and this insert are separate steps, so the UNIQUE constraint has the last
    // word on duplicates. Only that failure gets the friendly message; other errors go on
    // unchanged.
    if (e.tipo() == Erro::Tipo::Db && e.causa().find("UNIQUE") != std::string::npos)
      throw erro_msg("O código " + codigo + " já está noutro artigo (pode estar desactivado).");
    throw;
  }

  // Reached only after the insert succeeded, so a refused code leaves no audit line.
  auto linha = auditoria::linha_do_chamador(estado, "ALTERAR",
                                            "Artigo «" + *artigo + "» (n.º " + std::to_string(in.artigo_id) +
                                                "): código de barras " + codigo + " associado pelo leitor");
  linha.entidade = "artigos";
  linha.registo_id = std::to_string(in.artigo_id);
  linha.depois = Json{{"outro_codigo", codigo},
                      {"quantidade", numero_ou_nulo(quantidade)},
                      {"descricao_codigo", descricao ? Json(*descricao) : Json(nullptr)}};
  auditoria::gravar_auditoria(estado.pool, linha);
  return artigo_do_codigo(estado, codigo);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_artigos_codigo(Tabela& t) {
  t.adicionar("artigos.codigo", com_registo(&servicos::artigos_codigo));
  t.adicionar("artigos.associarCodigo", com_registo(&servicos::artigos_associar_codigo));
}

}  // namespace mercalo::rpc
