// The argument records of entities and the catalogue.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "rpc/records/catalogo.h"
#include "rpc/records/comum.h"
#include "rpc/records/entidades.h"
#include "rpc/records/fotos.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// Each row pins one record's wire contract: the field names in declaration order, how many leading
// array positions are required, the text of the length error, and the field reported missing first
// when none is given. The count follows position, not optionality. NifIn needs 1 of 2 because id
// comes last, while Filtro needs 2 positions although no key is mandatory, hence its empty last
// string. EntidadeIn's 15 ends at nivel_preco and ArtigoIn's 32 at componentes, so only later
// fields may be cut from an array. RecalcIn needs nothing, so it has no error text. Reordering
// fields changes what array callers send.
TEST(RegistosCatalogo, TabelasDosRegistos) {
  teste::verificar({
      ficha<IdIn>("id", 1, "struct IdIn with 1 element", "id"),
      ficha<entidades::EnderecoIn>("id entidade_id descricao endereco localidade provincia pais ativo", 8,
                                   "struct EnderecoIn with 8 elements", "entidade_id"),
      ficha<entidades::NifIn>("nif id", 1, "struct NifIn with 2 elements", "nif"),
      ficha<entidades::LoteIn>("ids accao", 2, "struct LoteIn with 2 elements", "ids"),
      ficha<entidades::EntidadeIn>(
          "id tipo nome nif endereco localidade provincia pais estado observacoes telefone email limite_credito "
          "desconto nivel_preco retencao vendedor_id pessoa_contacto telefone2 data_nascimento sexo "
          "documento_identificacao nacionalidade profissao",
          15, "struct EntidadeIn with 24 elements", "nome"),
      ficha<entidades::Filtro>("tipo q inativos inicio limite apos", 2, "struct Filtro with 6 elements", ""),
      ficha<entidades::ChaveEntidade>("ativo nome id", 3, "struct ChaveEntidade with 3 elements", "ativo"),
      ficha<moedas::MoedaIn>("codigo descricao simbolo cambio ativo pos", 5, "struct MoedaIn with 6 elements", "codigo"),
      ficha<lotes::LotesFiltro>("artigo_id armazem_id dias com_stock", 4, "struct LotesFiltro with 4 elements", ""),
      ficha<artigos::ChaveArtigo>("descricao id", 2, "struct ChaveArtigo with 2 elements", "descricao"),
      ficha<artigos::ArtigosFiltro>("q familia_id armazem_id inativos limite inicio apos", 5,
                                    "struct ArtigosFiltro with 7 elements", ""),
      ficha<artigos::ArtigoIn>(
          "id referencia codigo_barras descricao descricao_curta tipo familia_id subfamilia_id unidade_id taxa_iva_id "
          "motivo_isencao custo preco1 preco2 preco3 preco4 pvp1 pvp2 pvp3 pvp4 qtd_minima qtd_maxima controla_stock "
          "permite_negativo ativo controla_lote aviso_validade_dias composto promo_desconto promo_inicio promo_fim "
          "componentes atributos tipo_inventario codigos codigo_balanca",
          32, "struct ArtigoIn with 36 elements", "descricao"),
      ficha<artigos::ComponenteIn>("componente_id quantidade", 2, "struct ComponenteIn with 2 elements",
                                   "componente_id"),
      ficha<artigos::CodigoExtraIn>("codigo descricao quantidade", 1, "struct CodigoExtraIn with 3 elements", "codigo"),
      ficha<artigos::ArtigosLoteIn>("ids accao familia_id percentagem arredondar tipo_inventario", 5,
                                    "struct ArtigosLoteIn with 6 elements", "ids"),
      ficha<artigos::CodigoUsadoIn>("codigo id", 1, "struct CodigoUsadoIn with 2 elements", "codigo"),
      ficha<artigos::AssociarCodigoIn>("artigo_id codigo quantidade descricao", 2,
                                       "struct AssociarCodigoIn with 4 elements", "artigo_id"),
      ficha<artigos::VariantesIn>("artigo_id eixos", 2, "struct VariantesIn with 2 elements", "artigo_id"),
      ficha<artigos::Eixo>("nome valores", 2, "struct Eixo with 2 elements", "nome"),
      ficha<artigos::CodigoIn>("codigo armazem_id", 1, "struct CodigoIn with 2 elements", "codigo"),
      ficha<artigos::IdsIn>("ids", 1, "struct IdsIn with 1 element", "ids"),
      ficha<stock::StockFiltro>("armazem_id q abaixo_minimo limite apos resumo", 4,
                                  "struct StockFiltro with 6 elements", ""),
      ficha<stock::MovFiltro>("artigo_id armazem_id", 2, "struct MovFiltro with 2 elements", "artigo_id"),
      ficha<stock::RecalcIn>("aplicar", 0, "", ""),
      ficha<tabela::TabelaIn>("tabela id descricao abreviatura familia_id percentagem codigo", 7,
                              "struct TabelaIn with 7 elements", "tabela"),
      ficha<ramo::DefinirIn>("ramo", 1, "struct DefinirIn with 1 element", "ramo"),
      ficha<fotos::IdIn>("artigo_id", 1, "struct IdIn with 1 element", "artigo_id"),
      ficha<fotos::IdsIn>("ids", 1, "struct IdsIn with 1 element", "ids"),
      ficha<fotos::GuardarIn>("artigo_id miniatura imagem", 3, "struct GuardarIn with 3 elements", "artigo_id"),
  });
}

