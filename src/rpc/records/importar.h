// Argument records of the import of the earlier product's data.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::importar {

// importar.analisar (the whole params) and `conexao` of ExecutarIn: the SQL
// Server that holds the earlier product's data and its login.
struct ConexaoIn {
  std::string servidor;
  std::optional<std::string> instancia;
  std::optional<uint16_t> porta;
  std::string base;
  std::string utilizador;
  std::string senha;
};

// What to import; every field defaulted, so {} and [] import everything.
struct Opcoes {
  bool empresa = true;
  bool artigos = true;
  bool stock = true;
  bool clientes = true;
  bool fornecedores = true;
  bool utilizadores = true;
  bool documentos = true;
  bool rh = true;
  bool lotes = true;
  bool oficina = true;
  bool tesouraria = true;
  bool simular = false;
};

// importar.executar
struct ExecutarIn {
  ConexaoIn conexao;
  Opcoes opcoes;
};

// importar.analisarFicheiro
struct FicheiroIn {
  std::string caminho;
};

// importar.executarFicheiro
struct ExecutarFicheiroIn {
  std::string caminho;
  Opcoes opcoes;
};

const Registo<ConexaoIn>& registo(tag<ConexaoIn>);
const Registo<Opcoes>& registo(tag<Opcoes>);
const Registo<ExecutarIn>& registo(tag<ExecutarIn>);
const Registo<FicheiroIn>& registo(tag<FicheiroIn>);
const Registo<ExecutarFicheiroIn>& registo(tag<ExecutarFicheiroIn>);

}  // namespace mercalo::rpc::importar
