// The argument records of document issue and of documentos.obter.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/documentos.h"

namespace mercalo::rpc::documentos {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;
using teste::primeiros;

// The issue records hold fields of these kinds only.
void so_tipos_das_emissoes(const RegistoBase& r) {
  // Walks the field table depth first, so checking EmitirIn also checks the line, payment,
  // withholding, cost and manual records nested in it. The recursion has no guard: a record whose
  // table led back to itself would never finish.
  for (const Campo& c : r.campos) {
    switch (c.tipo) {
      case Tipo::Texto:
      case Tipo::Decimal:
      case Tipo::ValorJson:
      case Tipo::Inteiro: break;
      // A single nested record and a list of records both reach their own field table through sub,
      // so one call covers both. Nothing needs checking about the container itself.
      case Tipo::Registo:
      case Tipo::ListaRegistos: so_tipos_das_emissoes(*c.sub); break;
      // ADD_FAILURE does not stop the walk, so one run names each offending field as record.key. A
      // new kind of field in these records needs its own case above, or this fails.
      default: ADD_FAILURE() << r.nome << "." << c.chave << ": a type these records do not use";
    }
  }
}

// Pins the shape of each record: its keys in declared order, the shortest array it accepts, its
// name in messages and the first key it cannot do without. Moving a key changes the meaning of
// each array that callers send, so an edit to a record has to be mirrored here.
TEST(RegistosDocumentos, TabelasDosRegistos) {
  // The number agrees with the array cases further down: PagamentoIn has 4 keys but takes
  // ["NU",1500], hence 2, while LinhaIn refuses 7 values and needs all 8. The last text is the key
  // reported for an object that lacks it, such as `quantidade` for a line.
  const teste::Ficha fichas[] = {
      ficha<EmitirIn>("tipo entidade_id data_vencimento armazem_id armazem_destino_id linhas pagamentos liquidar "
                      "retencoes desconto_global_pct desconto_global_valor doc_origem_id observacoes autorizacao_pin "
                      "doc_externo doc_externo_hash doc_externo_data deducao_tipo motivo referencia prazo transporte "
                      "moeda cambio custos serie manual valor cupao vendedor_id endereco_entrega idempotencia",
                      31, "struct EmitirIn with 32 elements", "tipo"),
      ficha<LinhaIn>("artigo_id descricao quantidade preco_unitario pvp_unitario desconto_pct lote validade", 8,
                     "struct LinhaIn with 8 elements", "quantidade"),
      ficha<PagamentoIn>("modo valor moeda valor_moeda", 2, "struct PagamentoIn with 4 elements", "modo"),
      ficha<LiquidarIn>("documento_id valor", 2, "struct LiquidarIn with 2 elements", "documento_id"),
      ficha<RetencaoIn>("codigo percentagem valor", 2, "struct RetencaoIn with 3 elements", "codigo"),
      ficha<CustoIn>("tipo descricao valor", 3, "struct CustoIn with 3 elements", "tipo"),
      ficha<ManualIn>("numero data", 2, "struct ManualIn with 2 elements", "numero"),
      ficha<IdIn>("id", 1, "struct IdIn with 1 element", "id"),
  };
  // Each record is taken by itself, so IdIn, which EmitirIn does not contain, gets the same walk
  // over its field kinds.
  for (const teste::Ficha& f : fichas) {
    so_tipos_das_emissoes(*f.registo);
    teste::verificar({f});
  }
}

// A short array of the issue record names the first position it lacks that
// has no default: the lists (5 to 8, 24) and `cupao` (28) are passed over.
TEST(RegistosDocumentos, EmitirEmArrayCurto) {
  // The message carries the position that could not be filled, not the number of values sent. With
  // 5 values, positions 5 to 8 are lists and default to empty, so 9 (desconto_global_pct) is
  // named; with 24, custos is skipped and 25 (serie) is named. There is no row for 31 because an
  // array of that length is accepted.
  const struct {
    size_t elementos;
    size_t posicao;
  } casos[] = {{0, 0},  {1, 1},   {4, 4},   {5, 9},   {6, 9},   {8, 9},   {9, 9},
               {23, 23}, {24, 25}, {25, 25}, {27, 27}, {28, 29}, {29, 29}, {30, 30}};
  // The array to cut starts out complete, so that a short copy fails on its length and not on the
  // type of some earlier value.
  const Json cheio = teste::amostra_do_registo(registo(tag<EmitirIn>{}));
  for (const auto& c : casos)
    EXPECT_EQ(erro_de<EmitirIn>(primeiros(cheio, c.elementos)),
              "invalid length " + std::to_string(c.posicao) + ", expected struct EmitirIn with 32 elements")
        << c.elementos << " elements";
}

// Each row gives a decoder, its JSON and the exact message. Messages carry no path: `tipo` is
// reported missing in the same words for the document and for an entry of custos, so the input
// alone tells which one was meant.
TEST(RegistosDocumentos, Falhas) {
  // Numbers convert one way only: an integer is accepted for an f64, but 2.0 is refused for an i64
  // although it is whole. Null also depends on the place: as the whole input of IdIn it reads like
  // an object without `id`, while in a list or a text field it is a type error.
  teste::verificar({
      {&erro_de<EmitirIn>, R"({"linhas":[]})", "missing field `tipo`"},
      {&erro_de<EmitirIn>, R"("FR")", R"(invalid type: string "FR", expected struct EmitirIn)"},
      {&erro_de<EmitirIn>, R"({"tipo":null})", "invalid type: null, expected a string"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":[{"artigo_id":1}]})", "missing field `quantidade`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":[[1,null,2,null,null,null,null]]})",
       "invalid length 7, expected struct LinhaIn with 8 elements"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":[{"quantidade":1},{"quantidade":"2"}]})",
       R"(invalid type: string "2", expected f64)"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":null})", "invalid type: null, expected a sequence"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":{"quantidade":1}})", "invalid type: map, expected a sequence"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","custos":"FRETE"})", R"(invalid type: string "FRETE", expected a sequence)"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","linhas":[5]})", "invalid type: integer `5`, expected struct LinhaIn"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","pagamentos":[{"valor":100}]})", "missing field `modo`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","pagamentos":[{"modo":"NU"}]})", "missing field `valor`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","pagamentos":[{"modo":"NU","valor":15.5}]})",
       "invalid type: floating point `15.5`, expected i64"},
      {&erro_de<EmitirIn>, R"({"tipo":"FR","pagamentos":[["NU"]]})",
       "invalid length 1, expected struct PagamentoIn with 4 elements"},
      {&erro_de<EmitirIn>, R"({"tipo":"RC","liquidar":[{"valor":100}]})", "missing field `documento_id`"},
      {&erro_de<EmitirIn>, R"({"tipo":"RC","liquidar":[{"documento_id":3}]})", "missing field `valor`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","retencoes":[{"percentagem":6.5}]})", "missing field `codigo`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","retencoes":[["IRT"]]})",
       "invalid length 1, expected struct RetencaoIn with 3 elements"},
      {&erro_de<EmitirIn>, R"({"tipo":"FC","custos":[{"valor":100}]})", "missing field `tipo`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FC","custos":[{"tipo":"FRETE"}]})", "missing field `valor`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FC","custos":[["FRETE","Frete"]]})",
       "invalid length 2, expected struct CustoIn with 3 elements"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","manual":{}})", "missing field `numero`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","manual":{"numero":"A 12"}})", "missing field `data`"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","manual":"A 12"})", R"(invalid type: string "A 12", expected struct ManualIn)"},
      // Entries are read in ascending order of key: armazem_id before tipo.
      {&erro_de<EmitirIn>, R"({"tipo":5,"armazem_id":"1"})", R"(invalid type: string "1", expected i64)"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","desconto_global_pct":"5"})", R"(invalid type: string "5", expected f64)"},
      {&erro_de<EmitirIn>, R"({"tipo":"FT","vendedor_id":2.0})", "invalid type: floating point `2.0`, expected i64"},
      {&erro_de<IdIn>, "null", "missing field `id`"},
      {&erro_de<IdIn>, R"({"id":7.0})", "invalid type: floating point `7.0`, expected i64"},
      {&erro_de<IdIn>, R"({"id":"7"})", R"(invalid type: string "7", expected i64)"},
      {&erro_de<IdIn>, "[]", "invalid length 0, expected struct IdIn with 1 element"},
      {&erro_de<IdIn>, "[7,8]", "invalid length 2, expected fewer elements in array"},
      {&erro_de<IdIn>, "5", "invalid type: integer `5`, expected struct IdIn"},
  });
}

