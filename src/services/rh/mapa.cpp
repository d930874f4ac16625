/*
 * Turns a stored payroll run into a table with one line per payslip, its amounts summed under the
 * column each rubric is assigned to. The rubric settings and the rubric-to-column pairs are loaded
 * first, then rh_recibos supplies the run and its payslips. Each line also carries the part of its
 * amounts above the tax exemption and fields copied from the payslip.
 */
#include <string>
#include <unordered_map>

#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// A key absent from the payslip becomes null, so every line of the map has the same keys.
Json campo_do_recibo_mapa(const Json& recibo, const char* chave) {
  auto it = recibo.find(chave);
  return it == recibo.end() ? Json(nullptr) : *it;
}

}  // namespace

// The map of a stored run: every amount comes from its payslips; the rubric
// settings are those of today. Rubrics and columns are read once, then every
// line costs a fixed number of lookups.
Json rh_mapa(EstadoApp& estado, const rpc::rh::IdIn& in) {
  exigir_permissao(estado, "rh.processamento");
  const MapaRubricas rubricas = carregar_rubricas(estado.pool);
  std::unordered_map<std::string, std::string> coluna_da_rubrica;
  {
    auto c = estado.pool.obter();
    auto q = c.consultar("SELECT codigo, mapa FROM rh_rubricas WHERE mapa IS NOT NULL");
    while (q.passo()) coluna_da_rubrica.insert_or_assign(q.texto(0), q.texto(1));
  }
  Json recibos = rh_recibos(estado, in);

  Json linhas = Json::array();
  for (const auto& r : recibos["recibos"]) {
    Json colunas = Json::object();
    int64_t excesso = 0;
    for (const auto& l : r["linhas"]) {
      const std::string codigo = l["rubrica"].is_string() ? l["rubrica"].get<std::string>() : std::string();
      const int64_t valor = l["valor"].is_number_integer() ? l["valor"].get<int64_t>() : 0;
      if (auto c = coluna_da_rubrica.find(codigo); c != coluna_da_rubrica.end()) {
        // Rubrics may share a column: 5000 and 3000 under the same one give 8000. The first access
        // creates a null, which counts as 0.
        Json& soma = colunas[c->second];
        soma = (soma.is_null() ? 0 : soma.get<int64_t>()) + valor;
      }
      // The excess is taken line by line, not on a rubric's total: 42000 with 30000 exempt adds
      // 12000.
      if (auto ru = rubricas.find(codigo);
          ru != rubricas.end() && ru->second.isento_irt_ate > 0 && ru->second.incide_irt && valor > ru->second.isento_irt_ate)
        excesso += valor - ru->second.isento_irt_ate;
    }
    Json linha = {{"colunas", std::move(colunas)}, {"excesso_subsidios", excesso}};
    for (const char* chave : {"nome", "nif", "inss_numero", "provincia", "municipio", "banco", "iban", "base_inss",
                              "inss_empregador", "base_irt", "irt", "liquido"})
      linha[chave] = campo_do_recibo_mapa(r, chave);
    linha["salario_iliquido"] = campo_do_recibo_mapa(r, "total_remuneracoes");
    linha["inss"] = campo_do_recibo_mapa(r, "inss_trabalhador");
    linhas.push_back(std::move(linha));
  }
  return {{"processamento", std::move(recibos["processamento"])}, {"linhas", std::move(linhas)}};
}

}  // namespace mercalo::servicos
