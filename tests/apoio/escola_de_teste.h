// A school for tests: a shop ready to issue documents, with helpers that save
// years and classes, create the fee article, enrol pupils through the
// `escola.` area and write billed months with bare invoices.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "apoio/emissao_de_teste.h"
#include "core/json.h"

namespace mercalo::teste {

class LojaEscolar : public LojaDeEmissao {
 public:
  int64_t guardar_ano(const std::string& designacao, const std::string& inicio, const std::string& fim,
                      bool corrente = false);
  int64_t guardar_turma(int64_t ano, const std::string& classe, const std::string& turma, int64_t propina);
  // The fee article (reference PROP), a service at the given VAT rate id.
  int64_t criar_artigo_propina(int64_t preco1 = 0, int64_t taxa_iva_id = 1);
  // A new pupil named `aluno` enrolled in the class; `extra` adds or replaces params.
  Json matricular(int64_t turma, const std::string& aluno, const Json& extra = Json::object());
  // A month billed by a contract ("YYYY-MM-01") with a bare unsigned FT of that
  // total, pending amount and state; gives the invoice's id.
  int64_t facturar_mes(int64_t avenca, const std::string& periodo, int64_t total, int64_t pendente,
                       const std::string& estado = "N");
  // A month's emission row without its invoice.
  void emissao_sem_factura(int64_t avenca, const std::string& periodo);
  std::optional<std::string> texto(const std::string& sql, int64_t id);
};

}  // namespace mercalo::teste
