/*
 * Looks up a workstation's open cash session on the caller's connection or transaction; no match
 * gives none.
 */
#include "services/caixa/sessao.h"

namespace mercalo::servicos {

std::optional<int64_t> sessao_aberta_posto(db::Executor& c, int64_t posto_id) {
  return c.inteiro("SELECT id FROM caixa_sessoes WHERE posto_id = ? AND estado = 'ABERTA' ORDER BY id DESC LIMIT 1",
                   {posto_id});
}

}  // namespace mercalo::servicos
