/*
 * Fills plain structs from JSON through field tables, and words the errors when a value does not
 * fit. decodificar_em hands the value to ler_registo, which walks an object by key or an array by
 * position; ler_campo then checks each value, converts it and writes it at the member's offset,
 * calling ler_registo again for nested records. The RegistoBase constructor prepares the sorted
 * key index that the object walk relies on. Failures leave by exception, so a destination may be
 * partly filled when one is thrown.
 */
#include "rpc/decodificador.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::rpc {

namespace {

// ---- Describing the offending value --------------------------------------

// The shortest text that reads back as the same float, laid out as the
// decoder's messages write it: 3.0, 2.5, 0.001, 1e21, 1.5e-7.
void escrever_decimal(std::string& s, double x) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // suffice and the error code can be ignored.
  char buf[32];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  (void)ec;
  std::string_view t(buf, fim - buf);
  if (t.front() == '-') {
    s += '-';
    t.remove_prefix(1);
  }
  const size_t e_pos = t.find('e');
  int expoente = 0;
  // from_chars takes a leading minus but not a plus, so the plus of 2.5e+00 is stepped over.
  std::from_chars(t.data() + e_pos + 1 + (t[e_pos + 1] == '+'), t.data() + t.size(), expoente);
  std::string digitos;
  for (char c : t.substr(0, e_pos))
    if (c != '.') digitos += c;
  if (digitos == "0") {
    s += "0.0";
    return;
  }
  const int n = static_cast<int>(digitos.size());
  // For 2.5 the digits are 25 and the exponent 0, so n is 2, k is -1 and kk is 1.
  const int k = expoente - (n - 1);  // value = digitos * 10^k
  const int kk = n + k;              // 10^(kk-1) <= value < 10^kk
  // Whole numbers of up to 16 digits: 1e15 has k 15 and kk 16 and is written out with its zeros,
  // while 1e16 has kk 17 and falls to the exponent form.
  if (k >= 0 && kk <= 16) {
    s += digitos;
    s.append(k, '0');
    s += ".0";
  } else if (kk > 0 && kk <= 16) {
    s.append(digitos, 0, kk);
    s += '.';
    s.append(digitos, kk);
  } else if (kk > -5 && kk <= 0) {
    // For 0.001 the digits are 1 and kk is -2, which puts two zeros after the point. The smallest
    // power of ten written this way is 0.00001, with kk -4; 1e-6 has kk -5.
    s += "0.";
    s.append(-kk, '0');
    s += digitos;
  } else {
    s += digitos[0];
    if (n > 1) {
      s += '.';
      s.append(digitos, 1);
    }
    s += 'e';
    s += std::to_string(kk - 1);
  }
}

// Text between double quotes, with quotes and backslashes escaped, \t \r \n,
// and other control characters as \u{hex}.
void escrever_texto(std::string& s, std::string_view t) {
  static const char* hex = "0123456789abcdef";
  auto unicode = [&](unsigned cp) {
    s += "\\u{";
    char b[8];
    int n = 0;
    do {
      b[n++] = hex[cp & 0xF];
      cp >>= 4;
    } while (cp);
    while (n) s += b[--n];
    s += '}';
  };
  s += '"';
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\t': s += "\\t"; break;
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      default: {
        size_t n;
        const char32_t cp = ler_caracter_utf8(t, i, n);
        if (c < 0x20 || c == 0x7F) {
          unicode(c);
        } else if (n == 2 && cp >= 0x80 && cp <= 0x9F) {
          unicode(unsigned(cp));  // C1 control
          ++i;
        } else {
          s += static_cast<char>(c);
        }
      }
    }
  }
  s += '"';
}

void escrever_valor(std::string& s, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: s += "null"; return;
    case Json::value_t::boolean: s += v.get<bool>() ? "boolean `true`" : "boolean `false`"; return;
    case Json::value_t::number_unsigned: s += "integer `" + std::to_string(v.get<uint64_t>()) + "`"; return;
    case Json::value_t::number_integer: s += "integer `" + std::to_string(v.get<int64_t>()) + "`"; return;
    case Json::value_t::number_float:
      s += "floating point `";
      escrever_decimal(s, v.get<double>());
      s += '`';
      return;
    case Json::value_t::string:
      s += "string ";
      escrever_texto(s, cortado(v.get_ref<const std::string&>(), kCitacaoMaxima));
      return;
    case Json::value_t::array: s += "sequence"; return;
    case Json::value_t::object: s += "map"; return;
    default: s += "unit"; return;  // binary and discarded values never reach here
  }
}

