// A source of the earlier product's tables held in memory, for the import
// run and its steps.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/unicode.h"
#include "services/importacao/execucao.h"

namespace mercalo::teste {

// It records what it was asked to read; `falhar_em` names a conjunto whose
// reading fails.
class FonteDeTeste : public importacao::FonteImportacao {
 public:
  std::map<std::string, std::vector<importacao::LinhaOrigem>> tabelas;  // by source table name
  std::vector<std::string> lidos;
  std::optional<std::string> falhar_em;

  std::vector<importacao::TabelaOrigem> listar() override {
    std::vector<importacao::TabelaOrigem> r;
    for (auto& [nome, linhas] : tabelas) r.push_back({nome, int64_t(linhas.size())});
    return r;
  }
  std::vector<importacao::LinhaOrigem> ler(const std::string& conjunto, const importacao::MapaTabelas& mapa) override {
    lidos.push_back(conjunto);
    if (falhar_em == conjunto) throw erro_msg("Falha de leitura na origem.");
    auto m = mapa.find(conjunto);
    if (m == mapa.end()) return {};
    return tabelas.at(m->second.nome);
  }
};

// A source row from column names as the earlier product spells them.
inline importacao::LinhaOrigem linha_origem(
    std::initializer_list<std::pair<std::string, importacao::ValorOrigem>> campos) {
  importacao::LinhaOrigem l;
  for (const auto& [nome, valor] : campos) l[minusculas_unicode(nome)] = valor;
  return l;
}

// Options with nothing chosen; a test turns on what it imports.
inline importacao::Opcoes opcoes_importacao_vazias() {
  importacao::Opcoes o;
  o.empresa = o.artigos = o.stock = o.clientes = o.fornecedores = o.utilizadores = o.documentos = o.rh = o.lotes =
      o.oficina = o.tesouraria = false;
  return o;
}

// The count a run's report gives under a label; none when it has no such count.
inline std::optional<int64_t> contagem_importada(const Json& relatorio, const std::string& rotulo) {
  for (const Json& c : relatorio.at("contagens"))
    if (c.at("conjunto") == rotulo) return c.at("registos").get<int64_t>();
  return std::nullopt;
}

}  // namespace mercalo::teste
