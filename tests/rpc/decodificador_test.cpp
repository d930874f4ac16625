/*
 * Pins down how JSON parameters become C++ records and the exact words of the refusals. Each
 * record made for these tests has a registo overload listing its fields, with their keys, order
 * and whether they may be missing, and decodificar works from that list. Tables of JSON texts go
 * through erro_ao_decodificar, which returns the inner message or hands back the record, and
 * para_json turns a decoded record into JSON so that fields of different types are compared alike.
 * The last tests cover the wording of values, readers called without a record, and length limits
 * on texts.
 */
#include <gtest/gtest.h>

#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc {
namespace {

// ---- Records used only here ------------------------------------------------

struct IdDeTeste {
  int64_t id = 0;
};
// The overload is chosen by the type inside the tag, so every record needs its own. The field list
// is a static local, built on the first call and then shared by reference. Messages use the name
// given here and not the struct's: a refusal says "expected struct IdIn".
const Registo<IdDeTeste>& registo(tag<IdDeTeste>) {
  static const Registo<IdDeTeste> r{"IdIn", {obrigatorio("id", &IdDeTeste::id)}};
  return r;
}

struct Linha {
  std::string descricao;
  std::optional<double> quantidade;
};
const Registo<Linha>& registo(tag<Linha>) {
  // An optional field may be absent from an object, but in the list form its place must be filled.
  // ["a"] is refused with "invalid length 1", while ["a",null] decodes with no quantidade.
  static const Registo<Linha> r{"Linha", {obrigatorio("descricao", &Linha::descricao), opcional("quantidade", &Linha::quantidade)}};
  return r;
}

// One field of every type word, all defaulted, so a case gives only its own key.
struct Tipos {
  std::string texto;
  // The optional twin of a type accepts null and reads it as no value. The plain one refuses null,
  // even though its key may be left out.
  std::optional<std::string> texto_opc;
  int64_t inteiro = 0;
  std::optional<int64_t> inteiro_opc;
  int32_t i32 = 0;
  // Takes the full unsigned 64-bit range, up to 18446744073709551615; a negative number is refused
  // as an invalid value.
  uint64_t usize = 0;
  std::optional<uint64_t> usize_opc;
  uint32_t u32 = 0;
  std::optional<uint32_t> u32_opc;
  uint16_t u16 = 0;
  std::optional<uint16_t> u16_opc;
  double numero = 0;
  std::optional<double> numero_opc;
  bool logico = false;
  std::optional<bool> logico_opc;
  Json valor;
  // Null is a value like any other for the plain Json above, but here it means no value at all.
  std::optional<Json> valor_opc;
  // Reads booleans, numbers and texts. Any number but zero is yes, so -1 and 2.5 are too. A text
  // is trimmed, including blanks such as U+00A0 and U+3000, and "sim", "true" and "1" are yes in
  // capitals or not. Other texts, "yes" among them, are no and not an error. Null is no value, and
  // lists and objects are refused.
  SimNao sim_nao;
  std::vector<int64_t> inteiros;
  std::vector<std::string> textos;
  std::optional<std::vector<std::string>> textos_opc;
  std::map<std::string, std::string> mapa_textos;
  std::optional<std::map<std::string, int64_t>> mapa_inteiros_opc;
  std::vector<Linha> linhas;
  std::optional<std::vector<Linha>> linhas_opc;
  std::optional<Linha> linha_opc;
};
const Registo<Tipos>& registo(tag<Tipos>) {
  static const Registo<Tipos> r{"Tipos",
                                {
                                    omissao("texto", &Tipos::texto),
                                    omissao("texto_opc", &Tipos::texto_opc),
                                    omissao("inteiro", &Tipos::inteiro),
                                    omissao("inteiro_opc", &Tipos::inteiro_opc),
                                    omissao("i32", &Tipos::i32),
                                    omissao("usize", &Tipos::usize),
                                    omissao("usize_opc", &Tipos::usize_opc),
                                    omissao("u32", &Tipos::u32),
                                    omissao("u32_opc", &Tipos::u32_opc),
                                    omissao("u16", &Tipos::u16),
                                    omissao("u16_opc", &Tipos::u16_opc),
                                    omissao("numero", &Tipos::numero),
                                    omissao("numero_opc", &Tipos::numero_opc),
                                    omissao("logico", &Tipos::logico),
                                    omissao("logico_opc", &Tipos::logico_opc),
                                    omissao("valor", &Tipos::valor),
                                    omissao("valor_opc", &Tipos::valor_opc),
                                    omissao("sim_nao", &Tipos::sim_nao),
                                    omissao("inteiros", &Tipos::inteiros),
                                    omissao("textos", &Tipos::textos),
                                    omissao("textos_opc", &Tipos::textos_opc),
                                    omissao("mapa_textos", &Tipos::mapa_textos),
                                    omissao("mapa_inteiros_opc", &Tipos::mapa_inteiros_opc),
                                    omissao("linhas", &Tipos::linhas),
                                    omissao("linhas_opc", &Tipos::linhas_opc),
                                    omissao("linha_opc", &Tipos::linha_opc),
                                }};
  return r;
}

// Declared b before a: an object is still read in byte order of its keys.
struct DoisCampos {
  // The declared order still counts in two places: with both fields missing, b is the one
  // reported, and in a list the first element is b. So ["x","y"] fails on "x", which is not an
  // integer.
  int64_t b = 0;
  std::string a;
};
const Registo<DoisCampos>& registo(tag<DoisCampos>) {
  static const Registo<DoisCampos> r{"DoisCampos", {obrigatorio("b", &DoisCampos::b), obrigatorio("a", &DoisCampos::a)}};
  return r;
}

// Two required, four defaulted, one required, one optional, one defaulted.
struct Nove {
  // The digit in each name is the field's position, counted from zero, which makes the lengths in
  // the messages easy to follow.
  int64_t r0 = 0, r1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0, r6 = 0;
  std::optional<int64_t> o7;
  // Starts at 8 and not 0, so that a default that was kept can be told from a field set to zero.
  int64_t d8 = 8;
};
const Registo<Nove>& registo(tag<Nove>) {
  // The shortest list that decodes has 8 elements. o7 is optional but must still have its place,
  // whereas d8 after it may be left out.
  static const Registo<Nove> r{"Nove",
                               {obrigatorio("r0", &Nove::r0), obrigatorio("r1", &Nove::r1), omissao("d2", &Nove::d2),
                                omissao("d3", &Nove::d3), omissao("d4", &Nove::d4), omissao("d5", &Nove::d5),
                                obrigatorio("r6", &Nove::r6), opcional("o7", &Nove::o7), omissao("d8", &Nove::d8)}};
  return r;
}

// A record-wide default: declared defaults fill whatever is not given.
struct Bandeiras {
  // True on purpose: a decoder that zeroed missing fields instead of keeping the struct's own
  // values would be noticed.
  bool a = true;
  bool b = false;
};
const Registo<Bandeiras>& registo(tag<Bandeiras>) {
  // Both fields are declared required, yet the record-wide default overrides that: {} and []
  // decode. It forgives only absence, so an explicit null is still refused.
  static const Registo<Bandeiras> r{
      "Bandeiras", {obrigatorio("a", &Bandeiras::a), obrigatorio("b", &Bandeiras::b)}, todos_com_omissao};
  return r;
}

struct Pai {
  Linha linha;
  Bandeiras bandeiras;
};
const Registo<Pai>& registo(tag<Pai>) {
  // bandeiras may be left out, and then keeps the values of its own struct. If it is given it must
  // be a full value: null is refused inside a record.
  static const Registo<Pai> r{"Pai", {obrigatorio("linha", &Pai::linha), omissao("bandeiras", &Pai::bandeiras)}};
  return r;
}

// Capped texts: one, an optional one and a list.
struct Limitados {
  std::string nome_curto;
  std::optional<std::string> nota;
  std::vector<std::string> etiquetas;
};
const Registo<Limitados>& registo(tag<Limitados>) {
  // On a list the limit applies to each element and not to how many there are: {"ab","abc"} fails
  // because of "abc", not because of its size. The record-wide default lets a case give one field
  // alone.
  static const Registo<Limitados> r{"Limitados",
                                    {ate(omissao("nome_curto", &Limitados::nome_curto), 3),
                                     ate(opcional("nota", &Limitados::nota), 5),
                                     ate(omissao("etiquetas", &Limitados::etiquetas), 2)},
                                    todos_com_omissao};
  return r;
}

// ---- Helpers ---------------------------------------------------------------

// Decodes T from a JSON text: the decoder's message, or "" when it decodes.
template <class T>
std::string erro_ao_decodificar(std::string_view params, T* saida = nullptr) {
  try {
    T r = decodificar<T>(ler_json(params));
    // Written only when the whole decoding worked. After a refusal the caller's object is as it
    // was, and after a success it is replaced entirely, so nothing of an earlier decoding remains
    // in it.
    if (saida) *saida = std::move(r);
    return "";
  } catch (const Erro& e) {
    // Each refusal that passes here also has its kind and its full sentence checked. The tables
    // can then list only the inner cause, without the "Parâmetros inválidos: " in front. An
    // exception of another type is not caught and fails the test.
    EXPECT_EQ(e.tipo(), Erro::Tipo::Json) << params;
    EXPECT_EQ(e.mensagem(), "Parâmetros inválidos: " + e.causa()) << params;
    return e.causa();
  }
}

// Stands for an optional without a value. Null would not do, because a field of type Json can
// really hold null and the two must stay apart.
const Json nenhum = "<none>";

// Serves optionals whose content converts to Json directly. Linha has no such conversion, so the
// plain overloads below take it, alone, in lists and in optionals; C++ prefers them to this
// template when both match equally well.
template <class V>
Json js(const std::optional<V>& o) {
  return o ? Json(*o) : nenhum;
}
Json js(const Linha& l) { return {{"descricao", l.descricao}, {"quantidade", js(l.quantidade)}}; }
Json js(const std::vector<Linha>& ls) {
  Json r = Json::array();
  for (const auto& l : ls) r.push_back(js(l));
  return r;
}
Json js(const std::optional<std::vector<Linha>>& o) { return o ? js(*o) : nenhum; }
Json js(const std::optional<Linha>& o) { return o ? js(*o) : nenhum; }

// The keys are the same as those registered for Tipos, so a case can look up its decoded field by
// the key it sent. js<bool> is spelled out for sim_nao so that the field is taken as an optional
// bool.
Json para_json(const Tipos& t) {
  return {
      {"texto", t.texto},
      {"texto_opc", js(t.texto_opc)},
      {"inteiro", t.inteiro},
      {"inteiro_opc", js(t.inteiro_opc)},
      {"i32", t.i32},
      {"usize", t.usize},
      {"usize_opc", js(t.usize_opc)},
      {"u32", t.u32},
      {"u32_opc", js(t.u32_opc)},
      {"u16", t.u16},
      {"u16_opc", js(t.u16_opc)},
      {"numero", t.numero},
      {"numero_opc", js(t.numero_opc)},
      {"logico", t.logico},
      {"logico_opc", js(t.logico_opc)},
      {"valor", t.valor},
      {"valor_opc", js(t.valor_opc)},
      {"sim_nao", js<bool>(t.sim_nao)},
      {"inteiros", t.inteiros},
      {"textos", t.textos},
      {"textos_opc", js(t.textos_opc)},
      {"mapa_textos", t.mapa_textos},
      {"mapa_inteiros_opc", js(t.mapa_inteiros_opc)},
      {"linhas", js(t.linhas)},
      {"linhas_opc", js(t.linhas_opc)},
      {"linha_opc", js(t.linha_opc)},
  };
}

// ---- Tests -----------------------------------------------------------------

TEST(Decodificador, IdIn) {
  // A record may be sent as an object or as a list in field order. Unknown keys are ignored, but a
  // known one must match exactly: "ID" and "id " count as missing. An integer field refuses 7.0
  // although it is whole. 9223372036854775808 is one above the largest i64 and is reported as an
  // invalid value, not as an invalid type. Null in place of the record reads as {}, hence the
  // missing field.
  struct Caso {
    const char* params;
    int64_t id;        // when it decodes
    const char* erro;  // else the decoder's message
  } casos[] = {
      {R"({"id":7})", 7, nullptr},
      {"[7]", 7, nullptr},
      {R"({"id":7,"outro":[1,{"x":null}]})", 7, nullptr},
      {R"({"id":1,"id":2})", 2, nullptr},  // a repeated key keeps its last value
      {R"({"id":-9223372036854775808})", INT64_MIN, nullptr},
      {"{}", 0, "missing field `id`"},
      {"null", 0, "missing field `id`"},
      {R"({"ID":7})", 0, "missing field `id`"},
      {R"({"id ":7})", 0, "missing field `id`"},
      {"[]", 0, "invalid length 0, expected struct IdIn with 1 element"},
      {"[7,8]", 0, "invalid length 2, expected fewer elements in array"},
      {"[null]", 0, "invalid type: null, expected i64"},
      {R"({"id":7.0})", 0, "invalid type: floating point `7.0`, expected i64"},
      {R"({"id":"7"})", 0, R"(invalid type: string "7", expected i64)"},
      {R"({"id":null})", 0, "invalid type: null, expected i64"},
      {R"({"id":true})", 0, "invalid type: boolean `true`, expected i64"},
      {R"({"id":[7]})", 0, "invalid type: sequence, expected i64"},
      {R"({"id":{}})", 0, "invalid type: map, expected i64"},
      {R"({"id":9223372036854775808})", 0, "invalid value: integer `9223372036854775808`, expected i64"},
      {"5", 0, "invalid type: integer `5`, expected struct IdIn"},
      {"-5", 0, "invalid type: integer `-5`, expected struct IdIn"},
      {"false", 0, "invalid type: boolean `false`, expected struct IdIn"},
      {R"("7")", 0, R"(invalid type: string "7", expected struct IdIn)"},
      {"2.5", 0, "invalid type: floating point `2.5`, expected struct IdIn"},
  };
  for (const auto& c : casos) {
    // A new record for each case, so that an id decoded earlier cannot make a later comparison
    // pass.
    IdDeTeste r;
    EXPECT_EQ(erro_ao_decodificar<IdDeTeste>(c.params, &r), c.erro ? c.erro : "") << c.params;
    // A refused call leaves r untouched, so there is no id to compare.
    if (!c.erro) {
      EXPECT_EQ(r.id, c.id) << c.params;
    }
  }
}

TEST(Decodificador, PalavrasDeTipo) {
  // The integer cases sit on the limits of each type and one step past them: 65535 fits u16 and
  // 65536 does not. A number outside the range is an "invalid value", whereas another kind of JSON
  // value, or a number with a decimal point, is an "invalid type". A floating-point field does
  // accept integers.
  struct Caso {
    const char* chave;
    const char* valor;     // JSON text of the key's value
    // Null in the cases that are refused; it is read only after the check on erro below.
    const char* esperado;  // JSON text of the decoded field ("<none>" for none)
    const char* erro;
  } casos[] = {
      {"texto", R"("")", R"("")", nullptr},
      {"texto", R"("  a\té ")", R"("  a\té ")", nullptr},
      {"texto", "5", nullptr, "invalid type: integer `5`, expected a string"},
      {"texto", "null", nullptr, "invalid type: null, expected a string"},
      {"texto_opc", R"("")", R"("")", nullptr},
      {"texto_opc", "null", R"("<none>")", nullptr},
      {"texto_opc", "true", nullptr, "invalid type: boolean `true`, expected a string"},
      {"inteiro", "3.0", nullptr, "invalid type: floating point `3.0`, expected i64"},
      {"inteiro", "-3", "-3", nullptr},
      {"inteiro_opc", "null", R"("<none>")", nullptr},
      {"inteiro_opc", "1.5", nullptr, "invalid type: floating point `1.5`, expected i64"},
      {"i32", "2147483647", "2147483647", nullptr},
      {"i32", "-2147483648", "-2147483648", nullptr},
      {"i32", "2147483648", nullptr, "invalid value: integer `2147483648`, expected i32"},
      {"i32", "-2147483649", nullptr, "invalid value: integer `-2147483649`, expected i32"},
      {"i32", R"("1")", nullptr, R"(invalid type: string "1", expected i32)"},
      {"usize", "18446744073709551615", "18446744073709551615", nullptr},
      {"usize", "-1", nullptr, "invalid value: integer `-1`, expected usize"},
      {"usize", "1.0", nullptr, "invalid type: floating point `1.0`, expected usize"},
      {"usize_opc", "null", R"("<none>")", nullptr},
      {"usize_opc", "2", "2", nullptr},
      {"usize_opc", "-1", nullptr, "invalid value: integer `-1`, expected usize"},
      {"u32", "4294967295", "4294967295", nullptr},
      {"u32", "4294967296", nullptr, "invalid value: integer `4294967296`, expected u32"},
      {"u32", "-1", nullptr, "invalid value: integer `-1`, expected u32"},
      {"u32_opc", "null", R"("<none>")", nullptr},
      {"u16", "65535", "65535", nullptr},
      {"u16", "0", "0", nullptr},
      {"u16", "65536", nullptr, "invalid value: integer `65536`, expected u16"},
      {"u16", "-1", nullptr, "invalid value: integer `-1`, expected u16"},
      {"u16", R"("7799")", nullptr, R"(invalid type: string "7799", expected u16)"},
      {"u16", "null", nullptr, "invalid type: null, expected u16"},
      {"u16", "80.0", nullptr, "invalid type: floating point `80.0`, expected u16"},
      {"u16_opc", "null", R"("<none>")", nullptr},
      {"u16_opc", "70000", nullptr, "invalid value: integer `70000`, expected u16"},
      {"numero", "3", "3.0", nullptr},
      {"numero", "-2", "-2.0", nullptr},
      {"numero", "2.5", "2.5", nullptr},
      {"numero", "18446744073709551615", "18446744073709551615.0", nullptr},
      {"numero", R"("1")", nullptr, R"(invalid type: string "1", expected f64)"},
      {"numero", "null", nullptr, "invalid type: null, expected f64"},
      {"numero_opc", "null", R"("<none>")", nullptr},
      {"numero_opc", "5", "5.0", nullptr},
      {"logico", "true", "true", nullptr},
      {"logico", "0", nullptr, "invalid type: integer `0`, expected a boolean"},
      {"logico", R"("true")", nullptr, R"(invalid type: string "true", expected a boolean)"},
      {"logico_opc", "null", R"("<none>")", nullptr},
      {"logico_opc", "1", nullptr, "invalid type: integer `1`, expected a boolean"},
      {"valor", "null", "null", nullptr},
      {"valor", R"({"b":[1,2.5,"x"],"a":{}})", R"({"a":{},"b":[1,2.5,"x"]})", nullptr},
      {"valor_opc", "null", R"("<none>")", nullptr},
      {"valor_opc", R"("x")", R"("x")", nullptr},
      {"valor_opc", "0", "0", nullptr},
      {"sim_nao", "true", "true", nullptr},
      {"sim_nao", "1", "true", nullptr},
      {"sim_nao", "-1", "true", nullptr},
      {"sim_nao", "2.5", "true", nullptr},
      {"sim_nao", R"("Sim")", "true", nullptr},
      {"sim_nao", R"(" TRUE\t")", "true", nullptr},
      {"sim_nao", R"("\u00a0sim\u3000")", "true", nullptr},
      {"sim_nao", R"("1")", "true", nullptr},
      {"sim_nao", "false", "false", nullptr},
      {"sim_nao", "0", "false", nullptr},
      {"sim_nao", "0.0", "false", nullptr},
      {"sim_nao", R"("não")", "false", nullptr},
      {"sim_nao", R"("nao")", "false", nullptr},
      {"sim_nao", R"("yes")", "false", nullptr},
      {"sim_nao", R"("")", "false", nullptr},
      {"sim_nao", "null", R"("<none>")", nullptr},
      {"sim_nao", "[true]", nullptr, "esperado sim/não"},
      {"sim_nao", "{}", nullptr, "esperado sim/não"},
      {"inteiros", "[]", "[]", nullptr},
      {"inteiros", "[3,-1]", "[3,-1]", nullptr},
      {"inteiros", "null", nullptr, "invalid type: null, expected a sequence"},
      {"inteiros", "5", nullptr, "invalid type: integer `5`, expected a sequence"},
      {"inteiros", "[1,1.5]", nullptr, "invalid type: floating point `1.5`, expected i64"},
      {"textos", R"(["a",""])", R"(["a",""])", nullptr},
      {"textos", R"("a")", nullptr, R"(invalid type: string "a", expected a sequence)"},
      {"textos", R"(["a",1])", nullptr, "invalid type: integer `1`, expected a string"},
      {"textos_opc", "[]", "[]", nullptr},
      {"textos_opc", "null", R"("<none>")", nullptr},
      {"textos_opc", R"("x")", nullptr, R"(invalid type: string "x", expected a sequence)"},
      {"mapa_textos", R"({"b":"2","a":"1"})", R"({"a":"1","b":"2"})", nullptr},
      {"mapa_textos", "[]", nullptr, "invalid type: sequence, expected a map"},
      {"mapa_textos", R"({"a":1})", nullptr, "invalid type: integer `1`, expected a string"},
      {"mapa_inteiros_opc", "null", R"("<none>")", nullptr},
      {"mapa_inteiros_opc", R"({"x":3})", R"({"x":3})", nullptr},
      {"mapa_inteiros_opc", R"({"x":"3"})", nullptr, R"(invalid type: string "3", expected i64)"},
      {"mapa_inteiros_opc", "[]", nullptr, "invalid type: sequence, expected a map"},
      {"linhas", R"([{"descricao":"a"},["b",2]])",
       R"([{"descricao":"a","quantidade":"<none>"},{"descricao":"b","quantidade":2.0}])", nullptr},
      {"linhas", "[]", "[]", nullptr},
      {"linhas", "null", nullptr, "invalid type: null, expected a sequence"},
      {"linhas", R"({"descricao":"a"})", nullptr, "invalid type: map, expected a sequence"},
      {"linhas", R"([{"descricao":"a"},{"quantidade":1}])", nullptr, "missing field `descricao`"},
      {"linhas", R"([["a"]])", nullptr, "invalid length 1, expected struct Linha with 2 elements"},
      {"linhas", R"([["a",1,2]])", nullptr, "invalid length 3, expected fewer elements in array"},
      {"linhas", "[5]", nullptr, "invalid type: integer `5`, expected struct Linha"},
      {"linhas", "[null]", nullptr, "invalid type: null, expected struct Linha"},
      {"linhas_opc", "null", R"("<none>")", nullptr},
      {"linhas_opc", "[]", "[]", nullptr},
      {"linha_opc", "null", R"("<none>")", nullptr},
      {"linha_opc", R"(["a",null])", R"({"descricao":"a","quantidade":"<none>"})", nullptr},
      {"linha_opc", "{}", nullptr, "missing field `descricao`"},
      {"linha_opc", R"("x")", nullptr, R"(invalid type: string "x", expected struct Linha)"},
  };
  for (const auto& c : casos) {
    // Builds an object with a single key, such as {"u16":65536}. Every field of Tipos may be
    // absent, so any refusal comes from the value under test.
    const std::string params = std::string("{\"") + c.chave + "\":" + c.valor + "}";
    Tipos t;
    EXPECT_EQ(erro_ao_decodificar<Tipos>(params, &t), c.erro ? c.erro : "") << params;
    if (!c.erro) {
      EXPECT_EQ(para_json(t)[c.chave], ler_json(c.esperado)) << params;
    }
  }
}

TEST(Decodificador, TudoPorOmissao) {
  // An absent key keeps the struct's own value; null params read as {}.
  for (const char* params : {"null", "{}", R"({"outra":1})"}) {
    Tipos t;
    ASSERT_EQ(erro_ao_decodificar<Tipos>(params, &t), "") << params;
    // Compared as text, so that the kind of each value shows too: numero must be written 0.0 and
    // not 0. Keys come out in byte order, not in the order of the struct. The plain valor is null
    // while valor_opc has no value.
    EXPECT_EQ(json_compacto(para_json(t)),
              R"({"i32":0,"inteiro":0,"inteiro_opc":"<none>","inteiros":[],"linha_opc":"<none>","linhas":[],)"
              R"("linhas_opc":"<none>","logico":false,"logico_opc":"<none>","mapa_inteiros_opc":"<none>",)"
              R"("mapa_textos":{},"numero":0.0,"numero_opc":"<none>","sim_nao":"<none>","texto":"",)"
              R"("texto_opc":"<none>","textos":[],"textos_opc":"<none>","u16":0,"u16_opc":"<none>","u32":0,)"
              R"("u32_opc":"<none>","usize":0,"usize_opc":"<none>","valor":null,"valor_opc":"<none>"})");
  }
}

TEST(Decodificador, FormasDoRegisto) {
  struct Caso {
    const char* params;
    // Each case needs its own record type. Lambdas without captures convert to a plain function
    // pointer, which lets one table mix calls for different records.
    std::string (*decodificar)(std::string_view);
    // The length in a message is not always that of the list sent. For [1,2] on Nove, positions 2
    // to 5 are filled by default and the first place that cannot be empty is r6, at position 6, so
    // the message says 6 and not 2. With seven elements the gap is o7 and it says 7. A list that
    // is too long is reported with its real length, 10 or 11.
    const char* erro;  // nullptr when it decodes
  } casos[] = {
      // Two wrong fields: the key that sorts first is reported, whatever the
      // declared order or the order written.
      {R"({"b":true,"a":true})", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); },
       "invalid type: boolean `true`, expected a string"},
      {R"({"a":"x"})", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); }, "missing field `b`"},
      {R"({})", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); }, "missing field `b`"},
      // Wrong value beats a missing field.
      {R"({"a":1})", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); },
       "invalid type: integer `1`, expected a string"},
      {"[1]", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); },
       "invalid length 1, expected struct DoisCampos with 2 elements"},
      {R"(["x","y"])", [](std::string_view p) { return erro_ao_decodificar<DoisCampos>(p); },
       R"(invalid type: string "x", expected i64)"},
      // Positions are field positions: defaulted ones passed over still count.
      {"[1,2]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); }, "invalid length 6, expected struct Nove with 9 elements"},
      {"[1,2,3,4,5,6,7]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); },
       "invalid length 7, expected struct Nove with 9 elements"},
      {"[1,2,3,4,5,6,7,null]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); }, nullptr},
      {"[1,2,3,4,5,6,7,8,9]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); }, nullptr},
      {"[1,2,3,4,5,6,7,8,9,10]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); },
       "invalid length 10, expected fewer elements in array"},
      {"[1,2,3,4,5,6,7,8,9,10,11]", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); },
       "invalid length 11, expected fewer elements in array"},
      {R"({"r0":1,"r1":2})", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); }, "missing field `r6`"},
      {"null", [](std::string_view p) { return erro_ao_decodificar<Nove>(p); }, "missing field `r0`"},
      // A record-wide default: any array up to the field count.
      {"[]", [](std::string_view p) { return erro_ao_decodificar<Bandeiras>(p); }, nullptr},
      {"[false]", [](std::string_view p) { return erro_ao_decodificar<Bandeiras>(p); }, nullptr},
      {"[true,true,true]", [](std::string_view p) { return erro_ao_decodificar<Bandeiras>(p); },
       "invalid length 3, expected fewer elements in array"},
      {R"({"a":null})", [](std::string_view p) { return erro_ao_decodificar<Bandeiras>(p); },
       "invalid type: null, expected a boolean"},
      {"1", [](std::string_view p) { return erro_ao_decodificar<Bandeiras>(p); }, "invalid type: integer `1`, expected struct Bandeiras"},
      // Null reads as {} only at the top; the innermost message is reported alone.
      {R"({"linha":null})", [](std::string_view p) { return erro_ao_decodificar<Pai>(p); }, "invalid type: null, expected struct Linha"},
      {R"({"linha":{"descricao":5}})", [](std::string_view p) { return erro_ao_decodificar<Pai>(p); },
       "invalid type: integer `5`, expected a string"},
      {R"({"linha":["a",1],"bandeiras":null})", [](std::string_view p) { return erro_ao_decodificar<Pai>(p); },
       "invalid type: null, expected struct Bandeiras"},
      {R"({"linha":["a",1],"bandeiras":[true,true,true]})", [](std::string_view p) { return erro_ao_decodificar<Pai>(p); },
       "invalid length 3, expected fewer elements in array"},
      {R"([["a",1]])", [](std::string_view p) { return erro_ao_decodificar<Pai>(p); }, nullptr},
  };
  // The lambdas drop the decoded record, so only the messages are compared here; the values
  // themselves are checked in the next test.
  for (const auto& c : casos) EXPECT_EQ(c.decodificar(c.params), c.erro ? c.erro : "") << c.params;
}