TEST(RegistosCatalogo, Falhas) {
  // Each row pairs a decoder, taken as a function pointer so that one table can mix record types,
  // with JSON text and the exact message expected. Missing fields are reported in declaration
  // order: an ArtigoIn with only descricao and preco1 stops at taxa_iva_id. Errors inside lists
  // carry no path, so a bad entry in codigos reads just like a bad CodigoExtraIn on its own. A
  // required list refuses null and a bare number, and a single wrong element, such as 1.5 among
  // integers, fails the whole record.
  teste::verificar({
      {&erro_de<entidades::EntidadeIn>, R"({"nome":"A","estado":[1]})", "esperado sim/não"},
      {&erro_de<entidades::EntidadeIn>, R"({"nome":"A","estado":{}})", "esperado sim/não"},
      {&erro_de<entidades::EntidadeIn>, R"({"tipo":"C"})", "missing field `nome`"},
      {&erro_de<entidades::LoteIn>, R"({"accao":"inativar"})", "missing field `ids`"},
      {&erro_de<entidades::LoteIn>, R"({"ids":null,"accao":"x"})", "invalid type: null, expected a sequence"},
      {&erro_de<entidades::LoteIn>, R"({"ids":7,"accao":"x"})", "invalid type: integer `7`, expected a sequence"},
      {&erro_de<entidades::LoteIn>, R"({"ids":[1,1.5],"accao":"x"})",
       "invalid type: floating point `1.5`, expected i64"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","preco1":1})", "missing field `taxa_iva_id`"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","taxa_iva_id":1})", "missing field `preco1`"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","taxa_iva_id":1,"preco1":"100"})",
       R"(invalid type: string "100", expected i64)"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","taxa_iva_id":1,"preco1":1,"codigos":[[]]})",
       "invalid length 0, expected struct CodigoExtraIn with 3 elements"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","taxa_iva_id":1,"preco1":1,"codigos":[{"quantidade":2}]})",
       "missing field `codigo`"},
      {&erro_de<artigos::ArtigoIn>, R"({"descricao":"A","taxa_iva_id":1,"preco1":1,"componentes":[{"componente_id":2}]})",
       "missing field `quantidade`"},
      {&erro_de<artigos::ArtigosLoteIn>, R"({"accao":"ativar"})", "missing field `ids`"},
      {&erro_de<artigos::VariantesIn>, R"({"artigo_id":1})", "missing field `eixos`"},
      {&erro_de<stock::MovFiltro>, R"({"armazem_id":1})", "missing field `artigo_id`"},
      {&erro_de<stock::RecalcIn>, R"({"aplicar":null})", "invalid type: null, expected a boolean"},
      {&erro_de<IdIn>, R"({"ids":[1]})", "missing field `id`"},
  });
}

