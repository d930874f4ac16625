# Script mode: -DENTRADA=<openapi.json> -DSAIDA=<file.cpp>
# The bytes go in as a hexadecimal array, so the CR LF line ends stay as they are.
file(READ ${ENTRADA} hex HEX)
string(LENGTH "${hex}" tamanho)
math(EXPR bytes "${tamanho} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," lista "${hex}")
set(corpo "// Gerado a partir de src/api/openapi.json; não editar.\n#include \"api/openapi.h\"\n\nnamespace mercalo::api {\n\nnamespace {\nconstexpr char kBytesOpenapi[] = {${lista}};\n}  // namespace\n\nstd::string_view documento_openapi() { return {kBytesOpenapi, ${bytes}}; }\n\n}  // namespace mercalo::api\n")
file(WRITE ${SAIDA}.tmp "${corpo}")
file(COPY_FILE ${SAIDA}.tmp ${SAIDA} ONLY_IF_DIFFERENT)
file(REMOVE ${SAIDA}.tmp)
