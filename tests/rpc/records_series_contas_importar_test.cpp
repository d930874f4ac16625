// The argument records of series, document parameters, current accounts,
// treasury, the period records and the import.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "rpc/records/contas.h"
#include "rpc/records/importar.h"
#include "rpc/records/parametros.h"
#include "rpc/records/periodos.h"
#include "rpc/records/series.h"
#include "rpc/records/tesouraria.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// A row gives a record's fields in array order, the length of the shortest array it decodes from,
// the wording used by its length error, and the first field reported missing when none is sent.
// TipoIn has eight fields and a minimum of 3: Falhas rejects ["FT","Factura"], while the omissions
// test accepts ["FT","Factura",2]. A minimum of 0 leaves both texts empty, as for Opcoes, because
// sending too little cannot fail there. Moving a field changes the meaning of the arrays callers
// send, so the order is part of what is checked.
TEST(RegistosSeriesContasImportar, TabelasDosRegistos) {
  // The minimum counts positions, not required names. EstadoIn needs only `id` in an object, yet
  // its minimum is 3, because an optional field still takes a place in the array. Trailing fields
  // with a default are what shorten it: ModoIn ends in `ativo` and so takes 2 of its 3. An empty
  // last column beside a minimum above 0, as in FiltroIn, marks a record that accepts {} but
  // refuses [].
  teste::verificar({
      ficha<series::FiltroIn>("tipo", 1, "struct FiltroIn with 1 element", ""),
      ficha<series::SerieIn>("id tipo_codigo serie descricao data_inicio data_fim padrao manual posto_id ativa", 10,
                             "struct SerieIn with 10 elements", "tipo_codigo"),
      ficha<series::EstadoIn>("id ativa padrao", 3, "struct EstadoIn with 3 elements", "id"),
      ficha<series::IdIn>("id", 1, "struct IdIn with 1 element", "id"),
      ficha<parametros::ModoIn>("codigo conta_id ativo", 2, "struct ModoIn with 3 elements", "codigo"),
      ficha<parametros::TipoIn>(
          "codigo descricao vias validade_dias repetir_linhas prefixo_extenso texto_rodape formato", 3,
          "struct TipoIn with 8 elements", "codigo"),
      ficha<contas::VencidosIn>("tipo de ate entidade_id", 4, "struct VencidosIn with 4 elements", ""),
      ficha<contas::AnularRegIn>("id motivo", 2, "struct AnularRegIn with 2 elements", "id"),
      ficha<contas::RegularizarIn>("entidade_id grupo tipo valor justificacao", 5,
                                   "struct RegularizarIn with 5 elements", "entidade_id"),
      ficha<contas::DevolverIn>("credito_id valor conta_id descricao centro_custo_id", 5,
                                "struct DevolverIn with 5 elements", "credito_id"),
      ficha<contas::EntidadeIn>("entidade_id grupo", 2, "struct EntidadeIn with 2 elements", "entidade_id"),
      ficha<contas::ExtratoIn>("entidade_id de ate grupo", 4, "struct ExtratoIn with 4 elements", "entidade_id"),
      ficha<contas::PendentesIn>("tipo vencidos entidade_id", 3, "struct PendentesIn with 3 elements", "tipo"),
      ficha<tesouraria::ContaIn>("id descricao tipo banco agencia numero iban saldo_inicial ativo", 9,
                                 "struct ContaIn with 9 elements", "descricao"),
      ficha<tesouraria::CentroIn>("id descricao tipo ativo", 4, "struct CentroIn with 4 elements", "descricao"),
      ficha<tesouraria::MovimentoIn>("tipo conta_id valor descricao centro_custo_id entidade_id documento data", 8,
                                     "struct MovimentoIn with 8 elements", "tipo"),
      ficha<tesouraria::TransferenciaIn>("de_conta para_conta valor descricao", 4,
                                         "struct TransferenciaIn with 4 elements", "de_conta"),
      ficha<tesouraria::FluxoIn>("de ate conta_id", 3, "struct FluxoIn with 3 elements", "de"),
      ficha<tesouraria::AnoIn>("ano", 1, "struct AnoIn with 1 element", "ano"),
      ficha<tesouraria::PeriodoIn>("de ate", 2, "struct PeriodoIn with 2 elements", "de"),
      ficha<contabilidade::LancamentosIn>("de ate", 2, "struct LancamentosIn with 2 elements", "de"),
      ficha<saft::SaftIn>("de ate", 2, "struct SaftIn with 2 elements", "de"),
      ficha<importar::ConexaoIn>("servidor instancia porta base utilizador senha", 6,
                                 "struct ConexaoIn with 6 elements", "servidor"),
      ficha<importar::ExecutarIn>("conexao opcoes", 2, "struct ExecutarIn with 2 elements", "conexao"),
      ficha<importar::FicheiroIn>("caminho", 1, "struct FicheiroIn with 1 element", "caminho"),
      ficha<importar::ExecutarFicheiroIn>("caminho opcoes", 2, "struct ExecutarFicheiroIn with 2 elements", "caminho"),
      ficha<importar::Opcoes>(
          "empresa artigos stock clientes fornecedores utilizadores documentos rh lotes oficina tesouraria simular", 0,
          "", ""),
  });
}

