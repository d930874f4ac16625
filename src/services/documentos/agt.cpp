#include "services/documentos/agt.h"

#include "agt/certificado.h"
#include "agt/chaves.h"
#include "agt/rsa.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

// This build includes no producer key: the signing key is the one generated
// here (DESENVOLVIMENTO) or the one the user imported (IMPORTADA).
Json agt_info(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.certificacao");
  std::string publica = agt::pem_publica(agt::carregar_chave_assinatura(estado));
  auto c = estado.pool.obter();
  auto anterior = db::ler_config(c, "agt.certificado_anterior");
  auto importada = db::ler_config(c, "agt.chave_importada_em");
  return {{"chave_publica", publica},
          {"certificado", agt::ler_numero_certificado(c)},
          {"certificado_anterior", anterior ? Json(*anterior) : Json(nullptr)},
          {"chave_importada", importada ? Json(*importada) : Json(nullptr)},
          {"chave_origem", importada ? "IMPORTADA" : "DESENVOLVIMENTO"},
          {"certificado_embutido", false},
          {"exigir_certificacao", false},
          {"versao_chave", agt::versao_chave(estado.pool)}};
}

Json agt_importar_chave(EstadoApp& estado, const rpc::agt::ChaveIn& in) {
  exigir_permissao(estado, "sistema.certificacao");
  return {{"chave_publica", agt::importar_chave(estado, in.pem)}};
}

Json agt_guardar_certificado(EstadoApp& estado, const rpc::agt::CertIn& in) {
  exigir_permissao(estado, "sistema.certificacao");
  // Empty clears the number; anything else is kept only in the AGT form, the
  // one the documents print and the SAF-T header carries.
  const std::string_view texto = aparar_unicode(in.certificado);
  std::string certificado;
  if (!texto.empty()) {
    auto forma = agt::forma_certificado(texto);
    if (!forma) throw erro_msg("Escreva o número como a AGT o atribuiu: NNN/AGT/AAAA.");
    certificado = std::move(*forma);
  }
  db::gravar_config(estado.pool, "agt.numero_certificado", certificado);
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_agt(Tabela& t) {
  t.adicionar("agt.info", sem_parametros(&servicos::agt_info));
  t.adicionar("agt.importarChave", com_registo(&servicos::agt_importar_chave));
  t.adicionar("agt.guardarCertificado", com_registo(&servicos::agt_guardar_certificado));
}

}  // namespace mercalo::rpc
