// The server's memory around one large answer: the stock list of a catalogue
// of 100,000 articles (`--artigos=N` makes another count), every one with
// stock, asked through the real browser door on one connection kept open, as
// a browser keeps it. Prints the time to the answer's first and last byte,
// its size, and the resident memory (anonymous and mapped files apart) at
// rest before the call, at its peak, right after the last byte, and at rest
// after it; three calls in a row, to show the rest does not grow.
// Target: at rest after the answer, the anonymous memory and the mapped files
// each within a few MiB of their level before it.
#include "apoio/escrita_em_massa.h"
#include "apoio/loja_de_bench.h"

#include <malloc.h>

#include <asio.hpp>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lib/porta_janela.h"

namespace {

using namespace mercalo;
using Relogio = std::chrono::steady_clock;

int artigos = 100'000;

void criar_catalogo(const db::Pool& pool) {
  auto tx = db::iniciar_transacao(pool);
  const auto esquema = bench::largar_esquema(tx, "'artigos', 'stock'");
  tx.executar_script(bench::com_numeros(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @artigos)
    INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, custo_medio, qtd_minima)
      SELECT i, 'R' || i, '560' || printf('%010d', i), 'Artigo de armazém ' || (i % 997) || ' emb. ' || i, 1,
             10000 + i, 5000, 5 FROM n;
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, id % 50 FROM artigos;
  )", {{"@artigos", artigos}}));
  bench::refazer_esquema(tx, esquema);
  tx.commit();
}

// The process's resident memory in KiB, from /proc/self/status.
struct Residente {
  long anonima = 0, ficheiros = 0, pico = 0;
};

Residente residente() {
  Residente r;
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha)) {
    const auto valor = [&] { return std::atol(linha.c_str() + linha.find(':') + 1); };
    if (linha.starts_with("RssAnon:")) r.anonima = valor();
    if (linha.starts_with("RssFile:")) r.ficheiros = valor();
    if (linha.starts_with("VmHWM:")) r.pico = valor();
  }
  return r;
}

// Starts the peak (VmHWM) again from the present size.
void recomecar_pico() { std::ofstream("/proc/self/clear_refs") << "5"; }

// At rest: the size once it has not moved for a second (at most ten).
Residente em_repouso() {
  Residente antes = residente();
  for (int i = 0, iguais = 0; i < 100 && iguais < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Residente agora = residente();
    iguais = agora.anonima == antes.anonima && agora.ficheiros == antes.ficheiros ? iguais + 1 : 0;
    antes = agora;
  }
  return antes;
}

double mib(long kib) { return double(kib) / 1024; }

void imprimir(const char* quando, const Residente& r) {
  std::printf("  %-22s anónima %7.1f MiB  ficheiros %7.1f MiB\n", quando, mib(r.anonima), mib(r.ficheiros));
}

struct Resposta {
  double primeiro_byte = 0, ultimo_byte = 0;
  size_t bytes = 0;
};

// One call on the connection: reads the head, then exactly the body it
// announces, keeping only the count (the client holds no copy of it).
Resposta chamar(asio::ip::tcp::socket& s, const std::string& pedido) {
  const auto t0 = Relogio::now();
  asio::write(s, asio::buffer(pedido));
  Resposta r;
  std::string cabeca;
  std::array<char, 65536> bloco;
  size_t corpo = 0, falta = 0;
  bool com_cabeca = false;
  while (!com_cabeca || falta > 0) {
    const size_t n = s.read_some(asio::buffer(bloco));
    if (r.bytes == 0) r.primeiro_byte = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
    r.bytes += n;
    if (com_cabeca) {
      falta -= std::min(falta, n);
      continue;
    }
    cabeca.append(bloco.data(), n);
    const size_t fim = cabeca.find("\r\n\r\n");
    if (fim == std::string::npos) continue;
    const size_t p = cabeca.find("Content-Length: ");
    corpo = p == std::string::npos ? 0 : std::stoul(cabeca.substr(p + 16));
    const size_t lidos = cabeca.size() - fim - 4;
    falta = corpo - std::min(corpo, lidos);
    com_cabeca = true;
  }
  r.ultimo_byte = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  artigos = bench::opcao_numerica(argc, argv, "--artigos=", artigos, 1000);
  std::fprintf(stderr, "A criar %d artigos com stock...\n", artigos);
  bench::LojaDeBench loja(criar_catalogo);
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-memoria-XXXXXX").string();
  std::filesystem::path pasta = mkdtemp(modelo.data());
  loja.estado().pasta_dados = pasta;
  {
    PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0);
    const std::string corpo = R"({"method":"stock.listar","params":{}})";
    const std::string pedido = "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + porta.token() +
                               "\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), porta.porta()});
    // What building the catalogue left free is given back first: the rest
    // before the call is that of a server that has served nothing large.
    malloc_trim(0);
    const Residente antes = em_repouso();
    std::printf("stock.listar de %d artigos pela porta da janela, numa ligação mantida aberta\n", artigos);
    imprimir("em repouso antes", antes);
    Residente depois;
    for (int i = 1; i <= 3; ++i) {
      recomecar_pico();
      const Resposta r = chamar(s, pedido);
      const Residente logo = residente();
      depois = em_repouso();
      std::printf("chamada %d: primeiro byte %7.1f ms, último %7.1f ms, %.1f MiB; pico %.1f MiB residentes\n", i,
                  r.primeiro_byte, r.ultimo_byte, mib(long(r.bytes / 1024)), mib(logo.pico));
      imprimir("logo depois", logo);
      imprimir("em repouso depois", depois);
    }
    std::printf("em repouso, depois de três chamadas: anónima %+.1f MiB, ficheiros %+.1f MiB face a antes\n",
                mib(depois.anonima - antes.anonima), mib(depois.ficheiros - antes.ficheiros));
  }
  std::filesystem::remove_all(pasta);
  return 0;
}
