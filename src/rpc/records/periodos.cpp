/*
 * Builds the three period tables from one template, so their keys and rules cannot drift apart.
 */
#include "rpc/records/periodos.h"

namespace mercalo::rpc {

namespace {

// T needs members named de and ate. The name passed in is the only difference between the rules of
// the tables, and it is what tells their messages apart.
template <class T>
Registo<T> periodo(std::string_view nome) {
  return Registo<T>{nome, {obrigatorio("de", &T::de), obrigatorio("ate", &T::ate)}};
}

}  // namespace

namespace tesouraria {
const Registo<PeriodoIn>& registo(tag<PeriodoIn>) {
  static const auto r = periodo<PeriodoIn>("PeriodoIn");
  return r;
}
}  // namespace tesouraria

namespace contabilidade {
const Registo<LancamentosIn>& registo(tag<LancamentosIn>) {
  static const auto r = periodo<LancamentosIn>("LancamentosIn");
  return r;
}
}  // namespace contabilidade

namespace saft {
const Registo<SaftIn>& registo(tag<SaftIn>) {
  static const auto r = periodo<SaftIn>("SaftIn");
  return r;
}
}  // namespace saft

}  // namespace mercalo::rpc
