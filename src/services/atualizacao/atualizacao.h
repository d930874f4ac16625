// The update methods: the settings screen's state, saving the source and key,
// the check for a new version, the download of a signed package, and opening
// a downloaded installer. Each runs on the computer whose window calls it.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rpc/records/atualizacao.h"
#include "services/atualizacao/config_atualizacao.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json atualizacao_estado(EstadoApp& estado);
Json atualizacao_guardar(EstadoApp& estado, const rpc::atualizacao::GuardarIn& in);
Json atualizacao_verificar(EstadoApp& estado);
Json atualizacao_descarregar(EstadoApp& estado);
Json atualizacao_instalar(EstadoApp& estado, const rpc::atualizacao::InstalarIn& in);

// The folder "atualizacoes" of the data directory, where installers are stored.
std::filesystem::path pasta_atualizacoes(const EstadoApp& estado);
// The installer's digest file: ".sha256" appended to its name.
std::filesystem::path caminho_resumo(const std::filesystem::path& instalador);
// A name that can only name a file in the folder it is joined to: letters,
// digits, ".", "-" and "_" stay, every other character becomes "_", and a
// name of only dots has them turned into "_".
std::string nome_de_ficheiro_seguro(std::string_view nome);
// The file name an installer is stored under: the last component of the
// package's "ficheiro", "mercalo-instalador" when it has none, made safe.
std::string nome_do_instalador(std::string_view ficheiro);

// Downloads, checks and stores the package of the newest version in the
// folder; gives the installer's path and the manifest's version. Blocks.
struct PacoteDescarregado {
  std::filesystem::path instalador;
  std::string versao;
};
PacoteDescarregado descarregar_pacote(const ConfigAtualizacao& config, const std::filesystem::path& pasta);

// What opens a checked installer: given the argument vector ({"xdg-open",
// path}), gives 0 or the system's error number. Tests put a recorder here;
// an empty function restores the real one.
using AbridorInstalador = std::function<int(const std::vector<std::string>& argv)>;
void definir_abridor_instalador(AbridorInstalador abridor);

}  // namespace mercalo::servicos
