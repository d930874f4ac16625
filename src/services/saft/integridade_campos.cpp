#include "services/saft/integridade_campos.h"

#include "services/saft/vendas.h"

namespace mercalo::saft {

CamposDoEmitido::CamposDoEmitido(db::Executor& c, const std::string& tipo, const std::string& serie)
    : c_(c),
      tipo_(tipo),
      docs_(c.consultar(
          "SELECT d.numero, d.entidade_nif, d.entidade_nome, d.entidade_endereco, d.entidade_localidade, d.moeda, "
          "d.cambio, o.numero_doc, d.total_bruto, d.total_desconto FROM documentos d "
          "LEFT JOIN documentos o ON o.id = d.doc_origem_id "
          "WHERE d.tipo_codigo = ? AND d.serie = ? ORDER BY d.numero",
          {tipo, serie})),
      pagamentos_(c.consultar(
          "SELECT d.numero, p.modo_codigo, p.valor, p.moeda, p.valor_moeda, p.cambio FROM documentos d "
          "JOIN documento_pagamentos p ON p.documento_id = d.id WHERE d.tipo_codigo = ? AND d.serie = ? "
          "ORDER BY d.numero, p.id",
          {tipo, serie})) {
  ha_doc_ = docs_.passo();
  ha_pagamento_ = pagamentos_.passo();
}

void CamposDoEmitido::preencher(int64_t numero, const std::string& emitido, emissao::RegistoDocumento& r) {
  while (ha_doc_ && docs_.inteiro(0) < numero) ha_doc_ = docs_.passo();
  if (ha_doc_ && docs_.inteiro(0) == numero) {
    r.entidade_nif = docs_.texto(1);
    r.entidade_nome = docs_.texto(2);
    r.entidade_endereco = docs_.texto_opt(3);
    r.entidade_localidade = docs_.texto_opt(4);
    r.moeda = docs_.texto(5);
    r.cambio = docs_.real(6);
    r.doc_origem = docs_.texto_opt(7);
    r.total_bruto = docs_.inteiro(8);
    r.total_desconto = docs_.inteiro(9);
  }
  if (emissao::guarda_resumo_saft(emitido)) r.saft = resumo_saft_do_documento(c_, r.id, tipo_);
  while (ha_pagamento_ && pagamentos_.inteiro(0) < numero) ha_pagamento_ = pagamentos_.passo();
  for (; ha_pagamento_ && pagamentos_.inteiro(0) == numero; ha_pagamento_ = pagamentos_.passo())
    r.pagamentos.push_back(emissao::pagamento_do_registo(pagamentos_.texto(1), pagamentos_.inteiro(2),
                                                         pagamentos_.texto_opt(3), pagamentos_.inteiro(4),
                                                         pagamentos_.real(5)));
}

}  // namespace mercalo::saft
