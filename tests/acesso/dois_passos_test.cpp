/*
 * Checks two-step codes against a test shop in which SetUp creates the user ana and turns two-step
 * on for her. Most tests hand a code and a user row to verificar and then look at what the check
 * left in the database. An accepted TOTP code moves totp_ultimo forward; an accepted recovery code
 * leaves the totp_recuperacao list and adds an audit row. Because the row is an argument, a test
 * can pass a stale one and show that a code used since then is still refused.
 */
#include "acesso/dois_passos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "acesso/entrada.h"
#include "acesso/totp.h"
#include "acesso/verificacoes_entrada.h"
#include "apoio/dois_passos_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "segredos/segredos.h"

namespace mercalo {
namespace {

using acesso::ResultadoCodigo;

class DoisPassos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  teste::DoisPassosDeTeste dp;
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana"));
    dp = teste::ligar_dois_passos(loja.pool(), ana);
  }
  Json linha() { return acesso::linha_utilizador(loja.estado(), ana); }
  ResultadoCodigo verificar(const std::string& codigo, const Json& u) {
    return acesso::verificar_codigo_dois_passos(loja.estado(), u, codigo, "Entrada");
  }
  ResultadoCodigo verificar(const std::string& codigo) { return verificar(codigo, linha()); }
  // Rows come in id order, so front() is the oldest DOIS_PASSOS entry and back() the newest.
  std::vector<std::string> detalhes() {
    std::vector<std::string> r;
    auto st = loja.pool().obter().consultar("SELECT detalhe FROM auditoria WHERE acao = 'DOIS_PASSOS' ORDER BY id");
    while (st.passo()) r.push_back(st.texto(0));
    return r;
  }
};

TEST_F(DoisPassos, ResumoDoCodigoDeRecuperacao) {
  // The digest is taken over a fixed prefix plus the code in lower case without separators, so
  // "ABCD-2345" and " ab cd-23 45 " both hash as "abcd2345".
  const std::string esperado = para_hex(sha256("pelvoni-resgate-cod:abcd2345"));
  for (const char* forma : {"abcd-2345", "ABCD-2345", "abcd2345", " ab cd-23 45 ", "Ab\tcd_23.45"})
    EXPECT_EQ(acesso::resumo_codigo_recuperacao(forma), esperado) << forma;
  auto codigos = acesso::gerar_codigos_recuperacao();
  ASSERT_EQ(codigos.size(), 8u);
  for (const auto& c : codigos)
    EXPECT_TRUE(std::regex_match(c, std::regex("[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}"))) << c;
}

TEST_F(DoisPassos, CodigoDeRecuperacaoServeUmaVez) {
  const std::string c = dp.codigos[2];
  std::string maiusculas = c;
  for (auto& ch : maiusculas) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  struct Caso {
    std::string codigo;
    ResultadoCodigo r;
  } casos[] = {
      {maiusculas, ResultadoCodigo::Aceite},
      {c, ResultadoCodigo::Recusado},  // already used
      {" " + dp.codigos[0].substr(0, 2) + " " + dp.codigos[0].substr(2, 2) + dp.codigos[0].substr(5) + " ",
       ResultadoCodigo::Aceite},
      {dp.codigos[1].substr(0, 4) + dp.codigos[1].substr(5), ResultadoCodigo::Aceite},
      {"zzzz-zzzz", ResultadoCodigo::Recusado},
      {"   ", ResultadoCodigo::Recusado},
  };
  // The order of the rows matters: the code at index 2 is used in upper case first, so its
  // lower-case form must then be refused.
  for (const auto& k : casos) EXPECT_EQ(verificar(k.codigo), k.r) << k.codigo;
  auto restantes = acesso::ler_resumos(linha()["totp_recuperacao"]);
  EXPECT_EQ(restantes.size(), 5u);
  // The others stay in their order.
  auto todos = acesso::resumir_codigos_recuperacao(dp.codigos);
  // Codes 2, 0 and 1 are gone by now, so the list must be exactly the digests from index 3 on.
  EXPECT_EQ(restantes, std::vector<std::string>(todos.begin() + 3, todos.end()));
  for (size_t i = 3; i < 8; ++i) EXPECT_EQ(verificar(dp.codigos[i]), ResultadoCodigo::Aceite);
  EXPECT_EQ(linha()["totp_recuperacao"], "[]");
  // Eight accepted codes give eight rows; the three refused tries in the table wrote none.
  EXPECT_EQ(detalhes().size(), 8u);
  EXPECT_EQ(detalhes().front(), "Entrada com um código de recuperação (restam 7)");
  EXPECT_EQ(detalhes().back(), "Entrada com um código de recuperação (restam 0)");
  // Two-step stays on; TOTP codes still work.
  EXPECT_EQ(verificar(teste::codigo_agora(dp.segredo)), ResultadoCodigo::Aceite);
}

TEST_F(DoisPassos, CodigoDeRecuperacaoComSeisDigitos) {
  // This code holds exactly six digits, 234567, so a check that kept just the digits would take it
  // for a TOTP code.
  loja.pool().obter().executar("UPDATE utilizadores SET totp_recuperacao = ? WHERE id = ?",
                               {json_compacto(Json::array({acesso::resumo_codigo_recuperacao("2345-67ab")})), ana});
  EXPECT_EQ(verificar("2345-67ab"), ResultadoCodigo::Aceite);
  // Still null, so the code was taken as a recovery code and no TOTP step was recorded.
  EXPECT_EQ(linha()["totp_ultimo"], nullptr);
}

