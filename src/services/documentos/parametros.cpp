/*
 * Reads and saves the settings behind the document screens: document types, payment modes and a
 * fixed table of on/off options. The RPC handlers check one shared permission before they touch
 * the database, then validate and write. The two option readers make no such check, as other
 * services call them with their own executor. Saving only updates rows that exist; it creates no
 * type or mode.
 */
#include "services/documentos/parametros.h"

#include <span>
#include <string_view>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Pairs the name used in the JSON with the configuration key that stores the value; reading and
// saving both go through this table.
struct OpcaoDocumento {
  std::string_view opcao;
  std::string_view chave;
};

// The print options come first; the last is a sales setting the same screen keeps.
constexpr OpcaoDocumento kOpcoesDocumento[] = {
    {"mostrar_bancos", "doc.mostrar_bancos"},    {"valor_extenso", "doc.valor_extenso"},
    {"assinaturas", "doc.assinaturas"},          {"mostrar_operador", "doc.mostrar_operador"},
    {"precos_com_iva", "vendas.precos_com_iva"},
};
// Must match the number of print options at the head of the table: a new one goes before
// precos_com_iva and raises this count, or the printed form's answer would lack it.
constexpr size_t kOpcoesImpressao = 4;

constexpr std::string_view kPermissao = "sistema.parametrizacao";

// A setting with any value other than "1" reads as false, so each option is always present in the
// object.
Json ler_opcoes_da_lista(db::Executor& c, std::span<const OpcaoDocumento> opcoes) {
  Json r = Json::object();
  for (const auto& o : opcoes) r[std::string(o.opcao)] = db::ler_config(c, o.chave) == "1";
  return r;
}

}  // namespace

Json ler_opcoes_documento(db::Executor& c) { return ler_opcoes_da_lista(c, kOpcoesDocumento); }

Json ler_opcoes_impressao(db::Executor& c) {
  return ler_opcoes_da_lista(c, std::span(kOpcoesDocumento).first(kOpcoesImpressao));
}

Json parametros_obter(EstadoApp& estado) {
  exigir_permissao(estado, kPermissao);
  auto c = estado.pool.obter();
  Json r = Json::object();
  // VENDAS types come first, COMPRAS second and every other group after them; within a group ordem
  // decides, then the code.
  r["tipos"] = c.linhas(
      "SELECT * FROM tipos_documento "
      "ORDER BY CASE grupo WHEN 'VENDAS' THEN 0 WHEN 'COMPRAS' THEN 1 ELSE 2 END, ordem, codigo");
  // The left join keeps a mode that has no account yet, with conta null.
  r["modos"] = c.linhas(
      "SELECT m.*, c.descricao AS conta FROM modos_pagamento m LEFT JOIN contas c ON c.id = m.conta_id "
      "WHERE m.codigo NOT IN ('CS', 'DE') ORDER BY m.ordem, m.codigo");
  r["contas"] = c.linhas("SELECT id, descricao, tipo FROM contas WHERE ativo = 1 ORDER BY descricao, id");
  r["opcoes"] = ler_opcoes_documento(c);
  return r;
}

// All checks run before the write, so a refused call changes nothing. The bounds are inclusive: 1
// and 4 copies pass, 0 and 5 do not. The code only selects the row and cannot be changed here.
Json parametros_tipo_guardar(EstadoApp& estado, const rpc::parametros::TipoIn& in) {
  exigir_permissao(estado, kPermissao);
  std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("A descrição do documento é obrigatória.");
  if (in.vias < 1 || in.vias > 4) throw erro_msg("O número de vias tem de estar entre 1 e 4.");
  if (in.validade_dias < 0 || in.validade_dias > 3650) throw erro_msg("A validade tem de estar entre 0 e 3650 dias.");
  if (in.formato != "A4" && in.formato != "A5") throw erro_msg("Formato inválido (A4 ou A5).");
  int64_t n = estado.pool.obter().executar(
      "UPDATE tipos_documento SET descricao = ?, vias = ?, validade_dias = ?, repetir_linhas = ?, prefixo_extenso = ?, "
      "texto_rodape = ?, formato = ? WHERE codigo = ?",
      {descricao, in.vias, in.validade_dias, in.repetir_linhas, texto_opcional(in.prefixo_extenso),
       texto_opcional(in.texto_rodape), in.formato, in.codigo});
  // No row updated means that no type has this code.
  if (n == 0) throw Erro::nao_encontrado();
  return nullptr;
}

Json parametros_modo_guardar(EstadoApp& estado, const rpc::parametros::ModoIn& in) {
  exigir_permissao(estado, kPermissao);
  if (in.codigo == "CS") throw erro_msg("A compensação de saldo não movimenta dinheiro.");
  auto c = estado.pool.obter();
  // The account must exist and be active, even when the call only switches the mode off.
  if (!c.inteiro("SELECT 1 FROM contas WHERE id = ? AND ativo = 1", {in.conta_id})) throw erro_msg("Conta inválida.");
  // NU can still be moved to another account; only switching it off is refused.
  if (!in.ativo && in.codigo == "NU") throw erro_msg("O numerário não pode ser desactivado.");
  if (c.executar("UPDATE modos_pagamento SET conta_id = ?, ativo = ? WHERE codigo = ?",
                 {in.conta_id, in.ativo, in.codigo}) == 0)
    throw Erro::nao_encontrado();
  return nullptr;
}

// Works on the raw JSON so that an absent option differs from a false one: {"assinaturas": false,
// "valor_extenso": "x"} stores "0" for the first and leaves the second as it was. Unknown names
// are ignored, and all the writes commit together.
Json parametros_opcoes_guardar(EstadoApp& estado, const Json& params) {
  exigir_permissao(estado, kPermissao);
  auto tx = db::iniciar_transacao(estado.pool);
  if (params.is_object())
    for (const auto& o : kOpcoesDocumento)
      if (auto it = params.find(std::string(o.opcao)); it != params.end() && it->is_boolean())
        db::gravar_config(tx, o.chave, it->get<bool>() ? "1" : "0");
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_parametros(Tabela& t) {
  t.adicionar("parametros.obter", sem_parametros(&servicos::parametros_obter));
  t.adicionar("parametros.tipoGuardar", com_registo(&servicos::parametros_tipo_guardar));
  t.adicionar("parametros.modoGuardar", com_registo(&servicos::parametros_modo_guardar));
  t.adicionar("parametros.opcoesGuardar", com_parametros(&servicos::parametros_opcoes_guardar));
}

}  // namespace mercalo::rpc
