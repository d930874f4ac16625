#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "api/escrita_em_grupo.h"
#include "api/registo.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "core/unicode.h"

namespace mercalo::api {
namespace {

TEST(RegistoApi, ChaveNaConsultaFicaMascarada) {
  struct Caso {
    const char* alvo;
    const char* registado;
  } casos[] = {
      {"/api/v1/artigos?api_key=mc_live_0123456789abcdef&pagina=2", "/api/v1/artigos?api_key=mc_live_…&pagina=2"},
      {"/api/v1/artigos?pagina=2&API_KEY=mc_abcdefgh", "/api/v1/artigos?pagina=2&API_KEY=mc_abcde…"},
      {"/api/v1/artigos?api_key=", "/api/v1/artigos?api_key=…"},
      {"/api/v1/artigos?api_key=mc_0123456789#x", "/api/v1/artigos?api_key=mc_01234…#x"},
      {"/api/v1/artigos?minha_api_key=visivel&q=api_key=1", "/api/v1/artigos?minha_api_key=visivel&q=api_key=1"},
      {"/api/v1/artigos", "/api/v1/artigos"},
      {"?", "?"},
  };
  for (const auto& c : casos) EXPECT_EQ(alvo_sem_chave(c.alvo), c.registado) << c.alvo;

  teste::LojaDeTeste loja;
  auto id = registar_pedido_api(loja.pool(), std::nullopt, false, "::1", "GET",
                                "/api/v1/artigos?api_key=mc_0123456789abcdef", resposta_json(200, Json::object()), 1);
  ASSERT_TRUE(id);
  EXPECT_EQ(loja.pool().obter().texto("SELECT caminho FROM api_pedidos WHERE id = ?", {*id}),
            "/api/v1/artigos?api_key=mc_01234…");
}

TEST(RegistoApi, LinhaEUsoDaChave) {
  teste::LojaDeTeste loja;
  auto lig = loja.pool().obter();
  int64_t chave = lig.inserir(
      "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id) VALUES ('loja', 'mk_abc', 'x', 1)");

  auto ok = registar_pedido_api(loja.pool(), chave, true, "203.0.113.7", "GET", "/api/v1/artigos?pagina=2",
                                resposta_json(200, Json::object()), 12);
  ASSERT_TRUE(ok);
  auto linha = *lig.linha("SELECT * FROM api_pedidos WHERE id = ?", {*ok});
  EXPECT_EQ(linha["data_hora"], agora_iso());
  EXPECT_EQ(linha["chave_id"], chave);
  EXPECT_EQ(linha["ip"], "203.0.113.7");
  EXPECT_EQ(linha["metodo"], "GET");
  EXPECT_EQ(linha["caminho"], "/api/v1/artigos?pagina=2");
  EXPECT_EQ(linha["estado"], 200);
  EXPECT_EQ(linha["duracao_ms"], 12);
  EXPECT_TRUE(linha["erro"].is_null());
  auto uso = *lig.linha("SELECT ultimo_uso, ultimo_ip, pedidos FROM api_chaves WHERE id = ?", {chave});
  EXPECT_EQ(uso, (Json{{"ultimo_uso", agora_iso()}, {"ultimo_ip", "203.0.113.7"}, {"pedidos", 1}}));

  // A key named but not accepted: logged, its usage unchanged. A long hidden
  // error keeps its first 500 characters (not bytes).
  std::string longo;
  for (int i = 0; i < 600; ++i) longo += "ã";
  auto recusado = registar_pedido_api(loja.pool(), chave, false, "::1", "POST", "/api/v1/documentos",
                                      resposta_erro(401, "nao_autenticado", longo), 3);
  ASSERT_TRUE(recusado);
  EXPECT_GT(*recusado, *ok);
  auto erro = *lig.texto("SELECT erro FROM api_pedidos WHERE id = ?", {*recusado});
  EXPECT_EQ(contar_caracteres(erro), 500u);
  EXPECT_EQ(lig.inteiro("SELECT pedidos FROM api_chaves WHERE id = ?", {chave}), 1);

  // Without the table the row is not written, and nothing fails.
  lig.executar("ALTER TABLE api_pedidos RENAME TO api_pedidos_antigos");
  EXPECT_FALSE(registar_pedido_api(loja.pool(), chave, true, "127.0.0.1", "GET", "/api/v1", resposta_json(200, 1), 0));
  EXPECT_EQ(lig.inteiro("SELECT pedidos FROM api_chaves WHERE id = ?", {chave}), 2);
}

TEST(RegistoApi, LimpezaDeHoraEmHoraAos90Dias) {
  teste::LojaDeTeste loja;
  auto lig = loja.pool().obter();
  // A time of its own, so the purges of other tests do not gate this one.
  relogio::fixar_local("2031-05-10T12:00:00");
  auto ha = [](int64_t segundos) { return local_iso_de_ms((agora_unix() - segundos) * 1000); };
  const int64_t corte = kRetencaoRegistosApi;
  lig.executar("PRAGMA foreign_keys = OFF");
  auto inserir = [&](const std::string& data_hora, const std::string& idem) {
    lig.executar("INSERT INTO api_pedidos (data_hora, metodo, caminho, estado) VALUES (?, 'GET', '/', 200)",
                 {data_hora});
    lig.executar("INSERT INTO api_idempotencia (chave_id, idem, documento_id, criado_em) VALUES (1, ?, 1, ?)",
                 {idem, data_hora});
  };
  auto restam = [&] {
    return std::make_pair(*lig.inteiro("SELECT COUNT(*) FROM api_pedidos"),
                          *lig.inteiro("SELECT COUNT(*) FROM api_idempotencia"));
  };
  inserir(ha(corte), "no-corte");
  inserir(ha(corte + 1), "antes");
  inserir(ha(10), "recente");
  limpar_registos_api(loja.pool());
  EXPECT_EQ(restam(), std::make_pair(int64_t(2), int64_t(2)));
  EXPECT_EQ(lig.texto("SELECT group_concat(idem) FROM (SELECT idem FROM api_idempotencia ORDER BY idem)"),
            "no-corte,recente");

  // Within the hour nothing more is deleted; an hour after, it is.
  inserir(ha(corte + 5), "velho");
  relogio::avancar_ms(3599'000);
  limpar_registos_api(loja.pool());
  EXPECT_EQ(restam(), std::make_pair(int64_t(3), int64_t(3)));
  relogio::avancar_ms(1'000);
  limpar_registos_api(loja.pool());
  // The cut-off moved an hour too: the row that was at it goes with the old one.
  EXPECT_EQ(restam(), std::make_pair(int64_t(1), int64_t(1)));
  lig.executar("PRAGMA foreign_keys = ON");
}

// Many requests logged at once: each thread gets the id of its own row, no
// row is lost or doubled and the key counts every request exactly once.
TEST(EscritaEmGrupo, PedidosEmSimultaneoComIdsProprios) {
  teste::LojaDeTeste loja;
  const int64_t chave = loja.pool().obter().inserir(
      "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id) VALUES ('carga', 'mk_carga', 'x', 1)");
  constexpr int kFios = 12, kPorFio = 40;
  std::vector<std::vector<std::pair<std::string, std::optional<int64_t>>>> obtidos(kFios);
  std::vector<std::thread> fios;
  for (int f = 0; f < kFios; ++f)
    fios.emplace_back([&, f] {
      for (int i = 0; i < kPorFio; ++i) {
        std::string caminho = "/api/v1/artigos/" + std::to_string(f) + "-" + std::to_string(i);
        // Every third request names the key without it being accepted: no count.
        auto id = registar_pedido_api(loja.pool(), chave, i % 3 != 0, "10.0.0." + std::to_string(f), "GET", caminho,
                                      resposta_json(200, Json::object()), 1);
        obtidos[size_t(f)].emplace_back(std::move(caminho), id);
      }
    });
  for (auto& t : fios) t.join();

  auto lig = loja.pool().obter();
  std::set<int64_t> ids;
  for (const auto& do_fio : obtidos)
    for (const auto& [caminho, id] : do_fio) {
      ASSERT_TRUE(id) << caminho;
      EXPECT_TRUE(ids.insert(*id).second) << caminho;
      EXPECT_EQ(lig.texto("SELECT caminho FROM api_pedidos WHERE id = ?", {*id}), caminho);
    }
  EXPECT_EQ(lig.inteiro("SELECT COUNT(*) FROM api_pedidos"), kFios * kPorFio);
  const int64_t aceites = kFios * (kPorFio - (kPorFio + 2) / 3);
  EXPECT_EQ(lig.inteiro("SELECT pedidos FROM api_chaves WHERE id = ?", {chave}), aceites);
}

// A write that fails takes its whole group back, and says so to the caller,
// which then writes alone.
TEST(EscritaEmGrupo, FalhaDesfazOGrupo) {
  teste::LojaDeTeste loja;
  bool correu = false;
  EXPECT_FALSE(escrever_em_grupo(loja.pool(), [&](db::Executor& tx) {
    correu = true;
    tx.executar("INSERT INTO api_pedidos (data_hora, metodo, caminho, estado) VALUES ('x', 'GET', '/', 200)");
    tx.executar("INSERT INTO tabela_que_nao_existe VALUES (1)");
  }));
  EXPECT_TRUE(correu);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_pedidos"), 0);
  EXPECT_TRUE(escrever_em_grupo(loja.pool(), [](db::Executor& tx) {
    tx.executar("INSERT INTO api_pedidos (data_hora, metodo, caminho, estado) VALUES ('x', 'GET', '/', 200)");
  }));
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_pedidos"), 1);
}

// A thread that holds a write transaction would wait for its own lock in a
// group: it is told at once, without its write being run.
TEST(EscritaEmGrupo, FioComTransacaoAbertaEscreveSozinho) {
  teste::LojaDeTeste loja;
  auto tx = db::iniciar_transacao(loja.pool());
  bool correu = false;
  EXPECT_FALSE(escrever_em_grupo(loja.pool(), [&](db::Executor&) { correu = true; }));
  EXPECT_FALSE(correu);
}

}  // namespace
}  // namespace mercalo::api
