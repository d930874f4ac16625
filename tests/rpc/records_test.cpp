// The argument records of printing, network, web access, two-step
// verification, the integration API, workstations, users, access, company,
// audit and setup.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/api.h"
#include "rpc/records/auditoria.h"
#include "rpc/records/auth.h"
#include "rpc/records/empresa.h"
#include "rpc/records/impressao.h"
#include "rpc/records/posto.h"
#include "rpc/records/rede.h"
#include "rpc/records/setup.h"
#include "rpc/records/utilizadores.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// The rows read as field order, shortest array accepted, wording of the length error, and first
// field reported missing. UtilizadorIn shows how they tie in with the other tests: its minimum is
// 10 of 11, so nine values fail in Falhas and ten decode in SessaoEUtilizadores, leaving out only
// `armazem_id`. The last two columns are empty when the minimum is 0, as for VisorIn, since
// nothing can then be missing.
TEST(Registos, TabelasDosRegistos) {
  // The wording carries the struct's name without its namespace, so rede, api and aparencia all
  // say GuardarIn and differ only in the element count: 6, 5 and 1. The first missing field need
  // not be the first field: ChaveIn in api begins with `id`, which is optional, and so reports
  // `nome`. Adding a field changes the count in the message, and the row has to follow.
  teste::verificar({
      ficha<impressao::TalaoIn>("id vias segunda_via gaveta", 1, "struct TalaoIn with 4 elements", "id"),
      ficha<impressao::GavetaIn>("documento_id", 0, "", ""),
      ficha<impressao::VisorIn>("linha1 linha2", 0, "", ""),
      ficha<rede::GuardarIn>("modo porta servidor chave web posto_id", 1, "struct GuardarIn with 6 elements", "modo"),
      ficha<web::ActivarIn>("nome", 1, "struct ActivarIn with 1 element", "nome"),
      ficha<web::ProprioIn>("endereco token", 2, "struct ProprioIn with 2 elements", "endereco"),
      ficha<web::EstadoIn>("verificar", 0, "", ""),
      ficha<auth::LigarIn>("segredo codigo senha", 3, "struct LigarIn with 3 elements", "segredo"),
      ficha<auth::DesligarIn>("senha codigo", 2, "struct DesligarIn with 2 elements", "senha"),
      ficha<utilizadores::ReporIn>("id", 1, "struct ReporIn with 1 element", "id"),
      ficha<api::GuardarIn>("ativo porta rede cf_equipa cf_aud", 5, "struct GuardarIn with 5 elements", "ativo"),
      ficha<api::ChaveIn>("id nome utilizador_id posto_id permissoes ips limite_minuto expira_em ativa", 9,
                          "struct ChaveIn with 9 elements", "nome"),
      ficha<api::IdChaveIn>("id", 1, "struct IdChaveIn with 1 element", "id"),
      ficha<api::WebhookIn>("id nome url eventos ativo", 5, "struct WebhookIn with 5 elements", "nome"),
      ficha<api::IdIn>("id", 1, "struct IdIn with 1 element", "id"),
      ficha<api::PedidosIn>("chave_id erros limite", 3, "struct PedidosIn with 3 elements", ""),
      ficha<posto::PostoIn>("id descricao armazem_id serie_prefixo opcoes", 5, "struct PostoIn with 5 elements",
                            "descricao"),
      ficha<posto::SelecionarIn>("id", 1, "struct SelecionarIn with 1 element", "id"),
      ficha<empresa::EmpresaIn>(
          "nome designacao_comercial nif endereco localidade provincia telefone email regime_iva rodape bancos logo", 12,
          "struct EmpresaIn with 12 elements", "nome"),
      ficha<agt::CertIn>("certificado", 1, "struct CertIn with 1 element", "certificado"),
      ficha<agt::ChaveIn>("pem", 1, "struct ChaveIn with 1 element", "pem"),
      ficha<aparencia::GuardarIn>("cores", 1, "struct GuardarIn with 1 element", "cores"),
      ficha<setup::InicializarIn>("empresa admin ramo cores moedas_pos modo base", 2, "struct InicializarIn with 7 elements",
                                  "empresa"),
      ficha<setup::AdminIn>("nome login senha", 3, "struct AdminIn with 3 elements", "nome"),
      ficha<setup::MoedaPosIn>("codigo cambio", 2, "struct MoedaPosIn with 2 elements", "codigo"),
      ficha<setup::BaseIn>("familias artigos", 0, "", ""),
      ficha<setup::ArtigoBaseIn>("referencia descricao familia preco tipo unidade motivo_isencao", 2,
                                 "struct ArtigoBaseIn with 7 elements", "referencia"),
      ficha<setup::RestaurarIn>("ficheiro senha", 1, "struct RestaurarIn with 2 elements", "ficheiro"),
      ficha<auditoria::ListarIn>("de ate utilizador_id evento entidade registo_id texto origem", 2,
                                 "struct ListarIn with 8 elements", "de"),
      ficha<auditoria::HistoricoIn>("entidade registo_id", 2, "struct HistoricoIn with 2 elements", "entidade"),
      ficha<auth::LoginIn>("login senha codigo trocar humano", 2, "struct LoginIn with 5 elements", "login"),
      ficha<auth::PinIn>("pin trocar", 1, "struct PinIn with 2 elements", "pin"),
      ficha<auth::RetomarIn>("senha pin", 0, "", ""),
      ficha<auth::SenhaIn>("atual nova", 2, "struct SenhaIn with 2 elements", "atual"),
      ficha<auth::RecuperarVerificarIn>("login codigo", 2, "struct RecuperarVerificarIn with 2 elements", "login"),
      ficha<auth::RecuperarConcluirIn>("token nova", 2, "struct RecuperarConcluirIn with 2 elements", "token"),
      ficha<auth::MeuPerfilIn>("nome email telefone foto", 1, "struct MeuPerfilIn with 4 elements", "nome"),
      ficha<auth::AutorizarIn>("pin permissao desconto", 2, "struct AutorizarIn with 3 elements", "pin"),
      ficha<auth::SessoesIn>("todos", 0, "", ""),
      ficha<auth::TerminarSessaoIn>("id", 1, "struct TerminarSessaoIn with 1 element", "id"),
      ficha<utilizadores::UtilizadorIn>(
          "id nome login perfil ativo senha pin permissoes limite_desconto mudar_senha armazem_id", 10,
          "struct UtilizadorIn with 11 elements", "nome"),
      ficha<utilizadores::IdUtilizadorIn>("id senha", 1, "struct IdUtilizadorIn with 2 elements", "id"),
      ficha<perfis::PerfilIn>("codigo descricao nivel permissoes", 4, "struct PerfilIn with 4 elements", "descricao"),
      ficha<perfis::CodigoIn>("codigo", 1, "struct CodigoIn with 1 element", "codigo"),
      ficha<seguranca::PoliticaIn>("senha_min tentativas bloqueio_min inatividade_min login_pin dois_passos_internet", 5,
                                   "struct PoliticaIn with 6 elements", "senha_min"),
      ficha<acessos::RegistoIn>("de ate utilizador_id evento", 2, "struct RegistoIn with 4 elements", "de"),
  });
}

