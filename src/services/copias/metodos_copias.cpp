// The backup screen: the list and settings, saving them, a copy now, and an
// export of the database to the downloads folder.
#include <fstream>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/trabalhadores.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/records/sistema.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "services/copias/copias.h"
#include "services/sistema/ficheiro_exportacao.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace fs = std::filesystem;

// Gathers the whole backup screen in one answer, which sistema_copias_guardar also returns so that
// the screen shows the values as stored. An unreachable external folder, an unreadable password or
// an unset state key becomes false, an empty list or null, and the rest still shows.
Json sistema_copias(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.backup");
  CopiasConfig cfg = ler_config_copias(estado.pool);
  const std::string externa(aparar_unicode(cfg.pasta_externa));
  std::error_code ec;
  // With the error_code overload, a drive that is unplugged gives false and no exception. The flag
  // also goes out as pasta_externa_acessivel, because "externas" is empty both for an unreachable
  // folder and for one without copies.
  const bool acessivel = !externa.empty() && fs::is_directory(externa, ec);
  bool tem_senha = false;
  try {
    auto senha = segredos::ler_segredo(estado.pool, "copias.senha");
    tem_senha = senha && !senha->empty();
  } catch (const Erro&) {
  }
  Json estado_json = Json::object();
  {
    auto c = estado.pool.obter();
    // A key without a value goes out as null, so the three fields are present even before the
    // first copy.
    for (const char* chave : {"ultima", "ultima_externa", "erro_externa"}) {
      auto v = db::ler_config(c, std::string("copias.") + chave);
      estado_json[chave] = v ? Json(*v) : Json(nullptr);
    }
  }
  // The restauro-pendente.db of a restore request lies in this same folder but stays out of the
  // list, because its name does not begin with "mercalo".
  return {{"pasta", pasta_copias(estado).string()},
          {"copias", copias_para_json(listar_copias(pasta_copias(estado), "mercalo"))},
          {"externas", acessivel ? copias_para_json(listar_copias(externa, "mercalo-")) : Json::array()},
          {"config",
           {{"intervalo_horas", cfg.intervalo_horas},
            {"manter", cfg.manter},
            {"pasta_externa", cfg.pasta_externa},
            {"cifrar_externa", cfg.cifrar_externa},
            {"tem_senha", tem_senha}}},
          {"estado", estado_json},
          {"pasta_externa_acessivel", acessivel},
          {"posto_cliente", posto_cliente(estado)}};
}

// The checks come before the settings: a bad folder, a short password or encryption without a
// password throws before the first gravar_config, so the old settings stay whole.
Json sistema_copias_guardar(EstadoApp& estado, const rpc::sistema::CopiasCfgIn& in) {
  const Sessao s = exigir_permissao(estado, "sistema.backup");
  const std::string pasta(aparar_unicode(in.pasta_externa));
  if (!pasta.empty()) {
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) throw erro_msg("A pasta " + pasta + " não existe ou não está acessível.");
    const fs::path teste = fs::path(pasta) / ".mercalo-teste";
    {
      // A directory that exists may still refuse files, so a small one is really written. The two
      // bytes can wait in the stream's buffer until close, hence the second test of f after it.
      std::ofstream f(teste, std::ios::binary | std::ios::trunc);
      if (f) f << "ok";
      if (f) f.close();
      if (!f) throw erro_msg("Não é possível gravar em " + pasta + ": " + std::generic_category().message(errno));
    }
    // Comes after the stream's block, since Windows may refuse to delete a file still open. A
    // failed removal only sets ec and does not stop the save.
    fs::remove(teste, ec);
  }
  if (in.senha) {
    const std::string senha(aparar_unicode(*in.senha));
    // A missing or blank password keeps the stored one. Length is counted after trimming: "
    // abc1234 " counts 7 and is refused.
    if (!senha.empty()) {
      if (contar_caracteres(senha) < 8) throw erro_msg("A senha das cópias cifradas tem de ter pelo menos 8 caracteres.");
      segredos::gravar_segredo(estado.pool, "copias.senha", senha);
    }
  }
  if (in.cifrar_externa) {
    // Read back from the store, so a password saved just above and one from an earlier call both
    // pass.
    auto guardada = segredos::ler_segredo(estado.pool, "copias.senha");
    if (!guardada || guardada->empty())
      throw erro_msg(
          "Indique a senha das cópias cifradas. Guarde-a num sítio seguro: sem ela a cópia não se restaura.");
  }
  {
    // The block ends this connection's life before sistema_copias asks the pool for its own.
    auto c = estado.pool.obter();
    // Numbers out of range move to the nearest limit: 200 hours is stored as 168, and a manter of
    // 1 as 3.
    db::gravar_config(c, "copias.intervalo_horas", std::to_string(std::clamp<int64_t>(in.intervalo_horas, 0, 168)));
    db::gravar_config(c, "copias.manter", std::to_string(std::clamp<uint64_t>(in.manter, 3, 365)));
    db::gravar_config(c, "copias.pasta_externa", pasta);
    db::gravar_config(c, "copias.cifrar_externa", in.cifrar_externa ? "1" : "0");
    c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'COPIAS_CONFIG', ?)",
               {s.id, "De " + std::to_string(in.intervalo_horas) + " em " + std::to_string(in.intervalo_horas) +
                          " h, manter " + std::to_string(in.manter) + ", externa: " + (pasta.empty() ? "não" : pasta)});
  }
  return sistema_copias(estado);
}

Json sistema_copia_agora(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.backup");
  if (posto_cliente(estado))
    throw erro_msg("Neste posto os dados estão no servidor: as cópias fazem-se no servidor.");
  EsperaLonga espera;  // a long copy leaves its worker's place to quicker calls
  return fazer_copia(estado, "Cópia manual");
}

Json sistema_backup(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.backup");
  const std::string nome = "mercalo-copia-" + carimbo_copia() + ".db";
  EsperaLonga espera;
  // Written and checked under a provisional name: only a whole copy takes
  // a backup's name.
  FicheiroProvisorio copia = provisorio_de_exportacao(estado.pasta_exportacao, nome);
  escrever_copia(estado.pool, copia);
  // The second argument makes a refusal name the export and not the provisional file.
  verificar_copia(copia.caminho(), estado.pasta_exportacao / nome);
  const fs::path destino = publicar_exportacao(copia, nome);
  std::error_code ec;
  // The export is already in place, so an unreadable size is reported as 0 and not as a failure.
  auto bytes = fs::file_size(destino, ec);
  return {{"ficheiro", destino.string()}, {"bytes", ec ? 0 : int64_t(bytes)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_copias(Tabela& t) {
  t.adicionar("sistema.copias", sem_parametros(&servicos::sistema_copias));
  t.adicionar("sistema.copiasGuardar", com_registo(&servicos::sistema_copias_guardar));
  t.adicionar("sistema.copiaAgora", sem_parametros(&servicos::sistema_copia_agora));
  t.adicionar("sistema.backup", sem_parametros(&servicos::sistema_backup));
}

}  // namespace mercalo::rpc
