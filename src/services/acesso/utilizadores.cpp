/*
 * Serves the administration of user accounts: listing them, creating or changing one, giving a new
 * password and lifting a lockout. The service functions first demand the sistema.utilizadores
 * permission, then work on the utilizadores table through the pool in estado. A save does its
 * checks and slow hashing up front, then writes the account and its audit row in one transaction.
 * The password reset and the unlock update the row directly and then log the access event. The
 * registration at the end makes the functions callable by name.
 */
#include "services/acesso/utilizadores.h"

#include <algorithm>
#include <cmath>

#include "acesso/politica.h"
#include "acesso/registo_acessos.h"
#include "acesso/senhas.h"
#include "acesso/sessoes.h"
#include "auditoria/registo.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// These 55 characters leave out I, O, i, l, o, 0 and 1, which are easily mistaken for one another.
// senha_provisoria derives its byte limit from the length of this set.
constexpr std::string_view kAlfabetoSenha = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";

// Reduces a raw row to what the client gets: senha_hash is not copied, and pin_hash and
// totp_segredo leave just as the booleans tem_pin and dois_passos. bloqueado_ate is compared with
// agora as text, which relies on both having the same ISO form; a lockout already past is reported
// as null.
Json utilizador_da_lista(const EstadoApp& estado, const Json& l, const std::string& agora) {
  const auto bloqueado = texto_do_membro(l, "bloqueado_ate");
  const auto proprias = texto_do_membro(l, "permissoes");
  const Json limite = membro_ou_nulo(l, "limite_desconto");
  return {{"id", membro_ou_nulo(l, "id")},
          {"nome", membro_ou_nulo(l, "nome")},
          {"login", membro_ou_nulo(l, "login")},
          {"perfil", membro_ou_nulo(l, "perfil")},
          {"perfil_descricao", membro_ou_nulo(l, "perfil_descricao")},
          {"ativo", membro_ou_nulo(l, "ativo")},
          {"permissoes",
           permissoes_do_perfil(estado.pool, texto_do_membro(l, "perfil").value_or(""), proprias).permissoes},
          {"permissoes_proprias", !membro_ou_nulo(l, "permissoes").is_null()},
          {"limite_desconto", limite.is_number() && std::isfinite(limite.get<double>()) ? limite : Json(nullptr)},
          {"mudar_senha", membro_ou_nulo(l, "mudar_senha") == 1},
          {"armazem_id", membro_ou_nulo(l, "armazem_id")},
          {"tem_pin", !membro_ou_nulo(l, "pin_hash").is_null()},
          {"dois_passos", !texto_do_membro(l, "totp_segredo").value_or("").empty()},
          {"tentativas", membro_ou_nulo(l, "tentativas")},
          {"bloqueado_ate", bloqueado && *bloqueado > agora ? Json(*bloqueado) : Json(nullptr)},
          {"ultimo_acesso", membro_ou_nulo(l, "ultimo_acesso")},
          {"criado_em", membro_ou_nulo(l, "criado_em")},
          {"importado", !membro_ou_nulo(l, "id_origem").is_null()},
          {"foto", membro_ou_nulo(l, "foto")}};
}

// A PIN to set: 4 to 8 ASCII digits, nobody else's among the active users.
void validar_pin(const EstadoApp& estado, const std::string& pin, std::optional<int64_t> id) {
  const bool digitos = std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (pin.size() < 4 || pin.size() > 8 || !digitos) throw erro_msg("O PIN deve ter entre 4 e 8 dígitos.");
  // The stored PINs are hashes, so SQL cannot look for a duplicate. The candidate is verified
  // against them one by one, which takes longer as more active users have a PIN.
  Json outros =
      estado.pool.obter().linhas("SELECT id, pin_hash FROM utilizadores WHERE pin_hash IS NOT NULL AND ativo = 1");
  for (const Json& o : outros) {
    // The user being saved may send the same PIN again. A new user has no id yet and is compared
    // with everybody.
    if (id && o["id"] == *id) continue;
    if (acesso::verificar_senha(pin, o["pin_hash"].get<std::string>()))
      throw erro_msg("Este PIN já é usado por outro utilizador. Escolha outro.");
  }
}

// The length is the policy minimum but at least 8: a minimum of 6 gives 8 characters, one of 12
// gives 12.
std::string senha_provisoria(uint64_t minimo) {
  const size_t tamanho = minimo >= 9 ? minimo : 8;
  // 256 % 55 is 36, so the limit is 220, four times 55, and bytes from 220 up are dropped. Without
  // this the first 36 characters would come up more often than the rest. A byte of 57 gives index
  // 2, the letter C.
  const unsigned limite = 256 - 256 % kAlfabetoSenha.size();
  std::string r;
  while (r.size() < tamanho)
    for (unsigned char b : bytes_aleatorios(32))
      if (b < limite && r.size() < tamanho) r.push_back(kAlfabetoSenha[b % kAlfabetoSenha.size()]);
  return r;
}

