#include "rpc/despacho.h"

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "rpc/auditados.h"
#include "rpc/tabela.h"

namespace mercalo::rpc {

namespace {

constexpr std::string_view kPublicos[] = {
    "auth.login",           "auth.loginPin",           "auth.logout",      "auth.sessao",
    "auth.desbloquear",     "auth.alterarSenha",       "auth.recuperarVerificar", "auth.recuperarConcluir",
    "seguranca.politica",   "setup.estado",            "setup.inicializar", "setup.restaurar"};

constexpr std::string_view kPrefixos[] = {"avencas.", "modo.", "escola.", "tv.", "fotos."};

// The session gate: a locked session, or one that must change its
// provisional password, reaches only the public methods.
void verificar_sessao(EstadoApp& estado, std::string_view metodo) {
  if (metodo_publico(metodo)) return;
  if (auto s = sessao_atual(estado)) {
    if (s->bloqueada) throw erro_msg("A sessão está bloqueada. Introduza a sua senha ou PIN para continuar.");
    if (s->mudar_senha) throw erro_msg("Mude a sua senha provisória antes de continuar.");
  }
}

// Where a name leads: the area of its prefix, with the rest of the name, or
// the method of the table.
struct DestinoChamada {
  const Area* area = nullptr;
  std::string_view resto;
  const Metodo* metodo = nullptr;

  Json operator()(EstadoApp& estado, const Json& params) const {
    return area ? (*area)(estado, resto, params) : (*metodo)(estado, params);
  }
};

DestinoChamada destino_de(std::string_view metodo) {
  const Tabela& tabela = tabela_metodos();
  for (auto prefixo : kPrefixos) {
    if (!metodo.starts_with(prefixo)) continue;
    if (const Area* area = tabela.area(prefixo)) return DestinoChamada{area, metodo.substr(prefixo.size())};
    break;  // an area not built here knows no method
  }
  bool prefixado = false;
  for (auto prefixo : kPrefixos) prefixado = prefixado || metodo.starts_with(prefixo);
  if (!prefixado)
    if (const Metodo* m = tabela.procurar(metodo)) return DestinoChamada{nullptr, {}, m};
  throw erro_msg("Método desconhecido: " + std::string(metodo));
}

}  // namespace

bool metodo_publico(std::string_view metodo) {
  for (auto p : kPublicos)
    if (p == metodo) return true;
  return false;
}

Json despachar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  verificar_sessao(estado, metodo);
  return destino_de(metodo)(estado, params);
}

// The road of a call: the gate, the handler its name reaches, and, for a
// changing call, the audit step around that handler (the change and its
// audit row commit together).
Json executar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  verificar_sessao(estado, metodo);
  const DestinoChamada destino = destino_de(metodo);
  if (auto alvo = alvo_auditoria(metodo, params))
    return auditoria::auditar_em_volta(estado, *alvo, params, [&] { return destino(estado, params); });
  return destino(estado, params);
}

}  // namespace mercalo::rpc
