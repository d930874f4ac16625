// impressao.talao and impressao.teste: a real issued document printed on a
// network printer on 127.0.0.1, its copies, labels and the cash drawer.
#include <gtest/gtest.h>

#include "apoio/certificados.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/impressora_falsa.h"
#include "apoio/pasta_temporaria.h"
#include "core/relogio.h"
#include "services/impressao/impressora.h"
#include "services/impressao/talao_escpos.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using namespace std::chrono_literals;

// The length is passed because the string holds a zero byte, at which a constructor given just the
// pointer would stop.
const std::string kInicio42("\x1B\x40\x1B\x4D\x00\x1B\x74\x02", 8);
const std::string kPinoDois("\x1B\x70\x00\x19\xFA", 5);

struct ImpressaoDeTalao : ::testing::Test {
  LojaDeEmissao loja;
  teste::ImpressoraFalsa impressora;

  // The name, NIF and town saved here are what the tests expect in the printed header; the fields
  // left out print no line.
  ImpressaoDeTalao() {
    loja.chamar("empresa.guardar", {{"nome", "Mercearia Kambas"}, {"nif", "5000000000"}, {"localidade", "Huambo"}});
  }
  // Saves the options of station 1 so that it prints to the fake printer, with the given settings
  // on top. Until a test calls it, direct printing is off, which FalhasNaoImprimemNada relies on.
  void configurar(const Json& escpos = Json::object()) {
    loja.chamar("posto.guardar",
                {{"id", 1}, {"descricao", "Posto#1"}, {"armazem_id", 1}, {"opcoes", impressora.opcoes(escpos)}});
  }
  // Two units at 10,00 plus 14% tax come to 22,80, so the payment of 2280 cents settles the sale
  // in full.
  int64_t vender(const std::string& modo) {
    return loja.emitir({{"tipo", "FR"},
                        {"linhas", {LojaDeEmissao::linha(loja.arroz, 2)}},
                        {"pagamentos", {LojaDeEmissao::pagamento(modo, 2280)}}})["documento"]["id"];
  }
  // The copies a job must hold, built from the document as the printer reads it.
  std::string copias(int64_t id, std::initializer_list<const char*> vias) {
    // These are the fake printer's options without the overrides given to configurar. A test that
    // overrides the width, accents or cut cannot compare with this result, whereas the drawer
    // settings do not matter here.
    const servicos::ConfigImpressora c = servicos::ler_impressora_de(impressora.opcoes());
    const Json documento = loja.chamar("documentos.obter", {{"id", id}});
    std::string r;
    // Copies follow each other with nothing between them, because they are expected as a single
    // job.
    for (const char* via : vias) r += servicos::talao_escpos(c, documento, via);
    return r;
  }
};

TEST_F(ImpressaoDeTalao, DocumentoEmitidoChegaInteiroAImpressora) {
  configurar();
  const int64_t id = vender("NU");
  // The drawer opens since the sale was paid in cash and the setting was left at "numerario".
  EXPECT_EQ(loja.chamar("impressao.talao", {{"id", id}, {"vias", 2}}), Json({{"vias", 2}, {"gaveta", true}}));
  const std::string job = impressora.proximo_trabalho();
  // The drawer pulse comes once, after the last copy, behind start bytes of its own.
  EXPECT_EQ(job, copias(id, {"Original", "Duplicado"}) + kInicio42 + kPinoDois);

  // What the real document puts on paper.
  const std::string hash = loja.pool().obter().texto("SELECT hash_controlo FROM documentos WHERE id = ?", {id}).value();
  const std::string numero = loja.pool().obter().texto("SELECT numero_doc FROM documentos WHERE id = ?", {id}).value();
  // The zero that ends bold is added as a separate string because it would cut a plain literal
  // short.
  EXPECT_TRUE(job.starts_with(kInicio42 + "\x1B\x61\x01\x1B\x45\x01Mercearia Kambas\n\x1B\x45" + std::string(1, '\0') +
                              "NIF: 5000000000\nHuambo - Angola\n"));
  // 14 is the length of "Factura/Recibo"; the blanks fill the line up to 42 whatever the length of
  // the number.
  EXPECT_NE(job.find(numero + std::string(42 - numero.size() - 14, ' ') + "Factura/Recibo\n"), std::string::npos);
  EXPECT_NE(job.find("Arroz\n2    un        10,00     0   14%     22,80\n"), std::string::npos);
  EXPECT_NE(job.find(hash + "-Processado por programa v\xA0lido n.\xA7\n999/AGT/2025\n"), std::string::npos);
  EXPECT_NE(job.find(std::string(33, ' ') + "Duplicado\n"), std::string::npos);
  // A right-aligned "Original" would have 34 blanks before it, which contain the 33 searched for,
  // so this proves that the first copy has no label.
  EXPECT_EQ(job.find(std::string(32, ' ') + " Original\n"), std::string::npos);
}

