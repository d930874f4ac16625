// What a whole signature chain answers to the integrity check.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"

namespace mercalo::teste {

// "cadeia íntegra", and nothing reported in any part of the answer.
inline void esperar_integra(const Json& r, int documentos) {
  EXPECT_EQ(r.value("ok", false), true) << r.dump(2);
  EXPECT_EQ(r.value("resumo", ""), std::to_string(documentos) + " documentos verificados: cadeia íntegra.");
  for (const Json& s : r.value("series", Json::array()))
    EXPECT_EQ(s["erros"], Json::array()) << s["tipo"] << " " << s["serie"];
  EXPECT_EQ(r["protecao"]["em_falta"], Json::array());
  EXPECT_EQ(r["protecao"]["alteradas"], Json::array());
  EXPECT_EQ(r["chaves_sem_registo"], Json::array());
  EXPECT_EQ(r["saldos"], Json::array());
  EXPECT_EQ(r["auditoria"]["integra"], true);
}

}  // namespace mercalo::teste