TEST(RegistosDocumentos, SoOTipo) {
  // The second input adds keys the record does not know, which are skipped whatever they hold.
  // `Tipo` differs from `tipo` only in case; if the two were matched, its 5 would fail as a
  // non-string.
  for (const char* params : {R"({"tipo":"FR"})", R"({"tipo":"FR","total":[1,{"a":null}],"Tipo":5})"}) {
    SCOPED_TRACE(params);
    const auto e = dec<EmitirIn>(params);
    EXPECT_EQ(e.tipo, "FR");
    // Absent lists come out as empty vectors, so a caller can loop over them without first asking
    // whether they were sent.
    EXPECT_TRUE(e.linhas.empty());
    EXPECT_TRUE(e.pagamentos.empty());
    EXPECT_TRUE(e.liquidar.empty());
    EXPECT_TRUE(e.retencoes.empty());
    EXPECT_TRUE(e.custos.empty());
    // Leaving out an optional key is fine in an object, yet in an array the same field must hold
    // its place with null unless it has a default.
    EXPECT_EQ(e.entidade_id, std::nullopt);
    EXPECT_EQ(e.desconto_global_pct, std::nullopt);
    EXPECT_EQ(e.transporte, std::nullopt);
    EXPECT_FALSE(e.manual.has_value());
    EXPECT_EQ(e.valor, std::nullopt);
    EXPECT_EQ(e.cupao, std::nullopt);
    EXPECT_EQ(e.vendedor_id, std::nullopt);
    EXPECT_EQ(e.endereco_entrega, std::nullopt);
  }
  // An explicit empty list decodes just like an absent one, whereas null in its place is refused.
  EXPECT_TRUE(dec<EmitirIn>(R"({"tipo":"FR","linhas":[]})").linhas.empty());
  // An empty text stays an empty text; trimming is the service's business.
  EXPECT_EQ(dec<EmitirIn>(R"({"tipo":"FR","observacoes":""})").observacoes, "");
}