// Cases are grouped roughly by kind of record, and the nested ones matter most: an error inside a
// nested record comes out with the inner message alone, with no path. InicializarIn given a
// company without a tax number reports just `nif`, and an item ["R1"] inside `base` reports the
// length error of ArtigoBaseIn, whose minimum is 2.
TEST(Registos, Falhas) {
  // Whether null passes depends on the field. `porta` in rede has a default and refuses null,
  // while the one in api is optional and takes it. Ports stop at 65535, so 65536 is the first
  // value too large, and the text "7799" is not read as a number. A string is not taken as a list
  // of one either, as `eventos` and `permissoes` show. BaseIn has two fields, so three empty lists
  // are one too many, although [] alone would do.
  teste::verificar({
      {&erro_de<rede::GuardarIn>, R"({"modo":"servidor","porta":null})", "invalid type: null, expected u16"},
      {&erro_de<rede::GuardarIn>, R"({"modo":"servidor","porta":65536})", "invalid value: integer `65536`, expected u16"},
      {&erro_de<rede::GuardarIn>, R"({"modo":"servidor","porta":-1})", "invalid value: integer `-1`, expected u16"},
      {&erro_de<rede::GuardarIn>, R"({"modo":"servidor","porta":"7799"})",
       R"(invalid type: string "7799", expected u16)"},
      {&erro_de<api::GuardarIn>, R"({"porta":8080})", "missing field `ativo`"},
      {&erro_de<api::GuardarIn>, R"({"ativo":true,"porta":70000})", "invalid value: integer `70000`, expected u16"},
      {&erro_de<impressao::TalaoIn>, R"({"id":1,"vias":-1})", "invalid value: integer `-1`, expected usize"},
      {&erro_de<impressao::TalaoIn>, R"({"id":1,"vias":1.0})", "invalid type: floating point `1.0`, expected usize"},
      {&erro_de<impressao::VisorIn>, R"({"linha1":null})", "invalid type: null, expected a string"},
      {&erro_de<api::WebhookIn>, R"({"nome":"n","url":"u","eventos":"documento.emitido"})",
       R"(invalid type: string "documento.emitido", expected a sequence)"},
      {&erro_de<api::WebhookIn>, R"({"nome":"n"})", "missing field `url`"},
      {&erro_de<api::ChaveIn>, R"({"nome":"n"})", "missing field `utilizador_id`"},
      {&erro_de<api::ChaveIn>, R"([null,"n",1,null,[]])", "invalid length 5, expected struct ChaveIn with 9 elements"},
      {&erro_de<posto::PostoIn>, R"({"descricao":"Caixa 1"})", "missing field `armazem_id`"},
      {&erro_de<auth::LoginIn>, R"(["admin"])", "invalid length 1, expected struct LoginIn with 5 elements"},
      {&erro_de<auth::LoginIn>, R"({"login":"a","senha":"b","trocar":null})", "invalid type: null, expected a boolean"},
      {&erro_de<auth::MeuPerfilIn>, R"({"nome":"n","email":null})", "invalid type: null, expected a string"},
      {&erro_de<seguranca::PoliticaIn>, R"({"senha_min":6,"tentativas":3,"bloqueio_min":5,"inatividade_min":10})",
       "missing field `login_pin`"},
      {&erro_de<utilizadores::UtilizadorIn>, R"([null,"n","l","p",null,null,null,null,null])",
       "invalid length 9, expected struct UtilizadorIn with 11 elements"},
      {&erro_de<utilizadores::UtilizadorIn>, R"({"nome":"n","login":"l","perfil":"p","permissoes":"vendas"})",
       R"(invalid type: string "vendas", expected a sequence)"},
      {&erro_de<perfis::PerfilIn>, R"([null,"d",1])", "invalid length 3, expected struct PerfilIn with 4 elements"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":null,"admin":["a","b","c"]})",
       "invalid type: null, expected struct EmpresaIn"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E","nif":"1"},"admin":null})",
       "invalid type: null, expected struct AdminIn"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E"},"admin":["a","b","c"]})", "missing field `nif`"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E","nif":"1"},"admin":["a","b","c"],"moedas_pos":null})",
       "invalid type: null, expected a sequence"},
      {&erro_de<setup::InicializarIn>,
       R"({"empresa":{"nome":"E","nif":"1"},"admin":["a","b","c"],"moedas_pos":[{"codigo":"USD","cambio":"900"}]})",
       R"(invalid type: string "900", expected f64)"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E","nif":"1"},"admin":["a","b","c"],"base":[[],[],[]]})",
       "invalid length 3, expected fewer elements in array"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E","nif":"1"},"admin":["a","b","c"],"base":"x"})",
       R"(invalid type: string "x", expected struct BaseIn)"},
      {&erro_de<setup::InicializarIn>,
       R"({"empresa":{"nome":"E","nif":"1"},"admin":["a","b","c"],"base":{"artigos":[["R1"]]}})",
       "invalid length 1, expected struct ArtigoBaseIn with 7 elements"},
      {&erro_de<setup::InicializarIn>, R"({"empresa":{"nome":"E","nif":"1"},"admin":{"nome":"a","login":"b"}})",
       "missing field `senha`"},
      {&erro_de<auditoria::HistoricoIn>, R"({"entidade":"artigos"})", "missing field `registo_id`"},
      {&erro_de<auditoria::ListarIn>, R"({"de":"2025-01-01"})", "missing field `ate`"},
      {&erro_de<auth::RetomarIn>, R"("1234")", R"(invalid type: string "1234", expected struct RetomarIn)"},
      {&erro_de<auth::RetomarIn>, R"(["a","b","c"])", "invalid length 3, expected fewer elements in array"},
  });
}

