#include "services/saft/integridade_protecoes.h"

#include <algorithm>
#include <optional>

#include "core/erro.h"
#include "core/json.h"
#include "db/indice_de_pesquisa.h"
#include "db/registo_das_migracoes.h"

namespace mercalo::saft {

namespace {

void juntar(std::vector<std::string>& nomes, const std::string& nome) {
  if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end()) nomes.push_back(nome);
}

bool tem_nome(const std::vector<db::ObjetoDoEsquema>& objetos, const std::string& nome) {
  return std::any_of(objetos.begin(), objetos.end(), [&](const auto& o) { return o.nome == nome; });
}

// The type of an object an audit row records: what was found ("antes") or
// put back ("depois") names it. A table found missing has neither, as
// nothing of it is left or put back.
std::string tipo_registado(const std::optional<std::string>& antes, const std::optional<std::string>& depois) {
  for (const auto& texto : {antes, depois}) {
    const Json j = ler_json_ou_nulo(texto);
    if (j.is_object() && j.value("tipo", std::string()) != "") return j["tipo"].get<std::string>();
  }
  return "table";
}

// Files an object of the program's dropped or altered by what became of it.
void classificar(Protecoes& p, const db::ObjetoDoEsquema& o, bool ainda_assim) {
  if (tem_nome(p.repostos, o.nome) || tem_nome(p.por_repor, o.nome)) return;
  (o.tipo == "table" || ainda_assim ? p.por_repor : p.repostos).push_back({o.tipo, o.nome, ""});
}

// The articles' search index made again from the articles
// (db/indice_de_pesquisa.h): put back, with the tables FTS5 keeps it in,
// whatever was recorded of them before, unless they are missing or altered now.
void pesquisa_refeita(Protecoes& p, const std::string& nome, const std::vector<std::string>& agora) {
  const auto dela = [&](const db::ObjetoDoEsquema& o) {
    return (o.nome == nome || o.nome.starts_with(nome + "_")) &&
           std::find(agora.begin(), agora.end(), o.nome) == agora.end();
  };
  std::erase_if(p.por_repor, dela);
  std::erase_if(p.repostos, dela);
  p.repostos.push_back({"table", nome, ""});
}

}  // namespace

Protecoes verificar_protecoes(db::Executor& c) {
  Protecoes p;
  // What is still wrong now comes first: it was not put back.
  std::vector<std::string> agora;  // what is missing or altered now
  if (auto d = db::diferencas_das_migracoes(c.conexao().bruto())) {
    for (const auto& o : d->em_falta) {
      juntar(agora, o.nome);
      juntar(p.em_falta, o.nome);
      classificar(p, o, true);
    }
    for (const auto& o : d->alterados) {
      juntar(agora, o.nome);
      juntar(p.alteradas, o.nome);
      classificar(p, o, true);
    }
    p.alheios = d->alheios;
  }
  auto st = c.consultar(
      "SELECT acao, registo_id, detalhe, antes, depois FROM auditoria WHERE acao IN ('ESQUEMA_ALHEIO', "
      "'ESQUEMA_EM_FALTA', 'ESQUEMA_ALTERADO', ?, ?) ORDER BY id",
      {std::string(db::kAcaoMigracoesAlteradas), std::string(db::kAcaoPesquisaRefeita)});
  while (st.passo()) {
    const std::string acao = st.texto(0), nome = st.texto(1);
    p.registadas.push_back(st.texto(2));
    if (acao == db::kAcaoMigracoesAlteradas) {
      p.migracoes.push_back(st.texto(2));
    } else if (acao == db::kAcaoPesquisaRefeita) {
      juntar(p.alteradas, nome);
      pesquisa_refeita(p, nome, agora);
    } else if (acao == "ESQUEMA_EM_FALTA" || acao == "ESQUEMA_ALTERADO") {
      juntar(acao == "ESQUEMA_EM_FALTA" ? p.em_falta : p.alteradas, nome);
      classificar(p, {tipo_registado(st.texto_opt(3), st.texto_opt(4)), nome, ""}, false);
    } else if (!tem_nome(p.alheios, nome)) {
      const Json antes = ler_json_ou_nulo(st.texto_opt(3));
      p.alheios.push_back({antes.is_object() ? antes.value("tipo", std::string()) : std::string(), nome,
                           antes.is_object() ? antes.value("sql", std::string()) : std::string()});
    }
  }
  return p;
}

}  // namespace mercalo::saft
