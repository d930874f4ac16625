#include "services/saft/integridade_protecoes.h"

#include <algorithm>

#include "core/erro.h"
#include "core/json.h"
#include "db/registo_das_migracoes.h"

namespace mercalo::saft {

namespace {

void juntar(std::vector<std::string>& nomes, const std::string& nome) {
  if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end()) nomes.push_back(nome);
}

}  // namespace

Protecoes verificar_protecoes(db::Executor& c) {
  Protecoes p;
  if (auto d = db::diferencas_das_migracoes(c.conexao().bruto())) {
    for (const auto& o : d->em_falta) juntar(p.em_falta, o.nome);
    for (const auto& o : d->alterados) juntar(p.alteradas, o.nome);
    p.alheios = d->alheios;
  }
  auto st = c.consultar(
      "SELECT acao, registo_id, detalhe, antes FROM auditoria WHERE acao IN ('ESQUEMA_ALHEIO', 'ESQUEMA_EM_FALTA', "
      "'ESQUEMA_ALTERADO', ?) ORDER BY id",
      {std::string(db::kAcaoMigracoesAlteradas)});
  while (st.passo()) {
    const std::string acao = st.texto(0), nome = st.texto(1);
    p.registadas.push_back(st.texto(2));
    if (acao == db::kAcaoMigracoesAlteradas) {
      p.migracoes.push_back(st.texto(2));
    } else if (acao == "ESQUEMA_EM_FALTA") {
      juntar(p.em_falta, nome);
    } else if (acao == "ESQUEMA_ALTERADO") {
      juntar(p.alteradas, nome);
    } else if (std::none_of(p.alheios.begin(), p.alheios.end(), [&](const auto& o) { return o.nome == nome; })) {
      const Json antes = ler_json_ou_nulo(st.texto_opt(3));
      p.alheios.push_back({antes.is_object() ? antes.value("tipo", std::string()) : std::string(), nome,
                           antes.is_object() ? antes.value("sql", std::string()) : std::string()});
    }
  }
  return p;
}

}  // namespace mercalo::saft
