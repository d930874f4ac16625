/*
 * Tests whether this computer reaches the services it depends on and reports one row for each
 * test. internet_diagnostico gathers the targets from the settings, testar_ligacoes runs the tests
 * in parallel, and the rows are then reduced to two flags. A test turns an ordinary connection
 * failure into a row with ok false instead of letting it escape, so one dead service does not hide
 * the results of the others.
 */
#include "rede/diagnostico.h"

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>

#include "agt/servico_fe.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "http/cliente.h"
#include "rede/cliente_rede.h"
#include "rede/internet.h"
#include "services/atualizacao/config_atualizacao.h"
#include "services/atualizacao/manifesto.h"
#include "services/email/email.h"

namespace mercalo::rede {

namespace {

// The steady clock is unaffected by changes to the system time, so the duration cannot come out
// negative.
int64_t ms_desde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
}

// The text goes under "detalhe" when ok and under "erro" otherwise, so a row has exactly one of
// the two. alcancado is separate from ok: a server that answers 404 for a required file was
// reached, yet the test failed.
Json linha_de_teste(const std::string& servico, const std::string& endereco, bool ok, bool alcancado, int64_t ms,
                    const std::string& texto, Json via) {
  return Json{{"servico", servico},
              {"endereco", endereco},
              {"ok", ok},
              {"alcancado", alcancado},
              {"ms", ms},
              {ok ? "detalhe" : "erro", texto},
              {"via", std::move(via)}};
}

// The electronic-invoicing row, when the service is active.
std::optional<AlvoLigacao> alvo_fe(const agt::ConfigFe& fe) {
  if (!fe.ativo) return std::nullopt;
  std::string base = fe.endereco;
  while (base.ends_with('/')) base.pop_back();
  if (fe.endereco.empty()) base = agt::endereco_padrao_fe(fe.ambiente);
  const char* ambiente = fe.ambiente == "PROD" ? "produção" : "homologação";
  return AlvoLigacao{std::string("Facturação Electrónica da AGT (") + ambiente + ")", base + "/", false};
}

// The update source: the maker's update page when none is set, else the
// source as the update check reads it.
std::string fonte_das_actualizacoes(const std::filesystem::path& pasta_dados) {
  const std::string fonte(aparar_unicode(servicos::config_atualizacao(pasta_dados).fonte));
  return fonte.empty() ? origem_actualizacoes() : servicos::fontes_atualizacao_omissao(fonte);
}

}  // namespace

// Any HTTP status counts as success, even 404 or 500, because the question is whether the address
// answers. Only a target with exige_ficheiro needs a 200.
Json testar_endereco(const AlvoLigacao& alvo) {
  const auto inicio = std::chrono::steady_clock::now();
  const bool https = alvo.endereco.size() > 7 && alvo.endereco.starts_with("https://");
  // Worked out before the request so that the failure row can also say which route applied.
  Json via = proxy_efectivo(host_do_endereco(alvo.endereco), https);
  try {
    const RespostaHttp r = pedido_http("GET", alvo.endereco, {}, std::nullopt, 15, 0, std::chrono::seconds(20));
    const int64_t ms = ms_desde(inicio);
    const std::string estado = std::to_string(r.estado);
    if (alvo.exige_ficheiro && r.estado != 200)
      return linha_de_teste(alvo.servico, alvo.endereco, false, true, ms,
                            "O endereço responde, mas o ficheiro não está lá (HTTP " + estado +
                                "): confirme a origem ou publique uma versão com o manifesto.",
                            std::move(via));
    return linha_de_teste(alvo.servico, alvo.endereco, true, true, ms, "Responde (HTTP " + estado + ")",
                          std::move(via));
  } catch (const std::exception& e) {
    return linha_de_teste(alvo.servico, alvo.endereco, false, false, ms_desde(inicio), e.what(), std::move(via));
  }
}

// Opening the directory is the whole test: no entry is read and nothing is written. The time is
// reported as 0 because it is not measured.
Json testar_pasta_actualizacoes(const std::string& caminho) {
  const char* servico = "Actualizações (pasta partilhada)";
  DIR* pasta = ::opendir(caminho.c_str());
  if (!pasta)
    return linha_de_teste(servico, caminho, false, false, 0,
                          "Pasta inacessível: " + std::generic_category().message(errno), nullptr);
  ::closedir(pasta);
  return linha_de_teste(servico, caminho, true, true, 0, "Pasta acessível", nullptr);
}

