// Documents written straight into the tables, for the reports' tests: each
// field set as the test needs it (date, state, warehouse, channel), without
// going through issue.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apoio/importacao_aberta_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/conexao.h"

namespace mercalo::teste {

// The defaults make a plain FT in state "N", so a test sets only what its report reads. Nothing is
// worked out from other fields except the net: total 1140 with iva 140 stores a net of 1140 unless
// liquido is set to 1000.
struct DocDeTeste {
  std::string tipo = "FT";
  std::string data = "2026-03-02";
  int64_t total = 0;
  std::optional<int64_t> liquido;  // the total when absent
  int64_t iva = 0;
  std::string estado = "N";
  std::optional<int64_t> armazem = 1;
  std::optional<int64_t> posto = 1;
  std::optional<int64_t> entidade;
  std::string entidade_nome = "Consumidor Final";
  std::string entidade_nif = "999999999";
  std::optional<int64_t> vendedor;
  std::optional<int64_t> api_chave;
  int64_t utilizador = 1;
  int64_t importado = 0;
  int64_t pendente = 0;
  std::optional<std::string> vencimento;
  // Joined to data for data_hora: "2026-03-02T10:00:00". Changing data alone moves both columns
  // together.
  std::string hora = "10:00:00";
};

// Inserts the document, numbered "<tipo> T/<n>" with n its id; gives the id.
inline int64_t inserir_doc(db::Executor& c, const DocDeTeste& d) {
  if (d.importado) abrir_importacao_de_teste(c);
  // The count runs over all types, so an FT followed by an FR are "FT T/1" and "FR T/2" in an
  // empty table.
  const int64_t n = c.inteiro("SELECT COALESCE(MAX(id), 0) + 1 FROM documentos").value_or(1);
  return c.inserir(
      "INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento,"
      " entidade_id, entidade_nome, entidade_nif, utilizador_id, posto_id, armazem_id, estado, total_liquido,"
      " total_iva, total, valor_pendente, vendedor_id, api_chave_id, importado)"
      " VALUES (?, ?, 'T', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {n, d.tipo, n, d.tipo + " T/" + std::to_string(n), d.data, d.data + "T" + d.hora, d.vencimento, d.entidade,
       d.entidade_nome, d.entidade_nif, d.utilizador, d.posto, d.armazem, d.estado, d.liquido.value_or(d.total), d.iva,
       d.total, d.pendente, d.vendedor, d.api_chave, d.importado});
}

// The tax amount is not derived from taxa: a line left at 14 has iva 0 until the test sets it.
struct LinhaDeTeste {
  std::string referencia;
  std::string descricao;
  double quantidade = 1;
  int64_t liquido = 0;
  int64_t iva = 0;
  double taxa = 14;
  std::optional<std::string> motivo;
  std::optional<int64_t> artigo;
  int64_t custo = 0;
};

// Lines are numbered by counting those already there: 1, then 2. The total is the sum of net and
// tax, 1000 + 140 = 1140, and liquido also fills preco_unitario whatever the quantity. The
// document's own totals are not written here, so a test that compares them must set both sides.
inline void inserir_linha(db::Executor& c, int64_t documento, const LinhaDeTeste& l) {
  c.executar(
      "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade,"
      " preco_unitario, taxa_iva_pct, motivo_isencao, valor_liquido, valor_iva, total, custo)"
      " VALUES (?, (SELECT COUNT(*) + 1 FROM documento_linhas WHERE documento_id = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {documento, documento, l.artigo, l.referencia, l.descricao, l.quantidade, l.liquido, l.taxa, l.motivo, l.liquido,
       l.iva, l.liquido + l.iva, l.custo});
}

// Writes the payment row only; what the document still owes is whatever DocDeTeste::pendente said.
inline void inserir_pagamento(db::Executor& c, int64_t documento, const std::string& modo, int64_t valor) {
  c.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, ?, ?)",
             {documento, modo, valor});
}

// A shop with an administrator signed in and the clock at `agora` for the
// test's length.
class LojaDeRelatorios : public ::testing::Test {
 protected:
  // The clock is set before the sign-in, so the session begins at `agora`. The shop itself, being
  // a member, is built earlier, under the previous clock.
  explicit LojaDeRelatorios(const char* agora) {
    relogio::fixar_local(agora);
    loja.entrar_como_admin();
  }
  // The clock is not part of the fixture, so it is put back for the tests that run next.
  ~LojaDeRelatorios() override { relogio::fixar_local(kAgoraDeTeste); }
  void exec(const std::string& sql) { loja.pool().obter().executar_script(sql); }
  int64_t doc(const DocDeTeste& d) {
    auto c = loja.pool().obter();
    return inserir_doc(c, d);
  }
  // Binds the signed-in administrator to a warehouse.
  void prender_ao_armazem(int64_t armazem) {
    // s is a copy, so the warehouse takes effect only once definir_sessao puts it into the state.
    Sessao s = loja.entrar_como_admin();
    s.armazem_id = armazem;
    definir_sessao(loja.estado(), s);
  }

  LojaDeTeste loja;
};

}  // namespace mercalo::teste
