// Imported documents written straight into the tables by a fixture, as an
// import run would leave them: the database takes them only while a run is
// open, so the fixture opens one (and leaves it open) before the first.
#pragma once
#include "db/conexao.h"
#include "services/importacao/execucao_registada.h"

namespace mercalo::teste {

inline void abrir_importacao_de_teste(db::Executor& c) {
  if (!c.inteiro("SELECT 1 FROM importacoes WHERE em_curso = 1")) importacao::abrir_execucao(c, "teste");
}

}  // namespace mercalo::teste
