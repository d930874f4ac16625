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
// are barred until 300 seconds have passed since that last failure. Attempts
// are taken through `ReservaPin`.
class TentativasPin {
 public:
  void esquecer_tudo();

 private:
  friend class ReservaPin;
  struct Entrada {
    uint32_t falhas = 0;
    uint32_t em_curso = 0;  // attempts taken whose PIN is being tried
    int64_t ultima_ms = 0;
  };
  bool reservar(int64_t posto);
  enum class Fim { Falhou, Acertou, Devolvida };
  void terminar(int64_t posto, Fim fim);
  std::mutex m_;
  std::map<int64_t, Entrada> postos_;
};

// One attempt with a PIN at a workstation, taken before the PIN is tried.
// While the PIN is tried the attempt already counts against the limit, so a
// burst of attempts at one moment tries no more PINs than the limit allows.
// It ends as a failure (`falhou`), as a success that clears the
// workstation's count (`acertou`), or otherwise (a right PIN whose owner may
// not go on, an error) it is given back, uncounted, when it leaves scope.
class ReservaPin {
 public:
  ReservaPin(TentativasPin& tentativas, int64_t posto);
  ~ReservaPin();
  ReservaPin(const ReservaPin&) = delete;
  ReservaPin& operator=(const ReservaPin&) = delete;
  // False when the workstation is barred: nothing was taken, and the PIN
  // must not be tried.
  bool concedida() const { return aberta_; }
  void falhou();
  void acertou();

 private:
  TentativasPin& tentativas_;
  int64_t posto_;
  bool aberta_;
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
// nobody's; a Msg when its owner may not authorise it. Every caller (the
// supervisor's authorisation asked by the front-end, document issuing)
// shares one count of wrong PINs per workstation: the attempt is reserved
// before the PIN is tried, and a barred workstation is refused with
// "Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos.".
std::optional<Autorizacao> autorizar_por_pin(const EstadoApp& estado, const std::string& pin,
                                             const std::vector<std::string>& permissoes, double desconto);

}  // namespace mercalo::acesso
