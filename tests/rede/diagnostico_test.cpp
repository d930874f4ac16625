// The connection diagnostics against fakes on this machine: the rows the
// installation's settings give, how each test reads its answer, that the
// tests run at the same time and keep the table's order, and that nothing
// is written.
#include "rede/diagnostico.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "apoio/ambiente_proxy.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/servidor_tcp.h"
#include "apoio/servidores_falsos.h"
#include "db/config.h"
#include "http/config_internet.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

// Compared in full with the erro of a manifest row answered with 404, so a change of wording in
// the diagnostics must be repeated here.
const std::string kFaltaManifesto =
    "O endereço responde, mas o ficheiro não está lá (HTTP 404): confirme a origem ou publique uma versão com o "
    "manifesto.";

// A site that answers every request with one status.
struct SiteDeDiagnostico {
  // The status is captured by value, because the handler runs long after the constructor's
  // parameter is gone.
  explicit SiteDeDiagnostico(uint16_t estado = 200)
      : servico([estado](const PedidoHttp&) {
          RespostaHttp r;
          r.estado = estado;
          return r;
        }) {}
  std::string url(const std::string& caminho = "") const { return servico.url(caminho); }
  // The paths asked, sorted (the tests run at the same time).
  std::vector<std::string> caminhos() const {
    std::vector<std::string> r;
    for (const auto& p : servico.pedidos()) r.push_back(p.caminho());
    std::sort(r.begin(), r.end());
    return r;
  }
  teste::ServicoFalso servico;
};

// A port on this machine where nothing listens.
uint16_t porta_fechada_diagnostico() {
  // The server lives just for this call. Its number is returned after it has been destroyed, so
  // callers get a port that was valid a moment ago and now has no listener.
  teste::ServidorCru s([](Ligacao&) {});
  return s.porta();
}

// The settings under test live in three places: the site's address in an environment variable, the
// update source in atualizacao.json in the data folder, and email and electronic invoicing in the
// database's config table. The helpers write them, and diagnostico() then runs the real method as
// the administrator signed in by SetUp. A test without email() or fe() gets no row for that
// service.
class DiagnosticoLigacoes : public ::testing::Test {
 protected:
  teste::AmbienteDeProxyLimpo ambiente;
  teste::LojaDeTeste loja;
  std::optional<teste::VariavelDeAmbiente> site_url;

  void SetUp() override { loja.entrar_como_admin(); }
  void apontar_site(const std::string& url) {
    // The old variable object goes first, so whatever its destructor does to the environment
    // happens before the new value is set.
    site_url.reset();
    site_url.emplace("MERCALO_SITE_URL", url);
  }
  void fonte(const std::string& f) {
    teste::escrever_ficheiro(loja.estado().pasta_dados / "atualizacao.json", Json{{"fonte", f}}.dump());
  }
  void email(const std::string& servidor, uint16_t porta) {
    db::gravar_config(loja.pool(), "email", Json{{"servidor", servidor}, {"porta", porta}}.dump());
  }
  void fe(const std::string& ambiente_fe, const std::string& endereco) {
    db::gravar_config(loja.pool(), "fe.ativo", "1");
    db::gravar_config(loja.pool(), "fe.ambiente", ambiente_fe);
    db::gravar_config(loja.pool(), "fe.endereco", endereco);
  }
  Json diagnostico() { return loja.chamar("internet.diagnostico"); }
};

// With no update source written, the manifest's address is built from the site's own, so one fake
// serves both rows.
TEST_F(DiagnosticoLigacoes, InstalacaoPorOmissaoTestaSiteEManifesto) {
  SiteDeDiagnostico site;
  apontar_site(site.url("/"));
  const Json r = diagnostico();
  ASSERT_EQ(r["resultados"].size(), 2u) << r.dump();
  const Json& a = r["resultados"][0];
  EXPECT_EQ(a["servico"], "Internet (site do Mercalo)");
  EXPECT_EQ(a["endereco"], site.url("/"));
  EXPECT_EQ(a["detalhe"], "Responde (HTTP 200)");
  EXPECT_TRUE(a["alcancado"].get<bool>());
  // The elapsed time varies from run to run, so its type is checked and not its value.
  EXPECT_TRUE(a["ms"].is_number_integer());
  EXPECT_TRUE(a["via"].is_null());
  EXPECT_FALSE(a.contains("erro"));
  const Json& m = r["resultados"][1];
  EXPECT_EQ(m["servico"], "Actualizações (manifesto)");
  EXPECT_EQ(m["endereco"], site.url("/actualizacoes/mercalo-atualizacao.json"));
  EXPECT_TRUE(m["ok"].get<bool>());
  // Comparing the full list also proves that each address was asked exactly once.
  EXPECT_EQ(site.caminhos(), (std::vector<std::string>{"/", "/actualizacoes/mercalo-atualizacao.json"}));
  EXPECT_TRUE(r["internet"].get<bool>());
  EXPECT_TRUE(r["todos"].get<bool>());
  EXPECT_TRUE(r["proxy"].is_null());  // this machine is reached directly
}

