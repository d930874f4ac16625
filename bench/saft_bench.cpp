// The SAF-T (AO) sales file of a month holding 30 000 invoice-receipts of
// three lines, written through saft.exportar to the export folder. Prints
// the time, the file size, the peak memory of the process and how far the
// export raised it above its level before the export.
// Targets: under 1.5 s, the peak at most 20 MB above the level before.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"

namespace {

using mercalo::Json;

// Must be settled before the shop is built: preparar_mes reads it both as its loop bound and to
// spread the documents over the days.
int kDocumentosSaft = 30'000;  // another count may be given as the first argument

// User and system processor time of the process so far, in seconds.
double cpu_saft() {
  // RUSAGE_SELF adds up the threads of the process, so on several cores this figure may grow
  // faster than the wall clock.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// On Linux ru_maxrss is in KiB and is a high-water mark: it does not fall when memory is freed.
// Two readings therefore show how far the peak rose between them, not how much memory is in use.
long memoria_maxima_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Fills the shop in one transaction, so the rows appear together at the commit and the thousands
// of inserts do not each pay for a commit of their own.
void preparar_mes(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  tx.executar("INSERT INTO empresa (id, nome, nif, endereco, localidade) VALUES (1, 'Loja Grande', '5000000000', "
              "'Rua 1', 'Luanda')");
  tx.executar("INSERT INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
  const char* artigos[][3] = {{"A1", "Arroz", "1000"}, {"F1", "Feijão", "2000"}, {"S1", "Sal", "500"}};
  for (auto& a : artigos)
    tx.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES (?, ?, 1, ?)",
               {a[0], a[1], std::stoll(a[2])});
  // The same 172-character filler goes into each document, so the hash column has a constant size
  // per row without any signing.
  const std::string hash(172, 'Q');
  for (int i = 1; i <= kDocumentosSaft; ++i) {
    char data[32], hora[48];
    // Integer division spreads the documents evenly over the 31 days, in ascending order. With 30
    // 000 documents, i = 1 gives day 1, i = 969 gives 1 + 968 * 31 / 30000 = 2, and i = 30 000
    // gives 1 + 30 = 31, so the date stays inside March.
    std::snprintf(data, sizeof data, "2025-03-%02d", 1 + (i - 1) * 31 / kDocumentosSaft);
    // Hours run from 08 to 17. For i = 125 the time is 13:05:02: 8 + 125 % 10, then 125 % 60, then
    // 125 / 60. Within a day the times do not rise with the document number.
    std::snprintf(hora, sizeof hora, "%sT%02d:%02d:%02d", data, 8 + i % 10, i % 60, (i / 60) % 60);
    const std::string numero_doc = "FR 2025/" + std::to_string(i);
    const int64_t id = tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
        "entidade_nome, entidade_nif, utilizador_id, total_liquido, total_iva, total, hash, hash_controlo, hash_versao) "
        "VALUES ('FR', '2025', ?, ?, ?, ?, 1, 'Consumidor Final', '999999999', 1, 4500, 630, 5130, ?, 'QQQQ', '1')",
        {i, numero_doc, data, hora, hash});
    // Same order as artigos above. The index l picks the price, the reference and the text, and l
    // + 1 serves as the article's id, so the articles must have received ids 1 to 3 in that order.
    const int64_t precos[] = {1000, 2000, 500};
    for (int l = 0; l < 3; ++l) {
      const int64_t q = l == 1 ? 1 : (l == 0 ? 2 : 3);
      const int64_t liquido = precos[l] * q;
      tx.executar(
          "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, "
          "preco_unitario, taxa_iva_id, taxa_iva_pct, valor_liquido, valor_iva, total) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 14, ?, ?, ?)",
          {id, l + 1, l + 1, artigos[l][0], artigos[l][1], double(q), precos[l], liquido, liquido * 14 / 100,
           liquido + liquido * 14 / 100});
    }
    tx.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, 'NU', 5130)", {id});
  }
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max turns that and negative counts into 1.
  if (argc > 1) kDocumentosSaft = std::max(1, std::atoi(argv[1]));
  mercalo::segredos::instalar_chave_mestra(mercalo::segredos::chave_aleatoria());
  mercalo::bench::LojaDeBench loja(preparar_mes);
  auto& estado = loja.estado();
  // mkdtemp replaces the six X in place with a unique suffix and creates the folder, so it needs a
  // writable buffer and not a constant path.
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-saft-XXXXXX").string();
  estado.pasta_exportacao = mkdtemp(modelo.data());
  // Read after the month was created, so the peak of that work is already included. An export that
  // stays below it shows a rise of 0.
  const long memoria_antes = memoria_maxima_kib();
  Json r;
  const double cpu_inicio = cpu_saft();
  const auto inicio = std::chrono::steady_clock::now();
  try {
    r = mercalo::rpc::executar_rpc(estado, "saft.exportar", {{"de", "2025-03-01"}, {"ate", "2025-03-31"}});
  } catch (const mercalo::Erro& e) {
    std::fprintf(stderr, "Falhou a exportação: %s\n", e.mensagem().c_str());
    return 1;
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const double cpu = cpu_saft() - cpu_inicio;
  std::printf("SAF-T de %lld facturas de 3 linhas: %.2f s (objectivo < 1.5 s), %.1f MB escritos\n",
              static_cast<long long>(r["facturas"].get<int64_t>()), segundos, r["bytes"].get<double>() / 1e6);
  std::printf("processador: %.2f s\n", cpu);
  const long memoria_depois = memoria_maxima_kib();
  std::printf("memória máxima do processo: %.1f MB (%.1f MB antes da exportação)\n", memoria_depois / 1024.0,
              memoria_antes / 1024.0);
  std::printf("a exportação subiu o pico em %.1f MB (objectivo <= 20 MB)\n", (memoria_depois - memoria_antes) / 1024.0);
  std::filesystem::remove_all(estado.pasta_exportacao);
  // The targets are only printed: missing them does not change the exit status, while a failed
  // export has already returned 1.
  return 0;
}
