/*
 * Checks that an article's photo, sent as a thumbnail and a larger image in data URLs, is
 * validated, stored, read back and deleted through the shop's calls. The test images are a
 * format's opening bytes, often followed by filler, which passes because the picture itself is not
 * decoded. Saving and deleting also stamp the article as changed, so the clock is set to known
 * times before those stamps are compared.
 */
#include <gtest/gtest.h>

#include <limits>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/base64.h"
#include "core/relogio.h"
#include "services/catalogo/fotos.h"

namespace mercalo {
namespace {

const std::string kPng = "\x89PNG\r\n\x1a\n";
const std::string kJpeg = "\xFF\xD8\xFF\xE0";
// The length is given because the text holds zero bytes, at which a plain literal would end. The
// 13th byte matters too: cut to 12 bytes, the same header is refused.
const std::string kWebp = std::string("RIFF\x04\x00\x00\x00WEBPV", 13);

// A data URL of `tipo` whose bytes are `inicio` followed by filler up to `n` bytes.
std::string url(const std::string& tipo, const std::string& inicio, size_t n = 0) {
  std::string bytes = inicio;
  // resize would also shorten, so it is skipped when n is below the length of the opening bytes;
  // the default of 0 gives those bytes alone.
  if (bytes.size() < n) bytes.resize(n, 'x');
  return "data:" + tipo + ";base64," + base64_codificar(bytes);
}

class Fotos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t artigo = 0;
  const std::string png = url("image/png", kPng, 40);

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    artigo = teste::inserir_artigo(c, "CAM", "Camisa");
  }
  // The clock is set through relogio and not held by the fixture, so without this a later test
  // would start at the time the last one left.
  ~Fotos() override { relogio::fixar_local(teste::kAgoraDeTeste); }
  // An id of 0 stands for the fixture's own article.
  Json guardar(const std::string& miniatura, const std::string& imagem, int64_t id = 0) {
    return {{"artigo_id", id ? id : artigo}, {"miniatura", miniatura}, {"imagem", imagem}};
  }
};

