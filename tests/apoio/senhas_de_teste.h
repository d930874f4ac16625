// Password hashes for tests, made by libargon2's own encoder with small
// costs: they verify like any stored hash but take a fraction of the time.
#pragma once
#include <argon2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mercalo::teste {

std::string hash_rapido(std::string_view segredo, argon2_type tipo = Argon2_id, uint32_t versao = ARGON2_VERSION_13,
                        uint32_t m = 64, uint32_t t = 1, uint32_t p = 1);

}  // namespace mercalo::teste
