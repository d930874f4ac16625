// Fetching the tunnel client from a fake code-hosting service on 127.0.0.1:
// the release is read, the file downloaded, checked by its digest, written
// and started; a failure leaves nothing that could be started.
#include "services/acesso_web/obter_cloudflared.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "apoio/ambiente_proxy.h"
#include "apoio/erro_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/cripto.h"
#include "core/texto.h"
#include "http/mensagem.h"
#include "http/tls.h"
#include "services/acesso_web/apoio_tunel.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using acesso_web::instantaneo_tunel;
using teste::esperar_que;

const std::string kFicheiroLinux(acesso_web::kFicheiroCloudflared);
const std::string kCaminhoRelease = "/repos/cloudflare/cloudflared/releases/tags/2026.10.7";
const std::string kCaminhoDescarga = "/cloudflare/cloudflared/releases/download/2026.10.7/" + kFicheiroLinux;
const std::string kSemFicheiroLinux =
    "A release 2026.10.7 do cloudflared não tem o ficheiro " + kFicheiroLinux + " com resumo.";
const std::string kResumoNaoConfere = "O cloudflared descarregado não confere com o resumo publicado: não foi instalado.";

std::string resumo_de(const std::string& bytes) { return "sha256:" + para_hex(sha256(bytes)); }

// A release answer listing one file.
std::string release_com(const std::string& nome, const std::string& resumo, const std::string& url) {
  return json_compacto({{"tag_name", "2026.10.7"},
                        {"assets", {{{"name", nome}, {"digest", resumo}, {"browser_download_url", url}}}}});
}

// A fake code-hosting service: the release query is answered with
// `release`, anything else with the file's bytes, which a cut answer
// announces longer than it sends. Every request head is kept.
class GithubFalso {
 public:
  struct Respostas {
    std::string release;
    std::string ficheiro;
    bool cortar = false;
    int estado_descarga = 200;
  };
  // With TLS: https://github.teste:port (reached through a proxy).
  explicit GithubFalso(const std::optional<teste::ParTls>& tls = std::nullopt)
      : base_((tls ? "https://github.teste:" : "http://127.0.0.1:")),
        servidor_([this](Ligacao& lig) { atender(lig); },
                  tls ? contexto_tls_servidor(tls->certificado_pem, tls->chave_pem) : nullptr) {
    base_ += std::to_string(servidor_.porta());
  }
  const std::string& base() const { return base_; }
  void responder(Respostas r) {
    std::lock_guard lk(m_);
    respostas_ = std::move(r);
  }
  std::vector<std::string> cabecas() const {
    std::lock_guard lk(m_);
    return cabecas_;
  }
  size_t pedidos_de(const std::string& caminho) const {
    size_t n = 0;
    for (const auto& c : cabecas()) n += c.starts_with("GET " + caminho + " ");
    return n;
  }

 private:
  void atender(Ligacao& lig) {
    const std::string cabeca = teste::ler_cabeca_crua(lig);
    Respostas r;
    {
      std::lock_guard lk(m_);
      cabecas_.push_back(cabeca);
      r = respostas_;
    }
    const bool da_release = cabeca.starts_with("GET " + kCaminhoRelease + " ");
    const std::string& corpo = da_release ? r.release : r.ficheiro;
    const int estado = da_release ? 200 : r.estado_descarga;
    const size_t anunciado = corpo.size() + (!da_release && r.cortar ? 1000 : 0);
    lig.escrever("HTTP/1.1 " + std::to_string(estado) + " X\r\nContent-Length: " + std::to_string(anunciado) +
                 "\r\nConnection: close\r\n\r\n" + corpo);
  }

  std::string base_;
  mutable std::mutex m_;
  Respostas respostas_;
  std::vector<std::string> cabecas_;
  teste::ServidorCru servidor_;
};

// Whether anything in the client's folder could be started: a regular file.
std::vector<std::string> ficheiros_do_cloudflared(const fs::path& pasta) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec))
    if (e.is_regular_file()) r.push_back(e.path().filename().string());
  return r;
}

class ObterCloudflaredTest : public ::testing::Test {
 protected:
  teste::PastaTemporaria dados;
  fs::path local() const { return dados / "cloudflared" / "cloudflared-2026.10.7"; }
};

