#include "services/saft/integridade_registos.h"

#include <set>

#include "agt/cadeia.h"
#include "auditoria/selo.h"
#include "services/importacao/execucao_registada.h"

namespace mercalo::saft {

void verificar_importados(db::Executor& c, ProblemasPorSerie& problemas) {
  // The first document signed here of each series, found once.
  auto st = c.consultar(
      std::string("WITH assinados AS (SELECT tipo_codigo, serie, MIN(numero) AS primeiro FROM documentos "
                  " WHERE importado = 0 AND hash <> '' GROUP BY tipo_codigo, serie) "
                  "SELECT d.tipo_codigo, d.serie, d.numero_doc, d.numero, "
                  "(SELECT MIN(i.id) FROM importacoes i WHERE i.em_curso = 0 "
                  " AND d.id BETWEEN i.primeiro_documento AND i.ultimo_documento), "
                  "EXISTS (SELECT 1 FROM importacoes i WHERE i.em_curso = 0 "
                  " AND d.id BETWEEN i.primeiro_documento AND i.ultimo_documento AND ") +
          importacao::kExecucaoAuditada +
          "), a.primeiro, "
          "EXISTS (SELECT 1 FROM auditoria e WHERE e.acao = 'EMITIR' AND e.detalhe = d.numero_doc) "
          "FROM documentos d LEFT JOIN assinados a ON a.tipo_codigo = d.tipo_codigo AND a.serie = d.serie "
          "WHERE d.importado <> 0 ORDER BY d.tipo_codigo, d.serie, d.numero");
  while (st.passo()) {
    const std::string tipo = st.texto(0), serie = st.texto(1), numero_doc = st.texto(2);
    const int64_t numero = st.inteiro(3);
    const std::string marcado = "Está marcado como importado (importado = 1), mas ";
    auto& lista = problemas[{tipo, serie}];
    if (st.nulo(4))
      lista.push_back({numero_doc, marcado +
                                       "nenhuma importação de dados o trouxe: foi gravado ou marcado fora do Mercalo e "
                                       "fica fora da verificação da assinatura."});
    else if (st.inteiro(5) != 1)
      lista.push_back({numero_doc, marcado + "a importação de dados n.º " + std::to_string(st.inteiro(4)) +
                                       " que o traz não consta do registo de auditoria: foi gravada fora do Mercalo "
                                       "e o documento fica fora da verificação da assinatura."});
    if (!st.nulo(6)) {
      const std::string primeiro = tipo + " " + serie + "/" + std::to_string(st.inteiro(6));
      if (st.inteiro(6) < numero)
        lista.push_back({numero_doc, marcado + "vem depois do " + primeiro +
                                         ", assinado neste sistema: o histórico importado não continua uma série "
                                         "emitida aqui."});
      else
        lista.push_back({numero_doc, marcado + "está numa série com documentos assinados neste sistema (o primeiro "
                                         "é o " + primeiro +
                                         "): o histórico importado não partilha uma série emitida aqui."});
    }
    if (st.inteiro(7) == 1)
      lista.push_back({numero_doc, marcado +
                                       "consta do registo de auditoria como emitido neste sistema: a marca foi posta "
                                       "fora do Mercalo e tira-o da verificação da assinatura."});
    if (lista.empty()) problemas.erase({tipo, serie});
  }

  // An imported receipt settles only imported history.
  auto liq = c.consultar(
      "SELECT r.tipo_codigo, r.serie, r.numero_doc, d.numero_doc FROM recibo_documentos l "
      "JOIN documentos r ON r.id = l.recibo_id JOIN documentos d ON d.id = l.documento_id "
      "WHERE r.importado <> 0 AND d.importado = 0 AND d.hash <> '' ORDER BY r.tipo_codigo, r.serie, r.numero, l.id");
  while (liq.passo())
    problemas[{liq.texto(0), liq.texto(1)}].push_back(
        {liq.texto(2), "Está marcado como importado (importado = 1), mas liquida o " + liq.texto(3) +
                           ", assinado neste sistema: um recibo importado só liquida o histórico importado (o recibo "
                           "ou a sua ligação foram gravados fora do Mercalo)."});
}

void verificar_tipos_em_falta(db::Executor& c, ProblemasPorSerie& problemas) {
  // SQLite takes the bare numero_doc from the row with the smallest number.
  auto st = c.consultar(
      "SELECT d.tipo_codigo, d.serie, d.numero_doc, MIN(d.numero), MAX(d.hash <> '') FROM documentos d "
      "WHERE NOT EXISTS (SELECT 1 FROM tipos_documento t WHERE t.codigo = d.tipo_codigo) "
      "GROUP BY d.tipo_codigo, d.serie ORDER BY d.tipo_codigo, d.serie");
  while (st.passo()) {
    const std::string tipo = st.texto(0);
    if (st.inteiro(4) != 1 && !agt::sempre_assinado(tipo)) continue;
    problemas[{tipo, st.texto(1)}].push_back(
        {st.texto(2), "O tipo de documento " + tipo +
                          " já não existe em tipos_documento: o código do tipo foi mudado ou o tipo foi apagado fora "
                          "do Mercalo, e os documentos desta série deixam de se poder emitir."});
  }
}

std::vector<ChaveSerie> series_com_emitidos_apagados(db::Executor& c) {
  std::set<std::string> sem_assinatura;
  {
    auto st = c.consultar("SELECT codigo FROM tipos_documento WHERE assinado IS NOT 1");
    while (st.passo())
      if (!agt::sempre_assinado(st.texto(0))) sem_assinatura.insert(st.texto(0));
  }
  std::set<ChaveSerie> series;
  auto st = c.consultar(
      "SELECT a.detalhe FROM auditoria a WHERE a.acao = 'EMITIR' "
      "AND NOT EXISTS (SELECT 1 FROM documentos d WHERE d.numero_doc = a.detalhe)");
  while (st.passo()) {
    // "<type> <series>/<number>"
    const std::string numero_doc = st.texto(0);
    const size_t espaco = numero_doc.find(' '), barra = numero_doc.rfind('/');
    if (espaco == std::string::npos || barra == std::string::npos || barra <= espaco + 1) continue;
    std::string tipo = numero_doc.substr(0, espaco);
    if (sem_assinatura.count(tipo)) continue;
    series.insert({std::move(tipo), numero_doc.substr(espaco + 1, barra - espaco - 1)});
  }
  return {series.begin(), series.end()};
}

std::string RegistoDeAuditoria::problema() const {
  return linhas_alheias + (linhas_alheias.empty() || quebra.empty() ? "" : " ") + quebra;
}

RegistoDeAuditoria verificar_registo_de_auditoria(const db::Pool& pool) {
  auditoria::selar_auditoria(pool);
  const auditoria::Verificacao v = auditoria::verificar_cadeia(pool);
  RegistoDeAuditoria r;
  r.integro = v.problema.is_null();
  if (v.alheias > 0) {
    std::vector<int64_t> ids;
    for (const Json& l : v.linhas_alheias) ids.push_back(l["id"].get<int64_t>());
    r.linhas_alheias = auditoria::frase_das_linhas_alheias(ids, v.alheias);
  }
  if (const Json& p = v.quebra; !p.is_null())
    r.quebra = "A cadeia de selos do registo de auditoria está quebrada (linha n.º " +
               std::to_string(p.value("id", 0LL)) + ", " + p.value("data_hora", std::string()) +
               "): " + p.value("motivo", std::string());
  return r;
}

}  // namespace mercalo::saft
