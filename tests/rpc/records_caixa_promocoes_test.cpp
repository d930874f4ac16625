// The argument records of the cash till, commissions, document lists and
// actions, e-mail, loyalty, accounting, purchases, coupons, promotions,
// Internet settings, parked sales and links.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apoio/registos_de_teste.h"
#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/caixa.h"
#include "rpc/records/comissoes.h"
#include "rpc/records/compras.h"
#include "rpc/records/contabilidade.h"
#include "rpc/records/cupoes.h"
#include "rpc/records/documentos_lista.h"
#include "rpc/records/email.h"
#include "rpc/records/fidelizacao.h"
#include "rpc/records/internet.h"
#include "rpc/records/partilha.h"
#include "rpc/records/promocoes.h"
#include "rpc/records/suspensos.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// The number in a row is the shortest array form, which can be longer than the object form
// suggests. {"tipo":"ENTRADA"} is enough for MovIn as an object, yet its array needs five
// elements: the cases below refuse four and accept five. Trailing fields past that number may be
// left out. A row with 0 has no length text, since no array is too short for it.
TEST(RegistosCaixaPromocoes, TabelasDosRegistos) {
  // The last column names the first field that an empty object cannot do without, not the first
  // key. CupaoIn starts with the optional id, so codigo is reported; for suspensos::GuardarIn it
  // is total, the fourth key. Filtro and ClientesIn have "" there although their arrays have a
  // minimum length, because the two forms follow different rules. Reordering a record's fields
  // changes its array form, so the key list here must change with it.
  teste::verificar({
      ficha<caixa::AbrirIn>("valor_inicial", 1, "struct AbrirIn with 1 element", "valor_inicial"),
      ficha<caixa::MovIn>("tipo valor descricao rubrica modo beneficiario linhas", 5, "struct MovIn with 7 elements",
                          "tipo"),
      ficha<caixa::MovLinhaIn>("descricao rubrica valor", 3, "struct MovLinhaIn with 3 elements", "descricao"),
      ficha<caixa::FecharIn>("valor_contado contagem contado_modos observacoes", 0, "", ""),
      ficha<comissoes::TaxaIn>("tipo id pct", 3, "struct TaxaIn with 3 elements", "tipo"),
      ficha<comissoes::MesIn>("ano mes", 2, "struct MesIn with 2 elements", "ano"),
      ficha<documentos::AnularIn>("id motivo", 2, "struct AnularIn with 2 elements", "id"),
      ficha<documentos::EnviarIn>("id para", 2, "struct EnviarIn with 2 elements", "id"),
      ficha<documentos::MensagemIn>("id telefone", 2, "struct MensagemIn with 2 elements", "id"),
      ficha<documentos::ChaveDocumento>("data_hora id", 2, "struct ChaveDocumento with 2 elements", "data_hora"),
      ficha<documentos::Filtro>("tipo classe grupo de ate q entidade_id estado limite apos resumo", 9,
                                "struct Filtro with 11 elements",
                                ""),
      ficha<email::TesteIn>("para", 1, "struct TesteIn with 1 element", "para"),
      ficha<fidelizacao::AjusteIn>("entidade_id pontos motivo", 3, "struct AjusteIn with 3 elements", "entidade_id"),
      ficha<fidelizacao::ClientesIn>("q", 1, "struct ClientesIn with 1 element", ""),
      ficha<fidelizacao::EntidadeIn>("entidade_id", 1, "struct EntidadeIn with 1 element", "entidade_id"),
      ficha<fidelizacao::Cfg>("ativa compra_por_ponto valor_ponto minimo_resgate", 0, "", ""),
      ficha<compras::SugestaoIn>("dias cobertura armazem_id", 0, "", ""),
      ficha<cupoes::ValidarIn>("codigo total", 1, "struct ValidarIn with 2 elements", "codigo"),
      ficha<promocoes::CupaoIn>("id codigo descricao tipo valor valor_minimo data_inicio data_fim utilizacoes_max ativo",
                                9, "struct CupaoIn with 10 elements", "codigo"),
      ficha<promocoes::RegraIn>(
          "id descricao tipo artigo_id familia_id leve pague quantidade_min desconto_pct hora_inicio hora_fim "
          "dias_semana data_inicio data_fim ativo",
          14, "struct RegraIn with 15 elements", "descricao"),
      ficha<promocoes::CalcularIn>("linhas", 1, "struct CalcularIn with 1 element", "linhas"),
      ficha<promocoes::CalcLinhaIn>("artigo_id quantidade", 2, "struct CalcLinhaIn with 2 elements", "artigo_id"),
      ficha<internet::GuardarIn>("proxy utilizador senha excepcoes do_sistema", 0, "", ""),
      ficha<suspensos::GuardarIn>("entidade_id entidade_nome descricao total dados", 5, "struct GuardarIn with 5 elements",
                                  "total"),
      ficha<partilha::AbrirIn>("url", 1, "struct AbrirIn with 1 element", "url"),
  });
}

