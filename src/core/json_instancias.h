// The JSON library's heaviest code (its reader, its writer, the copies,
// comparisons and teardown of values) compiled once, in json_instancias.cpp,
// instead of in every unit that reads or writes JSON. Declared in the
// precompiled header, so every unit of the program and of the tests sees it;
// small functions are still inlined where they are used.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
// Texts are read from a std::string or from a std::string_view / char range.
using EntradaJsonTexto = iterator_input_adapter<std::string::const_iterator>;
using EntradaJsonPonteiro = iterator_input_adapter<const char*>;

extern template class lexer<json, EntradaJsonTexto>;
extern template class lexer<json, EntradaJsonPonteiro>;
extern template class parser<json, EntradaJsonTexto>;
extern template class parser<json, EntradaJsonPonteiro>;
extern template class json_sax_dom_parser<json>;
extern template class json_sax_dom_callback_parser<json>;
extern template class serializer<json>;
extern template class serializer<ordered_json>;
extern template class iter_impl<const json>;
// The mutable iterator as a whole does not instantiate (a conversion that
// only the const one has): its larger members one by one.
extern template json& iter_impl<json>::operator*() const;
extern template json* iter_impl<json>::operator->() const;
extern template void iter_impl<json>::set_begin() noexcept;
extern template void iter_impl<json>::set_end() noexcept;
}  // namespace detail

extern template json::basic_json(const json&);
extern template json::basic_json(initializer_list_t, bool, detail::value_t);
extern template void json::json_value::destroy(detail::value_t) noexcept;
extern template bool json::operator==(const json&) const noexcept;
extern template json::string_t json::dump(int, char, bool, detail::error_handler_t) const;
extern template ordered_json::basic_json(const ordered_json&);
extern template void ordered_json::json_value::destroy(detail::value_t) noexcept;
extern template ordered_json::string_t ordered_json::dump(int, char, bool, detail::error_handler_t) const;
extern template ordered_json& ordered_json::operator[](typename object_t::key_type);
NLOHMANN_JSON_NAMESPACE_END
