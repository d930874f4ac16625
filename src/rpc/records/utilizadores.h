// Argument records of users, access profiles, the security policy and the access log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::utilizadores {

// utilizadores.guardar
struct UtilizadorIn {
  // Empty when the caller sent no id; the integer ids that are always needed use a plain int64_t
  // instead.
  std::optional<int64_t> id;
  std::string nome;
  std::string login;
  std::string perfil;
  std::optional<bool> ativo;
  std::optional<std::string> senha;
  std::optional<std::string> pin;
  // An absent list and an empty list are different values here: the first says nothing about
  // permissions, the second names none.
  std::optional<std::vector<std::string>> permissoes;
  // A fractional number, unlike the integer amounts and ids of the other records.
  std::optional<double> limite_desconto;
  std::optional<bool> mudar_senha;
  std::optional<int64_t> armazem_id;
};

// utilizadores.desbloquear, utilizadores.redefinirSenha
struct IdUtilizadorIn {
  int64_t id = 0;
  // Optional because one record serves both methods named above; test it before use.
  std::optional<std::string> senha;
};

// utilizadores.doisPassosRepor: an administrator clears another user's two-step verification.
struct ReporIn {
  int64_t id = 0;
};

const Registo<UtilizadorIn>& registo(tag<UtilizadorIn>);
const Registo<IdUtilizadorIn>& registo(tag<IdUtilizadorIn>);
const Registo<ReporIn>& registo(tag<ReporIn>);

}  // namespace mercalo::rpc::utilizadores

namespace mercalo::rpc::perfis {

// perfis.guardar
struct PerfilIn {
  std::optional<std::string> codigo;
  std::string descricao;
  int64_t nivel = 0;
  std::optional<std::vector<std::string>> permissoes;
};

// perfis.eliminar
struct CodigoIn {
  std::string codigo;
};

const Registo<PerfilIn>& registo(tag<PerfilIn>);
const Registo<CodigoIn>& registo(tag<CodigoIn>);

}  // namespace mercalo::rpc::perfis

namespace mercalo::rpc::seguranca {

// seguranca.guardar
struct PoliticaIn {
  int64_t senha_min = 0;
  int64_t tentativas = 0;
  int64_t bloqueio_min = 0;
  int64_t inatividade_min = 0;
  // Read by auth_login_pin, which refuses sign-in by PIN while the stored policy has this off.
  bool login_pin = false;
  bool dois_passos_internet = false;
};

const Registo<PoliticaIn>& registo(tag<PoliticaIn>);

}  // namespace mercalo::rpc::seguranca

namespace mercalo::rpc::acessos {

// acessos.listar
struct RegistoIn {
  // Both ends are compared as text with the first ten characters of the stored date and time, and
  // both are included, so they have to use that same date form.
  std::string de;
  std::string ate;
  std::optional<int64_t> utilizador_id;
  // An empty text counts as no filter, the same as an absent one.
  std::optional<std::string> evento;
};

const Registo<RegistoIn>& registo(tag<RegistoIn>);

}  // namespace mercalo::rpc::acessos