[[noreturn]] void falhar_falta(std::string_view chave) {
  throw Erro::json("missing field `" + std::string(chave) + "`");
}

[[noreturn]] void falhar_comprimento(size_t n, std::string_view esperado) {
  throw Erro::json("invalid length " + std::to_string(n) + ", expected " + std::string(esperado));
}

// ---- Integers ------------------------------------------------------------

// The integer in range [min, max] named `esperado`; a float or another kind is
// an invalid type, an integer out of range an invalid value.
template <class I>
I inteiro_em(const Json& v, std::string_view esperado) {
  // Must come before the signed test, since is_number_integer is also true for unsigned values and
  // a signed read of a large one would wrap to a negative.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // Compared in 64 bits before the narrowing cast: for uint16_t, 65535 passes and 70000 is
    // refused instead of wrapping to 4464.
    if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) falhar_valor(v, esperado);
    return static_cast<I>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<I>) {
      if (i < 0) falhar_valor(v, esperado);
      if constexpr (sizeof(I) < sizeof(int64_t))
        if (i > static_cast<int64_t>(std::numeric_limits<I>::max())) falhar_valor(v, esperado);
    } else if constexpr (sizeof(I) < sizeof(int64_t)) {
      if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) falhar_valor(v, esperado);
    }
    return static_cast<I>(i);
  }
  falhar_tipo(v, esperado);
}

// ---- Writing a field -----------------------------------------------------

template <class V>
void atribuir(const Campo& c, void* d, V&& valor) {
  using Limpo = std::decay_t<V>;
  // The cast relies on the reader's return type being exactly the member's type, or the type
  // inside its optional. Changing what a reader returns without changing TipoDe would write
  // through a wrong pointer type.
  if (c.opcional)
    *static_cast<std::optional<Limpo>*>(d) = std::forward<V>(valor);
  else
    *static_cast<Limpo*>(d) = std::forward<V>(valor);
}

template <class V>
void limpar_como(void* d) {
  static_cast<std::optional<V>*>(d)->reset();
}

// Called only for fields marked opcional, so each case may treat the member as its optional form.
// Nested records go through operar because their C++ type is not known here.
void limpar(const Campo& c, void* d) {
  switch (c.tipo) {
    case Tipo::Texto: return limpar_como<std::string>(d);
    case Tipo::Inteiro: return limpar_como<int64_t>(d);
    case Tipo::Inteiro32: return limpar_como<int32_t>(d);
    case Tipo::SemSinal: return limpar_como<uint64_t>(d);
    case Tipo::SemSinal32: return limpar_como<uint32_t>(d);
    case Tipo::SemSinal16: return limpar_como<uint16_t>(d);
    case Tipo::Decimal: return limpar_como<double>(d);
    case Tipo::Logico: return limpar_como<bool>(d);
    case Tipo::ValorJson: return limpar_como<Json>(d);
    case Tipo::SimNao: static_cast<SimNao*>(d)->reset(); return;
    case Tipo::ListaTextos: return limpar_como<std::vector<std::string>>(d);
    case Tipo::ListaInteiros: return limpar_como<std::vector<int64_t>>(d);
    case Tipo::MapaTextos: return limpar_como<std::map<std::string, std::string>>(d);
    case Tipo::MapaInteiros: return limpar_como<std::map<std::string, int64_t>>(d);
    case Tipo::Registo: c.sub->operar(Operacao::LimparOpcional, d, 0); return;
    case Tipo::ListaRegistos: c.sub->operar(Operacao::LimparListaOpcional, d, 0); return;
  }
}

void ler_registo(const RegistoBase& r, const Json& v, void* destino);

