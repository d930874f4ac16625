#include "services/copias/restauro_pedido.h"

#include "core/cripto.h"
#include "core/erro.h"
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

std::string prova_do_pedido(std::string_view chave_mestra, const Json& pedido_sem_prova) {
  const std::string chave = hmac_sha256(chave_mestra, "mercalo: pedido de restauro");
  return para_hex(hmac_sha256(chave, json_compacto(pedido_sem_prova)));
}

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
  // The new copy is prepared and checked under another name, so that a
  // refused request (or one cut short) leaves an earlier request intact.
  const fs::path preparado = pasta / "restauro-pendente.db.novo";
  fs::remove(preparado, ec);

  if (e_copia_cifrada(origem)) {
    std::string senha(in.senha ? aparar_unicode(*in.senha) : "");
    if (senha.empty()) {
      try {
        senha = segredos::ler_segredo(estado.pool, "copias.senha").value_or("");
      } catch (const Erro&) {
      }
    }
    if (senha.empty()) throw erro_msg("Esta cópia está cifrada: indique a senha.");
    std::string bytes;
    try {
      bytes = ler_ficheiro_inteiro(origem);
    } catch (const std::system_error& e) {
      throw erro_msg(e.code().message());
    }
    std::string claro = decifrar_copia(bytes, senha);
    try {
      gravar_ficheiro_inteiro(preparado, claro);
    } catch (const std::system_error& e) {
      throw erro_msg(e.code().message());
    }
  } else {
    fs::copy_file(origem, preparado, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::string razao = ec.message();
      fs::remove(preparado, ec);
      throw erro_msg("Não foi possível copiar " + origem + ": " + razao);
    }
  }
  try {
    verificar_copia_a_restaurar(preparado);
  } catch (...) {
    fs::remove(preparado, ec);
    throw;
  }

  Json copia_atual = nullptr;
  if (guardar_atual) {
    const fs::path antes = pasta / ("mercalo-antes-do-restauro-" + carimbo_copia() + ".db");
    try {
      std::lock_guard vez(vez_das_copias());
      copiar_base(estado.pool, antes);
    } catch (...) {
      fs::remove(preparado, ec);
      throw;
    }
    copia_atual = antes.string();
  }
  fs::rename(preparado, pendente, ec);
  if (ec) {
    std::string razao = ec.message();
    fs::remove(preparado, ec);
    throw erro_msg(razao);
  }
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
  if (!tem_permissao(s.permissoes, "sistema.configuracoes")) throw Erro::sem_permissao();
  Json r = pedir_restauro(estado, in, true);
  estado.pool.obter().executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'RESTAURO_PEDIDO', ?)",
      {s.id, "Restauro de " + std::string(aparar_unicode(in.ficheiro)) + " ao reiniciar"});
  return r;
}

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