// The message texts are part of the contract, down to the backquotes and the type names i64 and
// u16. With several fields missing, the first in declaration order is named: {"vias":2} lacks both
// `codigo` and `descricao` and reports `codigo`.
TEST(RegistosSeriesContasImportar, Falhas) {
  // A default covers an absent field, not a null one, so `formato` and `repetir_linhas` refuse
  // null. Numbers are not converted: 2.0 is no i64, and a port of 70000, above the u16 limit of
  // 65535, is a wrong value, whereas 1433.0 is a wrong type. A null in place of all the arguments
  // counts as an empty object, hence the missing `servidor`, but a nested null is a type error.
  // Opcoes has 12 fields, so 13 values are too many even though none is required.
  teste::verificar({
      {&erro_de<parametros::TipoIn>, R"({"codigo":"FT","descricao":"Factura"})", "missing field `vias`"},
      {&erro_de<parametros::TipoIn>, R"({"vias":2})", "missing field `codigo`"},
      {&erro_de<parametros::TipoIn>, R"(["FT","Factura"])", "invalid length 2, expected struct TipoIn with 8 elements"},
      {&erro_de<parametros::TipoIn>, R"({"codigo":"FT","descricao":"F","vias":2,"formato":null})",
       "invalid type: null, expected a string"},
      {&erro_de<parametros::TipoIn>, R"({"codigo":"FT","descricao":"F","vias":2,"repetir_linhas":null})",
       "invalid type: null, expected a boolean"},
      {&erro_de<parametros::TipoIn>, R"({"codigo":"FT","descricao":"F","vias":2.0})",
       "invalid type: floating point `2.0`, expected i64"},
      {&erro_de<parametros::ModoIn>, R"({"codigo":"NU"})", "missing field `conta_id`"},
      {&erro_de<parametros::ModoIn>, R"({"codigo":"NU","conta_id":1,"ativo":1})",
       "invalid type: integer `1`, expected a boolean"},
      {&erro_de<parametros::ModoIn>, R"({"codigo":"NU","conta_id":"1"})", R"(invalid type: string "1", expected i64)"},
      {&erro_de<series::SerieIn>, R"({"serie":"A"})", "missing field `tipo_codigo`"},
      {&erro_de<series::SerieIn>, R"({"tipo_codigo":"FT","serie":"A","padrao":null})",
       "invalid type: null, expected a boolean"},
      {&erro_de<series::SerieIn>, R"([null,"FT","A",null,null,null,false,false,null])",
       "invalid length 9, expected struct SerieIn with 10 elements"},
      {&erro_de<series::EstadoIn>, R"({"id":3.0})", "invalid type: floating point `3.0`, expected i64"},
      {&erro_de<series::EstadoIn>, R"([3])", "invalid length 1, expected struct EstadoIn with 3 elements"},
      {&erro_de<series::EstadoIn>, R"({"id":3,"ativa":"sim"})", R"(invalid type: string "sim", expected a boolean)"},
      {&erro_de<series::IdIn>, R"({"id":"7"})", R"(invalid type: string "7", expected i64)"},
      {&erro_de<series::FiltroIn>, R"([])", "invalid length 0, expected struct FiltroIn with 1 element"},
      {&erro_de<series::FiltroIn>, R"({"tipo":7})", "invalid type: integer `7`, expected a string"},
      {&erro_de<contas::PendentesIn>, R"({"tipo":"C","vencidos":1})", "invalid type: integer `1`, expected a boolean"},
      {&erro_de<contas::RegularizarIn>, R"({"entidade_id":2,"tipo":"CREDITO","valor":100})",
       "missing field `justificacao`"},
      {&erro_de<tesouraria::AnoIn>, R"({"ano":2025})", "invalid type: integer `2025`, expected a string"},
      {&erro_de<tesouraria::PeriodoIn>, R"({"de":"2025-01-01"})", "missing field `ate`"},
      {&erro_de<contabilidade::LancamentosIn>, R"({"de":"2025-01-01"})", "missing field `ate`"},
      {&erro_de<saft::SaftIn>, R"({"de":"2025-01-01"})", "missing field `ate`"},
      {&erro_de<saft::SaftIn>, "5", "invalid type: integer `5`, expected struct SaftIn"},
      {&erro_de<importar::ConexaoIn>, "null", "missing field `servidor`"},
      {&erro_de<importar::ConexaoIn>, R"({"servidor":"s","porta":70000,"base":"b","utilizador":"u","senha":"p"})",
       "invalid value: integer `70000`, expected u16"},
      {&erro_de<importar::ConexaoIn>, R"({"servidor":"s","porta":-1,"base":"b","utilizador":"u","senha":"p"})",
       "invalid value: integer `-1`, expected u16"},
      {&erro_de<importar::ConexaoIn>, R"({"servidor":"s","porta":1433.0,"base":"b","utilizador":"u","senha":"p"})",
       "invalid type: floating point `1433.0`, expected u16"},
      {&erro_de<importar::ExecutarIn>, R"({"conexao":["s",null,null,"b","u","p"]})", "missing field `opcoes`"},
      {&erro_de<importar::ExecutarIn>, R"({"conexao":["s",null,null,"b","u","p"],"opcoes":null})",
       "invalid type: null, expected struct Opcoes"},
      {&erro_de<importar::ExecutarIn>, R"({"conexao":null,"opcoes":{}})",
       "invalid type: null, expected struct ConexaoIn"},
      {&erro_de<importar::ExecutarFicheiroIn>, R"({"caminho":"x","opcoes":{"simular":null}})",
       "invalid type: null, expected a boolean"},
      {&erro_de<importar::ExecutarFicheiroIn>, R"({"caminho":"x","opcoes":[1]})",
       "invalid type: integer `1`, expected a boolean"},
      {&erro_de<importar::ExecutarFicheiroIn>,
       R"({"caminho":"x","opcoes":[true,true,true,true,true,true,true,true,true,true,true,true,true]})",
       "invalid length 13, expected fewer elements in array"},
  });
}