void ler_campo(const Campo& c, const Json& v, void* registo) {
  void* d = static_cast<char*>(registo) + c.deslocamento;
  // Null also clears a default that the struct was built with. For a member that is not optional,
  // null goes on to the reader for its type.
  if (c.opcional && v.is_null()) return limpar(c, d);
  if (c.maximo) {
    if (v.is_string()) exigir_comprimento(v.get_ref<const std::string&>(), c.maximo, c.chave);
    if (v.is_array())
      for (const Json& e : v)
        if (e.is_string()) exigir_comprimento(e.get_ref<const std::string&>(), c.maximo, c.chave);
  }
  if (c.data && v.is_string()) exigir_data(v.get_ref<const std::string&>(), c.chave);
  switch (c.tipo) {
    case Tipo::Texto: return atribuir(c, d, ler_texto(v));
    case Tipo::Inteiro: {
      const int64_t i = ler_inteiro(v);
      if (c.limite) exigir_limite(i, *c.limite, c.chave);
      return atribuir(c, d, i);
    }
    case Tipo::Inteiro32: return atribuir(c, d, ler_inteiro32(v));
    case Tipo::SemSinal: return atribuir(c, d, ler_inteiro_sem_sinal(v));
    case Tipo::SemSinal32: return atribuir(c, d, ler_inteiro32_sem_sinal(v));
    case Tipo::SemSinal16: return atribuir(c, d, ler_inteiro16_sem_sinal(v));
    case Tipo::Decimal: {
      const double x = ler_decimal(v);
      if (c.limite) exigir_limite(x, *c.limite, c.chave);
      return atribuir(c, d, x);
    }
    case Tipo::Logico: return atribuir(c, d, ler_logico(v));
    case Tipo::ValorJson: return atribuir(c, d, Json(v));
    // SimNao is itself the optional, though marked opcional, so atribuir would cast the member to
    // an optional around it, a type it does not have.
    case Tipo::SimNao: *static_cast<SimNao*>(d) = ler_sim_nao(v); return;
    case Tipo::ListaTextos: return atribuir(c, d, ler_lista_textos(v));
    case Tipo::ListaInteiros: return atribuir(c, d, ler_lista_inteiros(v));
    case Tipo::MapaTextos: return atribuir(c, d, ler_mapa_textos(v));
    case Tipo::MapaInteiros: {
      auto mapa = ler_mapa_inteiros(v);
      if (c.limite)
        for (const auto& [chave, i] : mapa) exigir_limite(i, *c.limite, c.chave);
      return atribuir(c, d, std::move(mapa));
    }
    case Tipo::Registo: {
      // An optional record is built anew, dropping any earlier content; a plain one is filled in
      // place, so keys left out keep the outer struct's defaults.
      void* alvo = c.opcional ? c.sub->operar(Operacao::CriarOpcional, d, 0) : d;
      return ler_registo(*c.sub, v, alvo);
    }
    case Tipo::ListaRegistos: {
      if (!v.is_array()) falhar_tipo(v, "a sequence");
      const auto& elementos = v.get_ref<const Json::array_t&>();
      void* lista = c.opcional ? c.sub->operar(Operacao::CriarListaOpcional, d, 0) : d;
      c.sub->operar(Operacao::IniciarLista, lista, elementos.size());
      for (const Json& e : elementos) ler_registo(*c.sub, e, c.sub->operar(Operacao::Acrescentar, lista, 0));
      return;
    }
  }
}

bool tem_omissao(const RegistoBase& r, const Campo& c) {
  return r.todos_com_omissao || c.presenca == Presenca::Omissao;
}

void ler_objeto(const RegistoBase& r, const Json::object_t& entradas, void* destino) {
  // Entries and the key index are both in ascending byte order: one merge walk.
  uint64_t dados = 0;
  // f only moves forward, which works because object_t iterates in the same byte order that
  // por_chave is sorted in. With fields id and nome, an entry extra leaves f at id, the entry id
  // reads that field, and nome then reads the next.
  auto f = r.por_chave.begin();
  const auto fim = r.por_chave.end();
  for (const auto& [chave, valor] : entradas) {
    while (f != fim && r.campos[*f].chave < chave) ++f;
    if (f == fim) break;
    if (r.campos[*f].chave != chave) continue;
    ler_campo(r.campos[*f], valor, destino);
    dados |= uint64_t{1} << *f;
    ++f;
  }
  // Runs after the entries are read, so a value of the wrong type is reported before a missing
  // key, and of several missing keys the first declared one is named.
  for (size_t i = 0; i < r.campos.size(); ++i) {
    const Campo& c = r.campos[i];
    if (!(dados >> i & 1) && c.presenca == Presenca::Obrigatorio && !r.todos_com_omissao) falhar_falta(c.chave);
  }
}

