#include "auditoria/versao_anterior.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>

#include "db/barreira.h"

namespace mercalo::auditoria {

namespace {

// The actions those releases wrote outside a transaction; every other row
// they wrote on one and sealed before its commit.
constexpr std::array<std::string_view, 7> kForaDeTransacao = {
    "LOGIN",              // a sign-in
    "COPIA_SEGURANCA",    // the copies at start-up, every few hours, after a till close and on request
    "RESTAURO_PEDIDO",    // a restore asked for
    "RESTAURO_APLICADO",  // the restore at start-up, done
    "RESTAURO_FALHOU",    // or failed
    "EMAIL",              // a document sent by e-mail
    "COMISSAO",           // a commission rate saved
};

bool fora_de_transacao(const LinhaSelada& l) {
  return std::find(kForaDeTransacao.begin(), kForaDeTransacao.end(), l.acao) != kForaDeTransacao.end();
}

bool migracao_antes_da_barreira(const LinhaSelada& l) {
  if (l.acao != db::kAcaoMigracao || !l.registo_id) return false;
  int64_t versao = 0;
  const std::string& t = *l.registo_id;
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), versao);
  return ec == std::errc() && fim == t.data() + t.size() && versao < db::kVersaoDaBarreiraGeral;
}

// The migration that gives the signing keys and import runs their rows.
constexpr int64_t kMigracaoDasChaves = 93;

// A row exactly as migration 93's script writes it, from a signing key or an
// import run the file holds.
bool da_migracao_93(db::Executor& tx, const LinhaSelada& l) {
  if (l.utilizador_id || l.antes || l.posto_id || l.origem != "local" || !l.detalhe || !l.depois) return false;
  if (l.acao == "AGT_CHAVE" && !l.entidade && !l.registo_id)
    return tx
        .inteiro(
            "SELECT 1 FROM agt_chaves WHERE 'Chave de assinatura registada (' || origem || ')' = ? "
            "AND json_object('chave_publica', chave_publica) = ? LIMIT 1",
            {*l.detalhe, *l.depois})
        .has_value();
  if (l.acao == "IMPORTAR" && l.entidade == "importacoes" && l.registo_id)
    return tx
        .inteiro(
            "SELECT 1 FROM importacoes WHERE em_curso = 0 AND CAST(id AS TEXT) = ? AND origem = ? "
            "AND json_object('primeiro_documento', primeiro_documento, 'ultimo_documento', ultimo_documento) = ?",
            {*l.registo_id, *l.detalhe, *l.depois})
        .has_value();
  return false;
}

}  // namespace

std::function<bool(const LinhaSelada&)> deixadas_por_selar(db::Executor& tx, const db::RegistoDasMigracoes& registo,
                                                           bool log_com_selo) {
  if (!log_com_selo) return [](const LinhaSelada&) { return true; };
  std::set<int64_t> versoes;
  for (const auto& l : registo.linhas) versoes.insert(l.versao);
  if (!versoes.count(db::kVersaoDaBarreiraGeral)) {
    const bool com_a_93 = versoes.count(kMigracaoDasChaves) > 0;
    return [&tx, com_a_93](const LinhaSelada& l) {
      return fora_de_transacao(l) || migracao_antes_da_barreira(l) || (com_a_93 && da_migracao_93(tx, l));
    };
  }
  if (!tx.inteiro("SELECT 1 FROM auditoria WHERE acao = ? LIMIT 1", {std::string(db::kAcaoMigracao)}))
    return fora_de_transacao;
  return {};
}

}  // namespace mercalo::auditoria