TEST_F(ObterCloudflaredTest, ReleaseLidaParaEstaMaquina) {
  const std::string prefixo = "https://github.com/cloudflare/cloudflared/releases/download/";
  const std::string url = prefixo + "2026.10.7/" + kFicheiroLinux;
  const std::string hex = para_hex(sha256("x"));
  const auto so = [](Json ficheiro) { return json_compacto({{"assets", Json::array({ficheiro})}}); };
  const Json bom = {{"name", kFicheiroLinux}, {"digest", "sha256:" + hex}, {"browser_download_url", url}};
  const auto com = [](Json base, const Json& mudanca) {
    base.merge_patch(mudanca);  // a null removes the key
    return base;
  };
  struct Caso {
    std::string corpo;
    std::string erro;  // empty: accepted with the digest in lower case
  } casos[] = {
      {so(bom), ""},
      {so(com(bom, {{"digest", "sha256:" + maiusculas_ascii(hex)}})), ""},
      {json_compacto({{"assets", {1, "x", {{"name", "cloudflared-windows-amd64.exe"}}, bom}}}), ""},
      {so(com(bom, {{"digest", "SHA256:" + hex}})), kSemFicheiroLinux},
      {so(com(bom, {{"digest", "sha256:" + hex.substr(1)}})), kSemFicheiroLinux},
      {so(com(bom, {{"digest", "sha256:" + hex.substr(1) + "g"}})), kSemFicheiroLinux},
      {so(com(bom, {{"digest", nullptr}})), kSemFicheiroLinux},
      {so(com(bom, {{"browser_download_url", "https://outro.exemplo/cloudflare/cloudflared/"
                                                            "releases/download/2026.10.7/x"}})),
       kSemFicheiroLinux},
      {so(com(bom, {{"name", "cloudflared-windows-amd64.exe"}})), kSemFicheiroLinux},
      // Only the first file of the name counts.
      {json_compacto({{"assets", {com(bom, {{"digest", "md5:00"}}), bom}}}), kSemFicheiroLinux},
      {R"({"message":"Not Found","status":"404"})", kSemFicheiroLinux},
      {R"({"assets":{}})", kSemFicheiroLinux},
      {"[]", kSemFicheiroLinux},
      {"<html>limite</html>", "Resposta inesperada do GitHub ao procurar o cloudflared."},
  };
  for (const auto& c : casos) {
    try {
      auto f = acesso_web::ler_release_cloudflared(c.corpo, prefixo);
      EXPECT_EQ(c.erro, "") << c.corpo;
      EXPECT_EQ(f.resumo, hex) << c.corpo;
      EXPECT_EQ(f.url, url) << c.corpo;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.erro) << c.corpo;
    }
  }
}

