// The customer pole display: message bytes, settings and the write to a port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "apoio/loja_de_teste.h"
#include "services/impressao/caracteres.h"
#include "services/impressao/visor.h"

namespace mercalo {
namespace {

using servicos::bytes_visor;

// Saves workstation 1 through the posto.guardar command, so the display is then driven by stored
// options as in real use. The caller must be logged in first. A key left out is not carried over
// from an earlier call: a test below saves escpos, then saves again without protocolo and gets
// cd5220 frames.
void configurar_visor_do_posto(teste::LojaDeTeste& loja, const Json& visor) {
  loja.chamar("posto.guardar",
              {{"id", 1}, {"descricao", "Posto#1"}, {"armazem_id", 1}, {"opcoes", {{"visor", visor}}}});
}

// Reads what reached the master side of a pseudo-terminal.
std::string ler_terminal(int fd, size_t quantos) {
  // One read may deliver only part of a message, so pieces are gathered until enough bytes are in.
  // The result can be longer than quantos, which lets an equality check catch surplus bytes too.
  std::string r;
  char b[256];
  while (r.size() < quantos) {
    pollfd p{fd, POLLIN, 0};
    // A wait of at most two seconds turns missing output into a short string and a failed
    // comparison instead of a hung test.
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, b, sizeof b);
    if (n <= 0) break;
    r.append(b, size_t(n));
  }
  return r;
}

TEST(Visor, BytesDosDoisProtocolos) {
  // TOTAL has 5 characters and gets 15 spaces to fill 20 columns. The literal is split after \x42
  // because a hex escape swallows the hex digits that follow, here the 1 of the amount.
  EXPECT_EQ(bytes_visor("cd5220", 20, "TOTAL", "1.234,56"),
            "\x1B\x51\x41TOTAL               \x0D\x1B\x51\x42" "1.234,56            \x0D");
  EXPECT_EQ(bytes_visor("escpos", 16, "Obrigado! Volte sempre", "Ção€"),
            "\x0BObrigado! Volte \x1F\x24\x01\x02" "CaoEUR          ");
  // Printer text keeps ç, ã and º as single bytes, where the display strips the accents; a tab
  // becomes a space and Ë falls back to E.
  EXPECT_EQ(servicos::texto_impressora("ç ã º\tË", true), "\x87 \xC6 \xA7 E");
}

TEST(Visor, LeituraDasOpcoes) {
  auto ler = [](const Json& v) { return servicos::ler_visor_de({{"visor", v}}); };
  // An unlisted speed falls back to 9600, while widths outside 16 to 40 are clamped to the nearer
  // end.
  EXPECT_EQ(ler({{"velocidade", 14400}}).velocidade, 9600u);
  EXPECT_EQ(ler({{"velocidade", 115200}}).velocidade, 115200u);
  EXPECT_EQ(ler({{"colunas", 8}}).colunas, 16u);
  EXPECT_EQ(ler({{"colunas", 64}}).colunas, 40u);
  EXPECT_EQ(ler({{"colunas", 20.5}}).colunas, 20u);
  EXPECT_EQ(ler({{"porta", "  /dev/ttyS0 "}}).porta, "/dev/ttyS0");
  EXPECT_EQ(servicos::ler_visor_de(nullptr).modo, "nenhum");
}

TEST(Visor, TerminalRecebeOsBytesExactos) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // With no display configured the command still succeeds and reports false, so a sale need not
  // handle an error.
  EXPECT_EQ(loja.chamar("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}), Json({{"visor", false}}));
  int mestre = -1, escravo = -1;
  char nome[256];
  // The service opens the slave side by its path. The test keeps its own slave handle open, since
  // on Linux reading the master fails once the last slave handle is closed.
  ASSERT_EQ(::openpty(&mestre, &escravo, nome, nullptr, nullptr), 0);
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", nome}, {"velocidade", 19200}, {"colunas", 20}});
  EXPECT_EQ(loja.chamar("impressao.visor", {{"linha1", "Pão"}, {"linha2", "Total: 1.500,00"}}),
            Json({{"visor", true}}));
  // The expected bytes come from bytes_visor, so this checks the transport; the framing is pinned
  // by literals elsewhere.
  const std::string esperado = bytes_visor("cd5220", 20, "Pão", "Total: 1.500,00");
  EXPECT_EQ(ler_terminal(mestre, esperado.size()), esperado);
  EXPECT_EQ(loja.chamar("impressao.visorTeste"), Json({{"ok", true}}));
  const std::string teste = bytes_visor("cd5220", 20, "Mercalo - visor OK", "12345678901234567890");
  EXPECT_EQ(ler_terminal(mestre, teste.size()), teste);
  ::close(escravo);
  ::close(mestre);
}

TEST(Visor, TerminalRecebeOsDoisProtocolosByteAByte) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  int mestre = -1, escravo = -1;
  char nome[256];
  ASSERT_EQ(::openpty(&mestre, &escravo, nome, nullptr, nullptr), 0);
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", nome}, {"protocolo", "escpos"}, {"colunas", 16}});
  loja.chamar("impressao.visorTeste");
  // The 18-character test text loses its OK at 16 columns.
  const std::string epson = "\x0BMercalo - visor \x1F\x24\x01\x02" "1234567890123456";
  EXPECT_EQ(ler_terminal(mestre, epson.size()), epson);
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", nome}, {"velocidade", 9600}, {"colunas", 16}});
  loja.chamar("impressao.visor", {{"linha1", "Açúcar 1kg"}, {"linha2", "Troco\t50,00 €"}});
  // The tab and the euro sign are converted before padding: "Troco 50,00 EUR" has 15 characters
  // and gets one space.
  const std::string cd5220 = "\x1B\x51\x41" "Acucar 1kg      \x0D\x1B\x51\x42Troco 50,00 EUR \x0D";
  EXPECT_EQ(ler_terminal(mestre, cd5220.size()), cd5220);
  ::close(escravo);
  ::close(mestre);
}

TEST(Visor, PortaMortaRespondeEmDoisSegundos) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const std::string fifo = (loja.pasta().caminho() / "visor.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader must be opened first: a non-blocking open for writing fails on a FIFO that has no
  // reader.
  const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int cheio = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(leitor, 0);
  ASSERT_GE(cheio, 0);
  const std::string bloco(4096, 'x');
  // Filling the pipe until a write fails leaves no room, so the service's own write cannot
  // progress and has to time out.
  while (::write(cheio, bloco.data(), bloco.size()) > 0) {
  }
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", fifo}});
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(loja.erro("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}),
            "O visor de cliente em " + fifo + " não respondeu.");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
  // The lower bound shows that the service really waited; the upper one leaves slack for a slow
  // machine.
  EXPECT_GE(ms, 1900);
  EXPECT_LT(ms, 4000);
  ::close(cheio);
  ::close(leitor);
}

TEST(Visor, FicheirosELigacoesNuncaSaoEscritos) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const auto pasta = loja.pasta().caminho();
  const std::string novo = (pasta / "nao-existe").string();
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", novo}});
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(loja.erro("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}).rfind("Visor de cliente em " + novo, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(novo));

  const std::string regular = (pasta / "regular.txt").string();
  { std::ofstream(regular) << "dados"; }
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", regular}});
  EXPECT_EQ(loja.erro("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}),
            "Visor de cliente em " + regular + ": não é uma porta série.");
  // Still the 5 bytes of "dados": the refused file was neither truncated nor extended.
  EXPECT_EQ(std::filesystem::file_size(regular), 5u);

  const std::string ligacao = (pasta / "ligacao").string();
  std::filesystem::create_symlink("/dev/null", ligacao);
  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", ligacao}});
  EXPECT_EQ(loja.erro("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}).rfind("Visor de cliente em " + ligacao, 0),
            0u);

  configurar_visor_do_posto(loja, {{"modo", "serie"}, {"porta", "  "}});
  EXPECT_EQ(loja.erro("impressao.visor", {{"linha1", "a"}, {"linha2", "b"}}),
            "Indique a porta do visor de cliente (ex.: COM3 ou /dev/cu.usbserial).");
  // The test command reports an error for a display that is not in serial mode.
  configurar_visor_do_posto(loja, {{"modo", "ecra"}});
  EXPECT_EQ(loja.erro("impressao.visorTeste"), "Escolha «Visor de coluna (porta série)» e grave antes de testar.");
}

}  // namespace
}  // namespace mercalo
