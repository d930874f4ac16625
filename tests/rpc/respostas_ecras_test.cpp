// The answers the screens' Vitest fixtures copy (tests/dados/respostas/*.json)
// are the real dispatcher's, on a fresh database with a few records: a change
// of an answer's shape shows here and the fixture is written again with
// MERCALO_ESCREVER_RESPOSTAS=1.
#include <gtest/gtest.h>

#include <string>

#include "apoio/emissao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/respostas_de_teste.h"
#include "apoio/rh_de_teste.h"
#include "apoio/vendas_de_teste.h"
#include "core/json.h"

namespace mercalo {
namespace {

using teste::conferir_resposta;
using teste::LojaDeTeste;

// A list read a page at a time: the first `limite` rows with `resumo` (the
// count and totals) against <método>.resumo, then the next `limite` rows
// after its last one (the values `chave` names of it) against <método>.apos.
void conferir_paginas(LojaDeTeste& loja, const std::string& metodo, const Json& filtro, int limite,
                      std::initializer_list<const char*> chave, std::initializer_list<const char*> variaveis) {
  Json primeira = filtro;
  primeira["limite"] = limite;
  primeira["resumo"] = true;
  const Json pagina = loja.chamar(metodo, primeira);
  conferir_resposta(metodo + ".resumo", pagina, variaveis);
  Json seguinte = filtro;
  for (const char* campo : chave) seguinte["apos"][campo] = pagina["linhas"].back()[campo];
  seguinte["limite"] = limite;
  conferir_resposta(metodo + ".apos", loja.chamar(metodo, seguinte), variaveis);
}

TEST(RespostasEcras, UtilizadoresListar) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.chamar("utilizadores.guardar", {{"nome", "Rosa Balcão"}, {"login", "rosa"}, {"perfil", "CAIXA"},
                                       {"senha", "rosa12345"}, {"permissoes", {"vendas.fatura", "clientes"}}});
  loja.chamar("utilizadores.guardar", {{"nome", "Paulo Caixa"}, {"login", "paulo"}, {"perfil", "CAIXA"},
                                       {"senha", "paulo1234"}, {"pin", "4321"}});
  conferir_resposta("utilizadores.listar", loja.chamar("utilizadores.listar"), {"criado_em", "ultimo_acesso"});
  conferir_resposta("perfis.listar", loja.chamar("perfis.listar"), {});
}

// The customer list, the inventory's article list and the purchase suggestion:
// long lists of which the screens' tests make thousands of rows.
TEST(RespostasEcras, ListasLongas) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.chamar("entidades.guardar", {{"nome", "Ana Kiala"}, {"nif", "5417012345"}, {"telefone", "923 456 789"},
                                    {"email", "ana@kiala.ao"}, {"localidade", "Luanda"}});
  loja.chamar("entidades.guardar", {{"nome", "Bento Comercial Lda"}, {"localidade", "Benguela"}});
  conferir_resposta("entidades.listar", loja.chamar("entidades.listar", {{"tipo", "C"}}), {"criado_em", "alterado_em"});
  loja.chamar("artigos.guardar", {{"referencia", "ARZ1"}, {"descricao", "Arroz Tio Lucas 1kg"}, {"taxa_iva_id", 1},
                                  {"preco1", 87700}, {"codigo_barras", "5601234567894"}});
  loja.chamar("artigos.guardar", {{"referencia", "LT1"}, {"descricao", "Leite UHT 1L"}, {"taxa_iva_id", 1}, {"preco1", 52600},
                                  {"qtd_minima", 12}});
  conferir_resposta("artigos.listar",
                    loja.chamar("artigos.listar", {{"q", ""}, {"armazem_id", 1}, {"limite", 5000}, {"inicio", 0}}),
                    {"criado_em", "alterado_em"});
  // The milk under its minimum: one line of the purchase suggestion.
  conferir_resposta("compras.sugestao", loja.chamar("compras.sugestao", {{"dias", 30}, {"cobertura", 15}}), {});
}

// A scan in the inventory: the article a shop's own code reads as ("2" and
// eleven digits, not a scale's label), with the counted warehouse's stock and
// what tells whether the count takes it (active, a good, stock kept, not a kit).
TEST(RespostasEcras, ArtigosCodigo) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  const Json feijao = loja.chamar("artigos.guardar", {{"referencia", "FEI1"}, {"descricao", "Feijão manteiga 1kg"},
                                                      {"taxa_iva_id", 1}, {"preco1", 120000}, {"codigo_barras", "200000000017"}});
  loja.pool().obter().executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 7)",
                               {feijao["id"].get<int64_t>()});
  conferir_resposta("artigos.codigo",
                    loja.chamar("artigos.codigo", {{"codigo", "200000000017"}, {"armazem_id", 1}}),
                    {"criado_em", "alterado_em"});
}