TEST(Decodificador, ValoresDecodificados) {
  Nove n;
  // The eighth element fills the place of o7 with null, which is accepted and means no value. The
  // ninth is absent, so d8 takes its default.
  ASSERT_EQ(erro_ao_decodificar<Nove>("[1,2,3,4,5,6,7,null]", &n), "");
  EXPECT_EQ(n.r6, 7);
  EXPECT_FALSE(n.o7);
  EXPECT_EQ(n.d8, 8);  // the struct's own default, not 0
  ASSERT_EQ(erro_ao_decodificar<Nove>(R"({"r0":1,"r1":2,"r6":3,"d3":4})", &n), "");
  // The list decoded above had put 3 in d2. Reading 0 here shows that the record was replaced
  // whole and not merged with the earlier one.
  EXPECT_EQ(n.d2, 0);
  EXPECT_EQ(n.d3, 4);
  EXPECT_EQ(n.d8, 8);

  Bandeiras b;
  ASSERT_EQ(erro_ao_decodificar<Bandeiras>("[]", &b), "");
  EXPECT_TRUE(b.a);
  EXPECT_FALSE(b.b);
  ASSERT_EQ(erro_ao_decodificar<Bandeiras>(R"({"b":true})", &b), "");
  // Only b was sent; a keeps the value from its declaration although its field is registered as
  // required.
  EXPECT_TRUE(b.a);
  EXPECT_TRUE(b.b);

  Pai p;
  ASSERT_EQ(erro_ao_decodificar<Pai>(R"({"linha":{"descricao":"x","quantidade":3}})", &p), "");
  EXPECT_EQ(p.linha.descricao, "x");
  // The integer 3 was sent, and a floating-point field takes it as 3.0.
  EXPECT_EQ(p.linha.quantidade, 3.0);
  // bandeiras was not sent at all, so its value comes from the defaults inside Bandeiras and not
  // from anything in Pai.
  EXPECT_TRUE(p.bandeiras.a);
}

