/*
 * Checks the HTTP answer for an embedded file: which coding it is sent in, its cache headers, and
 * what happens when the stored data is damaged. Files are stored as Brotli, so that form goes out
 * as it is, while gzip and plain bodies are made from it, gzip through a cache. The helpers
 * compress and decompress with the libraries directly, so the expected bodies do not depend on the
 * code under test. The reader, the network configuration and the gzip cache are shared by the
 * process, and the fixture resets them.
 */
#include "web/respostas_web.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "rede/config_rede.h"
#include "web/ficheiros.h"
#include "web/tabela_web.h"

namespace mercalo {
namespace {

std::string em_brotli(const std::string& plano) {
  std::string saida(BrotliEncoderMaxCompressedSize(plano.size()), '\0');
  // In and out: the encoder reads the buffer's capacity here and leaves the length it wrote, to
  // which the string is then cut.
  size_t tamanho = saida.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plano.size(),
                                    reinterpret_cast<const uint8_t*>(plano.data()), &tamanho,
                                    reinterpret_cast<uint8_t*>(saida.data())));
  saida.resize(tamanho);
  return saida;
}

std::string sem_gzip(const std::string& gzip) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  z.avail_in = static_cast<uInt>(gzip.size());
  std::string plano;
  char bloco[4096];
  int r = Z_OK;
  // Each turn yields up to 4096 bytes. Cut input makes inflate return an error instead of Z_OK, so
  // the loop ends there and the check below fails.
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(bloco);
    z.avail_out = sizeof bloco;
    r = inflate(&z, Z_NO_FLUSH);
    plano.append(bloco, sizeof bloco - z.avail_out);
  }
  EXPECT_EQ(r, Z_STREAM_END);
  inflateEnd(&z);
  return plano;
}

std::optional<std::string> cabecalho_de(const RespostaHttp& r, std::string_view nome) {
  return cabecalho(r.cabecalhos, nome);
}

// Two embedded files, registered as start-up registers the table: a script
// worth compressing and a picture too small for gzip.
class FicheirosEmbutidosNaResposta : public ::testing::Test {
 protected:
  // The long run of one digit makes gzip far smaller than the plain text.
  const std::string script = "export const linhas = [" + std::string(3000, '7') + "];\n";
  // Only 12 bytes, fewer than the 18 that a gzip header and trailer take by themselves.
  const std::string figura = "\x89PNG pequeno";
  // The compressed copies and the entries are built from the members above them, so the order of
  // declaration matters.
  const std::string script_br = em_brotli(script);
  const std::string figura_br = em_brotli(figura);
  const web::EntradaWeb entradas[2] = {{"/assets/app.js", script_br, script.size()},
                                       {"/logo.png", figura_br, figura.size()}};

  void SetUp() override {
    rede::instalar_config_rede(rede::ConfigRede{});
    // A gzip left by an earlier test would otherwise answer for the same path.
    web::esvaziar_cache_gzip();
    // The reader captures this fixture, and its results point into entradas, so TearDown has to
    // unregister it before the fixture is destroyed.
    web::registar_ficheiros_embutidos([this](std::string_view nome) -> std::optional<web::FicheiroWeb> {
      // Names arrive without the leading slash that the table's paths carry, hence the substr(1).
      // The content is left empty and the entry is passed along, which lets the answer pick the
      // stored bytes or unpack them.
      for (const auto& e : entradas)
        if (e.caminho.substr(1) == nome) return web::FicheiroWeb{{}, web::tipo_mime(nome).value_or(""), &e};
      return std::nullopt;
    });
  }
  void TearDown() override {
    web::registar_ficheiros_embutidos({});
    web::esvaziar_cache_gzip();
  }
};

