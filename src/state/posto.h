// A workstation: one till or computer of the business.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"

namespace mercalo {

struct Posto {
  int64_t id = 1;
  std::string descricao = "Posto#1";
  int64_t armazem_id = 1;
  std::string serie_prefixo;
  Json opcoes = nullptr;
};

Json posto_para_json(const Posto& p);

}  // namespace mercalo
