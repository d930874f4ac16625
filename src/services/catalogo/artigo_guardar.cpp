/*
 * Validates an article form and writes it to artigos and its side tables. Prices, barcode and
 * branch data are prepared before the transaction opens; the uniqueness checks, the choice of
 * reference and all writes happen inside it, so a refusal on the way leaves nothing half saved.
 * The main row goes first, because the helpers for scale code, extra codes, promotion and
 * components need its id. When the request lacks the field that triggers one of those helpers, the
 * stored data of that part stays as it is.
 */
#include "services/catalogo/artigo_guardar.h"

#include <algorithm>
#include <cstdio>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/catalogo/isbn.h"
#include "services/catalogo/ramos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

using rpc::artigos::ArtigoIn;

// Five digits is a minimum width, not a limit: 42 gives A00042 and 123456 gives A123456.
std::string referencia_gerada(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "A%05lld", static_cast<long long>(n));
  return buf;
}

bool ate_seis_algarismos(std::string_view t) {
  return !t.empty() && t.size() <= 6 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A promotion date: none when absent or blank, else the trimmed valid date.
std::optional<std::string> data_da_promocao(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string_view t = aparar_unicode(*v);
  if (t.empty()) return std::nullopt;
  if (!ler_data_iso(t)) throw erro_msg("Data da promoção inválida.");
  return std::string(t);
}

// A blank code clears the column, so the form can remove a scale code by sending an empty text.
void guardar_codigo_balanca(db::Transacao& tx, int64_t id, const std::string& dado) {
  const std::string_view codigo = aparar_unicode(dado);
  if (codigo.empty()) {
    tx.executar("UPDATE artigos SET codigo_balanca = ? WHERE id = ?", {nullptr, id});
    return;
  }
  if (!ate_seis_algarismos(codigo)) throw erro_msg("O código da balança tem até 6 algarismos.");
  // Compared as numbers, so leading zeros do not tell codes apart: 00042 clashes with another
  // article's 42. The text itself is stored with its zeros.
  if (auto outro = tx.texto(
          "SELECT descricao FROM artigos WHERE id <> ? AND CAST(codigo_balanca AS INTEGER) = CAST(? AS INTEGER)",
          {id, codigo}))
    throw erro_msg("O código de balança " + std::string(codigo) + " já é do artigo \"" + *outro + "\".");
  tx.executar("UPDATE artigos SET codigo_balanca = ? WHERE id = ?", {codigo, id});
}

// The list sent replaces the stored one entirely; an empty list removes every extra code of the
// article.
void guardar_codigos_extra(db::Transacao& tx, int64_t id, const std::vector<rpc::artigos::CodigoExtraIn>& codigos) {
  // Deleted first, or the article's own codes would count as taken when the form sends them back.
  tx.executar("DELETE FROM artigo_codigos WHERE artigo_id = ?", {id});
  for (const auto& c : codigos) {
    const std::string codigo(aparar_unicode(c.codigo));
    if (codigo.empty()) continue;
    if (c.quantidade <= 0) throw erro_msg("A quantidade do código " + codigo + " tem de ser positiva.");
    // Any article counts, this one too: a code equal to its own reference or
    // barcode, or repeated in the list, is refused.
    if (auto dono = tx.texto(
            "SELECT descricao FROM artigos WHERE codigo_barras = ?1 OR referencia = ?1 UNION ALL "
            "SELECT a.descricao FROM artigo_codigos c JOIN artigos a ON a.id = c.artigo_id WHERE c.codigo = ?1 LIMIT 1",
            {codigo}))
      throw erro_msg("O código " + codigo + " já está em uso (\"" + *dono + "\").");
    std::optional<std::string> descricao;
    if (c.descricao)
      if (auto d = aparar_unicode(*c.descricao); !d.empty()) descricao = std::string(d);
    // Inserted inside the loop, which is what lets the check above find a code repeated later in
    // the same list.
    tx.executar("INSERT INTO artigo_codigos (artigo_id, codigo, descricao, quantidade) VALUES (?, ?, ?, ?)",
                {id, codigo, descricao, c.quantidade});
  }
}

// The caller must have checked that promo_desconto is present, as it is dereferenced without a
// test.
void guardar_promocao(db::Transacao& tx, int64_t id, const ArtigoIn& in) {
  auto inicio = data_da_promocao(in.promo_inicio);
  auto fim = data_da_promocao(in.promo_fim);
  const double desconto = *in.promo_desconto;
  if (desconto < 0 || desconto > 100) throw erro_msg("O desconto da promoção tem de estar entre 0 e 100%.");
  // ISO dates sort as text in date order, so comparing the strings is enough. Equal dates pass and
  // make a promotion of one day.
  if (inicio && fim && *fim < *inicio) throw erro_msg("A promoção termina antes de começar.");
  // Without a discount the dates are dropped, but only after they were checked: a wrong date is
  // refused even with a discount of 0.
  if (!(desconto > 0)) inicio = fim = std::nullopt;
  tx.executar("UPDATE artigos SET promo_desconto = ?, promo_inicio = ?, promo_fim = ? WHERE id = ?",
              {desconto, inicio, fim, id});
}

// Replaces the component list as a whole. For an article that is not composite it only clears the
// old components and ignores the ones sent.
void guardar_componentes(db::Transacao& tx, int64_t id, bool composto,
                         const std::vector<rpc::artigos::ComponenteIn>& componentes) {
  tx.executar("DELETE FROM artigo_componentes WHERE artigo_id = ?", {id});
  if (!composto) return;
  if (componentes.empty()) throw erro_msg("Indique os componentes do artigo composto.");
  for (const auto& c : componentes) {
    if (c.componente_id == id || c.quantidade <= 0)
      throw erro_msg(
          "Componente inválido: um kit não se pode conter a si próprio e as quantidades têm de ser positivas.");
    // The query gives none when the component does not exist and its composto flag otherwise, so
    // one read serves both refusals.
    auto e_composto = tx.inteiro("SELECT composto FROM artigos WHERE id = ?", {c.componente_id});
    if (!e_composto) throw erro_msg("Componente não encontrado.");
    if (*e_composto == 1) throw erro_msg("Um componente não pode ser, ele próprio, um artigo composto.");
    tx.executar("INSERT INTO artigo_componentes (artigo_id, componente_id, quantidade) VALUES (?, ?, ?)",
                {id, c.componente_id, c.quantidade});
  }
}

}  // namespace

