// The long lists of the screens through executar_rpc, each on N rows (5 000
// unless another count is given as the first argument): documents (every row,
// limite -1), entities, employees, the payroll simulation and the treasury
// movements. The database is seeded with one statement per table. Prints the
// median of each call, alone and with its answer written as text (what the
// server does before the first byte leaves), its rows and the answer's size;
// then the same calls through the real browser door on 127.0.0.1, with the
// time to the answer's first and last byte.
#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "apoio/mediana.h"
#include "core/json.h"
#include "core/relogio.h"
#include "lib/porta_janela.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

int kLinhasListas = 5'000;

void preparar_listas(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  const std::vector<mercalo::db::Parametro> n = {int64_t(kLinhasListas)};
  const std::string seq = "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?) ";
  tx.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  tx.executar(seq + "INSERT INTO entidades (tipo, nome, nif, telefone) "
                    "SELECT CASE i % 3 WHEN 0 THEN 'F' ELSE 'C' END, 'Entidade ' || i, printf('5%08d', i), '923' || i "
                    "FROM s",
              n);
  tx.executar(seq + "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, "
                    "entidade_id, entidade_nome, entidade_nif, utilizador_id, total_liquido, total_iva, total, "
                    "valor_pendente) "
                    "SELECT 'FT', '2026', i, 'FT 2026/' || i, date('2026-01-01', '+' || (i % 300) || ' days'), "
                    "date('2026-01-01', '+' || (i % 300) || ' days') || 'T10:00:00', 2 + i % 1000, 'Entidade ' || i, "
                    "'999999999', 1, 1000000, 140000, 1140000, CASE i % 3 WHEN 0 THEN 0 ELSE 1140000 END FROM s",
              n);
  tx.executar(seq + "INSERT INTO funcionarios (numero, nome, nif, departamento_id, funcao_id, categoria_id, provincia, "
                    "banco, iban, salario_base, sub_alimentacao, sub_transporte) "
                    "SELECT i, 'Funcionário ' || i, '5000' || i, 2, 2, 3, 'Luanda', 'BAI', 'AO06', 15000000 + 10000 * i, "
                    "3500000, 2500000 FROM s",
              n);
  tx.executar(seq + "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor) "
                    "SELECT i, 2026, 3, '006', 6, 0 FROM s",
              n);
  tx.executar(seq + "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, "
                    "utilizador_id) SELECT date('2026-01-01', '+' || (i % 300) || ' days'), "
                    "date('2026-01-01', '+' || (i % 300) || ' days') || 'T09:00:00', 1, "
                    "CASE i % 2 WHEN 0 THEN 'ENTRADA' ELSE 'SAIDA' END, 1000 + i, 'Movimento ' || i, 1 FROM s",
              n);
  tx.commit();
}

struct TemposHttp {
  double primeiro_byte = 0, ultimo_byte = 0;
  size_t bytes = 0;
};

// One call through the browser door on a connection of its own: the time to
// the answer's first byte and to its last.
TemposHttp chamar_pela_porta(uint16_t porta, const std::string& token, const std::string& corpo) {
  using relogio_bench = std::chrono::steady_clock;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), porta});
  const std::string pedido = "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                             "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
  const auto t0 = relogio_bench::now();
  asio::write(s, asio::buffer(pedido));
  TemposHttp t;
  std::array<char, 65536> bloco;
  asio::error_code ec;
  for (;;) {
    const size_t n = s.read_some(asio::buffer(bloco), ec);
    if (n > 0 && t.bytes == 0)
      t.primeiro_byte = std::chrono::duration<double, std::milli>(relogio_bench::now() - t0).count();
    t.bytes += n;
    if (ec) break;
  }
  t.ultimo_byte = std::chrono::duration<double, std::milli>(relogio_bench::now() - t0).count();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kLinhasListas = std::max(1, std::atoi(argv[1]));
  mercalo::relogio::fixar_local("2026-12-15T10:00:00");
  mercalo::bench::LojaDeBench loja(preparar_listas);
  struct Chamada {
    const char* metodo;
    Json params;
    const char* lista;  // the key holding the rows; none when the answer is the array
  };
  const Chamada chamadas[] = {
      {"documentos.listar", {{"limite", -1}}, nullptr},
      {"entidades.listar", Json::object(), nullptr},
      {"rh.funcionarios", Json::object(), nullptr},
      {"rh.simular", {{"ano", 2026}, {"mes", 3}}, nullptr},
      {"tesouraria.fluxo", {{"de", "2026-01-01"}, {"ate", "2026-12-31"}}, "movimentos"},
  };
  std::printf("%d linhas por tabela\n", kLinhasListas);
  for (const Chamada& c : chamadas) {
    // The call as the doors make it: a long list comes as the text of its rows.
    mercalo::RespostaJson r = nullptr;
    std::string texto;
    const double ms = mercalo::bench::mediana_ms(
        [&] { r = mercalo::rpc::executar_rpc_resposta(loja.estado(), c.metodo, c.params); }, 7);
    const double ms_texto = mercalo::bench::mediana_ms(
        [&] { texto = mercalo::rpc::executar_rpc_resposta(loja.estado(), c.metodo, c.params).texto(); }, 7);
    const Json valor = mercalo::ler_json(texto);
    const size_t linhas = c.lista ? valor[c.lista].size() : valor.size();
    std::printf("%-20s mediana %8.1f ms (com o texto da resposta %8.1f ms)  %6zu linhas  %9zu bytes\n", c.metodo, ms,
                ms_texto, linhas, texto.size());
  }
  // The same calls through the real server core and door on 127.0.0.1.
  const std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-listas-XXXXXX").string();
  std::string pasta = modelo;
  loja.estado().pasta_dados = mkdtemp(pasta.data());
  {
    mercalo::PortaJanela porta(mercalo::Estado(std::shared_ptr<mercalo::EstadoApp>(), &loja.estado()), 0);
    for (const Chamada& c : chamadas) {
      const std::string corpo = mercalo::json_compacto(Json{{"method", c.metodo}, {"params", c.params}});
      std::vector<TemposHttp> tempos;
      for (int i = 0; i < 7; ++i) tempos.push_back(chamar_pela_porta(porta.porta(), porta.token(), corpo));
      std::sort(tempos.begin(), tempos.end(),
                [](const TemposHttp& a, const TemposHttp& b) { return a.ultimo_byte < b.ultimo_byte; });
      const TemposHttp& m = tempos[tempos.size() / 2];
      std::printf("%-20s pela porta: primeiro byte %8.1f ms, último %8.1f ms, %9zu bytes\n", c.metodo,
                  m.primeiro_byte, m.ultimo_byte, m.bytes);
    }
  }
  std::filesystem::remove_all(loja.estado().pasta_dados);
  return 0;
}
