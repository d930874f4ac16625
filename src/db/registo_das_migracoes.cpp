#include "db/registo_das_migracoes.h"

#include <sqlite3.h>

#include <functional>
#include <map>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/texto.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/migracoes.h"

namespace mercalo::db {

namespace {

// The actions that a release with the write barrier writes and no release
// before it did: a sealed row of one, in a log with no MIGRACAO row (which
// this release writes in the very transactions that could write those, and
// the releases with the barrier before it never wrote), shows that one of
// those releases opened the database after migration 94. A release before
// the barrier wrote FE_ESTADO too, and this one writes these rows while an
// upgrade is under way, so neither counts by itself.
const std::vector<std::string>& acoes_de_versoes_com_barreira() {
  static const std::vector<std::string> acoes = {"AUDITORIA_ALHEIA", "ESQUEMA_ALHEIO", "ESQUEMA_EM_FALTA",
                                                 "ESQUEMA_ALTERADO", kAcaoMigracoesAlteradas};
  return acoes;
}

// Versions named in one sentence, the rest counted: the sentence stays short
// whatever was done to the ledger.
constexpr size_t kVersoesNomeadas = 10;

// Runs a read on a raw connection, handing each row to `linha`. A statement
// that cannot be prepared (a table the file lacks) reads nothing.
void ler_linhas_do_registo(sqlite3* base, const std::string& sql, const std::vector<std::string>& parametros,
                           const std::function<void(sqlite3_stmt*)>& linha) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(base, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return;
  }
  for (size_t i = 0; i < parametros.size(); ++i)
    sqlite3_bind_text(st, int(i) + 1, parametros[i].c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) linha(st);
  const std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(base);
  sqlite3_finalize(st);
  if (!erro.empty()) throw Erro::db(erro);
}

std::string bytes_da_coluna(sqlite3_stmt* st, int i) {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st, i))) : std::string();
}

std::string texto_da_coluna(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st, i))) : std::string();
}

const std::map<int64_t, std::string>& somas_das_migracoes() {
  static const std::map<int64_t, std::string> somas = [] {
    std::map<int64_t, std::string> r;
    for (const auto& m : migracoes_embutidas()) r[m.versao] = sha384(m.sql);
    return r;
  }();
  return somas;
}

// "a migração 94", "as migrações 50 e 94", "as migrações 1, 2, … e mais 80".
std::string migracoes(const std::vector<int64_t>& versoes) {
  const std::string numeros = numeros_por_extenso(versoes, int64_t(versoes.size()), kVersoesNomeadas);
  return versoes.size() == 1 ? "a migração " + numeros : "as migrações " + numeros;
}

std::string frase_do_registo(const std::vector<std::string>& partes) {
  std::string frase = "O registo das migrações foi alterado fora do Mercalo: ";
  for (size_t i = 0; i < partes.size(); ++i) frase += (i ? "; " : "") + partes[i];
  return frase + ".";
}

void inserir_migracao(Executor& tx, int64_t versao, const std::string& soma) {
  tx.executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade, registo_id, depois) "
      "VALUES (NULL, ?, ?, 'esquema', ?, ?)",
      {std::string(kAcaoMigracao), "Migração " + std::to_string(versao) + " da base de dados aplicada",
       std::to_string(versao), json_compacto(Json{{"versao", versao}, {"checksum", para_hex(soma)}})});
}

}  // namespace

RegistoDasMigracoes ler_registo_das_migracoes(sqlite3* base) {
  RegistoDasMigracoes r;
  ler_linhas_do_registo(
      base, "SELECT version, success, checksum FROM main._migracoes ORDER BY version", {}, [&](sqlite3_stmt* st) {
        // The program writes 1 in `success`: anything else is not its own.
        r.linhas.push_back({sqlite3_column_int64(st, 0),
                            sqlite3_column_type(st, 1) == SQLITE_INTEGER && sqlite3_column_int64(st, 1) == 1,
                            bytes_da_coluna(st, 2)});
      });
  ler_linhas_do_registo(
      base,
      "SELECT depois FROM main.auditoria WHERE acao = ? AND entidade = 'esquema' AND selo IS NOT NULL ORDER BY id",
      {kAcaoMigracao}, [&](sqlite3_stmt* st) {
        const Json depois = ler_json_ou_nulo(texto_da_coluna(st, 0));
        const auto versao = inteiro_do_membro(depois, "versao");
        if (versao) r.selado.emplace_back(*versao, texto_do_membro(depois, "checksum").value_or(""));
      });
  const auto& acoes = acoes_de_versoes_com_barreira();
  std::string sql = "SELECT 1 FROM main.auditoria WHERE selo IS NOT NULL AND acao IN (";
  for (size_t i = 0; i < acoes.size(); ++i) sql += i ? ", ?" : "?";
  sql += ") AND NOT EXISTS (SELECT 1 FROM main.auditoria WHERE acao = ?) LIMIT 1";
  std::vector<std::string> parametros = acoes;
  parametros.push_back(kAcaoMigracao);
  ler_linhas_do_registo(base, sql, parametros, [&](sqlite3_stmt*) { r.atualizada = true; });
  return r;
}

