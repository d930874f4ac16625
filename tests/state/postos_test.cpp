/*
 * Checks how a workstation is read from the database, made current in the state, and identified by
 * posto.json in a folder. Missing or malformed input mostly leads back to id 1.
 */
#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "core/erro.h"
#include "state/postos.h"

namespace mercalo {
namespace {

TEST(Postos, LerComRecursoAoPosto1) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // The options are not valid JSON; they are read as null and the rest of the row is kept.
  c.executar("INSERT INTO postos (id, descricao, armazem_id, serie_prefixo, opcoes) VALUES (2, 'Caixa 2', 1, 'B', 'x{')");
  Posto p1 = ler_posto(base.pool(), 99);
  EXPECT_EQ(p1.id, 1);
  EXPECT_EQ(p1.descricao, "Posto#1");
  EXPECT_EQ(p1.opcoes["formato"], "ticket");
  Posto p2 = ler_posto(base.pool(), 2);
  EXPECT_EQ(p2.serie_prefixo, "B");
  EXPECT_TRUE(p2.opcoes.is_null());
  EXPECT_EQ(json_compacto(posto_para_json(p2)),
            R"({"armazem_id":1,"descricao":"Caixa 2","id":2,"opcoes":null,"serie_prefixo":"B"})");
  // Without row 1 the fallback has nothing to return, so the read throws.
  c.executar("DELETE FROM postos WHERE id = 1");
  EXPECT_THROW(ler_posto(base.pool(), 99), Erro);
}

TEST(Postos, CarregarSoMudaAJanelaForaDeChamadaRemota) {
  teste::BaseDeTeste base;
  base.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2')");
  EstadoApp estado(base.pool());
  ContextoChamada ctx;
  {
    ComContexto com(ctx);
    // The row is still read and returned, but the window keeps its own id 1.
    EXPECT_EQ(carregar_posto(estado, 2).id, 2);
  }
  EXPECT_EQ(estado.posto().id, 1);
  carregar_posto(estado, 2);
  EXPECT_EQ(estado.posto().id, 2);
}

TEST(Postos, IdDoFicheiro) {
  teste::PastaTemporaria pasta;
  // The folder holds no posto.json yet.
  EXPECT_EQ(posto_id_do_ficheiro(pasta.caminho()), 1);
  // Only a JSON integer that fits int64_t is accepted, so "2" as text and 2.5 give 1. The last
  // number is 2^64 - 1, which a plain conversion would turn into -1.
  struct Caso {
    const char* conteudo;
    int64_t id;
  } casos[] = {{R"({"posto_id":7})", 7},   {R"({"posto_id":"2"})", 1}, {R"({"posto_id":2.5})", 1},
               {"[2]", 1},                   {"nao json", 1},            {R"({"outro":3})", 1},
               {R"({"posto_id":18446744073709551615})", 1}};
  for (const auto& c : casos) {
    teste::escrever_ficheiro(pasta / "posto.json", c.conteudo);
    EXPECT_EQ(posto_id_do_ficheiro(pasta.caminho()), c.id) << c.conteudo;
  }
}

}  // namespace
}  // namespace mercalo
