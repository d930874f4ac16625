// Decoding of a call's JSON parameters into its argument record.
//
// A record is a plain struct plus one table of fields, declared once:
//
//   struct IdIn { int64_t id = 0; };
//   const Registo<IdIn>& registo(tag<IdIn>) {
//     static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
//     return r;
//   }
//   IdIn p = decodificar<IdIn>(params);
//
// The member's C++ type gives the field's type (text, integers, number,
// boolean, JSON value, yes/no, lists, maps, nested records; std::optional for
// the optional forms). The table gives the key and the presence:
// - obrigatorio: absent fails with "missing field `key`";
// - opcional (std::optional members only): absent or null gives none; in the
//   array form the position must still be there (null allowed);
// - omissao: absent, or missing at the end of an array, keeps the value the
//   struct is built with (its member initializer: 0, false, "", empty list,
//   none, or whatever the struct declares); null is still refused by a type
//   that is not optional.
// A record built with `todos_com_omissao` treats every field as omissao.
//
// Objects are read by key (unknown keys skipped), arrays by position; null
// params are read as an empty object. Every failure throws Erro::json with the
// decoder's message, so the user sees "Parâmetros inválidos: " + message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "core/limites.h"

namespace mercalo::rpc {

// A yes/no field (`ler_sim_nao`): yes, no or none.
struct SimNao : std::optional<bool> {
  using std::optional<bool>::optional;
  using std::optional<bool>::operator=;
};

// The most of a refused text a refusal quotes back, in characters: a longer
// one is cut there with an ellipsis (a name, a value, a method's name).
inline constexpr size_t kCitacaoMaxima = 40;

// ---- Field readers -------------------------------------------------------
// Each converts one JSON value (an object entry's value or an array element)
// or throws Erro::json with the decoder's message. The optional forms give
// none for null.

std::string ler_texto(const Json& v);
std::optional<std::string> ler_texto_opcional(const Json& v);
int64_t ler_inteiro(const Json& v);
std::optional<int64_t> ler_inteiro_opcional(const Json& v);
int32_t ler_inteiro32(const Json& v);
uint64_t ler_inteiro_sem_sinal(const Json& v);
uint32_t ler_inteiro32_sem_sinal(const Json& v);
std::optional<uint32_t> ler_inteiro32_sem_sinal_opcional(const Json& v);
uint16_t ler_inteiro16_sem_sinal(const Json& v);
double ler_decimal(const Json& v);
std::optional<double> ler_decimal_opcional(const Json& v);
bool ler_logico(const Json& v);
std::optional<bool> ler_logico_opcional(const Json& v);
Json ler_valor_json(const Json& v);
std::optional<Json> ler_valor_json_opcional(const Json& v);
SimNao ler_sim_nao(const Json& v);
std::vector<int64_t> ler_lista_inteiros(const Json& v);
std::vector<std::string> ler_lista_textos(const Json& v);
std::optional<std::vector<std::string>> ler_lista_textos_opcional(const Json& v);
std::map<std::string, std::string> ler_mapa_textos(const Json& v);
std::map<std::string, int64_t> ler_mapa_inteiros(const Json& v);

// ---- Messages, for decoders written by hand ------------------------------

// The offending value as messages name it: null, boolean `true`, integer `5`,
// floating point `2.5`, string "a\"b", sequence, map.
std::string descrever_valor(const Json& v);
// "invalid type: {value}, expected {esperado}"
[[noreturn]] void falhar_tipo(const Json& v, std::string_view esperado);
// "invalid value: {value}, expected {esperado}"
[[noreturn]] void falhar_valor(const Json& v, std::string_view esperado);

// ---- Record tables -------------------------------------------------------

enum class Tipo : uint8_t {
  Texto, Inteiro, Inteiro32, SemSinal, SemSinal32, SemSinal16, Decimal, Logico, ValorJson, SimNao,
  ListaTextos, ListaInteiros, MapaTextos, MapaInteiros, Registo, ListaRegistos,
};

enum class Presenca : uint8_t { Obrigatorio, Opcional, Omissao };

struct RegistoBase;

struct Campo {
  std::string_view chave;
  Tipo tipo;
  bool opcional;  // the member is std::optional (or SimNao): null gives none
  Presenca presenca;
  uint32_t deslocamento;        // of the member inside the record
  const RegistoBase* sub;       // Registo and ListaRegistos: the nested record
  uint32_t maximo = 0;          // Texto and ListaTextos: most characters of a text (`ate`); 0: no cap
  const Limite* limite = nullptr;  // Inteiro, Decimal and MapaInteiros: bounds of the number (`entre`)
  bool data = false;            // Texto: a date "AAAA-MM-DD" or blank (`como_data`)
};

// What the engine asks of a nested record's C++ type.
enum class Operacao : uint8_t { CriarOpcional, LimparOpcional, CriarListaOpcional, LimparListaOpcional, IniciarLista, Acrescentar };

struct RegistoBase {
  std::string nome;          // "IdIn": messages say "struct IdIn"
  std::string texto;         // "struct IdIn with 1 element"
  std::vector<Campo> campos; // declared order, also the array order
  std::vector<uint8_t> por_chave;  // field indices in ascending byte order of key
  bool todos_com_omissao = false;
  void* (*operar)(Operacao, void*, size_t) = nullptr;

