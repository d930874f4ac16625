// The certification number: kept only in the AGT form, read back leniently
// from older installations, and the same on the receipt and in the SAF-T
// header.
#include <gtest/gtest.h>

#include <filesystem>

#include "agt/certificado.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/saft_de_teste.h"
#include "db/config.h"
#include "services/impressao/impressora.h"
#include "services/impressao/talao_escpos.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;

// Three steps of decreasing strictness. forma_certificado accepts only digits, AGT and a
// four-digit year, in either case, and returns upper case. certificado_lido also drops a doubled
// "/AGT" at the end and leaves other text alone. certificado_impresso adds "/AGT" to whatever is
// not in the full form, so "123" prints as "123/AGT" and "123/AGT" as "123/AGT/AGT"; empty text
// gets a placeholder.
TEST(CertificadoAgt, FormaLidaEImpressa) {
  struct Caso {
    const char* texto;
    std::optional<std::string> forma;  // forma_certificado
    std::string lido;                  // certificado_lido
    std::string impresso;              // certificado_impresso of what is read
  } casos[] = {
      {"123/AGT/2026", "123/AGT/2026", "123/AGT/2026", "123/AGT/2026"},
      {"7/agt/2019", "7/AGT/2019", "7/AGT/2019", "7/AGT/2019"},
      {"123/AGT/2026/AGT", std::nullopt, "123/AGT/2026", "123/AGT/2026"},
      {"123/Agt/2026/agt", std::nullopt, "123/AGT/2026", "123/AGT/2026"},
      {"123", std::nullopt, "123", "123/AGT"},
      {"", std::nullopt, "", "(por certificar)"},
      {"123/AGT", std::nullopt, "123/AGT", "123/AGT/AGT"},
      {"AGT/123/2026", std::nullopt, "AGT/123/2026", "AGT/123/2026/AGT"},
      {"123/AGT/26", std::nullopt, "123/AGT/26", "123/AGT/26/AGT"},
      {"123/AGT/20260", std::nullopt, "123/AGT/20260", "123/AGT/20260/AGT"},
      {"/AGT/2026", std::nullopt, "/AGT/2026", "/AGT/2026/AGT"},
      {"12a/AGT/2026", std::nullopt, "12a/AGT/2026", "12a/AGT/2026/AGT"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(agt::forma_certificado(c.texto), c.forma) << c.texto;
    EXPECT_EQ(agt::certificado_lido(c.texto), c.lido) << c.texto;
    // Printing is tested on the value already read, so "123/AGT/2026/AGT" is reduced first and
    // gains no second suffix.
    EXPECT_EQ(agt::certificado_impresso(agt::certificado_lido(c.texto)), c.impresso) << c.texto;
  }
}

TEST(CertificadoAgt, GuardadoSoNaFormaDaAgt) {
  teste::LojaDeEmissao loja;
  const std::string recusa = "Escreva o número como a AGT o atribuiu: NNN/AGT/AAAA.";
  // Saving is stricter than reading: "123/AGT/2026/AGT" is repaired when read but refused here.
  // After each refusal the number the shop started with must still be stored.
  for (const char* mau : {"123", "123/AGT", "123/AGT/2026/AGT", "AGT 123/2026", "123/AGT/26", "n.º 123/AGT/2026"}) {
    EXPECT_EQ(loja.erro("agt.guardarCertificado", {{"certificado", mau}}), recusa) << mau;
    EXPECT_EQ(db::ler_config(loja.pool(), "agt.numero_certificado"), "999/AGT/2025") << mau;
  }
  // Spaces are trimmed and letters raised before the form is checked and stored.
  loja.chamar("agt.guardarCertificado", {{"certificado", " 123/agt/2026 "}});
  EXPECT_EQ(db::ler_config(loja.pool(), "agt.numero_certificado"), "123/AGT/2026");
  EXPECT_EQ(loja.chamar("agt.info")["certificado"], "123/AGT/2026");
  // Blank text is not an error; it clears the stored number.
  loja.chamar("agt.guardarCertificado", {{"certificado", "  "}});
  EXPECT_EQ(db::ler_config(loja.pool(), "agt.numero_certificado"), "");
}

// The number as saved now and as older installations stored it: the
// receipt and the SAF-T header say the same, and the file passes the schema.
TEST(CertificadoAgt, TalaoESaftConcordam) {
  struct Caso {
    const char* guardado;
    const char* no_talao;  // the line after "n.º"
    const char* no_saft;   // SoftwareValidationNumber
  } casos[] = {
      {"123/AGT/2026", "123/AGT/2026", "123/AGT/2026"},
      {"123/AGT/2026/AGT", "123/AGT/2026", "123/AGT/2026"},
      {"123", "123/AGT", "0"},
  };
  for (const auto& c : casos) {
    teste::LojaDeEmissao loja;
    loja.chamar("empresa.guardar", {{"nome", "Mercearia Kambas"}, {"nif", "5000000000"}, {"localidade", "Huambo"}});
    // Written straight to the configuration because agt.guardarCertificado would refuse the two
    // older forms.
    db::gravar_config(loja.pool(), "agt.numero_certificado", c.guardado);
    const int64_t id = loja.emitir({{"tipo", "FR"},
                                    {"linhas", {L::linha(loja.arroz, 2)}},
                                    {"pagamentos", {L::pagamento("NU", 2280)}}})["documento"]["id"];
    const std::string talao =
        servicos::talao_escpos(servicos::ConfigImpressora{}, loja.chamar("documentos.obter", {{"id", id}}), "Original");
    // \xA7 is the single byte for º in the printer's code page, not UTF-8. The number has to fill
    // the next line by itself.
    EXPECT_NE(talao.find(std::string("lido n.\xA7\n") + c.no_talao + "\n"), std::string::npos) << c.guardado;
    // Catches a suffix added twice, such as "123/AGT/2026/AGT".
    EXPECT_EQ(talao.find(std::string(c.no_talao) + "/AGT"), std::string::npos) << c.guardado;

    const std::filesystem::path f =
        loja.chamar("saft.exportar", {{"de", "2025-03-07"}, {"ate", "2025-03-07"}})["ficheiro"].get<std::string>();
    // An empty string means that the schema check found no errors.
    EXPECT_EQ(teste::erros_do_esquema_saft(f), "") << c.guardado;
    // A bare "123" is not in the full form, so the header carries "0" while the receipt prints
    // "123/AGT".
    EXPECT_EQ(teste::valor_xpath(f, "string(/AuditFile/Header/SoftwareValidationNumber)"), c.no_saft) << c.guardado;
  }
}

}  // namespace
}  // namespace mercalo