// A source ending in a .json name is asked as it stands, while another web address gets the
// manifest's name added: "/canal/" and "/canal" both become "/canal/mercalo-atualizacao.json". A
// path is tested as a shared folder. Surrounding spaces and a final backslash are dropped from the
// address shown.
TEST_F(DiagnosticoLigacoes, FonteDasActualizacoes) {
  SiteDeDiagnostico site, canal, sem_manifesto(404);
  apontar_site(site.url());
  teste::PastaTemporaria partilhada;
  const std::string pasta = partilhada.caminho().string();
  struct Caso {
    std::string fonte;
    std::string servico, endereco;  // of the second row
    // The two flags differ when a server answers without the file: a 404 is reached but not ok. A
    // missing folder is neither.
    bool ok, alcancado;
    std::string texto;  // detalhe, or the start of erro
  } casos[] = {
      {"  " + canal.url("/canal/") + "  ", "Actualizações (manifesto)", canal.url("/canal/mercalo-atualizacao.json"),
       true, true, "Responde (HTTP 200)"},
      {canal.url("/canal/versao.json"), "Actualizações (manifesto)", canal.url("/canal/versao.json"), true, true,
       "Responde (HTTP 200)"},
      {sem_manifesto.url("/canal"), "Actualizações (manifesto)", sem_manifesto.url("/canal/mercalo-atualizacao.json"),
       false, true, kFaltaManifesto},
      {pasta + "\\", "Actualizações (pasta partilhada)", pasta, true, true, "Pasta acessível"},
      {pasta + "/nao-existe", "Actualizações (pasta partilhada)", pasta + "/nao-existe", false, false,
       "Pasta inacessível: No such file or directory"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fonte);
    fonte(c.fonte);
    const Json r = diagnostico();
    ASSERT_EQ(r["resultados"].size(), 2u) << r.dump();
    EXPECT_EQ(r["resultados"][0]["endereco"], site.url("/"));
    const Json& l = r["resultados"][1];
    EXPECT_EQ(l["servico"], c.servico);
    EXPECT_EQ(l["endereco"], c.endereco);
    EXPECT_EQ(l["ok"], c.ok);
    EXPECT_EQ(l["alcancado"], c.alcancado);
    EXPECT_EQ(l[c.ok ? "detalhe" : "erro"], c.texto);
    EXPECT_TRUE(l["via"].is_null());
    if (c.servico == "Actualizações (pasta partilhada)") {
      // Folder rows carry a fixed 0 instead of a measured time, even when the folder is missing.
      EXPECT_EQ(l["ms"], 0);
    }
    EXPECT_TRUE(r["internet"].get<bool>());
    EXPECT_EQ(r["todos"], c.ok);
  }
}

TEST_F(DiagnosticoLigacoes, SiteComErroDoServidorAindaResponde) {
  SiteDeDiagnostico site(500);
  apontar_site(site.url());
  fonte(site.url("/f.json"));  // a file that must be there: 500 fails it
  const Json r = diagnostico();
  EXPECT_EQ(r["resultados"][0]["ok"], true);
  EXPECT_EQ(r["resultados"][0]["detalhe"], "Responde (HTTP 500)");
  EXPECT_EQ(r["resultados"][1]["ok"], false);
  EXPECT_EQ(r["resultados"][1]["alcancado"], true);
  EXPECT_EQ(r["todos"], false);
}

