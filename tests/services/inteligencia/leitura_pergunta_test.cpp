// Reading a question: normalisation, search terms, each period rule, the
// flags and the order of the topic table, as tables of questions.
#include <gtest/gtest.h>

#include "core/texto.h"
#include "services/inteligencia/pergunta.h"

namespace mercalo {
namespace {

using servicos::Periodo;
using servicos::Tema;

// The parse result is dereferenced without a check, so the tables below may hold valid ISO dates
// only.
Data dia_da_leitura(const char* texto) { return *ler_data_iso(texto); }

// The reading's fields side by side, so one comparison shows every difference.
struct LeituraDaPergunta {
  std::optional<Tema> tema;
  // Order and repeats count in the comparison: "onde esta o arroz agulha arroz" has to give arroz,
  // agulha, arroz.
  std::vector<std::string> termos;
  std::optional<Periodo> periodo;
  // Compares topic, terms and period together, so an expected value that names just a topic also
  // demands that no terms and no period were read.
  bool operator==(const LeituraDaPergunta&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison. A missing topic prints as -1, and a missing period is left out.
std::ostream& operator<<(std::ostream& os, const LeituraDaPergunta& l) {
  os << "tema=" << (l.tema ? int(*l.tema) : -1) << " termos=[";
  for (const auto& t : l.termos) os << t << ";";
  os << "]";
  if (l.periodo) os << " periodo=" << l.periodo->rotulo << " " << data_iso(l.periodo->de) << ".." << data_iso(l.periodo->ate);
  return os;
}

// The default day, 2026-03-15, is a Sunday in the middle of a month. That makes "esta semana" a
// full week, 9 to 15 March, while the current month and year are still cut at today.
LeituraDaPergunta ler_questao(const std::string& texto, const char* hoje = "2026-03-15") {
  const auto p = servicos::ler_pergunta(texto, dia_da_leitura(hoje));
  // A question that is not understood becomes the empty reading, which is what {} stands for in
  // the topic table.
  if (!p) return {};
  return {p->tema, p->termos, p->periodo};
}

// Builds an expected period. Both ends belong to it, so a single day such as "ontem" has the same
// date twice.
Periodo periodo_lido(const char* rotulo, const char* de, const char* ate) {
  return {rotulo, dia_da_leitura(de), dia_da_leitura(ate)};
}

// Upper case and Portuguese accents are folded, and a run of punctuation or blanks becomes one
// space, with none left at the ends. Since the dot and the comma also separate, "1.000,50Kz" ends
// as three words: 1, 000 and 50kz. The ñ is kept while the ú beside it is folded.
TEST(LerPergunta, Normalizacao) {
  const std::pair<std::string, std::string> casos[] = {
      {"Quanto é que vendi ONTEM?!", "quanto e que vendi ontem"},
      {"Preço do açúcar (1kg)", "preco do acucar 1kg"},
      {"ñandú", "ñandu"},
      {"  ÀÁÂÃÄ ÇÈÉÊË ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ  ", "aaaaa ceeee iiii ooooo uuuu"},
      {"x²ª€y\n\tº-ß å ø", "x²ª y º ß å ø"},  // letters and digits of other scripts stay, unfolded
      {"1.000,50Kz", "1 000 50kz"},
      {"?!  ", ""},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(servicos::normalizar_pergunta(texto), esperado) << texto;
}

TEST(LerPergunta, TermosDeProcura) {
  // A word is refused when it is a single byte, a filler, topic or calendar word, or a number that
  // fits a signed 64-bit integer. The limit is tried on both sides: 9223372036854775807 is a
  // number, one more is a term.
  const std::pair<const char*, bool> casos[] = {
      {"arroz", true},   {"kg", true},         {"ñ", true},  // two bytes
      {"x", false},      {"de", false},        {"quantas", false}, {"todas", false}, {"mercalo", false},
      {"vendedor", false},  // begins with the stem "vend"
      {"saldos", false},    {"talao", false},  {"marco", false},   {"dezembro", false},
      {"2025", false},      {"0", false},      {"9223372036854775807", false},
      {"9223372036854775808", true},  // does not fit 64 bits
      {"12345678901234567890", true},
  };
  for (const auto& [palavra, termo] : casos) EXPECT_EQ(servicos::termo_de_procura(palavra), termo) << palavra;
}

// When several period phrases occur, the rows fix which one wins: "ultimos N" before "ontem",
// "anteontem" before "ontem", "ontem" before "hoje", "hoje" before the week, and the week before a
// month name. The count is held between 1 and 3650 and includes today, so 7 days back from 15
// March start on the 9th. Weeks run from Monday to Sunday.
TEST(LerPergunta, Periodos) {
  struct Caso {
    const char* texto;
    // Set per row because some rules show only on certain days: on Monday 2026-03-16 "esta semana"
    // is one day long, and on 2026-01-10 "ultimo mes" falls in the year before.
    const char* hoje;
    // A month without a year is the latest one already begun, so in March 2026 "abril" means 2025.
    // The end is cut at today but the start is not: "vendas em 2099" starts after it ends. 1999 is
    // not taken as a year, which leaves "vendas 1999" without a period and lets "fevereiro 1999
    // 2028" go on to 2028.
    std::optional<Periodo> periodo;
  } casos[] = {
      {"Vendas dos últimos 0 dias", "2026-03-15", periodo_lido("nos últimos 1 dias", "2026-03-15", "2026-03-15")},
      {"ultimos 99999 dias", "2026-03-15", periodo_lido("nos últimos 3650 dias", "2016-03-18", "2026-03-15")},
      {"vendas ultimas 2 meses", "2026-03-15", periodo_lido("nos últimos 2 meses", "2026-01-15", "2026-03-15")},
      {"vendas ultimos 3 semanas", "2026-03-15", periodo_lido("nos últimos 3 semanas", "2026-02-23", "2026-03-15")},
      // a run that does not qualify is passed over for the next one
      {"vendas ultimos x dias ultimos 2 dias", "2026-03-15", periodo_lido("nos últimos 2 dias", "2026-03-14", "2026-03-15")},
      {"vendas dos ultimos tres dias", "2026-03-15", std::nullopt},
      {"vendas dos ultimos 7 dias de ontem", "2026-03-15", periodo_lido("nos últimos 7 dias", "2026-03-09", "2026-03-15")},
      {"vendas de ontem e anteontem", "2026-03-15", periodo_lido("anteontem", "2026-03-13", "2026-03-13")},
      {"ontem e hoje", "2026-03-15", periodo_lido("ontem", "2026-03-14", "2026-03-14")},
      {"vendas de hoje desta semana", "2026-03-15", periodo_lido("hoje", "2026-03-15", "2026-03-15")},
      {"semana passada", "2026-03-16", periodo_lido("na semana passada", "2026-03-09", "2026-03-15")},
      {"vendas da ultima semana", "2026-03-18", periodo_lido("na semana passada", "2026-03-09", "2026-03-15")},
      {"esta semana", "2026-03-16", periodo_lido("esta semana", "2026-03-16", "2026-03-16")},
      {"vendas da semana de março", "2026-03-15", periodo_lido("esta semana", "2026-03-09", "2026-03-15")},
      {"vendas de abril", "2026-03-15", periodo_lido("em abril de 2025", "2025-04-01", "2025-04-30")},
      {"vendas de março", "2026-03-15", periodo_lido("em março de 2026", "2026-03-01", "2026-03-15")},
      {"março 2024", "2026-03-15", periodo_lido("em março de 2024", "2024-03-01", "2024-03-31")},
      {"fevereiro 1999 2028", "2026-03-15", periodo_lido("em fevereiro de 2028", "2028-02-01", "2026-03-15")},
      {"dezembro", "2026-03-15", periodo_lido("em dezembro de 2025", "2025-12-01", "2025-12-31")},
      {"vendas do mes passado", "2026-03-15", periodo_lido("no mês passado", "2026-02-01", "2026-02-28")},
      {"vendas do ultimo mes", "2026-01-10", periodo_lido("no mês passado", "2025-12-01", "2025-12-31")},
      {"vendas deste mes", "2026-03-15", periodo_lido("este mês", "2026-03-01", "2026-03-15")},
      {"vendas do ano passado", "2026-03-15", periodo_lido("em 2025", "2025-01-01", "2025-12-31")},
      {"vendas ultimo ano", "2026-03-15", periodo_lido("em 2025", "2025-01-01", "2025-12-31")},
      {"2025", "2026-03-15", periodo_lido("em 2025", "2025-01-01", "2025-12-31")},
      {"vendas em 2099", "2026-03-15", periodo_lido("em 2099", "2099-01-01", "2026-03-15")},
      {"vendas 1999", "2026-03-15", std::nullopt},
      {"vendas do ano", "2026-03-15", periodo_lido("este ano", "2026-01-01", "2026-03-15")},
      {"vendas", "2026-03-15", std::nullopt},
  };
  for (const auto& c : casos) {
    const LeituraDaPergunta l = ler_questao(c.texto, c.hoje);
    // Some rows, such as "2025" or "ontem e hoje", hold no sales word at all; a bare period is
    // read as a question about sales.
    EXPECT_EQ(l.tema, Tema::Vendas) << c.texto;
    // The message adds the whole reading, so a wrong label can be told from a wrong date.
    EXPECT_EQ(l.periodo, c.periodo) << c.texto << ": " << l;
  }
}

// The first matching step of the table decides, so moving a step changes answers: "alertas de
// stock" has to stop at Alertas before Stock is tried. Word order matters too, as "quem compra
// mais?" asks for the best customers and "quem mais compra?" for sales.
TEST(LerPergunta, TemasNaOrdemDaTabela) {
  struct Caso {
    const char* texto;
    // Words that led to a topic can still remain as terms, as "abaixo" and "minimo" do for
    // Ruptura. With no topic word, a bare term needs a question mark or a phrase such as "onde
    // esta" to become a search: "arroz?" is one, "arroz" gives the empty reading.
    LeituraDaPergunta esperada;
  } casos[] = {
      // the edge cases of the word lists and flags
      {"Preço do açúcar?", {Tema::Preco, {"acucar"}}},
      {"quanto devemos ao fornecedor", {Tema::APagar}},
      {"quanto me devem", {Tema::AReceber}},
      {"o que pagaram os clientes", {}},
      {"quem compra mais?", {Tema::MelhoresClientes}},
      {"quem mais compra?", {Tema::Vendas}},
      {"quem comprou mais", {Tema::MelhoresClientes}},
      {"o que vende mais", {Tema::MaisVendidos}},
      {"quem comprou", {Tema::Vendas}},
      {"compras do cliente Atlântico", {Tema::Vendas, {"atlantico"}}},
      {"quantas unidades temos de arroz", {Tema::Stock, {"arroz"}}},
      {"quanto arroz temos", {Tema::Stock, {"arroz"}}},
      {"arroz", {}},
      {"arroz?", {Tema::Procura, {"arroz"}}},
      {"onde esta o arroz agulha arroz", {Tema::Procura, {"arroz", "agulha", "arroz"}}},
      {"?", {}},
      {"", {}},
      {"como foi o dia de ontem", {}},
      {"ontem", {Tema::Vendas, {}, periodo_lido("ontem", "2026-03-14", "2026-03-14")}},
      {"12345678901234567890?", {Tema::Procura, {"12345678901234567890"}}},
      {"9223372036854775807?", {}},
      {"vendas de arroz em março", {Tema::Vendas, {"arroz"}, periodo_lido("em março de 2026", "2026-03-01", "2026-03-15")}},
      // one question per step; each also holds a word of a later step
      {"alertas de stock", {Tema::Alertas}},
      {"algo fora do habitual nas vendas", {Tema::Alertas, {"algo", "fora", "habitual"}}},
      {"previsao de vendas", {Tema::Previsao}},
      {"como vai ser o fecho do mes", {Tema::Previsao, {}, periodo_lido("este mês", "2026-03-01", "2026-03-15")}},
      {"o que vai acabar?", {Tema::Ruptura}},
      {"artigos abaixo do minimo", {Tema::Ruptura, {"abaixo", "minimo"}}},
      {"caixa e vendas", {Tema::Caixa}},
      {"top clientes", {Tema::MelhoresClientes}},
      {"maiores vendas de stock", {Tema::MaisVendidos}},
      {"quanto devo", {Tema::APagar}},
      {"pagamentos a fornecedores", {Tema::APagar}},
      {"quem recebi e pagamentos", {Tema::AReceber}},  // "recebi" keeps "pag" out of step 6
      {"quanto pagou o joao", {Tema::Procura, {"joao"}}},
      {"saldo do joao", {Tema::AReceber, {"joao"}}},
      {"stock do arroz", {Tema::Stock, {"arroz"}}},
      {"quanto ha de arroz", {Tema::Stock, {"arroz"}}},
      {"preco e lucro", {Tema::Preco}},
      {"margem e iva", {Tema::Lucro}},
      {"venda media e iva", {Tema::Ticket}},
      {"iva das vendas", {Tema::Iva}},
      {"compras e vendas", {Tema::Compras}},
      {"gastos", {Tema::Compras}},
      {"compras dos clientes", {Tema::Vendas}},
      {"facturacao", {Tema::Vendas}},
      {"como foram as receitas", {Tema::Vendas}},
      {"vendas de arroz ontem", {Tema::Vendas, {"arroz"}, periodo_lido("ontem", "2026-03-14", "2026-03-14")}},
      {"ontem arroz", {}},  // a period with a term and no question mark
      {"ontem arroz?", {Tema::Procura, {"arroz"}, periodo_lido("ontem", "2026-03-14", "2026-03-14")}},
  };
  // Runs with the default day, on which the expected periods of the table are based.
  for (const auto& c : casos) EXPECT_EQ(ler_questao(c.texto), c.esperada) << c.texto;
}

}  // namespace
}  // namespace mercalo
