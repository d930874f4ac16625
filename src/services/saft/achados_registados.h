// The findings the program records for good in the audit log as it comes on
// them (something else changed its schema, its audit log or its migrations'
// ledger), and an administrator's acknowledgement of them: one sealed audit
// row (ACHADOS_RECONHECIDOS) saying who, when, and up to which finding's row.
// The dashboard's danger row counts only the findings recorded after the last
// acknowledgement (whose boundary never lies past its own row); the check of
// the signature chain still lists them all.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/empresa.h"
#include "state/estado.h"

namespace mercalo::saft {

// The audit actions of a recorded finding.
inline constexpr std::string_view kAcoesDeAchado[] = {"ESQUEMA_ALHEIO",   "ESQUEMA_EM_FALTA", "ESQUEMA_ALTERADO",
                                                      "AUDITORIA_ALHEIA", "AUDITORIA_QUEBRA", "MIGRACOES_ALTERADAS",
                                                      "PESQUISA_REFEITA"};
inline constexpr std::string_view kAcaoReconhecimento = "ACHADOS_RECONHECIDOS";

struct AchadosRegistados {
  int64_t total = 0;           // every recorded finding
  int64_t ultimo = 0;          // the newest one's audit row (0 without any)
  int64_t por_reconhecer = 0;  // those after the last acknowledgement
  Json reconhecimento;         // the last acknowledgement {"ate", "achados", "por", "em"}, or null
  std::map<std::string, int64_t> por_acao;  // how many of each action
};

AchadosRegistados achados_registados(db::Executor& c);
// {"total", "ultimo", "por_reconhecer", "reconhecimento"}
Json achados_registados_em_json(const AchadosRegistados& a);

// The findings recorded after the last acknowledgement (the dashboard's count).
int64_t achados_por_reconhecer(db::Executor& c);

// agt.reconhecerAchados: acknowledges the findings recorded up to row `ate`
// (the newest the screen showed); gives achados_registados as they are now.
Json agt_reconhecer_achados(EstadoApp& estado, const rpc::agt::ReconhecerIn& in);

}  // namespace mercalo::saft
