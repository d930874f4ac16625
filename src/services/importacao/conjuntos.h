// Which table of the earlier product feeds each kind of imported data (a
// "conjunto"), finding those tables in a source, and the analysis the import
// screen shows before anything is written.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"

namespace mercalo::importacao {

struct ConjuntoOrigem {
  const char* chave;
  std::vector<const char*> candidatos;  // in order of preference
};

// The 49 conjuntos, in their fixed order.
const std::vector<ConjuntoOrigem>& tabelas_origem();

// One table (or view) of a source with its row count (-1 for a view of the
// SQL Server, whose rows are not counted).
struct TabelaOrigem {
  std::string nome;
  int64_t registos = 0;
};

// Conjunto key to the table chosen for it, named as the source writes it.
using MapaTabelas = std::map<std::string, TabelaOrigem>;
// Table name to its column names in order.
using MapaColunas = std::map<std::string, std::vector<std::string>>;

// For each conjunto, the first candidate found in the list (ASCII letters
// compared without case); conjuntos with none are left out.
MapaTabelas resolver_tabelas(const std::vector<TabelaOrigem>& fonte);

// Whether two table names are equal with ASCII letters compared without case.
bool mesmo_nome_tabela(std::string_view a, std::string_view b);

// The columns of the first table of the map with that name (ASCII case
// folded), or none.
std::vector<std::string> colunas_da_tabela(const MapaColunas& colunas, const std::string& tabela);

// {"tabelas_total", "reconhecidas", "nao_importadas"}: never fails, writes nothing.
Json analise_importacao(const std::vector<TabelaOrigem>& fonte, const MapaTabelas& mapa,
                        const MapaColunas& colunas);

}  // namespace mercalo::importacao
