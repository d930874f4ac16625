#include "rpc/despacho.h"

#include <cstdio>

#include "auditoria/registo.h"
#include "auditoria/selo.h"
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

void selar_novas(const EstadoApp& estado) {
  try {
    auditoria::selar_se_preciso(estado.pool);
  } catch (const Erro& e) {
    std::fprintf(stderr, "Auditoria: falhou o selo das linhas novas (%s).\n", e.mensagem().c_str());
  }
}

Json chamar_auditado(EstadoApp& estado, std::string_view metodo, const Json& params,
                     const auditoria::AlvoAuditoria& alvo) {
  auto chave = auditoria::id_do_registo(alvo, params);
  auto antes = auditoria::instantaneo_registo(estado, alvo, chave);
  Json resultado = despachar_rpc(estado, metodo, params);
  try {
    auto depois_chave = auditoria::id_do_registo(alvo, params);
    if (!depois_chave) {
      if (resultado.is_object() && resultado.contains(alvo.coluna))
        depois_chave = auditoria::texto_do_id(resultado[alvo.coluna]);
      else
        depois_chave = auditoria::texto_do_id(resultado);
      if (depois_chave && alvo.entidade == "moedas") depois_chave = maiusculas_unicode(*depois_chave);
    }
    auto depois = auditoria::instantaneo_registo(estado, alvo, depois_chave);
    std::optional<std::string> motivo;
    if (params.is_object())
      if (auto it = params.find("motivo"); it != params.end() && it->is_string()) motivo = it->get<std::string>();
    auditoria::auditar_chamada(estado, alvo, depois_chave, antes, depois, motivo);
  } catch (const Erro& e) {
    std::fprintf(stderr, "Auditoria: %.*s não ficou registado (%s).\n", int(metodo.size()), metodo.data(),
                 e.mensagem().c_str());
  }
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
  try {
    Json r = alvo ? chamar_auditado(estado, metodo, params, *alvo) : despachar_rpc(estado, metodo, params);
    selar_novas(estado);
    return r;
  } catch (...) {
    selar_novas(estado);
    throw;
  }
}

}  // namespace mercalo::rpc
