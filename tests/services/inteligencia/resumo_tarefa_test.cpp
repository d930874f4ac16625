// The automatic daily summary, cycle by cycle: the wait, the clocks and the
// network role are the test's own, so a day of 300-second cycles runs at
// once. The sends go through the real composition and SMTP client unless a
// test records them only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "apoio/loja_de_teste.h"
#include "apoio/smtp_de_teste.h"
#include "db/config.h"
#include "services/inteligencia/resumo.h"
#include "services/inteligencia/resumo_tarefa.h"

namespace mercalo {
namespace {

namespace cr = std::chrono;

// A local clock that moves only with the waits, and the send replaced by a
// record of when it was asked for (then `envio`, when set).
class MundoDeTeste : public servicos::MundoResumoEmail {
 public:
  // `inicio` is a local date-time "%Y-%m-%dT%H:%M:%S".
  explicit MundoDeTeste(const std::string& inicio) {
    // All fields start at zero, since sscanf leaves those it does not reach unchanged.
    int a = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(inicio.c_str(), "%d-%d-%dT%d:%d:%d", &a, &m, &d, &h, &mi, &s);
    // The local date and time are kept as if they were UTC. No time zone is applied on the way in
    // or out, so the result does not depend on the machine running the test.
    local_ = cr::sys_days{cr::year{a} / cr::month(unsigned(m)) / cr::day(unsigned(d))} + cr::hours{h} +
             cr::minutes{mi} + cr::seconds{s};
  }

  // Drives the whole simulation: each wait uses up one cycle and moves both clocks by the full
  // period without sleeping. Time moves before the schedule looks at it, so a start at 10:00 is
  // first examined at 10:05. Returning false is what lets the schedule's loop end.
  bool esperar(cr::seconds periodo) override {
    if (ciclos_ <= 0) return false;
    --ciclos_;
    local_ += periodo;
    // Kept apart from the local clock because the schedule asks for each through its own method;
    // both advance by the same amount.
    monotono_ms_ += cr::duration_cast<cr::milliseconds>(periodo).count();
    return true;
  }
  int64_t instante_ms() override { return monotono_ms_; }
  // Writes the clock in the same layout the constructor reads, which lets the tests compare send
  // times as plain strings.
  std::string agora_local() override {
    // Rounds down to midnight, so the remainder is the time of day.
    const auto dia = cr::floor<cr::days>(local_);
    const cr::year_month_day ymd{dia};
    const cr::hh_mm_ss<cr::seconds> hms{local_ - dia};
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    return b;
  }
  bool posto_cliente() override { return cliente; }
  // Records the attempt before making it. If `envio` throws, the time is already in `envios` and
  // the exception goes on to the schedule, so failed sends are listed too.
  void enviar(const std::vector<std::string>& para) override {
    envios.push_back(agora_local());
    destinatarios = para;
    // Without `envio` the send counts as a success that took no time.
    if (envio) envio(para);
  }

  // Lets `agenda` run `n` cycles.
  void correr(servicos::AgendaResumoEmail& agenda, int n) {
    // Must be set before the schedule starts: with no cycles left the first wait would return
    // false at once.
    ciclos_ = n;
    agenda.correr();
  }

  // Read through posto_cliente(), so a test sets it before correr.
  bool cliente = false;
  std::function<void(const std::vector<std::string>&)> envio;
  std::vector<std::string> envios;  // the local time of each send asked for
  // Overwritten by each send, so it holds the recipients of the last one.
  std::vector<std::string> destinatarios;

 private:
  cr::sys_seconds local_;
  int64_t monotono_ms_ = 1000;
  // Cycles left to run; correr sets it and esperar counts it down.
  int ciclos_ = 0;
};

// 3600 seconds over cycles of 300 seconds.
constexpr int kCiclosPorHora = 12;

class TarefaResumoTeste : public testing::Test {
 protected:
  // Writes the stored text directly, past the checks of inteligencia.resumoGuardar, so a test can
  // start from settings that method would refuse, such as a bad address.
  void guardar(const std::string& valor) { db::gravar_config(loja.pool(), servicos::kChaveResumoEmail, valor); }
  std::string guardado() { return db::ler_config(loja.pool(), servicos::kChaveResumoEmail).value_or(""); }
  // The mail settings pointing at a local server, and the sends of `mundo`
  // made for real.
  void enviar_por(uint16_t porta, MundoDeTeste& mundo) {
    // The administrator has to be logged in before the mail settings are saved through the method
    // table.
    loja.entrar_como_admin();
    loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                        {"porta", porta},
                                        {"seguranca", "NENHUMA"},
                                        {"remetente", "loja@exemplo.ao"}});
    // Captures the fixture, which outlives the `mundo` local to the test. Errors from the real
    // send pass through `enviar` to the schedule.
    mundo.envio = [this](const std::vector<std::string>& para) { servicos::enviar_resumo(loja.estado(), para); };
  }