TEST(RegistosDocumentos, Linhas) {
  // The two spellings must give the same line. The array needs all 8 positions, so its nulls stand
  // for the keys the object leaves out.
  for (const char* linha : {R"({"quantidade":3})", "[null,null,3,null,null,null,null,null]"}) {
    SCOPED_TRACE(linha);
    const auto e = dec<EmitirIn>(std::string(R"({"tipo":"FR","linhas":[)") + linha + "]}");
    // Stops the test here on a wrong count, since indexing an empty vector below would be
    // undefined behaviour.
    ASSERT_EQ(e.linhas.size(), 1u);
    const LinhaIn& l = e.linhas[0];
    EXPECT_EQ(l.quantidade, 3.0);
    EXPECT_EQ(l.artigo_id, std::nullopt);
    EXPECT_EQ(l.descricao, std::nullopt);
    EXPECT_EQ(l.preco_unitario, std::nullopt);
    EXPECT_EQ(l.pvp_unitario, std::nullopt);
    EXPECT_EQ(l.desconto_pct, std::nullopt);
    EXPECT_EQ(l.lote, std::nullopt);
    EXPECT_EQ(l.validade, std::nullopt);
  }
  // Array and object entries may be mixed within one list, as each element is decoded by its own
  // form.
  const auto e = dec<EmitirIn>(
      R"({"tipo":"FR","linhas":[[7,"Água",1.5,100,114,10,"L1","2026-01-31"],{"artigo_id":8,"quantidade":2}]})");
  ASSERT_EQ(e.linhas.size(), 2u);
  // Comparing an optional with a plain value also proves it is set, because an empty optional
  // equals no value.
  EXPECT_EQ(e.linhas[0].artigo_id, 7);
  EXPECT_EQ(e.linhas[0].descricao, "Água");
  EXPECT_EQ(e.linhas[0].quantidade, 1.5);
  EXPECT_EQ(e.linhas[0].preco_unitario, 100);
  EXPECT_EQ(e.linhas[0].pvp_unitario, 114);
  EXPECT_EQ(e.linhas[0].desconto_pct, 10.0);
  EXPECT_EQ(e.linhas[0].lote, "L1");
  EXPECT_EQ(e.linhas[0].validade, "2026-01-31");
  EXPECT_EQ(e.linhas[1].artigo_id, 8);
  EXPECT_EQ(e.linhas[1].quantidade, 2.0);
}

