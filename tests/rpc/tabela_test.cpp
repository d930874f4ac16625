#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "rpc/despacho.h"
#include "rpc/tabela.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;

// The sentence a call gives without a session once its params decode. The
// params are built from the decoder's own complaints: a missing field is
// added (first as the integer 1), a field of the wrong kind is given a value
// of the kind asked for (a date for a date), a nested record is filled the same way. A service
// that answers anything other than NaoAutenticado (an error of its own, or a
// result) has looked at the request before the session.
std::string resposta_sem_sessao(EstadoApp& estado, std::string_view metodo) {
  Json params = Json::object();
  std::vector<Json::json_pointer> abertos{Json::json_pointer()};  // records being filled, innermost last
  Json::json_pointer ultimo;                                      // the value set last
  std::string anterior;
  for (int volta = 0; volta < 80; ++volta) {
    try {
      rpc::executar_rpc(estado, metodo, params);
      return "(respondeu sem sessão)";
    } catch (const Erro& e) {
      // A date the record declares gets a date.
      if (e.mensagem().starts_with("Data inválida em ")) {
        params[ultimo] = "2025-01-01";
        continue;
      }
      if (e.tipo() != Erro::Tipo::Json) return e.mensagem();
      const std::string m = e.causa();
      if (m.starts_with("missing field `")) {
        const std::string chave = m.substr(15, m.find('`', 15) - 15);
        // The same field still missing: it belongs to an outer record.
        if (m == anterior && abertos.size() > 1) {
          params[abertos.back()].erase(chave);
          abertos.pop_back();
        }
        ultimo = abertos.back() / chave;
        params[ultimo] = 1;
      } else if (m.find("expected a string") != std::string::npos) {
        params[ultimo] = "x";
      } else if (m.find("expected a boolean") != std::string::npos) {
        params[ultimo] = true;
      } else if (m.find("expected a sequence") != std::string::npos) {
        params[ultimo] = Json::array();
      } else if (m.find("expected a map") != std::string::npos) {
        params[ultimo] = Json::object();
      } else if (m.find("expected struct") != std::string::npos && m.starts_with("invalid type")) {
        params[ultimo] = Json::object();
        abertos.push_back(ultimo);
      } else {
        return "Parâmetros inválidos: " + m + " com " + params.dump();
      }
      anterior = m;
    }
  }
  return "(parâmetros por descobrir) " + params.dump();
}

// One sub-method of each area prefix.
const std::map<std::string_view, std::string_view> kUmDaArea = {
    {"modo.", "modo.obter"}, {"fotos.", "fotos.obter"}, {"avencas.", "avencas.listar"},
    {"tv.", "tv.painel"},     {"escola.", "escola.anos"}};

TEST(TabelaMetodos, TodosOsPrivadosRecusamSemSessao) {
  LojaDeTeste loja;
  loja.sair();
  const rpc::Tabela& t = rpc::tabela_metodos();
  std::vector<std::string> nomes;
  for (auto n : t.nomes())
    if (!rpc::metodo_publico(n)) nomes.emplace_back(n);
  for (auto p : t.prefixos()) {
    auto um = kUmDaArea.find(p);
    ASSERT_NE(um, kUmDaArea.end()) << "Falta um método de exemplo da área " << p;
    nomes.emplace_back(um->second);
  }
  std::sort(nomes.begin(), nomes.end());
  ASSERT_GT(nomes.size(), 80u);
  // Methods that are not public yet need no session by design, with the
  // answer they give to the probe's parameters: opening a message link in
  // this computer's browser only checks the link.
  const std::map<std::string, std::string> sem_sessao = {{"partilha.abrir", "Endereço não permitido."}};
  for (const auto& n : nomes) {
    const auto excecao = sem_sessao.find(n);
    EXPECT_EQ(resposta_sem_sessao(loja.estado(), n), excecao == sem_sessao.end() ? teste::kSemSessao : excecao->second)
        << n;
  }
}

}  // namespace
}  // namespace mercalo
