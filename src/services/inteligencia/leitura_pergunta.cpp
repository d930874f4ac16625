// Reading a question: normalisation, words, the period, the search terms,
// the flags and the topic. Pure computation on the text and today's date.
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/unicode.h"
#include "services/inteligencia/pergunta.h"

namespace mercalo::servicos {

namespace leitura_pergunta {

using std::string_view;

// The stop words: words that never name an article or a customer.
constexpr std::array<string_view, 169> kPalavrasVazias{
    "o", "a", "os", "as", "um", "uma", "uns", "umas", "de", "do", "da", "dos", "das", "d", "em", "no", "na", "nos",
    "nas", "ao", "aos", "para", "pra", "por", "pelo", "pela", "pelos", "pelas", "com", "sem", "que", "qual", "quais",
    "quanto", "quanta", "quantos", "quantas", "quem", "como", "onde", "quando", "e", "ou", "foi", "foram", "sao",
    "ser", "esta", "estao", "estava", "tenho", "tem", "temos", "tenhamos", "ha", "houve", "havia", "meu", "minha",
    "meus", "minhas", "nosso", "nossa", "eu", "me", "mim", "este", "estes", "estas", "esse", "essa", "isso", "isto",
    "aquele", "aquela", "ja", "ainda", "mais", "menos", "muito", "muitos", "total", "totais", "valor", "valores",
    "kz", "kwanzas", "sobre", "ate", "desde", "entre", "dia", "dias", "semana", "semanas", "mes", "meses", "ano",
    "anos", "hoje", "ontem", "anteontem", "passado", "passada", "ultimo", "ultima", "ultimos", "ultimas", "actual",
    "atual", "corrente", "neste", "nesta", "nestes", "deste", "desta", "agora", "afinal", "dizer", "diz", "diga",
    "mostra", "mostrar", "mostre", "ver", "saber", "quero", "queria", "pode", "podes", "favor", "mercalo", "fiz",
    "fizemos", "unidade", "unidades", "un", "artigo", "artigos", "produto", "produtos", "cliente", "clientes",
    "loja", "empresa", "existe", "existem", "ficou", "ficaram", "resta", "restam", "sobrou", "sobra", "anda",
    "andam", "vai", "vao", "dinheiro", "numero", "quantidade", "conta", "contas", "algum", "alguma", "alguns",
    "algumas", "tudo", "todos", "todas",
};

// The topic stems: a word that begins with one of them asks about a topic
// and is never a search term.
constexpr std::array<string_view, 60> kRaizesDeTema{
    "alerta", "problema", "errad", "invulga", "atenc", "previs", "prever", "projec", "esgot", "ruptur", "acab",
    "caixa", "melhor", "maior", "top", "client", "compr", "vend", "factur", "fatur", "receit", "deve", "devo",
    "devem", "devemo", "divid", "receb", "atras", "devedor", "credor", "pag", "fornecedor", "stock", "estoq",
    "existenc", "inventar", "armaz", "preco", "precos", "custa", "pvp", "lucr", "margem", "ganh", "rentab", "ticket",
    "talao", "medio", "media", "iva", "impost", "gast", "despes", "documento", "doc", "fecho", "fechar", "faltam",
    "falta", "saldo",
};

// The month names as normalisation leaves them (March without its cedilla).
constexpr std::array<string_view, 12> kMeses{"janeiro", "fevereiro", "marco",    "abril",   "maio",     "junho",
                                             "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};

// The Portuguese accented small letters and the plain letter of each.
char letra_sem_acento(char32_t c) {
  // Only small letters are listed because the caller lowers the text first. The 0 means there is
  // no replacement and the caller must judge the character itself.
  switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': return 'a';
    case U'ç': return 'c';
    case U'è': case U'é': case U'ê': case U'ë': return 'e';
    case U'ì': case U'í': case U'î': case U'ï': return 'i';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return 'o';
    case U'ù': case U'ú': case U'û': case U'ü': return 'u';
    default: return 0;
  }
}

// Compares whole words exactly, so the lists must hold their entries as normalisation leaves them:
// small letters without accents.
template <size_t N>
bool na_lista(const std::array<string_view, N>& lista, string_view w) {
  for (string_view x : lista)
    if (x == w) return true;
  return false;
}

// A word of digits only that fits a 64-bit signed integer.
std::optional<int64_t> numero_inteiro(string_view w) {
  if (w.empty()) return std::nullopt;
  // The digit check comes first because from_chars would also accept a leading minus sign.
  for (char c : w)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t v = 0;
  const auto [fim, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // A run of digits too long for 64 bits reports an error here and is treated as no number at all.
  if (ec != std::errc{} || fim != w.data() + w.size()) return std::nullopt;
  return v;
}

// Only 2000 to 2100 reads as a year, so a quantity such as 500 in a question does not select a
// period.
std::optional<int> ano_da_palavra(string_view w) {
  const auto v = numero_inteiro(w);
  if (!v || *v < 2000 || *v > 2100) return std::nullopt;
  return int(*v);
}

// The words of a normalised question and the word tests made on them.
struct Palavras {
  std::string texto;
  // The views point into `texto` of this same object. It must stay where it was built, and `texto`
  // must not change afterwards; the functions below take it by const reference for that reason.
  std::vector<string_view> lista;

  explicit Palavras(std::string normalizado) : texto(std::move(normalizado)) {
    string_view resto = texto;
    while (!resto.empty()) {
      const size_t fim = resto.find(' ');
      // With no further space `fim` is npos and substr takes the whole remainder as the last word.
      // Normalised text has single spaces and none at the ends, so no empty word appears.
      lista.push_back(resto.substr(0, fim));
      if (fim == string_view::npos) break;
      resto.remove_prefix(fim + 1);
    }
  }
  bool tem(string_view w) const {
    for (string_view x : lista)
      if (x == w) return true;
    return false;
  }
  // A prefix test on each word, which lets one stem cover its inflections: "vend" matches "vendi",
  // "vendas" and "vendemos".
  bool comeca(string_view p) const {
    for (string_view x : lista)
      if (x.starts_with(p)) return true;
    return false;
  }
  bool comeca_algum(std::initializer_list<string_view> ps) const {
    for (string_view p : ps)
      if (comeca(p)) return true;
    return false;
  }
  bool seguidas(string_view a, string_view b) const {
    for (size_t i = 0; i + 1 < lista.size(); ++i)
      if (lista[i] == a && lista[i + 1] == b) return true;
    return false;
  }
  bool frase(string_view f) const {
    // The added margins make the phrase match whole words only, even at either end of the text:
    // "vende mais" is not found in "revende mais".
    const std::string com_margens = " " + texto + " ";
    return com_margens.find(" " + std::string(f) + " ") != std::string::npos;
  }
  bool frase_alguma(std::initializer_list<string_view> fs) const {
    for (string_view f : fs)
      if (frase(f)) return true;
    return false;
  }
};

Data dia_um(std::chrono::year ano, std::chrono::month mes) { return ano / mes / std::chrono::day{1}; }
Data ultimo_dia(std::chrono::year ano, std::chrono::month mes) {
  return Data{std::chrono::year_month_day_last{ano, std::chrono::month_day_last{mes}}};
}
Data mais_cedo(Data a, Data b) { return b < a ? b : a; }

std::optional<Periodo> ultimos_n(const Palavras& p, Data hoje) {
  const auto& w = p.lista;
  // A match needs three words in a row: the opening word, a number and a unit. If one does not
  // fit, the search goes on, so an earlier "ultimos" without a number does not hide a later
  // complete expression.
  for (size_t i = 0; i + 2 < w.size(); ++i) {
    if (w[i] != "ultimos" && w[i] != "ultimas") continue;
    const auto n = numero_inteiro(w[i + 1]);
    if (!n) continue;
    const string_view unidade = w[i + 2];
    // Months count as 30 days, not as calendar months.
    int64_t por_unidade = 0;
    if (unidade == "dia" || unidade == "dias") por_unidade = 1;
    else if (unidade == "mes" || unidade == "meses") por_unidade = 30;
    else if (unidade == "semana" || unidade == "semanas") por_unidade = 7;
    else continue;
    // The limits turn a zero into 1 and keep the multiplication and the date arithmetic small,
    // whatever number was typed.
    const int64_t quantos = std::clamp<int64_t>(*n, 1, 3650);
    // Today is one of the days counted, hence the minus one: "ultimos 7 dias" starts six days ago,
    // and "ultimos 3 meses" covers 90 days, starting 89 days ago.
    return Periodo{"nos últimos " + std::to_string(quantos) + " " + std::string(unidade),
                   somar_dias(hoje, -(quantos * por_unidade - 1)), hoje};
  }
  return std::nullopt;
}

std::optional<Periodo> mes_nomeado(const Palavras& p, Data hoje) {
  using namespace std::chrono;
  for (string_view w : p.lista) {
    for (size_t m = 0; m < kMeses.size(); ++m) {
      if (w != kMeses[m]) continue;
      const month mes{unsigned(m + 1)};
      std::optional<int> ano;
      // The year may stand anywhere in the question, not just beside the month; the first word
      // that reads as one wins.
      for (string_view x : p.lista)
        if ((ano = ano_da_palavra(x))) break;
      // Without a year, a month later than the current one means last year's: asked in March,
      // "outubro" is the October before. The current month belongs to this year and ends today.
      year y = ano ? year{*ano} : (mes > hoje.month() ? hoje.year() - years{1} : hoje.year());
      // Normalisation removed the cedilla, so the label shown to the reader restores it for March.
      const std::string nome = m == 2 ? std::string("março") : std::string(kMeses[m]);
      return Periodo{"em " + nome + " de " + std::to_string(int(y)), dia_um(y, mes), mais_cedo(hoje, ultimo_dia(y, mes))};
    }
  }
  return std::nullopt;
}

// The first match wins, so specific expressions are tested before the general words they contain:
// "semana passada" before "semana", "mes passado" before "mes", and "ano passado" before "ano".
// Returns none when the question names no period.
std::optional<Periodo> periodo_da_pergunta(const Palavras& p, Data hoje) {
  using namespace std::chrono;
  if (auto r = ultimos_n(p, hoje)) return r;
  if (p.tem("anteontem")) return Periodo{"anteontem", somar_dias(hoje, -2), somar_dias(hoje, -2)};
  if (p.tem("ontem")) return Periodo{"ontem", somar_dias(hoje, -1), somar_dias(hoje, -1)};
  if (p.tem("hoje")) return Periodo{"hoje", hoje, hoje};
  // The difference between weekdays is always 0 to 6 days, so this is the Monday on or before
  // today: two days back on a Wednesday, six on a Sunday.
  const Data segunda{sys_days{hoje} - (weekday{sys_days{hoje}} - Monday)};
  if (p.seguidas("semana", "passada") || p.seguidas("ultima", "semana")) {
    const Data de = somar_dias(segunda, -7);
    return Periodo{"na semana passada", de, mais_cedo(hoje, somar_dias(de, 6))};
  }
  if (p.tem("semana")) return Periodo{"esta semana", segunda, hoje};
  if (auto r = mes_nomeado(p, hoje)) return r;
  if (p.seguidas("mes", "passado") || p.seguidas("ultimo", "mes")) {
    // The day before the first of this month is the last day of the previous one, which also gives
    // the right year in January.
    const Data fim = somar_dias(dia_um(hoje.year(), hoje.month()), -1);
    return Periodo{"no mês passado", dia_um(fim.year(), fim.month()), fim};
  }
  if (p.tem("mes")) return Periodo{"este mês", dia_um(hoje.year(), hoje.month()), hoje};
  if (p.seguidas("ano", "passado") || p.seguidas("ultimo", "ano")) {
    const year y = hoje.year() - years{1};
    return Periodo{"em " + std::to_string(int(y)), y / January / 1, y / December / 31};
  }
  for (string_view w : p.lista)
    if (const auto ano = ano_da_palavra(w)) {
      const year y{*ano};
      // The current year ends today rather than on its last day.
      return Periodo{"em " + std::to_string(*ano), y / January / 1, mais_cedo(hoje, y / December / 31)};
    }
  if (p.tem("ano")) return Periodo{"este ano", hoje.year() / January / 1, hoje};
  return std::nullopt;
}

// The tests run in a fixed order and the first that holds decides, since many questions contain
// words of several topics. Moving a test changes the answers: the broad sales stems come late so
// that "vend" or "compr" does not swallow forecasts, rankings or purchases.
std::optional<Tema> tema_da_pergunta(const Palavras& p, bool pergunta, const std::optional<Periodo>& periodo,
                                     size_t termos) {
  // Computed ahead because it serves twice: it chooses which ranking is meant, and it keeps a
  // customer's purchases from being read as the company's own.
  const bool cliente = p.comeca("client") || p.frase_alguma({"quem compra", "quem comprou", "quem mais compra"});
  const bool ranking = p.comeca_algum({"melhor", "maior", "top"}) ||
                       p.frase_alguma({"mais vendido", "mais vendidos", "vende mais", "vendeu mais", "compra mais",
                                       "comprou mais", "compram mais"});
  if (p.comeca_algum({"alerta", "problema", "errad", "invulga"}) || p.frase("fora do habitual")) return Tema::Alertas;
  if (p.comeca_algum({"previs", "prever", "projec"}) ||
      p.frase_alguma({"fecho do mes", "fechar o mes", "vou vender", "vamos vender"}))
    return Tema::Previsao;
  // Tested before stock, so a question about what is running out is not answered with plain
  // quantities.
  if (p.comeca_algum({"esgot", "ruptur"}) || p.frase_alguma({"vai acabar", "vao acabar", "em falta", "abaixo do minimo"}))
    return Tema::Ruptura;
  if (p.comeca("caixa")) return Tema::Caixa;
  // "Quem comprou mais" sets both flags and asks for the best customers; "o mais vendido" sets
  // only the ranking and asks for articles.
  if (ranking) return cliente ? Tema::MelhoresClientes : Tema::MaisVendidos;
  // "pag" also begins "pagou" and "pagaram"; those words, and "recebi", stop the second half from
  // reading the question as money owed to suppliers.
  if (p.comeca_algum({"devo", "devemo", "credor"}) ||
      (p.comeca_algum({"pag", "fornecedor"}) && !p.comeca_algum({"pagou", "pagaram", "recebi"})))
    return Tema::APagar;
  // Must follow the payables test: "devemos" also begins with "deve", but it has already been
  // taken there through "devemo". What arrives here is "quem nos deve" and the like.
  if (p.comeca_algum({"deve", "devem", "divid", "receb", "atras", "devedor", "saldo"})) return Tema::AReceber;
  // A "quant" word alone is not enough, as "quanto vendi" asks for sales. It needs a companion
  // word: "quantos sacos ha" is about stock.
  if (p.comeca_algum({"stock", "estoq", "existenc", "inventar"}) ||
      (p.comeca("quant") && (p.tem("ha") || p.tem("tenho") || p.tem("temos") || p.tem("restam") ||
                             p.tem("sobram") || p.tem("unidades"))))
    return Tema::Stock;
  if (p.comeca_algum({"preco", "custa", "pvp"})) return Tema::Preco;
  if (p.comeca_algum({"lucr", "margem", "ganh", "rentab"})) return Tema::Lucro;
  if (p.comeca_algum({"ticket", "talao"}) || p.frase_alguma({"venda media", "media por venda"})) return Tema::Ticket;
  if (p.comeca_algum({"iva", "impost"})) return Tema::Iva;
  // "Compras de hoje" is what the company bought. "Compras do cliente silva" fails this test and
  // reaches the sales test below through "compr".
  if (!cliente && (p.tem("compramos") || p.tem("comprei") || p.tem("compras") || p.comeca_algum({"gast", "despes"})))
    return Tema::Compras;
  if (p.comeca_algum({"vend", "factur", "fatur", "receit", "compr"})) return Tema::Vendas;
  // A short question with just a period, such as "e ontem?", is taken as asking for sales. A
  // longer one, or one with a search term, is not.
  if (periodo && termos == 0 && p.lista.size() < 5) return Tema::Vendas;
  // The last resort is a search, and only for a real question that names something: "onde esta o
  // arroz?" leaves "arroz" to look for.
  if (pergunta && termos > 0) return Tema::Procura;
  return std::nullopt;
}

}  // namespace leitura_pergunta

// Lowers the text, strips the accents and turns each run of other characters into one space:
// "Preço do arroz?" becomes "preco do arroz".
std::string normalizar_pergunta(std::string_view texto) {
  const std::string minusculas = minusculas_unicode(texto);
  std::string r;
  r.reserve(minusculas.size());
  bool espaco_pendente = false;
  const auto juntar = [&](std::string_view pedaco) {
    // The space is written only when another letter follows, so none appears at the start or the
    // end and several separators give one.
    if (espaco_pendente && !r.empty()) r.push_back(' ');
    espaco_pendente = false;
    r.append(pedaco);
  };
  for (size_t i = 0; i < minusculas.size();) {
    size_t n = 1;
    const char32_t c = ler_caracter_utf8(minusculas, i, n);
    // A single byte of 0x80 or more cannot be a whole UTF-8 character, so it acts as a separator
    // instead of being copied into the result.
    const bool mal_formado = n == 1 && static_cast<unsigned char>(minusculas[i]) >= 0x80;
    if (const char simples = leitura_pergunta::letra_sem_acento(c); simples != 0) {
      juntar(std::string_view(&simples, 1));
    } else if (!mal_formado && letra_ou_digito_unicode(c)) {
      juntar(std::string_view(minusculas).substr(i, n));
    } else {
      espaco_pendente = true;
    }
    i += n;
  }
  return r;
}

// Expects a word already normalised. It is measured in bytes, and a topic stem excludes every word
// beginning with it: "vendas" is never searched for, nor is a month name or a number.
bool termo_de_procura(std::string_view palavra) {
  namespace l = leitura_pergunta;
  if (palavra.size() < 2 || l::na_lista(l::kPalavrasVazias, palavra) || l::na_lista(l::kMeses, palavra)) return false;
  for (std::string_view raiz : l::kRaizesDeTema)
    if (palavra.starts_with(raiz)) return false;
  return !l::numero_inteiro(palavra);
}

std::optional<Pergunta> ler_pergunta(std::string_view texto, Data hoje) {
  const leitura_pergunta::Palavras p(normalizar_pergunta(texto));
  // A text with no letter or digit leaves no words, and there is nothing to read.
  if (p.lista.empty()) return std::nullopt;
  Pergunta r;
  r.periodo = leitura_pergunta::periodo_da_pergunta(p, hoje);
  for (std::string_view w : p.lista)
    if (termo_de_procura(w)) r.termos.emplace_back(w);
  // The question mark is looked for in the original text, because normalisation turns it into a
  // space. Without one, an opening such as "quant" or "onde" anywhere in the words also counts.
  const bool pergunta = texto.find('?') != std::string_view::npos ||
                        p.comeca_algum({"quant", "qual", "quais", "quem", "como", "onde"});
  // The topic comes last because it depends on the period and the number of terms: both decide
  // whether a short or vague question still has a meaning.
  const auto tema = leitura_pergunta::tema_da_pergunta(p, pergunta, r.periodo, r.termos.size());
  if (!tema) return std::nullopt;
  r.tema = *tema;
  return r;
}

}  // namespace mercalo::servicos