// For a record of three fields, [1, 2] reads two and, if tem_omissao is false for the third, fails
// with invalid length 2.
void ler_sequencia(const RegistoBase& r, const Json::array_t& elementos, void* destino) {
  const size_t n = r.campos.size();
  for (size_t i = 0; i < n; ++i) {
    const Campo& c = r.campos[i];
    if (i < elementos.size())
      ler_campo(c, elementos[i], destino);
    else if (!tem_omissao(r, c))
      falhar_comprimento(i, r.texto);
  }
  if (elementos.size() > n) falhar_comprimento(elementos.size(), "fewer elements in array");
}

// An object or an array is accepted at each level, nested records included. Null is refused here;
// decodificar_em handles it for the whole params.
void ler_registo(const RegistoBase& r, const Json& v, void* destino) {
  if (v.is_object()) return ler_objeto(r, v.get_ref<const Json::object_t&>(), destino);
  if (v.is_array()) return ler_sequencia(r, v.get_ref<const Json::array_t&>(), destino);
  falhar_tipo(v, "struct " + r.nome);
}

}  // namespace

// ---- Public readers ------------------------------------------------------

std::string descrever_valor(const Json& v) {
  std::string s;
  escrever_valor(s, v);
  return s;
}

void falhar_tipo(const Json& v, std::string_view esperado) {
  std::string s = "invalid type: ";
  escrever_valor(s, v);
  s += ", expected ";
  s += esperado;
  throw Erro::json(std::move(s));
}

void falhar_valor(const Json& v, std::string_view esperado) {
  std::string s = "invalid value: ";
  escrever_valor(s, v);
  s += ", expected ";
  s += esperado;
  throw Erro::json(std::move(s));
}

std::string ler_texto(const Json& v) {
  if (!v.is_string()) falhar_tipo(v, "a string");
  return v.get_ref<const std::string&>();
}

std::optional<std::string> ler_texto_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_texto(v);
}

int64_t ler_inteiro(const Json& v) { return inteiro_em<int64_t>(v, "i64"); }

std::optional<int64_t> ler_inteiro_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_inteiro(v);
}

int32_t ler_inteiro32(const Json& v) { return inteiro_em<int32_t>(v, "i32"); }
uint64_t ler_inteiro_sem_sinal(const Json& v) { return inteiro_em<uint64_t>(v, "usize"); }
uint32_t ler_inteiro32_sem_sinal(const Json& v) { return inteiro_em<uint32_t>(v, "u32"); }

std::optional<uint32_t> ler_inteiro32_sem_sinal_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_inteiro32_sem_sinal(v);
}

uint16_t ler_inteiro16_sem_sinal(const Json& v) { return inteiro_em<uint16_t>(v, "u16"); }

// Integers are accepted too and converted, so those beyond 2^53 may be rounded: 9007199254740993
// becomes 9007199254740992.
double ler_decimal(const Json& v) {
  if (!v.is_number()) falhar_tipo(v, "f64");
  return v.get<double>();
}

std::optional<double> ler_decimal_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_decimal(v);
}

bool ler_logico(const Json& v) {
  if (!v.is_boolean()) falhar_tipo(v, "a boolean");
  return v.get<bool>();
}

std::optional<bool> ler_logico_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_logico(v);
}

Json ler_valor_json(const Json& v) { return v; }

std::optional<Json> ler_valor_json_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return v;
}

