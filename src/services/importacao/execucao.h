// The import run: read every table it needs from a source, then write
// everything in one transaction under the lock of the document writers, and
// keep one history row and one audit row of it (or roll all back when only
// simulating).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/importar.h"
#include "services/importacao/conjuntos.h"
#include "services/importacao/origem.h"

namespace mercalo {
class EstadoApp;
}

namespace mercalo::importacao {

using rpc::importar::Opcoes;

// Where the earlier product's data comes from: an export file, the SQL
// Server, or a fake in tests.
class FonteImportacao {
 public:
  virtual ~FonteImportacao() = default;
  // The source's tables and views with their row counts.
  virtual std::vector<TabelaOrigem> listar() = 0;
  // The rows of one conjunto (none when the map has no table for it).
  virtual std::vector<LinhaOrigem> ler(const std::string& conjunto, const MapaTabelas& mapa) = 0;
};

// The earlier product's keys to the rows that now stand for them.
struct MapasOrigem {
  std::unordered_map<int64_t, std::pair<int64_t, double>> taxas;     // (taxas_iva id, percentage)
  std::unordered_map<int64_t, int64_t> unidades;
  std::unordered_map<int64_t, std::pair<int64_t, bool>> familias;    // (familias id, service flag)
  std::unordered_map<int64_t, int64_t> subfamilias;
  std::unordered_map<int64_t, int64_t> armazens;
  std::unordered_map<int64_t, std::string> tipos_inventario;        // inventory type code
  std::unordered_map<int64_t, int64_t> artigos;
  std::unordered_map<std::string, int64_t> artigos_por_referencia;  // referencia lower-cased
  std::unordered_map<std::string, int64_t> clientes;
  std::unordered_map<std::string, int64_t> fornecedores;
  std::unordered_map<int64_t, int64_t> utilizadores;
};

// The state of one run, shared by its steps.
struct ContextoImportacao {
  EstadoApp& estado;
  db::Executor& tx;
  const Opcoes& opcoes;
  int64_t utilizador_id;  // the importing user, default author of imported rows
  std::map<std::string, std::vector<LinhaOrigem>> linhas;  // by conjunto; empty when not read
  MapasOrigem mapas;
  Json contagens = Json::array();
  std::vector<std::string> avisos;
  Json senhas = Json::array();  // {login, senha} of the users created
  // {armazem_id, nome, artigos}: warehouses given stock that no workstation sells from
  Json armazens_sem_posto = Json::array();

  // The rows of a conjunto (an empty list when it was not read).
  const std::vector<LinhaOrigem>& de(const std::string& conjunto) const;
  void contar_importados(const std::string& conjunto, int64_t registos);
};

using PassoImportacao = std::function<void(ContextoImportacao&)>;

// The steps of a run, in the order they run; a step not built is empty and
// passed over. Each step decides itself from the rows and options it is given
// whether it has anything to do, except where the run decides (see the run).
struct PassosImportacao {
  PassoImportacao empresa;           // when the company rows are not empty
  PassoImportacao classificacoes;    // VAT rates, exemption reasons, units, families, subfamilies, warehouses
  PassoImportacao tipos_inventario;
  PassoImportacao artigos;
  PassoImportacao stock;             // under the option "stock"
  PassoImportacao entidades;         // customers, then suppliers
  PassoImportacao utilizadores;      // under the option "utilizadores"
  PassoImportacao documentos;        // under "documentos" with document rows
  PassoImportacao prefixo_serie;     // likewise, after the documents
  PassoImportacao rh;
  PassoImportacao lotes;
  PassoImportacao oficina;
  PassoImportacao recibos;
  PassoImportacao retencoes;
  PassoImportacao custos;
  PassoImportacao proformas;
  PassoImportacao tesouraria;
  PassoImportacao processamentos;
  std::function<Json(ContextoImportacao&)> conferir;  // the check against the source; [] when absent
};

// The steps this build has.
const PassosImportacao& passos_importacao();

// The run: the report, with "simulacao" and the provisional "senhas".
Json importar_dados(EstadoApp& estado, FonteImportacao& fonte, const Opcoes& opcoes, const std::string& origem,
                    const PassosImportacao& passos = passos_importacao());

}  // namespace mercalo::importacao
