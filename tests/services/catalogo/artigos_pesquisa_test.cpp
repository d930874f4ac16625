// The article text search through the trigram index gives exactly what one
// pass over the table gives: the same rows, in the same order, for awkward
// texts (accents and case, the user's own % and _, quotes, codes, numbers),
// for every page size, and after the articles change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "apoio/base_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "auditoria/abertura.h"
#include "core/relogio.h"
#include "db/migracoes.h"
#include "db/pool.h"
#include "services/catalogo/artigos.h"

namespace mercalo {
namespace {

// Odd articles by hand, then 240 plain ones: their descriptions repeat in
// fours (ties across page boundaries), ids not in the order of insertion,
// some with branch data, some inactive, two families.
constexpr const char* kCatalogoPesquisa = R"sql(
  INSERT INTO familias (id, descricao) VALUES (2, 'Bebidas');
  INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, familia_id, ativo, atributos)
  VALUES
    (901, 'ACU-1', NULL, 'Açúcar branco 1kg', 1, 100, 1, 1, NULL),
    (17, 'ACU-2', NULL, 'AÇÚCAR MASCAVADO', 1, 100, 1, 1, NULL),
    (555, 'ACU-3', NULL, 'açúcar em cubos', 1, 100, 1, 1, NULL),
    (3, 'AGU-15', '5601234567890', 'Água mineral 1,5L', 1, 100, 2, 1, NULL),
    (4, 'AGU-G', NULL, 'ÁGUA com gás', 1, 100, 2, 1, NULL),
    (5, 'D50%', NULL, 'Desconto 50% natal', 1, 100, 1, 1, NULL),
    (6, 'CAB_USB', NULL, 'Cabo_USB tipo-C', 1, 100, 1, 1, NULL),
    (7, 'CAB-2', NULL, 'Cabo USB longo', 1, 100, 1, 1, NULL),
    (8, 'CAN"1', NULL, 'Caneta "Bic" azul', 1, 100, 1, 1, NULL),
    (9, 'LT1', NULL, 'Leite UHT', 1, 100, 2, 0, NULL),
    (10, 'LT2', NULL, 'leite magro', 1, 100, 2, 1, NULL),
    (11, 'CAM', NULL, 'Camisa', 1, 100, 1, 1, '{"cor":"Azul","tamanho":42,"sub":{"cor":"Verde"}}'),
    (12, 'ESC', NULL, 'Chávena', 1, 100, 1, 1, '{"cor":"Caf\u00e9","marca":"a\"b"}'),
    (13, 'ECR-100', NULL, 'Ecrã 100% nítido', 1, 100, 1, 1, NULL),
    (14, 'ABC-123-XYZ', '7891000100103', 'Peça de motor', 1, 100, 1, 1, NULL),
    (15, 'STR-1', NULL, 'Straße', 1, 100, 1, 1, NULL),
    (16, 'STR-2', NULL, 'STRASSE', 1, 100, 1, 1, NULL),
    (18, 'KEL', NULL, 'Escala ' || char(8490) || 'elvin', 1, 100, 1, 1, NULL),
    (19, 'NL', NULL, 'Duas' || char(10) || 'linhas', 1, 100, 1, 1, NULL),
    (20, 'LST', NULL, 'Lista', 1, 100, 1, 1, '["Vermelho", 7]');
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240)
  INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, familia_id, ativo, atributos)
  SELECT 1000 + (i * 7919) % 240, 'GEN-' || i, '560' || printf('%010d', i), 'Artigo genérico ' || (i % 60), 1, 100,
         1 + i % 2, i % 7 <> 0, CASE WHEN i % 5 = 0 THEN '{"cor":"Cor' || (i % 9) || '"}' END
  FROM n;
  INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1)
  VALUES (300, 'PM6-3', 'Parafuso M6', 1, 100), (200, 'PM6-1', 'Parafuso M6', 1, 100),
         (250, 'PM6-2', 'Parafuso M6', 1, 100), (100, 'PM6-4', 'Parafuso M6', 1, 100),
         (400, 'PM6-5', 'Parafuso M6', 1, 100), (150, 'PM6-6', 'Parafuso M6', 1, 100);
)sql";