// The price that decides a level is kept exactly and only the other is rounded, so a typed price
// does not drift by a cent. At 14 percent, a pvp1 of 11400 gives 11400 * 100 / 114 = 10000 without
// VAT; a preco1 of 10000 alone gives 114 * 10000 / 100 = 11400 with it.
Precos calcular_precos(const ArtigoIn& in, double taxa) {
  const std::optional<int64_t> pvp[] = {in.pvp1, in.pvp2, in.pvp3, in.pvp4};
  const std::optional<int64_t> preco[] = {in.preco1, in.preco2, in.preco3, in.preco4};
  Precos p;
  for (size_t n = 0; n < 4; ++n) {
    if (pvp[n]) {
      // Negative input is raised to 0 before the other price is derived, so both sides of the
      // level become 0.
      p.com_iva[n] = std::max<int64_t>(*pvp[n], 0);
      p.sem_iva[n] = arredondar_centimos(double(p.com_iva[n]) * 100 / (taxa + 100));
    } else {
      // A level with neither price given ends as 0 on both sides.
      p.sem_iva[n] = std::max<int64_t>(preco[n].value_or(0), 0);
      p.com_iva[n] = arredondar_centimos((taxa + 100) * double(p.sem_iva[n]) / 100);
    }
  }
  return p;
}

// The whole text must be one of the letters: " m " gives M, while "MP" gives none.
std::optional<std::string> tipo_inventario_valido(std::string_view texto) {
  std::string t = maiusculas_ascii(aparar_unicode(texto));
  for (const char* tipo : {"M", "P", "A", "S", "T"})
    if (t == tipo) return t;
  return std::nullopt;
}

