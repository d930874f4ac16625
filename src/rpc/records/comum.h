// The one-field record shared by the methods of several areas that take only
// a record id (articles, cash, documents, entities, suspended sales).
#pragma once
#include <cstdint>

#include "rpc/decodificador.h"

namespace mercalo::rpc {

struct IdIn {
  int64_t id = 0;
};

const Registo<IdIn>& registo(tag<IdIn>);

}  // namespace mercalo::rpc
