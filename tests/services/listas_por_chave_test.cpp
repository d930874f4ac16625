// Every list read by key (the values of the row the page before ended on)
// walked page by page while the row a page ended on is renamed, removed or
// followed by a new row between two pages: every row comes, and only as many
// times as its places in the list allow.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apoio/loja_de_teste.h"
#include "db/pool.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;

constexpr int64_t kPagina = 4;
constexpr int kLinhas = 14;

// A list read by key: its method and filter, the fields of a row its key
// holds, and how to move a row in its order (to its end or its start), to
// add one right after a given row, and to put back its rows (`povoar`, which
// first removes those it put before).
struct Lista {
  const char* metodo;
  Json filtro;
  std::vector<const char*> chave;
  const char* tabela;
  const char* coluna;
  const char* para_o_fim;
  const char* para_o_inicio;
  std::function<void(db::Executor&, const Json& linha)> inserir_depois;
  std::function<void(db::Executor&)> povoar;
};

void povoar_artigos(db::Executor& c) {
  c.executar("DELETE FROM artigos WHERE id >= 100");
  for (int i = 0; i < kLinhas; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    // Pairs of equal descriptions: the key cuts ties by id.
    c.executar("INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1) VALUES (?, ?, ?, 1, 100)",
               {100 + i, "R" + n, "Acucar " + std::to_string(i / 2)});
  }
}

void inserir_artigo_depois(db::Executor& c, const Json& l) {
  c.executar("INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1) VALUES (?, 'NOVO', ?, 1, 100)",
             {l["id"].get<int64_t>() + 1000, l["descricao"].get<std::string>()});
}

const char* kDocumento =
    "INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
    "entidade_nif, utilizador_id, armazem_id) VALUES (?1, 'PP', 'K', ?1, 'PP K/' || ?1, '2024-03-01', ?2, "
    "'Consumidor final', '999999999', 1, 1)";

const std::vector<Lista>& listas() {
  static const std::vector<Lista> r = {
      {"artigos.listar", Json::object(), {"descricao", "id"}, "artigos", "descricao", "zz renomeado", "0 renomeado",
       inserir_artigo_depois, povoar_artigos},
      {"artigos.listar", {{"q", "cuc"}, {"inativos", true}}, {"descricao", "id"}, "artigos", "descricao",
       "zz cuc renomeado", "0 cuc renomeado", inserir_artigo_depois, povoar_artigos},
      {"stock.listar", Json::object(), {"descricao", "id"}, "artigos", "descricao", "zz renomeado", "0 renomeado",
       inserir_artigo_depois, povoar_artigos},
      // Newest first: an older time moves a document towards the end.
      {"documentos.listar", Json::object(), {"data_hora", "id"}, "documentos", "data_hora", "2000-01-01 00:00:00",
       "2099-01-01 00:00:00",
       [](db::Executor& c, const Json& l) {
         // The same time, a lower id: right after it.
         c.executar(kDocumento, {l["id"].get<int64_t>() - 1, l["data_hora"].get<std::string>()});
       },
       [](db::Executor& c) {
         c.executar("DELETE FROM documentos WHERE serie = 'K'");
         // Ids ten apart, two documents at each time.
         for (int i = 0; i < kLinhas; ++i)
           c.executar(kDocumento, {10 * (i + 1), "2024-03-01 08:00:0" + std::to_string(i / 2)});
       }},
      {"entidades.listar", {{"tipo", "C"}, {"inativos", true}}, {"ativo", "nome", "id"}, "entidades", "nome",
       "zz renomeado", "0 renomeado",
       [](db::Executor& c, const Json& l) {
         c.executar("INSERT INTO entidades (id, tipo, nome, ativo) VALUES (?, 'C', ?, ?)",
                    {l["id"].get<int64_t>() + 1000, l["nome"].get<std::string>(), l["ativo"].get<int64_t>()});
       },
       [](db::Executor& c) {
         c.executar("DELETE FROM entidades WHERE id >= 100");
         for (int i = 0; i < kLinhas; ++i)
           c.executar("INSERT INTO entidades (id, tipo, nome, ativo) VALUES (?, 'C', ?, ?)",
                      {100 + i, "Cliente " + std::to_string(i / 2), int64_t(i % 5 != 0)});
       }},
  };
  return r;
}

// The whole list in one call.
Json inteira(LojaDeTeste& loja, const Lista& l) {
  Json f = l.filtro;
  if (std::string(l.metodo) != "entidades.listar") f["limite"] = -1;
  return loja.chamar(l.metodo, f);
}

