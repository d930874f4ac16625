/*
 * Returns a number unchanged when it lies within its Limite, or throws a sentence naming the field
 * and both bounds. The two overloads share recusar for a broken range; the double one then applies
 * the floor on tiny magnitudes.
 */
#include "core/limites.h"

#include <cmath>
#include <string>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo {

namespace {

std::string como_texto(double v, Unidade u) {
  if (u == Unidade::Centimos) return valor_no_ecra(int64_t(v));
  return quantidade_texto(v);
}

[[noreturn]] void recusar(const Limite& l, std::string_view campo) {
  std::string frase = "Valor inválido em " + nome_do_campo(campo) + ": entre " + como_texto(l.minimo, l.unidade) +
                      " e " + como_texto(l.maximo, l.unidade);
  if (l.unidade == Unidade::Centimos) frase += " Kz";
  if (l.unidade == Unidade::Percentagem) frase += " %";
  throw erro_msg(frase + ".");
}

}  // namespace

int64_t exigir_limite(int64_t valor, const Limite& limite, std::string_view campo) {
  // The bounds are whole numbers exact as doubles: compared as integers.
  if (valor < int64_t(limite.minimo) || valor > int64_t(limite.maximo)) recusar(limite, campo);
  return valor;
}

double exigir_limite(double valor, const Limite& limite, std::string_view campo) {
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  if (!(valor >= limite.minimo && valor <= limite.maximo)) recusar(limite, campo);
  // Zero passes; with a floor of 0.001 a value of 0.0004 is refused, and a floor of 0 refuses
  // nothing.
  if (valor != 0 && std::abs(valor) < limite.menor)
    throw erro_msg("Valor inválido em " + nome_do_campo(campo) + ": a menor quantidade é " +
                   quantidade_texto(limite.menor) + ".");
  return valor;
}

}  // namespace mercalo
