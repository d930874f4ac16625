/*
 * Builds audit rows from two snapshots of a record and inserts them. Around a changing call, the
 * key is taken from the parameters, the record is read before and after the handler on the same
 * transaction, and the differences become one row written before the commit. Batch saves and
 * callers with their own snapshots enter further down the same path, at linha_da_alteracao, which
 * decides whether there is a row at all. Values are compared raw and masked afterwards, an order
 * that must stay or a changed secret would look unchanged.
 */
#include "auditoria/registo.h"

#include <charconv>

#include "auditoria/nomes.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/indice_de_pesquisa.h"

namespace mercalo::auditoria {

namespace {

// Settings whose key starts with one of these are left out of the "config" snapshot. Among them is
// auditoria.ultimo_selo, which sealing itself rewrites and which would otherwise show up as a
// changed setting.
const char* const kPrefixosExcluidos[] = {"auditoria.", "rede.ultimo", "fe.ultimo", "atualizacao.ultima"};

std::optional<std::string> json_opt(const std::optional<Json>& v) {
  // An absent snapshot is stored as SQL NULL, not as JSON text.
  if (!v) return std::nullopt;
  return json_compacto(*v);
}

// Table and column names come from the code's own audit table; refuse
// anything that is not a plain identifier before it reaches SQL.
bool identificador(std::string_view s) {
  // Identifiers cannot be bound as parameters, so they are joined into the SQL text, and this
  // check has to come before that.
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Strict equality: an integer and a float are never equal.
bool iguais(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // The library's own == holds 1 and 1.0 equal, hence this test. Signed and unsigned integers
    // still compare by value, because numbers are handled before the type comparison below.
    if (a.is_number_float() != b.is_number_float()) return false;
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    // Nested values go through iguais again, so the rule on numbers holds at any depth.
    for (size_t i = 0; i < a.size(); ++i)
      if (!iguais(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto jt = b.find(it.key());
      if (jt == b.end() || !iguais(*it, *jt)) return false;
    }
    return true;
  }
  return a == b;
}

bool zero(const Json& v) {
  return (v.is_number_integer() && v.get<int64_t>() == 0) || (v.is_number_float() && v.get<double>() == 0.0);
}

// Used when only one snapshot exists, for a record created or removed. Empty values would only be
// noise there, so null, "" and 0 are left out; a false is not a number and stays.
Json campos_da_ficha(const Json& ficha) {
  Json r = Json::object();
  for (auto it = ficha.begin(); it != ficha.end(); ++it) {
    const auto& v = *it;
    const std::string& k = it.key();
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || zero(v)) continue;
    if (k == "id" || k == "criado_em" || campo_ignorado(k)) continue;
    r[k] = valor_auditado(k, v);
  }
  return r;
}

// Walks the keys of both snapshots, each key once, and returns the changed fields as two objects
// with the same keys. A key missing on one side counts as null, so missing against null is no
// change, while null against "" is one.
std::pair<Json, Json> comparar(const Json& antes, const Json& depois) {
  Json a = Json::object(), d = Json::object();
  auto campo = [&](const std::string& k) {
    const Json nulo;
    const Json& va = antes.contains(k) ? antes.at(k) : nulo;
    const Json& vd = depois.contains(k) ? depois.at(k) : nulo;
    if (iguais(va, vd) || campo_ignorado(k)) return;
    Json ra = valor_auditado(k, va), rd = valor_auditado(k, vd);
    // Two different values can look the same once masked, summarised or cut. A changed password
    // would read "•••" on both sides, so the later one becomes "••• (novo)".
    if (iguais(ra, rd)) rd = (rd.is_string() ? rd.get<std::string>() : std::string("•••")) + " (novo)";
    a[k] = std::move(ra);
    d[k] = std::move(rd);
  };
  for (auto it = antes.begin(); it != antes.end(); ++it) campo(it.key());
  for (auto it = depois.begin(); it != depois.end(); ++it)
    if (!antes.contains(it.key())) campo(it.key());
  return {a, d};
}

std::optional<std::string> nome_na_ficha(const std::optional<Json>& ficha) {
  if (!ficha || !ficha->is_object()) return std::nullopt;
  for (const auto& campo : campos_nome()) {
    auto it = ficha->find(campo);
    // Only text serves as a name: a numeric code is passed over, and so is a blank text, and the
    // next field is tried.
    if (it == ficha->end() || !it->is_string()) continue;
    auto t = aparar_unicode(it->get_ref<const std::string&>());
    if (!t.empty()) return std::string(t);
  }
  return std::nullopt;
}

bool le_como_inteiro(const std::string& t, int64_t& v) {
  std::string_view s(t);
  // from_chars does not take a leading plus, so "+7" is read as 7. The whole text must be the
  // number: "7a", "" and a value beyond 64 bits return false.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

LinhaAuditoria linha_do_chamador(const EstadoApp& estado, std::string acao, std::string detalhe) {
  LinhaAuditoria l;
  // With no session the user stays empty and is stored as NULL.
  if (auto s = sessao_atual(estado)) l.utilizador_id = s->id;
  l.posto_id = posto_atual(estado).id;
  l.origem = origem_atual();
  l.acao = std::move(acao);
  l.detalhe = std::move(detalhe);
  return l;
}

void gravar_auditoria_tx(db::Executor& tx, const LinhaAuditoria& l) {
  // The time is taken at the insert, not when the row was built, and the values must follow the
  // order of the column list.
  tx.executar(
      "INSERT INTO auditoria (data_hora, utilizador_id, acao, detalhe, entidade, registo_id, antes, depois, posto_id, "
      "origem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {agora_local_sql(), l.utilizador_id, l.acao, l.detalhe, l.entidade, l.registo_id, json_opt(l.antes),
       json_opt(l.depois), l.posto_id, l.origem});
}

void gravar_auditoria(const db::Pool& pool, const LinhaAuditoria& l) {
  auto tx = db::iniciar_transacao(pool);
  gravar_auditoria_tx(tx, l);
  tx.commit();
}

std::optional<std::string> texto_do_id(const Json& v) {
  if (v.is_string()) {
    auto t = aparar_unicode(v.get_ref<const std::string&>());
    if (t.empty() || t == "0") return std::nullopt;
    return std::string(t);
  }
  // Must come before the integer test, which is true for unsigned numbers as well: a value above
  // the signed range would be read there as negative.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() == 0) return std::nullopt;
    return std::to_string(v.get<uint64_t>());
  }
  if (v.is_number_integer()) {
    if (v.get<int64_t>() == 0) return std::nullopt;
    return std::to_string(v.get<int64_t>());
  }
  if (v.is_number_float()) return json_compacto(v);
  return std::nullopt;
}

namespace {

// A key as the target's table keeps it: currency codes in capitals.
std::optional<std::string> chave_como_na_tabela(const AlvoAuditoria& alvo, std::optional<std::string> chave) {
  if (chave && alvo.entidade == "moedas") chave = maiusculas_unicode(*chave);
  return chave;
}

}  // namespace

std::optional<std::string> id_do_registo(const AlvoAuditoria& alvo, const Json& params) {
  // No parameter names the record: "empresa" has the fixed key "1", and for other tables
  // auditar_uma_vez looks for the key in the handler's result.
  if (alvo.campo_id.empty()) return alvo.entidade == "empresa" ? std::optional<std::string>("1") : std::nullopt;
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(alvo.campo_id);
  if (it == params.end()) return std::nullopt;
  return chave_como_na_tabela(alvo, texto_do_id(*it));
}

// None stands for a record not found, a key or identifier that cannot be used, and a read that
// failed alike, so a failed snapshot does not by itself stop the call being audited. For "config"
// the key is not used: the snapshot is the whole table.
std::optional<Json> instantaneo_registo(db::Executor& c, const AlvoAuditoria& alvo,
                                        const std::optional<std::string>& chave) {
  try {
    if (alvo.entidade == "config") {
      Json r = Json::object();
      auto st = c.consultar("SELECT chave, valor FROM config");
      while (st.passo()) {
        std::string k = st.texto(0);
        bool excluida = false;
        for (const char* p : kPrefixosExcluidos) excluida = excluida || k.starts_with(p);
        if (!excluida) r[k] = st.texto(1);
      }
      return r;
    }
    if (!chave || !identificador(alvo.entidade) || !identificador(alvo.coluna)) return std::nullopt;
    std::string sql = "SELECT * FROM " + alvo.entidade + " WHERE " + alvo.coluna + " = ?";
    int64_t n;
    // Only an "id" column gets its key bound as an integer. In another column the text is kept, so
    // a code "007" does not become 7.
    if (alvo.coluna == "id" && le_como_inteiro(*chave, n)) return c.linha(sql, {n});
    return c.linha(sql, {*chave});
  } catch (const Erro&) {
    return std::nullopt;
  }
}

std::optional<Json> instantaneo_registo(const EstadoApp& estado, const AlvoAuditoria& alvo,
                                        const std::optional<std::string>& chave) {
  try {
    // Inside the try, so that failing to get a connection also ends as none.
    auto c = estado.pool.obter();
    return instantaneo_registo(c, alvo, chave);
  } catch (const Erro&) {
    return std::nullopt;
  }
}

// Chooses the action, reduces the snapshots to what changed and words the detail. If article 12,
// "Parafuso", goes from preco1 10 to 12, with no fixed action, the row is ALTERAR with {preco1:
// 10} and {preco1: 12}, and its detail reads "Artigo «Parafuso» (n.º 12): preço 1".
std::optional<LinhaAuditoria> linha_da_alteracao(const EstadoApp& estado, const AlvoAuditoria& alvo,
                                                 const std::optional<std::string>& chave,
                                                 const std::optional<Json>& antes, const std::optional<Json>& depois,
                                                 const std::optional<std::string>& motivo) {
  std::string acao;
  // A fixed ELIMINAR whose record can still be read afterwards did not remove it, so it is logged
  // as DESACTIVAR.
  if (alvo.acao)
    acao = (*alvo.acao == "ELIMINAR" && depois) ? "DESACTIVAR" : *alvo.acao;
  else
    acao = antes ? "ALTERAR" : "CRIAR";

  std::optional<Json> obj_antes, obj_depois;
  // With neither snapshot there is no row, even for a fixed action.
  if (!antes && !depois) return std::nullopt;
  if (!antes) {
    obj_depois = campos_da_ficha(*depois);
  } else if (!depois) {
    obj_antes = campos_da_ficha(*antes);
  } else {
    auto [a, d] = comparar(*antes, *depois);
    if (d.empty() && a.empty()) {
      // A fixed action is an event in itself: it leaves a row without before and after values even
      // when no field differs.
      if (!alvo.acao) return std::nullopt;
    } else {
      obj_antes = std::move(a);
      obj_depois = std::move(d);
    }
  }

  std::string detalhe = nome_da_entidade(alvo.entidade);
  if (alvo.entidade != "config")
    if (auto nome = nome_na_ficha(depois ? depois : antes)) detalhe += " «" + *nome + "»";
  if (chave && alvo.coluna == "id" && alvo.entidade != "empresa") detalhe += " (n.º " + *chave + ")";
  if ((acao == "ALTERAR" || alvo.entidade == "config") && obj_depois) {
    std::string campos;
    for (auto it = obj_depois->begin(); it != obj_depois->end(); ++it) {
      if (!campos.empty()) campos += ", ";
      // Settings are listed by their exact keys, since rotulo_do_campo would turn their
      // underscores into spaces.
      campos += alvo.entidade == "config" ? it.key() : rotulo_do_campo(it.key());
    }
    detalhe += ": " + campos;
  }
  if (motivo && !aparar_unicode(*motivo).empty()) detalhe += " — motivo: " + std::string(aparar_unicode(*motivo));

  LinhaAuditoria l = linha_do_chamador(estado, acao, detalhe);
  l.entidade = alvo.entidade;
  // A settings row covers the whole table, so it names no single record.
  if (alvo.entidade != "config") l.registo_id = chave;
  l.antes = std::move(obj_antes);
  l.depois = std::move(obj_depois);
  return l;
}

void auditar_chamada(const EstadoApp& estado, const AlvoAuditoria& alvo, const std::optional<std::string>& chave,
                     const std::optional<Json>& antes, const std::optional<Json>& depois,
                     const std::optional<std::string>& motivo) {
  if (auto l = linha_da_alteracao(estado, alvo, chave, antes, depois, motivo)) gravar_auditoria(estado.pool, *l);
}

void auditar_chamada_tx(db::Executor& tx, const EstadoApp& estado, const AlvoAuditoria& alvo,
                        const std::optional<std::string>& chave, const std::optional<Json>& antes,
                        const std::optional<Json>& depois, const std::optional<std::string>& motivo) {
  if (auto l = linha_da_alteracao(estado, alvo, chave, antes, depois, motivo)) gravar_auditoria_tx(tx, *l);
}

void auditar_lote(db::Executor& tx, const EstadoApp& estado, const std::string& entidade, int64_t id,
                  const std::optional<Json>& antes, const std::optional<Json>& depois,
                  const std::optional<std::string>& acao) {
  // The key is given directly, so the parameter name in the third place is not used. Without an
  // action, the presence of `antes` decides between ALTERAR and CRIAR.
  AlvoAuditoria alvo{entidade, "id", "id", acao};
  auditar_chamada_tx(tx, estado, alvo, std::to_string(id), antes, depois);
}

namespace {

Json auditar_uma_vez(EstadoApp& estado, const AlvoAuditoria& alvo, const Json& params,
                     const std::function<Json()>& manipulador) {
  const auto chave = id_do_registo(alvo, params);
  std::optional<Json> antes;
  db::TransacaoDaChamada tx(estado.pool);
  // Registered before the handler runs, because the handler's first write is what triggers it;
  // registered later, it would miss the earlier state.
  tx.ao_iniciar([&](db::Executor& c) { antes = instantaneo_registo(c, alvo, chave); });
  Json resultado = manipulador();
  if (!tx.iniciada() && !alvo.acao) return resultado;
  // Needed for a fixed action whose handler wrote nothing: the snapshot and the row below still
  // need the open transaction.
  tx.iniciar();
  auto depois_chave = id_do_registo(alvo, params);
  if (!depois_chave) {
    // A creating call learns its key from the result, which may be an object or the bare key:
    // {"id": 57} and 57 both give "57".
    const Json& id = resultado.is_object() && resultado.contains(alvo.coluna) ? resultado[alvo.coluna] : resultado;
    depois_chave = chave_como_na_tabela(alvo, texto_do_id(id));
  }
  // Read on the same transaction, so it sees the handler's changes before they are committed.
  auto depois = instantaneo_registo(tx, alvo, depois_chave);
  std::optional<std::string> motivo;
  if (params.is_object())
    if (auto it = params.find("motivo"); it != params.end() && it->is_string()) motivo = it->get<std::string>();
  auditar_chamada_tx(tx, estado, alvo, depois_chave, antes, depois, motivo);
  tx.commit();
  return resultado;
}

}  // namespace

Json auditar_em_volta(EstadoApp& estado, const AlvoAuditoria& alvo, const Json& params,
                      const std::function<Json()>& manipulador) {
  // The key, the first snapshot and the transaction are made inside auditar_uma_vez, so a second
  // run starts afresh. The handler must bear being run twice, including whatever it does outside
  // the database.
  return db::sem_falhar_pela_pesquisa(estado.pool, [&] { return auditar_uma_vez(estado, alvo, params, manipulador); });
}

}  // namespace mercalo::auditoria
