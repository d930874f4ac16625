#include "services/saft/integridade_protecoes.h"

#include <map>
#include <set>

#include "core/erro.h"
#include "db/esquema.h"
#include "db/migracoes.h"

namespace mercalo::saft {

namespace {

// Name → text (white space made single blanks) of each trigger the built-in
// migrations create.
const std::map<std::string, std::string>& gatilhos_do_esquema() {
  static const std::map<std::string, std::string> g = [] {
    std::set<int64_t> versoes;
    for (const auto& m : db::migracoes_embutidas()) versoes.insert(m.versao);
    auto esquema = db::esquema_das_migracoes(versoes);
    if (!esquema) throw Erro::db("o esquema das migrações embutidas não se constrói");
    std::map<std::string, std::string> r;
    for (const auto& [objeto, sql] : *esquema)
      if (objeto.first == "trigger") r[objeto.second] = sql;
    return r;
  }();
  return g;
}

}  // namespace

Protecoes verificar_protecoes(db::Executor& c) {
  std::map<std::string, std::string> existentes;
  auto st = c.consultar("SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger'");
  while (st.passo()) existentes[st.texto(0)] = db::espacos_normalizados(st.texto(1));
  Protecoes p;
  for (const auto& [nome, sql] : gatilhos_do_esquema()) {
    auto e = existentes.find(nome);
    if (e == existentes.end())
      p.em_falta.push_back(nome);
    else if (e->second != sql)
      p.alteradas.push_back(nome);
  }
  return p;
}

}  // namespace mercalo::saft
