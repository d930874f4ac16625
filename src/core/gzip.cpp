/*
 * Compresses a whole buffer in one deflate call, with no loop for more output.
 */
#include "core/gzip.h"

#include <zlib.h>

namespace mercalo {

std::string comprimir_gzip(std::string_view bytes) {
  z_stream z{};
  // 15 window bits + 16: a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is asked after deflateInit2 because it depends on the settings chosen there, gzip
  // wrapper included.
  std::string saida(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = uInt(saida.size());
  int r = deflate(&z, Z_FINISH);
  size_t feito = z.total_out;
  deflateEnd(&z);
  // Any other result means the stream is incomplete, so none of it is returned.
  if (r != Z_STREAM_END) return {};
  saida.resize(feito);
  return saida;
}

}  // namespace mercalo
