/*
 * Saves single rows of the lookup tables and gathers those tables, with the current `posto` and
 * several settings, into one JSON object. The table name in a save request only selects among
 * fixed SQL statements and does not become part of their text. An id in the request means an
 * update, its absence an insert. Saving needs the tables permission, while reading needs only a
 * session.
 */
#include "services/catalogo/tabelas.h"

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/sistema/modos.h"
#include "services/catalogo/ramos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tabela_guardar(EstadoApp& estado, const rpc::tabela::TabelaIn& in) {
  exigir_permissao(estado, "sistema.tabelas");
  // The check is made on the trimmed text, before a connection is taken, so both branches below
  // can rely on a description that is not empty.
  const std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("A descrição é obrigatória.");
  const std::string& t = in.tabela;
  auto c = estado.pool.obter();
  // This chain has no branch for "taxas", so a VAT rate sent with an id ends in the same error as
  // an unknown table. Each update writes all the columns it names: an absent optional field is not
  // kept but replaced by its default, family 1 for a sub-family and an empty abbreviation for a
  // unit.
  if (in.id) {
    const int64_t id = *in.id;
    if (t == "familias")
      c.executar("UPDATE familias SET descricao = ? WHERE id = ?", {descricao, id});
    else if (t == "subfamilias")
      c.executar("UPDATE subfamilias SET familia_id = ?, descricao = ? WHERE id = ?",
                 {in.familia_id.value_or(1), descricao, id});
    else if (t == "unidades")
      c.executar("UPDATE unidades SET descricao = ?, abreviatura = ? WHERE id = ?",
                 {descricao, in.abreviatura.value_or(""), id});
    else if (t == "armazens")
      c.executar("UPDATE armazens SET nome = ? WHERE id = ?", {descricao, id});
    else
      throw erro_msg("Tabela não suportada.");  // a VAT rate is never edited
    return {{"id", id}};
  }
  // Left without a value because each branch either assigns it or throws. A new table needs a
  // branch here and, if its rows may be edited, one in the chain above.
  int64_t id;
  // A rate sent without a code is stored as NOR, and one without a percentage as 0.
  if (t == "taxas")
    id = c.inserir("INSERT INTO taxas_iva (codigo, descricao, percentagem) VALUES (?, ?, ?)",
                   {in.codigo.value_or("NOR"), descricao, in.percentagem.value_or(0.0)});
  else if (t == "familias")
    id = c.inserir("INSERT INTO familias (descricao) VALUES (?)", {descricao});
  else if (t == "subfamilias")
    id = c.inserir("INSERT INTO subfamilias (familia_id, descricao) VALUES (?, ?)",
                   {in.familia_id.value_or(1), descricao});
  else if (t == "unidades")
    id = c.inserir("INSERT INTO unidades (descricao, abreviatura) VALUES (?, ?)",
                   {descricao, in.abreviatura.value_or("")});
  else if (t == "armazens")
    id = c.inserir("INSERT INTO armazens (nome) VALUES (?)", {descricao});
  else
    throw erro_msg("Tabela não suportada.");
  return {{"id", id}};
}

Json tabelas(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  Json r = Json::object();
  // Families, sub-families and units are listed whole, whereas the lists filtered by `ativo = 1`
  // below drop retired rows, so an old record may refer to an entry that is absent from them.
  r["familias"] = c.linhas("SELECT * FROM familias ORDER BY descricao");
  r["subfamilias"] = c.linhas("SELECT * FROM subfamilias ORDER BY descricao");
  r["unidades"] = c.linhas("SELECT * FROM unidades ORDER BY descricao");
  r["taxas"] = c.linhas("SELECT * FROM taxas_iva WHERE ativo = 1 ORDER BY percentagem DESC");
  r["motivos"] = c.linhas("SELECT * FROM motivos_isencao ORDER BY codigo");
  r["armazens"] = c.linhas("SELECT * FROM armazens WHERE ativo = 1 ORDER BY id");
  // The comparison also drops a row whose code is null, since `NULL <> 'DE'` is not true in SQL.
  r["modos_pagamento"] = c.linhas("SELECT * FROM modos_pagamento WHERE ativo = 1 AND codigo <> 'DE' ORDER BY ordem");
  r["tipos_documento"] = c.linhas("SELECT * FROM tipos_documento WHERE ativo = 1 ORDER BY ordem");
  // The columns are named here, so a new column in `postos` reaches the caller only when added to
  // this list; the `SELECT *` lists pass new columns on by themselves.
  r["postos"] = c.linhas("SELECT id, descricao, armazem_id, serie_prefixo FROM postos ORDER BY id");
  // Read once, so that the id, the warehouse and the full object in the answer describe the same
  // `posto`.
  const Posto posto = posto_atual(estado);
  r["posto_id"] = posto.id;
  r["armazem_id"] = posto.armazem_id;
  r["posto"] = posto_para_json(posto);
  // True only for the exact text "1"; any other stored value gives false.
  r["precos_com_iva"] = db::ler_config(c, "vendas.precos_com_iva") == "1";
  r["fidelizacao"] = config_fidelizacao_json(ler_config_fidelizacao(c));
  r["ramo"] = ler_ramo(c);
  r["modo"] = ler_modo(c);
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_tabelas(Tabela& t) {
  t.adicionar("tabela.guardar", com_registo(&servicos::tabela_guardar));
  t.adicionar("tabelas", sem_parametros(&servicos::tabelas));
}

}  // namespace mercalo::rpc
