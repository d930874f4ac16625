// Thermal printer settings and the delivery of a print job.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "apoio/certificados.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/base64.h"
#include "core/erro.h"
#include "services/impressao/gaveta.h"
#include "services/impressao/impressora.h"

namespace mercalo {
namespace {

using servicos::ConfigImpressora;

// A printer on 127.0.0.1 that keeps whatever one connection sends.
class ImpressoraDeRedeFalsa {
 public:
  // The zeroed address asks for port 0, so the system picks a free port and getsockname reads it
  // back. Listening starts before the constructor returns, so a sender can connect even if the
  // thread has not reached accept yet.
  ImpressoraDeRedeFalsa() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escuta_, 1);
    // Has to hold the size of the address on entry; getsockname overwrites it with the length
    // used.
    socklen_t n = sizeof a;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
    destino_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // The socket is captured by value, so the thread does not touch the object. It reads until the
    // sender closes the connection, which means a sender that keeps it open would leave recebido
    // waiting.
    recebido_ = std::async(std::launch::async, [e = escuta_] {
      const int c = ::accept(e, nullptr, nullptr);
      std::string r;
      char b[1024];
      for (ssize_t k; (k = ::read(c, b, sizeof b)) > 0;) r.append(b, size_t(k));
      ::close(c);
      return r;
    });
  }
  // Wakes a pending accept, so a test that never connects still ends.
  ~ImpressoraDeRedeFalsa() {
    ::shutdown(escuta_, SHUT_RDWR);
    ::close(escuta_);
  }
  const std::string& destino() const { return destino_; }
  // Blocks until the connection ends, and may be called once per object because get empties the
  // future.
  std::string recebido() { return recebido_.get(); }

 private:
  int escuta_ = -1;
  std::string destino_;
  // A future from std::async waits for its thread when destroyed. Members are destroyed after the
  // destructor body, so the shutdown there comes first and the wait can end.
  std::future<std::string> recebido_;
};

// An empty result means that the bytes were delivered without an error.
std::string erro_de_envio(const ConfigImpressora& c, std::string_view bytes) {
  try {
    servicos::enviar_impressora(c, bytes);
  } catch (const Erro& e) {
    return e.mensagem();
  }
  return "";
}

TEST(Impressora, LeituraDasOpcoes) {
  auto ler = [](const Json& e) { return servicos::ler_impressora_de({{"escpos", e}}); };
  // Null settings are accepted and give the defaults checked below.
  const ConfigImpressora d = servicos::ler_impressora_de(nullptr);
  EXPECT_FALSE(d.ativo);
  EXPECT_EQ(d.ligacao, "fila");
  EXPECT_EQ(d.colunas, 42u);
  EXPECT_TRUE(d.cortar && d.acentos);
  EXPECT_EQ(d.gaveta, "numerario");
  EXPECT_EQ(d.pino, 2);
  // Whole numbers are brought into the range 24 to 64, so 20 becomes 24 and 100 becomes 64.
  // Negative numbers, fractions and text are not clamped but replaced by the default 42.
  const std::pair<Json, unsigned> colunas[] = {{20, 24}, {100, 64}, {48, 48}, {-5, 42}, {42.5, 42}, {"42", 42}};
  for (const auto& [v, esperado] : colunas) EXPECT_EQ(ler({{"colunas", v}}).colunas, esperado) << v;
  EXPECT_EQ(ler({{"pino", 5}}).pino, 5);
  EXPECT_EQ(ler({{"pino", "5"}}).pino, 2);
  EXPECT_EQ(ler({{"destino", "  POS80 "}}).destino, "POS80");
}

