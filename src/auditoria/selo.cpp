/*
 * Chains the audit rows: the seal of a row is a SHA-256 over the seal before it and the row's own
 * fields, so changing or removing a row inside the chain shows at the next sealed one. Sealing
 * goes on from the newest sealed row, passes over rows the program did not write and leaves a row
 * naming them, then stores the last id and seal in the settings. That pointer covers the end of
 * the chain, where no later seal would tell. Checking recomputes the chain in the same id order
 * and writes nothing.
 */
#include "auditoria/selo.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "core/cripto.h"
#include "core/texto.h"
#include "db/config.h"
#include "db/guarda_da_base.h"

namespace mercalo::auditoria {

// ler_linha_selada reads these columns by position, 0 to 11, so the two must change together.
// Callers add their own WHERE and ORDER BY.
const char* const kColunasSelo =
    "SELECT id, data_hora, utilizador_id, acao, detalhe, entidade, registo_id, antes, depois, posto_id, origem, selo "
    "FROM auditoria";

namespace {
// Held by selar_auditoria alone, and taken before its transaction opens; sealing inside a caller's
// transaction does not take it.
std::mutex g_trava_selo;
constexpr int kLote = 2000;
// Marks where each field ends, so that "ab" followed by "c" does not hash like "a" followed by
// "bc".
constexpr char kSeparador = '\x1f';

int64_t inteiro_ou_zero(std::string_view t) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number in range; otherwise the result is 0.
  return ec == std::errc() && p == t.data() + t.size() ? v : 0;
}
}  // namespace

LinhaSelada ler_linha_selada(const db::Instrucao& st) {
  LinhaSelada l;
  l.id = st.inteiro(0);
  l.data_hora = st.texto(1);
  l.utilizador_id = st.inteiro_opt(2);
  l.acao = st.texto(3);
  l.detalhe = st.texto_opt(4);
  l.entidade = st.texto_opt(5);
  l.registo_id = st.texto_opt(6);
  l.antes = st.texto_opt(7);
  l.depois = st.texto_opt(8);
  l.posto_id = st.inteiro_opt(9);
  l.origem = st.texto_opt(10);
  l.selo = st.texto_opt(11);
  return l;
}

// The order and form of the fields are part of every stored seal, so altering them would make
// existing chains fail the check. Row 7 with no user hashes the previous seal, then 7, its time,
// an empty field, its action and so on, each after a separator. A NULL and an empty text hash the
// same.
std::string selo_da_linha(const std::string& anterior, const LinhaSelada& l) {
  auto num = [](const std::optional<int64_t>& v) { return v ? std::to_string(*v) : std::string(); };
  auto txt = [](const std::optional<std::string>& v) { return v ? *v : std::string(); };
  std::string s = anterior;
  for (const std::string& parte :
       {std::to_string(l.id), l.data_hora, num(l.utilizador_id), l.acao, txt(l.detalhe), txt(l.entidade),
        txt(l.registo_id), txt(l.antes), txt(l.depois), num(l.posto_id), txt(l.origem)}) {
    s += kSeparador;
    s += parte;
  }
  return para_hex(sha256(s));
}

int selar_auditoria(const db::Pool& pool) {
  std::lock_guard trava(g_trava_selo);
  auto tx = db::iniciar_transacao(pool);
  int selados = selar_na_transacao(tx);
  tx.commit();
  return selados;
}

namespace {

// The stored pointer ("id:seal" of the last row sealed) must still find its
// row with that seal: a row deleted or changed outside the program leaves a
// row of its own telling so, sealed in the same pass.
void conferir_ponteiro_do_selo(db::Executor& tx, int64_t ultimo_id, const std::string& ultimo_selo) {
  auto ultimo = db::ler_config(tx, "auditoria.ultimo_selo");
  if (!ultimo) return;
  auto dois_pontos = ultimo->find(':');
  // A missing pointer, or one without a colon, gives nothing to compare and records nothing.
  if (dois_pontos == std::string::npos) return;
  const std::string id_texto = ultimo->substr(0, dois_pontos);
  const std::string selo_texto = ultimo->substr(dois_pontos + 1);
  const int64_t id = inteiro_ou_zero(id_texto);
  // Nearly always it names the newest sealed row, already read: no need to look it up.
  if (ultimo_id != 0 && id == ultimo_id && selo_texto == ultimo_selo) return;
  auto guardado = tx.texto("SELECT selo FROM auditoria WHERE id = ?", {id});
  if (guardado && *guardado == selo_texto) return;
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (NULL, ?, ?)",
              {"AUDITORIA_QUEBRA", "O registo de auditoria foi mexido fora do Mercalo: a linha n.º " + id_texto +
                                       ", a última selada, foi apagada ou alterada."});
}

}  // namespace

