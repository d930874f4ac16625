// Mixed load on the browser door: 2 clients issue invoice-receipts of 3 lines
// while 8 clients list 1,000 documents and 1 runs the sales report over a
// year, each client on one keep-alive connection, on a shop of 150,000
// documents. Issuing is first measured alone, then inside the mix; prints the
// rates, the percentiles and the share of its rate issuing keeps.
// Targets: issuing keeps at least 70 % of its rate alone, with p99 under 25 ms.
// Also prints the machine's load, without which the share means little on a
// machine that others share.
#include "apoio/carga.h"
#include "apoio/loja_de_bench.h"
#include "apoio/vendas_de_bench.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/erro.h"
#include "lib/porta_janela.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"

namespace {

using namespace mercalo;
using bench::Medida;

constexpr auto kAquecimento = std::chrono::milliseconds(500);
constexpr auto kMedicao = std::chrono::seconds(5);

std::string pedido_rpc(const std::string& token, const std::string& corpo) {
  return "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

// A call succeeds when the door answers 200 with a result and no error.
bool certa(std::string_view cabeca, std::string_view corpo) {
  return cabeca.starts_with("HTTP/1.1 200 ") && corpo.find("\"erro\"") == std::string_view::npos;
}

Medida medir(uint16_t porta, const std::string& pedido, int clientes) {
  return bench::medir_carga(
      clientes,
      [&](asio::io_context& io, int, const std::atomic<bool>& medir_ja, const std::atomic<bool>& parar) {
        return std::make_shared<bench::ClienteDeCarga>(io, porta, [&pedido] { return pedido; }, certa, medir_ja,
                                                       parar);
      },
      kAquecimento, kMedicao);
}

// The machine's load averages over 1, 5 and 15 minutes: on a shared machine
// the share issuing keeps depends on them.
std::string carga_da_maquina() {
  std::ifstream f("/proc/loadavg");
  std::string um, cinco, quinze;
  f >> um >> cinco >> quinze;
  return um + " " + cinco + " " + quinze;
}

void imprimir(const char* nome, int clientes, const Medida& m) {
  std::printf("%-34s N=%-2d %8.1f chamadas/s  p50 %7.2f ms  p99 %7.2f ms  falhas %zu\n", nome, clientes,
              m.chamadas_por_segundo, m.p50_ms, m.p99_ms, m.falhas);
  std::fflush(stdout);
}

}  // namespace

int main() {
  segredos::instalar_chave_mestra(segredos::chave_aleatoria());
  std::fprintf(stderr, "A criar 150 000 documentos...\n");
  bench::LojaDeBench loja([](const db::Pool& pool) {
    bench::criar_vendas(pool, 2000, 5000);
    auto c = pool.obter();
    c.executar("INSERT OR REPLACE INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
    c.executar("UPDATE stock SET quantidade = 1000000 WHERE armazem_id = 1 AND artigo_id <= 3");
  });
  const std::string emitir =
      R"({"method":"documentos.emitir","params":{"tipo":"FR","linhas":[{"artigo_id":1,"quantidade":1},)"
      R"({"artigo_id":2,"quantidade":2},{"artigo_id":3,"quantidade":1}],"pagamentos":[{"modo":"NU","valor":100000}]}})";
  try {
    rpc::executar_rpc(loja.estado(), "documentos.emitir", ler_json(emitir)["params"]);  // makes the signing key ready
  } catch (const Erro& e) {
    std::fprintf(stderr, "Falhou a primeira emissão: %s\n", e.mensagem().c_str());
    return 1;
  }
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-mista-XXXXXX").string();
  std::filesystem::path pasta = mkdtemp(modelo.data());
  loja.estado().pasta_dados = pasta;
  {
    PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0);
    const std::string pedido_emitir = pedido_rpc(porta.token(), emitir);
    const std::string pedido_listar =
        pedido_rpc(porta.token(), R"({"method":"documentos.listar","params":{"limite":1000}})");
    const std::string pedido_relatorio = pedido_rpc(
        porta.token(),
        R"({"method":"relatorios.vendas","params":{"de":"2025-12-15","ate":"2026-12-14","agrupar":"artigo"}})");
    std::printf("Porta da janela em 127.0.0.1:%u, %u processadores, carga da máquina %s\n", porta.porta(),
                std::thread::hardware_concurrency(), carga_da_maquina().c_str());

    Medida so = medir(porta.porta(), pedido_emitir, 2);
    imprimir("emitir FR (sozinho)", 2, so);

    auto listar = std::async(std::launch::async, [&] { return medir(porta.porta(), pedido_listar, 8); });
    auto relatorio = std::async(std::launch::async, [&] { return medir(porta.porta(), pedido_relatorio, 1); });
    Medida misto = medir(porta.porta(), pedido_emitir, 2);
    imprimir("emitir FR (na mistura)", 2, misto);
    imprimir("documentos.listar (1000 linhas)", 8, listar.get());
    imprimir("relatorios.vendas (um ano)", 1, relatorio.get());
    std::printf("emitir na mistura: %.0f %% do ritmo sozinho (objectivo >= 70 %%), p99 %.2f ms (objectivo < 25 ms); "
                "carga da máquina no fim %s\n",
                so.chamadas_por_segundo > 0 ? 100 * misto.chamadas_por_segundo / so.chamadas_por_segundo : 0,
                misto.p99_ms, carga_da_maquina().c_str());
  }
  std::filesystem::remove_all(pasta);
  return 0;
}