// Contrasts fields that look alike but treat absence differently: a default, an empty optional, an
// empty string or an empty list.
TEST(Registos, ImpressaoRedeWebEApi) {
  // `modo` is the only required field; the port falls back to 7799, the texts to "", and `web`
  // stays empty so that "not sent" differs from false.
  auto rede = dec<rede::GuardarIn>(R"({"modo":"servidor"})");
  EXPECT_EQ(rede.porta, 7799);
  EXPECT_EQ(rede.servidor, "");
  EXPECT_EQ(rede.chave, "");
  EXPECT_EQ(rede.web, std::nullopt);
  // Zero is within u16 and is kept as sent; it must not be mistaken for "absent" and turned into
  // 7799.
  EXPECT_EQ(dec<rede::GuardarIn>(R"({"modo":"servidor","porta":0})").porta, 0);
  // A one-element array reaches the same port default as the object form.
  EXPECT_EQ(dec<rede::GuardarIn>(R"(["cliente"])").porta, 7799);

  // Here null means no port given, where the same null in rede's GuardarIn is an error.
  EXPECT_EQ(dec<api::GuardarIn>(R"({"ativo":true,"porta":null})").porta, std::nullopt);
  EXPECT_EQ(dec<api::GuardarIn>(R"({"ativo":true,"porta":8080})").porta, 8080);

  // `vias` and `gaveta` stay empty instead of taking a value, so the code that uses them can tell
  // that the caller did not choose; `segunda_via` is simply false.
  auto talao = dec<impressao::TalaoIn>(R"({"id":5})");
  EXPECT_EQ(talao.id, 5);
  EXPECT_EQ(talao.vias, std::nullopt);
  EXPECT_FALSE(talao.segunda_via);
  EXPECT_EQ(talao.gaveta, std::nullopt);
  // Compared with an unsigned 2 because the field is a size: Falhas expects usize in its message
  // and refuses -1.
  EXPECT_EQ(dec<impressao::TalaoIn>(R"({"id":5,"vias":2})").vias, 2u);

  // With no arguments at all, both lines become empty strings. They are not optional, so a null
  // inside the object still fails.
  auto visor = dec<impressao::VisorIn>("null");
  EXPECT_EQ(visor.linha1, "");
  EXPECT_EQ(visor.linha2, "");
  // An empty array works here because the minimum of GavetaIn is 0.
  EXPECT_EQ(dec<impressao::GavetaIn>("[]").documento_id, std::nullopt);
  // The flag is false unless sent, and the array form sets it by position.
  EXPECT_FALSE(dec<web::EstadoIn>("null").verificar);
  EXPECT_TRUE(dec<web::EstadoIn>("[true]").verificar);

  // Null is accepted although an array would need all three positions, because null is read as an
  // object with no fields.
  auto pedidos = dec<api::PedidosIn>("null");
  EXPECT_EQ(pedidos.chave_id, std::nullopt);
  EXPECT_FALSE(pedidos.erros);
  EXPECT_EQ(pedidos.limite, std::nullopt);

  // A missing list becomes an empty one, so there is nothing to tell "not sent" from "none".
  // UtilizadorIn keeps that difference for its own `permissoes`.
  EXPECT_TRUE(dec<api::WebhookIn>(R"({"nome":"n","url":"https://x"})").eventos.empty());
  EXPECT_TRUE(dec<api::ChaveIn>(R"({"nome":"n","utilizador_id":1})").permissoes.empty());

  // `opcoes` is kept as free JSON. The two sides write their keys in opposite order, so the check
  // also requires that key order does not affect equality.
  auto posto = dec<posto::PostoIn>(R"({"descricao":"Caixa 1","armazem_id":1,"opcoes":{"b":[1],"a":"x"}})");
  EXPECT_EQ(posto.opcoes, ler_json(R"({"a":"x","b":[1]})"));
  // Null gives an empty optional, not a JSON null held inside it.
  EXPECT_EQ(dec<posto::PostoIn>(R"({"descricao":"Caixa 1","armazem_id":1,"opcoes":null})").opcoes, std::nullopt);
}

// Covers sign-in, profile, security policy and user records, with care for the difference between
// omitted, null and empty values.
TEST(Registos, SessaoEUtilizadores) {
  // Three ways of sending nothing. [] is among them only because RetomarIn has a minimum of 0.
  for (const char* vazio : {"null", "{}", "[]"}) {
    auto r = dec<auth::RetomarIn>(vazio);
    EXPECT_EQ(r.senha, std::nullopt) << vazio;
    EXPECT_EQ(r.pin, std::nullopt) << vazio;
  }
  // One value fills `senha`, the first field, and leaves `pin` empty; a third value would be
  // refused in Falhas.
  auto retomar = dec<auth::RetomarIn>(R"(["segredo"])");
  EXPECT_EQ(retomar.senha, "segredo");
  EXPECT_EQ(retomar.pin, std::nullopt);

  // Both forms must agree. The array may stop after `senha`, since the remaining three fields can
  // all be omitted.
  for (const char* params : {R"({"login":"a","senha":"b"})", R"(["a","b"])"}) {
    auto l = dec<auth::LoginIn>(params);
    EXPECT_EQ(l.login, "a");
    EXPECT_EQ(l.senha, "b");
    EXPECT_FALSE(l.trocar);
    EXPECT_EQ(l.codigo, std::nullopt);
    EXPECT_EQ(l.humano, std::nullopt);
  }
  EXPECT_FALSE(dec<auth::PinIn>(R"({"pin":"1234"})").trocar);

  // The text fields become "" when absent, but null is an error for `email`; `foto` is optional
  // and stays empty instead.
  auto perfil = dec<auth::MeuPerfilIn>(R"({"nome":"Ana"})");
  EXPECT_EQ(perfil.email, "");
  EXPECT_EQ(perfil.telefone, "");
  EXPECT_EQ(perfil.foto, std::nullopt);

  // Without a discount the value is 0.0, and the integer 5 is accepted as 5.0. Widening an integer
  // to a decimal is allowed, whereas Falhas refuses 1.0 for a whole-number field.
  EXPECT_EQ(dec<auth::AutorizarIn>(R"({"pin":"1","permissao":"vendas.desconto"})").desconto, 0.0);
  EXPECT_EQ(dec<auth::AutorizarIn>(R"({"pin":"1","permissao":"vendas.desconto","desconto":5})").desconto, 5.0);

  // `dois_passos_internet` is the one field of the policy with a default, and that default is
  // false. The other five are required, `login_pin` included.
  auto politica = dec<seguranca::PoliticaIn>(
      R"({"senha_min":6,"tentativas":3,"bloqueio_min":5,"inatividade_min":10,"login_pin":true})");
  EXPECT_TRUE(politica.login_pin);
  EXPECT_FALSE(politica.dois_passos_internet);

  // Ten values, the shortest array accepted. Null fills the optional places, and the eleventh
  // field, `armazem_id`, is left empty.
  auto u = dec<utilizadores::UtilizadorIn>(R"([null,"n","l","p",null,null,null,null,null,null])");
  EXPECT_EQ(u.armazem_id, std::nullopt);
  // Left without its closing brace so that each call can append its own `permissoes` and close the
  // object.
  const char* base = R"({"nome":"n","login":"l","perfil":"p")";
  // An empty list is a value: the optional is filled and holds no permissions. Null on the next
  // call leaves the optional itself empty, and merging the two would lose what the caller meant.
  EXPECT_EQ(dec<utilizadores::UtilizadorIn>(std::string(base) + R"(,"permissoes":[]})").permissoes,
            std::vector<std::string>{});
  EXPECT_EQ(dec<utilizadores::UtilizadorIn>(std::string(base) + R"(,"permissoes":null})").permissoes, std::nullopt);

  // A profile may come without a code; only the description and the level are sent here.
  EXPECT_EQ(dec<perfis::PerfilIn>(R"({"descricao":"Caixa","nivel":1})").codigo, std::nullopt);
  // `senha` may be dropped from the end of the array, since the minimum of IdUtilizadorIn is 1.
  EXPECT_EQ(dec<utilizadores::IdUtilizadorIn>("[3]").senha, std::nullopt);
}

// Exercises records nested in records, in both forms, and the fields that hold whatever JSON the
// caller sent.
TEST(Registos, SetupEmpresaEAuditoria) {
  // The closing brace is missing on purpose; each use appends its extra members, if any, and then
  // the brace. `empresa` and `admin` are the only two required fields.
  const std::string inicio = R"({"empresa":{"nome":"E","nif":"500"},"admin":{"nome":"A","login":"a","senha":"s"})";
  auto s = dec<setup::InicializarIn>(inicio + "}");
  EXPECT_EQ(s.empresa.nif, "500");
  EXPECT_EQ(s.admin.login, "a");
  // The currency list is a plain list and becomes empty when omitted, while `base` below is
  // optional and stays unset.
  EXPECT_TRUE(s.moedas_pos.empty());
  EXPECT_EQ(s.ramo, std::nullopt);
  EXPECT_EQ(s.cores, std::nullopt);
  EXPECT_EQ(s.modo, std::nullopt);
  EXPECT_EQ(s.base, std::nullopt);

  // An empty object is still an object, so `base` is set with two empty lists, unlike the omitted
  // `base` above.
  auto vazia = dec<setup::InicializarIn>(inicio + R"(,"base":{}})");
  // Stops the test if `base` is unset, because the next lines read through it.
  ASSERT_TRUE(vazia.base);
  EXPECT_TRUE(vazia.base->familias.empty());
  EXPECT_TRUE(vazia.base->artigos.empty());

  // The outer array is BaseIn itself and its first position is `familias`, which holds
  // ["Bebidas"]. `artigos` is not reached and defaults to empty.
  auto uma = dec<setup::InicializarIn>(inicio + R"(,"base":[["Bebidas"]]})");
  ASSERT_TRUE(uma.base);
  EXPECT_EQ(uma.base->familias, std::vector<std::string>{"Bebidas"});
  EXPECT_TRUE(uma.base->artigos.empty());

  // The same reading as position 6 of the array form.
  auto arr = dec<setup::InicializarIn>(
      R"([["E",null,"500",null,null,null,null,null,null,null,null,null],["A","a","s"],null,null,[],null,)"
      R"({"artigos":[{"referencia":"R1","descricao":"Água"},["R2","Pão","Padaria",150]]}])");
  ASSERT_TRUE(arr.base);
  // Stops the test before the items are indexed, since reading past the end would be undefined.
  ASSERT_EQ(arr.base->artigos.size(), 2u);
  // The first item is an object with only its two required fields, so its price defaults to 0 and
  // its family stays empty.
  EXPECT_EQ(arr.base->artigos[0].preco, 0);
  EXPECT_EQ(arr.base->artigos[0].familia, std::nullopt);
  // The second item is an array of four of the seven fields: "R2", "Pão", "Padaria" and 150 fall
  // on reference, description, family and price, and `unidade` is left unset.
  EXPECT_EQ(arr.base->artigos[1].familia, "Padaria");
  EXPECT_EQ(arr.base->artigos[1].preco, 150);
  EXPECT_EQ(arr.base->artigos[1].unidade, std::nullopt);

  // Array and object elements may be mixed in one list. The rate 900 arrives as an integer and is
  // stored as 900.0; written as the text "900" it fails in Falhas.
  auto moedas = dec<setup::InicializarIn>(inicio + R"(,"moedas_pos":[["USD",900],{"codigo":"EUR","cambio":1000.5}]})");
  ASSERT_EQ(moedas.moedas_pos.size(), 2u);
  EXPECT_EQ(moedas.moedas_pos[0].cambio, 900.0);
  EXPECT_EQ(moedas.moedas_pos[1].codigo, "EUR");

  // `bancos` takes any JSON, be it a list, an object or a plain string, and must come out
  // unchanged.
  for (const char* bancos : {R"([{"banco":"BFA"}])", R"({"iban":"AO06"})", R"("BFA")"}) {
    // The first piece is made a std::string because two character pointers cannot be joined with
    // +.
    auto e = dec<empresa::EmpresaIn>(std::string(R"({"nome":"E","nif":"1","bancos":)") + bancos + "}");
    EXPECT_EQ(e.bancos, ler_json(bancos));
  }

  // `registo_id` must be present, but null is a valid value and is kept as a JSON null. Leaving
  // the field out is an error in Falhas.
  auto h = dec<auditoria::HistoricoIn>(R"({"entidade":"artigos","registo_id":null})");
  EXPECT_TRUE(h.registo_id.is_null());
  // The text "7" stays text and is not turned into a number.
  EXPECT_EQ(dec<auditoria::HistoricoIn>(R"(["artigos","7"])").registo_id, "7");
  // The field of the same name in ListarIn is optional, so null here means no filter rather than a
  // JSON null.
  EXPECT_EQ(dec<auditoria::ListarIn>(R"({"de":"a","ate":"b","registo_id":null})").registo_id, std::nullopt);
  // The number stays a number, so the comparison is with Json(12) and not with the text "12".
  EXPECT_EQ(dec<auditoria::ListarIn>(R"({"de":"a","ate":"b","registo_id":12})").registo_id, Json(12));
  EXPECT_EQ(dec<aparencia::GuardarIn>(R"({"cores":{"primaria":"#123"}})").cores, ler_json(R"({"primaria":"#123"})"));
}

}  // namespace
}  // namespace mercalo::rpc
