#include <gtest/gtest.h>

#include "core/erro.h"
#include "http/chunked.h"
#include "http/mensagem.h"

namespace mercalo {
namespace {

TEST(Chunked, DescodificaOuFalhaComAFraseCerta) {
  struct Caso {
    std::string bytes;
    std::string esperado;  // the body, or the failure's sentence
  } casos[] = {
      {"4;x=y\r\nabcd\r\n0\r\n\r\n", "abcd"},
      {"3\r\nabc\r\nA\r\n0123456789\r\n0\r\nTrailer: sim\r\n\r\n", "abc0123456789"},
      {"+2\r\nok\r\n 0 \r\n\r\n", "ok"},
      {"0\r\n", ""},  // trailers after the last chunk are not awaited
      {"zz\r\nabcd\r\n0\r\n\r\n", "Resposta HTTP inválida."},
      {"\r\nabcd\r\n0\r\n\r\n", "Resposta HTTP inválida."},
      {"10000000000000000\r\n", "Resposta HTTP inválida."},  // wider than 64 bits
      {"a\r\nabcd\r\n0\r\n\r\n", "Resposta HTTP truncada."},
      {"4\r\nabcd", "Resposta HTTP truncada."},
      {"4\r\nabcd\r\n", "Resposta HTTP truncada."},
      {"", "Resposta HTTP truncada."},
      {"ffffffffffffffff\r\nab\r\n", "Resposta HTTP truncada."},
      // A chunk whose announced size does not end at CR LF has a wrong size.
      {"3\r\nabcd\r\n0\r\n\r\n", "Resposta HTTP inválida."},
  };
  for (const auto& c : casos) {
    std::string obtido;
    try {
      obtido = descodificar_chunked(c.bytes);
    } catch (const Erro& e) {
      obtido = e.mensagem();
    }
    EXPECT_EQ(obtido, c.esperado) << testing::PrintToString(c.bytes);
  }
}

TEST(Chunked, SeguidorSabeQuandoOCorpoChegouInteiro) {
  // Fed a byte at a time: whole only at the very end, even though the data
  // of the first chunk contain the bytes of a last chunk.
  const std::string corpo = "9\r\nx0\r\n\r\n0\r\n\r\n0\r\nA: b\r\n\r\n";
  SeguidorChunked s;
  for (size_t n = 0; n < corpo.size(); ++n) ASSERT_FALSE(s.completo(std::string_view(corpo).substr(0, n))) << n;
  EXPECT_TRUE(s.completo(corpo));
  EXPECT_EQ(descodificar_chunked(corpo), "x0\r\n\r\n0\r\n");

  SeguidorChunked mau;
  EXPECT_THROW(mau.completo("zz\r\n"), Erro);
}

TEST(Mensagem, CabecaComNomesSemCaixaEEnquadramento) {
  auto c = ler_cabeca("HTTP/1.1 200 OK\r\nContent-LENGTH:  12 \r\nsem dois pontos\r\nX-A: b:c\r\n"
                      "Transfer-Encoding: gzip, Chunked");
  EXPECT_EQ(c.primeira_linha, "HTTP/1.1 200 OK");
  ASSERT_EQ(c.cabecalhos.size(), 3u);
  EXPECT_EQ(cabecalho(c.cabecalhos, "x-a"), "b:c");
  EXPECT_EQ(cabecalho(c.cabecalhos, "content-length"), "12");
  EXPECT_EQ(cabecalho(c.cabecalhos, "ausente"), std::nullopt);
  auto e = enquadramento(c.cabecalhos);
  EXPECT_EQ(e.tamanho, 12u);
  EXPECT_TRUE(e.chunked);

  struct Caso {
    std::string valor;
    std::optional<uint64_t> tamanho;
  } tamanhos[] = {{"+7", 7}, {"7x", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
                  {"99999999999999999999", std::nullopt}};
  for (const auto& t : tamanhos)
    EXPECT_EQ(enquadramento({{"Content-Length", t.valor}}).tamanho, t.tamanho) << t.valor;
}

}  // namespace
}  // namespace mercalo
