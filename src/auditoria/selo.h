// The seal chain of the audit log: each row's seal is the SHA-256 of the
// previous seal and the row's fields, so rows changed outside the program
// are found later.
#pragma once
#include <optional>
#include <string>

#include "db/pool.h"

namespace mercalo::auditoria {

// The twelve columns of a row as read for sealing.
struct LinhaSelada {
  int64_t id = 0;
  std::string data_hora;
  std::optional<int64_t> utilizador_id;
  std::string acao;
  std::optional<std::string> detalhe, entidade, registo_id, antes, depois;
  std::optional<int64_t> posto_id;
  std::optional<std::string> origem, selo;
};

// "SELECT <the twelve columns> FROM auditoria"
extern const char* const kColunasSelo;
LinhaSelada ler_linha_selada(const db::Instrucao& st);

std::string selo_da_linha(const std::string& anterior, const LinhaSelada& linha);

// Seals every unsealed row written after the last sealed one, in batches of
// 2000, reporting a broken chain end first. Returns the rows sealed.
int selar_auditoria(const db::Pool& pool);
// Seals only when the newest row is unsealed.
void selar_se_preciso(const db::Pool& pool);

}  // namespace mercalo::auditoria
