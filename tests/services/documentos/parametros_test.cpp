/*
 * Drives the parametros.* calls against a test shop and checks both what they answer and what they
 * leave in the tables. Saves go in through loja.chamar, refusals come back as sentences through
 * loja.erro, and rows are then read by direct SQL, so a wrong save cannot hide behind a matching
 * read. The saving tests run the refusals first, check that the row has not moved, and then make
 * accepted saves. The fixture signs in as administrator; the permission test replaces that session
 * with a narrower one.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "db/config.h"

namespace mercalo {
namespace {

class Parametros : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // Dereferences the row without checking it, so the code must exist. The columns come back as
  // JSON keys, and an object comparison does not depend on the order in which the expected keys
  // are written.
  Json tipo(const char* codigo) {
    return *loja.pool().obter().linha(
        "SELECT descricao, vias, validade_dias, repetir_linhas, prefixo_extenso, texto_rodape, formato, classe "
        "FROM tipos_documento WHERE codigo = ?",
        {codigo});
  }
  Json modo(const char* codigo) {
    return *loja.pool().obter().linha("SELECT ativo, conta_id FROM modos_pagamento WHERE codigo = ?", {codigo});
  }
};

TEST_F(Parametros, ObterNumaBaseNova) {
  Json r = loja.chamar("parametros.obter");
  std::string tipos, modos;
  for (const auto& t : r["tipos"]) tipos += t["codigo"].get<std::string>() + " ";
  for (const auto& m : r["modos"]) modos += m["codigo"].get<std::string>() + " ";
  EXPECT_EQ(tipos, "FT FR PP NC ND NE OR GT RC RA AF FC VFR VNC VND VNE VOR VGT VRC ES SS TS CI IN ");
  // CS is not in this list, although parametros.modoGuardar knows the code and refuses it with a
  // sentence of its own.
  EXPECT_EQ(modos, "NU MB TB CC CH OU ");
  EXPECT_EQ(r["opcoes"], Json::parse(R"({"assinaturas":false,"mostrar_bancos":true,"mostrar_operador":true,)"
                                     R"("precos_com_iva":false,"valor_extenso":false})"));
  EXPECT_EQ(r["contas"], Json::parse(R"([{"descricao":"Banco","id":2,"tipo":"BANCO"},)"
                                     R"({"descricao":"Caixa Principal","id":1,"tipo":"CAIXA"}])"));
  // Every column of a type; a mode with its account's name.
  EXPECT_EQ(r["tipos"][0],
            Json::parse(R"({"assinado":1,"ativo":1,"classe":"VENDA","codigo":"FT","conta_corrente":1,)"
                        R"("credito":0,"descricao":"Factura","entidade":"C","externo":0,"formato":"A4",)"
                        R"("grupo":"VENDAS","ordem":1,"pago_no_acto":0,"prefixo_extenso":null,)"
                        R"("repetir_linhas":1,"stock":-1,"texto_rodape":null,"validade_dias":0,"vias":2})"));
  // The raw string takes the delimiter j because "Multicaixa (TPA)" holds a closing parenthesis
  // followed by a quote, which would end a plain R literal.
  EXPECT_EQ(r["modos"][1], Json::parse(R"({"ativo":1,"codigo":"MB","conta":"Banco","conta_id":2,)"
                                       R"j("descricao":"Multicaixa (TPA)","ordem":2})j"));
  // A mode whose account is gone shows a null name.
  loja.pool().obter().executar("UPDATE modos_pagamento SET conta_id = 99 WHERE codigo = 'OU'");
  EXPECT_TRUE(loja.chamar("parametros.obter")["modos"][5]["conta"].is_null());
}

TEST_F(Parametros, ObterEGuardarPedemParametrizacao) {
  loja.entrar_com({"sistema.series"});
  for (const char* metodo :
       {"parametros.obter", "parametros.tipoGuardar", "parametros.modoGuardar", "parametros.opcoesGuardar"}) {
    Json params = std::string(metodo) == "parametros.tipoGuardar"
                      ? Json{{"codigo", "FT"}, {"descricao", "F"}, {"vias", 1}}
                  : std::string(metodo) == "parametros.modoGuardar" ? Json{{"codigo", "MB"}, {"conta_id", 1}}
                                                                    : Json(nullptr);
    EXPECT_EQ(loja.erro(metodo, params), "Sem permissão para esta operação.") << metodo;
  }
}

// Refusals must write nothing; accepted saves replace the whole record. The audit count of 2 at
// the end matches the two accepted saves, so the refused ones leave no row there.
TEST_F(Parametros, TipoGuardar) {
  const Json base = {{"codigo", "PP"}, {"descricao", "Proforma"}, {"vias", 2}};
  // Works on a copy of base: update() replaces the keys already there and adds the others, but
  // cannot take one out. The case without vias is therefore written in full.
  auto com = [&](Json extra) {
    Json p = base;
    p.update(extra);
    return p;
  };
  // The numbers sit just outside the limits: 0 and 5 for 1 to 4 copies, -1 and 3651 for 0 to 3650
  // days. Codes and formats are matched exactly, so "pp", "a4" and " A5" fail, while the
  // description is trimmed before the check for empty.
  struct Caso {
    Json params;
    const char* erro;
  } recusas[] = {
      {com({{"descricao", "   "}}), "A descrição do documento é obrigatória."},
      {com({{"vias", 0}}), "O número de vias tem de estar entre 1 e 4."},
      {com({{"vias", 5}}), "O número de vias tem de estar entre 1 e 4."},
      {com({{"validade_dias", -1}}), "A validade tem de estar entre 0 e 3650 dias."},
      {com({{"validade_dias", 3651}}), "A validade tem de estar entre 0 e 3650 dias."},
      {com({{"formato", "a4"}}), "Formato inválido (A4 ou A5)."},
      {com({{"formato", "A3"}}), "Formato inválido (A4 ou A5)."},
      {com({{"formato", " A5"}}), "Formato inválido (A4 ou A5)."},
      {com({{"codigo", "XX"}}), "Registo não encontrado."},
      {com({{"codigo", "pp"}}), "Registo não encontrado."},
      {{{"codigo", "PP"}, {"descricao", "P"}}, "Parâmetros inválidos: missing field `vias`"},
  };
  Json antes = tipo("PP");
  for (const auto& c : recusas) EXPECT_EQ(loja.erro("parametros.tipoGuardar", c.params), c.erro) << c.params;
  EXPECT_EQ(tipo("PP"), antes);

  // The upper limits are accepted (4 and 3650). Texts are trimmed, and a prefix of spaces alone
  // becomes NULL.
  EXPECT_TRUE(loja.chamar("parametros.tipoGuardar", com({{"descricao", "  Factura Pró-forma "},
                                                         {"vias", 4},
                                                         {"validade_dias", 3650},
                                                         {"repetir_linhas", false},
                                                         {"prefixo_extenso", "   "},
                                                         {"texto_rodape", " Válida 30 dias "},
                                                         {"formato", "A5"}}))
                  .is_null());
  EXPECT_EQ(tipo("PP"), Json::parse(R"({"classe":"PROFORMA","descricao":"Factura Pró-forma","formato":"A5",)"
                                    R"("prefixo_extenso":null,"repetir_linhas":0,"texto_rodape":"Válida 30 dias",)"
                                    R"("validade_dias":3650,"vias":4})"));
  // Left out: the defaults of the record, NULL texts.
  loja.chamar("parametros.tipoGuardar", com({{"vias", 1}}));
  // The save replaces rather than merges: A5, 3650 and the footer of the previous call are gone. A
  // caller that changes one field has to send the others too.
  EXPECT_EQ(tipo("PP"), Json::parse(R"({"classe":"PROFORMA","descricao":"Proforma","formato":"A4",)"
                                    R"("prefixo_extenso":null,"repetir_linhas":1,"texto_rodape":null,)"
                                    R"("validade_dias":0,"vias":1})"));
  // The frame keeps the change in the audit log.
  EXPECT_EQ(loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM auditoria WHERE entidade = 'tipos_documento' AND registo_id = 'PP'"),
            2);
}

TEST_F(Parametros, ModoGuardar) {
  // Account 3 exists but is inactive and 99 does not exist; both must give the same refusal.
  loja.pool().obter().executar("INSERT INTO contas (id, descricao, tipo, ativo) VALUES (3, 'Velha', 'BANCO', 0)");
  // The cases fix the order of the checks. CS with account 99 gets the CS sentence, so that rule
  // comes before the account; NU with inactive account 3 and ativo false gets the account
  // sentence, so the account comes before the rule on cash.
  struct Caso {
    Json params;
    const char* erro;
  } recusas[] = {
      {{{"codigo", "NU"}, {"conta_id", 1}, {"ativo", false}}, "O numerário não pode ser desactivado."},
      {{{"codigo", "NU"}, {"conta_id", 2}, {"ativo", false}}, "O numerário não pode ser desactivado."},
      {{{"codigo", "CS"}, {"conta_id", 1}}, "A compensação de saldo não movimenta dinheiro."},
      {{{"codigo", "CS"}, {"conta_id", 99}, {"ativo", false}}, "A compensação de saldo não movimenta dinheiro."},
      {{{"codigo", "MB"}, {"conta_id", 3}}, "Conta inválida."},
      {{{"codigo", "MB"}, {"conta_id", 99}}, "Conta inválida."},
      {{{"codigo", "NU"}, {"conta_id", 3}, {"ativo", false}}, "Conta inválida."},
      {{{"codigo", "ZZ"}, {"conta_id", 1}}, "Registo não encontrado."},
      {{{"codigo", "MB"}}, "Parâmetros inválidos: missing field `conta_id`"},
  };
  for (const auto& c : recusas) EXPECT_EQ(loja.erro("parametros.modoGuardar", c.params), c.erro) << c.params;
  EXPECT_EQ(modo("NU"), Json::parse(R"({"ativo":1,"conta_id":1})"));

  EXPECT_TRUE(loja.chamar("parametros.modoGuardar", {{"codigo", "NU"}, {"ativo", true}, {"conta_id", 2}}).is_null());
  EXPECT_EQ(modo("NU"), Json::parse(R"({"ativo":1,"conta_id":2})"));
  loja.chamar("parametros.modoGuardar", {{"codigo", "CH"}, {"conta_id", 1}, {"ativo", false}});
  EXPECT_EQ(modo("CH"), Json::parse(R"({"ativo":0,"conta_id":1})"));
  loja.chamar("parametros.modoGuardar", {{"codigo", "CH"}, {"conta_id", 2}});  // ativo left out: true
  EXPECT_EQ(modo("CH"), Json::parse(R"({"ativo":1,"conta_id":2})"));
}

TEST_F(Parametros, OpcoesGuardarSoBooleanos) {
  auto opcoes = [&] { return loja.chamar("parametros.obter")["opcoes"]; };
  // The number 1 and the text "true" are not taken as yes, and an unknown key is ignored without
  // an error.
  loja.chamar("parametros.opcoesGuardar",
              {{"mostrar_bancos", false}, {"valor_extenso", 1}, {"assinaturas", "true"}, {"outra", true}});
  auto c = loja.pool().obter();
  EXPECT_EQ(db::ler_config(c, "doc.mostrar_bancos"), "0");
  EXPECT_EQ(db::ler_config(c, "doc.valor_extenso"), "0");
  EXPECT_EQ(db::ler_config(c, "doc.assinaturas"), "0");
  // Stored under the prefix vendas., not doc. A missing row is std::nullopt here, yet
  // parametros.obter reports it as false.
  EXPECT_EQ(db::ler_config(c, "vendas.precos_com_iva"), std::nullopt);
  EXPECT_EQ(db::ler_config(c, "outra"), std::nullopt);

  // null does not switch mostrar_operador off: the "1" it had stays.
  loja.chamar("parametros.opcoesGuardar", {{"precos_com_iva", true}, {"mostrar_operador", nullptr}});
  EXPECT_EQ(db::ler_config(c, "vendas.precos_com_iva"), "1");
  EXPECT_EQ(db::ler_config(c, "doc.mostrar_operador"), "1");
  for (const Json& nada : {Json(nullptr), Json::array({true}), Json(true)})
    EXPECT_TRUE(loja.chamar("parametros.opcoesGuardar", nada).is_null());
  EXPECT_EQ(opcoes(), Json::parse(R"({"assinaturas":false,"mostrar_bancos":false,"mostrar_operador":true,)"
                                  R"("precos_com_iva":true,"valor_extenso":false})"));

  // Only the one-character text "1" reads as yes.
  for (const char* valor : {"true", " 1", "1 ", "01", "0", ""}) {
    db::gravar_config(c, "doc.assinaturas", valor);
    EXPECT_FALSE(opcoes()["assinaturas"].get<bool>()) << valor;
  }
  // With no row the option reads false, so the true seen on a new base comes from a stored value
  // and not from the reader.
  c.executar("DELETE FROM config WHERE chave = 'doc.mostrar_bancos'");
  EXPECT_FALSE(opcoes()["mostrar_bancos"].get<bool>());
}

}  // namespace
}  // namespace mercalo