TEST(RegistosDocumentos, PagamentosRetencoesCustosEManual) {
  // Trailing positions with a default may be dropped, as in ["NU",1500], but a gap before a
  // required one needs null: ["FRETE",null,5000] skips descricao to reach valor.
  const auto e = dec<EmitirIn>(
      R"({"tipo":"FT","pagamentos":[["NU",1500],{"modo":"MB","valor":200,"moeda":"USD","valor_moeda":25}],)"
      R"("liquidar":[[4,900]],"retencoes":[["IRT",6.5],{"codigo":"IS","valor":30}],)"
      R"("custos":[["FRETE",null,5000]],"manual":["A 12","2025-03-01"]})");
  ASSERT_EQ(e.pagamentos.size(), 2u);
  EXPECT_EQ(e.pagamentos[0].modo, "NU");
  EXPECT_EQ(e.pagamentos[0].valor, 1500);
  EXPECT_EQ(e.pagamentos[0].moeda, std::nullopt);
  EXPECT_EQ(e.pagamentos[0].valor_moeda, std::nullopt);
  EXPECT_EQ(e.pagamentos[1].moeda, "USD");
  EXPECT_EQ(e.pagamentos[1].valor_moeda, 25);
  ASSERT_EQ(e.liquidar.size(), 1u);
  EXPECT_EQ(e.liquidar[0].documento_id, 4);
  EXPECT_EQ(e.liquidar[0].valor, 900);
  ASSERT_EQ(e.retencoes.size(), 2u);
  // A withholding may carry a percentage or an amount; the one not sent stays empty instead of
  // becoming zero, so the two cases remain distinguishable.
  EXPECT_EQ(e.retencoes[0].percentagem, 6.5);
  EXPECT_EQ(e.retencoes[0].valor, std::nullopt);
  EXPECT_EQ(e.retencoes[1].percentagem, std::nullopt);
  EXPECT_EQ(e.retencoes[1].valor, 30);
  ASSERT_EQ(e.custos.size(), 1u);
  EXPECT_EQ(e.custos[0].tipo, "FRETE");
  EXPECT_EQ(e.custos[0].descricao, std::nullopt);
  EXPECT_EQ(e.custos[0].valor, 5000);
  // Must hold before the arrow accesses below, which are undefined on an empty optional.
  ASSERT_TRUE(e.manual.has_value());
  EXPECT_EQ(e.manual->numero, "A 12");
  EXPECT_EQ(e.manual->data, "2025-03-01");

  // Null means no manual record, while an empty object counts as one and fails for lack of
  // `numero`.
  EXPECT_FALSE(dec<EmitirIn>(R"({"tipo":"FT","manual":null})").manual.has_value());
}