TEST_F(ImpressaoDeTalao, ViasERotulos) {
  // With the drawer off, a job holds the copies and nothing else.
  configurar({{"gaveta", "nunca"}});
  const int64_t id = vender("NU");
  struct Caso {
    Json pedido;
    int vias;
    std::initializer_list<const char*> rotulos;
  };
  // A count of 0 or none gives one copy, and 6 is brought down to 4. The reprint flag changes the
  // labels, not the number.
  const Caso casos[] = {
      {{{"id", id}, {"vias", 0}}, 1, {"Original"}},
      {{{"id", id}}, 1, {"Original"}},
      {{{"id", id}, {"vias", 6}}, 4, {"Original", "Duplicado", "Triplicado", "Quadruplicado"}},
      {{{"id", id}, {"vias", 2}, {"segunda_via", true}}, 2, {"2.ª via (Original)", "2.ª via (Duplicado)"}},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(loja.chamar("impressao.talao", caso.pedido), Json({{"vias", caso.vias}, {"gaveta", false}}))
        << caso.pedido;
    EXPECT_EQ(impressora.proximo_trabalho(), copias(id, caso.rotulos)) << caso.pedido;
  }
  // A negative count is refused, unlike 0. rfind from position 0 tests that the message starts
  // with this text.
  EXPECT_EQ(loja.erro("impressao.talao", {{"id", id}, {"vias", -1}}).rfind("Parâmetros inválidos: ", 0), 0u);
}

TEST_F(ImpressaoDeTalao, GavetaPorConfiguracaoEPorPedido) {
  const int64_t numerario = vender("NU"), multicaixa = vender("MB");
  struct Caso {
    const char* gaveta;  // the printer's setting
    int64_t documento;
    // Empty means that the field is left out of the request and the setting decides, which is not
    // the same as false.
    std::optional<bool> pedido;
    bool abre;
  };
  // An explicit request beats the setting both ways: true opens for a card sale under "numerario",
  // and false keeps the drawer shut under "sempre". The unknown value "outra" behaves like
  // "nunca".
  const Caso casos[] = {
      {"numerario", multicaixa, std::nullopt, false}, {"numerario", multicaixa, true, true},
      {"numerario", numerario, std::nullopt, true},   {"numerario", numerario, false, false},
      {"sempre", multicaixa, std::nullopt, true},     {"sempre", numerario, false, false},
      {"nunca", numerario, std::nullopt, false},      {"outra", numerario, std::nullopt, false},
  };
  for (const auto& caso : casos) {
    configurar({{"gaveta", caso.gaveta}});
    Json pedido = {{"id", caso.documento}};
    if (caso.pedido) pedido["gaveta"] = *caso.pedido;
    EXPECT_EQ(loja.chamar("impressao.talao", pedido)["gaveta"], caso.abre) << caso.gaveta << " " << pedido;
    EXPECT_EQ(impressora.proximo_trabalho(),
              copias(caso.documento, {"Original"}) + (caso.abre ? kInicio42 + kPinoDois : ""))
        << caso.gaveta << " " << pedido;
  }
  configurar({{"gaveta", "sempre"}, {"pino", 5}});
  loja.chamar("impressao.talao", {{"id", numerario}});
  // Pin 5 turns the third byte of the pulse into 1, where pin 2 has 0.
  EXPECT_TRUE(impressora.proximo_trabalho().ends_with(kInicio42 + std::string("\x1B\x70\x01\x19\xFA", 5)));
}