// The expected texts are the bare cause, without the "Parâmetros inválidos: " prefix. They are
// compared word for word, so a new wording in the decoder or a renamed field shows up here.
TEST(RegistosCaixaPromocoes, Falhas) {
  // The number after "invalid length" is the position of the first element that could not be
  // filled, not always the array's size. The one-element line ["Água"] gives 2: rubrica at index 1
  // may be left out, but valor at index 2 may not. A default covers only an absent field: MovIn
  // without valor decodes to 0, while "valor":null is refused, as is "ativo":null in RegraIn.
  // Numeric types are strict as well: 2147483648 is one past the largest i32, and 1.0 is not taken
  // as an i64.
  teste::verificar({
      {&erro_de<caixa::AbrirIn>, "null", "missing field `valor_inicial`"},
      {&erro_de<caixa::MovIn>, R"(["ENTRADA",100,"x",null])", "invalid length 4, expected struct MovIn with 7 elements"},
      {&erro_de<caixa::MovIn>, R"({"tipo":"SAIDA","linhas":[{"descricao":"Água"}]})", "missing field `valor`"},
      {&erro_de<caixa::MovIn>, R"({"tipo":"SAIDA","linhas":[["Água"]]})",
       "invalid length 2, expected struct MovLinhaIn with 3 elements"},
      {&erro_de<caixa::MovIn>, R"({"tipo":"SAIDA","linhas":"Água"})", R"(invalid type: string "Água", expected a sequence)"},
      {&erro_de<caixa::MovIn>, R"({"tipo":"SAIDA","valor":null})", "invalid type: null, expected i64"},
      {&erro_de<caixa::FecharIn>, R"({"contagem":{"1000":"3"}})", R"(invalid type: string "3", expected i64)"},
      {&erro_de<caixa::FecharIn>, R"({"contagem":{"1000":2.5}})", "invalid type: floating point `2.5`, expected i64"},
      {&erro_de<caixa::FecharIn>, R"({"contagem":[2,3]})", "invalid type: sequence, expected a map"},
      {&erro_de<caixa::FecharIn>, R"({"contado_modos":"MB"})", R"(invalid type: string "MB", expected a map)"},
      {&erro_de<comissoes::MesIn>, R"({"ano":2025,"mes":-1})", "invalid value: integer `-1`, expected u32"},
      {&erro_de<comissoes::MesIn>, R"({"ano":2147483648,"mes":1})", "invalid value: integer `2147483648`, expected i32"},
      {&erro_de<comissoes::TaxaIn>, R"({"tipo":"VENDEDOR","id":1,"pct":"5"})", R"(invalid type: string "5", expected f64)"},
      {&erro_de<documentos::Filtro>, "[null,null,null,null,null,null,null,null]",
       "invalid length 8, expected struct Filtro with 11 elements"},
      {&erro_de<documentos::AnularIn>, R"({"id":3})", "missing field `motivo`"},
      {&erro_de<promocoes::RegraIn>, R"({"descricao":"Leve 3 pague 2"})", "missing field `tipo`"},
      {&erro_de<promocoes::RegraIn>, R"({"descricao":"d","tipo":"LEVE_PAGUE","ativo":null})",
       "invalid type: null, expected a boolean"},
      {&erro_de<promocoes::CupaoIn>, R"([null,"C10",null,"PCT",10,0,null,null])",
       "invalid length 8, expected struct CupaoIn with 10 elements"},
      {&erro_de<promocoes::CalcularIn>, "{}", "missing field `linhas`"},
      {&erro_de<promocoes::CalcularIn>, R"({"linhas":[[1,2],{"artigo_id":2}]})", "missing field `quantidade`"},
      {&erro_de<promocoes::CalcularIn>, R"({"linhas":[[1.0,2]]})", "invalid type: floating point `1.0`, expected i64"},
      {&erro_de<suspensos::GuardarIn>, R"({"total":100})", "missing field `dados`"},
      {&erro_de<internet::GuardarIn>, R"({"excepcoes":["localhost"]})", "invalid type: sequence, expected a string"},
      {&erro_de<cupoes::ValidarIn>, R"({"total":100})", "missing field `codigo`"},
  });
}

