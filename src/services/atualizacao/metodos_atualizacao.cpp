// atualizacao.estado, .guardar and .verificar, and the method-table entries
// of the update area.
#include "agt/servico_fe.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rede/pedido_rede.h"
#include "rpc/tabela.h"
#include "services/atualizacao/atualizacao.h"
#include "services/atualizacao/manifesto.h"
#include "services/atualizacao/minisign.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Saving the settings, downloading and installing change this computer's
// program: never done for a caller on another computer.
void so_no_proprio_computador() {
  // A set context means that the call came from another computer.
  if (contexto_atual()) throw erro_msg(rede::kErroMetodoLocal);
}

Json texto_ou_nulo_atualizacao(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Needs a session but no special permission, and reads only the local file, never the source. The
// key itself is not sent, just whether one is stored. The effective source is null when none is
// saved, so the screen can tell an empty setting from a normalised one.
Json atualizacao_estado(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  ConfigAtualizacao c = config_atualizacao(estado.pasta_dados);
  return {{"versao_atual", agt::kVersaoProduto},
          {"plataforma", kPlataformaAtualizacao},
          {"fonte", c.fonte},
          {"fonte_efectiva", aparar_unicode(c.fonte).empty() ? Json(nullptr) : Json(normalizar_fonte(c.fonte))},
          {"origem_oficial", kOrigemOficialAtualizacoes},
          {"chave_publica", !aparar_unicode(c.chave_publica).empty()},
          {"chave_embutida", false},
          {"ultima_verificacao", texto_ou_nulo_atualizacao(c.ultima_verificacao)}};
}

// The place of the caller is checked before the permission, and both before anything is read or
// written. The stored settings are loaded first and then changed, so the date of the last check
// survives a save.
Json atualizacao_guardar(EstadoApp& estado, const rpc::atualizacao::GuardarIn& in) {
  so_no_proprio_computador();
  exigir_permissao(estado, "sistema.atualizacoes");
  ConfigAtualizacao c = config_atualizacao(estado.pasta_dados);
  c.fonte = std::string(aparar_unicode(in.fonte));
  // An absent key keeps the stored one, and a blank one removes it. Any other text must decode as
  // a minisign key before anything is written, so a refused key leaves the file as it was, the new
  // source included.
  if (in.chave_publica) {
    std::string chave(aparar_unicode(*in.chave_publica));
    if (!chave.empty()) {
      std::string porque;
      if (!decodificar_chave_minisign(ler_chave_publica(chave), porque))
        throw erro_msg("A chave pública não é uma chave minisign válida.");
    }
    c.chave_publica = chave;
  }
  // A failed write reaches the user here, since saving is the whole purpose of the call.
  gravar_config_atualizacao(estado.pasta_dados, c);
  return nullptr;
}

Json atualizacao_verificar(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  ConfigAtualizacao c = config_atualizacao(estado.pasta_dados);
  // Reading the manifest can wait on the network or a shared folder, so it is handed to
  // correr_fora. When it throws, the lines below do not run and the stored date stays that of the
  // last successful check.
  ManifestoLido lido = estado.bloqueante.correr_fora(ServicoExterno::Actualizacoes, [&] { return ler_manifesto(c.fonte); });
  c.ultima_verificacao = agora_iso();
  try {
    gravar_config_atualizacao(estado.pasta_dados, c);
  } catch (const Erro&) {
    // The check stands; only its date is lost.
  }
  const Manifesto& m = lido.manifesto;
  // The manifest may have no package for this platform. "pacote" is then null while "disponivel"
  // can still be true, because that depends on the version alone.
  auto pacote = m.pacotes.find(std::string(kPlataformaAtualizacao));
  return {{"versao_atual", agt::kVersaoProduto},
          {"versao", m.versao},
          {"data", texto_ou_nulo_atualizacao(m.data)},
          {"notas", texto_ou_nulo_atualizacao(m.notas)},
          {"disponivel", comparar_versao(m.versao)},
          {"pacote", pacote == m.pacotes.end() ? Json(nullptr) : Json(resolver_pacote(lido.base, pacote->second.ficheiro))},
          {"plataforma", kPlataformaAtualizacao}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

// Methods that take an input record are registered through com_registo, the others through
// sem_parametros.
void metodos_atualizacao(Tabela& t) {
  t.adicionar("atualizacao.estado", sem_parametros(&servicos::atualizacao_estado));
  t.adicionar("atualizacao.guardar", com_registo(&servicos::atualizacao_guardar));
  t.adicionar("atualizacao.verificar", sem_parametros(&servicos::atualizacao_verificar));
  t.adicionar("atualizacao.descarregar", sem_parametros(&servicos::atualizacao_descarregar));
  t.adicionar("atualizacao.instalar", com_registo(&servicos::atualizacao_instalar));
}

}  // namespace mercalo::rpc
