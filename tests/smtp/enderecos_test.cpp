/*
 * Checks the rules for a single email address and the splitting of a typed list into recipients,
 * where one bad address rejects the whole list.
 */
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "smtp/enderecos.h"

namespace mercalo {
namespace {

using smtp::lista_emails;
using smtp::validar_email;

TEST(EnderecosEmail, UmEndereco) {
  const std::string dominio = "@exemplo.ao";
  // 243 letters plus the 11 bytes of the domain make 254, the longest accepted. The limit is on
  // the whole address, not on the part before the @.
  const std::string de_254 = std::string(254 - dominio.size(), 'a') + dominio;
  struct Caso {
    std::string endereco;
    bool valido;
  };
  // The domain needs a dot that is neither first nor last, and there must be exactly one @. Spaces
  // are trimmed at the ends but refused inside.
  const Caso casos[] = {
      {"ana@exemplo.ao", true},
      {"  ana@exemplo.ao\t", true},  // trimmed
      {"a.b+c_d-e@sub.exemplo.ao", true},
      {de_254, true},
      {"a" + de_254, false},  // 255 bytes
      {"anaexemplo.ao", false},
      {"@exemplo.ao", false},
      {"ana@exemplo", false},
      {"ana@.exemplo.ao", false},
      {"ana@exemplo.ao.", false},
      {"ana@x@exemplo.ao", false},
      {"an a@exemplo.ao", false},
      {"joão@exemplo.ao", false},
      {"\"ana\"@exemplo.ao", false},
      {"ana(x)@exemplo.ao", false},
      {"ana,b@exemplo.ao", false},
      {"ana:b@exemplo.ao", false},
      {"ana;b@exemplo.ao", false},
      {"<ana@exemplo.ao>", false},
      {"ana[1]@exemplo.ao", false},
      {"ana\\b@exemplo.ao", false},
      {"ana\x7f@exemplo.ao", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(validar_email(c.endereco), c.valido) << c.endereco;
}

TEST(EnderecosEmail, ListaDeDestinatarios) {
  // Commas, semicolons and spaces all separate, and a run of them counts as one, so no empty
  // entries appear.
  EXPECT_EQ(lista_emails("a@b.ao; c@d.ao,e@f.ao  g@h.ao"),
            (std::vector<std::string>{"a@b.ao", "c@d.ao", "e@f.ao", "g@h.ao"}));
  EXPECT_TRUE(lista_emails(" ,; ;, ").empty());
  EXPECT_TRUE(lista_emails("").empty());
  EXPECT_EQ(teste::erro_de([] { lista_emails("a@b.ao, c@d, e@f.ao"); }), "Endereço de email inválido: c@d");
}

}  // namespace
}  // namespace mercalo