// The declared type must be one of three, in lower case, and agree with the opening bytes: PNG
// data labelled image/jpeg is refused. Blanks around the Base64 text are accepted but a line break
// inside it is not, and cut padding is an error.
TEST_F(Fotos, ImagensVerificadasPeloConteudo) {
  // 8 opening bytes and 5 more make 13, one over a multiple of 3, so the 20 characters need
  // padding; the case that drops the last one is left with 19.
  const std::string b64 = base64_codificar(kPng + "abcde");  // ends in "="
  struct Caso {
    std::string miniatura;
    std::string erro;
  } casos[] = {
      {"sem virgula", "Imagem inválida."},
      {"data:image/png," + b64, "Imagem inválida."},
      {"image/png;base64," + b64, "Imagem inválida."},
      {"data:image/gif;base64,R0lGODlh", "A fotografia tem de ser WebP, JPEG ou PNG."},
      {"data:image/JPEG;base64," + base64_codificar(kJpeg), "A fotografia tem de ser WebP, JPEG ou PNG."},
      {"data:image/jpeg;base64," + b64, "O conteúdo não é uma imagem válida."},
      {url("image/webp", kWebp.substr(0, 12)), "O conteúdo não é uma imagem válida."},
      {url("image/png", "\x89PN"), "O conteúdo não é uma imagem válida."},
      {"data:image/png;base64," + b64.substr(0, 4) + "\n" + b64.substr(4), "Imagem inválida."},
      {"data:image/png;base64," + b64.substr(0, b64.size() - 1), "Imagem inválida."},
      {"data:image/png;base64,#" + b64, "Imagem inválida."},
      {"data:image/png;base64, \n" + b64 + "\r\n ", ""},
      {url("image/jpeg", kJpeg), ""},
      {url("image/webp", kWebp), ""},
      // The limits at their exact edges: 61 443 bytes are 81 924 Base64
      // characters; one character more (even a blank) is too many.
      {url("image/png", kPng, 61443), ""},
      {url("image/png", kPng, 61443) + " ", "A fotografia é grande demais (máximo 60 KB)."},
      {url("image/png", kPng, 61444), "A fotografia é grande demais (máximo 60 KB)."},
  };
  for (const auto& k : casos) {
    const Json p = guardar(k.miniatura, png);
    if (k.erro.empty())
      EXPECT_EQ(loja.chamar("fotos.guardar", p), Json({{"ok", true}})) << k.miniatura.substr(0, 60);
    else
      EXPECT_EQ(loja.erro("fotos.guardar", p), k.erro) << k.miniatura.substr(0, 60);
  }
  // The larger image has its own limit: 614403 bytes are 204801 groups of 3, or 819204 characters,
  // and the newline in the next call is one too many. Both limits equal 60 or 600 KB in Base64
  // plus one group of 4.
  EXPECT_EQ(loja.chamar("fotos.guardar", guardar(png, url("image/png", kPng, 614403))), Json({{"ok", true}}));
  EXPECT_EQ(loja.erro("fotos.guardar", guardar(png, url("image/png", kPng, 614403) + "\n")),
            "A fotografia é grande demais (máximo 600 KB).");
  // The thumbnail is checked first, then the images, then the article.
  EXPECT_EQ(loja.erro("fotos.guardar", guardar("x", "y")), "Imagem inválida.");
  EXPECT_EQ(loja.erro("fotos.guardar", guardar(png, "data:image/gif;base64,AAAA")),
            "A fotografia tem de ser WebP, JPEG ou PNG.");
  // Article 999 does not exist, yet the thumbnail's error is the one reported; the next call, with
  // good images, gets as far as the missing article.
  EXPECT_EQ(loja.erro("fotos.guardar", guardar("x", png, 999)), "Imagem inválida.");
  EXPECT_EQ(loja.erro("fotos.guardar", guardar(png, png, 999)), "Registo não encontrado.");

  // With the largest limit only the form is checked.
  const auto v = servicos::validar_imagem(url("image/webp", kWebp), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(v.tipo, "image/webp");
  EXPECT_EQ(v.dados, kWebp);
}

TEST_F(Fotos, GuardarObterEApagar) {
  auto c = loja.pool().obter();
  EXPECT_EQ(loja.chamar("fotos.obter", {{"artigo_id", artigo}}), Json({{"imagem", nullptr}}));
  relogio::fixar_local("2025-03-07T11:00:00");
  loja.chamar("fotos.guardar", guardar(png, url("image/jpeg", kJpeg)));
  EXPECT_EQ(loja.chamar("fotos.obter", {{"artigo_id", artigo}}), Json({{"imagem", url("image/jpeg", kJpeg)}}));
  // The photo's stamp carries milliseconds, the article's whole seconds.
  EXPECT_EQ(c.texto("SELECT alterado_em FROM artigo_fotos"), "2025-03-07T11:00:00.000");
  EXPECT_EQ(c.texto("SELECT alterado_em FROM artigos WHERE id = ?", {artigo}), "2025-03-07T11:00:00");

  // Saving again replaces both sizes and renews the stamps.
  relogio::fixar_ms(agora_ms() + 61'250);
  const std::string webp = url("image/webp", kWebp);
  loja.chamar("fotos.guardar", guardar(webp, webp));
  EXPECT_EQ(*c.linha("SELECT miniatura, imagem, alterado_em FROM artigo_fotos WHERE artigo_id = ?", {artigo}),
            Json({{"miniatura", webp}, {"imagem", webp}, {"alterado_em", "2025-03-07T11:01:01.250"}}));
  EXPECT_EQ(c.texto("SELECT alterado_em FROM artigos WHERE id = ?", {artigo}), "2025-03-07T11:01:01");

  relogio::fixar_local("2025-03-07T12:00:00");
  EXPECT_EQ(loja.chamar("fotos.apagar", {{"artigo_id", artigo}}), Json({{"ok", true}}));
  EXPECT_EQ(loja.chamar("fotos.obter", {{"artigo_id", artigo}}), Json({{"imagem", nullptr}}));
  // The clock moves on so that the stamp left by the first delete cannot pass for a new one.
  relogio::fixar_local("2025-03-07T12:30:00");
  EXPECT_EQ(loja.chamar("fotos.apagar", {{"artigo_id", artigo}}), Json({{"ok", true}}));  // no photo: still marked
  EXPECT_EQ(c.texto("SELECT alterado_em FROM artigos WHERE id = ?", {artigo}), "2025-03-07T12:30:00");

  // Deleting the article takes its photo with it.
  loja.chamar("fotos.guardar", guardar(png, png));
  // Deleted by plain SQL and not through a call, so the database itself has to remove the photo's
  // row.
  c.executar("DELETE FROM artigos WHERE id = ?", {artigo});
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigo_fotos"), 0);
}

// A request is answered for its first 300 ids: ids[299] is the last one served, and ids[300] is
// left out although it has a photo. Articles without a photo get no entry.
TEST_F(Fotos, Miniaturas) {
  auto c = loja.pool().obter();
  std::vector<int64_t> ids;
  for (int i = 0; i < 301; ++i) ids.push_back(teste::inserir_artigo(c, "R" + std::to_string(i), "Artigo"));
  const std::string outra = url("image/png", kPng, 50);
  loja.chamar("fotos.guardar", guardar(png, png, ids[0]));
  loja.chamar("fotos.guardar", guardar(outra, png, ids[299]));
  loja.chamar("fotos.guardar", guardar(png, png, ids[300]));
  EXPECT_EQ(loja.chamar("fotos.miniaturas", {{"ids", ids}}),
            Json({{std::to_string(ids[0]), png}, {std::to_string(ids[299]), outra}}));
  // A repeated id gives one entry, and an unknown article is skipped without an error.
  EXPECT_EQ(loja.chamar("fotos.miniaturas", {{"ids", {ids[0], 999999, ids[0], artigo}}}),
            Json({{std::to_string(ids[0]), png}}));
  EXPECT_EQ(loja.chamar("fotos.miniaturas", {{"ids", Json::array()}}), Json::object());
}

// The method name and the parameters are judged before the session: signed out, these calls still
// report the unknown method or the bad field, while a well-formed one gets as far as the session
// error. Method names are case-sensitive.
TEST_F(Fotos, AreaSessaoEPermissao) {
  struct Caso {
    const char* metodo;
    Json params;
    const char* erro;
  } casos[] = {
      {"fotos.Obter", {{"artigo_id", 1}}, "Método desconhecido: fotos.Obter"},
      {"fotos.listar", nullptr, "Método desconhecido: fotos.listar"},
      {"fotos.", nullptr, "Método desconhecido: fotos."},
      {"fotos.obter", Json::object(), "Parâmetros inválidos: missing field `artigo_id`"},
      {"fotos.miniaturas", {{"ids", "1,2"}}, "Parâmetros inválidos: invalid type: string \"1,2\", expected a sequence"},
      {"fotos.guardar", {{"artigo_id", 1}, {"miniatura", "x"}}, "Parâmetros inválidos: missing field `imagem`"},
  };
  loja.sair();
  for (const auto& k : casos) EXPECT_EQ(loja.erro(k.metodo, k.params), k.erro) << k.metodo;
  EXPECT_EQ(loja.erro("fotos.obter", {{"artigo_id", artigo}}), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(loja.erro("fotos.miniaturas", {{"ids", {artigo}}}), "Sessão inválida. Inicie sessão novamente.");

  loja.entrar_com({"vendas.fatura"});
  // Parameters may also come as an array, matched by position. This user can read a photo but
  // lacks the permission that saving and deleting need.
  EXPECT_EQ(loja.chamar("fotos.obter", Json::array({artigo})), Json({{"imagem", nullptr}}));
  EXPECT_EQ(loja.erro("fotos.guardar", guardar(png, png)), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("fotos.apagar", {{"artigo_id", artigo}}), "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo
