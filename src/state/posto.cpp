/*
 * Turns a workstation record into a JSON object, with its options nested as JSON.
 */
#include "state/posto.h"

namespace mercalo {

Json posto_para_json(const Posto& p) {
  return Json{{"id", p.id},
              {"descricao", p.descricao},
              {"armazem_id", p.armazem_id},
              {"serie_prefixo", p.serie_prefixo},
              {"opcoes", p.opcoes}};
}

}  // namespace mercalo
