// A fuzz run of the call decoder and of documentos.emitir, meant for the
// sanitizer build (not run by CTest): for a few minutes, requests built from
// hostile numbers (the ends of int64 and of double, infinities, NaN, 2^53 and
// its neighbours, tiny and negative values), wrong types and long texts go
// through executar_rpc. A refusal (Erro) is expected; anything else is a
// fault, and so is an issued document or a stock row past the money and
// quantity bounds. UBSan (no recovery) stops the run on any overflow.
//
//   build/asan/bench/fuzz_emissao [seconds=180] [seed]
// Prints the counts, the most frequent refusals and "sem falhas" or the fault.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "rpc/decodificador.h"
#include "rpc/despacho.h"
#include "rpc/records/catalogo.h"
#include "rpc/records/documentos.h"
#include "segredos/chave_mestra.h"

namespace {

using mercalo::Json;

// Lays down the fixed rows that Gerador's numbers point at: entities 2 and 3, articles 1 to 4 and
// an active USD at 850. An id changed here must be changed in linha and pedido too, or their
// requests will name rows that do not exist.
void preparar(const mercalo::db::Pool& pool) {
  auto c = pool.obter();
  c.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  c.executar("INSERT INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
  c.executar("INSERT INTO entidades (id, tipo, nome, nif) VALUES (2, 'C', 'Cliente', '500000002')");
  c.executar("INSERT INTO entidades (id, tipo, nome, nif) VALUES (3, 'F', 'Fornecedor', '500000003')");
  c.executar("UPDATE moedas SET cambio = 850, ativo = 1 WHERE codigo = 'USD'");
  // 1: plain, 2: negative stock allowed, 3: a service, 4: the most expensive price there is.
  c.executar(
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, preco1, permite_negativo, tipo) VALUES "
      "(1, 'A1', 'Arroz', 1, 1000, 0, 'P'), (2, 'F1', 'Feijão', 1, 2000, 1, 'P'), (3, 'S1', 'Serviço', 1, 500, 0, 'S'), "
      "(4, 'X1', 'Caro', 1, 9007199254740992, 1, 'P')");
  // Runs after the articles because it takes its rows from them; each gets 1,000,000 in armazem 1,
  // the service too.
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, 1000000 FROM artigos");
}

// Builds the inputs from one random stream: pedido calls linha, and both draw their fields from
// the small number makers above them. Nothing here reads the outcome of a call, so with the same
// build a seed gives the same sequence again. Adding, dropping or moving a single draw changes
// what follows it for a given seed.
struct Gerador {
  std::mt19937_64 rng;
  explicit Gerador(uint64_t semente) : rng(semente) {}