const std::vector<std::string> kTextosPesquisa = {
    "açúcar", "AÇÚCAR", "acucar", "çúc", "ÁGUA", "agua", "gás", "50%", "%", "_", "50_", "cabo_usb", "cabo usb",
    "CAB_", "b_u", "\"bic\"", "\"", "can\"1", "café", "caf", "a\"b", "azul", "verde", "42", "vermelho", "abc-123",
    "123-xyz", "7891000", "560", "00000000", "gen", "GENÉRICO", "rtigo%co 5", "art%gen%2", "cor3", "parafuso", "m6",
    "PM6-", "leite", "  LEITE  ", "\u00a0leite\u3000", "x", "é", "a", "zz", "ecrã 1", "100%", "straße", "STRASSE",
    "ss", "kelvin", "s\nli", "duas%linhas", "inexistente", "1,5"};

struct FiltroPesquisa {
  const char* nome;
  Json params;
};

class ArtigosPesquisa : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;

  void SetUp() override {
    relogio::fixar_local("2025-03-07T10:15:00");
    loja.entrar_como_admin();
    loja.pool().obter().executar_script(kCatalogoPesquisa);
  }

  // Every text under every filter: the call's answer against one pass over
  // the table. Gives how many of them found something.
  int comparar(const std::vector<std::string>& textos) {
    const FiltroPesquisa filtros[] = {
        {"por omissão", Json::object()},
        {"limite 3", {{"limite", 3}}},
        {"limite 1", {{"limite", 1}}},
        {"limite 0", {{"limite", 0}}},
        {"sem limite", {{"limite", -1}}},
        {"inativos, limite 3", {{"inativos", true}, {"limite", 3}}},
        {"família, limite 2", {{"familia_id", 2}, {"limite", 2}}},
    };
    int com_resultado = 0;
    for (const auto& texto : textos) {
      for (const auto& f : filtros) {
        Json params = f.params;
        params["q"] = texto;
        const Json pelo_indice = loja.chamar("artigos.listar", params);
        rpc::artigos::ArtigosFiltro filtro;
        filtro.q = texto;
        if (params.contains("limite")) filtro.limite = params["limite"].get<int64_t>();
        if (params.contains("inativos")) filtro.inativos = params["inativos"].get<bool>();
        if (params.contains("familia_id")) filtro.familia_id = params["familia_id"].get<int64_t>();
        const Json numa_passagem = ler_json(servicos::listar_artigos(loja.estado(), filtro, false).texto);
        EXPECT_EQ(referencias(pelo_indice), referencias(numa_passagem)) << "«" << texto << "», " << f.nome;
        EXPECT_EQ(pelo_indice, numa_passagem) << "«" << texto << "», " << f.nome;
        com_resultado += !pelo_indice.empty();
      }
    }
    return com_resultado;
  }

  std::vector<std::string> pesquisar(const std::string& q, Json params = Json::object()) {
    params["q"] = q;
    return referencias(loja.chamar("artigos.listar", params));
  }

  static std::vector<std::string> referencias(const Json& lista) {
    std::vector<std::string> r;
    for (const auto& l : lista) r.push_back(l["referencia"]);
    return r;
  }

  // Every article has exactly its current text in the index.
  void esperar_indice_em_dia() {
    auto c = loja.pool().obter();
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigos a JOIN artigos_pesquisa p ON p.rowid = a.id "
                        "JOIN vw_artigos_texto v ON v.id = a.id WHERE p.texto = v.texto"),
              c.inteiro("SELECT COUNT(*) FROM artigos"));
  }
};

TEST_F(ArtigosPesquisa, IndiceDaOsMesmosArtigosQueUmaPassagem) {
  esperar_indice_em_dia();
  EXPECT_GT(comparar(kTextosPesquisa), 200);

  // What the search means, through the index: LIKE folds ASCII letters
  // only, and the user's % and _ are wildcards.
  struct Caso {
    std::string q;
    std::vector<std::string> refs;
  } casos[] = {
      {"açúcar", {"ACU-1", "ACU-3"}},
      {"AÇÚCAR", {"ACU-2"}},
      {"ÁGUA", {"AGU-G", "AGU-15"}},
      {"50% n", {"D50%"}},
      {"cabo_usb", {"CAB-2", "CAB_USB"}},
      {"café", {"ESC"}},
      {"a\"b", {"ESC"}},
      {"verde", {}},
      {"vermelho", {"LST"}},
      {"straße", {"STR-1"}},
      {"kelvin", {}},
      {"123-xyz", {"ABC-123-XYZ"}},
      {"7891000", {"ABC-123-XYZ"}},
  };
  for (const auto& c : casos) EXPECT_EQ(pesquisar(c.q), c.refs) << c.q;
  // Ties in the description are cut by id, whichever way the page is picked.
  EXPECT_EQ(pesquisar("parafuso", {{"limite", 3}}), (std::vector<std::string>{"PM6-4", "PM6-6", "PM6-1"}));
  EXPECT_EQ(pesquisar("m6", {{"limite", 3}}), (std::vector<std::string>{"PM6-4", "PM6-6", "PM6-1"}));
}

