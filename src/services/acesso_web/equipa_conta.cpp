/*
 * Brings the team kept in the company's online account (shops, tills and employees) into the local
 * tables. receber_equipa_conta asks the service, sending the version last applied, and hands the
 * answer to aplicar_equipa_conta. That function skips a version already applied and otherwise
 * writes the lists, the new version and an audit row in one transaction. Shops go first, because
 * tills and employees refer to them by name. Items that cannot be applied are skipped, some with a
 * warning that is returned and audited.
 */
#include "services/acesso_web/equipa_conta.h"

#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rede/servico_online.h"
#include "segredos/segredos.h"
#include "services/acesso_web/acesso_web.h"

namespace mercalo::acesso_web {

namespace {

// Holds the last version applied, as decimal text; versao_equipa_conta reads it back.
constexpr std::string_view kChaveVersaoEquipa = "conta.equipa_versao";

// A text member, trimmed and cut to n characters; "" for anything else.
std::string texto_da_equipa(const Json& item, const char* membro, size_t n) {
  auto it = item.find(membro);
  if (it == item.end() || !it->is_string()) return {};
  std::string_view t = aparar_unicode(it->get_ref<const std::string&>());
  return std::string(t.substr(0, bytes_dos_primeiros(t, n)));
}

// A boolean member: true unless it is the boolean false.
bool activo_da_equipa(const Json& item) {
  auto it = item.find("ativo");
  return it == item.end() || !it->is_boolean() || it->get<bool>();
}

// Returns a reference, so the fallback is a static array that outlives the call. A missing list
// means nothing to apply; it does not delete rows.
const Json& lista_da_equipa(const Json& equipa, const char* membro) {
  static const Json vazia = Json::array();
  auto it = equipa.find(membro);
  return it != equipa.end() && it->is_array() ? *it : vazia;
}

// Among shops with the same name an active one wins, then the lowest id. SQLite's NOCASE folds
// ASCII letters only, so "LOJA" matches "Loja" but "SÃO" does not match "São".
std::optional<int64_t> loja_por_nome(db::Executor& tx, const std::string& nome) {
  return tx.inteiro("SELECT id FROM armazens WHERE nome = ? COLLATE NOCASE ORDER BY ativo DESC, id LIMIT 1", {nome});
}

void aplicar_lojas(db::Executor& tx, const Json& equipa) {
  for (const Json& item : lista_da_equipa(equipa, "lojas")) {
    if (!item.is_object()) continue;
    const std::string id = texto_da_equipa(item, "id", 40), nome = texto_da_equipa(item, "nome", 60);
    if (id.empty() || nome.empty()) continue;
    const bool ativo = activo_da_equipa(item);
    // Looks for the account id first, then for a row of the same name not yet linked. LIMIT 1
    // covers the whole union, so this relies on the rows of the first SELECT coming first.
    auto existente = tx.inteiro(
        "SELECT id FROM armazens WHERE conta_id = ?1 UNION ALL SELECT id FROM armazens WHERE conta_id IS NULL AND "
        "nome = ?2 COLLATE NOCASE LIMIT 1",
        {id, nome});
    // Both branches store conta_id, so later versions find the row by id. A local "Centro" linked
    // this way is renamed, not duplicated, when the account calls it "Centro 2".
    if (existente)
      tx.executar("UPDATE armazens SET nome = ?, ativo = ?, conta_id = ? WHERE id = ?", {nome, ativo, id, *existente});
    else
      tx.executar("INSERT INTO armazens (nome, ativo, conta_id) VALUES (?, ?, ?)", {nome, ativo, id});
  }
}

void aplicar_postos(db::Executor& tx, const Json& equipa, std::vector<std::string>& avisos) {
  for (const Json& item : lista_da_equipa(equipa, "postos")) {
    if (!item.is_object()) continue;
    const std::string id = texto_da_equipa(item, "id", 40), descricao = texto_da_equipa(item, "descricao", 60),
                      loja = texto_da_equipa(item, "loja", 60);
    if (id.empty() || descricao.empty()) continue;
    auto armazem = loja_por_nome(tx, loja);
    // A till must belong to a shop, so one with an unknown shop is left out, with a warning.
    if (!armazem) {
      avisos.push_back("Posto «" + descricao + "»: a loja «" + loja + "» não existe.");
      continue;
    }
    auto existente = tx.inteiro(
        "SELECT id FROM postos WHERE conta_id = ?1 UNION ALL SELECT id FROM postos WHERE conta_id IS NULL AND "
        "descricao = ?2 COLLATE NOCASE LIMIT 1",
        {id, descricao});
    // An update keeps the till's own serie_prefixo and opcoes. A new till starts with an empty
    // prefix and the opcoes of till 1.
    if (existente)
      tx.executar("UPDATE postos SET descricao = ?, armazem_id = ?, conta_id = ? WHERE id = ?",
                  {descricao, *armazem, id, *existente});
    else
      tx.executar(
          "INSERT INTO postos (descricao, armazem_id, serie_prefixo, opcoes, conta_id) VALUES (?, ?, '', (SELECT "
          "opcoes FROM postos WHERE id = 1), ?)",
          {descricao, *armazem, id});
  }
}

void aplicar_funcionarios(db::Executor& tx, const Json& equipa, std::vector<std::string>& avisos) {
  std::set<std::string> perfis;
  for (auto q = tx.consultar("SELECT codigo FROM perfis"); q.passo();) perfis.insert(q.texto(0));
  for (const Json& item : lista_da_equipa(equipa, "funcionarios")) {
    if (!item.is_object()) continue;
    // Login goes to lower case and profile to upper case, so "admin" from the site meets the code
    // ADMIN in perfis.
    const std::string id = texto_da_equipa(item, "id", 40), login = minusculas_unicode(texto_da_equipa(item, "login", 40)),
                      nome = texto_da_equipa(item, "nome", 80),
                      perfil = maiusculas_unicode(texto_da_equipa(item, "perfil", 20)),
                      loja = texto_da_equipa(item, "loja", 60), senha = texto_da_equipa(item, "senha_provisoria", 300);
    if (id.empty() || login.empty() || nome.empty()) continue;
    if (!perfis.contains(perfil)) {
      avisos.push_back("«" + login + "»: o perfil " + perfil + " não existe neste Mercalo.");
      continue;
    }
    // The password arrives already hashed and is stored unchanged in senha_hash, so text without
    // this 14-character prefix is refused.
    if (!senha.empty() && (contar_caracteres(senha) < 14 || !senha.starts_with("pbkdf2-sha256$"))) {
      avisos.push_back("«" + login + "»: senha provisória em formato desconhecido.");
      continue;
    }
    const std::optional<int64_t> armazem = loja.empty() ? std::nullopt : loja_por_nome(tx, loja);
    bool ativo = activo_da_equipa(item);
    auto existente = tx.linha(
        "SELECT id, perfil, ativo FROM utilizadores WHERE conta_id = ?1 UNION ALL SELECT id, perfil, ativo FROM "
        "utilizadores WHERE conta_id IS NULL AND login = ?2 COLLATE NOCASE LIMIT 1",
        {id, login});
    if (!existente) {
      // A new account cannot be made without a hash; an existing one simply keeps its own.
      if (senha.empty()) {
        avisos.push_back("«" + login + "»: falta a senha provisória (reponha-a no site).");
        continue;
      }
      tx.executar(
          "INSERT INTO utilizadores (nome, login, senha_hash, perfil, ativo, armazem_id, conta_id, mudar_senha) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
          {nome, login, senha, perfil, ativo, armazem, id});
      continue;
    }
    const int64_t uid = (*existente)["id"].get<int64_t>();
    std::string perfil_final = perfil;
    const Json& perfil_antes = (*existente)["perfil"];
    const Json& ativo_antes = (*existente)["ativo"];
    // The types are tested before the values are read, because get would throw on a NULL column.
    const bool era_admin_activo = perfil_antes.is_string() && perfil_antes.get<std::string>() == "ADMIN" &&
                                  ativo_antes.is_number_integer() && ativo_antes.get<int64_t>() == 1;
    // Without this the site could leave the installation with no active administrator. The other
    // fields are still updated. The count runs inside the transaction, so administrators added by
    // earlier items count, but those further down the list do not yet.
    if (era_admin_activo && !(ativo && perfil == "ADMIN") &&
        tx.inteiro("SELECT COUNT(*) FROM utilizadores WHERE perfil = 'ADMIN' AND ativo = 1 AND id <> ?", {uid})
                .value_or(0) == 0) {
      avisos.push_back("«" + login + "» é o único administrador activo: continua activo e administrador.");
      perfil_final = "ADMIN";
      ativo = true;
    }
    // PIN, own permissions and discount limit are not in this UPDATE and keep their local values.
    tx.executar(
        "UPDATE utilizadores SET login = ?, nome = ?, perfil = ?, ativo = ?, armazem_id = ?, conta_id = ? WHERE id = ?",
        {login, nome, perfil_final, ativo, armazem, id, uid});
    // A password sent by the site also lifts a lockout and must be changed by the user.
    if (!senha.empty())
      tx.executar(
          "UPDATE utilizadores SET senha_hash = ?, mudar_senha = 1, tentativas = 0, bloqueado_ate = NULL WHERE id = ?",
          {senha, uid});
  }
}

}  // namespace

// Gives 0 when the setting is missing, unreadable or not a whole number. Accepted versions start
// at 1, so 0 lets the next one received be applied.
int64_t versao_equipa_conta(const db::Pool& pool) {
  std::optional<std::string> v;
  try {
    v = db::ler_config(pool, kChaveVersaoEquipa);
  } catch (const Erro&) {
    return 0;
  }
  if (!v) return 0;
  std::string_view t = *v;
  // std::from_chars takes no leading '+', so one is removed: "+7" gives 7. "+-7" is left as it is
  // and fails to parse, instead of being read as -7.
  if (t.starts_with('+') && !t.starts_with("+-")) t.remove_prefix(1);
  int64_t n = 0;
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n, 10);
  // The whole text must be used up, so "7x" gives 0, as does a number too large for int64_t.
  return ec == std::errc{} && fim == t.data() + t.size() && !t.empty() ? n : 0;
}

