// Reading SAF-T (AO) files in tests with xmllint: validation against the
// public schema, and XPath queries written with bare element names (each
// name is matched by its local name, whatever the namespace).
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mercalo::teste {

// The schema's errors (xmllint's output), or "" when the file validates.
std::string erros_do_esquema_saft(const std::filesystem::path& ficheiro);

// "//Invoice[InvoiceType='NC']/Hash" with every bare name outside quotes
// turned into *[local-name()='Name'].
std::string xpath_saft(std::string_view expressao);

// The value of an XPath expression (string(), sum(), count()...): its text.
std::string valor_xpath(const std::filesystem::path& ficheiro, std::string_view expressao);
// The texts of the nodes an expression selects, in document order; none
// when it selects nothing.
std::vector<std::string> textos_xpath(const std::filesystem::path& ficheiro, std::string_view expressao);

// "45.60" as cêntimos.
int64_t centimos_de(const std::string& montante);

}  // namespace mercalo::teste
