#include "services/saft/integridade_envios_fe.h"

#include "services/fe/envios.h"

namespace mercalo::saft {

void verificar_envios_fe(db::Executor& c, const std::string& tipo, const std::string& serie, VerificacaoSerie& v) {
  auto st = c.consultar(
      "SELECT numero_doc, estado, atual, registado FROM (SELECT d.numero_doc, d.numero, d.estado, f.estado AS atual, "
      "(SELECT json_extract(a.depois, '$.estado') FROM auditoria a WHERE a.acao = ? AND a.detalhe = d.numero_doc "
      " ORDER BY a.id DESC LIMIT 1) AS registado "
      "FROM documentos d LEFT JOIN fe_envios f ON f.documento_id = d.id "
      "WHERE d.tipo_codigo = ? AND d.serie = ? AND d.importado = 0) WHERE registado IS NOT NULL ORDER BY numero",
      {std::string(servicos::kAcaoEstadoFe), tipo, serie});
  while (st.passo()) {
    const std::string numero_doc = st.texto(0), registado = st.texto(3);
    if (st.texto(1) == "A" && registado != "INVALIDO")
      v.notar(numero_doc,
              "Foi anulado fora do Mercalo: foi comunicado à AGT (facturação electrónica), e a anulação recusa um "
              "documento comunicado.");
    if (st.nulo(2))
      v.notar(numero_doc, "O estado do envio à AGT não é o registado: o registo de auditoria diz «" + registado +
                              "», e o documento já não está na fila de envios (foi apagado fora do Mercalo).");
    else if (st.texto(2) != registado)
      v.notar(numero_doc, "O estado do envio à AGT não é o registado: o registo de auditoria diz «" + registado +
                              "», a fila de envios diz «" + st.texto(2) + "» (foi mudado fora do Mercalo).");
  }
}

}  // namespace mercalo::saft
