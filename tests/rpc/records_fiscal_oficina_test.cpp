// The argument records of electronic invoicing, SAF-T, file export, backups,
// updates, reports, the assistant, the daily summary, the document board and
// the workshop.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/atualizacao.h"
#include "rpc/records/documentos_lista.h"
#include "rpc/records/fe.h"
#include "rpc/records/inteligencia.h"
#include "rpc/records/oficina.h"
#include "rpc/records/relatorios.h"
#include "rpc/records/saft.h"
#include "rpc/records/sistema.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// Each row lists a record's fields in order, the number of array positions it requires, its length
// error and the first field missing from an empty object. Several namespaces reuse a name such as
// GuardarIn or IdIn, and the error text carries no namespace, so only the element count and the
// missing field tell them apart. fe::GuardarIn needs 7 positions because estabelecimento is
// seventh, even though four fields before it have fallbacks.
TEST(RegistosFiscalOficina, TabelasDosRegistos) {
  teste::verificar({
      ficha<fe::SerieIn>("tipo ano contingencia", 2, "struct SerieIn with 3 elements", "tipo"),
      ficha<fe::CorrigirIn>("rejeitado_id numero_novo", 2, "struct CorrigirIn with 2 elements", "rejeitado_id"),
      ficha<fe::IdIn>("documento_id", 1, "struct IdIn with 1 element", "documento_id"),
      ficha<fe::EnviosIn>("estado", 0, "", ""),
      ficha<fe::GuardarIn>(
          "ativo ambiente utilizador senha numero_validacao produto estabelecimento chave_software chave_contribuinte", 7,
          "struct GuardarIn with 9 elements", "ativo"),
      ficha<saft::InventarioIn>("ano", 1, "struct InventarioIn with 1 element", "ano"),
      ficha<sistema::ExportarIn>("nome conteudo", 2, "struct ExportarIn with 2 elements", "nome"),
      ficha<sistema::BinarioIn>("nome base64", 2, "struct BinarioIn with 2 elements", "nome"),
      ficha<sistema::CopiasCfgIn>("intervalo_horas manter pasta_externa cifrar_externa senha", 2,
                                  "struct CopiasCfgIn with 5 elements", "intervalo_horas"),
      ficha<atualizacao::GuardarIn>("fonte chave_publica", 1, "struct GuardarIn with 2 elements", "fonte"),
      ficha<atualizacao::InstalarIn>("ficheiro", 1, "struct InstalarIn with 1 element", "ficheiro"),
      ficha<relatorios::VendasIn>("de ate agrupar entidade_id posto_id armazem_id canal primeiras", 3,
                                  "struct VendasIn with 8 elements", "de"),
      ficha<relatorios::SinteseIn>("ano posto_id armazem_id canal", 1, "struct SinteseIn with 4 elements", "ano"),
      ficha<relatorios::TopIn>("tipo periodo ordem n", 0, "", ""),
      ficha<relatorios::TaxaIn>("taxa", 1, "struct TaxaIn with 1 element", "taxa"),
      ficha<relatorios::StockIn>("armazem_id situacao dias limite", 2, "struct StockIn with 4 elements", "situacao"),
      ficha<relatorios::RastreioIn>("lote artigo_id", 0, "", ""),
      ficha<relatorios::FornecedorIn>("de ate entidade_id", 2, "struct FornecedorIn with 3 elements", "de"),
      ficha<inteligencia::PerguntaIn>("texto", 1, "struct PerguntaIn with 1 element", "texto"),
      ficha<inteligencia::GuardarIn>("ativo para hora", 1, "struct GuardarIn with 3 elements", "ativo"),
      ficha<documentos::QuadroIn>("grupo desde", 2, "struct QuadroIn with 2 elements", "grupo"),
      ficha<oficina::FiltroIn>("q entidade_id estado", 3, "struct FiltroIn with 3 elements", ""),
      ficha<oficina::ViaturaIn>(
          "id entidade_id matricula marca modelo cor ano chassi motor combustivel categoria km observacoes ativo", 14,
          "struct ViaturaIn with 14 elements", "marca"),
      ficha<oficina::IdIn>("id", 1, "struct IdIn with 1 element", "id"),
      ficha<oficina::OrdemIn>(
          "id viatura_id entidade_id km_entrada km_saida referencia avaria diagnostico tecnico estado observacoes linhas",
          11, "struct OrdemIn with 12 elements", "viatura_id"),
      ficha<oficina::LinhaIn>("artigo_id descricao quantidade mecanico", 4, "struct LinhaIn with 4 elements",
                              "descricao"),
      ficha<oficina::EstadoIn>("id estado", 2, "struct EstadoIn with 2 elements", "id"),
      ficha<oficina::AssociarIn>("ordem_id documento_id", 2, "struct AssociarIn with 2 elements", "ordem_id"),
  });
}

