// Counts in messages, their noun in agreement with the number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mercalo {

// "1 venda", "0 vendas", "2 vendas": the singular only for one, either sign.
std::string contagem(int64_t n, std::string_view singular, std::string_view plural);
// The same with the number as the screens write it: "1 saldo", "2 001 saldos".
std::string contagem_no_ecra(int64_t n, std::string_view singular, std::string_view plural);

}  // namespace mercalo
