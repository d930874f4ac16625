// Argument records of first-run setup and of the restore of a backup.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/empresa.h"

namespace mercalo::rpc::setup {

// The first administrator.
struct AdminIn {
  std::string nome;
  std::string login;
  std::string senha;
};

// A currency accepted at the point of sale.
struct MoedaPosIn {
  std::string codigo;
  double cambio = 0;
};

// An article of the starting catalogue.
struct ArtigoBaseIn {
  std::string referencia;
  std::string descricao;
  std::optional<std::string> familia;
  int64_t preco = 0;
  std::optional<std::string> tipo;
  std::optional<std::string> unidade;
  std::optional<std::string> motivo_isencao;
};

// The starting catalogue of a business mode (`ler_base_modo`): every field
// defaulted, so {} and [] give both lists empty. Also read by modo.definir.
struct BaseIn {
  std::vector<std::string> familias;
  std::vector<ArtigoBaseIn> artigos;
};

// setup.inicializar
struct InicializarIn {
  empresa::EmpresaIn empresa;
  AdminIn admin;
  std::optional<std::string> ramo;
  std::optional<Json> cores;
  std::vector<MoedaPosIn> moedas_pos;
  std::optional<std::string> modo;
  std::optional<BaseIn> base;
};

// setup.restaurar, sistema.restaurar
struct RestaurarIn {
  std::string ficheiro;
  std::optional<std::string> senha;
};

const Registo<AdminIn>& registo(tag<AdminIn>);
const Registo<MoedaPosIn>& registo(tag<MoedaPosIn>);
const Registo<ArtigoBaseIn>& registo(tag<ArtigoBaseIn>);
const Registo<BaseIn>& registo(tag<BaseIn>);
const Registo<InicializarIn>& registo(tag<InicializarIn>);
const Registo<RestaurarIn>& registo(tag<RestaurarIn>);

}  // namespace mercalo::rpc::setup