TEST_F(FicheirosEmbutidosNaResposta, CodificacaoPeloQueOClienteAceita) {
  enum Corpo { Brotli, Gzip, Plano };
  // Brotli is preferred wherever it is accepted, even at q=0.5, and coding names ignore case. A q
  // of zero refuses a coding, and an explicit refusal outweighs "*": "*, br;q=0.0" therefore gets
  // gzip.
  struct Caso {
    const char* caminho;
    const char* aceita;
    Corpo corpo;
  } casos[] = {
      {"/assets/app.js", "gzip, deflate, br, zstd", Brotli},
      {"/assets/app.js", "BR;q=0.5", Brotli},
      {"/assets/app.js", "*", Brotli},
      {"/assets/app.js", "gzip, deflate", Gzip},
      {"/assets/app.js", "br;q=0, gzip", Gzip},
      {"/assets/app.js", "*, br;q=0.0", Gzip},
      {"/assets/app.js", "", Plano},
      {"/assets/app.js", "identity", Plano},
      {"/assets/app.js", "gzip;q=0, deflate", Plano},
      {"/logo.png", "br", Brotli},  // the stored bytes cost nothing to send
      {"/logo.png", "gzip", Plano},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.caminho) + " / " + c.aceita);
    auto r = web::responder_ficheiro_web(c.caminho, c.aceita);
    ASSERT_EQ(r.estado, 200);
    const bool script_pedido = std::string_view(c.caminho) == "/assets/app.js";
    const std::string& plano = script_pedido ? script : figura;
    switch (c.corpo) {
      case Brotli:
        EXPECT_EQ(r.corpo, script_pedido ? script_br : figura_br);
        EXPECT_EQ(cabecalho_de(r, "Content-Encoding"), "br");
        break;
      case Gzip:
        EXPECT_EQ(sem_gzip(r.corpo), plano);
        EXPECT_EQ(cabecalho_de(r, "Content-Encoding"), "gzip");
        break;
      case Plano:
        EXPECT_EQ(r.corpo, plano);
        EXPECT_EQ(cabecalho_de(r, "Content-Encoding"), std::nullopt);
        break;
    }
    // Whatever coding went out, the answer depends on the request's codings.
    EXPECT_EQ(cabecalho_de(r, "Vary"), "Accept-Encoding");
    // Paths under /assets/ may be kept for 31536000 seconds, which is 365 days; the picture
    // outside it has to be revalidated before reuse.
    EXPECT_EQ(cabecalho_de(r, "Cache-Control"),
              script_pedido ? "public, max-age=31536000, immutable" : "no-cache");
    EXPECT_EQ(cabecalho_de(r, "Content-Type"), script_pedido ? "text/javascript; charset=utf-8" : "image/png");
  }
}

TEST_F(FicheirosEmbutidosNaResposta, GzipFeitoUmaVezPorFicheiro) {
  // The counter runs for the whole process, so the test compares differences.
  const size_t antes = web::gzips_feitos();
  auto primeira = web::responder_ficheiro_web("/assets/app.js", "gzip");
  for (int i = 0; i < 5; ++i) {
    web::responder_ficheiro_web("/assets/app.js", "br");
    EXPECT_EQ(web::responder_ficheiro_web("/assets/app.js", "gzip").corpo, primeira.corpo);
  }
  // Six gzip requests made one compression, and the Brotli ones in between made none. Emptying the
  // cache costs exactly one more.
  EXPECT_EQ(web::gzips_feitos() - antes, 1u);
  web::esvaziar_cache_gzip();
  web::responder_ficheiro_web("/assets/app.js", "gzip");
  EXPECT_EQ(web::gzips_feitos() - antes, 2u);
}

TEST_F(FicheirosEmbutidosNaResposta, BrotliDanificadoNaoSai) {
  // A stream that does not decompress to its size is no file for gzip or
  // plain answers, nor for the window.
  const std::string partido = script_br.substr(0, script_br.size() / 2);
  const web::EntradaWeb danificada{"/assets/app.js", partido, script.size()};
  web::registar_ficheiros_embutidos([&](std::string_view) -> std::optional<web::FicheiroWeb> {
    return web::FicheiroWeb{{}, "text/javascript; charset=utf-8", &danificada};
  });
  EXPECT_EQ(web::responder_ficheiro_web("/assets/app.js", "gzip").estado, 404);
  EXPECT_EQ(web::responder_ficheiro_web("/assets/app.js", "").estado, 404);
  EXPECT_FALSE(web::servir_ficheiro_web("assets/app.js"));
}

}  // namespace
}  // namespace mercalo
