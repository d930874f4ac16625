// The answers the screens' Vitest fixtures copy (tests/dados/respostas/*.json)
// against the real dispatcher's: a change of an answer's shape shows in the
// back-end's tests, and the fixture is written again with
// MERCALO_ESCREVER_RESPOSTAS=1.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "apoio/pasta_temporaria.h"
#include "core/json.h"

namespace mercalo::teste {

// The answer against its fixture file, the fields that change from run to run (dates) left out.
// An object with rows (a page with its count) has them under "linhas"; another object is one row.
inline void conferir_resposta(const std::string& nome, Json resposta, std::initializer_list<const char*> variaveis) {
  const auto apagar = [&](Json& linha) {
    for (const char* campo : variaveis)
      if (linha.contains(campo) && !linha[campo].is_null()) linha[campo] = "<variável>";
  };
  if (resposta.is_array())
    for (Json& linha : resposta) apagar(linha);
  else if (resposta.is_object() && resposta.contains("linhas"))
    for (Json& linha : resposta["linhas"]) apagar(linha);
  else if (resposta.is_object())
    apagar(resposta);
  const auto ficheiro = std::filesystem::path(MERCALO_DADOS_TESTE) / "respostas" / (nome + ".json");
  const char* escrever = std::getenv("MERCALO_ESCREVER_RESPOSTAS");
  if ((escrever && std::string(escrever) == "1") || !std::filesystem::exists(ficheiro))
    std::ofstream(ficheiro) << resposta.dump(1) << "\n";
  EXPECT_EQ(ler_json(ler_ficheiro(ficheiro)), resposta)
      << nome << ": corra com MERCALO_ESCREVER_RESPOSTAS=1 para reescrever o ficheiro";
}

}  // namespace mercalo::teste