std::optional<RecusaDoRegisto> recusa_do_registo(const RegistoDasMigracoes& registo) {
  if (registo.linhas.empty()) return std::nullopt;
  // Before anything else in the ledger: a newer Mercalo may have left any of it.
  if (const int64_t v = registo.linhas.back().versao; de_um_mercalo_mais_recente(v))
    return RecusaDoRegisto{
        "migration " + std::to_string(v) + " was previously applied but is missing in the resolved migrations",
        "Os dados foram escritos por uma versão mais recente do Mercalo (" + esquemas_comparados(v) +
            "). Abra-os com essa versão do Mercalo ou uma posterior."};
  std::vector<int64_t> a_meio, desconhecidas, alteradas;
  for (const auto& l : registo.linhas) {
    const auto s = somas_das_migracoes().find(l.versao);
    if (!l.concluida)
      a_meio.push_back(l.versao);
    else if (s == somas_das_migracoes().end())
      desconhecidas.push_back(l.versao);
    else if (s->second != l.soma)
      alteradas.push_back(l.versao);
  }
  std::vector<std::string> partes;
  std::string causa;
  if (!a_meio.empty()) {
    partes.push_back("tem " + migracoes(a_meio) + " marcada" + (a_meio.size() > 1 ? "s" : "") + " como não concluída" +
                     (a_meio.size() > 1 ? "s" : ""));
    causa =
        "migration " + std::to_string(a_meio[0]) + " is partially applied; fix and remove row from `_migracoes` table";
  }
  if (!desconhecidas.empty()) {
    partes.push_back("tem " + migracoes(desconhecidas) + ", que este Mercalo não conhece");
    if (causa.empty())
      causa = "migration " + std::to_string(desconhecidas[0]) +
              " was previously applied but is missing in the resolved migrations";
  }
  if (!alteradas.empty()) {
    partes.push_back("tem " + migracoes(alteradas) + " com uma soma de controlo que não é a deste Mercalo");
    if (causa.empty())
      causa = "migration " + std::to_string(alteradas[0]) + " was previously applied but has been modified";
  }
  if (partes.empty()) return std::nullopt;
  return RecusaDoRegisto{causa, frase_do_registo(partes)};
}

std::optional<std::string> desacordo_do_registo(const RegistoDasMigracoes& registo) {
  std::map<int64_t, std::string> no_registo;
  for (const auto& l : registo.linhas) no_registo[l.versao] = para_hex(l.soma);
  std::set<int64_t> em_falta, alteradas;
  for (const auto& [versao, soma] : registo.selado) {
    const auto l = no_registo.find(versao);
    if (l == no_registo.end())
      em_falta.insert(versao);
    else if (l->second != soma)
      alteradas.insert(versao);
  }
  std::vector<std::string> partes;
  if (!em_falta.empty())
    partes.push_back("não tem " + migracoes({em_falta.begin(), em_falta.end()}) +
                     ", que o registo de auditoria mostra aplicada" + (em_falta.size() > 1 ? "s" : ""));
  if (!alteradas.empty())
    partes.push_back("tem " + migracoes({alteradas.begin(), alteradas.end()}) +
                     " com uma soma de controlo que não é a que o registo de auditoria mostra");
  if (partes.empty() && registo.atualizada && !no_registo.count(kVersaoDaBarreiraGeral))
    partes.push_back("não tem a migração " + std::to_string(kVersaoDaBarreiraGeral) +
                     ", mas o registo de auditoria mostra que a base de dados já a tinha recebido");
  if (partes.empty()) return std::nullopt;
  return frase_do_registo(partes);
}

void registar_o_registo(Executor& tx) {
  if (!tx.inteiro("SELECT 1 FROM pragma_table_info('auditoria') WHERE name = 'selo'")) return;
  const RegistoDasMigracoes registo = ler_registo_das_migracoes(tx.conexao().bruto());
  std::set<int64_t> selados;
  for (const auto& [versao, soma] : registo.selado) selados.insert(versao);
  for (const auto& l : registo.linhas)
    if (!selados.count(l.versao)) inserir_migracao(tx, l.versao, l.soma);
}

}  // namespace mercalo::db
