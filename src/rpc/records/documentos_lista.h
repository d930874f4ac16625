// Argument records of the document list, the document board and the document
// actions cancel, send by e-mail and message text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::documentos {

// documentos.quadro
struct QuadroIn {
  std::string grupo;
  std::optional<std::string> desde;
};

// documentos.anular, and the cancelling of treasury movements and payroll
// receipts (tesouraria.anular, rh.anular, rh.honorarioAnular).
struct AnularIn {
  int64_t id = 0;
  std::string motivo;
};

// documentos.enviarEmail
struct EnviarIn {
  int64_t id = 0;
  std::string para;
};

// documentos.mensagem: the message text of a document and the customer's number.
struct MensagemIn {
  int64_t id = 0;
  std::optional<std::string> telefone;
};

// The row a page of the document list ended on, by its values in the list's
// order (time, then id): the next page holds the rows after them.
struct ChaveDocumento {
  std::string data_hora;
  int64_t id = 0;
};

// documentos.listar
struct Filtro {
  std::optional<std::string> tipo;
  std::optional<std::string> classe;
  std::optional<std::string> grupo;
  std::optional<std::string> de;
  std::optional<std::string> ate;
  std::optional<std::string> q;
  std::optional<int64_t> entidade_id;
  std::optional<std::string> estado;
  std::optional<int64_t> limite;
  // A page after the first: the rows that come after where the page before
  // ended, in the list's order.
  std::optional<ChaveDocumento> apos;
  // The first page of a long list: the rows come in an object with the count
  // and the totals of the whole filter.
  bool resumo = false;
};

const Registo<QuadroIn>& registo(tag<QuadroIn>);
const Registo<AnularIn>& registo(tag<AnularIn>);
const Registo<EnviarIn>& registo(tag<EnviarIn>);
const Registo<MensagemIn>& registo(tag<MensagemIn>);
const Registo<ChaveDocumento>& registo(tag<ChaveDocumento>);
const Registo<Filtro>& registo(tag<Filtro>);

}  // namespace mercalo::rpc::documentos
