/*
 * Keeps the lockout state of an account in two columns of utilizadores, tentativas and
 * bloqueado_ate, and words the answers that follow from it. A failed attempt goes through
 * registar_falha_login, which settles the state in one transaction and writes the access events
 * after the commit. falha_na_sessao builds on it for a signed-in user and ends the session on a
 * lock. Lock times are compared as text, here and in SQL, so they must keep one fixed-width
 * format.
 */
#include "acesso/bloqueio.h"

#include "acesso/registo_acessos.h"
#include "core/relogio.h"

namespace mercalo::acesso {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; a cut before one would split a character.
bool fronteira(const std::string& t, size_t i) {
  return i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80;
}

}  // namespace

std::string hora_minuto(const std::string& t) {
  if (t.size() >= 16 && fronteira(t, 11) && fronteira(t, 16)) return t.substr(11, 5);
  return t;
}

std::optional<std::string> ler_bloqueio(const Json& u) {
  auto it = u.find("bloqueado_ate");
  if (it == u.end() || !it->is_string()) return std::nullopt;
  std::string ate = it->get<std::string>();
  // A lock ending exactly now is over, matching the <= in the UPDATE below.
  if (ate > agora_iso()) return ate;
  return std::nullopt;
}

std::string mensagem_bloqueio_em_curso(const std::string& ate) {
  return "Conta bloqueada por tentativas falhadas até às " + hora_minuto(ate) +
         ". Peça ao administrador para a desbloquear.";
}

FalhaRegistada registar_falha_login(const EstadoApp& estado, const PoliticaSeguranca& politica,
                                    const std::string& login, const std::string& detalhe, int64_t id) {
  const int64_t limite = politica.tentativas;
  std::optional<std::string> fim, em_curso;
  int64_t n = 0;
  {
    // One write transaction: the increment and the lock it may cause are one
    // step, so concurrent failures are each counted and lock exactly once.
    // While a lock runs nothing is counted: the failures that were already
    // on their way when it was set find it here.
    auto tx = db::iniciar_transacao(estado.pool);
    const std::string agora = agora_iso();
    // No row comes back when a lock is running or the id does not exist; the SELECT below tells
    // the two apart.
    auto contado = tx.inteiro(
        "UPDATE utilizadores SET tentativas = tentativas + 1 "
        "WHERE id = ? AND (bloqueado_ate IS NULL OR bloqueado_ate <= ?) RETURNING tentativas",
        {id, agora});
    if (contado) {
      n = *contado;
      // A limit of 0 or less never locks, though failures are still counted.
      if (limite > 0 && n >= limite) {
        fim = local_iso_de_ms(agora_ms() + politica.bloqueio_min * 60'000);
        // Resetting the counter gives the account its full number of attempts once the lock ends.
        tx.executar("UPDATE utilizadores SET tentativas = 0, bloqueado_ate = ? WHERE id = ?", {*fim, id});
      }
    } else {
      em_curso = tx.texto("SELECT bloqueado_ate FROM utilizadores WHERE id = ?", {id});
      if (!em_curso) throw Erro::db("Query returned no rows");
    }
    tx.commit();
  }
  if (em_curso) {
    registar_acesso(estado, id, login, "FALHA", "conta bloqueada");
    return {erro_msg(mensagem_bloqueio_em_curso(*em_curso)), true};
  }
  registar_acesso(estado, id, login, "FALHA", detalhe);
  if (!fim) {
    // With a limit of 5, the third failure leaves 2 and warns; the second leaves 3 and does not.
    int64_t restam = limite - n;
    if (limite > 0 && restam < 3)
      return {erro_msg("Utilizador ou senha incorrectos. Resta(m) " + std::to_string(restam) +
                       " tentativa(s) antes de a conta ser bloqueada."),
              false};
    return {erro_msg("Utilizador ou senha incorrectos."), false};
  }
  std::string hm = hora_minuto(*fim);
  registar_acesso(estado, id, login, "BLOQUEIO",
                  std::to_string(n) + " tentativas falhadas; bloqueada até às " + hm);
  return {erro_msg("Conta bloqueada por " + std::to_string(n) + " tentativas falhadas. Tente de novo às " + hm +
                   " ou peça ao administrador para a desbloquear."),
          true};
}

Erro falha_na_sessao(EstadoApp& estado, const PoliticaSeguranca& politica, const Sessao& sessao,
                     const std::string& detalhe, const std::string& mensagem) {
  auto falha = registar_falha_login(estado, politica, sessao.login, detalhe, sessao.id);
  // The plain message replaces the one built above, so the attempts left are not shown here.
  if (!falha.bloqueada) return erro_msg(mensagem);
  definir_sessao(estado, std::nullopt);
  return falha.erro;
}

}  // namespace mercalo::acesso