TEST(RegistosDocumentos, TransporteGuardadoComoVeio) {
  // Null becomes an empty optional, not an optional holding a JSON null, so there is one way to
  // say that no transport was sent.
  EXPECT_EQ(dec<EmitirIn>(R"({"tipo":"GT","transporte":null})").transporte, std::nullopt);
  // The field has no fixed shape, so any other JSON is kept, including values easily mistaken for
  // nothing: an empty object, an empty array and false.
  for (const char* valor : {"{}", R"({"matricula":"LD-12-34-AB","carga":["a",1]})", R"("camião")", "5", "false", "[]"}) {
    const auto e = dec<EmitirIn>(std::string(R"({"tipo":"GT","transporte":)") + valor + "}");
    ASSERT_TRUE(e.transporte.has_value()) << valor;
    EXPECT_EQ(*e.transporte, ler_json(valor)) << valor;
  }
}

// Checks that positions map to the right fields across the whole record. The 31 values fill
// positions 0 to 30, from tipo to endereco_entrega; idempotencia, at 31, is left out and takes its
// default.
TEST(RegistosDocumentos, EmitirEmArray) {
  // Every position, in declared order; nulls where the field is none.
  const auto e = dec<EmitirIn>(
      R"(["FR",12,"2025-04-01",1,null,[{"quantidade":1}],[["NU",500]],[],[],2.5,100,null,"obs",null,)"
      R"(null,null,null,null,null,"REQ-9",null,{"motorista":"Rui"},"USD",900,[],"A",null,null,"PROMO",3,"Rua 1"])");
  EXPECT_EQ(e.tipo, "FR");
  EXPECT_EQ(e.entidade_id, 12);
  EXPECT_EQ(e.data_vencimento, "2025-04-01");
  EXPECT_EQ(e.armazem_id, 1);
  EXPECT_EQ(e.armazem_destino_id, std::nullopt);
  ASSERT_EQ(e.linhas.size(), 1u);
  ASSERT_EQ(e.pagamentos.size(), 1u);
  EXPECT_EQ(e.desconto_global_pct, 2.5);
  EXPECT_EQ(e.desconto_global_valor, 100);
  EXPECT_EQ(e.observacoes, "obs");
  EXPECT_EQ(e.referencia, "REQ-9");
  EXPECT_EQ(e.transporte, ler_json(R"({"motorista":"Rui"})"));
  EXPECT_EQ(e.moeda, "USD");
  EXPECT_EQ(e.cambio, 900.0);
  EXPECT_EQ(e.serie, "A");
  EXPECT_FALSE(e.manual.has_value());
  EXPECT_EQ(e.valor, std::nullopt);
  EXPECT_EQ(e.cupao, "PROMO");
  EXPECT_EQ(e.vendedor_id, 3);
  EXPECT_EQ(e.endereco_entrega, "Rua 1");

  // A list position may not hold null even in the array form.
  Json a = teste::amostra_do_registo(registo(tag<EmitirIn>{}));
  // Position 24 is custos. The rest of the sample stays valid, so the null is the only thing to
  // refuse; the list's default covers a missing position, not a null one.
  a[24] = nullptr;
  EXPECT_EQ(erro_de<EmitirIn>(a), "invalid type: null, expected a sequence");
}

TEST(RegistosDocumentos, Id) {
  // Object, array and object with an unknown key all give the same id.
  for (const char* params : {R"({"id":7})", "[7]", R"({"id":7,"outro":[1,2]})"})
    EXPECT_EQ(dec<IdIn>(params).id, 7) << params;
}

}  // namespace
}  // namespace mercalo::rpc::documentos