// Checks what a field holds when the caller leaves it out, which for these records is a default,
// an empty optional or false.
TEST(RegistosSeriesContasImportar, OmissoesDasSeriesEDosParametros) {
  // The object and the three-element array must give the same record; the array stops after
  // `vias`, the last field without a default.
  for (const char* params : {R"({"codigo":"FT","descricao":"Factura","vias":2})", R"(["FT","Factura",2])"}) {
    auto t = dec<parametros::TipoIn>(params);
    EXPECT_EQ(t.vias, 2) << params;
    EXPECT_EQ(t.validade_dias, 0);
    // True when omitted, unlike the flags of SerieIn below, so a caller has to send false to turn
    // it off.
    EXPECT_TRUE(t.repetir_linhas);
    EXPECT_EQ(t.prefixo_extenso, std::nullopt);
    EXPECT_EQ(t.texto_rodape, std::nullopt);
    EXPECT_EQ(t.formato, "A4");
  }
  // The leading space and the lower case of `formato` must survive decoding. The null is accepted
  // for `prefixo_extenso` because that field is optional; the same null in `formato` fails in
  // Falhas.
  auto t =
      dec<parametros::TipoIn>(R"({"codigo":"FT","descricao":"F","vias":2,"formato":" a5","prefixo_extenso":null})");
  EXPECT_EQ(t.formato, " a5");  // unchanged: the service decides
  EXPECT_EQ(t.prefixo_extenso, std::nullopt);

  // `ativo` defaults to true in both forms, and an explicit false must not be overwritten by that
  // default.
  EXPECT_TRUE(dec<parametros::ModoIn>(R"({"codigo":"NU","conta_id":1})").ativo);
  EXPECT_TRUE(dec<parametros::ModoIn>(R"(["NU",1])").ativo);
  EXPECT_FALSE(dec<parametros::ModoIn>(R"({"codigo":"NU","conta_id":1,"ativo":false})").ativo);

  // An empty object and a bare null both mean no filter. An empty array does not: Falhas expects a
  // length error for [].
  EXPECT_EQ(dec<series::FiltroIn>("{}").tipo, std::nullopt);
  EXPECT_EQ(dec<series::FiltroIn>("null").tipo, std::nullopt);
  EXPECT_EQ(dec<series::FiltroIn>(R"(["FT"])").tipo, "FT");

  // The unknown key `desconhecida` is skipped together with its nested array, so an extra field
  // from a caller does not fail the call.
  auto s = dec<series::SerieIn>(R"({"tipo_codigo":"FT","serie":"A","desconhecida":[1,2]})");
  EXPECT_EQ(s.id, std::nullopt);
  EXPECT_EQ(s.descricao, std::nullopt);
  EXPECT_EQ(s.data_inicio, std::nullopt);
  EXPECT_EQ(s.data_fim, std::nullopt);
  // Plain booleans: absent gives false, but null is refused, as Falhas shows for `padrao`.
  EXPECT_FALSE(s.padrao);
  EXPECT_FALSE(s.manual);
  EXPECT_EQ(s.posto_id, std::nullopt);
  // Optional rather than plain, so "not sent" stays distinct from false.
  EXPECT_EQ(s.ativa, std::nullopt);
  // All ten positions must be there, even the last, optional one: Falhas drops it and gets a
  // length error of 9. Null fills the optional places, while `padrao` and `manual` need a real
  // true or false.
  auto arr = dec<series::SerieIn>(R"([4,"FT","A",null,null,null,true,false,2,null])");
  EXPECT_EQ(arr.id, 4);
  EXPECT_TRUE(arr.padrao);
  EXPECT_EQ(arr.posto_id, 2);
  EXPECT_EQ(arr.ativa, std::nullopt);

  // Only `id` is required by name. The two empty optionals tell a state that was not mentioned
  // from one set to false.
  auto e = dec<series::EstadoIn>(R"({"id":3})");
  EXPECT_EQ(e.id, 3);
  EXPECT_EQ(e.ativa, std::nullopt);
  EXPECT_EQ(e.padrao, std::nullopt);
  EXPECT_EQ(dec<series::IdIn>(R"({"id":7})").id, 7);
  EXPECT_EQ(dec<series::IdIn>("[7]").id, 7);
}

