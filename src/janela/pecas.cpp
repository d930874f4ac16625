#include "janela/pecas.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "core/erro.h"

namespace mercalo::janela {

namespace {

bool partivel(const Json& v) { return v.is_array() || v.is_object() || v.is_string(); }

Json vazio(const Json& v) { return v.is_array() ? Json::array() : v.is_object() ? Json::object() : Json(""); }

// The members of one long array or object, already empty at `caminho`,
// gathered a run at a time into pieces of about `limite` bytes.
class Corrida {
 public:
  Corrida(const Json& caminho, bool lista, size_t limite, std::vector<std::string>& pecas)
      : cabeca_("{\"c\":" + json_compacto(caminho) + (lista ? ",\"itens\":[" : ",\"campos\":{")),
        fecho_(lista ? "]}" : "}}"),
        limite_(limite),
        pecas_(pecas) {}

  // A member's text: an item, or "key":value.
  void juntar(std::string_view membro) {
    if (!texto_.empty() && texto_.size() + membro.size() + 1 > limite_) fechar();
    if (!texto_.empty()) texto_ += ',';
    texto_ += membro;
  }

  void fechar() {
    if (texto_.empty()) return;
    pecas_.push_back(cabeca_ + texto_ + fecho_);
    texto_.clear();
  }

 private:
  std::string cabeca_;
  const char* fecho_;
  size_t limite_;
  std::vector<std::string>& pecas_;
  std::string texto_;
};

// A long string, already "" at `caminho`, in pieces cut between characters.
void encher_texto(std::string_view s, const Json& caminho, size_t limite, std::vector<std::string>& pecas) {
  const std::string cabeca = "{\"c\":" + json_compacto(caminho) + ",\"texto\":";
  for (size_t i = 0; i < s.size();) {
    size_t n = std::min(limite, s.size() - i);
    while (n > 1 && i + n < s.size() && (uint8_t(s[i + n]) & 0xC0) == 0x80) --n;
    pecas.push_back(cabeca + json_compacto(Json(std::string(s.substr(i, n)))) + "}");
    i += n;
  }
}

struct Repartidor {
  size_t limite;
  std::vector<std::string> pecas;

  // The items or members of `v`, already empty at `caminho`, a run at a time;
  // one too long goes in empty and is filled in by pieces of its own.
  void encher(const Json& v, const Json& caminho) {
    if (v.is_string()) return encher_texto(v.get_ref<const std::string&>(), caminho, limite, pecas);
    const bool lista = v.is_array();
    Corrida corrida(caminho, lista, limite, pecas);
    size_t posicao = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++posicao) {
      std::string membro = lista ? std::string() : json_compacto(Json(it.key())) + ":";
      std::string texto = json_compacto(*it);
      const bool longo = texto.size() > limite && partivel(*it);
      membro += longo ? json_compacto(vazio(*it)) : texto;
      corrida.juntar(membro);
      if (longo) {
        corrida.fechar();
        Json abaixo = caminho;
        abaixo.push_back(lista ? Json(posicao) : Json(it.key()));
        encher(*it, abaixo);
      }
    }
    corrida.fechar();
  }
};

// The parser's input over the text: it tells how far the parser has read.
// At each of the parser's events that far is the end of what the event
// closes, but after a number, where it may have read one character past.
struct LeituraMarcada {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p;
  const char** lido;

  reference operator*() const { return *p; }
  LeituraMarcada& operator++() {
    *lido = ++p;
    return *this;
  }
  LeituraMarcada operator++(int) {
    LeituraMarcada antes = *this;
    ++*this;
    return antes;
  }
  bool operator==(const LeituraMarcada& o) const { return p == o.p; }
};

// Cuts compact text as the parser reads it. Each open array or object is a
// level; a level is long once its text so far passes the limit (the whole
// value is, from the start): it then goes into its parent's run empty, and
// its members go into runs of its own as each ends. Until then its members
// are only noted as stretches of the text, copied into its runs if it turns
// long and into its parent's run as one member if it never does.
class Cortador {
 public:
  Cortador(std::string_view texto, size_t limite) : texto_(texto), limite_(limite), lido_(texto.data()) {}

  EmPecas cortar() && {
    LeituraMarcada inicio{texto_.data(), &lido_};
    LeituraMarcada fim{texto_.data() + texto_.size(), &lido_};
    Json::sax_parse(inicio, fim, this);
    return {std::move(esqueleto_), std::move(pecas_)};
  }

