// PINs: the per-workstation limit on wrong PINs, finding whose PIN was typed,
// and the authorisation of one operation by a supervisor's PIN.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// Wrong PINs per workstation, in memory for the life of the process: from the
// fifth failure within 300 seconds of the last one, the workstation's tries
// are barred until 300 seconds have passed since that last failure.
class TentativasPin {
 public:
  bool barrado(int64_t posto) const;
  void falhou(int64_t posto);
  void limpar(int64_t posto);
  void esquecer_tudo();

 private:
  struct Entrada {
    uint32_t falhas = 0;
    int64_t ultima_ms = 0;
  };
  mutable std::mutex m_;
  std::map<int64_t, Entrada> postos_;
};

// Failed PIN sign-ins, and failed PIN authorisations, each kept apart.
TentativasPin& tentativas_pin_posto();
TentativasPin& tentativas_autorizacao_posto();

// The first active user with a PIN whose PIN verifies (the whole row); none
// for a blank PIN or when no PIN matches.
std::optional<Json> utilizador_do_pin(const EstadoApp& estado, const std::string& pin);

struct Autorizacao {
  int64_t id;
  std::string nome;
  double limite_desconto;
};

// Authorises an operation by the PIN of a user who holds every permission of
// the list and whose discount limit covers `desconto`. None when the PIN is
// nobody's; a Msg when its owner may not authorise it. Wrong PINs count per
// workstation, and a barred workstation is refused before the PIN is tried.
std::optional<Autorizacao> autorizar_por_pin(const EstadoApp& estado, const std::string& pin,
                                             const std::vector<std::string>& permissoes, double desconto);

}  // namespace mercalo::acesso