// Covers records that may arrive empty, the optional port, and the import options, whose defaults
// do not all point the same way.
TEST(RegistosSeriesContasImportar, ContasTesourariaEImportacao) {
  // All four fields are optional, so null and {} both decode to an unfiltered request.
  for (const char* vazio : {"null", "{}"}) {
    auto v = dec<contas::VencidosIn>(vazio);
    EXPECT_EQ(v.tipo, std::nullopt);
    EXPECT_EQ(v.de, std::nullopt);
    EXPECT_EQ(v.ate, std::nullopt);
    EXPECT_EQ(v.entidade_id, std::nullopt);
  }
  // The year is text; the number 2025 is refused in Falhas.
  EXPECT_EQ(dec<tesouraria::AnoIn>(R"({"ano":"2025"})").ano, "2025");

  // `instancia` is left out and stays empty, while the port is kept as sent.
  auto c = dec<importar::ConexaoIn>(R"({"servidor":"s","porta":1433,"base":"b","utilizador":"u","senha":"p"})");
  EXPECT_EQ(c.porta, 1433);
  EXPECT_EQ(c.instancia, std::nullopt);
  // The port is an optional u16 with no default, so null is accepted and reads as not given.
  EXPECT_EQ(dec<importar::ConexaoIn>(R"({"servidor":"s","porta":null,"base":"b","utilizador":"u","senha":"p"})").porta,
            std::nullopt);

  // Leaves out `simular` on purpose of the defaults: the eleven fields tested here start as true
  // and `simular` starts as false, so it has to be checked apart.
  auto todas = [](const importar::Opcoes& o) {
    return o.empresa && o.artigos && o.stock && o.clientes && o.fornecedores && o.utilizadores && o.documentos &&
           o.rh && o.lotes && o.oficina && o.tesouraria;
  };
  // A single member without the outer braces; the calls below add them together with their own
  // `opcoes`. `opcoes` itself cannot be dropped, although all its fields have defaults: Falhas
  // expects it to be reported missing.
  const std::string conexao = R"("conexao":{"servidor":"s","base":"b","utilizador":"u","senha":"p"})";
  // Empty options mean import everything and do not simulate.
  auto vazio = dec<importar::ExecutarIn>("{" + conexao + R"(,"opcoes":{}})");
  EXPECT_TRUE(todas(vazio.opcoes));
  EXPECT_FALSE(vazio.opcoes.simular);
  // Naming one option leaves the others at their defaults, so a simulated run still covers all
  // eleven areas.
  auto simular = dec<importar::ExecutarIn>("{" + conexao + R"(,"opcoes":{"simular":true}})");
  EXPECT_TRUE(todas(simular.opcoes));
  EXPECT_TRUE(simular.opcoes.simular);
  // The three values land on `empresa`, `artigos` and `stock`, in field order. From the fourth
  // position on the defaults apply: true for `clientes` through `tesouraria`, false for `simular`.
  auto tres = dec<importar::ExecutarFicheiroIn>(R"({"caminho":"x","opcoes":[false,true,false]})");
  EXPECT_FALSE(tres.opcoes.empresa);
  EXPECT_TRUE(tres.opcoes.artigos);
  EXPECT_FALSE(tres.opcoes.stock);
  EXPECT_TRUE(tres.opcoes.clientes && tres.opcoes.tesouraria);
  EXPECT_FALSE(tres.opcoes.simular);
  // Both levels are arrays here. The inner [] is valid because the minimum of Opcoes is 0, and it
  // gives the same result as {}.
  EXPECT_TRUE(todas(dec<importar::ExecutarFicheiroIn>(R"(["x",[]])").opcoes));
}

}  // namespace
}  // namespace mercalo::rpc
