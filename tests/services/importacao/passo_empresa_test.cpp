// The company, the classifications and the inventory types brought from the
// earlier product, and the pure rules behind them.
#include <gtest/gtest.h>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/catalogo/artigo_guardar.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// The number counts only after "processado" and a number marker, in that order and in any letter
// case. It must have the form digits/AGT/digits; it is returned in capitals, without the
// punctuation that follows it, so "9/AGT/2021/" gives "9/AGT/2021".
TEST(ExtrairCertificado, ONumeroDepoisDoMarcadorDoRodape) {
  struct Caso {
    const char* rodape;
    std::optional<std::string> numero;
  } casos[] = {
      {"processado por programa válido n.º 123/agt/2019", "123/AGT/2019"},
      {"Obrigado. Processado por programa válido nº 45/AGT/2015.", "45/AGT/2015"},
      {"PROCESSADO POR PROGRAMA VALIDADO N°: 77/AGT/2020, obrigado", "77/AGT/2020"},
      {"Processado por programa certificado no. 9/AGT/2021/", "9/AGT/2021"},
      // The marker that ends first wins: "nº" ends before "no." does.
      {"Processado nº 31/AGT/2018 no. 99", "31/AGT/2018"},
      {"Processado por programa válido", std::nullopt},
      {"Processado por programa válido nº AGT/123", std::nullopt},
      {"Programa válido nº 123/AGT/2019", std::nullopt},
      {"", std::nullopt},
  };
  // Printing the footer names the failing case, since the loop reports the same line for each of
  // them.
  for (const Caso& c : casos) EXPECT_EQ(extrair_certificado(c.rodape), c.numero) << c.rodape;
}

// The type is told from the first bytes and not from a name or a declared type. Content that is
// neither PNG nor JPEG gives nullopt, so the caller can leave the stored logo alone.
TEST(LogoDataUrl, SoPngEJpegAbaixoDoLimite) {
  // Only the opening bytes are needed. Six bytes make eight base64 characters and three make four,
  // so neither expected text ends in padding.
  const std::string png("\x89PNG\r\n", 6), jpeg("\xFF\xD8\xFF", 3);
  EXPECT_EQ(logo_data_url(png), "data:image/png;base64,iVBORw0K");
  EXPECT_EQ(logo_data_url(jpeg), "data:image/jpeg;base64,/9j/");
  // Two bytes are enough for a JPEG, and they show the padding: "/9g=" ends in "=" because two
  // bytes do not fill a base64 group of three. The first three bytes of a PNG, in the next check,
  // are not enough.
  EXPECT_EQ(logo_data_url(std::string("\xFF\xD8", 2)), "data:image/jpeg;base64,/9g=");
  EXPECT_EQ(logo_data_url(std::string("\x89PN", 3)), std::nullopt);
  EXPECT_EQ(logo_data_url("GIF89a"), std::nullopt);
  EXPECT_EQ(logo_data_url(""), std::nullopt);
  // Fills up to 999,999 bytes, the largest size accepted. The limit is on the raw bytes: as base64
  // this image already takes 1,333,332 characters.
  std::string grande = png + std::string(999999 - png.size(), 'x');
  EXPECT_TRUE(logo_data_url(grande));
  grande.push_back('x');  // 1,000,000 bytes
  EXPECT_EQ(logo_data_url(grande), std::nullopt);
}

// The result is JSON text, ready for the bancos column. With no bank named it is nullopt and not
// "[]", so that an import without banks does not erase those already stored.
TEST(BancosEmpresa, UmaEntradaPorBancoNomeado) {
  EXPECT_EQ(bancos_empresa(linha_origem({{"Nome", std::string("X")}})), std::nullopt);
  // Slots need not start at 1. A missing account is null while a missing IBAN is an empty string,
  // and readers of the column have to expect both.
  EXPECT_EQ(bancos_empresa(linha_origem({{"Banco_2", std::string("BAI")}})),
            R"([{"banco":"BAI","conta":null,"iban":""}])");
  // A numeric account becomes text. Slot 2 has an account but no bank and is left out, and an IBAN
  // of spaces is trimmed to the empty string.
  EXPECT_EQ(bancos_empresa(linha_origem({{"Banco_1", std::string("BFA")},
                                         {"Conta_1", int64_t(123)},
                                         {"Iban_1", std::string("AO06 0006")},
                                         {"Conta_2", std::string("sem banco")},
                                         {"Banco_3", std::string("BIC")},
                                         {"Iban_3", std::string("  ")}})),
            R"([{"banco":"BFA","conta":"123","iban":"AO06 0006"},{"banco":"BIC","conta":null,"iban":""}])");
}

