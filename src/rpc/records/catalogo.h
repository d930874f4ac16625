// Argument records of the catalogue: articles, stock, batches, currencies,
// the lookup tables and the business branch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::moedas {

// moedas.guardar
struct MoedaIn {
  std::string codigo;
  std::string descricao;
  std::string simbolo;
  double cambio = 0;
  std::optional<bool> ativo;
  std::optional<bool> pos;
};

const Registo<MoedaIn>& registo(tag<MoedaIn>);

}  // namespace mercalo::rpc::moedas

namespace mercalo::rpc::lotes {

// lotes.listar
struct LotesFiltro {
  std::optional<int64_t> artigo_id;
  std::optional<int64_t> armazem_id;
  std::optional<int64_t> dias;
  std::optional<bool> com_stock;
};

const Registo<LotesFiltro>& registo(tag<LotesFiltro>);

}  // namespace mercalo::rpc::lotes

namespace mercalo::rpc::artigos {

// The row a page of a list in the articles' order (description, then id)
// ended on, by its values: the next page holds the rows after them, wherever
// that row is by then (renamed, removed).
struct ChaveArtigo {
  std::string descricao;
  int64_t id = 0;
};

// artigos.listar
struct ArtigosFiltro {
  std::optional<std::string> q;
  std::optional<int64_t> familia_id;
  std::optional<int64_t> armazem_id;
  std::optional<bool> inativos;
  std::optional<int64_t> limite;
  // The rows to skip: a page of the list starts there.
  std::optional<int64_t> inicio;
  // Where the previous page ended: the page holds the rows after it.
  std::optional<ChaveArtigo> apos;
};

// One component of a composite article.
struct ComponenteIn {
  int64_t componente_id = 0;
  double quantidade = 0;
};

// One extra code of an article.
struct CodigoExtraIn {
  std::string codigo;
  std::optional<std::string> descricao;
  double quantidade = 1;
};

// artigos.guardar: the article being created or edited.
struct ArtigoIn {
  std::optional<int64_t> id;
  std::optional<std::string> referencia;
  std::optional<std::string> codigo_barras;
  std::string descricao;
  std::optional<std::string> descricao_curta;
  std::optional<std::string> tipo;
  std::optional<int64_t> familia_id;
  std::optional<int64_t> subfamilia_id;
  std::optional<int64_t> unidade_id;
  int64_t taxa_iva_id = 0;
  std::optional<std::string> motivo_isencao;
  std::optional<int64_t> custo;
  int64_t preco1 = 0;
  std::optional<int64_t> preco2;
  std::optional<int64_t> preco3;
  std::optional<int64_t> preco4;
  std::optional<int64_t> pvp1;
  std::optional<int64_t> pvp2;
  std::optional<int64_t> pvp3;
  std::optional<int64_t> pvp4;
  std::optional<double> qtd_minima;
  std::optional<double> qtd_maxima;
  std::optional<bool> controla_stock;
  std::optional<bool> permite_negativo;
  std::optional<bool> ativo;
  std::optional<bool> controla_lote;
  std::optional<int64_t> aviso_validade_dias;
  std::optional<bool> composto;
  std::optional<double> promo_desconto;
  std::optional<std::string> promo_inicio;
  std::optional<std::string> promo_fim;
  std::optional<std::vector<ComponenteIn>> componentes;
  std::optional<Json> atributos;
  std::optional<std::string> tipo_inventario;
  std::optional<std::vector<CodigoExtraIn>> codigos;
  std::optional<std::string> codigo_balanca;
};

// artigos.lote: one action on many articles.
struct ArtigosLoteIn {
  std::vector<int64_t> ids;
  std::string accao;
  std::optional<int64_t> familia_id;
  std::optional<double> percentagem;
  std::optional<int64_t> arredondar;
  std::optional<std::string> tipo_inventario;
};

// artigos.codigoUsado: whether a code belongs to another article.
struct CodigoUsadoIn {
  std::string codigo;
  std::optional<int64_t> id;
};

// artigos.associarCodigo: attaches an extra code to an article.
struct AssociarCodigoIn {
  int64_t artigo_id = 0;
  std::string codigo;
  std::optional<double> quantidade;
  std::optional<std::string> descricao;
};

// One attribute axis of the variants.
struct Eixo {
  std::string nome;
  std::vector<std::string> valores;
};

// artigos.variantes
struct VariantesIn {
  int64_t artigo_id = 0;
  std::vector<Eixo> eixos;
};

// artigos.codigo: a scanned or typed code; the stock shown is of `armazem_id`
// (the station's warehouse when absent).
struct CodigoIn {
  std::string codigo;
  std::optional<int64_t> armazem_id;
};

// artigos.porIds
struct IdsIn {
  std::vector<int64_t> ids;
};

const Registo<ChaveArtigo>& registo(tag<ChaveArtigo>);
const Registo<ArtigosFiltro>& registo(tag<ArtigosFiltro>);
const Registo<ComponenteIn>& registo(tag<ComponenteIn>);
const Registo<CodigoExtraIn>& registo(tag<CodigoExtraIn>);
const Registo<ArtigoIn>& registo(tag<ArtigoIn>);
const Registo<ArtigosLoteIn>& registo(tag<ArtigosLoteIn>);
const Registo<CodigoUsadoIn>& registo(tag<CodigoUsadoIn>);
const Registo<AssociarCodigoIn>& registo(tag<AssociarCodigoIn>);
const Registo<Eixo>& registo(tag<Eixo>);
const Registo<VariantesIn>& registo(tag<VariantesIn>);
const Registo<CodigoIn>& registo(tag<CodigoIn>);
const Registo<IdsIn>& registo(tag<IdsIn>);

}  // namespace mercalo::rpc::artigos

namespace mercalo::rpc::stock {

// stock.listar
struct StockFiltro {
  std::optional<int64_t> armazem_id;
  std::optional<std::string> q;
  std::optional<bool> abaixo_minimo;
  // At most this many rows (all when absent or negative).
  std::optional<int64_t> limite;
  // A page after the first: the rows that come after where the page before
  // ended, in the list's order.
  std::optional<artigos::ChaveArtigo> apos;
  // The first page of a long list: the rows come in an object with the count
  // and the totals of the whole filter.
  bool resumo = false;
};

// stock.movimentos
struct MovFiltro {
  int64_t artigo_id = 0;
  std::optional<int64_t> armazem_id;
};

// stock.recalcular
struct RecalcIn {
  bool aplicar = false;
};

const Registo<StockFiltro>& registo(tag<StockFiltro>);
const Registo<MovFiltro>& registo(tag<MovFiltro>);
const Registo<RecalcIn>& registo(tag<RecalcIn>);

}  // namespace mercalo::rpc::stock

namespace mercalo::rpc::tabela {

// tabela.guardar: a row of a catalogue lookup table.
struct TabelaIn {
  std::string tabela;
  std::optional<int64_t> id;
  std::string descricao;
  std::optional<std::string> abreviatura;
  std::optional<int64_t> familia_id;
  std::optional<double> percentagem;
  std::optional<std::string> codigo;
};

const Registo<TabelaIn>& registo(tag<TabelaIn>);

}  // namespace mercalo::rpc::tabela

namespace mercalo::rpc::ramo {

// ramo.definir
struct DefinirIn {
  std::string ramo;
};

const Registo<DefinirIn>& registo(tag<DefinirIn>);

}  // namespace mercalo::rpc::ramo