// The documents list a page at a time: the first page with the count and the
// totals, then the rows after its last one.
TEST(RespostasEcras, DocumentosListarPaginas) {
  teste::LojaDeEmissao loja;
  using L = teste::LojaDeEmissao;
  const Json ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 2)}}});
  loja.emitir({{"tipo", "NC"},
               {"doc_origem_id", ft["documento"]["id"]},
               {"entidade_id", loja.cliente},
               {"motivo", "Devolução"},
               {"linhas", {L::linha(loja.arroz, 1)}}});
  const int64_t anulada =
      loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 1)}}})["documento"]["id"];
  loja.chamar("documentos.anular", {{"id", anulada}, {"motivo", "Engano no cliente"}});
  const std::initializer_list<const char*> datas = {"data_emissao", "data_hora", "data_vencimento", "hash_controlo"};
  const Json filtro = {{"tipo", nullptr}, {"de", "2000-01-01"}, {"ate", "2999-12-31"}, {"q", ""}, {"grupo", "VENDAS"}};
  conferir_paginas(loja, "documentos.listar", filtro, 2, {"data_hora", "id"}, datas);
}

// The sales by article of a month of five articles, whole (the spreadsheet's
// and the printout's call) and as its first three rows with the rest summed
// (the screen's call).
TEST(RespostasEcras, RelatoriosVendasPorArtigo) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  {
    auto c = loja.pool().obter();
    struct Venda {
      const char* referencia;
      const char* descricao;
      double quantidade;
      int64_t liquido;
    } vendas[] = {{"ARZ", "Arroz 5 kg", 4, 1200000}, {"OLE", "Óleo 1 L", 6, 540000}, {"ACU", "Açúcar 1 kg", 10, 350000},
                  {"SAL", "Sal 1 kg", 2.5, 35000},   {"FEI", "Feijão 1 kg", 3, 210000}};
    for (const auto& v : vendas) {
      const int64_t iva = v.liquido * 14 / 100;
      const int64_t d = teste::inserir_doc(c, {.data = "2026-03-05", .total = v.liquido + iva, .liquido = v.liquido, .iva = iva});
      teste::inserir_linha(c, d, {v.referencia, v.descricao, v.quantidade, v.liquido, iva, 14, std::nullopt, std::nullopt,
                                  int64_t(double(v.liquido) / 2 / v.quantidade)});
    }
  }
  const Json pedido = {{"de", "2026-03-01"}, {"ate", "2026-03-31"}, {"agrupar", "artigo"}};
  conferir_resposta("relatorios.vendas", loja.chamar("relatorios.vendas", pedido), {});
  Json primeiras = pedido;
  primeiras["primeiras"] = 3;
  conferir_resposta("relatorios.vendas.primeiras", loja.chamar("relatorios.vendas", primeiras), {});
}

// The stock map a page at a time: the first page with the count and the
// totals, then the rows after its last one (rice reserved by an open order,
// beans sold).
TEST(RespostasEcras, StockListarPaginas) {
  teste::LojaDeEmissao loja;
  using L = teste::LojaDeEmissao;
  loja.emitir({{"tipo", "NE"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 4)}}});
  loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 3)}}});
  const std::initializer_list<const char*> datas = {"ultima_entrada", "ultima_saida"};
  const Json filtro = {{"armazem_id", 1}, {"q", ""}, {"abaixo_minimo", false}};
  conferir_paginas(loja, "stock.listar", filtro, 1, {"descricao", "id"}, datas);
}

// A month's payroll of two employees, one with a bank account and a meal
// allowance, the other with overtime and no account: its payslips (the
// printed payslips and the rubric map read them) and its remuneration map
// (the map and the bank letter).
TEST(RespostasEcras, SalariosRecibosEMapa) {
  teste::LojaRh rh;
  rh.funcionario({{"nome", "Ana Kiala"}, {"numero", "7"}, {"nif", "5417012345"}, {"salario_base", 30000000},
                  {"sub_alimentacao", 3500000}, {"banco", "BAI"}, {"iban", "AO06004000001234567890123"}});
  const int64_t bruno = rh.funcionario({{"nome", "Bruno Manuel"}, {"salario_base", 12000000}});
  rh.loja.chamar("rh.alteracaoGuardar", {{"funcionario_id", bruno}, {"ano", 2026}, {"mes", 3}, {"rubrica", "006"}, {"quantidade", 4}});
  const int64_t id = rh.loja.chamar("rh.processar", {{"ano", 2026}, {"mes", 3}})["id"].get<int64_t>();
  conferir_resposta("rh.recibos", rh.loja.chamar("rh.recibos", {{"id", id}}), {});
  conferir_resposta("rh.mapa", rh.loja.chamar("rh.mapa", {{"id", id}}), {});
}

}  // namespace
}  // namespace mercalo