  // Uniform over 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t.
  size_t ate(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  // True once in `em` draws on average, so moeda() is one half and moeda(40) one in forty.
  bool moeda(int em = 2) { return ate(size_t(em)) == 0; }

  // Many values sit on or beside an edge: 5e-324 is the smallest double above zero, 9.3e18 lies
  // just over the int64 maximum of about 9.22e18, and 1.8446744073709552e19 is 2^64, which no
  // 64-bit integer can take in a cast.
  static constexpr double kReais[] = {0.0,
                                      -0.0,
                                      1,
                                      2.5,
                                      -1,
                                      0.001,
                                      99.999,
                                      100,
                                      100.0000001,
                                      -100,
                                      1e-300,
                                      5e-324,
                                      1e6,
                                      1e12,
                                      1e12 + 1,
                                      1e13,
                                      9007199254740992.0,
                                      9.3e18,
                                      1.8446744073709552e19,
                                      1.7e308,
                                      -1.7e308,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
  // 2^53 + 1 is the first whole number a double cannot hold, so a trip through double changes it.
  // 4611686018427387904 is 2^62, which overflows int64 when merely doubled.
  static constexpr int64_t kInteiros[] = {0,
                                          1,
                                          -1,
                                          99,
                                          1000,
                                          100000000,
                                          int64_t(1) << 40,
                                          int64_t(1) << 52,
                                          (int64_t(1) << 53) - 1,
                                          int64_t(1) << 53,
                                          (int64_t(1) << 53) + 1,
                                          -(int64_t(1) << 53),
                                          int64_t(4611686018427387904),
                                          std::numeric_limits<int64_t>::max(),
                                          std::numeric_limits<int64_t>::min(),
                                          std::numeric_limits<int64_t>::max() - 1};

  // Any number: real, integer, or past int64.
  Json numero() {
    // Of eight draws, one gives the uint64 maximum, three go to real and four to inteiro, which
    // then choose between plain and hostile themselves.
    switch (ate(8)) {
      case 0: return Json(std::numeric_limits<uint64_t>::max());
      case 1:
      case 2:
      case 3: return real();
      default: return inteiro();
    }
  }
  // A plain value three times in four, a hostile one otherwise.
  Json real() { return ate(4) ? Json(double(1 + ate(20)) / 2) : Json(kReais[ate(std::size(kReais))]); }
  // The plain integers are multiples of 100 from 100 to 100,000; the plain reals run from 0.5 to
  // 10 in halves.
  Json inteiro() { return ate(4) ? Json(int64_t(100 * (1 + ate(1000)))) : Json(kInteiros[ate(std::size(kInteiros))]); }

  // Now and then a value of the wrong type or a long text instead.
  Json valor() {
    // Cases 0 to 4, 5 draws in 24, give something other than a number. The other 19 are numbers,
    // though perhaps a real where an integer belongs.
    switch (ate(24)) {
      case 0: return nullptr;
      case 1: return std::string(ate(2) ? 201 : 70000, 'a');
      case 2: return Json::array({numero()});
      case 3: return true;
      case 4: return "12";
      default: return numero();
    }
  }

  // The request's own numbers: of their type, but for one request in thirty.
  bool hostil = false;
  // The flag holds for a whole request. When it is set, a field has one chance in four of coming
  // from valor; otherwise r gives a double and i an int64, still an extreme one a time in four.
  // Keeping wrong types rare lets more requests get past the decoder and into the issuing itself.
  Json r() { return hostil && moeda(4) ? valor() : real(); }
  Json i() { return hostil && moeda(4) ? valor() : inteiro(); }

  Json linha() {
    // The plain ids are 1 to 5 while preparar inserts 1 to 4, so 5 asks for an article it did not
    // add.
    Json l = {{"artigo_id", moeda(8) ? i() : Json(int64_t(1 + ate(5)))}, {"quantidade", r()}};
    if (moeda()) l["preco_unitario"] = i();
    if (moeda(4)) l["pvp_unitario"] = i();
    if (moeda()) l["desconto_pct"] = r();
    if (moeda(40)) l["descricao"] = std::string(ate(300), 'd');
    return l;
  }

  Json pedido() {
    // FT and FR are listed twice to come up twice as often: 2 in 15 each, against 1 in 15 for the
    // others.
    static const char* tipos[] = {"FT", "FT", "FR", "FR", "NC", "ND", "RC", "FC", "GT", "ES", "SS", "PP", "IN", "TS", "NE"};
    static const char* modos[] = {"NU", "MB", "TB", "CS", "PT", "XX"};
    // Drawn before the fields, because r and i read it, also from inside linha.
    hostil = ate(30) == 0;
    Json p = {{"tipo", tipos[ate(std::size(tipos))]}};
    // A quarter of the requests name no entity, 3 in 16 the supplier and 9 in 16 the customer.
    if (!moeda(4)) p["entidade_id"] = moeda(4) ? Json(int64_t(3)) : Json(int64_t(2));
    Json linhas = Json::array();
    // n is drawn once, in the initialiser, giving 0 to 5 lines; in the condition it would be drawn
    // again at each pass. One request in six thus has an empty list.
    for (size_t k = 0, n = ate(6); k < n; ++k) linhas.push_back(linha());
    p["linhas"] = linhas;
    Json pagamentos = Json::array();
    for (size_t k = 0, n = ate(4); k < n; ++k) {
      // Amounts are drawn without regard to the lines, so payments match the total only by chance.
      Json pg = {{"modo", modos[ate(std::size(modos))]}, {"valor", i()}};
      if (moeda(6)) {
        pg["moeda"] = "USD";
        pg["valor_moeda"] = i();
      }
      pagamentos.push_back(pg);
    }
    p["pagamentos"] = pagamentos;
    if (moeda(4)) p["desconto_global_pct"] = r();
    if (moeda(4)) p["desconto_global_valor"] = i();
    // About half of the USD requests carry no cambio of their own.
    if (moeda(6)) {
      p["moeda"] = "USD";
      if (moeda()) p["cambio"] = r();
    }
    if (moeda(6)) p["retencoes"] = Json::array({{{"codigo", "IRT"}, {"percentagem", r()}, {"valor", i()}}});
    if (moeda(6)) p["custos"] = Json::array({{{"tipo", "FRETE"}, {"valor", i()}}});
    if (moeda(6)) p["valor"] = i();
    // Issued documents stay in the database between requests, so these low ids can hit ones from
    // earlier in the run.
    if (moeda(6)) p["liquidar"] = Json::array({{{"documento_id", int64_t(1 + ate(20))}, {"valor", i()}}});
    if (moeda(10)) p["doc_origem_id"] = int64_t(1 + ate(20));
    if (moeda(4)) p["motivo"] = "Devolução";
    // The long text comes up in one request in 200: one in ten has the field, and one in twenty of
    // those gets 2001 characters.
    if (moeda(10)) p["observacoes"] = std::string(ate(20) ? 10 : 2001, 'o');
    return p;
  }

  // Any JSON at all, for the decoder alone.
  Json arvore(int fundo = 0) {
    // From depth 4 on only cases 0 to 2 can be drawn, and they do not call arvore again, so the
    // recursion ends. Above that, 4 and 5 both fall to default, which makes objects twice as
    // likely as arrays.
    switch (fundo > 3 ? ate(3) : ate(6)) {
      case 0: return valor();
      case 1: return std::string(ate(40), char('a' + ate(26)));
      case 2: return numero();
      case 3: {
        Json a = Json::array();
        for (size_t i = 0, n = ate(5); i < n; ++i) a.push_back(arvore(fundo + 1));
        return a;
      }
      default: {
        static const char* chaves[] = {"tipo", "linhas", "quantidade", "artigo_id", "pagamentos", "valor", "q",
                                       "limite", "moeda", "cambio", "retencoes", "manual", "transporte"};
        Json o = Json::object();
        // A key drawn twice overwrites its earlier value, so the object may end with fewer than n
        // members.
        for (size_t i = 0, n = ate(6); i < n; ++i) o[chaves[ate(std::size(chaves))]] = arvore(fundo + 1);
        return o;
      }
    }
  }
};

// What no issued document or stock row may hold.
std::string fora_dos_limites(mercalo::EstadoApp& estado) {
  // The counts cover the whole tables, so a check costs more as documents pile up. The first
  // breach found is returned, and an empty string means there was none.
  auto c = estado.pool.obter();
  const auto documentos = c.inteiro(
      "SELECT COUNT(*) FROM documentos WHERE abs(total) > ?1 OR abs(total_bruto) > ?1 OR abs(total_liquido) > ?1 "
      "OR abs(total_iva) > ?1 OR abs(total_desconto) > ?1 OR abs(valor_pendente) > ?1",
      {mercalo::kCentimosMaximos});
  if (documentos.value_or(0) > 0) return "documento com um total fora dos limites";
  // In SQL a comparison with NULL is not true, so a missing quantity needs its own test to be
  // counted.
  const auto linhas = c.inteiro(
      "SELECT COUNT(*) FROM documento_linhas WHERE abs(total) > ?1 OR abs(valor_liquido) > ?1 OR quantidade IS NULL "
      "OR abs(quantidade) > ?2",
      {mercalo::kCentimosMaximos, mercalo::kQuantidadeMaxima});
  if (linhas.value_or(0) > 0) return "linha de documento fora dos limites";
  const auto stock = c.inteiro("SELECT COUNT(*) FROM stock WHERE quantidade IS NULL OR abs(quantidade) > ?",
                               {mercalo::kQuantidadeMaxima});
  if (stock.value_or(0) > 0) return "stock fora dos limites";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const double segundos = argc > 1 ? std::atof(argv[1]) : 180;
  // Without a second argument a fresh seed is drawn; passing the printed one back repeats the
  // sequence. The time limit still decides how far along it the run gets.
  const uint64_t semente = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
  std::printf("semente %llu, %.0f s\n", static_cast<unsigned long long>(semente), segundos);
  // Installed before the shop is built and the first call made. The key does not come from
  // Gerador, so the seed does not fix it.
  mercalo::segredos::instalar_chave_mestra(mercalo::segredos::chave_aleatoria());
  mercalo::bench::LojaDeBench loja(preparar);
  auto& estado = loja.estado();
  Gerador g(semente);

  std::map<std::string, int> recusas;
  int64_t pedidos = 0, emitidos = 0, decodificados = 0;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
  // The deadline is looked at between rounds only; once begun, a round of 20 trees and one request
  // is finished.
  while (std::chrono::steady_clock::now() < fim) {
    // The decoder alone, on anything.
    for (int i = 0; i < 20; ++i) {
      const Json a = g.arvore();
      try {
        (void)mercalo::rpc::decodificar<mercalo::rpc::documentos::EmitirIn>(a);
        (void)mercalo::rpc::decodificar<mercalo::rpc::artigos::ArtigosFiltro>(a);
        // Reached only if both record types accept the same tree. Only an Erro is absorbed here;
        // another exception would leave main and end the process.
        ++decodificados;
      } catch (const mercalo::Erro&) {
      }
    }
    const Json p = g.pedido();
    ++pedidos;
    try {
      mercalo::rpc::executar_rpc(estado, "documentos.emitir", p);
      ++emitidos;
      // Checking straight after each issue ties a breach to the request just sent, which is the
      // one printed.
      if (auto falha = fora_dos_limites(estado); !falha.empty()) {
        std::printf("FALHA: %s depois de %s\n", falha.c_str(), p.dump().c_str());
        return 1;
      }
    } catch (const mercalo::Erro& e) {
      // This handler has to stay ahead of the std::exception one, which would otherwise catch a
      // refusal first if Erro derives from it.
      std::string m = e.mensagem();
      // Cutting at the first digit, quote or colon groups refusals that differ only in their
      // details: "Linha 3: x" and "Linha 7: y" would both count under "Linha ". The search goes
      // byte by byte, so a character sharing a byte with « also cuts. With no match the whole
      // message is the key.
      ++recusas[m.substr(0, m.find_first_of("0123456789\"«:"))];
    } catch (const std::exception& e) {
      std::printf("FALHA: excepção %s com %s\n", e.what(), p.dump().c_str());
      return 1;
    }
  }

  std::printf("%lld pedidos: %lld emitidos; %lld árvores descodificadas sem erro\n", static_cast<long long>(pedidos),
              static_cast<long long>(emitidos), static_cast<long long>(decodificados));
  std::vector<std::pair<int, std::string>> ordem;
  for (const auto& [m, n] : recusas) ordem.push_back({n, m});
  // The count comes first in the pair, so sorting through reverse iterators puts the most frequent
  // refusal on top; equal counts fall in reverse order of text.
  std::sort(ordem.rbegin(), ordem.rend());
  for (size_t i = 0; i < ordem.size() && i < 15; ++i) std::printf("  %6d  %s\n", ordem[i].first, ordem[i].second.c_str());
  std::printf("sem falhas\n");
  return 0;
}
