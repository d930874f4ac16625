/*
 * Reads and changes the security policy, kept as text values in the config table. The
 * administrator's two methods demand the permission over users; the third gives a reduced view
 * without asking for a session. Numbers out of range are not refused but pulled to the nearest
 * limit, so a save answers with the policy read back from storage.
 */
#include "services/acesso/seguranca.h"

#include <algorithm>
#include <string>

#include "acesso/politica.h"
#include "acesso/verificacoes_entrada.h"
#include "auditoria/registo.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

using acesso::Limites;

namespace {

// With limits of 1 and 10, 0 is stored as "1" and 25 as "10". std::clamp requires that minimo is
// not above maximo.
std::string limitado(int64_t v, Limites l) { return std::to_string(std::clamp(v, l.minimo, l.maximo)); }

}  // namespace

Json seguranca_obter(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.utilizadores");
  return acesso::politica_para_json(acesso::ler_politica(estado));
}

Json seguranca_guardar(EstadoApp& estado, const rpc::seguranca::PoliticaIn& in) {
  Sessao s = exigir_permissao(estado, "sistema.utilizadores");
  const std::pair<const char*, std::string> valores[] = {
      {"seguranca.senha_min", limitado(in.senha_min, acesso::kSenhaMin)},
      {"seguranca.tentativas", limitado(in.tentativas, acesso::kTentativas)},
      {"seguranca.bloqueio_min", limitado(in.bloqueio_min, acesso::kBloqueioMin)},
      {"seguranca.inatividade_min", limitado(in.inatividade_min, acesso::kInatividadeMin)},
      {"seguranca.login_pin", in.login_pin ? "1" : "0"},
      {"seguranca.dois_passos_internet", in.dois_passos_internet ? "1" : "0"},
  };
  // The six settings and their audit line share one transaction, so a policy is not committed in
  // part or without its record. The upsert relies on chave being unique in config.
  auto tx = db::iniciar_transacao(estado.pool);
  for (const auto& [chave, valor] : valores)
    tx.executar("INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                {chave, valor});
  auto linha = auditoria::linha_do_chamador(estado, "SEGURANCA", "Política de segurança alterada");
  linha.utilizador_id = s.id;
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  // Read after the commit, so the screen gets the limited values and not those it sent.
  return acesso::politica_para_json(acesso::ler_politica(estado));
}

// The sign-in screen calls this before anyone has a session, so it returns only what that screen
// needs: the attempt limit and the lockout time are left out.
Json seguranca_politica(EstadoApp& estado) {
  auto p = acesso::ler_politica(estado);
  auto humano = acesso::chave_humano(estado);
  return {{"login_pin", p.login_pin},
          {"senha_min", p.senha_min},
          {"inatividade_min", p.inatividade_min},
          {"humano", humano ? Json(*humano) : Json(nullptr)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_seguranca(Tabela& t) {
  t.adicionar("seguranca.obter", sem_parametros(&servicos::seguranca_obter));
  t.adicionar("seguranca.guardar", com_registo(&servicos::seguranca_guardar));
  t.adicionar("seguranca.politica", sem_parametros(&servicos::seguranca_politica));
}

}  // namespace mercalo::rpc
