/*
 * Opens the cash drawer wired to the receipt printer, by hand or for a document, and reports the
 * workstation's printer settings. The pulse is a small ESC/POS job of its own, sent by the same
 * route as a receipt. Both RPC methods are registered at the end.
 */
#include "services/impressao/gaveta.h"

#include "rpc/despacho.h"
#include "rpc/tabela.h"
#include "services/impressao/talao_blocos.h"
#include "services/impressao/formatos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

bool pagou_em_numerario(const Json& documento) {
  for (const Json& p : json_lista(documento, "pagamentos"))
    if (json_texto(p, "modo_codigo") == "NU") return true;
  return false;
}

std::string impulso_gaveta(const ConfigImpressora& c) {
  std::string r = "\x1B\x70";
  // Added as a char, so the 0 goes in as a NUL byte and is not lost.
  r += char(c.pino == 5 ? 1 : 0);
  r += "\x19\xFA";
  return r;
}

std::string pulso_gaveta(const ConfigImpressora& c) {
  return inicio_talao(c.colunas, c.acentos).bytes + impulso_gaveta(c);
}

Json impressao_gaveta(EstadoApp& estado, const rpc::impressao::GavetaIn& in) {
  // Without a document this is a manual opening: it needs a permission, and an unusable printer is
  // refused with an error.
  if (!in.documento_id) {
    exigir_permissao(estado, "caixa.movimentos");
    const ConfigImpressora c = exigir_escpos(estado);
    enviar_impressora(c, pulso_gaveta(c));
    return {{"gaveta", true}};
  }
  // With a document, an unusable printer gives "gaveta" false and no error.
  const ConfigImpressora c = ler_impressora_posto(estado);
  if (!c.ativo || c.destino.empty() || c.gaveta == "nunca") return {{"gaveta", false}};
  // The document is loaded only for "numerario", the setting that depends on how it was paid.
  if (c.gaveta == "numerario" &&
      !pagou_em_numerario(rpc::executar_rpc(estado, "documentos.obter", {{"id", *in.documento_id}})))
    return {{"gaveta", false}};
  enviar_impressora(c, pulso_gaveta(c));
  return {{"gaveta", true}};
}

Json impressao_estado(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  // Read without exigir_escpos, so a printer that is off is still reported.
  const ConfigImpressora c = ler_impressora_posto(estado);
  Json impressoras = Json::array();
  for (auto& n : impressoras_do_sistema()) impressoras.push_back(std::move(n));
  return {{"config",
           {{"ativo", c.ativo},
            {"ligacao", c.ligacao},
            {"destino", c.destino},
            {"colunas", c.colunas},
            {"cortar", c.cortar},
            {"acentos", c.acentos},
            {"gaveta", c.gaveta},
            {"pino", c.pino}}},
          {"impressoras", std::move(impressoras)},
          {"sistema", "linux"}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_impressao_gaveta(Tabela& t) {
  t.adicionar("impressao.gaveta", registo_opcional(&servicos::impressao_gaveta));
  t.adicionar("impressao.estado", sem_parametros(&servicos::impressao_estado));
}

}  // namespace mercalo::rpc
