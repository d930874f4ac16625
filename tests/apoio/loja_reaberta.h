// A shop started again on a database file, as the program opens it at
// start-up (the migrations it lacks run first, then workstation 1 is read
// from it, series prefix and all), with an administrator in the desktop
// window and the clock fixed at the tests' time.
#pragma once
#include <filesystem>
#include <string>

#include "apoio/base_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "auditoria/abertura.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/relogio.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "state/estado.h"
#include "state/postos.h"

namespace mercalo::teste {

class LojaReaberta {
 public:
  explicit LojaReaberta(const std::filesystem::path& base) : estado_(auditoria::abrir_base_dados(base.string())) {
    relogio::fixar_local(kAgoraDeTeste);
    carregar_posto(estado_, 1);
    entrar_como_administrador(estado_);
  }
  ~LojaReaberta() { relogio::libertar(); }
  LojaReaberta(const LojaReaberta&) = delete;
  LojaReaberta& operator=(const LojaReaberta&) = delete;

  // The answer, or {"erro": the sentence}.
  Json chamar(const std::string& metodo, const Json& params = nullptr) {
    try {
      return rpc::executar_rpc(estado_, metodo, params);
    } catch (const Erro& e) {
      return {{"erro", e.mensagem()}};
    }
  }
  db::Pool& pool() { return estado_.pool; }

 private:
  EstadoApp estado_;
};

}  // namespace mercalo::teste
