// The question assistant: a question typed in everyday Portuguese read into
// the period it names, the topic it asks about and the leftover words that may
// name an article or a customer, and the answer built from them. The reading
// is pure (fixed word lists, today's date passed in); the answer reads the
// database and never writes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/relogio.h"
#include "rpc/records/inteligencia.h"
#include "state/estado.h"

namespace mercalo::servicos {

// A period named in the question: `de` and `ate` both included; `ate` is
// never later than today (a future year or month leaves `de` after `ate`).
struct Periodo {
  std::string rotulo;  // how the answer names it: "ontem", "este mês", "em março de 2025"
  Data de;
  Data ate;
  bool operator==(const Periodo&) const = default;
};

// The topic of a question, in the order the answers are chosen.
enum class Tema {
  Alertas,
  Previsao,
  Ruptura,
  Caixa,
  MelhoresClientes,
  MaisVendidos,
  AReceber,
  APagar,
  Stock,
  Preco,
  Lucro,
  Ticket,
  Iva,
  Compras,
  Vendas,
  Procura,
};

struct Pergunta {
  std::vector<std::string> termos;  // in the order of the question, repetitions kept
  std::optional<Periodo> periodo;
  Tema tema = Tema::Vendas;
};

// Lower case by Unicode, the Portuguese accents taken off, every character
// that is not a letter or a digit turned into a blank, and the words joined by
// one blank ("Preço do açúcar (1kg)" gives "preco do acucar 1kg"). Article and
// customer names go through the same function before they are compared with
// the search terms.
std::string normalizar_pergunta(std::string_view texto);

// Whether a normalised word may name an article or a customer: two bytes or
// more, not a stop word, not a topic word, not a month name, not a number.
bool termo_de_procura(std::string_view palavra);

// The reading of a question asked on `hoje`; none for a question without
// words or one that matches no topic.
std::optional<Pergunta> ler_pergunta(std::string_view texto, Data hoje);

// An article or customer whose name matches the search terms.
struct Candidato {
  int64_t id = 0;
  std::string nome;
};

// The article candidates and the customer candidates with the best score of
// each list (0 when the list is empty), shortest names first.
struct Candidatos {
  std::vector<Candidato> artigos;
  uint64_t pontos_artigos = 0;
  std::vector<Candidato> clientes;
  uint64_t pontos_clientes = 0;
};

// Every active article and every customer scored against the terms, in
// memory: the terms never reach SQL.
Candidatos procurar_candidatos(const EstadoApp& estado, const std::vector<std::string>& termos);

// The sentence of the alerts answer: each alert named by its `tipo`, in the
// order of the list ("Há 2 coisas fora do habitual: stock parado e clientes
// em atraso.").
std::string frase_dos_alertas(const Json& lista);

// The answer object {entendi, resposta, linhas, ligacao, nota}, or null for a
// plain search that found nothing.
Json responder_pergunta(EstadoApp& estado, const Pergunta& pergunta, Data hoje);

// inteligencia.perguntar
Json inteligencia_perguntar(EstadoApp& estado, const rpc::inteligencia::PerguntaIn& in);

}  // namespace mercalo::servicos
