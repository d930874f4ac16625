#include "rpc/despacho.h"

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/auditados.h"
#include "rpc/tabela.h"

namespace mercalo::rpc {

namespace {

constexpr std::string_view kPublicos[] = {
    "auth.login",           "auth.loginPin",           "auth.logout",      "auth.sessao",
    "auth.desbloquear",     "auth.alterarSenha",       "auth.recuperarVerificar", "auth.recuperarConcluir",
    "seguranca.politica",   "setup.estado",            "setup.inicializar", "setup.restaurar"};

constexpr std::string_view kPrefixos[] = {"avencas.", "modo.", "escola.", "tv.", "fotos."};

// An audited call runs in one write transaction with its audit row: the
// change and the row it leaves commit together or not at all. The record is
// read "before" once the transaction holds the write lock (at the service's
// first write), so no other writer changes it in between.
Json chamar_auditado(EstadoApp& estado, std::string_view metodo, const Json& params,
                     const auditoria::AlvoAuditoria& alvo) {
  const auto chave = auditoria::id_do_registo(alvo, params);
  std::optional<Json> antes;
  db::TransacaoDaChamada tx(estado.pool);
  tx.ao_iniciar([&](db::Executor& c) { antes = auditoria::instantaneo_registo(c, alvo, chave); });
  Json resultado = despachar_rpc(estado, metodo, params);
  // A call that wrote nothing changed nothing worth a row, unless its action is fixed.
  if (!tx.iniciada() && !alvo.acao) return resultado;
  tx.iniciar();
  auto depois_chave = auditoria::id_do_registo(alvo, params);
  if (!depois_chave) {
    if (resultado.is_object() && resultado.contains(alvo.coluna))
      depois_chave = auditoria::texto_do_id(resultado[alvo.coluna]);
    else
      depois_chave = auditoria::texto_do_id(resultado);
    if (depois_chave && alvo.entidade == "moedas") depois_chave = maiusculas_unicode(*depois_chave);
  }
  auto depois = auditoria::instantaneo_registo(tx, alvo, depois_chave);
  std::optional<std::string> motivo;
  if (params.is_object())
    if (auto it = params.find("motivo"); it != params.end() && it->is_string()) motivo = it->get<std::string>();
  auditoria::auditar_chamada_tx(tx, estado, alvo, depois_chave, antes, depois, motivo);
  tx.commit();
  return resultado;
}

}  // namespace

bool metodo_publico(std::string_view metodo) {
  for (auto p : kPublicos)
    if (p == metodo) return true;
  return false;
}

Json despachar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  if (!metodo_publico(metodo)) {
    if (auto s = sessao_atual(estado)) {
      if (s->bloqueada) throw erro_msg("A sessão está bloqueada. Introduza a sua senha ou PIN para continuar.");
      if (s->mudar_senha) throw erro_msg("Mude a sua senha provisória antes de continuar.");
    }
  }
  const Tabela& tabela = tabela_metodos();
  for (auto prefixo : kPrefixos) {
    if (!metodo.starts_with(prefixo)) continue;
    if (const Area* area = tabela.area(prefixo)) return (*area)(estado, metodo.substr(prefixo.size()), params);
    break;  // an area not built here knows no method
  }
  bool prefixado = false;
  for (auto prefixo : kPrefixos) prefixado = prefixado || metodo.starts_with(prefixo);
  if (!prefixado)
    if (const Metodo* m = tabela.procurar(metodo)) return (*m)(estado, params);
  throw erro_msg("Método desconhecido: " + std::string(metodo));
}

Json executar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  auto alvo = alvo_auditoria(metodo, params);
  return alvo ? chamar_auditado(estado, metodo, params, *alvo) : despachar_rpc(estado, metodo, params);
}

}  // namespace mercalo::rpc
