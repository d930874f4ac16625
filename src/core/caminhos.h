// Where a path lies with respect to a folder, links and "." / ".." resolved.
#pragma once
#include <filesystem>

namespace mercalo {

// Whether `caminho` is the folder `pasta` itself or lies inside it. Both are
// made absolute and their links resolved as far as they exist, so a link to
// the folder, or a route through "..", counts as the folder.
bool na_pasta_ou_dentro(const std::filesystem::path& caminho, const std::filesystem::path& pasta);

}  // namespace mercalo
