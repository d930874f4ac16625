// A shop for benchmarks: a database in a temporary folder, prepared once by
// the benchmark, and the application state with an administrator signed in.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "auditoria/abertura.h"
#include "db/migracoes.h"
#include "state/estado.h"
#include "state/permissoes.h"

namespace mercalo::bench {

class LojaDeBench {
 public:
  explicit LojaDeBench(const std::function<void(const db::Pool&)>& preparar = {}) {
    std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-bench-XXXXXX").string();
    pasta_ = mkdtemp(modelo.data());
    db::Pool pool = auditoria::abrir_base_dados((pasta_ / "doruna.db").string());
    if (preparar) preparar(pool);
    estado_ = std::make_unique<EstadoApp>(pool);
    Sessao s;
    s.id = 1;
    s.nome = "Ana";
    s.permissoes = todas_permissoes();
    definir_sessao(*estado_, s);
  }
  ~LojaDeBench() {
    estado_.reset();
    std::filesystem::remove_all(pasta_);
  }
  EstadoApp& estado() { return *estado_; }

 private:
  std::filesystem::path pasta_;
  std::unique_ptr<EstadoApp> estado_;
};

}  // namespace mercalo::bench
