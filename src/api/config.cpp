/*
 * Reads and saves the API's own settings, kept as "api." rows of the config table, and supplies
 * the settings screen with them, the keys and the request log. api_guardar checks the request,
 * then starts or stops the server, and stores the settings after that, so a failed start leaves
 * the stored ones as they were. It ends by calling api_estado, which gives the screen the saved
 * settings next to what the server is really doing. The three screen methods demand sistema.api
 * before anything else.
 */
#include "api/config.h"

#include <map>

#include "api/chaves.h"
#include "api/servidor.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "http/mensagem.h"
#include "rede/config_rede.h"
#include "rede/enderecos.h"
#include "rede/servidor_rede.h"
#include "state/permissoes.h"

namespace mercalo::api {

// Starts from the defaults of ConfigApi and replaces just what has a usable row, so a database
// without these rows still gives a complete configuration.
ConfigApi ler_config_api(const db::Pool& pool) {
  auto lig = pool.obter();
  std::map<std::string, std::string> valores;
  auto st = lig.consultar("SELECT chave, valor FROM config WHERE chave LIKE 'api.%'");
  while (st.passo()) valores[st.texto(0)] = st.texto(1);

  auto valor = [&](const char* chave) -> const std::string* {
    auto i = valores.find(chave);
    return i == valores.end() ? nullptr : &i->second;
  };
  ConfigApi c;
  if (auto* v = valor("api.ativo")) c.ativo = *v == "1";
  if (auto* v = valor("api.porta")) {
    // Text that is not a number up to 65535, and 0, leave the default port in place.
    auto porta = ler_decimal(aparar(*v), 65535);
    if (porta && *porta != 0) c.porta = uint16_t(*porta);
  }
  // The reverse of api.ativo: there nothing but "1" turns the setting on, here nothing but "0"
  // turns it off.
  if (auto* v = valor("api.rede")) c.rede = *v != "0";
  if (auto* v = valor("api.cf_equipa")) c.cf_equipa = *v;
  if (auto* v = valor("api.cf_aud")) c.cf_aud = *v;
  return c;
}

namespace {

constexpr std::string_view kPermissaoDefinicoesApi = "sistema.api";
constexpr int64_t kPedidosListadosPadrao = 200;
constexpr int64_t kPedidosListadosMaximo = 2000;

Json chaves_para_o_ecra(EstadoApp& estado) {
  // The first sort term is 0 for keys in use and 1 for revoked ones, so revoked keys come last,
  // and within each group the newest comes first. The left joins keep keys that have no
  // workstation or creator.
  Json chaves = estado.pool.obter().linhas(R"(
      SELECT c.id, c.nome, c.prefixo, c.utilizador_id, u.nome AS utilizador, u.perfil AS perfil,
             u.permissoes AS u_permissoes, u.ativo AS utilizador_ativo, c.posto_id, ps.descricao AS posto,
             c.permissoes, c.ips, c.limite_minuto, c.expira_em, c.ativa, c.revogada_em, c.criado_em,
             uc.nome AS criado_por, c.ultimo_uso, c.ultimo_ip, c.pedidos,
             (SELECT COUNT(*) FROM documentos d WHERE d.api_chave_id = c.id) AS documentos
      FROM api_chaves c JOIN utilizadores u ON u.id = c.utilizador_id
      LEFT JOIN postos ps ON ps.id = c.posto_id LEFT JOIN utilizadores uc ON uc.id = c.criado_por
      ORDER BY c.revogada_em IS NOT NULL, c.id DESC)");
  for (auto& c : chaves) {
    auto perfil = permissoes_do_perfil(estado.pool, texto_do_membro(c, "perfil").value_or(""),
                                       texto_do_membro(c, "u_permissoes"));
    auto permissoes = ler_lista_permissoes(texto_do_membro(c, "permissoes")).value_or(std::vector<std::string>{});
    Json sem_efeito = Json::array();
    // Lists the stored names that the key's user does not hold, by the same test as
    // permissoes_efetivas_chave. A key with api.stock and clientes whose user lacks clientes shows
    // clientes here, because "api." names do not depend on the user.
    for (const auto& p : permissoes)
      if (!p.starts_with("api.") && !tem_permissao(perfil.permissoes, p)) sem_efeito.push_back(p);
    c["permissoes"] = permissoes;
    c["sem_efeito"] = std::move(sem_efeito);
    c["estado"] = estado_chave(texto_do_membro(c, "revogada_em"),
                               inteiro_do_membro(c, "ativa").value_or(1) != 0,
                               texto_do_membro(c, "expira_em"));
    // Needed just to work out the user's permissions above, so it does not go to the screen.
    c.erase("u_permissoes");
  }
  return chaves;
}

void guardar_config_api(db::Executor& c, std::string_view chave, const std::string& valor) {
  // Needs a unique constraint on chave: the first save inserts the row and later ones overwrite
  // its value.
  c.executar("INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
             {chave, valor});
}

// Also removes a prefix pasted twice. The prefix must not be empty, since every text starts with
// the empty one and the loop would not end.
std::string apagar_todos_no_inicio(std::string texto, std::string_view prefixo) {
  while (texto.starts_with(prefixo)) texto.erase(0, prefixo.size());
  return texto;
}

bool hexadecimal_longo(std::string_view texto) {
  return texto.size() >= 32 && std::all_of(texto.begin(), texto.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

Json api_estado(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoDefinicoesApi);
  ConfigApi config = ler_config_api(estado.pool);
  Json permissoes = Json::array();
  for (const auto& p : PERMISSOES_API)
    permissoes.push_back({{"id", p.nome}, {"descricao", p.descricao}, {"grupo", p.grupo}});
  Json utilizadores = Json::array();
  for (auto& u : estado.pool.obter().linhas(
           "SELECT id, nome, login, perfil, permissoes FROM utilizadores WHERE ativo = 1 ORDER BY nome")) {
    // The stored column is replaced by the permissions that result from profile and column
    // together.
    u["permissoes"] =
        permissoes_do_perfil(estado.pool, texto_do_membro(u, "perfil").value_or(""), texto_do_membro(u, "permissoes"))
            .permissoes;
    utilizadores.push_back(std::move(u));
  }
  // The port being served can differ from the configured one; 0 means that no server is running
  // and is sent as null.
  const uint16_t a_servir = porta_servidor_api();
  const auto erro = erro_arranque_api();
  return {
      {"ativo", config.ativo},
      {"porta", config.porta},
      {"rede", config.rede},
      {"cf_equipa", config.cf_equipa},
      {"cf_aud", config.cf_aud},
      {"a_servir", a_servir ? Json(a_servir) : Json(nullptr)},
      {"erro", erro ? Json(*erro) : Json(nullptr)},
      {"enderecos", config.rede ? Json(rede::ip_local()) : Json::array()},
      {"modo_rede", rede::config_rede().modo},
      {"permissoes", std::move(permissoes)},
      {"chaves", chaves_para_o_ecra(estado)},
      {"utilizadores", std::move(utilizadores)},
      {"postos", db::linhas_json(estado.pool, "SELECT id, descricao, armazem_id, serie_prefixo FROM postos ORDER BY id")},
  };
}

Json api_guardar(EstadoApp& estado, const rpc::api::GuardarIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoDefinicoesApi);
  const uint16_t porta = in.porta.value_or(kPortaApiPadrao);
  // The type uint16_t already sets the upper bound of 65535.
  if (porta < 1024) throw erro_msg("Escolha uma porta entre 1024 e 65535.");
  const rede::ConfigRede config_rede = rede::config_rede();
  // Two cases: the port the workstation server uses now, and the one configured for server mode,
  // which is reserved even while that server is not running.
  if (porta == rede::porta_servida() || (config_rede.modo == "servidor" && config_rede.porta == porta))
    throw erro_msg("A porta " + std::to_string(porta) + " é a dos postos em rede. Escolha outra para a API (ex.: " +
                   std::to_string(kPortaApiPadrao) + ").");
  if (rede::e_posto_cliente(config_rede))
    throw erro_msg("Esta máquina é um posto em rede: a API liga-se no servidor, onde está a base de dados.");
  const bool na_rede = in.rede.value_or(true);

  std::string equipa = apagar_todos_no_inicio(std::string(aparar_unicode(in.cf_equipa.value_or(""))), "https://");
  while (equipa.ends_with('/')) equipa.pop_back();
  equipa = minusculas_ascii(equipa);
  const std::string aud(aparar_unicode(in.cf_aud.value_or("")));
  // True when exactly one of the two is filled in. They are needed as a pair, and both empty
  // leaves Cloudflare Access out.
  if (equipa.empty() != aud.empty())
    throw erro_msg(
        "Para o Cloudflare Access indique o domínio da equipa e o AUD da aplicação (ou deixe os dois vazios).");
  if (!equipa.empty() &&
      (!equipa.ends_with(kSufixoEquipaCloudflare) || equipa.find_first_of("/ ") != std::string::npos))
    throw erro_msg("O domínio da equipa do Cloudflare Access acaba em «" + std::string(kSufixoEquipaCloudflare) +
                   "» (ex.: minhaloja" + std::string(kSufixoEquipaCloudflare) + ").");
  if (!aud.empty() && !hexadecimal_longo(aud))
    throw erro_msg("O AUD da aplicação do Cloudflare Access é um código hexadecimal longo (Application Audience Tag).");

  if (in.ativo) {
    Estado publicado = estado_publicado();
    if (!publicado) throw erro_msg("Feche e reabra o Mercalo para ligar a API.");
    try {
      // Starting comes before saving. If it throws, the message is kept for api_estado to show and
      // the exception goes on, so the lines that store the settings are not reached.
      iniciar_servidor_api(publicado, porta, na_rede);
    } catch (const Erro& e) {
      definir_erro_arranque_api(e.mensagem());
      throw;
    }
  } else {
    parar_servidor_api();
    // Forgets an earlier start failure, which no longer matters once the API is turned off.
    definir_erro_arranque_api(std::nullopt);
  }

  // The five settings and the audit row are committed together. They are written when the API is
  // turned off too, so port and domain are there for the next time.
  auto tx = db::iniciar_transacao(estado.pool);
  guardar_config_api(tx, "api.ativo", in.ativo ? "1" : "0");
  guardar_config_api(tx, "api.porta", std::to_string(porta));
  guardar_config_api(tx, "api.rede", na_rede ? "1" : "0");
  guardar_config_api(tx, "api.cf_equipa", equipa);
  guardar_config_api(tx, "api.cf_aud", aud);
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'API', ?)",
              {s.id, in.ativo ? "API ligada na porta " + std::to_string(porta) + " (" +
                                    (na_rede ? "rede" : "só esta máquina") + ")"
                              : std::string("API desligada")});
  tx.commit();
  // Called after the commit because it reads the settings back through the pool and not through
  // this transaction.
  return api_estado(estado);
}

Json api_pedidos(EstadoApp& estado, const rpc::api::PedidosIn& in) {
  exigir_permissao(estado, kPermissaoDefinicoesApi);
  // 200 rows when no limit is given; a request for 0 gives 1 and one for 5000 gives 2000.
  const int64_t limite = std::clamp<int64_t>(in.limite.value_or(kPedidosListadosPadrao), 1, kPedidosListadosMaximo);
  // A null ?1 takes in the requests of all keys, and ?2 other than 0 keeps just answers with
  // status 400 or above. The left join keeps requests that match no key, with null for its name
  // and prefix.
  return estado.pool.obter().linhas(
      "SELECT p.id, p.data_hora, p.chave_id, c.nome AS chave, c.prefixo, p.ip, p.metodo, p.caminho, p.estado, "
      "p.duracao_ms, p.erro FROM api_pedidos p LEFT JOIN api_chaves c ON c.id = p.chave_id "
      "WHERE (?1 IS NULL OR p.chave_id = ?1) AND (?2 = 0 OR p.estado >= 400) ORDER BY p.id DESC LIMIT ?3",
      {in.chave_id, in.erros, limite});
}

}  // namespace mercalo::api