  bool null() { return escalar(false); }
  bool boolean(bool) { return escalar(false); }
  bool number_integer(Json::number_integer_t) { return escalar(true); }
  bool number_unsigned(Json::number_unsigned_t) { return escalar(true); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return escalar(true); }
  bool binary(Json::binary_t&) { return true; }  // never in a text
  bool string(Json::string_t& s);
  bool start_object(size_t) { return abrir(false); }
  bool start_array(size_t) { return abrir(true); }
  bool key(Json::string_t& chave) {
    Nivel& n = niveis_.back();
    n.chave = chave;
    n.inicio_valor = lido() + 1;  // past the ':'
    return true;
  }
  bool end_object() { return fechar_nivel(); }
  bool end_array() { return fechar_nivel(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) { throw Erro::json(e.what()); }

 private:
  struct Nivel {
    bool lista;
    size_t inicio;          // its '[' or '{'
    size_t inicio_membro;   // the current member's first character (a member's key, in an object)
    size_t inicio_valor;    // the current member's value
    std::string chave;      // the current member's key
    size_t posicao = 0;     // the current item's position
    Json caminho;           // once long: its place
    std::optional<Corrida> corrida;                  // once long: its run
    std::vector<std::pair<size_t, size_t>> membros;  // until then: its members so far
  };

  size_t lido() const { return size_t(lido_ - texto_.data()); }
  std::string_view trecho(size_t inicio, size_t fim) const { return texto_.substr(inicio, fim - inicio); }

  bool abrir(bool lista) {
    const size_t depois = lido();
    Nivel n{lista, depois - 1, depois, depois, {}, 0, Json::array(), std::nullopt, {}};
    if (niveis_.empty()) {
      n.corrida.emplace(n.caminho, lista, limite_, pecas_);
      esqueleto_ = lista ? "[]" : "{}";
    }
    niveis_.push_back(std::move(n));
    return true;
  }

  bool escalar(bool numero) {
    size_t fim = lido();
    if (numero && fim > 0 && (texto_[fim - 1] < '0' || texto_[fim - 1] > '9')) --fim;
    if (niveis_.empty()) {
      esqueleto_ = std::string(texto_);
      return true;
    }
    membro_acabou(fim, false);
    return true;
  }

  bool fechar_nivel() {
    const size_t fim = lido();
    if (!niveis_.back().corrida && fim - niveis_.back().inicio > limite_) tornar_longo(niveis_.size() - 1);
    Nivel& n = niveis_.back();
    const bool longo = n.corrida.has_value();
    if (longo) n.corrida->fechar();
    niveis_.pop_back();
    if (!niveis_.empty()) membro_acabou(fim, longo);
    return true;
  }

  // The member that ends at `fim` (before a ',', ']' or '}') goes into its level's
  // run, or is noted; a long one is already in, empty.
  void membro_acabou(size_t fim, bool ja_dentro) {
    Nivel& n = niveis_.back();
    if (!ja_dentro) {
      if (n.corrida) {
        n.corrida->juntar(trecho(n.inicio_membro, fim));
      } else {
        n.membros.emplace_back(n.inicio_membro, fim);
        if (fim - n.inicio > limite_) tornar_longo(niveis_.size() - 1);
      }
    }
    n.inicio_membro = n.inicio_valor = fim + 1;
    ++n.posicao;
  }

  std::string chave_de(const Nivel& pai) const {
    return pai.lista ? std::string() : std::string(trecho(pai.inicio_membro, pai.inicio_valor));
  }

  Json caminho_abaixo(const Nivel& pai) const {
    Json c = pai.caminho;
    c.push_back(pai.lista ? Json(pai.posicao) : Json(pai.chave));
    return c;
  }

  // Level `i` goes into its parent's run empty; its members so far go into its own.
  void tornar_longo(size_t i) {
    if (niveis_[i].corrida) return;
    tornar_longo(i - 1);  // the whole value is long from the start
    Nivel& pai = niveis_[i - 1];
    Nivel& n = niveis_[i];
    pai.corrida->juntar(chave_de(pai) + (n.lista ? "[]" : "{}"));
    pai.corrida->fechar();
    n.caminho = caminho_abaixo(pai);
    n.corrida.emplace(n.caminho, n.lista, limite_, pecas_);
    for (const auto& [inicio, fim] : n.membros) n.corrida->juntar(trecho(inicio, fim));
    std::vector<std::pair<size_t, size_t>>().swap(n.membros);
  }

  std::string_view texto_;
  size_t limite_;
  const char* lido_;
  std::vector<Nivel> niveis_;
  std::string esqueleto_;
  std::vector<std::string> pecas_;
};

bool Cortador::string(Json::string_t& s) {
  const size_t fim = lido();
  if (niveis_.empty()) {
    esqueleto_ = "\"\"";
    encher_texto(s, Json::array(), limite_, pecas_);
    return true;
  }
  const size_t i = niveis_.size() - 1;
  if (fim - niveis_[i].inicio_valor <= limite_) {
    membro_acabou(fim, false);
    return true;
  }
  tornar_longo(i);
  Nivel& n = niveis_[i];
  n.corrida->juntar(chave_de(n) + "\"\"");
  n.corrida->fechar();
  encher_texto(s, caminho_abaixo(n), limite_, pecas_);
  membro_acabou(fim, true);
  return true;
}

}  // namespace

EmPecas repartir(const Json& valor, size_t limite) {
  if (!partivel(valor)) return {json_compacto(valor), {}};
  Repartidor r{std::max<size_t>(limite, 16), {}};
  r.encher(valor, Json::array());
  return {json_compacto(vazio(valor)), std::move(r.pecas)};
}

EmPecas repartir_texto(std::string_view texto, size_t limite) {
  return Cortador(texto, std::max<size_t>(limite, 16)).cortar();
}

}  // namespace mercalo::janela