TEST(RegistosCatalogo, SimNaoDoEstado) {
  // valor is raw JSON, so string cases carry their own quotes. The cases fix the lenient reading
  // of estado: a number is true unless it is zero, so 2.5 is true and 0.0 false. Text is true for
  // sim, true or 1, ignoring case and outer spaces. Other text, including "yes" and the empty
  // string, gives false rather than an error. Null leaves the field unset.
  struct Caso {
    const char* valor;
    std::optional<bool> estado;
  } casos[] = {
      {"true", true},     {"1", true},        {"2.5", true},      {R"("Sim")", true}, {R"(" TRUE ")", true},
      {R"("1")", true},   {"false", false},   {"0", false},       {"0.0", false},     {R"("não")", false},
      {R"("nao")", false}, {R"("yes")", false}, {R"("")", false}, {"null", std::nullopt},
  };
  for (const auto& c : casos) {
    // nome is the one key EntidadeIn insists on, so it is supplied to let estado alone decide the
    // outcome.
    auto e = dec<entidades::EntidadeIn>(std::string(R"({"nome":"A","estado":)") + c.valor + "}");
    // Bound as the base: a direct conversion would read the presence as the value.
    const std::optional<bool>& estado = e.estado;
    // Comparing whole optionals keeps unset apart from false; the null case would otherwise look
    // the same as "0".
    EXPECT_EQ(estado, c.estado) << c.valor;
  }
  // A key left out ends up unset, the same result as an explicit null, and does not turn into
  // false.
  auto so_nome = dec<entidades::EntidadeIn>(R"({"nome":"A"})");
  EXPECT_FALSE(so_nome.estado.has_value());
  EXPECT_EQ(so_nome.nif, std::nullopt);
  EXPECT_EQ(so_nome.profissao, std::nullopt);
}

TEST(RegistosCatalogo, ListasEOmissoes) {
  // An empty list satisfies a required field; only a missing or null ids is refused.
  EXPECT_TRUE(dec<entidades::LoteIn>(R"({"ids":[],"accao":"x"})").ids.empty());
  EXPECT_EQ(dec<artigos::ArtigosLoteIn>(R"({"ids":[3,4],"accao":"x"})").ids, (std::vector<int64_t>{3, 4}));

  // Object and one-element array must agree. CodigoExtraIn needs only its first position, so
  // quantidade falls back to 1.0, not zero, and descricao stays unset.
  for (const char* params : {R"({"codigo":"560"})", R"(["560"])"}) {
    auto c = dec<artigos::CodigoExtraIn>(params);
    EXPECT_EQ(c.quantidade, 1.0) << params;
    EXPECT_EQ(c.descricao, std::nullopt) << params;
  }

  // Left without its closing brace so that each case can append either "}" or a comma, more keys
  // and the brace. It holds exactly the three fields ArtigoIn requires.
  const std::string base = R"({"descricao":"A","taxa_iva_id":1,"preco1":100)";
  auto sem = dec<artigos::ArtigoIn>(base + "}");
  EXPECT_EQ(sem.componentes, std::nullopt);
  EXPECT_EQ(sem.codigos, std::nullopt);
  EXPECT_EQ(sem.atributos, std::nullopt);
  // Unlike ids in LoteIn, these lists are optional, so null is accepted and means the same as
  // leaving the key out.
  EXPECT_EQ(dec<artigos::ArtigoIn>(base + R"(,"componentes":null,"codigos":null})").componentes, std::nullopt);
  // An empty list must stay distinct from an absent one: here the optional is set and holds zero
  // elements, whereas null leaves it unset. Code that reads the record can only tell the two apart
  // if decoding keeps this difference.
  auto vazias = dec<artigos::ArtigoIn>(base + R"(,"componentes":[],"codigos":[]})");
  // Stops the test before the dereferences below if either list is unset.
  ASSERT_TRUE(vazias.componentes && vazias.codigos);
  EXPECT_TRUE(vazias.componentes->empty());
  EXPECT_TRUE(vazias.codigos->empty());
  // atributos has no fixed shape: the object is kept as a JSON value, so it is compared with the
  // same text parsed directly.
  EXPECT_EQ(dec<artigos::ArtigoIn>(base + R"(,"atributos":{"autor":"A"}})").atributos, ler_json(R"({"autor":"A"})"));

  // Null and an empty array both give the default, false. That covers a missing value only: an
  // explicit null for aplicar is an error, as the failure table shows.
  EXPECT_FALSE(dec<stock::RecalcIn>("null").aplicar);
  EXPECT_FALSE(dec<stock::RecalcIn>("[]").aplicar);
  EXPECT_TRUE(dec<stock::RecalcIn>(R"({"aplicar":true})").aplicar);
  EXPECT_EQ(dec<IdIn>("[7]").id, 7);
  // Null stands for an object without keys, so every filter is unset. The array form is stricter
  // here, since LotesFiltro requires all four positions.
  auto filtro = dec<lotes::LotesFiltro>("null");
  EXPECT_EQ(filtro.com_stock, std::nullopt);
  EXPECT_EQ(filtro.dias, std::nullopt);
}

}  // namespace
}  // namespace mercalo::rpc
