#include "agt/chaves.h"

#include <mutex>
#include <set>

#include "agt/certificado.h"
#include "auditoria/registo.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"

namespace mercalo::agt {

namespace {

constexpr std::string_view kChavePrivada = "agt.chave_privada";
// The member of an AGT_CHAVE audit row's "depois" that names its public key.
constexpr const char* kMembroChave = "chave_publica";
constexpr std::string_view kImportadaEm = "agt.chave_importada_em";
constexpr int kBitsGerados = 1024;

bool chave_auditada(db::Executor& c, const std::string& publica) {
  return c.inteiro(std::string("SELECT 1 FROM auditoria WHERE acao = 'AGT_CHAVE' AND json_valid(depois) "
                               "AND json_extract(depois, '$.") + kMembroChave + "') = ? LIMIT 1",
                   {publica})
      .has_value();
}

// Registers a public key with its origin and writes `linha` naming it (as
// AGT_CHAVE), unless `so_sem_registo` and the audit log already names it.
void registar_chave(db::Executor& tx, const std::string& publica, std::string_view origem,
                    auditoria::LinhaAuditoria linha, bool so_sem_registo) {
  tx.executar("INSERT OR IGNORE INTO agt_chaves (chave_publica, origem) VALUES (?, ?)", {publica, origem});
  if (so_sem_registo && chave_auditada(tx, publica)) return;
  linha.acao = "AGT_CHAVE";
  linha.depois = Json{{kMembroChave, publica}};
  auditoria::gravar_auditoria_tx(tx, linha);
}

// Stores a generated key, provided the stored value is still the one read
// before generating (absent, or enciphered under another master key); false
// when another call stored a key meanwhile. The unreadable key is audited and
// its import time (when it had been imported) goes with it: the new key is
// this installation's own.
bool guardar_gerada(const db::Pool& pool, const std::optional<std::string>& lido, const ChaveRsa& nova) {
  std::string privada = pem_privada(nova);
  std::string publica = pem_publica(nova);
  auto tx = db::iniciar_transacao(pool);
  if (db::ler_config(tx, kChavePrivada) != lido) return false;
  auditoria::LinhaAuditoria linha;
  linha.detalhe = "Chave de assinatura gerada";
  if (lido) {
    auto importada = db::ler_config(tx, kImportadaEm);
    linha.detalhe = importada ? "Chave importada em " + *importada + " ilegível nesta máquina"
                              : std::string("Chave de desenvolvimento ilegível nesta máquina");
    linha.detalhe += " (cópia restaurada): gerada uma nova";
    tx.executar("DELETE FROM config WHERE chave = ?", {kImportadaEm});
  }
  segredos::gravar_segredo_tx(tx, kChavePrivada, privada);
  registar_chave(tx, publica, "DESENVOLVIMENTO", std::move(linha), false);
  tx.commit();
  return true;
}

// A stored key must be a sound pair, or every signature it makes fails to
// verify. The full check tests the primes, too slow to repeat on every issue:
// each stored key is checked once per process, remembered by the digest of
// its text.
void exigir_par_guardado_valido(const std::string& pem, const ChaveRsa& chave) {
  static std::mutex protecao;
  static std::set<std::string> verificadas;
  const std::string soma = sha256(pem);
  {
    std::lock_guard lk(protecao);
    if (verificadas.count(soma)) return;
  }
  std::string defeito = defeito_do_par(chave);
  if (!defeito.empty()) throw erro_msg("Chave AGT inválida: " + defeito);
  std::lock_guard lk(protecao);
  verificadas.insert(soma);
}

// Deciphering and parsing the stored key costs more than the rest of an
// issue, so the key is kept with the stored text it came from and the master
// key that deciphered it: each stored version is parsed (and its pair checked)
// once, and a new text or another master key reads it again.
struct ChaveGuardada {
  std::string guardado;
  std::string mestra;
  std::string base;  // the database file it was read from
  ChaveRsa chave;
};

std::mutex g_protecao_chave;
ChaveGuardada g_chave_guardada;

std::optional<ChaveRsa> chave_ja_lida(const std::string& guardado) {
  std::lock_guard lk(g_protecao_chave);
  if (g_chave_guardada.chave && g_chave_guardada.guardado == guardado &&
      g_chave_guardada.mestra == segredos::chave_mestra())
    return g_chave_guardada.chave;
  return std::nullopt;
}

void guardar_chave_lida(const std::string& guardado, const std::string& base, const ChaveRsa& chave) {
  std::lock_guard lk(g_protecao_chave);
  g_chave_guardada = {guardado, segredos::chave_mestra(), base, chave};
}

// The stored key of the database file `base`: the one kept in memory for this
// text, else deciphered, parsed, checked and kept; none when it is enciphered
// under another master key. A damaged value fails with the stored-secret
// sentence and stays stored.
std::optional<ChaveRsa> ler_chave_guardada(const std::string& guardado, const std::string& base) {
  if (auto lida = chave_ja_lida(guardado)) {
    std::lock_guard lk(g_protecao_chave);
    g_chave_guardada.base = base;
    return lida;
  }
  segredos::Decifrado d = segredos::decifrar_valor(guardado);
  if (d.valor) {
    LeituraChave l = ler_pkcs8_pem(*d.valor);
    if (!l.chave) throw erro_msg("Chave AGT inválida: " + l.erro);
    exigir_par_guardado_valido(*d.valor, l.chave);
    guardar_chave_lida(guardado, base, l.chave);
    return l.chave;
  }
  if (!d.outra_chave) segredos::decifrar_ou_falhar(guardado, kChavePrivada);
  return std::nullopt;
}

constexpr const char* kChaveMudou = "A chave de assinatura mudou enquanto era preparada. Tente de novo.";

}  // namespace

ChaveRsa carregar_chave_assinatura(const db::Pool& pool, TrabalhoBloqueante& bloqueante) {
  // A second pass only when another call stored a key while this one generated.
  for (int passagem = 0; passagem < 3; ++passagem) {
    std::optional<std::string> guardado = db::ler_config(pool, kChavePrivada);
    // Only a key enciphered elsewhere is given up and replaced.
    if (guardado) {
      if (auto chave = ler_chave_guardada(*guardado, pool.caminho())) return *chave;
    }
    ChaveRsa nova = bloqueante.correr([] { return gerar_chave_rsa(kBitsGerados); });
    if (guardar_gerada(pool, guardado, nova)) return nova;
  }
  throw erro_msg(kChaveMudou);
}

ChaveRsa carregar_chave_assinatura(EstadoApp& estado) {
  return carregar_chave_assinatura(estado.pool, estado.bloqueante);
}

bool chave_assinatura_em_memoria(const db::Pool& pool) {
  std::lock_guard lk(g_protecao_chave);
  return g_chave_guardada.chave && g_chave_guardada.mestra == segredos::chave_mestra() &&
         g_chave_guardada.base == pool.caminho();
}

ChaveRsa chave_assinatura_na_transacao(db::Executor& tx, const db::Pool& pool) {
  if (auto guardado = db::ler_config(tx, kChavePrivada)) {
    if (auto chave = ler_chave_guardada(*guardado, pool.caminho())) return *chave;
  }
  // Gone or enciphered elsewhere since it was prepared: forgotten, so the
  // next call prepares it again, generating one outside any transaction.
  {
    std::lock_guard lk(g_protecao_chave);
    g_chave_guardada = {};
  }
  throw erro_msg(kChaveMudou);
}

void registar_chave_guardada(db::Executor& c, std::string_view origem) {
  std::optional<std::string> guardado;
  try {
    guardado = db::ler_config(c, kChavePrivada);
  } catch (const Erro&) {
    return;
  }
  if (!guardado) return;
  auto d = segredos::decifrar_valor(*guardado);
  if (!d.valor) return;
  LeituraChave l = ler_pkcs8_pem(*d.valor);
  if (!l.chave) return;
  auditoria::LinhaAuditoria linha;
  linha.detalhe = "Chave de assinatura registada (" + std::string(origem) + ")";
  registar_chave(c, pem_publica(l.chave), origem, std::move(linha), true);
}

std::set<std::string> chaves_auditadas(db::Executor& c) {
  std::set<std::string> r;
  auto st = c.consultar(std::string("SELECT json_extract(depois, '$.") + kMembroChave +
                        "') FROM auditoria WHERE acao = 'AGT_CHAVE' AND json_valid(depois)");
  while (st.passo())
    if (auto publica = st.texto_opt(0))
      if (ChaveRsa k = ler_publica_pem(*publica).chave) r.insert(pem_publica(k));
  return r;
}

std::string ler_numero_certificado(db::Executor& c) {
  auto v = db::ler_config(c, "agt.numero_certificado");
  return v ? certificado_lido(aparar_unicode(*v)) : std::string();
}

std::string ler_numero_certificado(const db::Pool& pool) {
  auto c = pool.obter();
  return ler_numero_certificado(c);
}

std::string versao_chave(const db::Pool& pool) {
  auto c = pool.obter();
  return versao_chave(c);
}

std::string versao_chave(db::Executor& c) {
  std::string numero = ler_numero_certificado(c);
  if (numero.empty() || numero == "0") return "0";
  auto v = db::ler_config(c, "agt.versao_chave");
  std::string versao(aparar_unicode(v.value_or("")));
  return versao.empty() ? "1" : versao;
}

std::string importar_chave(EstadoApp& estado, std::string_view pem) {
  std::string_view texto = aparar(pem);
  LeituraChave l = ler_pkcs8_pem(texto);
  if (!l.chave) l = ler_pkcs1_pem(texto);
  if (!l.chave)
    throw erro_msg(
        "Chave inválida. Use um ficheiro PEM com a chave privada RSA (BEGIN PRIVATE KEY ou BEGIN RSA PRIVATE KEY).");
  if (l.chave.bytes() < 128) throw erro_msg("A chave tem de ter pelo menos 1024 bits.");
  if (std::string defeito = defeito_do_par(l.chave); !defeito.empty())
    throw erro_msg("A chave está danificada: " + defeito + ". Use o ficheiro original da chave privada.");
  std::string privada = pem_privada(l.chave);
  std::string publica = pem_publica(l.chave);
  std::string agora = agora_iso();

  auto tx = db::iniciar_transacao(estado.pool);
  registar_chave_guardada(tx, "ANTERIOR");
  segredos::gravar_segredo_tx(tx, kChavePrivada, privada);
  registar_chave(tx, publica, "IMPORTADA",
                 auditoria::linha_do_chamador(estado, "AGT_CHAVE", "Chave privada do produtor carregada"), false);
  db::gravar_config(tx, kImportadaEm, agora);
  tx.commit();
  return publica;
}

}  // namespace mercalo::agt
