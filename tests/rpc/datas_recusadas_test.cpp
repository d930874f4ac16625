// A date field that takes a text from outside refuses one that is not a real
// "AAAA-MM-DD" date, naming the field, and stores nothing; blank still means
// no date.
#include <gtest/gtest.h>

#include <string>

#include "apoio/loja_de_teste.h"
#include "core/json.h"

namespace mercalo {
namespace {

struct Metodo {
  const char* nome;
  const char* campo;
  const char* no_texto;  // the field as the message names it
  const char* tabela;
  Json params;
};

TEST(DatasRecusadas, DataQueNaoEDataRecusadaSemGravar) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const Json regra = {{"descricao", "Natal"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 2}, {"desconto_pct", 10}};
  const Json cupao = {{"codigo", "NATAL10"}, {"tipo", "PCT"}, {"valor", 10}};
  const Metodo metodos[] = {
      {"promocoes.regraGuardar", "data_inicio", "data inicio", "promocao_regras", regra},
      {"promocoes.regraGuardar", "data_fim", "data fim", "promocao_regras", regra},
      {"promocoes.cupaoGuardar", "data_inicio", "data inicio", "cupoes", cupao},
      {"promocoes.cupaoGuardar", "data_fim", "data fim", "cupoes", cupao},
      {"documentos.emitir", "data_vencimento", "data vencimento", "documentos", {{"tipo", "FT"}}},
  };
  const char* const ruins[] = {"01/12/2026", "2026-02-30", "2026-13-01", "2026-12-1", "2026-12-01T10:00", "amanhã"};
  auto contar = [&](const char* tabela) {
    return loja.pool().obter().inteiro(std::string("SELECT COUNT(*) FROM ") + tabela).value_or(-1);
  };
  for (const auto& m : metodos) {
    const int64_t antes = contar(m.tabela);
    for (const char* data : ruins) {
      Json p = m.params;
      p[m.campo] = data;
      EXPECT_EQ(loja.erro(m.nome, p), std::string("Data inválida em ") + m.no_texto + ": «" + data + "» (AAAA-MM-DD).")
          << m.nome << " " << m.campo << " " << data;
    }
    EXPECT_EQ(contar(m.tabela), antes) << m.nome << " " << m.campo;
  }
}

TEST(DatasRecusadas, DataValidaOuEmBrancoGrava) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const Json regra = {{"descricao", "Natal"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 2}, {"desconto_pct", 10}};
  const int64_t id = loja.chamar("promocoes.regraGuardar", [&] {
    Json p = regra;
    p["data_inicio"] = " 2028-02-29 ";
    p["data_fim"] = "  ";
    return p;
  }())["id"];
  const Json r = loja.chamar("promocoes.listar")["regras"][0];
  EXPECT_EQ((Json{r["id"], r["data_inicio"], r["data_fim"]}), (Json{id, "2028-02-29", nullptr}));
}

}  // namespace
}  // namespace mercalo
