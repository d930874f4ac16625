/*
 * Reads, checks, applies and tests the network mode of this computer, and lists the workstations
 * of a server. config_pedida turns a request into checked settings for both rede_guardar, which
 * applies them, and rede_postos_servidor, which just uses them for one call. In client mode
 * rede_guardar has the server accept the workstation before anything is saved; in server mode it
 * opens the server with the application recorded at start-up. postos_do_servidor is the side that
 * answers a computer being set up, joining the database's workstations with the registry of remote
 * sessions.
 */
#include "rede/metodos_rede.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/erro.h"
#include "core/unicode.h"
#include "rede/cliente_rede.h"
#include "rede/encaminhar.h"
#include "rede/enderecos.h"
#include "rede/servidor_rede.h"
#include "rede/sessoes_remotas.h"
#include "rpc/tabela.h"
#include "state/contexto.h"
#include "state/postos.h"
#include "state/permissoes.h"
#include "web/ficheiros.h"

namespace mercalo::rede {

namespace {

// The weak pointer keeps the application from being held alive by this static object; lock() gives
// nothing before registration or after the application is gone.
struct AplicacaoRede {
  std::once_flag uma_vez;
  std::weak_ptr<EstadoApp> estado;
};
AplicacaoRede& aplicacao_rede() {
  static AplicacaoRede a;
  return a;
}

bool modo_de_rede_valido(const std::string& modo) {
  return modo == "local" || modo == "servidor" || modo == "cliente";
}

}  // namespace

void registar_aplicacao_rede(const Estado& estado) {
  auto& a = aplicacao_rede();
  // The first registration stands; later calls change nothing.
  std::call_once(a.uma_vez, [&] { a.estado = estado; });
}

Json estado_servidor_remoto(const ConfigRede& config, int64_t posto, const std::string& descricao_posto) {
  return chamar_servidor(config, "setup.estado", nullptr, posto, descricao_posto);
}

Json rede_estado(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  ConfigRede c = config_rede();
  // Each connected device under the workstation its calls run as (the one
  // its sales are recorded under), and the device itself.
  std::map<int64_t, std::string> descricoes;
  for (const Json& p : estado.pool.obter().linhas("SELECT id, descricao FROM postos"))
    descricoes[p["id"].get<int64_t>()] = p["descricao"].get<std::string>();
  Json ligados = Json::array();
  // "posto" is the description the device sent with its call, while "posto_descricao" is the one
  // in this database, null when the number is not in the table.
  for (const auto& [id, e] : entradas_sessoes_remotas())
    ligados.push_back({{"posto_id", e.posto},
                       {"posto", e.descricao_posto},
                       {"posto_descricao", descricoes.contains(e.posto) ? Json(descricoes[e.posto]) : Json(nullptr)},
                       {"aparelho", e.aparelho},
                       {"utilizador", e.utilizador ? Json(*e.utilizador) : Json(nullptr)},
                       {"endereco", e.endereco},
                       {"ultimo", e.ultimo},
                       {"pedidos", e.pedidos}});
  // Taken once, so the test for 0 and the port shown below come from the same reading.
  uint16_t servida = porta_servida();
  // The key is blanked for a user without the settings permission, yet "chave_curta" is still
  // worked out from the real one, so that user also sees that it is too short.
  return Json{{"modo", c.modo},
              {"porta", c.porta},
              {"servidor", c.servidor},
              {"chave", tem_permissao(s.permissoes, "sistema.configuracoes") ? c.chave : std::string()},
              {"chave_curta", c.modo != "local" && contar_caracteres(c.chave) < kChaveRedeMinima},
              {"protocolo", 2},
              {"servidor_activo", servida != 0 ? Json(servida) : Json(nullptr)},
              {"enderecos", ip_local()},
              {"web", c.web},
              {"web_disponivel", web::procurar_ficheiro_web("index.html").has_value()},
              {"posto", posto_para_json(posto_atual(estado))},
              {"ligados", std::move(ligados)}};
}

namespace {

// The settings a caller asks for, checked; the salt and, when not given, the
// web flag stay as they were.
ConfigRede config_pedida(const rpc::rede::GuardarIn& in, const ConfigRede& anterior) {
  if (!modo_de_rede_valido(in.modo)) throw erro_msg("Modo de rede inválido.");
  ConfigRede nova;
  nova.modo = in.modo;
  // Port 0 in the request stands for the default port.
  nova.porta = in.porta == 0 ? kPortaRedeOmissao : in.porta;
  nova.servidor = std::string(aparar_unicode(in.servidor));
  nova.chave = std::string(aparar_unicode(in.chave));
  nova.sal = anterior.sal;
  nova.web = in.web.value_or(anterior.web);
  // A local computer uses no key, so its length is not checked there.
  if (nova.modo != "local") {
    size_t n = contar_caracteres(nova.chave);
    // A short key already in use may stay, so other settings can be saved without changing it: an
    // unchanged key of 8 characters passes, a new one of 8 is refused, and one of 5 is refused
    // even when unchanged.
    bool aceite = n >= kChaveRedeMinima || (nova.chave == anterior.chave && n >= 6);
    if (!aceite)
      throw erro_msg("A chave de rede tem de ter pelo menos " + std::to_string(kChaveRedeMinima) +
                     " caracteres e ser igual em todos os postos. Use «Gerar chave».");
  }
  // Tested after trimming, so an address made of spaces counts as missing.
  if (nova.modo == "cliente" && nova.servidor.empty())
    throw erro_msg("Indique o endereço do servidor (ex.: 192.168.1.10).");
  return nova;
}

}  // namespace

Json rede_guardar(EstadoApp& estado, const rpc::rede::GuardarIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  ConfigRede anterior = config_rede();
  ConfigRede nova = config_pedida(in, anterior);
  Posto posto = posto_atual(estado);
  if (nova.modo == "cliente") {
    // The server refuses a workstation it does not have, so the choice is
    // taken only once the server has accepted it.
    if (in.posto_id) posto.id = *in.posto_id;
    // Installed for the duration of the test and put back if it fails. guardar_config_rede comes
    // further down, so a refused choice does not reach it.
    instalar_config_rede(nova);
    try {
      estado_servidor_remoto(nova, posto.id, posto.descricao);
    } catch (...) {
      // Catches everything, not just Erro, because the former settings must return whatever went
      // wrong; the error then goes on to the caller.
      instalar_config_rede(anterior);
      throw;
    }
    if (in.posto_id) {
      definir_posto(estado, posto);
      gravar_posto_no_ficheiro(estado.pasta_dados, posto.id);  // a failure is ignored, as the mirror does
    }
  }
  guardar_config_rede(estado.pasta_dados, nova);
  Json aviso = nullptr;
  if (nova.modo == "servidor") {
    // Without a registered, living application there is nothing to serve, so the settings stay
    // saved and the user is told to restart.
    if (Estado app = aplicacao_rede().estado.lock())
      iniciar_servidor_rede(app, nova);
    else
      aviso = "Feche e reabra a aplicação para abrir o servidor.";
  } else if (porta_servida() != 0) {
    // Leaving server mode does not close a server that is already open, hence the notice.
    aviso = "O servidor continua aberto até fechar e reabrir a aplicação.";
  }
  // Has to follow the saving of the client settings, because obter_posto_remoto reads the settings
  // in force and not nova.
  if (e_posto_cliente(nova)) {
    try {
      obter_posto_remoto(estado);
    } catch (const Erro&) {
      // The workstation is fetched again at the next sign-in.
    }
  }
  return Json{{"aviso", aviso}, {"estado", rede_estado(estado)}};
}

Json rede_postos_servidor(EstadoApp& estado, const rpc::rede::GuardarIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  rpc::rede::GuardarIn cliente = in;
  // Forces the client checks on the key and server address, whatever mode the request names. The
  // resulting settings serve this one call and are neither installed nor saved.
  cliente.modo = "cliente";
  ConfigRede config = config_pedida(cliente, config_rede());
  // Workstation 1 always exists; the server keeps no registry entry for this call.
  return chamar_servidor(config, "setup.postos", nullptr, 1, posto_atual(estado).descricao);
}

Json postos_do_servidor(EstadoApp& estado) {
  Json postos = estado.pool.obter().linhas("SELECT id, descricao FROM postos ORDER BY id");
  const ContextoChamada* ctx = contexto_atual();
  // The caller's short token, as executar_pedido_rede puts it in the context, is compared with the
  // registry's keys below so that a device does not see its own use as a conflict.
  const std::string quem = ctx && ctx->token ? *ctx->token : std::string();
  const auto entradas = entradas_sessoes_remotas();
  const int64_t da_janela = estado.posto().id;
  for (Json& p : postos) {
    const int64_t id = p["id"].get<int64_t>();
    Json em_uso = Json::array();
    // The window's workstation is marked when the call carries a context; without one the window
    // is not reported.
    if (ctx && id == da_janela) em_uso.push_back("o próprio servidor");
    for (const auto& [curto, e] : entradas)
      if (e.posto == id && curto != quem)
        em_uso.push_back(e.aparelho.empty() ? e.endereco : e.aparelho + " em " + e.endereco);
    p["em_uso"] = std::move(em_uso);
  }
  return postos;
}

Json rede_testar(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  ConfigRede c = config_rede();
  if (!e_posto_cliente(c)) throw erro_msg("Esta máquina não está configurada como posto cliente.");
  Posto posto = posto_atual(estado);
  Json r = chamar_servidor(c, "setup.estado", nullptr, posto.id, posto.descricao);
  // A failure leaves as the exception of chamar_servidor, so an answer that comes back has "ok"
  // true; the company is null when the server sent none.
  return Json{{"ok", true}, {"empresa", r.is_object() && r.contains("empresa") ? r["empresa"] : Json(nullptr)}};
}

}  // namespace mercalo::rede

namespace mercalo::rpc {

void metodos_rede(Tabela& t) {
  t.adicionar("rede.estado", sem_parametros(&::mercalo::rede::rede_estado));
  t.adicionar("rede.guardar", com_registo(&::mercalo::rede::rede_guardar));
  t.adicionar("rede.testar", sem_parametros(&::mercalo::rede::rede_testar));
  t.adicionar("rede.postosServidor", com_registo(&::mercalo::rede::rede_postos_servidor));
  // Unlike its neighbours this name has no local prefix, so a client workstation's call goes to
  // the server, which accepts it from the network.
  t.adicionar("setup.postos", sem_parametros(&::mercalo::rede::postos_do_servidor));
}

}  // namespace mercalo::rpc
