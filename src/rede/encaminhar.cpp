/*
 * Chooses, for each call of the window, between running it here and sending it to the server, and
 * copies into the local state what the server's answer says about user and workstation.
 * encaminhar_rpc takes the settings once, picks the route and, on the remote one, passes the
 * answer through espelhar_resposta before returning it. The mirror reads sessions with
 * sessao_da_resposta and, where the workstation may have changed, fetches its record with
 * obter_posto_remoto. That fetch calls the server directly, not through encaminhar_rpc, so it is
 * not itself mirrored. The state's version number decides whether a fetched record may still be
 * installed.
 */
#include "rede/encaminhar.h"

#include <tuple>

#include "core/erro.h"
#include "core/trabalhadores.h"
#include "rede/cliente_rede.h"
#include "rede/config_rede.h"
#include "rpc/despacho.h"
#include "state/postos.h"

namespace mercalo::rede {

namespace {

// A JSON integer above INT64_MAX is held as unsigned and would turn negative in an int64_t, so
// 9223372036854775808 is refused while 9223372036854775807 passes.
bool inteiro_64(const Json& v) {
  return v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX));
}

// The eleven members in order; a member that is absent takes its default only
// from `nivel` on.
constexpr std::array<const char*, 11> kMembrosSessao = {"id",       "nome",        "login",    "perfil",
                                                        "permissoes", "limite_desconto", "nivel", "mudar_senha",
                                                        "bloqueada", "perfil_descricao", "armazem_id"};

// Reads the value at position i of kMembrosSessao, whether it came from an array or an object, so
// the case numbers must follow that list. On false the session may be half filled and the caller
// has to drop it.
bool ler_membro_sessao(Sessao& s, size_t i, const Json& v) {
  switch (i) {
    case 0:
      if (!inteiro_64(v)) return false;
      s.id = v.get<int64_t>();
      return true;
    case 1:
    case 2:
    case 3: {
      if (!v.is_string()) return false;
      (i == 1 ? s.nome : i == 2 ? s.login : s.perfil) = v.get<std::string>();
      return true;
    }
    case 4:
      if (!v.is_array()) return false;
      for (const Json& p : v) {
        // One entry that is not text refuses the whole session, instead of leaving the user with a
        // shortened list of permissions.
        if (!p.is_string()) return false;
        s.permissoes.push_back(p.get<std::string>());
      }
      return true;
    case 5:
      if (!v.is_number()) return false;
      s.limite_desconto = v.get<double>();
      return true;
    case 6:
      // The range is checked before narrowing to uint8_t: 256 is refused here, where the cast
      // would have made it 0.
      if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<int64_t>() < 0) || v.get<uint64_t>() > 255)
        return false;
      s.nivel = uint8_t(v.get<uint64_t>());
      return true;
    case 7:
    case 8:
      if (!v.is_boolean()) return false;
      (i == 7 ? s.mudar_senha : s.bloqueada) = v.get<bool>();
      return true;
    case 9:
      // Null counts as read and leaves the member as Sessao builds it; the warehouse below is
      // treated the same way.
      if (v.is_null()) return true;
      if (!v.is_string()) return false;
      s.perfil_descricao = v.get<std::string>();
      return true;
    default:
      if (v.is_null()) return true;
      if (!inteiro_64(v)) return false;
      s.armazem_id = v.get<int64_t>();
      return true;
  }
}

bool metodo_de_sessao(std::string_view metodo) {
  for (std::string_view m : {"auth.login", "auth.loginPin", "auth.sessao", "auth.bloquear", "auth.desbloquear",
                             "auth.alterarSenha", "auth.guardarPerfil"})
    if (metodo == m) return true;
  return false;
}

void espelhar_resposta(EstadoApp& estado, std::string_view metodo, const Json& resposta) {
  // An answer that does not read as a session is passed on as none, the same value auth.logout
  // installs below, so the former user is not kept on a bad answer.
  if (metodo_de_sessao(metodo)) definir_sessao(estado, sessao_da_resposta(resposta));
  if (metodo == "auth.logout") definir_sessao(estado, std::nullopt);
  if (metodo == "posto.selecionar" && resposta.is_object() && resposta.contains("id") && inteiro_64(resposta["id"])) {
    // Just the number changes at this point; the description, warehouse and series are still those
    // of the former workstation until the fetch below replaces them.
    Posto p = posto_atual(estado);
    p.id = resposta["id"].get<int64_t>();
    definir_posto(estado, p);
    gravar_posto_no_ficheiro(estado.pasta_dados, p.id);  // a failure is ignored
  }
  // Must follow the installation of the new number above, because obter_posto_remoto asks for the
  // workstation in force when its request leaves.
  if (metodo == "posto.selecionar" || metodo == "posto.guardar" || metodo == "auth.login") {
    try {
      obter_posto_remoto(estado);
    } catch (const Erro&) {
      // The workstation is refreshed at the next chance.
    }
  }
}

}  // namespace