TEST(Impressora, LogoSoQuandoInteiro) {
  // Builds settings with a logo of n raw bytes in base64, so that the declared size and the real
  // one can be made to disagree.
  auto logo = [](Json bytes_linha, Json altura, size_t n, bool ativo = true) {
    const Json dados = base64_codificar(std::string(n, '\x81'));
    return servicos::ler_impressora_de(
        {{"escpos",
          {{"logo_ativo", ativo}, {"logo", {{"bytes_linha", bytes_linha}, {"altura", altura}, {"dados", dados}}}}}});
  };
  // 48 bytes per line times 100 lines is 4800, exactly the number of bytes supplied.
  const ConfigImpressora usado = logo(48, 100, 4800);
  ASSERT_TRUE(usado.logo.has_value());
  EXPECT_EQ(usado.logo->size(), 4800u);
  EXPECT_EQ(usado.bytes_linha, 48);
  EXPECT_EQ(usado.altura, 100);
  // Both limits at once, 128 bytes per line and 1200 lines, are still accepted.
  EXPECT_TRUE(logo(128, 1200, 128 * 1200).logo.has_value());
  struct Caso {
    const char* nome;
    ConfigImpressora c;
  };
  // Each entry breaks one condition. The sizes over the limit carry matching data, such as 129
  // bytes for one line of 129, so it is the limit that rejects them and not the byte count.
  const Caso largados[] = {{"um byte a menos", logo(48, 100, 4799)},
                           {"129 bytes por linha", logo(129, 1, 129)},
                           {"1201 linhas", logo(1, 1201, 1201)},
                           {"altura 0", logo(48, 0, 0)},
                           {"altura em texto", logo(48, "100", 4800)},
                           {"fraccionário", logo(48, 99.5, 4800)},
                           {"logo desligado", logo(48, 100, 4800, false)}};
  for (const auto& caso : largados) EXPECT_FALSE(caso.c.logo.has_value()) << caso.nome;
  // Data that is not base64 drops the logo without making the whole configuration fail.
  EXPECT_FALSE(servicos::ler_impressora_de(
                   {{"escpos", {{"logo_ativo", true}, {"logo", {{"bytes_linha", 1}, {"altura", 1}, {"dados", "*"}}}}}})
                   .logo.has_value());
}

TEST(Impressora, RedeEntregaOsBytesExactos) {
  ImpressoraDeRedeFalsa impressora;
  // The explicit length is needed because the bytes include a zero, at which a plain C string
  // would end.
  std::string bytes("\x1B@Talao\x00\xFF\x1DV\x41\x03", 12);
  ConfigImpressora c;
  c.ligacao = "rede";
  c.destino = impressora.destino();
  EXPECT_EQ(erro_de_envio(c, bytes), "");
  EXPECT_EQ(impressora.recebido(), bytes);
}

TEST(Impressora, FicheiroSoPortasEFilaSemShell) {
  teste::PastaTemporaria pasta;
  ConfigImpressora c;
  c.ligacao = "ficheiro";
  c.destino = (pasta.caminho() / "nova.prn").string();
  EXPECT_EQ(erro_de_envio(c, "x").rfind("Não foi possível abrir " + c.destino, 0), 0u);
  // The failed attempt must not leave a new file behind: the destination is opened, not created.
  EXPECT_FALSE(std::filesystem::exists(c.destino));
  c.destino = (pasta.caminho() / "regular.prn").string();
  { std::ofstream(c.destino) << "antes"; }
  EXPECT_NE(erro_de_envio(c, "x"), "");
  // The five bytes of "antes" are still there, so the refusal came before any truncation or write.
  EXPECT_EQ(std::filesystem::file_size(c.destino), 5u);

  const std::string fifo = (pasta.caminho() / "porta").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is opened first and without blocking. A blocking open for reading would wait for a
  // writer, and a writer needs a reader at the other end.
  const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  c.destino = fifo;
  EXPECT_EQ(erro_de_envio(c, "talao"), "");
  char b[16];
  EXPECT_EQ(::read(leitor, b, sizeof b), 5);
  ::close(leitor);

  c.ligacao = "fila";
  // Names with shell characters, spaces or a leading dash end in the error for a refused job. A
  // leading dash matters even without a shell, since lp could take it for an option.
  for (const char* mau : {"POS80;touch x", "-o", "a b", "$(id)"})
    EXPECT_NE(erro_de_envio({.ligacao = "fila", .destino = mau}, "x").find("não aceitou o talão"), std::string::npos)
        << mau;
}

// A program of that name in a folder of its own, with a shell script body.
void programa_falso(const teste::PastaTemporaria& pasta, const std::string& nome, const std::string& corpo) {
  const auto caminho = pasta / nome;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before anyone runs it.
  std::ofstream(caminho) << "#!/bin/sh\n" << corpo;
  // Without the execute permission the program could not be started by name.
  std::filesystem::permissions(caminho, std::filesystem::perms::owner_all);
}

