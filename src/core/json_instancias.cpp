// The one copy of the JSON library code declared in json_instancias.h.
#include "core/json_instancias.h"

// Explicit instantiations must sit in a namespace that encloses the template, so the library's own
// macros reopen its namespace, whatever inner name they add.
NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
// Each line here answers an extern template line of the header: with only the declaration, a unit
// that needs the code may fail to link.
template class lexer<json, EntradaJsonTexto>;
template class lexer<json, EntradaJsonPonteiro>;
template class parser<json, EntradaJsonTexto>;
template class parser<json, EntradaJsonPonteiro>;
template class json_sax_dom_parser<json>;
template class json_sax_dom_callback_parser<json>;
template class serializer<json>;
template class serializer<ordered_json>;
template class iter_impl<const json>;
template json& iter_impl<json>::operator*() const;
template json* iter_impl<json>::operator->() const;
template void iter_impl<json>::set_begin() noexcept;
template void iter_impl<json>::set_end() noexcept;
}  // namespace detail

// These signatures must match the header's exactly, since they pick one overload each.
template json::basic_json(const json&);
template json::basic_json(initializer_list_t, bool, detail::value_t);
template void json::json_value::destroy(detail::value_t) noexcept;
template bool json::operator==(const json&) const noexcept;
template json::string_t json::dump(int, char, bool, detail::error_handler_t) const;
// For ordered_json only these members are shared; its others are still instantiated in the units
// that use them.
template ordered_json::basic_json(const ordered_json&);
template void ordered_json::json_value::destroy(detail::value_t) noexcept;
template ordered_json::string_t ordered_json::dump(int, char, bool, detail::error_handler_t) const;
template ordered_json& ordered_json::operator[](typename object_t::key_type);
NLOHMANN_JSON_NAMESPACE_END