std::optional<Sessao> sessao_da_resposta(const Json& resposta) {
  Sessao s;
  // A server that leaves the level out yields 0, whatever default Sessao itself carries.
  s.nivel = 0;
  if (resposta.is_array()) {
    // Positions 0 to 5 are compulsory, so an array of 8 values is read with the last three members
    // at their defaults, while 5 or 12 values give none.
    if (resposta.size() < 6 || resposta.size() > kMembrosSessao.size()) return std::nullopt;
    for (size_t i = 0; i < resposta.size(); ++i)
      if (!ler_membro_sessao(s, i, resposta[i])) return std::nullopt;
    return s;
  }
  if (!resposta.is_object()) return std::nullopt;
  for (size_t i = 0; i < kMembrosSessao.size(); ++i) {
    auto it = resposta.find(kMembrosSessao[i]);
    if (it == resposta.end()) {
      // The same six compulsory members as in the array form; later ones may be missing, and names
      // outside the list are ignored.
      if (i < 6) return std::nullopt;
      continue;
    }
    if (!ler_membro_sessao(s, i, *it)) return std::nullopt;
  }
  return s;
}

RespostaJson encaminhar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  ConfigRede config = config_rede();
  bool local = !e_posto_cliente(config);
  // A plain prefix match: "sistema.exportar" has no final dot, so longer names that begin with it
  // also stay on this computer.
  for (std::string_view p : prefixos_locais) local = local || metodo.starts_with(p);
  if (local) return rpc::executar_rpc_resposta(estado, metodo, params);
  Posto posto = posto_atual(estado);
  Json resposta;
  {
    EsperaLonga espera;  // the server's answer is awaited off the count of running calls
    resposta = chamar_servidor(config, metodo, params, posto.id, posto.descricao);
  }
  // Not reached when chamar_servidor throws, so a failed call leaves the session and workstation
  // as they were.
  espelhar_resposta(estado, metodo, resposta);
  return resposta;
}

Posto obter_posto_remoto(EstadoApp& estado) {
  ConfigRede config = config_rede();
  if (!e_posto_cliente(config)) return posto_atual(estado);
  // The record asked for is the one in force when the request leaves, and
  // the answer is installed only if no other choice came while it was on its
  // way (the refresh at start-up runs beside the window's calls: a choice of
  // workstation made there must not be undone by an answer about the old one).
  Posto atual;
  uint64_t versao = 0;
  Json resposta = chamar_servidor(config, "posto.obter", nullptr, [&] {
    // Record and version are taken together, so the number sent and the version compared later
    // describe the same choice.
    std::tie(atual, versao) = estado.posto_com_versao();
    return PostoDoPedido{atual.id, atual.descricao};
  });
  // Named so that both branches below are lvalues: the reference then points at a living object
  // and nothing is copied.
  Json vazio = Json::object();
  const Json& a = resposta.is_object() && resposta.contains("atual") && resposta["atual"].is_object()
                      ? resposta["atual"]
                      : vazio;
  Posto novo;
  // Each field falls back on its own when absent or of the wrong type: number and description to
  // those the request carried, warehouse to 1, series prefix to empty, options to null.
  novo.id = a.contains("id") && inteiro_64(a["id"]) ? a["id"].get<int64_t>() : atual.id;
  novo.descricao = a.contains("descricao") && a["descricao"].is_string() ? a["descricao"].get<std::string>()
                                                                          : atual.descricao;
  novo.armazem_id = a.contains("armazem_id") && inteiro_64(a["armazem_id"]) ? a["armazem_id"].get<int64_t>() : 1;
  novo.serie_prefixo = a.contains("serie_prefixo") && a["serie_prefixo"].is_string()
                           ? a["serie_prefixo"].get<std::string>()
                           : std::string();
  novo.opcoes = a.contains("opcoes") ? a["opcoes"] : Json(nullptr);
  // False means that the version moved on while the answer travelled; the newer choice is given
  // back and the fetched record dropped.
  if (!estado.definir_posto_se(versao, novo)) return estado.posto();
  return novo;
}

}  // namespace mercalo::rede