namespace {
// Shared by the sentence on foreign rows and by the list in the check's result.
constexpr size_t kAlheiasNomeadas = 20;
}  // namespace

std::string frase_das_linhas_alheias(const std::vector<int64_t>& ids, int64_t total) {
  const std::string numeros = numeros_por_extenso(ids, total, kAlheiasNomeadas);
  if (total == 1)
    return "A linha n.º " + numeros + " do registo de auditoria não foi escrita pelo Mercalo: ficou por selar.";
  return "As linhas n.º " + numeros + " do registo de auditoria não foram escritas pelo Mercalo: ficaram por selar.";
}

namespace {

// `tambem`, when given, accepts rows that the connection does not know as its own. The caller
// holds the transaction and commits it.
int selar(db::Executor& tx, const std::function<bool(const LinhaSelada&)>& tambem) {
  db::Conexao& c = tx.conexao();
  int64_t ultimo_id = 0;
  std::string anterior;
  {
    auto st = tx.consultar("SELECT id, selo FROM auditoria WHERE selo IS NOT NULL ORDER BY id DESC LIMIT 1");
    if (st.passo()) {
      ultimo_id = st.inteiro(0);
      anterior = st.texto(1);
    }
  }
  // Has to run before the pointer is rewritten at the end of the pass, or the old one could no
  // longer be compared. A row it inserts has a later id and is picked up by the batches below.
  conferir_ponteiro_do_selo(tx, ultimo_id, anterior);
  if (db::GuardaDaBase* g = c.guarda()) {
    // Sealed and committed: no longer waiting.
    std::lock_guard trava(g->m);
    // Removes ids up to and including the last sealed one: from {5, 8, 9} with 8 sealed, 9
    // remains.
    g->auditoria_por_selar.erase(g->auditoria_por_selar.begin(), g->auditoria_por_selar.upper_bound(ultimo_id));
  }

  int selados = 0;
  // Two positions are kept: this one moves over each row read, while ultimo_id moves only when a
  // row is sealed, so the pointer never names a row that was passed over.
  int64_t depois_de = ultimo_id;
  std::vector<int64_t> alheias;
  const std::string sql_lote = std::string(kColunasSelo) + " WHERE id > ? ORDER BY id LIMIT " + std::to_string(kLote);
  const auto selar_o_resto = [&] {
    for (;;) {
      std::vector<LinhaSelada> lote;
      {
        // The batch is read in full before its rows are updated, so the query is not open over the
        // table being written.
        auto st = tx.consultar(sql_lote, {depois_de});
        while (st.passo()) lote.push_back(ler_linha_selada(st));
      }
      for (const auto& linha : lote) {
        depois_de = linha.id;
        if (linha.selo) continue;  // sealed already: a chain broken before it is the check's to report
        // A foreign row is left out of the chain. If 12 is foreign among 11, 12 and 13, then 13 is
        // sealed over the seal of 11, and a new row names 12. The next pass starts after that new
        // row, so 12 is not announced again.
        if (!c.auditoria_propria(linha.id) && !(tambem && tambem(linha))) {
          alheias.push_back(linha.id);
          continue;
        }
        std::string selo = selo_da_linha(anterior, linha);
        tx.executar("UPDATE auditoria SET selo = ? WHERE id = ? AND selo IS NULL", {selo, linha.id});
        anterior = std::move(selo);
        ultimo_id = linha.id;
        ++selados;
      }
      if (lote.size() < size_t(kLote)) break;  // a short batch held the last rows
    }
  };
  selar_o_resto();
  if (!alheias.empty()) {
    tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade) VALUES (NULL, ?, ?, 'auditoria')",
                {"AUDITORIA_ALHEIA", frase_das_linhas_alheias(alheias, int64_t(alheias.size()))});
    selar_o_resto();  // the row just written
  }
  // Written only when something was sealed, in the "id:seal" form that conferir_ponteiro_do_selo
  // splits at the colon.
  if (selados > 0) db::gravar_config(tx, "auditoria.ultimo_selo", std::to_string(ultimo_id) + ":" + anterior);
  c.auditoria_selada();
  return selados;
}

}  // namespace

