#include "lib/arranque.h"

#include <filesystem>
#include <iostream>

#include "core/erro.h"
#include "db/migracoes.h"
#include "lib/pastas.h"

namespace mercalo {

int iniciar_aplicacao(int, char**) {
  try {
    auto pasta = pasta_dados_padrao();
    std::filesystem::create_directories(pasta);
    db::Pool pool = db::abrir_base_dados((pasta / "doruna.db").string());
    std::cout << "Mercalo: base de dados pronta em " << (pasta / "doruna.db").string() << std::endl;
    return 0;
  } catch (const Erro& e) {
    std::cerr << "Mercalo: " << e.mensagem() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "Mercalo: " << e.what() << std::endl;
  }
  return 1;
}

}  // namespace mercalo
