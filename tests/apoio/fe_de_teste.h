// Electronic-invoicing test helpers. A fake of the tax authority's electronic-invoicing service on 127.0.0.1:
// it checks the Basic credentials, verifies every JWS of each request with
// the public keys of the test keys, records the requests and plays the
// answers queued for each operation. Without a queued answer, registarFactura
// is accepted with a new request id, obterEstado validates every document
// of that submission and solicitarSerie assigns the series "<type>AGT<year>".
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apoio/servidores_falsos.h"
#include "core/json.h"
#include "db/pool.h"

namespace mercalo::teste {

class AgtFalsa {
 public:
  AgtFalsa();
  // The base address to store in fe.endereco.
  std::string endereco() const { return servico_.url("/sigt/fe/v1"); }

  // Queues the next answer of an operation: a JSON body, or raw text.
  void responder(const std::string& operacao, uint16_t estado, const Json& corpo);
  void responder_texto(const std::string& operacao, uint16_t estado, const std::string& corpo,
                       const std::string& tipo = "text/html");

  struct Pedido {
    std::string operacao;
    Json corpo;
    std::string autorizacao;
    // Every JWS of the request verifies and signs the text its values give.
    bool assinaturas_validas = false;
  };
  std::vector<Pedido> pedidos(const std::string& operacao = "") const;
  // The document numbers of each registarFactura request, in order.
  std::vector<std::vector<std::string>> lotes() const;

 private:
  struct Guiao {
    uint16_t estado;
    std::string corpo;
    std::string tipo;
  };
  RespostaHttp atender(const PedidoHttp& p);

  mutable std::mutex trinco_;
  std::map<std::string, std::deque<Guiao>> guioes_;
  std::vector<Pedido> pedidos_;
  std::map<std::string, std::vector<std::string>> submissoes_;
  int proximo_id_ = 1;
  ServicoFalso servico_;
};

// The fe. settings that switch electronic invoicing on against the fake:
// company NIF 5000000001, user "produtor" with password "segredo", both test
// keys, start date `desde` and the fake's address.
void ligar_fe(const db::Pool& pool, const AgtFalsa& agt, const std::string& desde);

// A document row written by hand (no signature): an FT "FT T/<n>" of
// 2025-03-07 for "Cliente Bom" (NIF 500100200) with totals 1000 + 140 = 1140
// unless `colunas` gives other values (column name to value). Gives its id.
int64_t inserir_documento_fe(db::Executor& c, const Json& colunas = Json::object());
// A line of that document: 1 unit of "A1" at 1000, 14 % (NOR) with 140 of
// tax, unless `colunas` says otherwise.
int64_t inserir_linha_fe(db::Executor& c, int64_t documento_id, const Json& colunas = Json::object());

}  // namespace mercalo::teste
