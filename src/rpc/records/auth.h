// Argument records of sign-in, sessions, the user's own account and two-step verification.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::auth {

// auth.login
struct LoginIn {
  std::string login;
  std::string senha;
  std::optional<std::string> codigo;
  bool trocar = false;
  std::optional<std::string> humano;
};

// auth.loginPin
struct PinIn {
  std::string pin;
  bool trocar = false;
};

// auth.desbloquear: resumes a locked session with the password or the PIN.
struct RetomarIn {
  std::optional<std::string> senha;
  std::optional<std::string> pin;
};

// auth.alterarSenha
struct SenhaIn {
  std::string atual;
  std::string nova;
};

// auth.recuperarVerificar
struct RecuperarVerificarIn {
  std::string login;
  std::string codigo;
};

// auth.recuperarConcluir
struct RecuperarConcluirIn {
  std::string token;
  std::string nova;
};

// auth.guardarPerfil
struct MeuPerfilIn {
  std::string nome;
  std::string email;
  std::string telefone;
  std::optional<std::string> foto;
};

// auth.autorizar
struct AutorizarIn {
  std::string pin;
  std::string permissao;
  double desconto = 0;
};

// auth.sessoes: `todos` lists every user's sessions (administrators).
struct SessoesIn {
  std::optional<bool> todos;
};

// auth.terminarSessao
struct TerminarSessaoIn {
  std::string id;
};

// auth.doisPassosLigar
struct LigarIn {
  std::string segredo;
  std::string codigo;
  std::string senha;
};

// auth.doisPassosDesligar
struct DesligarIn {
  std::string senha;
  std::string codigo;
};

const Registo<LoginIn>& registo(tag<LoginIn>);
const Registo<PinIn>& registo(tag<PinIn>);
const Registo<RetomarIn>& registo(tag<RetomarIn>);
const Registo<SenhaIn>& registo(tag<SenhaIn>);
const Registo<RecuperarVerificarIn>& registo(tag<RecuperarVerificarIn>);
const Registo<RecuperarConcluirIn>& registo(tag<RecuperarConcluirIn>);
const Registo<MeuPerfilIn>& registo(tag<MeuPerfilIn>);
const Registo<AutorizarIn>& registo(tag<AutorizarIn>);
const Registo<SessoesIn>& registo(tag<SessoesIn>);
const Registo<TerminarSessaoIn>& registo(tag<TerminarSessaoIn>);
const Registo<LigarIn>& registo(tag<LigarIn>);
const Registo<DesligarIn>& registo(tag<DesligarIn>);

}  // namespace mercalo::rpc::auth