// Over verified https through the configured proxy: the file is fetched
// once, kept executable by its owner only, and started; the next start
// takes it without a request.
TEST_F(ObterCloudflaredTest, ObtidoVerificadoEArrancadoSoUmaVez) {
  teste::AutoridadeDeTeste autoridade;
  teste::ConfiarEm confiar(autoridade);
  teste::AmbienteDeProxyLimpo ambiente;
  teste::ProxyFalso proxy;
  ambiente.definir("HTTPS_PROXY", proxy.endereco());
  GithubFalso github(autoridade.emitir({"github.teste"}));
  teste::VariavelDeAmbiente endereco{"MERCALO_GITHUB_URL", github.base()};
  teste::ClienteTunelFalso cliente;  // its script is the file published
  teste::VariavelDeAmbiente sem_configurado{"MERCALO_CLOUDFLARED", std::nullopt};
  const std::string bytes = teste::ler_ficheiro(cliente.script());
  github.responder({release_com(kFicheiroLinux, resumo_de(bytes), github.base() + kCaminhoDescarga), bytes});

  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  const pid_t primeiro = cliente.esperar_execucao(1);
  ASSERT_GT(primeiro, 0) << instantaneo_tunel().erro.value_or("");
  EXPECT_EQ(cliente.argv(primeiro), "tunnel\n--no-autoupdate\nrun\n");
  EXPECT_EQ(teste::ler_ficheiro(local()), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(local().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(local().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ficheiros_do_cloudflared(local().parent_path()), std::vector<std::string>{"cloudflared-2026.10.7"});
  EXPECT_FALSE(instantaneo_tunel().erro.has_value());

  const auto cabecas = github.cabecas();
  ASSERT_EQ(cabecas.size(), 2u);
  EXPECT_TRUE(cabecas[0].starts_with("GET " + kCaminhoRelease + " HTTP/1.1\r\n")) << cabecas[0];
  EXPECT_NE(cabecas[0].find("\r\nAccept: application/vnd.github+json\r\n"), std::string::npos) << cabecas[0];
  EXPECT_NE(cabecas[0].find("\r\nUser-Agent: Mercalo/1.4.2\r\n"), std::string::npos) << cabecas[0];
  EXPECT_TRUE(cabecas[1].starts_with("GET " + kCaminhoDescarga + " HTTP/1.1\r\n")) << cabecas[1];
  EXPECT_EQ(cabecas[1].find("\r\nAccept:"), std::string::npos) << cabecas[1];
  const auto pelo_proxy = proxy.cabecas();
  ASSERT_EQ(pelo_proxy.size(), 2u);
  for (const auto& c : pelo_proxy) EXPECT_TRUE(c.starts_with("CONNECT github.teste:")) << c;

  acesso_web::parar_tunel();
  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  EXPECT_GT(cliente.esperar_execucao(2), 0);
  EXPECT_EQ(github.cabecas().size(), 2u);
}

// Each failure says why, and no file is left that could be started. (The
// supervisor then sleeps its real wait, so it asks nothing more.)
TEST_F(ObterCloudflaredTest, FalhaNaoDeixaExecutavel) {
  struct Caso {
    std::string nome;
    std::string nome_publicado;
    std::string resumo_de_outros;  // bytes added before the digest is taken
    bool cortar;
    int estado;
    bool pasta_no_lugar;
    std::string erro;
  } casos[] = {
      {"resumo errado", kFicheiroLinux, "outro", false, 200, false, kResumoNaoConfere},
      {"descarga cortada", kFicheiroLinux, "", true, 200, false,
       "A transferência do cloudflared falhou: Resposta HTTP truncada."},
      {"sem ficheiro para Linux", "cloudflared-windows-amd64.exe", "", false, 200, false, kSemFicheiroLinux},
      {"descarga 404", kFicheiroLinux, "", false, 404, false, kResumoNaoConfere},
      // A folder in the file's place is not the client: it is fetched, and
      // the rename over the folder fails with the system's text.
      {"pasta no lugar do ficheiro", kFicheiroLinux, "", false, 200, true, "Is a directory"},
  };
  for (const auto& c : casos) {
    teste::ClienteTunelFalso cliente;  // its script is the file published
    teste::VariavelDeAmbiente sem_configurado{"MERCALO_CLOUDFLARED", std::nullopt};
    const std::string bytes = teste::ler_ficheiro(cliente.script());
    GithubFalso github;
    teste::VariavelDeAmbiente endereco{"MERCALO_GITHUB_URL", github.base()};
    const std::string resumo = resumo_de(bytes + c.resumo_de_outros);
    github.responder(
        {release_com(c.nome_publicado, resumo, github.base() + kCaminhoDescarga), bytes, c.cortar, c.estado});
    teste::PastaTemporaria pasta_dados;
    const fs::path pasta = pasta_dados / "cloudflared";
    if (c.pasta_no_lugar) fs::create_directories(pasta / "cloudflared-2026.10.7");

    acesso_web::iniciar_tunel(pasta_dados.caminho(), "eyJx");
    ASSERT_TRUE(esperar_que([&] { return instantaneo_tunel().erro.has_value(); })) << c.nome;
    EXPECT_EQ(instantaneo_tunel().erro, c.erro) << c.nome;
    EXPECT_EQ(github.pedidos_de(kCaminhoDescarga) > 0, c.nome_publicado == kFicheiroLinux) << c.nome;
    acesso_web::parar_tunel();
    EXPECT_TRUE(ficheiros_do_cloudflared(pasta).empty()) << c.nome;
    EXPECT_TRUE(cliente.pids().empty()) << c.nome;
  }
}

// A configured client is never fetched, even when it is missing.
TEST_F(ObterCloudflaredTest, ConfiguradoNuncaEObtido) {
  GithubFalso github;
  teste::VariavelDeAmbiente endereco{"MERCALO_GITHUB_URL", github.base()};
  teste::VariavelDeAmbiente configurado{"MERCALO_CLOUDFLARED", (dados / "nao-existe").string()};
  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  ASSERT_TRUE(esperar_que([&] { return instantaneo_tunel().erro.has_value(); }));
  acesso_web::parar_tunel();
  const std::string erro = instantaneo_tunel().erro.value_or("");
  EXPECT_TRUE(erro.starts_with("Não foi possível abrir o cloudflared: ")) << erro;
  EXPECT_TRUE(github.cabecas().empty());
  EXPECT_FALSE(fs::exists(dados / "cloudflared"));
}

// Plain http only to this computer: the fake of the tests.
TEST_F(ObterCloudflaredTest, HttpSoParaEsteComputador) {
  teste::VariavelDeAmbiente endereco{"MERCALO_GITHUB_URL", "http://github.teste:1"};
  const std::string erro = teste::erro_de([&] { acesso_web::obter_cloudflared(local()); });
  EXPECT_EQ(erro, "Não foi possível obter o cloudflared (sem ligação ao GitHub?): o endereço http://github.teste:1" +
                      kCaminhoRelease + " não é https (http só neste computador: 127.0.0.1 ou ::1).");
  EXPECT_FALSE(fs::exists(local().parent_path()));
}

}  // namespace
}  // namespace mercalo