 protected:
  RegistoBase(std::string_view nome, std::vector<Campo> campos, bool todos_com_omissao,
              void* (*operar)(Operacao, void*, size_t));
};

// Decodes `valor` into the record at `destino` (built with its defaults).
// `topo`: the whole params, where null reads as an empty object.
void decodificar_em(const RegistoBase& r, const Json& valor, void* destino, bool topo);

template <class T>
struct tag {};

inline constexpr struct TodosComOmissao {} todos_com_omissao{};

template <class T>
struct CampoDe {
  Campo campo;
};

template <class T>
struct Registo : RegistoBase {
  Registo(std::string_view nome, std::initializer_list<CampoDe<T>> campos)
      : RegistoBase(nome, lista(campos), false, &operar_em) {}
  Registo(std::string_view nome, std::initializer_list<CampoDe<T>> campos, TodosComOmissao)
      : RegistoBase(nome, lista(campos), true, &operar_em) {}

 private:
  static std::vector<Campo> lista(std::initializer_list<CampoDe<T>> campos) {
    std::vector<Campo> r;
    r.reserve(campos.size());
    for (const auto& c : campos) r.push_back(c.campo);
    return r;
  }
  static void* operar_em(Operacao op, void* p, size_t n) {
    switch (op) {
      case Operacao::CriarOpcional: return &static_cast<std::optional<T>*>(p)->emplace();
      case Operacao::LimparOpcional: static_cast<std::optional<T>*>(p)->reset(); return nullptr;
      case Operacao::CriarListaOpcional: return &static_cast<std::optional<std::vector<T>>*>(p)->emplace();
      case Operacao::LimparListaOpcional: static_cast<std::optional<std::vector<T>>*>(p)->reset(); return nullptr;
      case Operacao::IniciarLista: {
        auto* l = static_cast<std::vector<T>*>(p);
        l->clear();
        l->reserve(n);
        return l;
      }
      case Operacao::Acrescentar: return &static_cast<std::vector<T>*>(p)->emplace_back();
    }
    return nullptr;
  }
};

// ---- Type words from member types ----------------------------------------

namespace detalhe {

template <Tipo T, bool O = false>
struct Palavra {
  static constexpr Tipo tipo = T;
  static constexpr bool opcional = O;
  using Sub = void;
};

template <class M>
struct TipoDe {  // anything else must be a record with a table
  static constexpr Tipo tipo = Tipo::Registo;
  static constexpr bool opcional = false;
  using Sub = M;
};
template <> struct TipoDe<std::string> : Palavra<Tipo::Texto> {};
template <> struct TipoDe<int64_t> : Palavra<Tipo::Inteiro> {};
template <> struct TipoDe<int32_t> : Palavra<Tipo::Inteiro32> {};
template <> struct TipoDe<uint64_t> : Palavra<Tipo::SemSinal> {};
template <> struct TipoDe<uint32_t> : Palavra<Tipo::SemSinal32> {};
template <> struct TipoDe<uint16_t> : Palavra<Tipo::SemSinal16> {};
template <> struct TipoDe<double> : Palavra<Tipo::Decimal> {};
template <> struct TipoDe<bool> : Palavra<Tipo::Logico> {};
template <> struct TipoDe<Json> : Palavra<Tipo::ValorJson> {};
template <> struct TipoDe<SimNao> : Palavra<Tipo::SimNao, true> {};
template <> struct TipoDe<std::vector<std::string>> : Palavra<Tipo::ListaTextos> {};
template <> struct TipoDe<std::vector<int64_t>> : Palavra<Tipo::ListaInteiros> {};
template <> struct TipoDe<std::map<std::string, std::string>> : Palavra<Tipo::MapaTextos> {};
template <> struct TipoDe<std::map<std::string, int64_t>> : Palavra<Tipo::MapaInteiros> {};
template <class R>
struct TipoDe<std::vector<R>> {
  static constexpr Tipo tipo = Tipo::ListaRegistos;
  static constexpr bool opcional = false;
  using Sub = R;
};
template <class M>
struct TipoDe<std::optional<M>> : TipoDe<M> {
  static_assert(!TipoDe<M>::opcional, "optional of an optional type");
  static constexpr bool opcional = true;
};

template <class T, class M>
CampoDe<T> campo(std::string_view chave, M T::*membro, Presenca presenca) {
  using D = TipoDe<M>;
  const RegistoBase* sub = nullptr;
  if constexpr (D::tipo == Tipo::Registo || D::tipo == Tipo::ListaRegistos) sub = &registo(tag<typename D::Sub>{});
  const T amostra{};
  const auto desl = reinterpret_cast<const char*>(std::addressof(amostra.*membro)) -
                    reinterpret_cast<const char*>(std::addressof(amostra));
  return {Campo{chave, D::tipo, D::opcional, presenca, static_cast<uint32_t>(desl), sub}};
}

}  // namespace detalhe

template <class T, class M>
CampoDe<T> obrigatorio(std::string_view chave, M T::*membro) {
  static_assert(!detalhe::TipoDe<M>::opcional, "a required field has a type that is not optional");
  return detalhe::campo(chave, membro, Presenca::Obrigatorio);
}

template <class T, class M>
CampoDe<T> opcional(std::string_view chave, M T::*membro) {
  static_assert(detalhe::TipoDe<M>::opcional, "an optional field needs an optional type");
  return detalhe::campo(chave, membro, Presenca::Opcional);
}

template <class T, class M>
CampoDe<T> omissao(std::string_view chave, M T::*membro) {
  return detalhe::campo(chave, membro, Presenca::Omissao);
}

// Documented maximum lengths of texts, in characters once trimmed, checked
// on decoding before any work is done with them.
inline constexpr uint32_t kPesquisaMaxima = 200;    // search texts
inline constexpr uint32_t kNomeMaximo = 200;        // names and descriptions
inline constexpr uint32_t kTextoLivreMaximo = 2000; // notes, reasons and other free texts

// A text field (or list of texts) capped at `caracteres`: a longer one fails
// with "Texto demasiado longo em {key} (até {n} caracteres).".
//   ate(opcional("q", &Filtro::q), kPesquisaMaxima)
template <class T>
CampoDe<T> ate(CampoDe<T> c, uint32_t caracteres) {
  c.campo.maximo = caracteres;
  return c;
}

// A number field (integer, real, or the values of a map of text to integer)
// kept within `limite` (core/limites.h): a number past it fails with
// "Valor inválido em {key}: entre {min} e {max}." before any work is done.
//   entre(obrigatorio("valor", &MovimentoIn::valor), kMontante)
template <class T>
CampoDe<T> entre(CampoDe<T> c, const Limite& limite) {
  c.campo.limite = &limite;
  return c;
}

// A text field holding a date: once trimmed, blank (no date) or a real
// "AAAA-MM-DD" date; anything else fails with "Data inválida em {key}: …".
//   como_data(opcional("data_fim", &CupaoIn::data_fim))
template <class T>
CampoDe<T> como_data(CampoDe<T> c) {
  c.campo.data = true;
  return c;
}

// The record T from the call's params (null reads as an empty object).
template <class T>
T decodificar(const Json& params) {
  T valor{};
  decodificar_em(registo(tag<T>{}), params, &valor, true);
  return valor;
}

}  // namespace mercalo::rpc