// Callers run this before their UPDATE, because an UPDATE on an unknown id changes no row and
// raises no error by itself.
std::string login_de(const EstadoApp& estado, int64_t id) {
  auto login = estado.pool.obter().texto("SELECT login FROM utilizadores WHERE id = ?", {id});
  if (!login) throw erro_msg("Utilizador não encontrado.");
  return *login;
}

}  // namespace

Json utilizadores_listar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.utilizadores");
  // The LEFT JOIN keeps a user whose profile code has no row in perfis; perfil_descricao is then
  // null.
  Json linhas = estado.pool.obter().linhas(
      "SELECT u.*, p.descricao AS perfil_descricao FROM utilizadores u LEFT JOIN perfis p ON p.codigo = u.perfil "
      "ORDER BY u.nome");
  // Taken once, so that the lockouts in the list are judged at the same instant.
  const std::string agora = agora_iso();
  Json r = Json::array();
  for (const Json& l : linhas) r.push_back(utilizador_da_lista(estado, l, agora));
  return r;
}

// Creates a user when in.id is missing and changes that user otherwise. Name, login, profile,
// state, permissions, discount limit and shop are overwritten on an update, so the caller must
// send them complete: a missing ativo means true. Password and PIN stay as they are unless sent.
Json utilizadores_guardar(EstadoApp& estado, const rpc::utilizadores::UtilizadorIn& in) {
  Sessao s = exigir_permissao(estado, "sistema.utilizadores");
  auto politica = acesso::ler_politica(estado);
  if (!estado.pool.obter().inteiro("SELECT nivel FROM perfis WHERE codigo = ?", {in.perfil}))
    throw erro_msg("Perfil inválido.");
  const std::string nome(aparar_unicode(in.nome)), login(aparar_unicode(in.login));
  if (nome.empty() || login.empty()) throw erro_msg("Nome e utilizador são obrigatórios.");
  const bool ativo = in.ativo.value_or(true);
  if (in.id) {
    auto perfil_atual = estado.pool.obter().texto("SELECT perfil FROM utilizadores WHERE id = ?", {*in.id});
    if (!perfil_atual) throw Erro::nao_encontrado();
    // Applies to an active or inactive ADMIN who would lose the profile or be left deactivated.
    // The count leaves this user out, so 0 means that nobody else could administer the system
    // afterwards.
    if (*perfil_atual == "ADMIN" && (in.perfil != "ADMIN" || !ativo) &&
        estado.pool.obter()
                .inteiro("SELECT COUNT(*) FROM utilizadores WHERE perfil = 'ADMIN' AND ativo = 1 AND id <> ?", {*in.id})
                .value_or(0) == 0)
      throw erro_msg("Este é o único administrador activo: crie ou active outro antes de lhe retirar o acesso.");
  }
  const std::optional<std::string> lista = lista_permissoes_a_gravar(in.permissoes);
  // After trimming, a missing or empty PIN keeps the stored one, "-" removes it, and other text
  // has to pass validar_pin.
  const std::string pin(in.pin ? aparar_unicode(*in.pin) : std::string_view{});
  const bool tirar_pin = pin == "-";
  if (!pin.empty() && !tirar_pin) validar_pin(estado, pin, in.id);
  if (in.armazem_id) {
    if (!estado.pool.obter().inteiro("SELECT id FROM armazens WHERE id = ?", {*in.armazem_id}))
      throw erro_msg("Loja (armazém) inválida.");
    if (in.perfil == "ADMIN") throw erro_msg("Um administrador vê todas as lojas: deixe a loja vazia.");
  }
  // Clamped to 0..100: 150 becomes 100 and -5 becomes 0. With the arguments in this order a NaN
  // becomes 0 too, because std::max returns its first argument when the comparison is false.
  const double limite = std::min(100.0, std::max(0.0, in.limite_desconto.value_or(0.0)));
  const bool mudar = in.mudar_senha.value_or(true);
  const std::string senha = in.senha.value_or("");
  // The INSERT below dereferences senha_hash, which is set just for a non-empty password, so
  // creation depends on this call refusing an empty one.
  if (!in.id) acesso::senha_fraca(senha, politica.senha_min);
  // The slow hashes are made before the write transaction, not while it
  // holds the database.
  const std::optional<std::string> senha_hash = senha.empty() ? std::nullopt : std::optional(acesso::hash_senha(senha));
  const std::optional<std::string> pin_hash =
      pin.empty() || tirar_pin ? std::nullopt : std::optional(acesso::hash_senha(pin));

  auto tx = db::iniciar_transacao(estado.pool);
  // Inside the write transaction, so no other save can take the name meanwhile.
  auto login_usado = [&] {
    // For a new user the excluded id is 0, so the login is compared with the existing rows.
    if (tx.inteiro("SELECT COUNT(*) FROM utilizadores WHERE login = ? AND id <> ?", {login, in.id.value_or(0)})
            .value_or(0) > 0)
      throw erro_msg("Já existe um utilizador com este nome de acesso.");
  };
  int64_t id;
  if (in.id) {
    id = *in.id;
    login_usado();
    tx.executar(
        "UPDATE utilizadores SET nome = ?, login = ?, perfil = ?, ativo = ?, permissoes = ?, limite_desconto = ? "
        "WHERE id = ?",
        {nome, login, in.perfil, ativo, lista, limite, id});
    // A new password also sets mudar_senha, to 1 unless the caller said otherwise. Without a
    // password the flag changes just when it was sent.
    if (senha_hash) {
      acesso::senha_fraca(senha, politica.senha_min);
      tx.executar("UPDATE utilizadores SET senha_hash = ?, senha_alterada_em = ?, mudar_senha = ? WHERE id = ?",
                  {*senha_hash, agora_iso(), mudar, id});
    } else if (in.mudar_senha) {
      tx.executar("UPDATE utilizadores SET mudar_senha = ? WHERE id = ?", {*in.mudar_senha, id});
    }
  } else {
    login_usado();
    id = tx.inserir(
        "INSERT INTO utilizadores (nome, login, senha_hash, perfil, ativo, permissoes, limite_desconto, mudar_senha, "
        "senha_alterada_em) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {nome, login, *senha_hash, in.perfil, ativo, lista, limite, mudar, agora_iso()});
  }
  // Both branches have set id by now, so PIN and shop are written here for new and existing users
  // alike. A missing armazem_id clears the shop.
  if (tirar_pin)
    tx.executar("UPDATE utilizadores SET pin_hash = NULL WHERE id = ?", {id});
  else if (pin_hash)
    tx.executar("UPDATE utilizadores SET pin_hash = ? WHERE id = ?", {*pin_hash, id});
  tx.executar("UPDATE utilizadores SET armazem_id = ? WHERE id = ?", {in.armazem_id, id});
  // Written through the same transaction, so the change and its audit row are committed together
  // or not at all.
  auto linha = auditoria::linha_do_chamador(
      estado, "UTILIZADOR", std::string(in.id ? "Alterado" : "Criado") + " " + login + " (" + in.perfil + ")");
  linha.utilizador_id = s.id;
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  // A deactivated user loses every session still open, the caller's own
  // included when the account deactivated is the caller's.
  if (in.id && !ativo) acesso::terminar_sessoes_utilizador(estado, id, std::nullopt);
  return {{"id", id}};
}

Json utilizadores_redefinir_senha(EstadoApp& estado, const rpc::utilizadores::IdUtilizadorIn& in) {
  Sessao s = exigir_permissao(estado, "sistema.utilizadores");
  auto politica = acesso::ler_politica(estado);
  // Text made up of blanks is trimmed to nothing and counts as no password, so a provisional one
  // is generated.
  std::string senha(in.senha ? aparar_unicode(*in.senha) : std::string_view{});
  if (!senha.empty())
    acesso::senha_fraca(senha, politica.senha_min);
  else
    senha = senha_provisoria(politica.senha_min);
  const std::string login = login_de(estado, in.id);
  // The reset lifts a lockout as well, and mudar_senha = 1 marks the password as one to be
  // changed.
  estado.pool.obter().executar(
      "UPDATE utilizadores SET senha_hash = ?, mudar_senha = 1, tentativas = 0, bloqueado_ate = NULL, "
      "senha_alterada_em = ? WHERE id = ?",
      {acesso::hash_senha(senha), agora_iso(), in.id});
  // Administrators who reset their own password keep the session they are using; for another user
  // no session is spared.
  int64_t n = acesso::terminar_sessoes_utilizador(estado, in.id,
                                                  in.id == s.id ? std::optional(token_sessao_atual()) : std::nullopt);
  acesso::registar_acesso(estado, in.id, login, "SENHA_REDEFINIDA",
                          "por " + s.nome + "; " + std::to_string(n) + " sessão(ões) terminada(s)");
  // The plain password goes back to the caller here, since the table holds just its hash.
  return {{"senha", senha}, {"login", login}};
}

Json utilizadores_desbloquear(EstadoApp& estado, const rpc::utilizadores::IdUtilizadorIn& in) {
  Sessao s = exigir_permissao(estado, "sistema.utilizadores");
  const std::string login = login_de(estado, in.id);
  // Password and open sessions are left alone; this clears the failed attempts and the lockout
  // time.
  estado.pool.obter().executar("UPDATE utilizadores SET tentativas = 0, bloqueado_ate = NULL WHERE id = ?", {in.id});
  acesso::registar_acesso(estado, in.id, login, "DESBLOQUEIO", "por " + s.nome);
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_utilizadores(Tabela& t) {
  // Listing takes no input and so uses sem_parametros; the others receive their record through
  // com_registo.
  t.adicionar("utilizadores.listar", sem_parametros(&servicos::utilizadores_listar));
  t.adicionar("utilizadores.guardar", com_registo(&servicos::utilizadores_guardar));
  t.adicionar("utilizadores.redefinirSenha", com_registo(&servicos::utilizadores_redefinir_senha));
  t.adicionar("utilizadores.desbloquear", com_registo(&servicos::utilizadores_desbloquear));
}

}  // namespace mercalo::rpc
