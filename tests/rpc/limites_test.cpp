// The bounds of amounts, rates and quantities declared on the argument
// records (`entre`): checked on decoding, before any work, with a sentence
// naming the field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/erro.h"
#include "core/json.h"
#include "rpc/records/avencas.h"
#include "rpc/records/caixa.h"
#include "rpc/records/catalogo.h"
#include "rpc/records/contas.h"
#include "rpc/records/cupoes.h"
#include "rpc/records/entidades.h"
#include "rpc/records/escola.h"
#include "rpc/records/fidelizacao.h"
#include "rpc/records/oficina.h"
#include "rpc/records/promocoes.h"
#include "rpc/records/rh.h"
#include "rpc/records/setup.h"
#include "rpc/records/suspensos.h"
#include "rpc/records/tesouraria.h"
#include "rpc/records/tv.h"

namespace mercalo {
namespace {

// The sentence of the refusal of T for the params, or "" when they decode.
template <class T>
std::string recusa(const char* params) {
  try {
    (void)rpc::decodificar<T>(ler_json(params));
    return "";
  } catch (const Erro& e) {
    return e.mensagem();
  }
}

struct Caso {
  std::string (*recusa)(const char*);
  const char* params;
  std::string frase;
};

const std::string kMontante = "entre \u221290\u00a0071\u00a0992\u00a0547\u00a0409,92 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz.";
const std::string kPercentagem = "entre 0 e 100 %.";
const std::string kNumero = "entre -1000000000000 e 1000000000000.";

void verificar(std::initializer_list<Caso> casos) {
  for (const auto& c : casos) EXPECT_EQ(c.recusa(c.params), c.frase) << c.params;
}

TEST(LimitesDosRegistos, NumeroNaFronteiraPassaAlemRecusado) {
  using rpc::tesouraria::MovimentoIn;
  const std::string valor = "Valor inválido em valor: " + kMontante;
  verificar({
      {&recusa<MovimentoIn>, R"({"tipo":"ENTRADA","conta_id":1,"valor":9007199254740992,"descricao":"x"})", ""},
      {&recusa<MovimentoIn>, R"({"tipo":"ENTRADA","conta_id":1,"valor":-9007199254740992,"descricao":"x"})", ""},
      {&recusa<MovimentoIn>, R"({"valor":9007199254740993})", valor},
      {&recusa<MovimentoIn>, R"({"valor":-9007199254740993})", valor},
      {&recusa<MovimentoIn>, R"({"valor":18446744073709551615})",
       "Parâmetros inválidos: invalid value: integer `18446744073709551615`, expected i64"},
      // The array form and the type errors are the decoder's as before.
      {&recusa<MovimentoIn>, R"(["ENTRADA",1,9223372036854775807,"x"])", valor},
      {&recusa<MovimentoIn>, R"({"valor":2.5})", "Parâmetros inválidos: invalid type: floating point `2.5`, expected i64"},
      // An optional amount left out or null is none.
      {&recusa<rpc::tesouraria::ContaIn>, R"({"descricao":"BAI","tipo":"BANCO","saldo_inicial":null})", ""},
      // Real numbers: the rate's ends pass, beyond them and a quantity below the unit do not.
      {&recusa<rpc::tabela::TabelaIn>, R"({"tabela":"taxas","descricao":"T","percentagem":100})", ""},
      {&recusa<rpc::tabela::TabelaIn>, R"({"percentagem":-0.01})", "Valor inválido em percentagem: entre 0 e 100 %."},
      {&recusa<rpc::oficina::LinhaIn>, R"({"quantidade":0.0001})",
       "Valor inválido em quantidade: a menor quantidade é 0,001."},
      {&recusa<rpc::oficina::LinhaIn>, R"({"quantidade":-0.0001})",
       "Valor inválido em quantidade: a menor quantidade é 0,001."},
      // Every value of a map.
      {&recusa<rpc::caixa::FecharIn>, R"({"contado_modos":{"MB":1,"TPA":9007199254740993}})",
       "Valor inválido em contado modos: " + kMontante},
  });
}

// One case per bounded field of each area beyond those with their own tests
// (treasury, till, rates, payroll, documents). Fields whose method already
// says its own sentence for a number out of range (promotion discounts, the
// loyalty settings, commissions) keep it.
TEST(LimitesDosRegistos, CadaAreaDeclaraOsSeusLimites) {
  const std::string e = "Valor inválido em ";
  const std::string m = ": " + kMontante, p = ": " + kPercentagem, n = ": " + kNumero;
  verificar({
      {&recusa<rpc::artigos::ArtigoIn>, R"({"preco1":9223372036854775807})", e + "preco1" + m},
      {&recusa<rpc::artigos::ArtigoIn>, R"({"custo":-9007199254740993})", e + "custo" + m},
      {&recusa<rpc::artigos::ArtigoIn>, R"({"pvp4":9007199254740993})", e + "pvp4" + m},
      {&recusa<rpc::artigos::ArtigoIn>, R"({"qtd_minima":1e13})", e + "qtd minima" + n},
      {&recusa<rpc::artigos::ComponenteIn>, R"({"quantidade":1e300})", e + "quantidade" + n},
      {&recusa<rpc::artigos::AssociarCodigoIn>, R"({"quantidade":-1e13})", e + "quantidade" + n},
      {&recusa<rpc::entidades::EntidadeIn>, R"({"limite_credito":9223372036854775807})", e + "limite credito" + m},
      {&recusa<rpc::entidades::EntidadeIn>, R"({"desconto":-5})", e + "desconto" + p},
      {&recusa<rpc::escola::TurmaIn>, R"({"propina":9223372036854775807})", e + "propina" + m},
      {&recusa<rpc::avencas::LinhaIn>, R"({"preco":9223372036854775807})", e + "preco" + m},
      {&recusa<rpc::avencas::LinhaIn>, R"({"quantidade":1e300})", e + "quantidade" + n},
      {&recusa<rpc::fidelizacao::AjusteIn>, R"({"pontos":9223372036854775807})", e + "pontos" + n},
      {&recusa<rpc::fidelizacao::Cfg>, R"({"minimo_resgate":9223372036854775807})", e + "minimo resgate" + n},
      {&recusa<rpc::promocoes::CupaoIn>, R"({"valor":1e300})", e + "valor" + m},
      {&recusa<rpc::promocoes::CupaoIn>, R"({"valor_minimo":9223372036854775807})", e + "valor minimo" + m},
      {&recusa<rpc::promocoes::RegraIn>, R"({"quantidade_min":1e300})", e + "quantidade min" + n},
      {&recusa<rpc::promocoes::CalcLinhaIn>, R"({"quantidade":1e300})", e + "quantidade" + n},
      {&recusa<rpc::contas::RegularizarIn>, R"({"valor":9223372036854775807})", e + "valor" + m},
      {&recusa<rpc::contas::DevolverIn>, R"({"valor":9223372036854775807})", e + "valor" + m},
      {&recusa<rpc::cupoes::ValidarIn>, R"({"total":9223372036854775807})", e + "total" + m},
      {&recusa<rpc::suspensos::GuardarIn>, R"({"total":9223372036854775807})", e + "total" + m},
      {&recusa<rpc::tv::MetasIn>, R"({"metas":{"1":9223372036854775807}})", e + "metas" + m},
      {&recusa<rpc::rh::PrestacaoIn>, R"({"liquido_mensal":9223372036854775807})", e + "liquido mensal" + m},
      {&recusa<rpc::rh::HonorarioIn>, R"({"valor_base":9223372036854775807})", e + "valor base" + m},
      {&recusa<rpc::rh::AdiantamentoIn>, R"({"valor":9223372036854775807})", e + "valor" + m},
      {&recusa<rpc::rh::EscalaoIn>, R"({"taxa":-14})", e + "taxa" + p},
      {&recusa<rpc::rh::EscalaoIn>, R"({"excesso":9223372036854775807})", e + "excesso" + m},
      {&recusa<rpc::rh::RubricaIn>, R"({"isento_irt_ate":9223372036854775807})", e + "isento irt ate" + m},
      {&recusa<rpc::rh::ConfigIn>, R"({"inss_trabalhador":300})", e + "inss trabalhador" + p},
      {&recusa<rpc::setup::ArtigoBaseIn>, R"({"preco":9223372036854775807})", e + "preco" + m},
  });
}

}  // namespace
}  // namespace mercalo