TEST(Decodificador, DescricaoDoValor) {
  // These descriptions are what follows "invalid type: " or "invalid value: " in the refusals. A
  // floating-point number keeps a decimal point or an exponent, so that 7.0 cannot be taken for
  // the integer 7, and negative zero keeps its sign. Large and small numbers change to an
  // exponent: 1234567890123456.0 is written out but 1e16 is not, and 0.00001 is but 1e-7 is not.
  // Lists and objects are named only by kind, without their content.
  struct Caso {
    Json valor;
    const char* texto;
  } casos[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {Json(5), "integer `5`"},
      {Json(-5), "integer `-5`"},
      {Json(18446744073709551615u), "integer `18446744073709551615`"},
      {Json(7.0), "floating point `7.0`"},
      {Json(2.5), "floating point `2.5`"},
      {Json(-0.5), "floating point `-0.5`"},
      {Json(0.0), "floating point `0.0`"},
      {Json(-0.0), "floating point `-0.0`"},
      {Json(0.1), "floating point `0.1`"},
      {Json(1e21), "floating point `1e21`"},
      {Json(1e16), "floating point `1e16`"},
      {Json(1234567890123456.0), "floating point `1234567890123456.0`"},
      {Json(1.2345678901234567e23), "floating point `1.2345678901234567e23`"},
      {Json(0.00001), "floating point `0.00001`"},
      {Json(1e-7), "floating point `1e-7`"},
      {Json(1.5e-7), "floating point `1.5e-7`"},
      {Json(5e-324), "floating point `5e-324`"},
      {Json(1.7976931348623157e308), "floating point `1.7976931348623157e308`"},
      {Json("ção €"), "string \"ção €\""},
      {Json(""), "string \"\""},
      {Json::array(), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& c : casos) EXPECT_EQ(descrever_valor(c.valor), c.texto) << c.valor.dump();
  // Quotes and backslashes escaped, \t \r \n, other control characters (C0,
  // DEL, C1, NUL) as \u{hex}.
  const std::string controlos("a\"b\\c\td\re\nf\x01g\x7fh\xc2\x85i\0j", 20);
  EXPECT_EQ(descrever_valor(controlos), R"(string "a\"b\\c\td\re\nf\u{1}g\u{7f}h\u{85}i\u{0}j")");
}

TEST(Decodificador, LeitoresSoltos) {
  // The readers also serve services that decode raw parameters themselves.
  EXPECT_EQ(ler_mapa_textos(ler_json(R"({"711":"Caixa"})")).at("711"), "Caixa");
  // The reader gets the value itself and not a key, so null here is the same as an optional field
  // sent as null.
  EXPECT_EQ(ler_lista_textos_opcional(nullptr), std::nullopt);
  EXPECT_EQ(ler_inteiro32_sem_sinal_opcional(Json(24)), 24u);
  try {
    ler_mapa_textos(Json::array());
    // Reached only when the reader accepts the list, which would be the failure.
    FAIL();
  } catch (const Erro& e) {
    // The reader adds the "Parâmetros inválidos: " by itself, so a service that calls it directly
    // refuses with the same sentence as a decoded record.
    EXPECT_EQ(e.mensagem(), "Parâmetros inválidos: invalid type: sequence, expected a map");
  }
}

// A capped text is counted in characters once trimmed; a longer one, or a
// longer element of a list, is refused with the sentence naming the field.
TEST(Decodificador, TextosComComprimentoMaximo) {
  // " ção " has five characters as sent and three once trimmed, which just fits; in UTF-8 those
  // three take five bytes, so a count of bytes would refuse it. "seis!!" has six and passes the
  // limit of 5. The limit holds for the list form as well, and the sentence writes nome_curto with
  // a space. A value of the wrong type gets the usual type message.
  const struct {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"nome_curto", " ção "}, {"nota", nullptr}, {"etiquetas", {"ab", "çã"}}}, ""},
      {{{"nome_curto", "abcd"}}, "Texto demasiado longo em nome curto (até 3 caracteres)."},
      {{{"nota", "seis!!"}}, "Texto demasiado longo em nota (até 5 caracteres)."},
      {{{"etiquetas", {"ab", "abc"}}}, "Texto demasiado longo em etiquetas (até 2 caracteres)."},
      {Json::array({"abcd"}), "Texto demasiado longo em nome curto (até 3 caracteres)."},
      {{{"nota", 5}}, "Parâmetros inválidos: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : casos) {
    // Stays empty when the case decodes, which is what the first case expects.
    std::string erro;
    try {
      decodificar<Limitados>(c.params);
    } catch (const Erro& e) {
      // The whole sentence is kept here and not just its cause: a text over the limit is refused
      // in plain words without the "Parâmetros inválidos: " that erro_ao_decodificar insists on,
      // so that helper cannot be used.
      erro = e.mensagem();
    }
    EXPECT_EQ(erro, c.erro) << c.params;
  }
}

}  // namespace
}  // namespace mercalo::rpc