  teste::LojaDeTeste loja;
};

// A send is due once the local hour has reached `hora` and `enviado` is not today. Starting late
// therefore sends at the first cycle instead of waiting for the next day, and the stored date
// prevents a second send.
TEST_F(TarefaResumoTeste, UmaVezPorDiaAPartirDaHora) {
  struct Caso {
    std::string nome;
    std::string inicio;
    uint32_t hora;
    // A JSON literal, pasted as it stands into the stored text: either null or a date with its own
    // quotes.
    std::string enviado;
    int horas;
    std::vector<std::string> envios;
  };
  // The first row runs 26 hours, from 07:00 to 09:00 the next day, and so passes 08:00 twice. The
  // last starts at 23:00 with that day already sent, and midnight makes a new day due at once.
  const Caso casos[] = {
      {"arranque às 07:00", "2025-12-12T07:00:00", 8, "null", 26, {"2025-12-12T08:00:00", "2025-12-13T08:00:00"}},
      {"arranque às 10:00", "2025-12-12T10:00:00", 8, "null", 2, {"2025-12-12T10:05:00"}},
      {"arranque às 10:00, já enviado hoje", "2025-12-12T10:00:00", 8, "\"2025-12-12\"", 2, {}},
      {"hora 0", "2025-12-12T23:00:00", 0, "\"2025-12-12\"", 3, {"2025-12-13T00:00:00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    guardar(R"({"ativo":true,"para":"a@b.ao","hora":)" + std::to_string(c.hora) + R"(,"enviado":)" + c.enviado +
            "}");
    MundoDeTeste mundo(c.inicio);
    servicos::AgendaResumoEmail agenda(loja.pool(), mundo);
    mundo.correr(agenda, c.horas * kCiclosPorHora);
    EXPECT_EQ(mundo.envios, c.envios);
    // A row without sends has no recipients to compare.
    if (!c.envios.empty()) {
      EXPECT_EQ(mundo.destinatarios, std::vector<std::string>{"a@b.ao"});
      // The first ten characters of the last send time are its date: "2025-12-13T08:00:00" must
      // have left "2025-12-13" in the settings.
      EXPECT_EQ(ler_json(guardado())["enviado"], c.envios.back().substr(0, 10));
    }
  }
}

// None of these is an error: the schedule sends nothing, prints nothing and leaves the settings as
// they were. Hour 0 makes a send due from the first cycle on, so only the condition under test can
// hold it back.
TEST_F(TarefaResumoTeste, DesligadoSemDestinatariosOuNumPostoClienteNaoEnvia) {
  struct Caso {
    std::string nome;
    std::string valor;
    bool cliente;
  };
  const Caso casos[] = {
      {"desligado", R"({"ativo":false,"para":"a@b.ao","hora":0,"enviado":null})", false},
      {"sem destinatários", R"({"ativo":true,"para":"","hora":0,"enviado":null})", false},
      {"posto cliente", R"({"ativo":true,"para":"a@b.ao","hora":0,"enviado":null})", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    guardar(c.valor);
    MundoDeTeste mundo("2025-12-12T07:00:00");
    mundo.cliente = c.cliente;
    servicos::AgendaResumoEmail agenda(loja.pool(), mundo);
    testing::internal::CaptureStderr();
    // Thirty hours from 07:00 cross midnight, so a second day becomes due as well.
    mundo.correr(agenda, 30 * kCiclosPorHora);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(mundo.envios.empty());
    // Compares the raw text, so even rewriting the same settings in another form would fail.
    EXPECT_EQ(guardado(), c.valor);
  }
}

TEST_F(TarefaResumoTeste, FalhaDoServidorDeEmailEsperaUmaHora) {
  // Turns the client away in its greeting, before any message is handed over.
  teste::SmtpGuionado servidor({"421 ocupado\r\n"});
  // Three minutes before the hour, so that the first cycle past 08:00 falls at 08:02 and the retry
  // can be told from one tied to the full hour.
  MundoDeTeste mundo("2025-12-12T07:57:00");
  enviar_por(servidor.porta(), mundo);
  guardar(R"({"ativo":true,"para":"a@b.ao","hora":8,"enviado":null})");
  servicos::AgendaResumoEmail agenda(loja.pool(), mundo);
  testing::internal::CaptureStderr();
  mundo.correr(agenda, 13);  // up to 09:02, one hour after the failure
  const std::string erros = testing::internal::GetCapturedStderr();
  // The cycles from 08:07 to 08:57 are skipped. The wait counts from the failure, and exactly one
  // hour is enough.
  EXPECT_EQ(mundo.envios, (std::vector<std::string>{"2025-12-12T08:02:00", "2025-12-12T09:02:00"}));
  // Stops the test here, as the checks below mean little without the expected message.
  ASSERT_TRUE(erros.starts_with("Resumo diário por email: ")) << erros;
  EXPECT_NE(erros.find("421"), std::string::npos) << erros;
  // One line for each failed attempt, and none for the cycles skipped in between.
  EXPECT_EQ(std::count(erros.begin(), erros.end(), '\n'), 2) << erros;
  // A failed send must not mark the day as done, or the retry would never come.
  EXPECT_EQ(ler_json(guardado())["enviado"], nullptr);
}

TEST_F(TarefaResumoTeste, EnderecoInvalidoEsperaUmaHora) {
  // The space separates two addresses: the first is good, "mau" is not. One bad address stops the
  // whole send.
  guardar(R"({"ativo":true,"para":"a@b.ao mau","hora":0,"enviado":null})");
  MundoDeTeste mundo("2025-12-12T07:00:00");
  servicos::AgendaResumoEmail agenda(loja.pool(), mundo);
  testing::internal::CaptureStderr();
  mundo.correr(agenda, 2 * kCiclosPorHora);  // 07:05 and 08:05 fail; 09:05 is not reached
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Resumo diário por email: Endereço de email inválido: mau\n"
            "Resumo diário por email: Endereço de email inválido: mau\n");
  // The address is refused before `enviar` is called, so nothing is recorded, yet the hour's pause
  // applies as it does after a server failure.
  EXPECT_TRUE(mundo.envios.empty());
}

// The store of `enviado` after a send keeps what inteligencia.resumoGuardar
// stored while the server held the message.
TEST_F(TarefaResumoTeste, GuardarDuranteOEnvioNaoSePerde) {
  bool guardou = false;
  // One reply for each step of a full delivery: greeting, EHLO, sender, recipient, DATA, the
  // message itself and QUIT.
  teste::SmtpGuionado servidor(
      {"220 pronto\r\n", "250 srv\r\n", "250 ok\r\n", "250 ok\r\n", "354 siga\r\n", "250 aceite\r\n", "221 adeus\r\n"},
      [&] {
        // Changes the recipient and the hour while the schedule is still busy with the old
        // settings.
        loja.chamar("inteligencia.resumoGuardar", {{"ativo", true}, {"para", "c@d.ao"}, {"hora", 9}});
        guardou = true;
      });
  MundoDeTeste mundo("2025-12-12T08:00:00");
  enviar_por(servidor.porta(), mundo);
  guardar(R"({"ativo":true,"para":"a@b.ao","hora":8,"enviado":null})");
  servicos::AgendaResumoEmail agenda(loja.pool(), mundo);
  mundo.correr(agenda, 1);
  // Without this the final comparison could not be trusted to have met a change made during the
  // send.
  EXPECT_TRUE(guardou);
  EXPECT_EQ(mundo.envios, std::vector<std::string>{"2025-12-12T08:05:00"});
  EXPECT_EQ(guardado(), R"({"ativo":true,"para":"c@d.ao","hora":9,"enviado":"2025-12-12"})");
}

}  // namespace
}  // namespace mercalo
