// The audit log as the release before the write barrier (schema 91, the last
// one without migration 94) left it. That release sealed, at each pass, every
// row after the last sealed one: the rows it wrote inside a transaction
// before their commit, and those it wrote outside one as their connection
// went back to its pool. A stop in between (or a seal that failed) left rows
// of the latter actions only, for its next start to seal. The opening of one
// of its databases seals those as it would have, and nothing else: any other
// row without a seal was written by something else, and is named.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"

namespace mercalo::auditoria {

// Whether that release wrote rows of this action outside a transaction.
bool escrita_fora_de_transacao_na_versao_anterior(std::string_view acao);

// The actions that only a release from migration 94 on writes: a sealed row
// of one shows that such a release has opened the database.
const std::vector<std::string>& acoes_de_versoes_com_barreira();

// Inside a write transaction about to commit, at the opening of a database
// of that release: seals, as selar_na_transacao, the rows this connection
// wrote and, after the last sealed one, those that release could have left
// to seal (and the MIGRACAO rows of migrations before 94 that an upgrade cut
// short left for migration 94 to seal). Returns the rows sealed.
int selar_o_que_a_versao_anterior_deixou(db::Executor& tx);

}  // namespace mercalo::auditoria
