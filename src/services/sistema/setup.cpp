/*
 * Tells whether first-run setup is done and carries it out. setup_inicializar checks the input,
 * writes the company, currencies, branch and colours, then the mode and catalogue in one
 * transaction, and the administrator in a last one. The existence of a user is what closes setup,
 * so the administrator has to come last: when an earlier stage fails, the call can be made again.
 */
#include "services/sistema/setup.h"

#include <cmath>
#include <mutex>

#include "acesso/senhas.h"
#include "agt/chaves.h"
#include "core/erro.h"
#include "core/limites.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/sistema/aparencia.h"
#include "services/sistema/empresa.h"
#include "services/sistema/modos.h"
#include "services/catalogo/ramos.h"

namespace mercalo::servicos {

namespace {

// One first-run setup at a time in this process; the user count is checked
// again inside the transaction that creates the administrator.
std::mutex g_inicializar;

constexpr const char* kJaInicializado = "O sistema já foi inicializado.";

// Used for both the check and the update of a currency, so that both look for the same code.
std::string codigo_moeda(std::string_view dado) { return maiusculas_unicode(aparar_unicode(dado)); }

}  // namespace

Json setup_estado(EstadoApp& estado) {
  auto c = estado.pool.obter();
  // Both a company and a user are required, so a setup that stopped after storing the company
  // still reads as not done.
  bool inicializado = c.inteiro("SELECT COUNT(*) FROM empresa").value_or(0) >= 1 &&
                      c.inteiro("SELECT COUNT(*) FROM utilizadores").value_or(0) > 0;
  auto nome = c.texto("SELECT nome FROM empresa WHERE id = 1");
  return {{"inicializado", inicializado},
          {"empresa", nome ? Json(*nome) : Json(nullptr)},
          {"cores", ler_json_ou_nulo(db::ler_config(c, "aparencia.cores"))}};
}

Json setup_inicializar(EstadoApp& estado, const rpc::setup::InicializarIn& in) {
  // Held until the call returns, slow hash included, so a second request waits and then finds the
  // user the first one created.
  std::lock_guard unico(g_inicializar);
  {
    auto c = estado.pool.obter();
    if (c.inteiro("SELECT COUNT(*) FROM utilizadores").value_or(0) > 0) throw erro_msg(kJaInicializado);

    if (contar_caracteres(in.admin.senha) < 4) throw erro_msg("A senha deve ter pelo menos 4 caracteres.");
    if (in.cores) normalizar_cores(*in.cores);
    std::string modo(aparar_unicode(in.modo.value_or("")));
    if (modo.empty()) modo = "loja";
    validar_modo(modo);
    if (in.base) validar_base(c, *in.base);
    // The kwanza is left out because the rates are given in kwanzas, so it has none of its own to
    // set.
    for (const auto& m : in.moedas_pos) {
      auto descricao = c.texto("SELECT descricao FROM moedas WHERE codigo = ? AND codigo <> 'AOA'",
                               {codigo_moeda(m.codigo)});
      if (!descricao) throw erro_msg("Moeda desconhecida: " + m.codigo + ".");
      // The isfinite test is needed for NaN, which would pass both comparisons after it.
      if (!std::isfinite(m.cambio) || m.cambio <= 0 || m.cambio > kCambio.maximo)
        throw erro_msg("Indique o câmbio do dia de " + *descricao + " (quantos kwanzas vale 1) para o aceitar no POS.");
    }

    // Writing starts here, so a refusal by the checks above leaves the tables as they were.
    gravar_empresa(c, in.empresa);
    for (const auto& m : in.moedas_pos)
      c.executar("UPDATE moedas SET pos = 1, ativo = 1, cambio = ? WHERE codigo = ?", {m.cambio, codigo_moeda(m.codigo)});
    if (in.ramo && !aparar_unicode(*in.ramo).empty()) definir_ramo(c, aparar_unicode(*in.ramo));
    if (in.cores) gravar_cores(c, *in.cores);

    auto tx = db::iniciar_transacao(estado.pool);
    definir_modo(tx, modo);
    if (in.base) carregar_base(tx, *in.base);
    tx.commit();
  }

  // The hash is slow: made before the write lock is taken.
  std::string hash = acesso::hash_senha(in.admin.senha);
  {
    auto tx = db::iniciar_transacao(estado.pool);
    if (tx.inteiro("SELECT COUNT(*) FROM utilizadores").value_or(0) > 0) throw erro_msg(kJaInicializado);
    // Name and login are trimmed, but the password was counted and hashed exactly as received,
    // spaces included.
    tx.executar("INSERT INTO utilizadores (nome, login, senha_hash, perfil) VALUES (?, ?, ?, 'ADMIN')",
                {std::string(aparar_unicode(in.admin.nome)), std::string(aparar_unicode(in.admin.login)), hash});
    tx.commit();
  }
  // This comes after the commit, so an error here reaches the caller with the administrator
  // already stored, and a repeated call is refused.
  agt::carregar_chave_assinatura(estado);
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_setup(Tabela& t) {
  t.adicionar("setup.estado", sem_parametros(&servicos::setup_estado));
  t.adicionar("setup.inicializar", com_registo(&servicos::setup_inicializar));
}

}  // namespace mercalo::rpc
