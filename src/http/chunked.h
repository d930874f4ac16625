// The chunked transfer coding of HTTP/1.1: one decoder, used by the client
// for answers and by the server for request bodies.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace mercalo {

// Decodes a whole body in chunked coding. Chunk extensions and trailers are
// ignored. A body that stops early fails with "Resposta HTTP truncada."; a
// size line that is not a hexadecimal number, or chunk data not followed by
// CR LF, fails with "Resposta HTTP inválida.".
std::string descodificar_chunked(std::string_view bytes);

// Follows a chunked body while it arrives, so a reader knows when it is
// whole without waiting for the connection to end. Give it the growing
// buffer of the body's bytes (always from the body's first byte); it resumes
// where it stopped.
class SeguidorChunked {
 public:
  // True once the last chunk and the trailers' empty line have arrived.
  // Throws as descodificar_chunked for a malformed size line.
  bool completo(std::string_view recebido);

 private:
  size_t pos_ = 0;       // start of the next size line, or of the trailers
  bool no_fim_ = false;  // the zero-size chunk has been read
};

}  // namespace mercalo