Json aplicar_equipa_conta(const db::Pool& pool, const Json& equipa) {
  int64_t versao = 0;
  if (equipa.is_object())
    if (auto it = equipa.find("versao"); it != equipa.end()) {
      // The unsigned test comes first because is_number_integer is true for unsigned values too. A
      // number above INT64_MAX becomes 0 and is refused below, as is a fraction or a text.
      if (it->is_number_unsigned())
        versao = it->get<uint64_t>() > uint64_t(INT64_MAX) ? 0 : int64_t(it->get<uint64_t>());
      else if (it->is_number_integer())
        versao = it->get<int64_t>();
    }
  if (versao <= 0) throw erro_msg("Equipa do site sem versão.");
  // The same or an older version changes nothing, yet it is reported as applied, without warnings.
  if (versao_equipa_conta(pool) >= versao) return Json{{"aplicada", versao}, {"avisos", Json::array()}};

  std::vector<std::string> avisos;
  db::Transacao tx = db::iniciar_transacao(pool);
  aplicar_lojas(tx, equipa);
  aplicar_postos(tx, equipa, avisos);
  aplicar_funcionarios(tx, equipa, avisos);
  // Saved in the same transaction, so if a step throws the old version stands and the team can be
  // applied again. Skipped items do not hold it back: they wait for a higher version.
  db::gravar_config(tx, kChaveVersaoEquipa, std::to_string(versao));
  std::string detalhe = "versão " + std::to_string(versao);
  if (!avisos.empty()) {
    detalhe += "\n; avisos: ";
    for (size_t i = 0; i < avisos.size(); ++i) detalhe += (i ? " · " : "") + avisos[i];
  }
  // Built by hand and not with linha_do_chamador, since the change comes from the site and not
  // from a user's call.
  auditoria::LinhaAuditoria linha;
  linha.acao = "EQUIPA_DO_SITE";
  linha.detalhe = std::move(detalhe);
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  return Json{{"aplicada", versao}, {"avisos", avisos}};
}

// Returns null when there is nothing to apply: own domain, no token or no team in the answer. An
// Erro also ends in null, after a line on stderr, so an unreachable service does not stop the
// caller.
Json receber_equipa_conta(const EstadoApp& estado) {
  try {
    if (ler_config_acesso_web(estado.pool, "web.proprio") == "1") return nullptr;
    auto token = segredos::ler_segredo(estado.pool, "web.token");
    if (!token || token->empty()) return nullptr;
    Json corpo = identificacao_instalacao(estado);
    // Replaces the "versao" that identificacao_instalacao filled with the network version; this
    // request carries the team version under that name.
    corpo["versao"] = versao_equipa_conta(estado.pool);
    Json r = rede::chamar_servico(estado.bloqueante, "/v1/conta/equipa", corpo);
    if (!r.is_object() || !r.contains("equipa") || !r["equipa"].is_object()) return nullptr;
    return aplicar_equipa_conta(estado.pool, r["equipa"]);
  } catch (const Erro& e) {
    std::fprintf(stderr, "A equipa da conta online não foi recebida: %s\n", e.mensagem().c_str());
    return nullptr;
  }
}

}  // namespace mercalo::acesso_web