// The list read page by page, each after the key of the last row come;
// `entre_paginas` runs once, after the second page, with the row it ended on.
Json por_chave(LojaDeTeste& loja, const Lista& l, const std::function<void(const Json&)>& entre_paginas) {
  Json f = l.filtro, juntas = Json::array();
  f["limite"] = kPagina;
  for (int paginas = 1;; ++paginas) {
    const Json pagina = loja.chamar(l.metodo, f);
    for (const auto& r : pagina) juntas.push_back(r);
    if (int64_t(pagina.size()) < kPagina) return juntas;
    f["apos"] = Json::object();
    for (const char* campo : l.chave) f["apos"][campo] = pagina.back()[campo];
    if (paginas == 2) entre_paginas(pagina.back());
    if (paginas > 3 * kLinhas) {
      ADD_FAILURE() << l.metodo << ": a lista não acaba";
      return juntas;
    }
  }
}

std::map<int64_t, int> vezes(const Json& linhas) {
  std::map<int64_t, int> r;
  for (const auto& l : linhas) ++r[l["id"].get<int64_t>()];
  return r;
}

TEST(ListasPorChave, AMudancaDaLinhaDaChaveEntrePaginasNaoEscondeNemRepeteOutras) {
  // What happens to the row the second page ended on; how many times it comes.
  struct Caso {
    const char* nome;
    std::function<void(db::Executor&, const Lista&, const Json& linha)> mudar;
    int vezes_da_linha;
  };
  const auto mover = [](const char* Lista::*valor) {
    return [valor](db::Executor& c, const Lista& l, const Json& linha) {
      c.executar(std::string("UPDATE ") + l.tabela + " SET " + l.coluna + " = ? WHERE id = ?",
                 {std::string(l.*valor), linha["id"].get<int64_t>()});
    };
  };
  const Caso casos[] = {
      {"renomeada para o fim", mover(&Lista::para_o_fim), 2},
      {"renomeada para o início", mover(&Lista::para_o_inicio), 1},
      {"apagada",
       [](db::Executor& c, const Lista& l, const Json& linha) {
         c.executar(std::string("DELETE FROM ") + l.tabela + " WHERE id = ?", {linha["id"].get<int64_t>()});
       },
       1},
      {"seguida de uma nova", [](db::Executor& c, const Lista& l, const Json& linha) { l.inserir_depois(c, linha); },
       1},
  };
  for (const auto& l : listas()) {
    LojaDeTeste loja;
    loja.entrar_como_admin();
    for (const auto& caso : casos) {
      // The list's rows as they were before the last case changed them.
      {
        auto c = loja.pool().obter();
        l.povoar(c);
      }
      const std::string onde = std::string(l.metodo) + " " + l.filtro.dump() + ", " + caso.nome;
      const Json antes = inteira(loja, l);
      ASSERT_GE(antes.size(), size_t(3 * kPagina)) << onde;
      int64_t mudada = 0;
      const Json lidas = por_chave(loja, l, [&](const Json& linha) {
        mudada = linha["id"];
        auto c = loja.pool().obter();
        caso.mudar(c, l, linha);
      });
      ASSERT_NE(mudada, 0) << onde;
      // Every row of the list before or after the change comes once; the changed one as often as its places allow.
      std::map<int64_t, int> esperadas;
      for (const auto& r : antes) esperadas[r["id"].get<int64_t>()] = 1;
      for (const auto& r : inteira(loja, l)) esperadas[r["id"].get<int64_t>()] = 1;
      esperadas[mudada] = caso.vezes_da_linha;
      EXPECT_EQ(vezes(lidas), esperadas) << onde;
    }
  }
}

// A key naming a row that is no longer there still gives the rows after it.
TEST(ListasPorChave, UmaChaveDeLinhaQueJaNaoExisteDaAsSeguintes) {
  for (const auto& l : listas()) {
    LojaDeTeste loja;
    loja.entrar_como_admin();
    {
      auto c = loja.pool().obter();
      l.povoar(c);
    }
    const Json antes = inteira(loja, l);
    Json f = l.filtro;
    f["limite"] = kPagina;
    f["apos"] = Json::object();
    for (const char* campo : l.chave) f["apos"][campo] = antes[3][campo];
    loja.pool().obter().executar(std::string("DELETE FROM ") + l.tabela + " WHERE id = ?",
                                 {antes[3]["id"].get<int64_t>()});
    const Json pagina = loja.chamar(l.metodo, f);
    ASSERT_EQ(pagina.size(), size_t(kPagina)) << l.metodo;
    for (int64_t i = 0; i < kPagina; ++i) EXPECT_EQ(pagina[i]["id"], antes[4 + i]["id"]) << l.metodo << " " << i;
  }
}

}  // namespace
}  // namespace mercalo