TEST(RegistosFiscalOficina, Falhas) {
  // The length in an array error is the index of the first position that has no fallback, not the
  // number of elements sent. For fe::GuardarIn, two elements and five elements both report 6, the
  // index of estabelecimento. Types are checked as positions are read, so ["ruptura"] fails as a
  // non-integer armazem_id before the missing situacao is noticed. Integers are bounded by their
  // type: 2147483648 is one above the i32 maximum and 4294967296 one above that of u32. A float is
  // refused for an integer even when it is whole, like 2025.0.
  teste::verificar({
      {&erro_de<fe::GuardarIn>, R"({"ativo":true,"ambiente":"teste"})", "missing field `estabelecimento`"},
      {&erro_de<fe::GuardarIn>, R"([true,"teste"])", "invalid length 6, expected struct GuardarIn with 9 elements"},
      {&erro_de<fe::GuardarIn>, R"([true,"teste","u",null,"n"])",
       "invalid length 6, expected struct GuardarIn with 9 elements"},
      {&erro_de<fe::GuardarIn>, R"({"ativo":true,"ambiente":"teste","estabelecimento":"E","utilizador":null})",
       "invalid type: null, expected a string"},
      {&erro_de<fe::SerieIn>, R"({"tipo":"FT","ano":2025,"contingencia":1})",
       "invalid type: integer `1`, expected a boolean"},
      {&erro_de<saft::InventarioIn>, R"({"ano":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {&erro_de<relatorios::StockIn>, "[null]", "invalid length 1, expected struct StockIn with 4 elements"},
      {&erro_de<relatorios::StockIn>, R"(["ruptura"])", R"(invalid type: string "ruptura", expected i64)"},
      {&erro_de<relatorios::StockIn>, R"({"armazem_id":1})", "missing field `situacao`"},
      {&erro_de<relatorios::SinteseIn>, R"({"ano":2025.0})", "invalid type: floating point `2025.0`, expected i32"},
      {&erro_de<relatorios::TaxaIn>, R"({"taxa":"6.5"})", R"(invalid type: string "6.5", expected f64)"},
      {&erro_de<sistema::CopiasCfgIn>, R"({"intervalo_horas":24,"manter":-1})",
       "invalid value: integer `-1`, expected usize"},
      {&erro_de<inteligencia::GuardarIn>, R"({"ativo":true,"hora":-1})", "invalid value: integer `-1`, expected u32"},
      {&erro_de<inteligencia::GuardarIn>, R"({"ativo":true,"hora":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {&erro_de<documentos::QuadroIn>, R"(["vendas"])", "invalid length 1, expected struct QuadroIn with 2 elements"},
      {&erro_de<oficina::OrdemIn>, R"({"viatura_id":1,"linhas":null})", "invalid type: null, expected a sequence"},
      {&erro_de<oficina::OrdemIn>, R"({"viatura_id":1,"linhas":{"descricao":"x"}})",
       "invalid type: map, expected a sequence"},
      {&erro_de<oficina::OrdemIn>, R"({"viatura_id":1,"linhas":[{"artigo_id":3}]})", "missing field `descricao`"},
      {&erro_de<oficina::OrdemIn>, R"({"viatura_id":1,"linhas":[[null,"Óleo",1]]})",
       "invalid length 3, expected struct LinhaIn with 4 elements"},
      {&erro_de<oficina::OrdemIn>, R"({"viatura_id":1,"linhas":[[null,"Óleo",1,null],"x"]})",
       R"(invalid type: string "x", expected struct LinhaIn)"},
      {&erro_de<oficina::ViaturaIn>, R"([null,null,null,"Toyota"])",
       "invalid length 4, expected struct ViaturaIn with 14 elements"},
      {&erro_de<oficina::ViaturaIn>, R"({"marca":"Toyota","km":"120000"})",
       R"(invalid type: string "120000", expected i64)"},
  });
}

TEST(RegistosFiscalOficina, ValoresDecodificados) {
  // Only the three mandatory keys are sent, so the checks below show what each other field falls
  // back to.
  auto fe = dec<fe::GuardarIn>(R"({"ativo":true,"ambiente":"producao","estabelecimento":"Sede"})");
  EXPECT_TRUE(fe.ativo);
  EXPECT_EQ(fe.estabelecimento, "Sede");
  // utilizador and numero_validacao are plain strings that default to empty, while the fields
  // after them are optionals that stay unset. This is why a null utilizador is refused but a null
  // senha is accepted.
  EXPECT_EQ(fe.utilizador, "");
  EXPECT_EQ(fe.numero_validacao, "");
  EXPECT_EQ(fe.senha, std::nullopt);
  EXPECT_EQ(fe.produto, std::nullopt);
  EXPECT_EQ(fe.chave_software, std::nullopt);
  EXPECT_EQ(fe.chave_contribuinte, std::nullopt);
  // Seven elements is the shortest array accepted. The nulls at senha and produto hold their
  // places so that "123" and "Loja" land in the right fields.
  auto fe7 = dec<fe::GuardarIn>(R"([false,"teste","u",null,"123",null,"Loja"])");
  EXPECT_EQ(fe7.utilizador, "u");
  EXPECT_EQ(fe7.numero_validacao, "123");
  EXPECT_EQ(fe7.estabelecimento, "Loja");

  // Both forms omit contingencia, which comes last and falls back to false. When given, it must be
  // a real boolean; the number 1 is refused.
  for (const char* params : {R"({"tipo":"FT","ano":2025})", R"(["FT",2025])"}) {
    auto s = dec<fe::SerieIn>(params);
    EXPECT_EQ(s.tipo, "FT") << params;
    EXPECT_EQ(s.ano, 2025) << params;
    EXPECT_FALSE(s.contingencia) << params;
  }

  // For records with no mandatory position, null, an empty object and an empty array are
  // interchangeable. This holds because every field has a fallback in the array form too; a record
  // such as FiltroIn, which requires its positions, accepts null but not an empty array.
  for (const char* vazio : {"null", "{}", "[]"}) {
    auto top = dec<relatorios::TopIn>(vazio);
    EXPECT_EQ(top.tipo, std::nullopt) << vazio;
    EXPECT_EQ(top.periodo, std::nullopt) << vazio;
    EXPECT_EQ(top.ordem, std::nullopt) << vazio;
    EXPECT_EQ(top.n, std::nullopt) << vazio;
    auto rastreio = dec<relatorios::RastreioIn>(vazio);
    EXPECT_EQ(rastreio.lote, std::nullopt) << vazio;
    EXPECT_EQ(rastreio.artigo_id, std::nullopt) << vazio;
    EXPECT_EQ(dec<fe::EnviosIn>(vazio).estado, std::nullopt) << vazio;
  }
  // The leading null skips tipo so that the text reaches periodo; the two positions after it may
  // be left off.
  EXPECT_EQ(dec<relatorios::TopIn>(R"([null,"mes"])").periodo, "mes");

  // Two elements are enough: armazem_id is null but must hold its place, and dias and limite fall
  // back to unset.
  auto stock = dec<relatorios::StockIn>(R"([null,"ruptura"])");
  EXPECT_EQ(stock.armazem_id, std::nullopt);
  EXPECT_EQ(stock.situacao, "ruptura");
  EXPECT_EQ(stock.dias, std::nullopt);

  // A whole number is accepted where a float is expected, though the reverse is not, and numeric
  // text is refused as well.
  EXPECT_EQ(dec<relatorios::TaxaIn>(R"({"taxa":6})").taxa, 6.0);
  // Zero is the lowest value an unsigned count accepts, and decoding lets it through unchanged.
  EXPECT_EQ(dec<sistema::CopiasCfgIn>(R"({"intervalo_horas":24,"manter":0})").manter, 0u);
  // The shortest accepted array: the two strings and flags after manter take their fallbacks, so
  // cifrar_externa is false unless asked for.
  auto copias = dec<sistema::CopiasCfgIn>(R"([24,7])");
  EXPECT_EQ(copias.pasta_externa, "");
  EXPECT_FALSE(copias.cifrar_externa);
  EXPECT_EQ(copias.senha, std::nullopt);

  // Decoding checks the range of u32 and nothing narrower, so 24 passes. Any limit on hours in a
  // day has to be applied after this point.
  auto resumo = dec<inteligencia::GuardarIn>(R"({"ativo":true,"hora":24})");
  EXPECT_EQ(resumo.hora, 24u);
  EXPECT_EQ(resumo.para, "");
  // hora may be null or absent, both leaving it unset, so an unset hour stays distinct from hour
  // 0.
  EXPECT_EQ(dec<inteligencia::GuardarIn>(R"({"ativo":false,"hora":null})").hora, std::nullopt);

  // A missing linhas becomes an empty list, yet an explicit null is an error, because the field is
  // a plain list with a default and not an optional.
  auto ordem = dec<oficina::OrdemIn>(R"({"viatura_id":4})");
  EXPECT_EQ(ordem.viatura_id, 4);
  EXPECT_TRUE(ordem.linhas.empty());
  // Object and array entries may be mixed in one list, since each element is decoded on its own.
  // The object may leave out artigo_id and mecanico, but the array entry must fill all four
  // positions, hence the null for quantidade.
  auto com_linhas = dec<oficina::OrdemIn>(
      R"({"viatura_id":4,"linhas":[{"descricao":"Mão de obra","quantidade":2},[7,"Filtro",null,"Rui"]]})");
  // The size must hold before the elements are indexed below.
  ASSERT_EQ(com_linhas.linhas.size(), 2u);
  EXPECT_EQ(com_linhas.linhas[0].artigo_id, std::nullopt);
  EXPECT_EQ(com_linhas.linhas[0].quantidade, 2.0);
  EXPECT_EQ(com_linhas.linhas[1].artigo_id, 7);
  EXPECT_EQ(com_linhas.linhas[1].quantidade, std::nullopt);
  EXPECT_EQ(com_linhas.linhas[1].mecanico, "Rui");

  // As an object the record needs only marca; the array form requires all 14 positions, and the
  // failure table refuses one that stops at marca.
  auto viatura = dec<oficina::ViaturaIn>(R"({"marca":"Toyota"})");
  EXPECT_EQ(viatura.marca, "Toyota");
  EXPECT_EQ(viatura.id, std::nullopt);
  EXPECT_EQ(viatura.matricula, std::nullopt);
  EXPECT_EQ(viatura.ano, std::nullopt);
  EXPECT_EQ(viatura.km, std::nullopt);
  EXPECT_EQ(viatura.ativo, std::nullopt);

  // Null works here although the record requires three positions as an array, because it is
  // treated as an object with no keys.
  auto filtro = dec<oficina::FiltroIn>("null");
  EXPECT_EQ(filtro.q, std::nullopt);
  EXPECT_EQ(filtro.entidade_id, std::nullopt);
  EXPECT_EQ(filtro.estado, std::nullopt);
  // desde may be absent by key, whereas the array ["vendas"] without it is refused with a length
  // error.
  EXPECT_EQ(dec<documentos::QuadroIn>(R"({"grupo":"vendas"})").desde, std::nullopt);
}

}  // namespace
}  // namespace mercalo::rpc
