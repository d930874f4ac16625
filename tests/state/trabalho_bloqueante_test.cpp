// The lanes of blocking work: a mail server that accepts and never answers
// holds only the mail lane, never local work nor another outside service.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "smtp/cliente.h"
#include "state/trabalho_bloqueante.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

TEST(TrabalhoBloqueante, ServidorDeEmailCaladoNaoPrendeOTrabalhoLocalNemOutroServico) {
  teste::ServidorCalado calado;
  TrabalhoBloqueante bloqueante(4, 4, 16);
  smtp::ParametrosSmtp p;
  p.servidor = "127.0.0.1";
  p.porta = calado.porta();
  p.seguranca = smtp::SegurancaEmail::Nenhuma;
  p.remetente = "loja@exemplo.ao";
  smtp::MensagemEmail m;
  m.para = {"cliente@exemplo.ao"};
  m.assunto = "Teste";
  smtp::TemposSmtp tempos;  // long enough never to end by itself during the test
  tempos.leitura = tempos.total = 10min;

  // Twice as many sends as the mail lane has threads: four wait for the
  // greeting, four wait for a thread.
  std::vector<std::thread> envios;
  for (int i = 0; i < 8; ++i)
    envios.emplace_back([&] {
      try {
        smtp::executar_envio_smtp(bloqueante, p, m, tempos);
      } catch (const Erro&) {
        // Ended by the release below.
      }
    });
  ASSERT_TRUE(calado.esperar_ligacoes(4));

  auto local = std::make_shared<std::promise<void>>();
  bloqueante.enviar([local] { local->set_value(); });
  EXPECT_EQ(local->get_future().wait_for(120s), std::future_status::ready) << "o trabalho local ficou na fila";

  auto outro = std::async(std::launch::async,
                          [&] { return bloqueante.correr_fora(ServicoExterno::Actualizacoes, [] { return 7; }); });
  ASSERT_EQ(outro.wait_for(120s), std::future_status::ready) << "outro serviço ficou atrás do email";
  EXPECT_EQ(outro.get(), 7);

  calado.soltar();
  for (auto& t : envios) t.join();
}

}  // namespace
}  // namespace mercalo
