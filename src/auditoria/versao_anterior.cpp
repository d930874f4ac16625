#include "auditoria/versao_anterior.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "auditoria/selo.h"
#include "db/barreira.h"
#include "db/registo_das_migracoes.h"

namespace mercalo::auditoria {

namespace {

// Every other row of that release was written on a transaction and sealed
// before its commit.
constexpr std::array<std::string_view, 7> kForaDeTransacao = {
    "LOGIN",              // a sign-in
    "COPIA_SEGURANCA",    // the copies at start-up, every few hours, after a till close and on request
    "RESTAURO_PEDIDO",    // a restore asked for
    "RESTAURO_APLICADO",  // the restore at start-up, done
    "RESTAURO_FALHOU",    // or failed
    "EMAIL",              // a document sent by e-mail
    "COMISSAO",           // a commission rate saved
};

bool migracao_antes_da_barreira(const LinhaSelada& l) {
  if (l.acao != db::kAcaoMigracao || !l.registo_id) return false;
  int64_t versao = 0;
  const std::string& t = *l.registo_id;
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), versao);
  return ec == std::errc() && fim == t.data() + t.size() && versao < db::kVersaoDaBarreiraGeral;
}

}  // namespace

bool escrita_fora_de_transacao_na_versao_anterior(std::string_view acao) {
  return std::find(kForaDeTransacao.begin(), kForaDeTransacao.end(), acao) != kForaDeTransacao.end();
}

const std::vector<std::string>& acoes_de_versoes_com_barreira() {
  static const std::vector<std::string> acoes = {"AUDITORIA_ALHEIA",         "ESQUEMA_ALHEIO", "ESQUEMA_EM_FALTA",
                                                 "ESQUEMA_ALTERADO",         "FE_ESTADO",      db::kAcaoMigracao,
                                                 db::kAcaoMigracoesAlteradas};
  return acoes;
}

int selar_o_que_a_versao_anterior_deixou(db::Executor& tx) {
  return selar_na_transacao(tx, [](const LinhaSelada& l) {
    return escrita_fora_de_transacao_na_versao_anterior(l.acao) || migracao_antes_da_barreira(l);
  });
}

}  // namespace mercalo::auditoria
