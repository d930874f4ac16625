// The connection diagnostics (internet.diagnostico): what this computer
// reaches, and through which proxy. The maker's web site, the update source,
// the electronic-invoicing service and the e-mail server are tested at the
// same time; each test gives one row and nothing is written anywhere.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::rede {

// One address tested with a GET. With `exige_ficheiro` only status 200 is a
// success (the address names a file that must be there).
struct AlvoLigacao {
  std::string servico;
  std::string endereco;
  bool exige_ficheiro = false;
};

// Each test gives one row {servico, endereco, ok, alcancado, ms, detalhe or
// erro, via} and never fails.
Json testar_endereco(const AlvoLigacao& alvo);
Json testar_pasta_actualizacoes(const std::string& caminho);
Json testar_email(const std::string& servidor, uint16_t porta);

// Runs every test on its own thread, all at once, and gives their rows in
// the order started: the addresses, the folder (when given), then the
// e-mail server (when not blank).
std::vector<Json> testar_ligacoes(const std::vector<AlvoLigacao>& alvos, const std::optional<std::string>& pasta,
                                  const std::string& servidor, uint16_t porta);

// {"resultados", "internet", "todos", "proxy"}.
Json internet_diagnostico(EstadoApp& estado);

}  // namespace mercalo::rede