TEST(RegistosCaixaPromocoes, ValoresDecodificados) {
  // Both spellings must give the same record. The array stops at its fifth element, modo, so
  // beneficiario and linhas come from their defaults, while rubrica and modo are explicit nulls
  // that read as no value.
  for (const char* params : {R"({"tipo":"ENTRADA"})", R"(["ENTRADA",0,"",null,null])"}) {
    auto m = dec<caixa::MovIn>(params);
    EXPECT_EQ(m.tipo, "ENTRADA") << params;
    EXPECT_EQ(m.valor, 0) << params;
    EXPECT_EQ(m.descricao, "") << params;
    EXPECT_EQ(m.rubrica, std::nullopt) << params;
    EXPECT_EQ(m.modo, std::nullopt) << params;
    EXPECT_EQ(m.beneficiario, std::nullopt) << params;
    EXPECT_TRUE(m.linhas.empty()) << params;
  }
  // One list may mix object and array lines. The second is read by position as descricao, rubrica,
  // valor, so "ALIM" lands in rubrica and 300 in valor; the first leaves rubrica out.
  auto vale = dec<caixa::MovIn>(R"({"tipo":"SAIDA","linhas":[{"descricao":"Água","valor":500},["Pão","ALIM",300]]})");
  // This has to be an ASSERT: with fewer than two lines the indexing below would read past the end
  // of the vector.
  ASSERT_EQ(vale.linhas.size(), 2u);
  EXPECT_EQ(vale.linhas[0].rubrica, std::nullopt);
  EXPECT_EQ(vale.linhas[0].valor, 500);
  EXPECT_EQ(vale.linhas[1].rubrica, "ALIM");

  // With no required field and a shortest array of 0, null, {} and [] are three ways of sending
  // nothing, and each must leave the optionals unset rather than at zero or empty.
  for (const char* vazio : {"null", "{}", "[]"}) {
    auto f = dec<caixa::FecharIn>(vazio);
    EXPECT_EQ(f.valor_contado, std::nullopt) << vazio;
    EXPECT_EQ(f.contagem, std::nullopt) << vazio;
    EXPECT_EQ(f.contado_modos, std::nullopt) << vazio;
    EXPECT_EQ(f.observacoes, std::nullopt) << vazio;
    auto s = dec<compras::SugestaoIn>(vazio);
    EXPECT_EQ(s.dias, std::nullopt) << vazio;
    EXPECT_EQ(s.armazem_id, std::nullopt) << vazio;
  }
  // A null map counts as not given, unlike the empty object in the next case.
  EXPECT_EQ(dec<caixa::FecharIn>(R"({"contagem":null})").contagem, std::nullopt);
  auto fecho = dec<caixa::FecharIn>(R"({"contagem":{"5000":3,"1000":2},"contado_modos":{}})");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the map
  // type. Key order in the JSON does not matter, since std::map sorts its string keys.
  EXPECT_EQ(fecho.contagem, (std::map<std::string, int64_t>{{"1000", 2}, {"5000", 3}}));
  // An empty object gives a map that is present but empty, not nullopt, so "counted nothing" stays
  // distinct from "not counted".
  EXPECT_EQ(fecho.contado_modos, (std::map<std::string, int64_t>{}));

  auto mes = dec<comissoes::MesIn>(R"({"ano":2025,"mes":1})");
  EXPECT_EQ(mes.ano, 2025);
  EXPECT_EQ(mes.mes, 1u);
  // Null is a valid pct and means no rate. In the array form the element must still be there, as
  // the table's minimum of 3 shows.
  EXPECT_EQ(dec<comissoes::TaxaIn>(R"({"tipo":"ARTIGO","id":3,"pct":null})").pct, std::nullopt);

  // The integer 3 is accepted for a real field and becomes 3.0; the reverse, a float for an
  // integer field, is refused.
  auto regra = dec<promocoes::RegraIn>(R"({"descricao":"d","tipo":"LEVE_PAGUE","leve":3,"pague":2})");
  // A rule is active unless told otherwise, so the explicit false below checks that the default
  // does not override a value that was sent.
  EXPECT_TRUE(regra.ativo);
  EXPECT_EQ(regra.leve, 3.0);
  EXPECT_EQ(regra.desconto_pct, std::nullopt);
  EXPECT_FALSE(dec<promocoes::RegraIn>(R"({"descricao":"d","tipo":"LEVE_PAGUE","ativo":false})").ativo);

  auto cupao = dec<promocoes::CupaoIn>(R"({"codigo":"C10","tipo":"PCT","valor":10})");
  EXPECT_EQ(cupao.valor_minimo, 0);
  EXPECT_TRUE(cupao.ativo);
  EXPECT_EQ(cupao.valor, 10.0);
  // Nine elements is the shortest accepted array: it ends at utilizacoes_max and leaves only ativo
  // to its default. The same array without the final 5 is refused among the failures above.
  auto cupao9 = dec<promocoes::CupaoIn>(R"([null,"C10",null,"PCT",10,0,null,null,5])");
  EXPECT_TRUE(cupao9.ativo);
  EXPECT_EQ(cupao9.utilizacoes_max, 5);

  EXPECT_EQ(dec<cupoes::ValidarIn>(R"({"codigo":"C10"})").total, 0);

  // Here the text settings fall back to empty strings and do_sistema to true. Only senha is
  // optional, so a caller can tell a password that was not sent from an empty one.
  for (const char* vazio : {"null", "{}", "[]"}) {
    auto i = dec<internet::GuardarIn>(vazio);
    EXPECT_EQ(i.proxy, "") << vazio;
    EXPECT_EQ(i.utilizador, "") << vazio;
    EXPECT_EQ(i.senha, std::nullopt) << vazio;
    EXPECT_EQ(i.excepcoes, "") << vazio;
    EXPECT_TRUE(i.do_sistema) << vazio;
  }
  EXPECT_FALSE(dec<internet::GuardarIn>(R"({"do_sistema":false})").do_sistema);

  // The parked cart passes unchanged: null, integers and floats as they came.
  EXPECT_TRUE(dec<suspensos::GuardarIn>(R"({"total":100,"dados":null})").dados.is_null());
  // dados is the fifth element and must be present, though null is a valid value for it:
  // {"total":100} alone is refused for lacking it.
  auto parque = dec<suspensos::GuardarIn>(R"([null,null,null,100,{"linhas":[{"q":2,"p":1.5}],"b":"x"}])");
  // The expected text has its keys in alphabetical order because the JSON object sorts them; the
  // contents are what passes unchanged, not the order in which keys were sent.
  EXPECT_EQ(json_compacto(parque.dados), R"({"b":"x","linhas":[{"p":1.5,"q":2}]})");
  EXPECT_TRUE(parque.dados["linhas"][0]["q"].is_number_integer());

  auto filtro = dec<documentos::Filtro>("null");
  EXPECT_EQ(filtro.tipo, std::nullopt);
  EXPECT_EQ(filtro.entidade_id, std::nullopt);
  EXPECT_EQ(filtro.limite, std::nullopt);
  // armazem_id is not among the keys of Filtro, so this also checks that an unknown key is ignored
  // instead of refused.
  auto por_entidade = dec<documentos::Filtro>(R"({"armazem_id":2,"entidade_id":5,"limite":50})");
  EXPECT_EQ(por_entidade.entidade_id, 5);
  EXPECT_EQ(por_entidade.limite, 50);
  // null decodes although the array form needs one element: the minimum length applies to arrays
  // only.
  EXPECT_EQ(dec<fidelizacao::ClientesIn>("null").q, std::nullopt);
  // telefone may be null but not left out of the array, whose minimum is 2.
  EXPECT_EQ(dec<documentos::MensagemIn>("[3,null]").telefone, std::nullopt);
}

