// The one error type of the system. Every failure is an Erro, thrown and
// caught once at the call boundary; its message is the sentence the user sees.
#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace mercalo {

class Erro : public std::exception {
 public:
  enum class Tipo { Msg, NaoAutenticado, SemPermissao, NaoEncontrado, Db, Migracao, Json };

  static Erro msg(std::string texto) { return Erro(Tipo::Msg, std::move(texto)); }
  static Erro nao_autenticado() { return Erro(Tipo::NaoAutenticado, {}); }
  static Erro sem_permissao() { return Erro(Tipo::SemPermissao, {}); }
  static Erro nao_encontrado() { return Erro(Tipo::NaoEncontrado, {}); }
  // The three wrapping kinds keep the underlying description as their cause.
  static Erro db(std::string causa) { return Erro(Tipo::Db, std::move(causa)); }
  // One whose sentence is told in the user's words (the cause kept for the logs).
  static Erro db(std::string causa, std::string frase) {
    Erro e(Tipo::Db, std::move(causa));
    e.mensagem_ = std::move(frase);
    return e;
  }
  static Erro migracao(std::string causa) { return Erro(Tipo::Migracao, std::move(causa)); }
  static Erro migracao(std::string causa, std::string frase) {
    Erro e(Tipo::Migracao, std::move(causa));
    e.mensagem_ = std::move(frase);
    return e;
  }
  static Erro json(std::string causa) { return Erro(Tipo::Json, std::move(causa)); }

  Tipo tipo() const noexcept { return tipo_; }
  // The display text: the sentence shown to the user or written to the log.
  const std::string& mensagem() const noexcept { return mensagem_; }
  // The wrapped error's own description (Db, Migracao, Json); empty otherwise.
  const std::string& causa() const noexcept { return causa_; }
  const char* what() const noexcept override { return mensagem_.c_str(); }

 private:
  Erro(Tipo tipo, std::string payload);
  Tipo tipo_;
  std::string causa_;
  std::string mensagem_;
};

// Builds a Msg: the most used constructor of the system.
inline Erro erro_msg(std::string_view texto) { return Erro::msg(std::string(texto)); }
inline const std::string& mensagem_do_erro(const Erro& e) { return e.mensagem(); }

}  // namespace mercalo
