// The signed text, the RSA-SHA1 signature and the chain of a series.
#include <gtest/gtest.h>

#include "agt/assinatura.h"
#include "agt/cadeia.h"
#include "apoio/base_de_teste.h"
#include "apoio/chaves_de_teste.h"
#include "core/erro.h"

namespace mercalo::agt {
namespace {

// Signatures of the fixed key computed outside the program
// (openssl dgst -sha1 -sign | base64) over the two texts below.
constexpr const char* kTexto1 = "2026-03-14;2026-03-14T09:31:07;FR A/1;11500.00;";
constexpr const char* kHash1 =
    "kvhWUmtqv7KAZLc1GAAAN6iHh3Fryrahn+8QxE3kj+XeQS7Q3UfV63tRS1l9F7V435j+IQi0DPyzhGzlhR6wrB5sGNOGkzL2MA0QqmztDRB/"
    "MVjpNkDiXvCv2gtfD0/doBF4rMb+CPZ4NojhLD/3j2ajiBa0C+p53RjdQvnqQvk=";
// Covers a second text that ends with kHash1, so it can match only if the first signature does.
constexpr const char* kHash2 =
    "XQYOsk4OsNPHAvkBw9hAFpg4hwciTDQzGGb1OhidQBTcs4e2ijhO8FgsNQxNP/JechpY+tfJ6CgGDLnz+dlW8QDVbQVuLI05eyMQjbEneAEZ/"
    "HzYuZ2LaEWEHZsLGa138/Z4C7oYslYvdKo8a/U2Rmk0PWkDscgcmGBSlXd378w=";

// EXPECT, because gtest's ASSERT macros work only in functions that return void.
ChaveRsa chave_de_teste() {
  auto l = ler_pkcs8_pem(teste::kChave1024);
  EXPECT_TRUE(l.chave) << l.erro;
  return l.chave;
}

// The public half alone, so the verifying tests do not lean on the private key.
ChaveRsa publica_de_teste() {
  auto l = ler_publica_pem(teste::kChave1024Publica);
  EXPECT_TRUE(l.chave) << l.erro;
  return l.chave;
}

TEST(Assinatura, TextoAssinado) {
  // Totals are whole cents: 1150000 is written 11500.00, -250 is -2.50 and 7 is 0.07. The last
  // field is the previous hash; for a first document it is empty but the ";" before it stays.
  EXPECT_EQ(texto_assinado("2026-03-14", "2026-03-14T09:31:07", "FR A/1", 1150000, ""), kTexto1);
  EXPECT_EQ(texto_assinado("2026-03-14", "2026-03-14T10:02:00", "FR A/2", -250, "abc="),
            "2026-03-14;2026-03-14T10:02:00;FR A/2;-2.50;abc=");
  EXPECT_EQ(texto_assinado("2026-01-01", "2026-01-01T00:00:00", "FT B/7", 7, ""),
            "2026-01-01;2026-01-01T00:00:00;FT B/7;0.07;");
}

TEST(Assinatura, Rsa1024Sha1EmBase64) {
  ChaveRsa chave = chave_de_teste();
  EXPECT_EQ(chave.bits(), 1024);
  std::string hash = assinar_rsa_sha1(chave, kTexto1);
  EXPECT_EQ(hash, kHash1);
  // 1024 bits are 128 bytes: 42 groups of three and two left over, so 43 x 4 = 172 characters
  // ending in one "=".
  EXPECT_EQ(hash.size(), 172u);
  EXPECT_EQ(hash.back(), '=');
  EXPECT_EQ(hash.find('\n'), std::string::npos);
  EXPECT_EQ(assinar_rsa_sha1(chave, kTexto1), hash);  // deterministic

  ChaveRsa publica = publica_de_teste();
  EXPECT_TRUE(verificar_rsa_sha1(publica, kTexto1, hash));
  // One cent more in the total is enough to break the match.
  EXPECT_FALSE(verificar_rsa_sha1(publica, "2026-03-14;2026-03-14T09:31:07;FR A/1;11500.01;", hash));
  EXPECT_FALSE(verificar_rsa_sha1(publica, kTexto1, kHash2));
  // Unreadable base64 counts as a failed check, not as an exception.
  EXPECT_FALSE(verificar_rsa_sha1(publica, kTexto1, "não é base64"));
  EXPECT_EQ(pem_publica(chave), teste::kChave1024Publica);
}

TEST(Assinatura, CaracteresDeControlo) {
  // Takes the 1st, 11th, 21st and 31st characters; a shorter text simply gives fewer, so 30
  // characters give three.
  const std::string esperado{kHash1[0], kHash1[10], kHash1[20], kHash1[30]};
  EXPECT_EQ(caracteres_controlo(kHash1), esperado);
  EXPECT_EQ(caracteres_controlo(kHash1), "kKNa");
  EXPECT_EQ(caracteres_controlo("0123456789abcdefghijklmnopqrstuvwxyz"), "0aku");
  EXPECT_EQ(caracteres_controlo("0123456789abcdefghijklmnopqrst"), "0ak");  // 30 characters
  EXPECT_EQ(caracteres_controlo("0123456789a"), "0a");
  EXPECT_EQ(caracteres_controlo(""), "");
  // Positions count characters, not bytes.
  EXPECT_EQ(caracteres_controlo("ç123456789é123456789ã"), "çéã");
}

TEST(Assinatura, OrdemCronologica) {
  // The function returns true when the date must be refused. Dates compare as text, so "2026-03-1"
  // comes before "2026-03-14"; with no earlier document nothing is refused.
  struct {
    std::optional<std::string> ultimo;
    const char* data;
    bool recusa;
  } casos[] = {
      {std::nullopt, "2020-01-01", false}, {"2026-03-14", "2026-03-14", false},
      {"2026-03-14", "2026-03-15", false}, {"2026-03-14", "2026-03-13", true},
      {"2026-03-14", "2025-12-31", true},  {"2026-03-14", "2026-03-1", true},  // the shorter text first
  };
  for (const auto& c : casos)
    EXPECT_EQ(verificar_ordem_cronologica(c.ultimo, c.data), c.recusa) << c.ultimo.value_or("-") << " " << c.data;
}

// Runs on a new database with one user and three series of the name A; the series rows must exist
// beforehand, because numbering does not create them.
class Cadeia : public ::testing::Test {
 protected:
  teste::BaseDeTeste base;
  ChaveRsa chave = chave_de_teste();
  void SetUp() override {
    base.pool().obter().executar_script(
        "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');"
        "INSERT INTO series (tipo_codigo, serie) VALUES ('FR', 'A'), ('ES', 'A'), ('FT', 'A')");
  }
  // Numbers and signs, then stores the document as issuing does.
  Numeracao emitir(const char* tipo, const char* data, const char* hora, int64_t total, bool assinado) {
    // Numbering and insert share one transaction: if numerar_e_assinar throws, tx ends without a
    // commit and the series row keeps its number.
    auto tx = db::iniciar_transacao(base.pool());
    // A null key means the type is numbered without being signed.
    Numeracao n = numerar_e_assinar(tx, tipo, "A", data, hora, total, assinado ? &chave : nullptr);
    // The stored row matters beyond the series row: the date check also looks at the series' last
    // document.
    tx.executar(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, total, hash, hash_controlo) VALUES (?, 'A', ?, ?, ?, ?, 'Consumidor Final', "
        "'999999999', 1, ?, ?, ?)",
        {tipo, n.numero, n.numero_doc, data, hora, total, n.hash, n.hash_controlo});
    tx.commit();
    return n;
  }
  // Reads just the columns that numbering moves, so comparing two results shows whether a call
  // left a trace.
  Json serie(const char* tipo) {
    return *base.pool().obter().linha(
        "SELECT ultimo_numero, ultimo_hash, data_ultimo FROM series WHERE tipo_codigo = ? AND serie = 'A'", {tipo});
  }
};

TEST_F(Cadeia, SegundoDocumentoAssinaSobreOPrimeiro) {
  Numeracao n1 = emitir("FR", "2026-03-14", "2026-03-14T09:31:07", 1150000, true);
  EXPECT_EQ(n1.numero, 1);
  EXPECT_EQ(n1.numero_doc, "FR A/1");
  EXPECT_EQ(n1.hash, kHash1);  // over kTexto1: the first text ends with ";"
  EXPECT_EQ(n1.hash_controlo, "kKNa");
  // The series row keeps the last hash, which the next document signs over.
  EXPECT_EQ(serie("FR"), Json({{"ultimo_numero", 1}, {"ultimo_hash", kHash1}, {"data_ultimo", "2026-03-14"}}));

  Numeracao n2 = emitir("FR", "2026-03-14", "2026-03-14T10:02:00", 250, true);
  EXPECT_EQ(n2.numero_doc, "FR A/2");
  std::string texto2 = std::string("2026-03-14;2026-03-14T10:02:00;FR A/2;2.50;") + kHash1;
  EXPECT_EQ(n2.hash, kHash2);
  EXPECT_TRUE(verificar_rsa_sha1(publica_de_teste(), texto2, n2.hash));
  EXPECT_EQ(serie("FR")["ultimo_hash"], kHash2);
  EXPECT_EQ(serie("FR")["ultimo_numero"], 2);
}

TEST_F(Cadeia, TipoNaoAssinadoNumeraSemMexerNaCadeia) {
  // A hash is planted so the test can see it survive: number and date move on, H4 stays.
  base.pool().obter().executar("UPDATE series SET ultimo_numero = 4, ultimo_hash = 'H4' WHERE tipo_codigo = 'ES'");
  Numeracao n = emitir("ES", "2026-03-14", "2026-03-14T09:00:00", 100, false);
  EXPECT_EQ(n.numero_doc, "ES A/5");
  EXPECT_EQ(n.hash, "");
  EXPECT_EQ(n.hash_controlo, "");
  EXPECT_EQ(serie("ES"), Json({{"ultimo_numero", 5}, {"ultimo_hash", "H4"}, {"data_ultimo", "2026-03-14"}}));
}

TEST_F(Cadeia, DataAnteriorAoUltimoRecusadaSemGastarNumero) {
  emitir("FT", "2026-03-14", "2026-03-14T09:00:00", 100, true);
  Json antes = serie("FT");
  try {
    // Only the document date goes back; the time stamp stays on the 14th, so the refusal rests on
    // the date alone.
    emitir("FT", "2026-03-13", "2026-03-14T09:05:00", 100, true);
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(),
              "A data do documento (2026-03-13) é anterior à do último documento da série A (2026-03-14).");
  }
  EXPECT_EQ(serie("FT"), antes);
  // Still 2: the refused try used no number.
  EXPECT_EQ(emitir("FT", "2026-03-14", "2026-03-14T09:06:00", 100, true).numero, 2);
}

// The series row's last date rolled back (or emptied) outside the program:
// the later document is still the series' last, and its date refuses the
// earlier one with the same sentence.
TEST_F(Cadeia, DataDaSerieRecuadaNaoDeixaEmitirAntesDoUltimoDocumento) {
  emitir("FT", "2026-03-14", "2026-03-14T09:00:00", 100, true);
  for (const char* recuada : {"UPDATE series SET data_ultimo = '2026-01-01' WHERE tipo_codigo = 'FT'",
                              "UPDATE series SET data_ultimo = NULL WHERE tipo_codigo = 'FT'"}) {
    base.pool().obter().executar(recuada);
    try {
      // 15 February lies after the altered series date of 1 January, so that row alone would let
      // it through; the stored document of 14 March has to refuse it.
      emitir("FT", "2026-02-15", "2026-03-14T09:05:00", 100, true);
      ADD_FAILURE() << recuada;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(),
                "A data do documento (2026-02-15) é anterior à do último documento da série A (2026-03-14).")
          << recuada;
    }
  }
  EXPECT_EQ(emitir("FT", "2026-03-14", "2026-03-14T09:06:00", 100, true).numero, 2);
}

TEST_F(Cadeia, SerieInexistenteEErroDeBaseDeDados) {
  auto tx = db::iniciar_transacao(base.pool());
  try {
    numerar_e_assinar(tx, "FR", "NAO", "2026-03-14", "2026-03-14T09:00:00", 1, &chave);
    FAIL();
  } catch (const Erro& e) {
    // No row for series NAO: it is reported as a database error rather than being created or
    // numbered from 1.
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
  }
}

}  // namespace
}  // namespace mercalo::agt