// Read page by page from a position, with or without a text, the pages join
// into exactly the whole list in one call: same rows, same order.
TEST_F(ArtigosPesquisa, PaginasJuntasDaoAListaInteira) {
  for (const std::string q : {"", "gen", "parafuso", "a", "inexistente"}) {
    const Json inteira = loja.chamar("artigos.listar", {{"q", q}, {"limite", -1}, {"inativos", true}});
    for (const int64_t tamanho : {1, 7, 100}) {
      Json juntas = Json::array();
      for (int64_t inicio = 0;; inicio += tamanho) {
        const Json pagina =
            loja.chamar("artigos.listar", {{"q", q}, {"limite", tamanho}, {"inicio", inicio}, {"inativos", true}});
        for (const auto& a : pagina) juntas.push_back(a);
        if (int64_t(pagina.size()) < tamanho) break;
      }
      EXPECT_EQ(referencias(juntas), referencias(inteira)) << "«" << q << "», páginas de " << tamanho;
    }
  }
}

// The list read by key, as the inventory reads it: each page after the last
// row of the one before (`apos`, its description and id), until a page comes short.
Json ler_por_chave(teste::LojaDeTeste& loja, Json params, int64_t tamanho,
                   const std::function<void(const Json& lidas)>& entre_paginas = {}) {
  Json juntas = Json::array();
  params["limite"] = tamanho;
  for (;;) {
    const Json pagina = loja.chamar("artigos.listar", params);
    for (const auto& a : pagina) juntas.push_back(a);
    if (int64_t(pagina.size()) < tamanho) return juntas;
    params["apos"] = {{"descricao", juntas.back()["descricao"]}, {"id", juntas.back()["id"]}};
    if (entre_paginas) entre_paginas(juntas);
  }
}

// With the filters the inventory uses (warehouse, family, search text), the
// pages asked by key join into exactly the whole list: every article once,
// in its order, ties in the description cut by id across page boundaries.
TEST_F(ArtigosPesquisa, PaginasPorChaveDaoAListaInteira) {
  const Json filtros[] = {Json::object(),         {{"armazem_id", 2}}, {{"familia_id", 2}},
                          {{"q", "gen"}},         {{"q", "parafuso"}}, {{"familia_id", 1}, {"q", "a"}},
                          {{"q", "inexistente"}}};
  for (const auto& f : filtros) {
    Json tudo = f;
    tudo["limite"] = -1;
    const Json inteira = loja.chamar("artigos.listar", tudo);
    for (const int64_t tamanho : {1, 4, 100}) {
      const Json juntas = ler_por_chave(loja, f, tamanho);
      EXPECT_EQ(referencias(juntas), referencias(inteira)) << f << ", páginas de " << tamanho;
      EXPECT_EQ(juntas, inteira) << f << ", páginas de " << tamanho;
    }
  }
}

// An article added, changed or removed while the list is read page by page
// neither repeats nor hides any other: every other article of the list comes
// once, in its order. The changed one comes as often as where it was and
// where it went allow (already read, ahead of the page that comes next).
TEST_F(ArtigosPesquisa, PaginasPorChaveComAlteracoesEntreElas) {
  constexpr int64_t kTamanho = 20;
  const auto executar = [&](const std::string& sql, std::vector<db::Parametro> ps) {
    loja.pool().obter().executar(sql, std::move(ps));
  };
  const auto inserir = [&](int64_t id, const std::string& descricao) {
    executar("INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1) VALUES (?, ?, ?, 1, 100)",
             {id, "NOVO-" + std::to_string(id), descricao});
    return id;
  };
  // Each change is made once two pages have come; `lidas` are the rows come
  // so far, `adiante` an article of the list not read yet. Gives the article
  // it changed.
  struct Caso {
    const char* nome;
    std::function<int64_t(const Json& lidas, int64_t adiante)> mudar;
    int vezes;
  } casos[] = {
      {"novo antes da chave", [&](const Json&, int64_t) { return inserir(2, "0 Primeiro de todos"); }, 0},
      {"novo depois da chave", [&](const Json&, int64_t) { return inserir(2, "zz Último de todos"); }, 1},
      {"novo com a descrição da chave, id menor",
       [&](const Json& l, int64_t) { return inserir(1, l.back()["descricao"]); }, 0},
      {"novo com a descrição da chave, id maior",
       [&](const Json& l, int64_t) { return inserir(99999, l.back()["descricao"]); }, 1},
      {"já lido passa para diante",
       [&](const Json& l, int64_t) {
         const int64_t id = l[3]["id"];
         executar("UPDATE artigos SET descricao = 'zz Renomeado' WHERE id = ?", {id});
         return id;
       },
       2},
      {"adiante passa para trás",
       [&](const Json&, int64_t id) {
         executar("UPDATE artigos SET descricao = '0 Renomeado' WHERE id = ?", {id});
         return id;
       },
       0},
      {"adiante muda o stock",
       [&](const Json&, int64_t id) {
         executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 7)", {id});
         return id;
       },
       1},
      {"adiante desactivado",
       [&](const Json&, int64_t id) {
         executar("UPDATE artigos SET ativo = 0 WHERE id = ?", {id});
         return id;
       },
       0},
      {"adiante apagado",
       [&](const Json&, int64_t id) {
         executar("DELETE FROM artigos WHERE id = ?", {id});
         return id;
       },
       0},
      {"já lido apagado",
       [&](const Json& l, int64_t) {
         const int64_t id = l[5]["id"];
         executar("DELETE FROM artigos WHERE id = ?", {id});
         return id;
       },
       1},
  };
  for (const auto& caso : casos) {
    const Json antes = loja.chamar("artigos.listar", {{"limite", -1}});
    ASSERT_GT(antes.size(), size_t(4 * kTamanho));
    const int64_t adiante = antes[3 * kTamanho]["id"];
    int64_t mudado = 0;
    const Json juntas = ler_por_chave(loja, Json::object(), kTamanho, [&](const Json& lidas) {
      if (lidas.size() == size_t(2 * kTamanho)) mudado = caso.mudar(lidas, adiante);
    });
    const Json depois = loja.chamar("artigos.listar", {{"limite", -1}});
    const auto sem_o_mudado = [&](const Json& lista) {
      std::vector<std::string> r;
      for (const auto& a : lista)
        if (a["id"] != mudado) r.push_back(a["referencia"]);
      return r;
    };
    EXPECT_EQ(sem_o_mudado(juntas), sem_o_mudado(depois)) << caso.nome;
    EXPECT_EQ(std::count_if(juntas.begin(), juntas.end(), [&](const Json& a) { return a["id"] == mudado; }),
              caso.vezes)
        << caso.nome;
    if (std::string(caso.nome) == "adiante muda o stock")
      for (const auto& a : juntas)
        if (a["id"] == mudado) {
          EXPECT_EQ(a["stock"], 7.0);
        }
    // The next case starts from the same catalogue.
    loja.pool().obter().executar_script("DELETE FROM stock; DELETE FROM artigos; DELETE FROM familias WHERE id = 2;");
    loja.pool().obter().executar_script(kCatalogoPesquisa);
  }
}

