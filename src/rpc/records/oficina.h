// Argument records of the workshop: vehicles and service orders.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::oficina {

// oficina.ordens, oficina.viaturas
struct FiltroIn {
  std::optional<std::string> q;
  std::optional<int64_t> entidade_id;
  std::optional<std::string> estado;
};

// oficina.viaturaGuardar: a vehicle being created or edited.
struct ViaturaIn {
  std::optional<int64_t> id;
  std::optional<int64_t> entidade_id;
  std::optional<std::string> matricula;
  std::string marca;
  std::optional<std::string> modelo;
  std::optional<std::string> cor;
  std::optional<int64_t> ano;
  std::optional<std::string> chassi;
  std::optional<std::string> motor;
  std::optional<std::string> combustivel;
  std::optional<std::string> categoria;
  std::optional<int64_t> km;
  std::optional<std::string> observacoes;
  std::optional<bool> ativo;
};

// oficina.ordem
struct IdIn {
  int64_t id = 0;
};

// One line of a service order.
struct LinhaIn {
  std::optional<int64_t> artigo_id;
  std::string descricao;
  std::optional<double> quantidade;
  std::optional<std::string> mecanico;
};

// oficina.ordemGuardar: a service order being created or edited, with its lines.
struct OrdemIn {
  std::optional<int64_t> id;
  int64_t viatura_id = 0;
  std::optional<int64_t> entidade_id;
  std::optional<int64_t> km_entrada;
  std::optional<int64_t> km_saida;
  std::optional<std::string> referencia;
  std::optional<std::string> avaria;
  std::optional<std::string> diagnostico;
  std::optional<std::string> tecnico;
  std::optional<std::string> estado;
  std::optional<std::string> observacoes;
  std::vector<LinhaIn> linhas;
};

// oficina.ordemEstado
struct EstadoIn {
  int64_t id = 0;
  std::string estado;
};

// oficina.associar: links a service order to the document that bills it.
struct AssociarIn {
  int64_t ordem_id = 0;
  int64_t documento_id = 0;
};

const Registo<FiltroIn>& registo(tag<FiltroIn>);
const Registo<ViaturaIn>& registo(tag<ViaturaIn>);
const Registo<IdIn>& registo(tag<IdIn>);
const Registo<LinhaIn>& registo(tag<LinhaIn>);
const Registo<OrdemIn>& registo(tag<OrdemIn>);
const Registo<EstadoIn>& registo(tag<EstadoIn>);
const Registo<AssociarIn>& registo(tag<AssociarIn>);

}  // namespace mercalo::rpc::oficina
