// The OpenAPI 3.0.3 description of the integration API: src/api/openapi.json,
// embedded at build time and served byte for byte by GET /api/v1/openapi.json.
#pragma once
#include <string_view>

namespace mercalo::api {

std::string_view documento_openapi();

}  // namespace mercalo::api