// Two rules that the import uses in turn: a valid code is taken as it is, and otherwise the
// description is tried.
TEST(TiposInventario, CodigoENome) {
  EXPECT_EQ(servicos::tipo_inventario_valido("  p "), "P");
  EXPECT_EQ(servicos::tipo_inventario_valido("X"), std::nullopt);
  // A longer code is refused, not cut to its first letter, even though "M" and "P" are both codes.
  EXPECT_EQ(servicos::tipo_inventario_valido("MP"), std::nullopt);
  // Names match without regard to case, accented letters included. "Subprodutos" contains
  // "produtos" but must give S and not A, so the order of the checks matters. "Material de
  // consumo" gives P, whereas "Consumíveis" is left undecided.
  struct Caso {
    const char* nome;
    std::optional<std::string> codigo;
  } casos[] = {
      {"Mercadorias", "M"},
      {"Matéria-prima", "P"},
      {"Material de consumo", "P"},
      {"Matérias subsidiárias", "P"},
      {"Consumíveis", std::nullopt},
      {"Produtos acabados", "A"},
      {"Produtos INTERMÉDIOS", "A"},
      {"Subprodutos", "S"},
      {"Desperdícios", "S"},
      {"Trabalhos em curso", "T"},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(tipo_inventario_por_nome(c.nome), c.codigo) << c.nome;
}

// Starts from a company that is already filled in, so a test can tell a value kept from a value
// imported.
struct ImportarClassificacoes : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportarClassificacoes() {
    loja.entrar_como_admin();
    loja.pool().obter().executar(
        "INSERT INTO empresa (id, nome, nif, rodape, bancos, logo) VALUES (1, 'Loja Actual', '5000000001', 'Rodapé', "
        "'[]', 'data:image/png;base64,AA==')");
  }
  // The defaults run the classifications, which come with the articles option; the company test
  // passes (true, false) to run its own step alone.
  Json importar(bool empresa = false, bool artigos = true) {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.empresa = empresa;
    o.artigos = artigos;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
};

// Two imports in a row. The first shows which fields are replaced, the second that missing or
// unusable source values leave the result of the first untouched.
TEST_F(ImportarClassificacoes, EmpresaGuardaOQueAOrigemTemEOCertificadoComoReferencia) {
  // There is no Nome here, so "Loja Actual" must remain. The phone is read from the column spelled
  // "Telenone". The logo is wrapped in BytesOrigem to mark it as binary and not text.
  fonte.tabelas["tbzconfigCompany"] = {linha_origem({{"NIF", std::string("5417000000")},
                                                     {"Telenone", std::string("923000000")},
                                                     {"Banco_2", std::string("BAI")},
                                                     {"Logo", BytesOrigem{std::string("\xFF\xD8\xFF", 3)}},
                                                     {"Rodape", std::string("Processado por programa válido nº 45/AGT/2015.")}})};
  Json r = importar(true, false);
  EXPECT_EQ(ler("SELECT nome, nif, telefone, rodape, bancos, logo FROM empresa"),
            Json::parse(R"([{"nome":"Loja Actual","nif":"5417000000","telefone":"923000000",
              "rodape":"Processado por programa válido nº 45/AGT/2015.",
              "bancos":"[{\"banco\":\"BAI\",\"conta\":null,\"iban\":\"\"}]","logo":"data:image/jpeg;base64,/9j/"}])"));
  // The certificate number is kept under its own config key, apart from the footer text it was
  // taken from.
  EXPECT_EQ(ler("SELECT valor FROM config WHERE chave = 'agt.certificado_anterior'"),
            Json::parse(R"([{"valor":"45/AGT/2015"}])"));
  // The list is compared whole, so the notice that the certificate was not activated must be the
  // one warning of this run.
  EXPECT_EQ(r["avisos"], Json({"Certificado AGT do DORUNA (45/AGT/2015) guardado como referência. Não foi activado no "
                               "sistema novo: o certificado pertence ao produtor e ao programa certificado."}));
  EXPECT_EQ(teste::contagem_importada(r, "Empresa"), 1);

  // No certificate, no bank, a logo that is not an image: all stay as they are.
  fonte.tabelas["tbzconfigCompany"] = {linha_origem({{"Nome", std::string("Nova")},
                                                     {"Logo", BytesOrigem{std::string("GIF89a")}},
                                                     {"Rodape", std::string("Processado por programa nº AGT")}})};
  // Removes what the first run stored; if the key is there after the next run, that run wrote it.
  loja.pool().obter().executar("DELETE FROM config WHERE chave = 'agt.certificado_anterior'");
  r = importar(true, false);
  // The new name is taken, while the NIF, the banks and the JPEG logo are still those of the first
  // import.
  EXPECT_EQ(ler("SELECT nome, nif, bancos, logo FROM empresa"),
            Json::parse(R"([{"nome":"Nova","nif":"5417000000","bancos":"[{\"banco\":\"BAI\",\"conta\":null,\"iban\":\"\"}]",
              "logo":"data:image/jpeg;base64,/9j/"}])"));
  EXPECT_EQ(ler("SELECT valor FROM config WHERE chave = 'agt.certificado_anterior'"), Json::array());
  EXPECT_EQ(r["avisos"], Json::array());
}

// For each table the source gives rows that match an existing one, rows that are new and rows
// lacking a name or key. The queries then look at what was added.
TEST_F(ImportarClassificacoes, TaxasMotivosUnidadesFamiliasEArmazensReaproveitamOQueExiste) {
  // Rates are matched by percentage with a small tolerance, so 14.00005 reuses the 14% rate. Only
  // 2.0 and 7.5 add rows; the one without a description is named "IVA 2%" after its rate.
  fonte.tabelas["tbzconfigTaxasIva"] = {
      linha_origem({{"IdTaxa", int64_t(10)}, {"Taxa", 14.0}}),
      linha_origem({{"IdTaxa", int64_t(11)}, {"Taxa", 14.00005}}),
      linha_origem({{"IdTaxa", int64_t(12)}, {"Taxa", 2.0}}),
      linha_origem({{"IdTaxa", int64_t(13)}, {"Taxa", 0.0}}),
      linha_origem({{"IdTaxa", int64_t(14)}, {"Taxa", 7.5}, {"Descricao", std::string("Taxa especial")}}),
      linha_origem({{"Taxa", 3.0}}),  // no key: skipped
  };
  // Codes are put in capitals, so "m77" is stored as M77 with its original text as description.
  // M00 exists and keeps its wording, and X01 is not accepted as a code.
  fonte.tabelas["tbzconfigTaxaMotivoIsencao"] = {
      linha_origem({{"Codigo", std::string("m77")}}),
      linha_origem({{"Codigo", std::string("M00")}, {"Descricao", std::string("Outro texto")}}),
      linha_origem({{"Codigo", std::string("X01")}}),
  };
  // "kg" adds no row spelled that way. "Garrafa" has no abbreviation and gets GAR from its first
  // letters; a row with neither becomes "Unidade", UNI.
  fonte.tabelas["tbArtigosUnidade"] = {
      linha_origem({{"IdUnidade", int64_t(1)}, {"Abreviatura", std::string("kg")}}),
      linha_origem({{"IdUnidade", int64_t(2)}, {"Descricao", std::string("Garrafa")}}),
      linha_origem({{"IdUnidade", int64_t(3)}}),
  };
  // "serviços" differs from "Serviços" in case alone and shares its row. A family without a
  // description is named after its source key, "Família 8".
  fonte.tabelas["tbArtigosFamilia"] = {
      linha_origem({{"IdFamilia", int64_t(5)}, {"Descricao", std::string("Serviços")}}),
      linha_origem({{"IdFamilia", int64_t(6)}, {"Descricao", std::string("serviços")}}),
      linha_origem({{"IdFamilia", int64_t(7)}, {"Descricao", std::string("Bebidas")}}),
      linha_origem({{"IdFamilia", int64_t(8)}}),
  };
  // Family 7 was stored as id 3, so "Sumos" has to go through that mapping. Family 99 does not
  // exist, and "Solta" falls back to family 1, "Geral".
  fonte.tabelas["tbArtigosSubFamilia"] = {
      linha_origem({{"Id", int64_t(20)}, {"IdFamilia", int64_t(7)}, {"Descricao", std::string("Sumos")}}),
      linha_origem({{"Id", int64_t(21)}, {"IdFamilia", int64_t(99)}, {"Descricao", std::string("Solta")}}),
  };
  // "principal" matches the existing warehouse whatever its case, and the nameless one is called
  // "Armazém 2".
  fonte.tabelas["tbzconfigArmazem"] = {
      linha_origem({{"IdArmazem", int64_t(1)}, {"Nome", std::string("principal")}}),
      linha_origem({{"IdArmazem", int64_t(2)}}),
  };
  importar();
  // Rows above id 5 are those this import added. Both carry the code RED, so the code does not
  // identify a rate here.
  EXPECT_EQ(ler("SELECT id, codigo, descricao, percentagem FROM taxas_iva WHERE id > 5"),
            Json::parse(R"([{"id":6,"codigo":"RED","descricao":"IVA 2%","percentagem":2.0},
                            {"id":7,"codigo":"RED","descricao":"Taxa especial","percentagem":7.5}])"));
  EXPECT_EQ(ler("SELECT codigo, descricao FROM motivos_isencao WHERE codigo IN ('M00', 'M77', 'X01') ORDER BY codigo"),
            Json::parse(R"([{"codigo":"M00","descricao":"Regime Transitório"},{"codigo":"M77","descricao":"m77"}])"));
  EXPECT_EQ(ler("SELECT descricao, abreviatura FROM unidades WHERE abreviatura IN ('GAR', 'UNI', 'kg') ORDER BY id"),
            Json::parse(R"([{"descricao":"Garrafa","abreviatura":"GAR"},{"descricao":"Unidade","abreviatura":"UNI"}])"));
  EXPECT_EQ(ler("SELECT id, descricao FROM familias ORDER BY id"),
            Json::parse(R"([{"id":1,"descricao":"Geral"},{"id":2,"descricao":"Serviços"},{"id":3,"descricao":"Bebidas"},
                            {"id":4,"descricao":"Família 8"}])"));
  EXPECT_EQ(ler("SELECT familia_id, descricao FROM subfamilias WHERE id > 1 ORDER BY id"),
            Json::parse(R"([{"familia_id":3,"descricao":"Sumos"},{"familia_id":1,"descricao":"Solta"}])"));
  EXPECT_EQ(ler("SELECT id, nome FROM armazens ORDER BY id"),
            Json::parse(R"([{"id":1,"nome":"Principal"},{"id":2,"nome":"Armazém 2"}])"));

  // A second run adds nothing.
  const std::string tudo =
      "SELECT (SELECT count(*) FROM taxas_iva) || '/' || (SELECT count(*) FROM motivos_isencao) || '/' || "
      "(SELECT count(*) FROM unidades) || '/' || (SELECT count(*) FROM familias) || '/' || "
      "(SELECT count(*) FROM subfamilias) || '/' || (SELECT count(*) FROM armazens) AS n";
  // One string holds the six row counts, so a row added to any of these tables changes it.
  const Json antes = ler(tudo);
  importar();
  EXPECT_EQ(ler(tudo), antes);
}

// The maps the article step reads, seen through the articles it writes.
TEST_F(ImportarClassificacoes, OsMapasLevamOsArtigosAsClassificacoes) {
  // A zero rate maps to the existing rate with id 2, and the article that uses it must also
  // receive an exemption reason, M00.
  fonte.tabelas["tbzconfigTaxasIva"] = {linha_origem({{"IdTaxa", int64_t(10)}, {"Taxa", 0.0}})};
  // Family 6 repeats the name of family 5 and gets no row, but its key must still lead to the
  // shared one: article A1 refers to 6 and ends with family 2.
  fonte.tabelas["tbArtigosFamilia"] = {linha_origem({{"IdFamilia", int64_t(5)}, {"Descricao", std::string("Serviços")}}),
                                       linha_origem({{"IdFamilia", int64_t(6)}, {"Descricao", std::string("serviços")}})};
  // The code is tried first: " t " gives T. "X" is not a valid code, so the description decides
  // and gives P. "Consumíveis" settles nothing, and the article then gets M.
  fonte.tabelas["tbArtigosTipoInventario"] = {
      linha_origem({{"IdTipoInventario", int64_t(1)}, {"Codigo", std::string(" t ")}}),
      linha_origem({{"IdTipoInventario", int64_t(2)}, {"Codigo", std::string("X")}, {"Descricao", std::string("Matéria-prima")}}),
      linha_origem({{"IdTipoInventario", int64_t(3)}, {"Descricao", std::string("Consumíveis")}}),
  };
  // A2 and A3 name no family or rate. They show the defaults: a null family, rate 1 and no
  // exemption reason.
  fonte.tabelas["tbArtigos"] = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}, {"IdFamilia", int64_t(6)},
                    {"IdTaxa", int64_t(10)}, {"IdTipoInventario", int64_t(1)}}),
      linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("A2")}, {"IdTipoInventario", int64_t(2)}}),
      linha_origem({{"IdArtigo", int64_t(3)}, {"Referencia", std::string("A3")}, {"IdTipoInventario", int64_t(3)}}),
  };
  importar();
  EXPECT_EQ(ler("SELECT referencia, tipo, familia_id, taxa_iva_id, motivo_isencao, tipo_inventario FROM artigos ORDER BY id"),
            Json::parse(R"([
              {"referencia":"A1","tipo":"S","familia_id":2,"taxa_iva_id":2,"motivo_isencao":"M00","tipo_inventario":"T"},
              {"referencia":"A2","tipo":"P","familia_id":null,"taxa_iva_id":1,"motivo_isencao":null,"tipo_inventario":"P"},
              {"referencia":"A3","tipo":"P","familia_id":null,"taxa_iva_id":1,"motivo_isencao":null,"tipo_inventario":"M"}])"));
}

}  // namespace
}  // namespace mercalo::importacao