Json testar_email(const std::string& servidor, uint16_t porta) {
  const char* servico = "Email (servidor de envio)";
  const std::string mostrado = servidor + ":" + std::to_string(porta);
  const auto inicio = std::chrono::steady_clock::now();
  // Adds brackets to a bare IPv6 server, which ligar_tcp needs to tell host from port: "::1" with
  // port 587 becomes "[::1]:587".
  const std::string completo = endereco_com_porta(servidor, porta);
  try {
    // Only the connection is tested: nothing is sent, and it closes at once.
    ligar_tcp(completo, std::chrono::seconds(10));
    return linha_de_teste(servico, mostrado, true, true, ms_desde(inicio), "Ligação aberta", nullptr);
  } catch (const std::exception& e) {
    return linha_de_teste(servico, mostrado, false, false, ms_desde(inicio),
                          "Sem ligação a " + completo + ": " + e.what(), nullptr);
  }
}

// The tests overlap, so the wait is close to that of the slowest one rather than the sum. Rows
// come out in the order the tests were started, whichever ends first.
std::vector<Json> testar_ligacoes(const std::vector<AlvoLigacao>& alvos, const std::optional<std::string>& pasta,
                                  const std::string& servidor, uint16_t porta) {
  // std::async futures join their threads when they go, so every test has
  // ended before this returns, whatever fails on the way.
  std::vector<std::future<Json>> testes;
  // The async policy forces a thread for each test; a deferred one would not run until get(), one
  // after another. std::async copies its arguments, so the threads do not refer to the caller's
  // objects.
  for (const AlvoLigacao& alvo : alvos) testes.push_back(std::async(std::launch::async, testar_endereco, alvo));
  if (pasta) testes.push_back(std::async(std::launch::async, testar_pasta_actualizacoes, *pasta));
  // A server name that is blank after trimming means e-mail is not set up, and its test is left
  // out rather than reported as failed.
  const std::string servidor_aparado(aparar_unicode(servidor));
  if (!servidor_aparado.empty())
    testes.push_back(std::async(std::launch::async, testar_email, servidor_aparado, porta));
  std::vector<Json> linhas;
  // get() rethrows whatever a test let escape, which internet_diagnostico turns into its own error
  // sentence.
  for (auto& t : testes) linhas.push_back(t.get());
  return linhas;
}

Json internet_diagnostico(EstadoApp& estado) {
  // Comes first, so that if it throws, no settings are read and no address is contacted.
  sessao_obrigatoria(estado);
  const std::string site = url_site_mercalo();
  std::vector<AlvoLigacao> alvos{{"Internet (site do Mercalo)", site + "/", false}};
  std::optional<std::string> pasta;
  const std::string fonte = fonte_das_actualizacoes(estado.pasta_dados);
  if (fonte.size() > 3 && fonte.starts_with("http")) {
    const std::string manifesto =
        fonte.ends_with(".json") ? fonte : fonte + "/" + std::string(servicos::kManifestoAtualizacao);
    alvos.push_back({"Actualizações (manifesto)", manifesto, true});
  } else {
    pasta = fonte;
  }
  // The invoicing and e-mail settings are read here, before the tests start, so the test threads
  // work on plain values and never touch the database pool.
  if (auto fe = alvo_fe(agt::ler_config_fe(estado.pool))) alvos.push_back(std::move(*fe));
  const servicos::EmailCfg email = servicos::ler_config_email(estado.pool);

  std::vector<Json> linhas;
  try {
    linhas = estado.bloqueante.correr_fora(ServicoExterno::Diagnostico, [&] { return testar_ligacoes(alvos, pasta, email.servidor, email.porta); });
  } catch (const std::exception& e) {
    throw erro_msg(std::string("O diagnóstico da ligação não pôde correr: ") + e.what());
  }
  bool internet = false, todos = true;
  for (const Json& l : linhas) {
    internet = internet || (l["alcancado"].get<bool>() && l["endereco"].get<std::string>().starts_with("http"));
    todos = todos && l["ok"].get<bool>();
  }
  // The rows are moved out here, so both flags must be worked out before this point.
  return Json{{"resultados", std::move(linhas)},
              {"internet", internet},
              {"todos", todos},
              {"proxy", proxy_efectivo(host_do_endereco(site), true)}};
}

}  // namespace mercalo::rede