// Numbers mean yes unless zero, but text means yes only for true, sim or 1, so the number 2 is yes
// and the text 2 is no. Unknown or empty text is no, not an error; arrays and objects are refused.
SimNao ler_sim_nao(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return std::nullopt;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_unsigned: return v.get<uint64_t>() != 0;
    case Json::value_t::number_integer: return v.get<int64_t>() != 0;
    case Json::value_t::number_float: return v.get<double>() != 0.0;
    case Json::value_t::string: {
      const std::string t = minusculas_ascii(aparar_unicode(v.get_ref<const std::string&>()));
      return t == "true" || t == "sim" || t == "1";
    }
    default: throw Erro::json("esperado sim/não");
  }
}

std::vector<int64_t> ler_lista_inteiros(const Json& v) {
  if (!v.is_array()) falhar_tipo(v, "a sequence");
  std::vector<int64_t> r;
  r.reserve(v.size());
  for (const Json& e : v) r.push_back(ler_inteiro(e));
  return r;
}

std::vector<std::string> ler_lista_textos(const Json& v) {
  if (!v.is_array()) falhar_tipo(v, "a sequence");
  std::vector<std::string> r;
  r.reserve(v.size());
  for (const Json& e : v) r.push_back(ler_texto(e));
  return r;
}

std::optional<std::vector<std::string>> ler_lista_textos_opcional(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return ler_lista_textos(v);
}

std::map<std::string, std::string> ler_mapa_textos(const Json& v) {
  if (!v.is_object()) falhar_tipo(v, "a map");
  std::map<std::string, std::string> r;
  // The source entries are in ascending key order, so each one belongs at the end and the hint
  // spares a search.
  for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) r.emplace_hint(r.end(), k, ler_texto(e));
  return r;
}

std::map<std::string, int64_t> ler_mapa_inteiros(const Json& v) {
  if (!v.is_object()) falhar_tipo(v, "a map");
  std::map<std::string, int64_t> r;
  for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) r.emplace_hint(r.end(), k, ler_inteiro(e));
  return r;
}

// ---- Records -------------------------------------------------------------

RegistoBase::RegistoBase(std::string_view nome_, std::vector<Campo> campos_, bool todos_com_omissao_,
                         void* (*operar_)(Operacao, void*, size_t))
    : nome(nome_), campos(std::move(campos_)), todos_com_omissao(todos_com_omissao_), operar(operar_) {
  const size_t n = campos.size();
  // ler_objeto marks the fields read in a 64-bit mask, one bit each, so a 65th field would have no
  // bit. These checks throw logic_error rather than Erro, as they concern the table and not the
  // call.
  if (n > 64) throw std::logic_error("record " + nome + " has more than 64 fields");
  texto = "struct " + nome + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
  for (size_t i = 0; i < n; ++i) por_chave.push_back(static_cast<uint8_t>(i));
  // The sort must use the same byte order as the object's keys, or the merge walk in ler_objeto
  // would pass over fields that are present.
  std::sort(por_chave.begin(), por_chave.end(),
            [&](uint8_t a, uint8_t b) { return campos[a].chave < campos[b].chave; });
  // Equal keys are neighbours once sorted. The merge walk fills one field per entry, so the second
  // of a pair would stay unread.
  for (size_t i = 1; i < n; ++i)
    if (campos[por_chave[i - 1]].chave == campos[por_chave[i]].chave)
      throw std::logic_error("record " + nome + " repeats the key " + std::string(campos[por_chave[i]].chave));
  // ler_campo looks at limite only for these three types; on another the bound would be ignored in
  // silence, so the table is refused.
  for (const Campo& c : campos)
    if (c.limite && c.tipo != Tipo::Inteiro && c.tipo != Tipo::Decimal && c.tipo != Tipo::MapaInteiros)
      throw std::logic_error("record " + nome + " bounds " + std::string(c.chave) + ", which is not a number");
}

void decodificar_em(const RegistoBase& r, const Json& valor, void* destino, bool topo) {
  if (topo && valor.is_null()) {
    // Reading an empty object rather than returning keeps the check for required fields, so null
    // params still fail when the record has one without a default.
    static const Json::object_t vazio;
    return ler_objeto(r, vazio, destino);
  }
  ler_registo(r, valor, destino);
}

}  // namespace mercalo::rpc