TEST_F(DoisPassos, PassoAceiteNaoVoltaAServir) {
  const int64_t n = acesso::passo_totp();
  EXPECT_EQ(verificar(teste::codigo_agora(dp.segredo, 1)), ResultadoCodigo::Aceite);
  EXPECT_EQ(linha()["totp_ultimo"], n + 1);
  // Step n was never used itself, but it lies below the stored n + 1 and is refused.
  EXPECT_EQ(verificar(teste::codigo_agora(dp.segredo, 0)), ResultadoCodigo::Recusado);
  EXPECT_EQ(verificar(teste::codigo_agora(dp.segredo, 1)), ResultadoCodigo::Recusado);
  EXPECT_TRUE(detalhes().empty());  // no audit row for a TOTP code
}

// Two checks that read the row before either wrote: the second must lose,
// for a TOTP step as for a recovery code.
TEST_F(DoisPassos, LinhaLidaAntesDaOutraVerificacaoNaoAceitaDuasVezes) {
  // Kept from before both checks: it still shows the code as unused, so a refusal has to come from
  // what the database holds by then.
  Json antiga = linha();
  const std::string codigo = teste::codigo_agora(dp.segredo);
  EXPECT_EQ(verificar(codigo, antiga), ResultadoCodigo::Aceite);
  EXPECT_EQ(verificar(codigo, antiga), ResultadoCodigo::Recusado);

  EXPECT_EQ(verificar(dp.codigos[0], antiga), ResultadoCodigo::Aceite);
  EXPECT_EQ(verificar(dp.codigos[0], antiga), ResultadoCodigo::Recusado);
  // Another code still goes through on the stale row: the list is read again.
  EXPECT_EQ(verificar(dp.codigos[1], antiga), ResultadoCodigo::Aceite);
  EXPECT_EQ(acesso::ler_resumos(linha()["totp_recuperacao"]).size(), 6u);
}

TEST_F(DoisPassos, VerificacoesSimultaneasAceitamUmaVez) {
  for (const std::string& codigo : {teste::codigo_agora(dp.segredo), dp.codigos[4]}) {
    // Read once before the threads start, so all eight work from the same row and only the
    // database can decide between them.
    Json u = linha();
    std::atomic<int> aceites = 0;
    std::vector<std::thread> fios;
    for (int i = 0; i < 8; ++i)
      fios.emplace_back([&] {
        if (verificar(codigo, u) == ResultadoCodigo::Aceite) ++aceites;
      });
    // The threads hold references to codigo, u and aceites, so they must end before this loop body
    // does.
    for (auto& f : fios) f.join();
    EXPECT_EQ(aceites, 1) << codigo;
  }
}

TEST_F(DoisPassos, LeituraDoSegredo) {
  const std::string bytes = *acesso::base32_descodificar(dp.segredo);
  std::string solto;
  for (size_t i = 0; i < dp.segredo.size(); ++i) {
    solto.push_back(char(std::tolower(static_cast<unsigned char>(dp.segredo[i]))));
    if (i % 4 == 3) solto += ' ';
  }
  // An empty erro means the read must not throw; bytes is then the result, with nullopt for a user
  // who has no secret stored.
  struct Caso {
    Json guardado;
    std::optional<std::string> bytes;
    std::string erro;
  } casos[] = {
      {nullptr, std::nullopt, ""},
      {"", std::nullopt, ""},
      {segredos::cifrar_valor(dp.segredo), bytes, ""},
      {dp.segredo, bytes, ""},  // a value stored in plain
      {solto + "====", bytes, ""},
      {"mcs1:!!!", std::nullopt,
       "A verificação em dois passos desta conta não abre neste computador (valor cifrado ilegível). Peça ao "
       "administrador para a repor."},
      {segredos::cifrar_valor("ABC1"), std::nullopt, "Segredo de dois passos inválido."},
  };
  for (const auto& c : casos) {
    Json u = {{"id", ana}, {"totp_segredo", c.guardado}};
    try {
      EXPECT_EQ(acesso::ler_segredo_totp(u), c.bytes) << c.guardado;
      EXPECT_EQ(c.erro, "") << c.guardado;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.erro) << c.guardado;
    }
  }
}

TEST_F(DoisPassos, PassoDaEntrada) {
  using acesso::PassoEntrada;
  auto passo = [&](const Json& u, std::optional<std::string> codigo) {
    return acesso::verificar_dois_passos_entrada(loja.estado(), u, codigo);
  };
  // An absent or blank code asks for one instead of counting as a wrong code.
  EXPECT_EQ(passo(linha(), std::nullopt), PassoEntrada::PedirCodigo);
  EXPECT_EQ(passo(linha(), " \t"), PassoEntrada::PedirCodigo);
  EXPECT_EQ(passo(linha(), "000000"), PassoEntrada::CodigoErrado);
  EXPECT_EQ(passo(linha(), " " + teste::codigo_agora(dp.segredo) + " "), PassoEntrada::Seguir);
  EXPECT_EQ(passo(linha(), dp.codigos[0]), PassoEntrada::Seguir);
  int64_t rui = loja.criar_utilizador(teste::NovoUtilizador("rui"));
  // An empty secret means two-step is off, so even "qualquer" lets the entry go on.
  loja.pool().obter().executar("UPDATE utilizadores SET totp_segredo = '' WHERE id = ?", {rui});
  EXPECT_EQ(passo(acesso::linha_utilizador(loja.estado(), rui), "qualquer"), PassoEntrada::Seguir);
}

}  // namespace
}  // namespace mercalo