// ---- contabilidade.contasGuardar: the params as a whole are the account map ----

std::string erro_contas(const Json& params) {
  // The account map is read by its own function instead of decodificar<T>, so it needs this
  // wrapper. Its signature lets &erro_contas stand in the case rows like any erro_de<T>. Only Erro
  // is caught; another exception type escapes and fails the test.
  try {
    (void)contabilidade::ler_mapa_contas(params);
    return "";
  } catch (const Erro& e) {
    // A fatal ASSERT cannot be used in a function that returns a value, so a wrong prefix is
    // recorded and the cause is still returned for comparison.
    EXPECT_EQ(e.mensagem(), "Parâmetros inválidos: " + e.causa());
    return e.causa();
  }
}

TEST(RegistosCaixaPromocoes, MapaDeContas) {
  // Null params count as an empty map, not as an error.
  EXPECT_TRUE(contabilidade::ler_mapa_contas(nullptr).empty());
  EXPECT_TRUE(contabilidade::ler_mapa_contas(Json::object()).empty());
  EXPECT_EQ(contabilidade::ler_mapa_contas(ler_json(R"({"vendas":"71","caixa":"45.1"})")),
            (std::map<std::string, std::string>{{"caixa", "45.1"}, {"vendas", "71"}}));
  // Unlike the records, the map has no array form. Its values must be strings, so neither the
  // number 71 nor null is converted or skipped.
  teste::verificar({
      {&erro_contas, R"(["71"])", "invalid type: sequence, expected a map"},
      {&erro_contas, R"("71")", R"(invalid type: string "71", expected a map)"},
      {&erro_contas, R"({"vendas":71})", "invalid type: integer `71`, expected a string"},
      {&erro_contas, R"({"caixa":null,"vendas":"71"})", "invalid type: null, expected a string"},
  });
}

