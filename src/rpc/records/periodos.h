// The period records: one key set (`de`, `ate`, both required texts) under
// three names, each named in its own messages.
#pragma once
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc {

namespace tesouraria {
// tesouraria.porCentro, comissoes.relatorio
struct PeriodoIn {
  std::string de;
  std::string ate;
};
const Registo<PeriodoIn>& registo(tag<PeriodoIn>);
}  // namespace tesouraria

namespace contabilidade {
// contabilidade.lancamentos
struct LancamentosIn {
  std::string de;
  std::string ate;
};
const Registo<LancamentosIn>& registo(tag<LancamentosIn>);
}  // namespace contabilidade

namespace saft {
// saft.exportar, saft.exportarEstado, saft.exportarCompras
struct SaftIn {
  std::string de;
  std::string ate;
};
const Registo<SaftIn>& registo(tag<SaftIn>);
}  // namespace saft

}  // namespace mercalo::rpc
