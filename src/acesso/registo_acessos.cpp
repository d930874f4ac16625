#include "acesso/registo_acessos.h"

#include "core/erro.h"
#include "core/relogio.h"

namespace mercalo::acesso {

void registar_acesso(const EstadoApp& estado, std::optional<int64_t> utilizador_id, const std::string& login,
                     const std::string& evento, const std::optional<std::string>& detalhe) {
  try {
    // The table's own form of a local time (date, a space, time), from the system's clock.
    const std::string data_hora = agora_local_sql();
    int64_t posto = posto_atual(estado).id;
    estado.pool.obter().executar(
        "INSERT INTO acessos (data_hora, utilizador_id, login, evento, posto_id, detalhe) VALUES (?, ?, ?, ?, ?, ?)",
        {data_hora, utilizador_id, login, evento, posto, detalhe});
  } catch (const Erro&) {
    // An event that cannot be written never changes the answer of the operation.
  }
}

}  // namespace mercalo::acesso
