/*
 * Prepares a database restore that takes effect at the next start; the open database is not
 * replaced here. Both entry points, one for a configured installation and one for first setup,
 * check their own conditions and then share pedir_restauro. That function brings the chosen copy,
 * decrypted if need be, into a provisional file, verifies it and moves it to the pending name.
 * Last it writes restaurar.json, which ties that file to the request by its SHA-256 and an HMAC
 * under the master key.
 */
#include "services/copias/restauro_pedido.h"

#include "core/cripto.h"
#include "core/erro.h"
#include "core/ficheiro_provisorio.h"
#include "core/ficheiros_privados.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"
#include "services/copias/cifra_copia.h"
#include "services/copias/copias.h"
#include "state/contexto.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace fs = std::filesystem;

fs::path copia_pendente(const fs::path& pasta_dados) { return pasta_dados / "copias" / "restauro-pendente.db"; }

// The HMAC key is itself derived from the master key with a fixed label, so this proof cannot
// stand in for another use of that key. Checking it means serialising the same fields, without
// "prova", in the same way.
std::string prova_do_pedido(std::string_view chave_mestra, const Json& pedido_sem_prova) {
  const std::string chave = hmac_sha256(chave_mestra, "mercalo: pedido de restauro");
  return para_hex(hmac_sha256(chave, json_compacto(pedido_sem_prova)));
}

// The proof is added last because it covers the four other fields, digest included. A file that
// cannot be read gives nullopt.
std::optional<Json> pedido_de_restauro(std::string_view chave_mestra, const fs::path& copia, const std::string& origem,
                                       const std::string& pedido_em) {
  auto resumo = sha256_do_ficheiro(copia);
  if (!resumo) return std::nullopt;
  Json pedido{{"ficheiro", copia.string()}, {"origem", origem}, {"pedido_em", pedido_em}, {"sha256", para_hex(*resumo)}};
  pedido["prova"] = prova_do_pedido(chave_mestra, pedido);
  return pedido;
}

Json pedir_restauro(EstadoApp& estado, const rpc::setup::RestaurarIn& in, bool guardar_atual) {
  if (contexto_atual() || posto_cliente(estado))
    throw erro_msg("O restauro faz-se na máquina que guarda a base de dados (o servidor), não num posto em rede.");
  const std::string origem(aparar_unicode(in.ficheiro));
  std::error_code ec;
  if (origem.empty() || !fs::is_regular_file(origem, ec)) throw erro_msg("Não encontro o ficheiro " + origem + ".");
  const fs::path pasta = pasta_copias(estado);
  fs::create_directories(pasta, ec);
  if (ec) throw erro_msg(ec.message());
  const fs::path pendente = copia_pendente(estado.pasta_dados);
  // The new copy is prepared and checked under a provisional name, so that a
  // refused request (or one cut short) leaves an earlier request intact.
  auto falhou = [](const std::system_error& e) { return erro_msg(e.code().message()); };
  // Optional, so that construction can sit inside the try while the file lives on to the end of
  // the function.
  std::optional<FicheiroProvisorio> preparado;
  try {
    preparado.emplace(pasta);
  } catch (const std::system_error& e) {
    throw falhou(e);
  }

  if (e_copia_cifrada(origem)) {
    std::string senha(in.senha ? aparar_unicode(*in.senha) : "");
    if (senha.empty()) {
      // A typed password wins over the stored one. A store that cannot be read counts as having
      // none, and the user is then asked for it.
      try {
        senha = segredos::ler_segredo(estado.pool, "copias.senha").value_or("");
      } catch (const Erro&) {
      }
    }
    if (senha.empty()) throw erro_msg("Esta cópia está cifrada: indique a senha.");
    std::string bytes;
    try {
      bytes = ler_ficheiro_inteiro(origem);
      preparado->escrever(decifrar_copia(bytes, senha));
    } catch (const std::system_error& e) {
      throw falhou(e);
    }
  } else {
    fs::copy_file(origem, preparado->caminho(), fs::copy_options::overwrite_existing, ec);
    if (ec) throw erro_msg("Não foi possível copiar " + origem + ": " + ec.message());
    // copy_file can carry over the source's permissions, so the file is made private after the
    // copy.
    tornar_privado(preparado->caminho());
  }
  verificar_copia_a_restaurar(preparado->caminho(), origem);

  Json copia_atual = nullptr;
  if (guardar_atual) {
    const fs::path antes = pasta / ("mercalo-antes-do-restauro-" + carimbo_copia() + ".db");
    // Taken before the pending file is replaced: if saving the current database fails, an earlier
    // request stays as it was.
    std::lock_guard vez(vez_das_copias());
    copiar_base(estado.pool, antes);
    copia_atual = antes.string();
  }
  // Looking inside a copy of a database in WAL mode left its (empty) journal
  // files: they go with the move (FicheiroProvisorio::publicar).
  try {
    preparado->publicar(pendente, true);
  } catch (const std::system_error& e) {
    throw falhou(e);
  }
  // The digest is computed from the file at its final path, so the request can only be built after
  // the move.
  auto pedido = pedido_de_restauro(segredos::chave_mestra(), pendente, origem, agora_iso());
  if (!pedido) throw erro_msg("Não foi possível ler " + pendente.string() + ".");
  try {
    gravar_ficheiro_inteiro(estado.pasta_dados / "restaurar.json", json_compacto(*pedido));
  } catch (const std::system_error& e) {
    throw erro_msg(e.code().message());
  }
  return {{"reiniciar", true}, {"copia_da_base_atual", copia_atual}};
}

Json sistema_restaurar(EstadoApp& estado, const rpc::setup::RestaurarIn& in) {
  const Sessao s = exigir_permissao(estado, "sistema.backup");
  // A restore replaces the settings too, so the backup permission alone is not enough.
  if (!tem_permissao(s.permissoes, "sistema.configuracoes")) throw Erro::sem_permissao();
  Json r = pedir_restauro(estado, in, true);
  // Written only once the request stands, and after the copy of the current database, which
  // therefore lacks this row.
  estado.pool.obter().executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'RESTAURO_PEDIDO', ?)",
      {s.id, "Restauro de " + std::string(aparar_unicode(in.ficheiro)) + " ao reiniciar"});
  return r;
}

// Asks for no permission; the condition is an empty empresa table, and a single row is enough to
// refuse. With no company yet, no copy of the current database is kept.
Json setup_restaurar(EstadoApp& estado, const rpc::setup::RestaurarIn& in) {
  if (estado.pool.obter().inteiro("SELECT COUNT(*) FROM empresa").value_or(0) > 0)
    throw erro_msg("Este Mercalo já está configurado: restaure em Configurações → Sistema.");
  return pedir_restauro(estado, in, false);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_restauro(Tabela& t) {
  t.adicionar("sistema.restaurar", com_registo(&servicos::sistema_restaurar));
  t.adicionar("setup.restaurar", com_registo(&servicos::setup_restaurar));
}

}  // namespace mercalo::rpc
