// The steps of an import run that this build has. A step not yet written
// stays empty and the run passes over it.
#include "services/importacao/execucao.h"

namespace mercalo::importacao {

const PassosImportacao& passos_importacao() {
  static const PassosImportacao passos{};
  return passos;
}

}  // namespace mercalo::importacao
