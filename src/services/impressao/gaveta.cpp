#include "services/impressao/gaveta.h"

#include "rpc/tabela.h"
#include "services/documentos/obter.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

bool pagou_em_numerario(const Json& documento) {
  if (!documento.contains("pagamentos") || !documento["pagamentos"].is_array()) return false;
  for (const Json& p : documento["pagamentos"])
    if (p.value("modo_codigo", std::string()) == "NU") return true;
  return false;
}

}  // namespace

std::string inicio_talao(unsigned colunas, bool acentos) {
  std::string r = "\x1B\x40\x1B\x4D";
  r += char(colunas >= 48 ? 1 : 0);
  if (acentos) r += "\x1B\x74\x02";
  return r;
}

std::string pulso_gaveta(const ConfigImpressora& c) {
  std::string r = inicio_talao(c.colunas, c.acentos) + "\x1B\x70";
  r += char(c.pino == 5 ? 1 : 0);
  r += "\x19\xFA";
  return r;
}

Json impressao_gaveta(EstadoApp& estado, const rpc::impressao::GavetaIn& in) {
  if (!in.documento_id) {
    exigir_permissao(estado, "caixa.movimentos");
    const ConfigImpressora c = exigir_escpos(estado);
    enviar_impressora(c, pulso_gaveta(c));
    return {{"gaveta", true}};
  }
  const ConfigImpressora c = ler_impressora_posto(estado);
  if (!c.ativo || c.destino.empty() || c.gaveta == "nunca") return {{"gaveta", false}};
  if (c.gaveta == "numerario" && !pagou_em_numerario(obter_documento(estado, *in.documento_id)))
    return {{"gaveta", false}};
  enviar_impressora(c, pulso_gaveta(c));
  return {{"gaveta", true}};
}

Json impressao_estado(EstadoApp& estado) {
  sessao_obrigatoria(estado);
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
          {"sistema", "windows"}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_impressao_gaveta(Tabela& t) {
  t.adicionar("impressao.gaveta", registo_opcional(&servicos::impressao_gaveta));
  t.adicionar("impressao.estado", sem_parametros(&servicos::impressao_estado));
}

}  // namespace mercalo::rpc