// ---- email.configGuardar: the settings' fields at the top level, object form only ----

TEST(RegistosCaixaPromocoes, ConfigEmail) {
  // "[]" is missing from this list on purpose of the rule above: these settings refuse any array.
  // tem_senha is not a field of the input and must be ignored without setting senha.
  for (const char* vazio : {"null", "{}", R"({"tem_senha":true})"}) {
    auto c = dec<email::ConfigIn>(vazio);
    EXPECT_EQ(c.cfg.servidor, "") << vazio;
    // The defaults for port and security belong together: 465 goes with Ssl, so changing one calls
    // for a look at the other.
    EXPECT_EQ(c.cfg.porta, 465) << vazio;
    EXPECT_EQ(c.cfg.seguranca, email::SegurancaEmail::Ssl) << vazio;
    EXPECT_EQ(c.cfg.utilizador, "") << vazio;
    EXPECT_EQ(c.cfg.remetente, "") << vazio;
    EXPECT_EQ(c.cfg.nome, "") << vazio;
    EXPECT_EQ(c.cfg.copia, "") << vazio;
    EXPECT_EQ(c.senha, std::nullopt) << vazio;
  }
  // The two raw strings are joined by the compiler into one JSON object; the comma closing the
  // first is part of the JSON.
  auto c = dec<email::ConfigIn>(
      R"({"servidor":"smtp.exemplo.ao","porta":587,"seguranca":"STARTTLS","utilizador":"u","remetente":"r@x.ao",)"
      R"("nome":"Loja","copia":"c@x.ao","senha":"s"})");
  EXPECT_EQ(c.cfg.servidor, "smtp.exemplo.ao");
  EXPECT_EQ(c.cfg.porta, 587);
  EXPECT_EQ(c.cfg.seguranca, email::SegurancaEmail::Starttls);
  EXPECT_EQ(c.cfg.utilizador, "u");
  EXPECT_EQ(c.cfg.remetente, "r@x.ao");
  EXPECT_EQ(c.cfg.nome, "Loja");
  EXPECT_EQ(c.cfg.copia, "c@x.ao");
  EXPECT_EQ(c.senha, "s");
  EXPECT_EQ(dec<email::ConfigIn>(R"({"seguranca":"NENHUMA","senha":null})").cfg.seguranca,
            email::SegurancaEmail::Nenhuma);
  // The security choice may also come as an object with the variant as its single key and null as
  // its value, equivalent to the plain string.
  EXPECT_EQ(dec<email::ConfigIn>(R"({"seguranca":{"STARTTLS":null}})").cfg.seguranca, email::SegurancaEmail::Starttls);
  // An empty password is kept as a value, distinct from the nullopt that an absent or null senha
  // gives.
  EXPECT_EQ(dec<email::ConfigIn>(R"({"senha":""})").senha, "");

  // Variant names are case-sensitive, so "ssl" is as unknown as "TLS", and 70000 exceeds the u16
  // limit of 65535. The last two rows hold two errors each to fix which one is reported: porta
  // sorts before servidor, so -1 wins over 1, and senha is reported although copia sorts first.
  teste::verificar({
      {&erro_de<email::ConfigIn>, "[]", "invalid type: sequence, expected struct ConfigIn"},
      {&erro_de<email::ConfigIn>, R"(["smtp",465])", "invalid type: sequence, expected struct ConfigIn"},
      {&erro_de<email::ConfigIn>, "5", "invalid type: integer `5`, expected struct ConfigIn"},
      {&erro_de<email::ConfigIn>, R"({"porta":70000})", "invalid value: integer `70000`, expected u16"},
      {&erro_de<email::ConfigIn>, R"({"porta":"465"})", R"(invalid type: string "465", expected u16)"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":"TLS"})",
       "unknown variant `TLS`, expected one of `SSL`, `STARTTLS`, `NENHUMA`"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":"ssl"})",
       "unknown variant `ssl`, expected one of `SSL`, `STARTTLS`, `NENHUMA`"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":1})", "invalid type: integer `1`, expected string or map"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":{}})", "invalid value: map, expected map with a single key"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":{"TLS":null}})",
       "unknown variant `TLS`, expected one of `SSL`, `STARTTLS`, `NENHUMA`"},
      {&erro_de<email::ConfigIn>, R"({"seguranca":{"SSL":1}})", "invalid type: integer `1`, expected unit"},
      {&erro_de<email::ConfigIn>, R"({"servidor":null})", "invalid type: null, expected a string"},
      {&erro_de<email::ConfigIn>, R"({"senha":5})", "invalid type: integer `5`, expected a string"},
      // Settings fields are read in key order; the password before all of them.
      {&erro_de<email::ConfigIn>, R"({"servidor":1,"porta":-1})", "invalid value: integer `-1`, expected u16"},
      {&erro_de<email::ConfigIn>, R"({"copia":false,"senha":[]})", "invalid type: sequence, expected a string"},
  });
}

}  // namespace
}  // namespace mercalo::rpc