TEST(Impressora, FilaCupsComVectorDeArgumentosEListaDeImpressoras) {
  teste::PastaTemporaria pasta;
  const std::string p = pasta.caminho().string();
  // Writes each argument on its own line, then copies the file named by the fifth, which follows
  // -d, the printer name, -o and raw. For the printer PARADA it prints a padded message and exits
  // with 1.
  programa_falso(pasta, "lp",
                 "printf '%s\\n' \"$@\" > '" + p + "/argumentos'\ncat \"$5\" > '" + p +
                     "/recebido'\n[ \"$2\" = PARADA ] && { echo '  fila parada  '; exit 1; }\nexit 0\n");
  // The padded name and the empty line test that the list is trimmed and that blanks are skipped.
  programa_falso(pasta, "lpstat", "printf 'POS80\\n  Escritorio \\n\\nCozinha_2\\n'\n");
  // The folder comes first so that the fake lp and lpstat hide real ones; the system folders stay
  // because the scripts call cat.
  teste::VariavelDeAmbiente caminhos("PATH", p + ":/usr/bin:/bin");
  const std::string bytes("\x1B@fila\x00\xFF", 8);
  EXPECT_EQ(erro_de_envio({.ligacao = "fila", .destino = "POS80"}, bytes), "");
  std::ifstream argumentos(pasta / "argumentos");
  // Joined with "|", the arguments read "-d|POS80|-o|raw|" plus the spool path and a last "|",
  // which the substr below cuts off.
  std::string a, todos;
  while (std::getline(argumentos, a)) todos += a + "|";
  EXPECT_TRUE(todos.starts_with("-d|POS80|-o|raw|")) << todos;
  std::ifstream recebido(pasta / "recebido", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recebido), {}), bytes);
  // The spool file is gone once the job has run.
  EXPECT_FALSE(std::filesystem::exists(todos.substr(std::string("-d|POS80|-o|raw|").size(),
                                                    todos.size() - std::string("-d|POS80|-o|raw|").size() - 1)));
  // The program's own output, trimmed, is appended to the message, so "  fila parada  " ends it as
  // "fila parada".
  EXPECT_EQ(erro_de_envio({.ligacao = "fila", .destino = "PARADA"}, bytes),
            "A impressora «PARADA» não aceitou o talão. Partilhe a impressora com esse nome ou use a ligação por "
            "rede. fila parada");
  EXPECT_EQ(servicos::impressoras_do_sistema(), (std::vector<std::string>{"POS80", "Escritorio", "Cozinha_2"}));
}

}  // namespace
}  // namespace mercalo

namespace mercalo {
namespace {

TEST(Gaveta, PulsoManualChegaAImpressoraDeRede) {
  ImpressoraDeRedeFalsa impressora;
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // Asked for directly, the drawer reports that direct printing is not enabled.
  EXPECT_EQ(loja.erro("impressao.gaveta"),
            "A impressão directa (ESC/POS) não está activada neste posto. Active-a em Configurações → Impressora "
            "térmica.");
  // With a document in the request the same disabled printer gives false and no error.
  EXPECT_EQ(loja.chamar("impressao.gaveta", {{"documento_id", 1}}), Json({{"gaveta", false}}));
  const std::string destino = impressora.destino();
  // From here on this workstation prints to the fake printer, with the drawer on pin 5 instead of
  // the default 2.
  loja.chamar("posto.guardar", {{"id", 1},
                                {"descricao", "Posto#1"},
                                {"armazem_id", 1},
                                {"opcoes", {{"escpos", {{"ativo", true}, {"ligacao", "rede"}, {"destino", destino},
                                                        {"pino", 5}, {"colunas", 48}}}}}});
  const Json estado = loja.chamar("impressao.estado");
  EXPECT_EQ(estado["config"]["destino"], destino);
  // Just the type is checked, since the names depend on the printers of the machine running the
  // test.
  EXPECT_TRUE(estado["impressoras"].is_array());
  EXPECT_EQ(loja.chamar("impressao.gaveta"), Json({{"gaveta", true}}));
  // The job ends with the ESC p pulse, 1B 70, whose next byte 01 selects pin 5. The exact
  // comparison also proves that no text or paper cut is sent along.
  EXPECT_EQ(impressora.recebido(), std::string("\x1B\x40\x1B\x4D\x01\x1B\x74\x02\x1B\x70\x01\x19\xFA", 13));
}

}  // namespace
}  // namespace mercalo
