/*
 * Prints a document's receipt or a test receipt on the workstation's thermal printer. Both
 * requests check the caller, then the printer settings, and only then fetch data through other RPC
 * methods. The whole byte stream is built in memory before anything is sent, so a failure while
 * building prints nothing. Copies and the drawer pulse travel in one job.
 */
#include "services/impressao/talao.h"

#include <algorithm>

#include "core/relogio.h"
#include "rpc/despacho.h"
#include "rpc/tabela.h"
#include "services/impressao/formatos.h"
#include "services/impressao/gaveta.h"
#include "services/impressao/talao_blocos.h"
#include "services/impressao/talao_escpos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr const char* kNomesDasVias[] = {"Original", "Duplicado", "Triplicado", "Quadruplicado"};

}  // namespace

std::string talao_de_teste(const ConfigImpressora& c, const Posto& posto, const std::string& empresa) {
  Talao t = inicio_talao(c.colunas, c.acentos);
  // Centred and bold. The sequences that end these modes contain a NUL, so they are appended with
  // an explicit length.
  t.bytes += "\x1B\x61\x01\x1B\x45\x01";
  texto_talao(t, empresa);
  t.bytes.append("\x1B\x45\x00", 3);
  texto_talao(t, "TESTE DE IMPRESSÃO");
  t.bytes.append("\x1B\x61\x00", 3);
  separador(t);
  const std::string agora = agora_iso();
  texto_talao(t, "Posto: " + posto.descricao + " (#" + std::to_string(posto.id) + ")");
  texto_talao(t, "Ligação: " + c.ligacao + " → " + c.destino);
  texto_talao(t, "Colunas: " + std::to_string(c.colunas));
  // Skips the ten characters of the date and the separator: "2026-03-07T10:15:00" leaves
  // "10:15:00". The min keeps substr from throwing on a shorter text.
  texto_talao(t, "Data: " + data_dmy(agora) + " " + agora.substr(std::min<size_t>(11, agora.size())));
  texto_talao(t, "Acentuação: ação, português, José, Nº 1 — çÇãõáé");
  separador(t);
  duas_colunas(t, "Exemplo de valor", valor_kz(1234567));
  duas_colunas(t, "Quantidade", quantidade_texto(2.5));
  t.bytes += "\x1B\x45\x01\x1D\x21\x11";
  // Double-width characters fill two columns each, so 42 columns hold 21. The full width must be
  // back before the next separator.
  t.colunas = c.colunas / 2;
  duas_colunas(t, "TOTAL", valor_kz(1234567));
  t.colunas = c.colunas;
  t.bytes.append("\x1D\x21\x00\x1B\x45\x00", 6);
  separador(t);
  t.bytes += "\x1B\x61\x01";
  texto_talao(t, "Se este talão saiu direito, a impressora está pronta.");
  fim_talao(t, c.cortar);
  // The start bytes are already in this stream, so the bare pulse is enough.
  if (c.gaveta != "nunca") t.bytes += impulso_gaveta(c);
  return std::move(t.bytes);
}

Json impressao_talao(EstadoApp& estado, const rpc::impressao::TalaoIn& in) {
  sessao_obrigatoria(estado);
  const ConfigImpressora c = exigir_escpos(estado);
  const Json documento = rpc::executar_rpc(estado, "documentos.obter", {{"id", in.id}});
  // Absent or 0 gives one copy, and 9 gives 4, the number of names in kNomesDasVias.
  const uint64_t vias = in.vias && *in.vias != 0 ? std::min<uint64_t>(*in.vias, 4) : 1;
  // A choice in the request wins over the setting; without one, "numerario" looks at the payments.
  const bool gaveta = in.gaveta ? *in.gaveta
                                : c.gaveta == "sempre" || (c.gaveta == "numerario" && pagou_em_numerario(documento));
  std::string trabalho;
  for (uint64_t i = 0; i < vias; ++i) {
    const std::string nome = kNomesDasVias[std::min<uint64_t>(i, 3)];
    // talao_escpos recognises a second copy by the leading "2.", so this text and that test must
    // change together.
    trabalho += talao_escpos(c, documento, in.segunda_via ? "2.ª via (" + nome + ")" : nome);
  }
  if (gaveta) trabalho += pulso_gaveta(c);
  // One send for all the copies, so the drawer opens at most once, after the last of them.
  enviar_impressora(c, trabalho);
  return {{"vias", vias}, {"gaveta", gaveta}};
}

Json impressao_teste(EstadoApp& estado) {
  exigir_permissao(estado, "pos.config_posto");
  const ConfigImpressora c = exigir_escpos(estado);
  const Json empresa = rpc::executar_rpc(estado, "empresa.obter", nullptr);
  enviar_impressora(c, talao_de_teste(c, posto_atual(estado), json_texto(empresa, "nome")));
  return {{"ok", true}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_impressao_talao(Tabela& t) {
  t.adicionar("impressao.talao", com_registo(&servicos::impressao_talao));
  t.adicionar("impressao.teste", sem_parametros(&servicos::impressao_teste));
}

}  // namespace mercalo::rpc