// The presence of in.id separates editing from creating throughout: it picks the permission, the
// existence check, the source of a missing reference and UPDATE or INSERT.
Json artigo_guardar(EstadoApp& estado, const ArtigoIn& in) {
  exigir_permissao(estado, in.id ? "artigos.editar" : "artigos.criar");
  const std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("A descrição do artigo é obrigatória.");

  // The connection is a temporary that ends with this statement, so it is not held when the
  // transaction is opened.
  auto taxa = estado.pool.obter().real("SELECT percentagem FROM taxas_iva WHERE id = ?", {in.taxa_iva_id});
  if (!taxa) throw erro_msg("Taxa de IVA inválida.");
  std::optional<std::string> motivo;
  // An empty reason counts as none, so it cannot satisfy the rule for a rate of 0 below.
  if (in.motivo_isencao && !in.motivo_isencao->empty()) motivo = in.motivo_isencao;
  if (*taxa == 0 && !motivo) throw erro_msg("Artigos isentos de IVA exigem motivo de isenção.");

  const Precos precos = calcular_precos(in, *taxa);
  const std::string tipo = in.tipo.value_or("P");
  // Only type P can control stock, and does so unless the form says otherwise; a composite article
  // has it switched off further down.
  const bool controla_stock = tipo == "P" && in.controla_stock.value_or(true);

  // Saved trimmed, as every look-up trims what it is given: a code kept with a
  // blank could neither be scanned nor stop another article taking it.
  std::optional<std::string> codigo_barras;
  if (in.codigo_barras)
    if (auto c = aparar_unicode(*in.codigo_barras); !c.empty()) codigo_barras = std::string(c);

  std::optional<std::optional<std::string>> atributos;  // outer: whether to write the column
  // An inner none still writes the column, as null; only an absent field leaves it untouched.
  if (in.atributos) atributos = validar_dados_ramo(*in.atributos);

  // ISBN handling applies only to the branch livraria; elsewhere the barcode stays as typed.
  if (codigo_barras && isbn_valido(*codigo_barras)) {
    auto c = estado.pool.obter();
    if (ler_ramo(c) == "livraria") {
      auto isbn = normalizar_isbn(*codigo_barras);
      if (!isbn)
        throw erro_msg("O ISBN " + *codigo_barras +
                       " não é válido (confira os algarismos).");
      // Replaced before the uniqueness checks, so the normalised form is the one compared and
      // stored.
      codigo_barras = *isbn;
    }
  }

  // A new article uses 0 here, so the "id <> ?" conditions leave out no article with a positive
  // id, while an edited one does not clash with itself.
  const int64_t outro = in.id.value_or(0);
  auto tx = db::iniciar_transacao(estado.pool);

  // An update of an article that does not exist is refused before anything
  // is checked against it.
  if (in.id && !tx.inteiro("SELECT id FROM artigos WHERE id = ?", {*in.id})) throw Erro::nao_encontrado();

  // A barcode may clash in two places: the extra codes of other articles and their main barcodes.
  // The article's own extra codes are left out here, since guardar_codigos_extra compares them
  // when a list is sent.
  if (codigo_barras) {
    const std::string& c = *codigo_barras;
    if (auto d = tx.texto(
            "SELECT a.descricao FROM artigo_codigos c JOIN artigos a ON a.id = c.artigo_id WHERE c.codigo = ? AND "
            "c.artigo_id <> ?",
            {c, outro}))
      throw erro_msg("O código de barras " + c + " já é um código de \"" + *d + "\".");
    if (auto d = tx.texto("SELECT descricao FROM artigos WHERE codigo_barras = ? AND id <> ? LIMIT 1", {c, outro}))
      throw erro_msg("O código de barras " + c + " já é do artigo \"" + *d + "\".");
  }

  // The reference typed in the form comes first, then the stored one when editing, then a
  // generated one.
  std::string referencia;
  if (in.referencia && !aparar_unicode(*in.referencia).empty()) {
    referencia = std::string(aparar_unicode(*in.referencia));
  } else if (in.id) {
    auto r = tx.texto("SELECT referencia FROM artigos WHERE id = ?", {*in.id});
    if (!r) throw Erro::nao_encontrado();
    referencia = *r;
  } else {
    // With 41 as the highest id this gives A00042, and on an empty table A00001.
    referencia = referencia_gerada(*tx.inteiro("SELECT COALESCE(MAX(id), 0) + 1 FROM artigos"));
  }
  // A generated reference is checked too, because someone may have typed the same text for another
  // article.
  if (tx.inteiro("SELECT id FROM artigos WHERE referencia = ? AND id <> ?", {referencia, outro}))
    throw erro_msg("Já existe um artigo com a referência " + referencia + ".");

  std::optional<std::string> tipo_inventario;
  // A blank type counts as not sent and keeps the stored one; other unknown text is refused.
  if (in.tipo_inventario && !aparar_unicode(*in.tipo_inventario).empty()) {
    tipo_inventario = tipo_inventario_valido(*in.tipo_inventario);
    if (!tipo_inventario) throw erro_msg("Tipo de inventário inválido (M, P, A, S ou T).");
  }

  // The order is binding: these 20 values fill ?1 to ?20 in both statements below. A column added
  // here must be added to both, and it moves the id from ?21 in the UPDATE.
  const std::vector<db::Parametro> colunas = {
      referencia,
      codigo_barras,
      descricao,
      in.descricao_curta,
      tipo,
      in.familia_id,
      in.subfamilia_id,
      in.unidade_id,
      in.taxa_iva_id,
      motivo,
      in.custo.value_or(0),
      precos.sem_iva[0],
      precos.sem_iva[1],
      precos.sem_iva[2],
      precos.sem_iva[3],
      in.qtd_minima.value_or(0.0),
      in.qtd_maxima.value_or(0.0),
      controla_stock,
      in.permite_negativo.value_or(false),
      in.ativo.value_or(true),
  };
  int64_t id;
  if (in.id) {
    id = *in.id;
    std::vector<db::Parametro> ps = colunas;
    ps.emplace_back(id);
    tx.executar(
        "UPDATE artigos SET referencia = ?1, codigo_barras = ?2, descricao = ?3, descricao_curta = ?4, tipo = ?5, "
        "familia_id = ?6, subfamilia_id = ?7, unidade_id = ?8, taxa_iva_id = ?9, motivo_isencao = ?10, custo = ?11, "
        "preco1 = ?12, preco2 = ?13, preco3 = ?14, preco4 = ?15, qtd_minima = ?16, qtd_maxima = ?17, "
        "controla_stock = ?18, permite_negativo = ?19, ativo = ?20 WHERE id = ?21",
        ps);
  } else {
    // custo_medio starts out equal to the cost by reusing ?11. The UPDATE above leaves it out, so
    // editing the cost does not reset the average.
    id = tx.inserir(
        "INSERT INTO artigos (referencia, codigo_barras, descricao, descricao_curta, tipo, familia_id, subfamilia_id, "
        "unidade_id, taxa_iva_id, motivo_isencao, custo, preco1, preco2, preco3, preco4, qtd_minima, qtd_maxima, "
        "controla_stock, permite_negativo, ativo, custo_medio) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?11)",
        colunas);
  }

  if (tipo_inventario) tx.executar("UPDATE artigos SET tipo_inventario = ? WHERE id = ?", {*tipo_inventario, id});
  if (in.codigo_balanca) guardar_codigo_balanca(tx, id, *in.codigo_balanca);
  // Runs after the main row is written, so its check already sees the reference and barcode being
  // saved now.
  if (in.codigos) guardar_codigos_extra(tx, id, *in.codigos);
  if (atributos) tx.executar("UPDATE artigos SET atributos = ? WHERE id = ?", {*atributos, id});
  // Written on every save from the same Precos as preco1 to preco4, which keeps both sides of each
  // level in step.
  tx.executar("UPDATE artigos SET pvp1 = ?, pvp2 = ?, pvp3 = ?, pvp4 = ? WHERE id = ?",
              {precos.com_iva[0], precos.com_iva[1], precos.com_iva[2], precos.com_iva[3], id});

  const bool composto = in.composto.value_or(false);
  // A composite article gets neither lot control nor stock control, whatever the form asked; for
  // others the CASE keeps the value written above. The expiry warning defaults to 30 days and is
  // held between 0 and 3650, so 5000 becomes 3650 and -1 becomes 0.
  tx.executar(
      "UPDATE artigos SET controla_lote = ?, aviso_validade_dias = ?, composto = ?, "
      "controla_stock = CASE WHEN ? = 1 THEN 0 ELSE controla_stock END WHERE id = ?",
      {in.controla_lote.value_or(false) && !composto,
       std::clamp<int64_t>(in.aviso_validade_dias.value_or(30), 0, 3650), composto, composto, id});

  if (in.promo_desconto) guardar_promocao(tx, id, in);
  // Follows the composto value just saved, so sending a list with composto false empties the
  // stored components.
  if (in.componentes) guardar_componentes(tx, id, composto, *in.componentes);

  tx.commit();
  // The reference goes back with the id because it may have been generated or taken from the
  // stored row.
  return {{"id", id}, {"referencia", referencia}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_artigo_guardar(Tabela& t) { t.adicionar("artigos.guardar", com_registo(&servicos::artigo_guardar)); }

}  // namespace mercalo::rpc
