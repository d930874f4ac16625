// Loyalty points: the settings and the points journal as the commercial
// documents use them. Issuing and cancelling a document call these on the
// document's own open transaction, so each check and its journal row commit
// or roll back with the document.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/fidelizacao.h"
#include "services/documentos/emissao/pagamentos.h"

namespace mercalo::servicos {

using CfgFidelizacao = rpc::fidelizacao::Cfg;

// The settings under "fidelizacao"; all the defaults (loyalty inactive) when
// there is no row or its text does not read as settings.
CfgFidelizacao ler_config_fidelizacao(db::Executor& c);
Json config_fidelizacao_json(const CfgFidelizacao& cfg);

// One row of the journal. A movement of 0 points is not written.
struct MovimentoPontos {
  int64_t entidade_id = 0;
  std::optional<int64_t> documento_id;
  std::string data_hora;
  std::string tipo;  // GANHO, RESGATE, ESTORNO, DEVOLUCAO, ANULACAO, AJUSTE
  int64_t pontos = 0;
  int64_t valor = 0;
  std::optional<std::string> descricao;
  std::optional<int64_t> utilizador_id;
};
void inserir_movimento_pontos(db::Executor& c, const MovimentoPontos& m);

// A journal row as the sealed audit row of the call that wrote it records it
// (EMITIR, ANULAR, PONTOS: their "pontos" list), for the reconciliation of
// balances: {"entidade_id", "tipo", "pontos", "valor"}.
Json movimento_registado(int64_t entidade_id, std::string_view tipo, int64_t pontos, int64_t valor);
// The journal rows of a document, in the order written, each as recorded.
Json movimentos_registados_do_documento(db::Executor& c, int64_t documento_id);

// The customer's balance (0 without movements).
int64_t saldo_pontos(db::Executor& c, int64_t entidade_id);

// The part of a document's payments made with points (mode "DE").
int64_t valor_pago_com_pontos(const std::vector<emissao::LinhaPagamento>& pagamentos);

// The points a payment of `valor` cêntimos takes (rounded up), or the
// sentence why the customer cannot pay it with points. Writes nothing.
int64_t verificar_pagamento_pontos(db::Executor& c, const CfgFidelizacao& cfg, int64_t entidade_id, int64_t valor);

// A document as the journal names it.
struct DocumentoPontos {
  int64_t id = 0;
  std::string numero;
  std::string data_hora;
  int64_t entidade_id = 0;
  std::optional<int64_t> utilizador_id;
  int64_t total = 0;
};

// The points a sale earns: on its total less withholdings and less what was
// paid with points, one point per `compra_por_ponto`, rounded down. Writes
// the "GANHO" row; nothing while loyalty is inactive or for the final
// consumer. Gives the points earned.
int64_t ganhar_pontos(db::Executor& c, const CfgFidelizacao& cfg, const DocumentoPontos& venda, int64_t retencoes,
                      int64_t pago_com_pontos);

// Checks a payment of `valor` cêntimos with points and writes its "RESGATE"
// row (nothing when `valor` is below 1). Gives the points taken.
int64_t pagar_com_pontos(db::Executor& c, const CfgFidelizacao& cfg, const DocumentoPontos& venda, int64_t valor);

// A credit note of `origem` takes back its share of the points the origin
// earned ("ESTORNO") and gives back its share of those it spent
// ("DEVOLUCAO"), less what earlier credit notes already did. Gives the money
// value of the points given back (0 when none).
int64_t pontos_nota_credito(db::Executor& c, const DocumentoPontos& nota, int64_t origem_id, int64_t origem_total);

// A cancelled document: one "ANULACAO" row per customer whose points on it do
// not sum to 0, bringing them back to 0. Gives the rows written, as recorded.
Json anular_pontos(db::Executor& c, const DocumentoPontos& documento);

}  // namespace mercalo::servicos
