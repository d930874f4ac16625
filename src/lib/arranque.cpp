#include "lib/arranque.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "core/erro.h"
#include "db/migracoes.h"
#include "lib/pastas.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"
#include "state/estado.h"
#include "state/postos.h"

namespace mercalo {

int iniciar_aplicacao(int, char**) {
  try {
    auto pasta = pasta_dados_padrao();
    criar_pasta_dados(pasta);
    segredos::carregar_chave_mestra(pasta);
    db::Pool pool = db::abrir_base_dados((pasta / "doruna.db").string());
    try {
      segredos::cifrar_segredos_guardados(pool);
    } catch (const Erro& e) {
      std::cerr << "Não foi possível cifrar os segredos guardados: " << e.mensagem() << std::endl;
    }
    auto estado = std::make_shared<EstadoApp>(pool);
    estado->pasta_dados = pasta;
    estado->pasta_exportacao = pasta_exportacao_padrao(pasta);
    carregar_posto(*estado, posto_id_do_ficheiro(pasta));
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