TEST_F(DiagnosticoLigacoes, FacturacaoElectronica) {
  SiteDeDiagnostico site, agt;
  apontar_site(site.url());
  fonte(site.url());
  // The three final slashes must come out as one; the PROD case below gives none and expects the
  // same address.
  fe("HML", agt.url("/sigt/fe/v1///"));
  Json r = diagnostico();
  ASSERT_EQ(r["resultados"].size(), 3u) << r.dump();
  EXPECT_EQ(r["resultados"][2]["servico"], "Facturação Electrónica da AGT (homologação)");
  EXPECT_EQ(r["resultados"][2]["endereco"], agt.url("/sigt/fe/v1/"));
  EXPECT_EQ(r["resultados"][2]["detalhe"], "Responde (HTTP 200)");

  fe("PROD", agt.url("/sigt/fe/v1"));
  r = diagnostico();
  EXPECT_EQ(r["resultados"][2]["servico"], "Facturação Electrónica da AGT (produção)");
  EXPECT_EQ(r["resultados"][2]["endereco"], agt.url("/sigt/fe/v1/"));

  // Without an address the tax authority's test endpoint is asked, here
  // through an own proxy that refuses every tunnel, so no outside name is
  // looked up; its row shows the proxy it went through.
  teste::ProxyFalso proxy("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  definir_proxy({.proxy = proxy.endereco()});
  fe("HML", "");
  r = diagnostico();
  const Json& l = r["resultados"][2];
  EXPECT_EQ(l["endereco"], "https://sigt-hml.minfin.gov.ao/sigt/fe/v1/");
  EXPECT_EQ(l["via"], Json({{"endereco", "127.0.0.1:" + std::to_string(proxy.porta())},
                            {"origem", "configurado"},
                            {"autenticacao", false}}));
  // Stops the test here if the proxy was not asked, since the next line reads element 0.
  ASSERT_FALSE(proxy.cabecas().empty());
  EXPECT_TRUE(proxy.cabecas()[0].starts_with("CONNECT sigt-hml.minfin.gov.ao:443 ")) << proxy.cabecas()[0];
  // The proxy itself answered, but alcancado speaks of the service behind it.
  EXPECT_FALSE(l["alcancado"].get<bool>());
  EXPECT_EQ(l["erro"], "O proxy 127.0.0.1:" + std::to_string(proxy.porta()) +
                           " recusou a ligação a sigt-hml.minfin.gov.ao: HTTP/1.1 502 Bad Gateway");
  EXPECT_TRUE(r["resultados"][0]["via"].is_null());  // this machine never goes through a proxy
}

TEST_F(DiagnosticoLigacoes, ServidorDeEmail) {
  SiteDeDiagnostico site;
  apontar_site(site.url());
  fonte(site.url());
  // The handler sends nothing, so the row's success must come from opening the connection and not
  // from a mail greeting.
  teste::ServidorTcp smtp("127.0.0.1", 0, nullptr, 10s, [](Ligacao&, const std::string&) {});
  const uint16_t fechada = porta_fechada_diagnostico();
  const std::string aberto = "127.0.0.1:" + std::to_string(smtp.porta());
  const std::string recusado = "127.0.0.1:" + std::to_string(fechada);
  struct Caso {
    std::string servidor;
    uint16_t porta;
    std::string endereco;
    std::optional<bool> ok;  // none: whatever this machine has on that port
    std::string texto;
  } casos[] = {
      {"  127.0.0.1  ", smtp.porta(), aberto, true, "Ligação aberta"},
      {" 127.0.0.1\t", 587, "127.0.0.1:587", std::nullopt, ""},
      {"127.0.0.1", fechada, recusado, false, "Sem ligação a " + recusado + ": "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.servidor);
    email(c.servidor, c.porta);
    const Json r = diagnostico();
    ASSERT_EQ(r["resultados"].size(), 3u) << r.dump();
    const Json& l = r["resultados"][2];
    EXPECT_EQ(l["servico"], "Email (servidor de envio)");
    EXPECT_EQ(l["endereco"], c.endereco);
    EXPECT_TRUE(l["via"].is_null());
    // For port 587 the outcome depends on the machine, so that case ends with the trimmed address
    // and the missing proxy.
    if (!c.ok) continue;
    EXPECT_EQ(l["ok"], *c.ok);
    EXPECT_EQ(l["alcancado"], *c.ok);
    // Just the start is compared, because the refused case goes on with a reason after the last
    // colon.
    EXPECT_TRUE(l[*c.ok ? "detalhe" : "erro"].get<std::string>().starts_with(c.texto)) << l.dump();
    EXPECT_EQ(r["todos"], *c.ok);
  }
  // A server name of blanks counts as no email set up: the row disappears instead of failing,
  // although a port is given.
  email("   ", 25);
  EXPECT_EQ(diagnostico()["resultados"].size(), 2u);
}

TEST_F(DiagnosticoLigacoes, SemRedeNadaSeAlcanca) {
  const std::string nada = "http://127.0.0.1:" + std::to_string(porta_fechada_diagnostico());
  apontar_site(nada);
  fonte(nada + "/canal");
  email("127.0.0.1", porta_fechada_diagnostico());
  const Json r = diagnostico();
  ASSERT_EQ(r["resultados"].size(), 3u) << r.dump();
  for (const Json& l : r["resultados"]) {
    EXPECT_FALSE(l["alcancado"].get<bool>()) << l.dump();
    EXPECT_FALSE(l["ok"].get<bool>());
    EXPECT_FALSE(l["erro"].get<std::string>().empty());
  }
  EXPECT_FALSE(r["internet"].get<bool>());
  EXPECT_FALSE(r["todos"].get<bool>());

  // Without a session the call is refused as a whole, and no rows come back.
  loja.sair();
  EXPECT_EQ(loja.erro("internet.diagnostico"), "Sessão inválida. Inicie sessão novamente.");
}

// Fakes that answer only once all of them hold their request, and then the
// last one first. Tests run one after another would leave the first fake
// waiting alone: it gives up and answers 599, which its row shows.
class EncontroDeFalsos {
 public:
  // n must be the number of fakes that share this object, with indices from 0 to n - 1 and one
  // arrival for each: the wait is for exactly n arrivals, so an extra request would break the
  // count.
  explicit EncontroDeFalsos(int n) : n_(n) {}
  uint16_t chegar(int indice) {
    std::unique_lock l(trinco_);
    ++chegados_;
    cv_.notify_all();
    // Waiting releases the lock, which lets the other fakes in to raise the count.
    if (!cv_.wait_for(l, 10s, [&] { return chegados_ == n_; })) return 599;
    // With n_ = 3, index 2 waits for 0 answers and goes at once, index 1 waits for 1 and index 0
    // for 2. A fake whose turn has not come after 10 s answers anyway.
    cv_.wait_for(l, 10s, [&] { return respondidos_ == n_ - 1 - indice; });
    ++respondidos_;
    // Wakes the fake whose turn comes next.
    cv_.notify_all();
    return 200;
  }

 private:
  std::mutex trinco_;
  std::condition_variable cv_;
  int n_, chegados_ = 0, respondidos_ = 0;
};

// Maps the name of each regular file directly in the folder to its content, so two snapshots
// compare equal whatever order the directory is listed in. Files starting with "doruna.db" are
// left out; the test compares database content through queries instead.
std::map<std::string, std::string> ficheiros_da_pasta(const std::filesystem::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    if (!nome.starts_with("doruna.db") && e.is_regular_file()) r[nome] = teste::ler_ficheiro(e.path());
  }
  return r;
}