int selar_na_transacao(db::Executor& tx) { return selar(tx, nullptr); }

int selar_na_transacao(db::Executor& tx, const std::function<bool(const LinhaSelada&)>& tambem) {
  return selar(tx, tambem);
}

void selar_antes_de_confirmar(db::Executor& tx) { selar_na_transacao(tx); }

// Walks the table in batches until one comes back empty or a seal does not match. Unsealed rows
// are counted but do not move `anterior`, just as sealing passes over them, so they do not break
// the chain by themselves.
Verificacao verificar_cadeia(const db::Pool& pool) {
  auto c = db::iniciar_leitura(pool);
  Verificacao v;
  v.primeiro = v.ultimo = v.problema = v.quebra = nullptr;
  v.linhas_alheias = Json::array();
  std::string anterior;
  int64_t ultimo_id = 0;
  const std::string sql = std::string(kColunasSelo) + " WHERE id > ? ORDER BY id LIMIT " + std::to_string(kLote);
  bool quebrada = false;
  for (bool fim = false; !fim && !quebrada;) {
    std::vector<LinhaSelada> lote;
    {
      auto st = c.consultar(sql, {ultimo_id});
      while (st.passo()) lote.push_back(ler_linha_selada(st));
    }
    fim = lote.empty();
    for (const auto& l : lote) {
      ultimo_id = l.id;
      if (!l.selo) {
        if (c.conexao().auditoria_propria(l.id)) {
          ++v.pendentes;  // written by the program outside a transaction, its seal on the way
          continue;
        }
        // The count goes on past the limit and only the list stops: 25 foreign rows give a count
        // of 25 and 20 entries.
        if (++v.alheias <= int64_t(kAlheiasNomeadas))
          v.linhas_alheias.push_back({{"id", l.id}, {"data_hora", l.data_hora}, {"acao", l.acao}});
        if (v.problema.is_null())
          v.problema = {{"id", l.id},
                        {"data_hora", l.data_hora},
                        {"motivo", "A linha n.º " + std::to_string(l.id) +
                                       " do registo de auditoria não foi escrita pelo Mercalo: não tem selo."}};
        continue;
      }
      // If row 11 was deleted, the seal of 12 was made over that of 11 but is recomputed here over
      // that of 10, so the mismatch appears at 12. That is why the message also speaks of the row
      // before.
      if (*l.selo != selo_da_linha(anterior, l)) {
        v.quebra = {{"id", l.id},
                    {"data_hora", l.data_hora},
                    {"motivo", "Esta linha, ou a que estava antes dela, foi alterada ou apagada fora do Mercalo."}};
        quebrada = true;
        break;
      }
      ++v.conferidas;
      if (v.primeiro.is_null()) v.primeiro = l.data_hora;
      v.ultimo = l.data_hora;
      anterior = *l.selo;
    }
  }
  // The walk stopped part way, so the pending rows counted so far are not reported.
  if (quebrada) v.pendentes = 0;

  // A break recorded earlier is still reported when the chain itself matches, as after the last
  // sealed row was deleted and sealing went on. The newest comes first and is used only if the
  // walk found no break.
  Json quebras = c.linhas("SELECT id, data_hora, detalhe FROM auditoria WHERE acao = ? ORDER BY id DESC",
                          {"AUDITORIA_QUEBRA"});
  v.quebras = int64_t(quebras.size());
  if (v.quebra.is_null() && !quebras.empty())
    v.quebra = {{"id", quebras[0]["id"]}, {"data_hora", quebras[0]["data_hora"]}, {"motivo", quebras[0]["detalhe"]}};
  // A foreign row found in the walk takes precedence over a break as the problem shown.
  if (v.problema.is_null()) v.problema = v.quebra;
  v.total = c.inteiro("SELECT COUNT(*) FROM auditoria").value_or(0);
  return v;
}

}  // namespace mercalo::auditoria