TEST_F(ImpressaoDeTalao, FalhasNaoImprimemNada) {
  const int64_t id = vender("NU");
  EXPECT_EQ(loja.erro("impressao.talao", {{"id", id}}),
            "A impressão directa (ESC/POS) não está activada neste posto. Active-a em Configurações → Impressora "
            "térmica.");
  // A destination made of blanks counts as missing.
  configurar({{"destino", "   "}});
  EXPECT_EQ(loja.erro("impressao.teste"), "Indique o destino da impressora térmica nas opções do posto.");
  // A valid printer is put back so that the next two errors come from the unknown document and
  // from the missing permission, not from the settings.
  configurar();
  EXPECT_NE(loja.erro("impressao.talao", {{"id", 9999}}), "");
  loja.entrar_com({"vendas.ver"});
  EXPECT_NE(loja.erro("impressao.teste"), "");
  // Covers all the failed calls above at once. The wait is short because no job is expected.
  EXPECT_EQ(impressora.proximo_trabalho(300ms), "");
}

TEST_F(ImpressaoDeTalao, TalaoDeTesteByteAByte) {
  // The test receipt prints the time to the second, so the clock is fixed for the call and
  // released straight after it.
  relogio::fixar_local("2026-01-05T10:15:30");
  configurar();
  EXPECT_EQ(loja.chamar("impressao.teste"), Json({{"ok", true}}));
  relogio::libertar();
  using namespace std::string_literals;
  const std::string esq = "\x1B\x61\x00"s, cen = "\x1B\x61\x01"s, neg = "\x1B\x45\x01"s, sneg = "\x1B\x45\x00"s;
  const std::string sep = std::string(42, '-') + "\n";
  // The total has 21 double-width characters: 5 for the label, 7 blanks, 9 for the amount. The
  // pulse follows the cut directly, without the second start sequence that impressao.talao sends.
  const std::string esperado =
      kInicio42 + cen + neg + "Mercearia Kambas\n" + sneg + "TESTE DE IMPRESS\xC7O\n" + esq + sep +
      "Posto: Posto#1 (#1)\n" + "Liga\x87\xC6o: rede ? " + impressora.destino() + "\n" + "Colunas: 42\n" +
      "Data: 05/01/2026 10:15:30\n" + "Acentua\x87\xC6o: a\x87\xC6o, portugu\x88s, Jos\x82, N\xA7 1 -\n" +
      "\x87\x80\xC6\xE4\xA0\x82\n" + sep + "Exemplo de valor                 12.345,67\n" +
      "Quantidade                             2,5\n" + neg + "\x1D\x21\x11" + "TOTAL       12.345,67\n" +
      "\x1D\x21\x00"s + sneg + sep + cen + "Se este tal\xC6o saiu direito, a impressora\n" + "est\xA0 pronta.\n" +
      esq + "\x1B\x64\x04\x1D\x56\x01" + kPinoDois;
  EXPECT_EQ(impressora.proximo_trabalho(), esperado);

  configurar({{"gaveta", "nunca"}, {"cortar", false}});
  loja.chamar("impressao.teste");
  EXPECT_TRUE(impressora.proximo_trabalho().ends_with("est\xA0 pronta.\n\x1B\x61\x00\x1B\x64\x04"s));
}

TEST_F(ImpressaoDeTalao, EstadoDaImpressoraNesteSistema) {
  configurar({{"colunas", 48}});
  teste::PastaTemporaria vazia;
  // With PATH pointing at an empty folder no program can be found to list printers, so the list is
  // empty whatever the machine has installed.
  teste::VariavelDeAmbiente sem_programas("PATH", vazia.caminho().string());
  const Json estado = loja.chamar("impressao.estado");
  EXPECT_EQ(estado["sistema"], "linux");
  EXPECT_EQ(estado["impressoras"], Json::array());
  // Just the width was overridden; the remaining values are those in force when configurar gets no
  // settings.
  EXPECT_EQ(estado["config"],
            Json({{"ativo", true}, {"ligacao", "rede"}, {"destino", impressora.destino()}, {"colunas", 48},
                  {"cortar", true}, {"acentos", true}, {"gaveta", "numerario"}, {"pino", 2}}));
}

}  // namespace
}  // namespace mercalo