// The three web fakes answer in reverse order, so rows listed in order of completion would come
// out wrong. The email server stays outside the meeting, which is why the count is 3 for four
// rows.
TEST_F(DiagnosticoLigacoes, TestesAoMesmoTempoNaOrdemDaTabela) {
  EncontroDeFalsos encontro(3);
  auto falso = [&encontro](int indice) {
    return [&encontro, indice](const PedidoHttp&) {
      RespostaHttp r;
      r.estado = encontro.chegar(indice);
      return r;
    };
  };
  teste::ServicoFalso site(falso(0)), manifesto(falso(1)), agt(falso(2));
  teste::ServidorTcp smtp("127.0.0.1", 0, nullptr, 10s, [](Ligacao&, const std::string&) {});
  apontar_site(site.url(""));
  fonte(manifesto.url("/m.json"));
  fe("HML", agt.url("/fe"));
  email("127.0.0.1", smtp.porta());
  // The snapshots are taken after the helpers above, which write to this same folder and database
  // themselves.
  const auto ficheiros = ficheiros_da_pasta(loja.estado().pasta_dados);
  const Json config = loja.pool().obter().linhas("SELECT * FROM config ORDER BY chave");
  const auto auditoria = loja.pool().obter().inteiro("SELECT count(*) FROM auditoria");

  const Json r = diagnostico();
  std::vector<std::string> servicos;
  for (const Json& l : r["resultados"]) {
    servicos.push_back(l["servico"]);
    EXPECT_TRUE(l["ok"].get<bool>()) << l.dump();
    // The email row's address has no scheme and its success text differs, so the HTTP text is
    // checked on the web rows alone.
    if (l["endereco"].get<std::string>().starts_with("http")) {
      EXPECT_EQ(l["detalhe"], "Responde (HTTP 200)");
    }
  }
  EXPECT_EQ(servicos, (std::vector<std::string>{"Internet (site do Mercalo)", "Actualizações (manifesto)",
                                                "Facturação Electrónica da AGT (homologação)",
                                                "Email (servidor de envio)"}));
  EXPECT_TRUE(r["todos"].get<bool>());

  // Nothing was written: the data folder and the database are as they were.
  EXPECT_EQ(ficheiros_da_pasta(loja.estado().pasta_dados), ficheiros);
  EXPECT_EQ(loja.pool().obter().linhas("SELECT * FROM config ORDER BY chave"), config);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT count(*) FROM auditoria"), auditoria);
}

}  // namespace
}  // namespace mercalo