TEST_F(ArtigosPesquisa, IndiceSegueAsAlteracoesDosArtigos) {
  auto c = loja.pool().obter();
  c.executar_script(R"sql(
    UPDATE artigos SET descricao = 'Sal fino' WHERE referencia = 'ACU-1';
    UPDATE artigos SET referencia = 'NOVA-REF', codigo_barras = '5609999999999' WHERE id = 14;
    UPDATE artigos SET atributos = '{"cor":"Amarelo"}' WHERE referencia = 'CAM';
    UPDATE artigos SET atributos = NULL WHERE referencia = 'ESC';
    UPDATE artigos SET id = 9000 WHERE referencia = 'CAB-2';
    UPDATE artigos SET preco1 = 200 WHERE referencia = 'LT2';
    DELETE FROM artigos WHERE referencia = 'ACU-3';
    INSERT OR REPLACE INTO artigos (id, referencia, descricao, taxa_iva_id, preco1)
      VALUES (4, 'AGU-G', 'Gasosa de laranja', 1, 100);
    INSERT OR REPLACE INTO artigos (id, referencia, descricao, taxa_iva_id, preco1)
      VALUES (7000, 'LT2', 'Leite de soja', 1, 100);
    INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1)
      VALUES (10, 'NOVO', 'Açúcar amarelo', 1, 100);
  )sql");
  EXPECT_EQ(pesquisar("açúcar"), (std::vector<std::string>{"NOVO"}));
  EXPECT_EQ(pesquisar("sal fino"), (std::vector<std::string>{"ACU-1"}));
  EXPECT_EQ(pesquisar("abc-123"), (std::vector<std::string>{}));
  EXPECT_EQ(pesquisar("5609999"), (std::vector<std::string>{"NOVA-REF"}));
  EXPECT_EQ(pesquisar("amarelo"), (std::vector<std::string>{"NOVO", "CAM"}));
  EXPECT_EQ(pesquisar("café"), (std::vector<std::string>{}));
  EXPECT_EQ(pesquisar("gás"), (std::vector<std::string>{}));
  EXPECT_EQ(pesquisar("soja"), (std::vector<std::string>{"LT2"}));
  EXPECT_EQ(loja.chamar("artigos.listar", {{"q", "cabo usb"}})[0]["id"], 9000);
  esperar_indice_em_dia();
  EXPECT_GT(comparar({"açúcar", "sal", "abc-123", "nova-ref", "5609999", "amarelo", "azul", "café", "gás",
                      "gasosa", "soja", "leite", "LT2", "usb", "a", "%"}),
            40);
}

// Articles that were there before the index was made are in it.
TEST(ArtigosPesquisaMigracao, IndiceNasceComOsArtigosQueJaHavia) {
  teste::BaseDeTeste base;
  base.pool().obter().executar_script(R"sql(
    INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, atributos)
    VALUES (1, 'A1', '5601', 'Feijão manteiga', 1, 100, '{"origem":"Huíla"}'),
           (2, 'A2', NULL, 'Arroz agulha', 1, 100, NULL);
    DROP TRIGGER trg_artigos_pesquisa_ins;
    DROP TRIGGER trg_artigos_pesquisa_upd;
    DROP TRIGGER trg_artigos_pesquisa_del;
    DROP TABLE artigos_pesquisa;
    DROP VIEW vw_artigos_texto;
    DELETE FROM _migracoes WHERE version = 49;
  )sql");
  db::Pool pool = auditoria::abrir_base_dados(base.caminho());
  auto c = pool.obter();
  EXPECT_EQ(c.linhas("SELECT rowid, texto FROM artigos_pesquisa ORDER BY rowid"),
            Json::parse(R"([{"rowid":1,"texto":"Feijão manteiga\nA1\n5601\nHuíla"},)"
                        R"({"rowid":2,"texto":"Arroz agulha\nA2\n\n"}])"));
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigos_pesquisa WHERE artigos_pesquisa MATCH '\"HUÍLA\"'"), 1);
}

TEST(ArtigosPesquisaTrigramas, PedacosEntreOsCuringas) {
  struct Caso {
    std::string q;
    std::optional<std::string> consulta;
  } casos[] = {
      {"ab", std::nullopt},
      {"a%b_c", std::nullopt},
      {"%%%", std::nullopt},
      {"abc", "\"abc\""},
      {"çãé", "\"çãé\""},
      {"a%bcd_ef%ghij", "\"bcd\" AND \"ghij\""},
      {"ab\"c", "\"ab\"\"c\""},
      {std::string("ab\0cde", 6), "\"cde\""},
      {"leite condensado", "\"leite condensado\""},
  };
  for (const auto& c : casos) EXPECT_EQ(servicos::consulta_trigramas(c.q), c.consulta) << c.q;
}

}  // namespace
}  // namespace mercalo
