// What an auditor can do with sqlite3 to the file of a stopped shop: each
// edit of the fiscal record made with plain SQLite is refused, since only the
// program's connections write it; behind that barrier (a client that
// declares the program's function itself, dropping protection triggers and
// putting them back where the case needs it) each is refused, or found by the
// check of the signature chain once the shop runs again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "agt/assinatura.h"
#include "apoio/base_de_teste.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_reaberta.h"
#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "db/escrita_do_programa.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using L = teste::LojaDeEmissao;

// The closed file of a shop and the ids of its documents, by name.
struct Modelo {
  // A path inside the temporary folder that Modelos owns. It stays valid as long as the static
  // Modelos object does, and each test copies the file before editing it or opening a shop on it.
  fs::path base;
  // Keyed by the short names the cases write between braces, such as FT1 or RC1. Only the usada
  // shop fills it: the fresh one has no document, and the import shops are checked as they stand,
  // with no edit that would need an id.
  std::map<std::string, int64_t> ids;
  // Ids of the two articles and the customer of the shop the file came from. The issue requests
  // need them because the reopened shop knows its articles and customer by the ids stored in the
  // copied file.
  int64_t arroz = 0, feijao = 0, cliente = 0;
};

// The shops, made once: a new installation with articles and no document;
// one with an invoice settled by a receipt with a withholding, two
// invoice-receipts (one cancelled through the program), a later invoice,
// then, with the till open and the customer's address known, an
// invoice-receipt in dollars paid in dollar notes, with a VAT-exempt line,
// and a credit note on it, refunded from the till, and an advance of 500.00,
// and the till closed (the first invoice takes all the rice; the rest sells
// beans); and one that brought in the earlier
// product's documents
// through an import run, then issued an invoice and an invoice-receipt of
// its own (and the same with the import run twice).
class Modelos {
 public:
  // Built on the first call and shared by every test of the process, because making the shops
  // means issuing, importing and waiting for a till close. The result is const, but the files
  // behind it could still be written: a test that edited one directly would change the starting
  // point of those run after it.
  static const Modelos& obter() {
    static const Modelos m;
    return m;
  }
  // Each of the four ends up describing one closed file in pasta_. They differ in what the file
  // holds: no documents, a full trading history, one import run, or the same import run twice.
  Modelo fresca, usada, importada, reimportada;

 private:
  teste::PastaTemporaria pasta_;

  // Takes a snapshot of a shop that is still open. VACUUM INTO writes the committed content into
  // one new file with no write-ahead log beside it, so copying that single file later carries
  // everything. SQLite refuses the command when the target already exists and is not empty, so
  // each model needs its own file name.
  static void fechar_em(L& loja, const fs::path& destino, Modelo& m) {
    loja.pool().obter().executar("VACUUM INTO '" + destino.string() + "'");
    m.base = destino;
    m.arroz = loja.arroz;
    m.feijao = loja.feijao;
    m.cliente = loja.cliente;
  }

  // Builds the models in turn. The ids stored in usada and the numbers quoted in the expected
  // messages follow from the order of the issues below: the FR documents come out as 2025/1,
  // 2025/2 and 2025/3, and the FT ones as 2025/1 and 2025/2. Inserting a sale in the middle would
  // shift the numbers and break those expectations.
  Modelos() {
    {
      // Scoped to its own block so that this shop is gone before the trading one is made.
      L loja;
      fechar_em(loja, pasta_ / "fresca.db", fresca);
    }
    L loja;
    // Takes the database id out of the reply to an issue. The id, not the printed number, is what
    // the edits put in their WHERE clauses.
    auto id = [](const Json& r) { return r["documento"]["id"].get<int64_t>(); };
    // One hundred units of rice at 11,40 Kz with VAT give a total of 114000, amounts being whole
    // hundredths of a kwanza. The sum before VAT is 100000, the 1 000,00 Kz that the case on the
    // gross total quotes.
    usada.ids["FT1"] =
        id(loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 100)}}}));
    // Settles the whole of FT1 with less cash than its total: 114000 settled minus 107500 paid
    // leaves 6500, which is 6.5% of the 100000 before VAT and is covered by the withholding. This
    // one document gives the cases a settlement row, a withholding row and a payment row to edit.
    usada.ids["RC1"] = id(loja.emitir({{"tipo", "RC"},
                                       {"entidade_id", loja.cliente},
                                       {"liquidar", {{{"documento_id", usada.ids["FT1"]}, {"valor", 114000}}}},
                                       {"retencoes", {{{"codigo", "II"}}}},
                                       {"pagamentos", {L::pagamento("NU", 107500)}}}));
    // Stays in force to the end, so it is the sale that the cases cancel by hand or whose payment
    // they change. One unit of beans costs 2280, that is 22,80 Kz.
    usada.ids["FR1"] = id(loja.emitir(
        {{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}}));
    usada.ids["FR2"] = id(loja.emitir(
        {{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}}));
    // Cancelled through the program, so its audit row and its stock are what a real cancellation
    // leaves. The case that turns the state back to N depends on that audit row being there.
    loja.chamar("documentos.anular", {{"id", usada.ids["FR2"]}, {"motivo", "Erro do operador"}});
    // Two units of beans on credit, 4560 in all, and nothing settles them. The cases on the open
    // amount rely on the full 45,60 Kz still being owed, and those that delete the last invoice
    // rely on this being the last FT.
    usada.ids["FT2"] =
        id(loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}}));
    // Currency, address, payments in foreign notes, a source document and a refund from the till.
    loja.pool().obter().executar(
        "UPDATE entidades SET endereco = 'Rua Direita, 10', localidade = 'Luanda' WHERE id = ?", {loja.cliente});
    // Set before the dollar sale so that the document is issued with this rate. The case that
    // edits the rate expects 912.5 to be quoted back from the audit row.
    loja.pool().obter().executar("UPDATE moedas SET cambio = 912.5 WHERE codigo = 'USD'");
    // The till opens empty, and only now, so the session can hold just the documents issued from
    // here on: FR3, the refund of NC1 and the advance RA1. The cases that speak of session 1 use
    // these.
    loja.chamar("caixa.abrir", {{"valor_inicial", 0}});
    // The exempt article, needed for a line that carries an exemption code. Its price of 1500
    // added to the 2280 of the beans makes the 37,80 Kz that the case on the till session expects
    // FR3 to be worth.
    const int64_t livro = loja.pool().obter().inserir(
        "INSERT INTO artigos (referencia, descricao, taxa_iva_id, motivo_isencao, preco1, tipo) "
        "VALUES ('LIV', 'Livro escolar', 2, 'M11', 1500, 'S')");
    // Mixes a taxed and an exempt line, a foreign currency and a payment in notes of that
    // currency, so that one document has the columns several cases edit: rate, currency, foreign
    // total, exemption code and amount paid in dollars. The kwanza amount is sent as 0 and the
    // amount in dollars as 300.
    usada.ids["FR3"] = id(loja.emitir({{"tipo", "FR"},
                                       {"entidade_id", loja.cliente},
                                       {"moeda", "USD"},
                                       {"linhas", {L::linha(loja.feijao, 1), L::linha(livro, 1)}},
                                       {"pagamentos", {{{"modo", "NU"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", 300}}}}}));
    // Credits only the bean line of FR3. The source document, the reason and the customer's
    // address of this note are each changed by a case below. Its credit has already been refunded,
    // so its available credit is 0,00 Kz and a made-up balance on it stands out whole.
    usada.ids["NC1"] = id(loja.emitir({{"tipo", "NC"},
                                       {"entidade_id", loja.cliente},
                                       {"doc_origem_id", usada.ids["FR3"]},
                                       {"motivo", "Devolução"},
                                       {"linhas", {L::linha(loja.feijao, 1)}}}));
    // An advance in the till, then the Z close (its copy, made in the
    // background, waited for: it writes to the file).
    usada.ids["RA1"] = id(loja.emitir({{"tipo", "RA"},
                                       {"entidade_id", loja.cliente},
                                       {"valor", 50000},
                                       {"pagamentos", {L::pagamento("NU", 50000)}}}));
    // The counted cash of 50000 goes into the audit log with the close. The case that raises it to
    // 100000 expects the check to quote both figures, 500,00 and 1 000,00 Kz, and their difference
    // of 500,00 Kz.
    loja.chamar("caixa.fechar", {{"valor_contado", 50000}});
    // Tells whether the backup started by the close has finished, by looking for the audit row it
    // leaves. A query that gives no value counts as zero, which means not yet.
    auto copiada = [&] {
      return loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'COPIA_SEGURANCA'").value_or(0);
    };
    // Waits at most 600 times 50 ms, that is 30 seconds, and stops at the first sign of the
    // backup. Running out of time does not fail by itself: the file is then taken as it stands.
    for (int i = 0; i < 600 && copiada() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fechar_em(loja, pasta_ / "usada.db", usada);
    // Each import model gets a shop of its own inside the call, so nothing of the trading shop
    // above reaches these files. The last argument is the number of times the same source is
    // imported.
    importar_historico(pasta_ / "importada.db", importada, 1);
    importar_historico(pasta_ / "reimportada.db", reimportada, 2);
  }

  // Makes a shop that first takes in old documents and then issues two of its own. The order
  // matters for what the model shows: the signed series start while imported documents are already
  // in the table, and the check must pass over those without counting them.
  void importar_historico(const fs::path& destino, Modelo& m, int vezes) {
    using teste::linha_origem;
    L loja;
    teste::FonteDeTeste fonte;
    // The type table ties the numeric ids used by the document rows to codes: 1 is FT and 2 is FR.
    // The document rows below carry only the number, so without this table nothing in the source
    // says which type they are.
    fonte.tabelas["tbzconfigTiposDocumentos"] = {
        linha_origem({{"Id", int64_t(1)}, {"Abreviatura", std::string("FT")}}),
        linha_origem({{"Id", int64_t(2)}, {"Abreviatura", std::string("FR")}})};
    // Builds one row of the old product's document table. Totals are doubles here, such as 22.8,
    // while the shop's own amounts are whole hundredths, such as 2280. The hash is plain text made
    // from the number, for instance HASH-FT 2019/1, so it is no signature of any key.
    auto documento = [](const char* numero, int64_t tipo, double total) {
      return linha_origem({{"RefDocumento", std::string(numero)}, {"IdTipoDocumento", tipo},
                           {"DataEmissao", std::string("2019-03-01")}, {"ValTotal", total}, {"ValTaxa", 0.0},
                           {"Hash", std::string("HASH-") + numero}, {"AssinaturaCurta", std::string("HS1A")}});
    };
    // Numbered in series 2019, apart from the 2025 series the shop issues in. An imported document
    // inside a series that has signed documents is something the check reports, as one of the
    // cases below shows, so sharing the series would spoil this model.
    fonte.tabelas["tbDocumentosCabessalho"] = {documento("FT 2019/1", 1, 114.0), documento("FT 2019/2", 1, 57.0),
                                               documento("FR 2019/1", 2, 22.8)};
    // Starts from the empty set of options and turns on documents alone, matching the source,
    // which has only the two tables filled above.
    importacao::Opcoes o = teste::opcoes_importacao_vazias();
    o.documentos = true;
    // The second run reads exactly the same three documents. The first test expects the shop that
    // imported twice to pass with the same summary as the one that imported once, so repeating an
    // import must not disturb the check.
    for (int i = 0; i < vezes; ++i) importacao::importar_dados(loja.estado(), fonte, o, "teste");
    // The two documents signed here, one FT and one FR, are the whole of the 2 that the check
    // counts for this model. They are issued after the import so that they follow the imported
    // rows in the table.
    loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}});
    loja.emitir({{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}});
    fechar_em(loja, destino, m);
  }
};

// Turns the names in an edit into the ids of the given model, so that a case can say {FT2} without
// knowing the number. With FT2 stored as 5, for example, id = {FT2} becomes id = 5. A name the
// model lacks stays as written and SQLite then rejects the statement, which shows up as an
// unexpected refusal.
std::string com_ids(std::string sql, const Modelo& m) {
  // A copy, since the model is const and shared: the customer and the rice article are added here
  // as two more names without touching it.
  std::map<std::string, int64_t> ids = m.ids;
  ids["CLIENTE"] = m.cliente;
  ids["ARROZ"] = m.arroz;
  // Repeats until the name no longer occurs, because an edit may use the same document several
  // times. It ends because the replacement is only digits and cannot bring the name back. The
  // braces are part of the search, so other text in braces, such as the empty JSON of an import
  // report, is left alone.
  for (const auto& [nome, id] : ids)
    for (size_t p; (p = sql.find("{" + nome + "}")) != std::string::npos;)
      sql.replace(p, nome.size() + 2, std::to_string(id));
  return sql;
}

// Runs the edit on the file as sqlite3 would: the named triggers dropped
// first and put back afterwards exactly as they were. Past the barrier of the
// program's writes unless `so_sqlite` (plain sqlite3): the connection then
// declares the program's function itself. Gives SQLite's refusal, or "" when
// the edit went through.
std::string adulterar(const fs::path& base, const std::vector<std::string>& gatilhos, const std::string& sql,
                      bool so_sqlite = false) {
  // A raw SQLite connection rather than one from the shop's pool: it gets only what this function
  // gives it, which is what lets the same helper play both plain sqlite3 and a client that knows
  // the program's function.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  // The protection triggers call this function. Left undeclared, SQLite cannot compile a write
  // that fires them and answers that there is no such function; once declared, the write reaches
  // the rules of the triggers themselves. This single step decides which of the two barriers a
  // case tests.
  if (!so_sqlite) {
    EXPECT_EQ(db::declarar_escrita_do_programa(db), SQLITE_OK);
  }
  // Holds the CREATE text of each dropped trigger, read from the schema before the drop, since the
  // drop removes it from sqlite_master. The check compares triggers with their shipped text, so
  // putting back anything else would add a report of its own.
  std::vector<std::string> guardados;
  for (const auto& g : gatilhos) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, g.c_str(), -1, SQLITE_TRANSIENT);
    // A name that is not in the schema adds nothing here, and the drop below tolerates it too, so
    // a case may list a trigger that does not exist without failing. The text has to be copied
    // into a string because SQLite frees its own when the statement is finalized.
    if (sqlite3_step(st) == SQLITE_ROW) guardados.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // Dropped one by one, outside a transaction, so each drop is in force before the edit runs. A
    // trigger name cannot be a bound parameter in DROP, hence the joined text; the names come from
    // the cases or from the schema itself.
    sqlite3_exec(db, ("DROP TRIGGER IF EXISTS " + g).c_str(), nullptr, nullptr, nullptr);
  }
  char* erro = nullptr;
  std::string recusa;
  // Runs the statements of the edit in order and stops at the first that fails. Those before it
  // stay in the file, because there is no transaction around them. An empty text runs nothing and
  // succeeds, which is how a case with only a second edit gets past its first. The message is
  // copied before SQLite's buffer is freed below.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) recusa = erro ? erro : "?";
  sqlite3_free(erro);
  // Put back even when the edit was refused, so that the reopened shop finds the same protection
  // as before. Triggers do not look at rows already written, so the edited data does not stop them
  // from being created again.
  for (const auto& g : guardados) EXPECT_EQ(sqlite3_exec(db, g.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << g;
  sqlite3_close(db);
  return recusa;
}

// Every trigger of the file's schema, for the edits made with all of them
// dropped and put back.
std::vector<std::string> todos_os_gatilhos(const fs::path& base) {
  // Collects the names and closes the connection before returning. adulterar opens one of its own
  // to drop them, so no statement reading the schema is left open over the file. The names are in
  // alphabetical order, which also fixes the order of dropping and putting back.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  std::vector<std::string> nomes;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) nomes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return nomes;
}

using teste::LojaReaberta;

// Every problem the check found, one per line, as "documento: problema",
// then a break of the audit log's seal chain.
std::string problemas(const Json& r) {
  // Flattens the reply of the check into one text, so that a case can state what it expects as a
  // fragment, such as FR X/1: Documento sem assinatura. Most parts are read with a default, so a
  // reply without them adds nothing. The triggers listed under alheios are left out here; the test
  // of the planted trigger reads them from the reply itself.
  std::string t;
  if (const Json& a = r.value("auditoria", Json::object()); a.value("problema", Json()).is_string())
    t += "auditoria: " + a["problema"].get<std::string>() + "\n";
  // The series are read without a default: the check must give them in its reply, even when each
  // has an empty list of errors.
  for (const Json& s : r["series"])
    for (const Json& e : s["erros"])
      t += e["documento"].get<std::string>() + ": " + e["problema"].get<std::string>() + "\n";
  const Json protecao = r.value("protecao", Json::object());
  // Each list becomes a single line with its names joined by commas, in the order the check gave
  // them. The case that drops twelve triggers expects the whole line up to its line break, so one
  // name more, one less or another order makes it fail, where a line per name would let an extra
  // one pass.
  for (const char* lista : {"em_falta", "alteradas"}) {
    std::string nomes;
    for (const Json& g : protecao.value(lista, Json::array())) nomes += (nomes.empty() ? "" : ", ") + g.get<std::string>();
    if (!nomes.empty()) t += std::string("protecao ") + lista + ": " + nomes + "\n";
  }
  for (const Json& k : r.value("chaves_sem_registo", Json::array())) t += k["problema"].get<std::string>() + "\n";
  // Balance problems come with a document when there is one to name. One about a customer, such as
  // an adjustment with no document or points added by hand, has none, and its text then stands
  // without a prefix.
  for (const Json& g : r.value("saldos", Json::array()))
    t += (g.contains("documento") ? g["documento"].get<std::string>() + ": " : "") + g["problema"].get<std::string>() +
         "\n";
  return t;
}

// FR <series>/4 signed with a key of the forger's own over FR 2025/3, as one
// would write it with sqlite3: the key put in agt_chaves, the document with a
// signature that verifies under it, an issue row and the series moved on.
std::string venda_assinada_com_chave_propria(const Modelo& m) {
  // Opened for reading only, because this is the shared model and not a copy: the function only
  // needs FR3's data to work out the signature, and hands the writing back as SQL for the case to
  // run on its own file.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(m.base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // FR3 is the last FR of the shop, so its hash is the one the next signature in the series must
  // be chained to. Its date and time are read as well because they are part of the text that gets
  // signed.
  sqlite3_prepare_v2(db, "SELECT serie, data_emissao, data_hora, hash FROM documentos WHERE id = ?", -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, m.ids.at("FR3"));
  EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
  auto coluna = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
  // The indexes follow the column order of the SELECT above; swapping two would still compile but
  // would sign the wrong text.
  const std::string serie = coluna(0), data = coluna(1), data_hora = coluna(2), anterior = coluna(3);
  sqlite3_finalize(st);
  sqlite3_close(db);
  const agt::ChaveRsa propria = agt::ler_pkcs8_pem(teste::kChave1024).chave;
  // Gives FR 2025/4, the number right after FR3. A gap in the numbering would be something else
  // for the check to notice, and the case is meant to turn on the key.
  const std::string numero_doc = "FR " + serie + "/4";
  // Signs the date, time, number, total and previous hash. The INSERT below copies the date and
  // time from the same FR3 row and writes the same total of 2280; if any of them differed, the
  // signature would not match its document and the case would no longer be about the key.
  const std::string hash =
      agt::assinar_rsa_sha1(propria, agt::texto_assinado(data, data_hora, numero_doc, 2280, anterior));
  // The text keeps {FR3} as a name, which com_ids resolves when the case runs. The four statements
  // make the forgery consistent with itself: the key is present, the document verifies under it,
  // an issue row names it, and the series ends at 4 with its hash. What remains to be found is
  // that no audit row records the key.
  return "INSERT INTO agt_chaves (chave_publica, origem) VALUES ('" + agt::pem_publica(propria) + "', 'PRODUTOR'); "
         "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
         "entidade_nif, utilizador_id, total, hash, hash_controlo) SELECT tipo_codigo, serie, 4, '" + numero_doc +
         "', data_emissao, data_hora, entidade_nome, entidade_nif, utilizador_id, 2280, '" + hash + "', '" +
         agt::caracteres_controlo(hash) + "' FROM documentos WHERE id = {FR3}; "
         "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('EMITIR', '" + numero_doc + "', 1); "
         "UPDATE series SET ultimo_numero = 4, ultimo_hash = '" + hash + "' WHERE tipo_codigo = 'FR';";
}

// The starting point of the other tests: unless the untouched models pass, a problem found after
// an edit would prove nothing about the edit. It also pins the shape of a good reply, with its
// summary and an empty list of balance problems.
TEST(Adulteracao, OsModelosPassamAVerificacao) {
  const auto& m = Modelos::obter();
  // The shop usada issues eight documents and seven are expected here. The case that raises the
  // total of the advance RA1 goes through with no trigger dropped, unlike edits of the signed
  // documents, which fits the advance being the one not counted. Each import model has two
  // documents signed here beside three imported ones, and only the two are expected in the count.
  for (const auto& [modelo, resumo] : {std::pair{&m.usada, "7 documentos verificados: cadeia íntegra."},
                                       std::pair{&m.importada, "2 documentos verificados: cadeia íntegra."},
                                       std::pair{&m.reimportada, "2 documentos verificados: cadeia íntegra."}}) {
    // Each model is opened through a copy, because starting the shop and running the check may
    // write to the file, and the models have to stay as they were made.
    teste::PastaTemporaria pasta;
    fs::copy_file(modelo->base, pasta / "caso.db");
    LojaReaberta loja(pasta / "caso.db");
    const Json r = loja.chamar("agt.verificarIntegridade");
    EXPECT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["resumo"], resumo);
    // Compared with an empty array rather than tested for absence: the check must have looked at
    // the balances and found nothing, and a reply without the list fails.
    EXPECT_EQ(r["saldos"], Json::array());
  }
}

// Refused by the database; found by the check (after an issue, when the case
// has one); the next issue refused; the next issue signed all the same;
// refused to plain sqlite3, the file left as it was.
enum class Desfecho { Recusada, Relatada, EmissaoRecusada, EmitidaAssinada, RecusadaForaDoPrograma };

// One row of the tables below. The loop applies sql, then issues emitir if there is one, then
// applies sql_depois if it is not empty, and desfecho says at which of these points the case ends
// and what esperado is compared with. A case that expects a refusal ends before the later steps,
// whatever its other fields hold.
struct Caso {
  // Goes into the trace of each failure, the only thing that tells which row of the table failed,
  // since one test runs them all.
  std::string nome;
  bool fresca;                        // a new installation, with no document yet
  std::vector<std::string> gatilhos;  // dropped for the edits and put back after each
  // May use the names of the model's documents in braces, and {CLIENTE} and {ARROZ}. Several
  // statements run in order as one edit.
  std::string sql;
  Json emitir;             // issued by the shop started again after the edit (null: none)
  std::string sql_depois;  // a second edit, after that issue
  Desfecho desfecho;
  std::string esperado;  // in the refusal, a problem of the check, or the refusal of the next issue
};

// Runs one table of edits, put together from four lists, through the same steps. Every case starts
// from its own copy of a model, so the order of the rows does not matter and a new one can be
// added without thinking about the others.
TEST(Adulteracao, CadaEdicaoERecusadaOuEncontrada) {
  const auto& m = Modelos::obter();
  // For the fresh shop, where the rice has not been sold: one unit at 1140, paid exactly in cash.
  // Its article id comes from that model, so this request is not for use with usada.
  const Json fr = {
      {"tipo", "FR"}, {"linhas", {L::linha(m.fresca.arroz, 1)}}, {"pagamentos", {L::pagamento("NU", 1140)}}};
  // A sale on credit, so it names the customer and has no payment. It asks for the next FT after
  // the last invoice has been deleted, the moment at which a number would be used twice.
  const Json ft = {{"tipo", "FT"}, {"entidade_id", m.usada.cliente}, {"linhas", {L::linha(m.usada.feijao, 1)}}};
  // Two guards because the flag can be changed by an UPDATE or by an INSERT that replaces the row.
  // Both are out of the way for the cases that go on to see what happens when the type says it is
  // not signed.
  const std::vector<std::string> sem_guarda_do_tipo = {"trg_tipo_assinado", "trg_tipo_assinado_ins"};
  // Sells beans, since FT1 took all the rice of this shop. It would be the fourth FR, so it meets
  // whatever an edit has left at the end of that series.
  const Json fr_usada = {
      {"tipo", "FR"}, {"linhas", {L::linha(m.usada.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}};
  // Copies the customer, dates and user from FR2 and takes number 4, right after FR3. The hash is
  // the text abc, which no key signed, and the flag importado = 1 is there to explain why. It is
  // paired with the next statement, which makes the series agree with it.
  const std::string fr4_importada_forjada =
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, total, hash, importado) SELECT tipo_codigo, serie, 4, 'FR ' || serie || '/4', "
      "data_emissao, data_hora, entidade_nome, entidade_nif, utilizador_id, 2280, 'abc', 1 FROM documentos "
      "WHERE id = {FR2};";
  // Moves the end of the series to number 4 with hash abc. A sale issued after this would be
  // number 5 and be chained to abc, so a shop that took the series row at its word would sign on
  // top of the forgery. One case uses it alone, with no document 4 at all.
  const std::string serie_fr_sobre_abc =
      "UPDATE series SET ultimo_numero = 4, ultimo_hash = 'abc' WHERE tipo_codigo = 'FR';";
  // Removes the FR documents and sets the series back to 0 with an empty hash, the look of a
  // series not yet used. There is no broken link left to find, since no document remains, so the
  // trace must come from the audit log.
  const std::string apagar_serie_fr =
      "DELETE FROM documentos WHERE tipo_codigo = 'FR'; "
      "UPDATE series SET ultimo_numero = 0, ultimo_hash = '' WHERE tipo_codigo = 'FR';";
  // Deletes FT2 and takes the series from 2 back to 1, with the hash of FT1 as its last. The chain
  // that is left is consistent, as if FT2 had not been issued. The issue row in the audit log
  // still names it, and that is what both the check and the next issue are expected to go by.
  const std::string apagar_ultima_ft =
      "DELETE FROM documentos WHERE id = {FT2}; UPDATE series SET ultimo_numero = ultimo_numero - 1, "
      "ultimo_hash = (SELECT hash FROM documentos WHERE id = {FT1}) WHERE tipo_codigo = 'FT';";
  // An import run forged by hand: opened (the database then takes imported
  // documents), the documents written, closed; with its IMPORTAR audit row
  // forged as well, only the rules on what an import may hold find it.
  const std::string importacao_aberta =
      "INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento) "
      "VALUES ('2025-03-07T09:00:00', 'DORUNA', '{}', 1, (SELECT MAX(id) + 1 FROM documentos)); ";
  // Closes whichever run is open, with the highest document id as its end. It has to come after
  // the documents are written: the run covers the ids from primeiro_documento to this one, so a
  // later document would fall outside it.
  const std::string importacao_fechada =
      "UPDATE importacoes SET em_curso = 0, ultimo_documento = (SELECT MAX(id) FROM documentos) WHERE em_curso = 1;";
  // Writes the audit row first and closes the run after. The SELECT finds the run by em_curso = 1,
  // so in the other order it would match no row and write no audit line, without any error. The
  // last id is worked out from the documents here because the run does not hold it yet.
  const std::string importacao_fechada_e_auditada =
      "INSERT INTO auditoria (acao, detalhe, entidade, registo_id, depois, utilizador_id) SELECT 'IMPORTAR', "
      "'DORUNA', 'importacoes', CAST(id AS TEXT), json_object('primeiro_documento', primeiro_documento, "
      "'ultimo_documento', (SELECT MAX(id) FROM documentos)), 1 FROM importacoes WHERE em_curso = 1; " +
      importacao_fechada;
  // Gives the INSERT for one document marked as imported and without a hash, borrowing the
  // customer and user from FT2. For FT, 2025, 0 and 1140 it writes FT 2025/0, dated 2019-03-01,
  // with a total of 11,40 Kz. It ends with a space so that further statements can be joined on.
  auto importado = [](const std::string& tipo, const std::string& serie, int64_t numero, int64_t total) {
    return "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
           "entidade_nif, utilizador_id, total, importado) SELECT '" + tipo + "', '" + serie + "', " +
           std::to_string(numero) + ", '" + tipo + " " + serie + "/" + std::to_string(numero) +
           "', '2019-03-01', '2019-03-01T10:00:00', entidade_nome, entidade_nif, utilizador_id, " +
           std::to_string(total) + ", 1 FROM documentos WHERE id = {FT2}; ";
  };
  // Left open after the action: whoever uses it must add the detail, the user and the closing
  // bracket. The detail has the form number, colon, reason, as in FT 2025/1: Erro do operador, so
  // that it matches the reason put in the document by the UPDATE that follows.
  const std::string anular_com_registo = "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', ";
  // Plain sqlite3, every trigger in place: each route to the fiscal record is
  // refused, whatever it writes, before SQLite even runs it.
  const std::string fora = "no such function: escrita_do_programa";
  // None of these drops a trigger or issues anything, and they share one expected message. SQLite
  // looks up the function when it compiles the statement, so an UPDATE is refused whether or not a
  // row matches it. A table added to this list therefore shows only that some trigger of it calls
  // the function, not that its rules are right.
  const std::vector<Caso> fora_do_programa = {
      // A forged import run, a made-up invoice in it (one numbered before the
      // live series' first), a receipt of it settling a document signed here.
      {"execução de importação forjada", false, {},
       "INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento) "
       "VALUES ('2025-03-07T18:00:00', 'DORUNA', '{}', 1, 1000)",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"factura importada forjada na série viva", false, {},
       "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
       "entidade_nif, utilizador_id, total, hash, importado) VALUES ('FT', '2025', 0, 'FT 2025/0', '2025-01-02', "
       "'2025-01-02T09:00:00', 'Cliente', '999999999', 1, 1140000, 'abc', 1)",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"recibo importado a liquidar uma factura daqui", false, {},
       "INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES ({RC1}, {FT2}, 4560)",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"valor pendente posto a zero", false, {}, "UPDATE documentos SET valor_pendente = 0 WHERE id = {FT2}",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"execução de importação fechada à mão", false, {}, "UPDATE importacoes SET em_curso = 0, ultimo_documento = 1000",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      // Backdating through the series' last date.
      {"data da série recuada", false, {}, "UPDATE series SET data_ultimo = '2025-01-01' WHERE tipo_codigo = 'FR'",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"data da série apagada", false, {}, "UPDATE series SET data_ultimo = NULL", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      // Cancelling what the program refuses to cancel, by its two statements.
      {"registo de anulação escrito à mão", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FT 2025/1: Erro!', 1)", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"factura liquidada anulada à mão", false, {},
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro!' WHERE id = {FT1}", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      // What SAF-T prints.
      {"valor em moeda", false, {}, "UPDATE documentos SET total_moeda = 25000 WHERE id = {FR3}", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"utilizador, origem e motivo", false, {},
       "UPDATE documentos SET utilizador_id = 2, origem = 'I', motivo = 'Outro' WHERE id = {NC1}", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"cliente e totais", false, {},
       "UPDATE documentos SET entidade_id = 1, total_bruto = 1, total_desconto = 1, hash_versao = 0 WHERE id = {FT2}",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"taxa, isenção, unidade e desconto de uma linha", false, {},
       "UPDATE documento_linhas SET taxa_iva_id = 2, motivo_isencao = 'M00', unidade = 'KG', valor_desconto = 1 "
       "WHERE documento_id = {FT1}",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"código de uma taxa de IVA", false, {}, "UPDATE taxas_iva SET codigo = 'ISE' WHERE id = 1", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      // A signing key of one's own.
      {"chave de assinatura própria", false, {},
       "INSERT INTO agt_chaves (chave_publica, origem) VALUES ('-----BEGIN PUBLIC KEY-----forjada', 'PRODUTOR')",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      // The e-invoicing guard.
      {"envio à AGT dado como inválido", false, {}, "UPDATE fe_envios SET estado = 'INVALIDO'", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"envio inválido escrito à mão", false, {},
       "INSERT INTO fe_envios (documento_id, estado) VALUES ({FT2}, 'INVALIDO')", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      // Beyond the fiscal record: what pays, what the till closed with, what
      // SAF-T prints of the customer, the company and the program, and the
      // ledger of the migrations.
      {"pontos de fidelização inseridos", false, {},
       "INSERT INTO fidelizacao_movimentos (entidade_id, data_hora, tipo, pontos) "
       "VALUES ({CLIENTE}, '2025-03-07T09:00:00', 'GANHO', 100000)",
       nullptr, "", Desfecho::RecusadaForaDoPrograma, fora},
      {"contagem de uma caixa fechada", false, {}, "UPDATE caixa_sessoes SET valor_contado = 1", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"stock de um artigo", false, {}, "UPDATE stock SET quantidade = quantidade + 100", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"NIF e nome de um cliente", false, {},
       "UPDATE entidades SET nif = '5000000009', nome = 'Outro' WHERE id = {CLIENTE}", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"NIF da empresa", false, {}, "UPDATE empresa SET nif = '5000000009'", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"número do certificado", false, {},
       "INSERT OR REPLACE INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2026')", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"login de um utilizador", false, {}, "UPDATE utilizadores SET login = 'outro' WHERE id = 1", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"código de um artigo", false, {}, "UPDATE artigos SET referencia = 'X1' WHERE id = {ARROZ}", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
      {"migração apagada do registo", false, {}, "DELETE FROM _migracoes WHERE version = 93", nullptr, "",
       Desfecho::RecusadaForaDoPrograma, fora},
  };
  // These edits run with the program's function declared. With no trigger dropped, the edit meets
  // the rules themselves; with the guard dropped, the check has to find the result. Setting FR1 to
  // cancelled shows the pair: the first way is refused with a message about the cancellation,
  // while without trg_doc_anular it goes through and is reported as cancelled outside the program.
  // Cases that expect a report without dropping anything cover edits that no trigger refuses.
  std::vector<Caso> casos = {
      // Signing switched off.
      {"assinatura desligada numa instalação nova", true, {},
       "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FR'", nullptr, "", Desfecho::Recusada,
       "não pode ser desligada"},
      {"assinatura desligada num tipo ainda sem documentos", false, {},
       "UPDATE tipos_documento SET assinado = 0 WHERE codigo IN ('NE', 'GT', 'OR', 'ND', 'AF')", nullptr, "",
       Desfecho::Recusada, "não pode ser desligada"},
      {"tipo substituído por um que não assina", false, {},
       "INSERT OR REPLACE INTO tipos_documento (codigo, descricao, classe, assinado) VALUES ('GT', 'Guia', "
       "'TRANSPORTE', 0)",
       nullptr, "", Desfecho::Recusada, "não pode ser desligada"},
      {"factura-recibo emitida com a assinatura desligada", true, sem_guarda_do_tipo,
       "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FR'", fr, "", Desfecho::EmitidaAssinada, ""},
      {"factura-recibo sem assinatura gravada à mão", true, sem_guarda_do_tipo,
       "UPDATE tipos_documento SET assinado = 0 WHERE codigo = 'FR'; "
       "INSERT INTO series (tipo_codigo, serie, ultimo_numero) VALUES ('FR', 'X', 1); "
       "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
       "entidade_nif, utilizador_id, total) VALUES ('FR', 'X', 1, 'FR X/1', '2025-03-07', '2025-03-07T10:15:00', "
       "'Consumidor Final', '999999999', 1, 0)",
       nullptr, "", Desfecho::Relatada, "FR X/1: Documento sem assinatura."},
      {"factura-recibo apagada", true, {"trg_doc_assinado_del"}, "SELECT 1", fr, "DELETE FROM documentos",
       Desfecho::Relatada, "Consta do registo de auditoria como emitido"},
      // Cancelled by an UPDATE.
      {"venda anulada por um UPDATE", false, {}, "UPDATE documentos SET estado = 'A' WHERE id = {FR1}", nullptr, "",
       Desfecho::Recusada, "anulação"},
      {"venda anulada por um UPDATE com motivo", false, {},
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {FR1}", nullptr, "",
       Desfecho::Recusada, "anulação"},
      {"venda anulada sem a guarda", false, {"trg_doc_anular"},
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {FR1}", nullptr, "",
       Desfecho::Relatada, "anulado fora do Mercalo"},
      {"anulação desfeita sem a guarda", false, {"trg_doc_anulado"},
       "UPDATE documentos SET estado = 'N' WHERE id = {FR2}", nullptr, "", Desfecho::Relatada,
       "Consta do registo de auditoria como anulado"},
      // Protected data edited with its trigger dropped and put back.
      {"preço de uma linha", false, {"trg_linha_assinada_upd"},
       "UPDATE documento_linhas SET preco_unitario = 900 WHERE documento_id = {FT1}", nullptr, "", Desfecho::Relatada,
       "linhas não são as que foram emitidas"},
      {"valor liquidado por um recibo", false, {"trg_liquidacao_assinada_upd"},
       "UPDATE recibo_documentos SET valor = 100000 WHERE recibo_id = {RC1}", nullptr, "", Desfecho::Relatada,
       "liquidados não são os que foram emitidos"},
      {"valor de uma retenção", false, {"trg_retencao_assinada_upd"},
       "UPDATE documento_retencoes SET valor = 1 WHERE documento_id = {RC1}", nullptr, "", Desfecho::Relatada,
       "retenções não são as que foram emitidas"},
      {"última factura apagada e a série recuada", false, {"trg_doc_assinado_del", "trg_serie_recuar"},
       apagar_ultima_ft, nullptr, "", Desfecho::Relatada, "Consta do registo de auditoria como emitido"},
      {"emissão depois da última factura apagada", false, {"trg_doc_assinado_del", "trg_serie_recuar"},
       apagar_ultima_ft, ft, "", Desfecho::EmissaoRecusada, "já foi emitido"},
      // Imported history forged, whole series deleted, a signed type renamed
      // and the audit log's seal chain broken.
      {"importado forjado numa série viva", false, {}, fr4_importada_forjada + serie_fr_sobre_abc, nullptr, "",
       Desfecho::Recusada, "Um documento importado só entra pela importação de dados."},
      {"importado forjado sem a guarda", false, {"trg_doc_importado_ins"}, fr4_importada_forjada + serie_fr_sobre_abc,
       nullptr, "", Desfecho::Relatada,
       "/4: Está marcado como importado (importado = 1), mas nenhuma importação de dados o trouxe"},
      {"importado forjado depois de documentos assinados", false, {"trg_doc_importado_ins"},
       fr4_importada_forjada + serie_fr_sobre_abc, nullptr, "", Desfecho::Relatada,
       "/4: Está marcado como importado (importado = 1), mas vem depois do FR "},
      {"venda emitida sobre um importado forjado", false, {"trg_doc_importado_ins"},
       fr4_importada_forjada + serie_fr_sobre_abc, fr_usada, "", Desfecho::EmissaoRecusada,
       "foi alterada fora do Mercalo"},
      {"venda emitida sobre uma série adiantada à mão", false, {}, serie_fr_sobre_abc, fr_usada, "",
       Desfecho::EmissaoRecusada, "foi alterada fora do Mercalo"},
      {"factura emitida passada a importado", false, {"trg_doc_importado", "trg_doc_assinado_upd"},
       "UPDATE documentos SET importado = 1, total = 1 WHERE id = {FT1}", nullptr, "", Desfecho::Relatada,
       "/1: Está marcado como importado (importado = 1), mas consta do registo de auditoria como emitido"},
      {"série inteira apagada", false, {"trg_doc_assinado_del", "trg_serie_recuar"}, apagar_serie_fr, nullptr, "",
       Desfecho::Relatada, "/1: Consta do registo de auditoria como emitido, mas não existe"},
      {"série inteira apagada com a sua linha", false, {"trg_doc_assinado_del", "trg_serie_recuar"},
       apagar_serie_fr + " DELETE FROM series WHERE tipo_codigo = 'FR'", nullptr, "", Desfecho::Relatada,
       "/2: Consta do registo de auditoria como emitido, mas não existe"},
      {"tipo assinado com outro código", false, {}, "UPDATE tipos_documento SET codigo = 'FX' WHERE codigo = 'FR'",
       nullptr, "", Desfecho::Recusada, "não pode ser mudado"},
      {"tipo sempre assinado sem documentos apagado", false, {}, "DELETE FROM tipos_documento WHERE codigo = 'GT'",
       nullptr, "", Desfecho::Recusada, "não pode ser apagado"},
      {"tipo assinado com outro código sem a guarda", false, {"trg_tipo_codigo"},
       "UPDATE tipos_documento SET codigo = 'FX' WHERE codigo = 'FR'", nullptr, "", Desfecho::Relatada,
       "/1: O tipo de documento FR já não existe em tipos_documento"},
      {"documento apagado com a sua linha de emissão", false,
       {"trg_doc_assinado_del", "trg_serie_recuar", "auditoria_nao_se_apaga"},
       "DELETE FROM auditoria WHERE acao = 'EMITIR' AND detalhe = (SELECT numero_doc FROM documentos WHERE id = {FT2}); " +
           apagar_ultima_ft,
       nullptr, "", Desfecho::Relatada, "auditoria: A cadeia de selos do registo de auditoria está quebrada (linha n.º "},
      // Cancelled by the two statements of the cancellation: a reason the
      // cancellation refuses is refused; a valid one gets in, but what the
      // issue did is still there.
      {"factura-recibo anulada com um motivo curto", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FR 2025/1: Erro', 1); "
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro' WHERE id = {FR1}",
       nullptr, "", Desfecho::Recusada, "Indique o motivo da anulação."},
      {"factura a crédito anulada com um motivo curto entre espaços", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FT 2025/2: Erro' || char(160), 1); "
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro' || char(160) WHERE id = {FT2}",
       nullptr, "", Desfecho::Recusada, "Indique o motivo da anulação."},
      {"factura-recibo anulada sem repor o stock", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FR 2025/1: Erro do operador', 1); "
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {FR1}",
       nullptr, "", Desfecho::Relatada, "FR 2025/1: Foi anulado fora do Mercalo: o stock"},
      {"factura a crédito anulada sem acertar a conta corrente", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'FT 2025/2: Erro do operador', 1); "
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {FT2}",
       nullptr, "", Desfecho::Relatada, "FT 2025/2: Foi anulado fora do Mercalo: a conta corrente do cliente"},
      {"nota de crédito devolvida em caixa e anulada", false, {},
       "INSERT INTO auditoria (acao, detalhe, utilizador_id) VALUES ('ANULAR', 'NC 2025/1: Erro do operador', 1); "
       "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {NC1}",
       nullptr, "", Desfecho::Relatada, "NC 2025/1: Foi anulado fora do Mercalo: a devolução de"},
      // What the signature leaves out, edited with its trigger dropped: the
      // issue's audit row keeps it.
      {"NIF do cliente", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET entidade_nif = '5000000009' WHERE id = {FT2}", nullptr, "", Desfecho::Relatada,
       "FT 2025/2: O NIF do cliente não é o emitido: «5000000001» no registo de auditoria, «5000000009»"},
      {"nome do cliente", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET entidade_nome = 'Outro Cliente' WHERE id = {FT2}", nullptr, "", Desfecho::Relatada,
       "FT 2025/2: O nome do cliente não é o emitido"},
      {"morada do cliente", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET entidade_endereco = 'Rua Torta, 3' WHERE id = {NC1}", nullptr, "", Desfecho::Relatada,
       "NC 2025/1: A morada do cliente não é a emitida: «Rua Direita, 10»"},
      {"moeda", false, {"trg_doc_assinado_upd"}, "UPDATE documentos SET moeda = 'EUR' WHERE id = {FR3}", nullptr, "",
       Desfecho::Relatada, "FR 2025/3: A moeda não é a emitida: «USD»"},
      {"câmbio", false, {"trg_doc_assinado_upd"}, "UPDATE documentos SET cambio = 1000 WHERE id = {FR3}", nullptr, "",
       Desfecho::Relatada, "FR 2025/3: O câmbio não é o emitido: 912.5 no registo de auditoria, 1000 no documento."},
      {"modo de pagamento", false, {"trg_pagamento_assinado_upd"},
       "UPDATE documento_pagamentos SET modo_codigo = 'MB' WHERE documento_id = {FR1}", nullptr, "",
       Desfecho::Relatada, "FR 2025/1: Os modos de pagamento não são os emitidos"},
      {"valor pago", false, {"trg_pagamento_assinado_upd"},
       "UPDATE documento_pagamentos SET valor = 1000 WHERE documento_id = {FR1}", nullptr, "", Desfecho::Relatada,
       "FR 2025/1: Os valores pagos não são os emitidos: NU 22,80 Kz no registo de auditoria, NU 10,00 Kz no "
       "documento."},
      {"valor pago em moeda estrangeira", false, {"trg_pagamento_assinado_upd"},
       "UPDATE documento_pagamentos SET valor_moeda = 250 WHERE documento_id = {FR3}", nullptr, "",
       Desfecho::Relatada, "FR 2025/3: Os valores pagos não são os emitidos"},
      {"documento de origem", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET doc_origem_id = {FR1} WHERE id = {NC1}", nullptr, "", Desfecho::Relatada,
       "NC 2025/1: O documento de origem não é o emitido: «FR 2025/3» no registo de auditoria, «FR 2025/1»"},
      // What the check holds whatever the triggers: dates in number order,
      // the cancellation's own rules, what an import may hold, the signing
      // keys' audit rows and the schema's triggers with their shipped text.
      {"data recuada numa série", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET data_emissao = '2025-03-01' WHERE id = {FT2}", nullptr, "", Desfecho::Relatada,
       "FT 2025/2: A data de emissão (2025-03-01) é anterior à do documento anterior da série, FT 2025/1 "
       "(2025-03-07): numa série as datas não recuam."},
      {"venda emitida com a data da série recuada", false, {"trg_doc_assinado_upd"},
       "UPDATE documentos SET data_emissao = '2025-12-31' WHERE id = {FR3}; "
       "UPDATE series SET data_ultimo = '2025-01-01' WHERE tipo_codigo = 'FR'",
       fr_usada, "", Desfecho::EmissaoRecusada,
       "A data do documento (2025-03-07) é anterior à do último documento da série 2025 (2025-12-31)."},
      {"factura liquidada por um recibo anulada", false, {"trg_doc_anular"},
       anular_com_registo + "'FT 2025/1: Erro do operador', 1); "
           "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro do operador' WHERE id = {FT1}",
       nullptr, "", Desfecho::Relatada,
       "FT 2025/1: Foi anulado fora do Mercalo: o RC 2025/1, em vigor, ainda o liquida ou credita (a anulação recusa "
       "um documento com recibos ou notas de crédito associados)."},
      {"factura-recibo anulada com um motivo de quatro letras", false, {"trg_doc_anular"},
       anular_com_registo + "'FR 2025/1: Erro', 1); "
           "UPDATE documentos SET estado = 'A', motivo_anulacao = 'Erro' WHERE id = {FR1}",
       nullptr, "", Desfecho::Relatada, "FR 2025/1: Foi anulado fora do Mercalo: a anulação não aceita o motivo «Erro»"},
      {"importação forjada", false, {},
       importacao_aberta + importado("FT", "2019", 7, 1140000) + importacao_fechada, nullptr, "", Desfecho::Relatada,
       "FT 2019/7: Está marcado como importado (importado = 1), mas a importação de dados n.º 1 que o traz não consta "
       "do registo de auditoria"},
      {"importado dentro da série viva", false, {},
       importacao_aberta + importado("FT", "2025", 0, 1140) + importacao_fechada_e_auditada, nullptr, "",
       Desfecho::Relatada,
       "FT 2025/0: Está marcado como importado (importado = 1), mas está numa série com documentos assinados neste "
       "sistema (o primeiro é o FT 2025/1)"},
      {"recibo importado que liquida uma factura emitida aqui", false, {},
       importacao_aberta + importado("RC", "2019", 1, 2280) +
           "INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES ((SELECT MAX(id) FROM documentos), "
           "{FT2}, 2280); UPDATE documentos SET valor_pendente = 0 WHERE id = {FT2}; " +
           importacao_fechada_e_auditada,
       nullptr, "", Desfecho::Relatada,
       "RC 2019/1: Está marcado como importado (importado = 1), mas liquida o FT 2025/2, assinado neste sistema"},
      {"venda assinada com uma chave própria", false, {}, venda_assinada_com_chave_propria(m.usada), fr_usada, "",
       Desfecho::Relatada,
       "FR 2025/4: Foi assinado com a chave n.º 2 de agt_chaves (PRODUTOR), que não consta do registo de auditoria"},
      {"chave própria listada com o que assinou", false, {}, venda_assinada_com_chave_propria(m.usada), nullptr, "",
       Desfecho::Relatada,
       "A chave n.º 2 de agt_chaves (PRODUTOR) não consta do registo de auditoria (nenhuma linha AGT_CHAVE a "
       "regista): foi posta na base de dados fora do Mercalo. Documentos assinados com ela: FR 2025/4."},
      {"protecções apagadas de vez", false, {},
       "DROP TRIGGER trg_doc_assinado_ins; DROP TRIGGER trg_linha_assinada_ins; DROP TRIGGER trg_doc_hash_versao; "
       "DROP TRIGGER auditoria_nao_se_apaga; DROP TRIGGER auditoria_nao_se_altera; "
       "DROP TRIGGER trg_pagamento_assinado_ins; DROP TRIGGER trg_linha_para_assinado; "
       "DROP TRIGGER trg_pagamento_para_assinado; DROP TRIGGER trg_retencao_para_assinado; "
       "DROP TRIGGER trg_liquidacao_para_assinado; DROP TRIGGER trg_retencao_assinada_ins; "
       "DROP TRIGGER trg_liquidacao_assinada_ins",
       nullptr, "", Desfecho::Relatada,
       "protecao em_falta: auditoria_nao_se_altera, auditoria_nao_se_apaga, trg_doc_assinado_ins, "
       "trg_doc_hash_versao, trg_linha_assinada_ins, trg_linha_para_assinado, trg_liquidacao_assinada_ins, "
       "trg_liquidacao_para_assinado, trg_pagamento_assinado_ins, trg_pagamento_para_assinado, "
       "trg_retencao_assinada_ins, trg_retencao_para_assinado\n"},
      {"protecção trocada por um texto mais fraco", false, {},
       "DROP TRIGGER trg_doc_anular; CREATE TRIGGER trg_doc_anular BEFORE UPDATE OF estado ON documentos "
       "WHEN 0 BEGIN SELECT 1; END",
       nullptr, "", Desfecho::Relatada, "protecao alteradas: trg_doc_anular\n"},
  };

  // What SAF-T prints, and the fiscal columns it leaves out, edited with
  // every trigger dropped and put back: the digest of the document
  // as SAF-T prints it names the element.
  const std::vector<std::string> todos = todos_os_gatilhos(m.usada.base);
  // Builds the start of the check's message, up to the word emitido. For FR 2025/3 and the foreign
  // total it gives: FR 2025/3: O SAF-T já não imprime o total na moeda (CurrencyAmount) como foi
  // emitido. What follows in the real message is left out of the comparison.
  const auto no_saft = [](std::string documento, std::string elemento) {
    return documento + ": O SAF-T já não imprime " + elemento + " como foi emitido";
  };
  // Each case changes one printed value and expects that element to be named. The change need not
  // be in the document: renaming the code of VAT rate 1 alters what the lines of FT1 print, so FT1
  // is reported though its own rows are untouched. The two totals are compared as amounts instead:
  // FT1's gross total set to 1 is quoted as 1 000,00 Kz against 0,01 Kz.
  const std::vector<Caso> casos_do_saft = {
      {"total na moeda", false, todos, "UPDATE documentos SET total_moeda = 25000 WHERE id = {FR3}", nullptr, "",
       Desfecho::Relatada, no_saft("FR 2025/3", "o total na moeda (CurrencyAmount)")},
      {"utilizador que emitiu", false, todos,
       "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (77, 'Beto', 'beto', 'x', 'ADMIN'); "
       "UPDATE documentos SET utilizador_id = 77 WHERE id = {FT2}",
       nullptr, "", Desfecho::Relatada, no_saft("FT 2025/2", "o utilizador que o emitiu (SourceID)")},
      {"origem do documento", false, todos, "UPDATE documentos SET origem = 'M' WHERE id = {FR1}", nullptr, "",
       Desfecho::Relatada, no_saft("FR 2025/1", "a origem do documento (SourceBilling)")},
      {"motivo da nota de crédito", false, todos, "UPDATE documentos SET motivo = 'Oferta' WHERE id = {NC1}", nullptr,
       "", Desfecho::Relatada, no_saft("NC 2025/1", "o motivo da rectificação (Reason)")},
      {"código da taxa de IVA", false, todos, "UPDATE taxas_iva SET codigo = 'ISE' WHERE id = 1", nullptr, "",
       Desfecho::Relatada, no_saft("FT 2025/1", "o código do IVA das linhas (TaxCode)")},
      {"cliente do documento", false, todos, "UPDATE documentos SET entidade_id = 1 WHERE id = {FT2}", nullptr, "",
       Desfecho::Relatada, no_saft("FT 2025/2", "o cliente (CustomerID)")},
      {"taxa de IVA de uma linha", false, todos,
       "UPDATE documento_linhas SET taxa_iva_id = 3 WHERE documento_id = {FT1}", nullptr, "", Desfecho::Relatada,
       no_saft("FT 2025/1", "o código do IVA das linhas (TaxCode)")},
      {"motivo de isenção de uma linha", false, todos,
       "UPDATE documento_linhas SET motivo_isencao = 'M99' WHERE documento_id = {FR3} AND motivo_isencao = 'M11'",
       nullptr, "", Desfecho::Relatada, no_saft("FR 2025/3", "o código de isenção das linhas (TaxExemptionCode)")},
      {"unidade de uma linha", false, todos, "UPDATE documento_linhas SET unidade = 'KG' WHERE documento_id = {FT1}",
       nullptr, "", Desfecho::Relatada, no_saft("FT 2025/1", "a unidade das linhas (UnitOfMeasure)")},
      {"desconto de uma linha", false, todos,
       "UPDATE documento_linhas SET valor_desconto = 500 WHERE documento_id = {FT1}", nullptr, "", Desfecho::Relatada,
       no_saft("FT 2025/1", "o desconto das linhas (SettlementAmount)")},
      {"total ilíquido", false, todos, "UPDATE documentos SET total_bruto = 1 WHERE id = {FT1}", nullptr, "",
       Desfecho::Relatada, "FT 2025/1: O total ilíquido não é o emitido: 1\u00a0000,00 Kz no registo de auditoria, 0,01 Kz"},
      {"total dos descontos", false, todos, "UPDATE documentos SET total_desconto = 500 WHERE id = {FT1}", nullptr,
       "", Desfecho::Relatada, "FT 2025/1: O total dos descontos não é o emitido: 0,00 Kz no registo de auditoria, 5,00 Kz"},
      {"versão da chave", false, todos, "UPDATE documentos SET hash_versao = 'v9' WHERE id = {FT1}", nullptr, "",
       Desfecho::Relatada, no_saft("FT 2025/1", "a versão da chave de assinatura (HashControl)")},
  };
  // Joined to the main list so that they go through the same loop. The lists are separate only
  // because these need the trigger names read at run time.
  casos.insert(casos.end(), casos_do_saft.begin(), casos_do_saft.end());

  // Money the documents still hold, each column changed alone: nothing
  // refuses it, what the signed documents and the sealed rows say it must
  // be finds it, with the amount.
  const Json fr_com_credito = {{"tipo", "FR"},
                                {"entidade_id", m.usada.cliente},
                                {"linhas", {L::linha(m.usada.feijao, 1)}},
                                {"pagamentos", {L::pagamento("CS", 2280)}}};
  // Expected messages carry amounts worked out from the model. FT2 is worth 4560 and nothing
  // settles it, so an open amount of 0 is short by 45,60 Kz. RA1 raised from 50000 to 200000 is
  // over by 1 500,00 Kz, in the credit, the total and the payments alike. A point is worth 1000,
  // so 1000 made-up points are quoted as 10 000,00 Kz. Thousands are parted by a no-break space,
  // and the minus is the sign U+2212, not a hyphen.
  const std::vector<Caso> casos_dos_saldos = {
      {"dívida apagada sem recibo", false, {}, "UPDATE documentos SET valor_pendente = 0 WHERE id = {FT2}", nullptr,
       "", Desfecho::Relatada,
       "FT 2025/2: O valor em aberto é 0,00 Kz, mas o total do documento, menos os recibos, notas de crédito e "
       "regularizações em vigor que o liquidam, deixa 45,60 Kz (diferença \u221245,60 Kz). Os valores não conferem."},
      {"crédito de uma nota de crédito inventado", false, {},
       "UPDATE documentos SET credito_disponivel = 999900 WHERE id = {NC1}", nullptr, "", Desfecho::Relatada,
       "NC 2025/1: O crédito disponível é 9\u00a0999,00 Kz, mas o crédito que o documento deu, menos o que foi "
       "usado, devolvido ou regularizado, deixa 0,00 Kz (diferença 9\u00a0999,00 Kz)."},
      {"adiantamento aumentado no total, no crédito e no pagamento", false, {},
       "UPDATE documentos SET total = 200000, credito_disponivel = 200000 WHERE id = {RA1}; "
       "UPDATE documento_pagamentos SET valor = 200000 WHERE documento_id = {RA1}",
       nullptr, "", Desfecho::Relatada,
       "RA 2025/1: O crédito disponível é 2\u00a0000,00 Kz, mas o crédito que o documento deu, menos o que foi "
       "usado, devolvido ou regularizado, deixa 500,00 Kz (diferença 1\u00a0500,00 Kz). Os valores não conferem.\n"
       "RA 2025/1: O total não é o emitido: 500,00 Kz no registo de auditoria, 2\u00a0000,00 Kz no documento "
       "(diferença 1\u00a0500,00 Kz). Os valores não conferem.\n"
       "RA 2025/1: Os pagamentos não são os emitidos: 500,00 Kz no registo de auditoria, 2\u00a0000,00 Kz no "
       "documento (diferença 1\u00a0500,00 Kz). Os valores não conferem.\n"},
      {"venda tirada da sua sessão de caixa", false, {}, "UPDATE documentos SET caixa_sessao_id = NULL WHERE id = {FR3}",
       nullptr, "", Desfecho::Relatada,
       "FR 2025/3: Não está na sessão de caixa em que foi emitido: a sessão n.º 1 no registo de auditoria, nenhuma "
       "sessão no documento; o fecho de caixa da sessão n.º 1 deixa de contar os seus 37,80 Kz."},
      {"numerário contado do fecho alterado", false, {}, "UPDATE caixa_sessoes SET valor_contado = 100000", nullptr,
       "", Desfecho::Relatada,
       "Z n.º 1 (sessão 1): o numerário contado não é o do fecho: 500,00 Kz no registo de auditoria, 1\u00a0000,00 "
       "Kz na sessão (diferença 500,00 Kz)."},
      {"saída de caixa alterada depois do fecho", false, {}, "UPDATE caixa_movimentos SET valor = 1 WHERE tipo = 'SAIDA'",
       nullptr, "", Desfecho::Relatada, "Z n.º 1 (sessão 1): as saídas de caixa da sessão não são as do fecho: "},
      // Settling rows written with the amount they settle, each pair
      // consistent: without the program's record of the row it counts not.
      {"dívida saldada por uma regularização inventada", false, {},
       "INSERT INTO cc_regularizacoes (id, data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id) "
       "VALUES (7, '2025-03-07', '2025-03-07T10:15:00', {CLIENTE}, 'CREDITO', 4560, 'Acerto de contas', 1); "
       "INSERT INTO cc_regularizacao_docs (regularizacao_id, documento_id, valor) VALUES (7, {FT2}, 4560); "
       "UPDATE documentos SET valor_pendente = 0 WHERE id = {FT2}",
       nullptr, "", Desfecho::Relatada,
       "FT 2025/2: A regularização n.º 7 de 45,60 Kz no FT 2025/2 não tem registo do Mercalo: foi gravada fora "
       "dele e não conta no saldo.\n"},
      {"crédito do adiantamento reposto e as suas utilizações apagadas", false, {}, "", fr_com_credito,
       "DELETE FROM credito_utilizacoes; UPDATE documentos SET credito_disponivel = 50000 WHERE id = {RA1}",
       Desfecho::Relatada,
       "FR 2025/4: O registo de auditoria da emissão regista 22,80 Kz pagos com o crédito do cliente (CS), mas as "
       "utilizações de crédito do documento com registo somam 0,00 Kz (diferença \u2212" "22,80 Kz). Foi alterado "
       "fora do Mercalo.\n"},
      {"crédito do adiantamento gasto por uma utilização inventada", false, {},
       "INSERT INTO credito_utilizacoes (documento_id, credito_id, valor) VALUES ({FR1}, {RA1}, 50000); "
       "UPDATE documentos SET credito_disponivel = 0 WHERE id = {RA1}",
       nullptr, "", Desfecho::Relatada,
       "RA 2025/1: A utilização de 500,00 Kz do crédito do RA 2025/1 pelo FR 2025/1 não tem registo do Mercalo"},
      {"factura liquidada por uma linha acrescentada a um recibo", false, todos,
       "INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES ({RC1}, {FT2}, 4560); "
       "UPDATE documentos SET valor_pendente = 0 WHERE id = {FT2}",
       nullptr, "", Desfecho::Relatada,
       "FT 2025/2: A liquidação de 45,60 Kz do FT 2025/2 pelo RC 2025/1 não tem registo do Mercalo"},
      {"crédito do adiantamento devolvido pela tesouraria sem registo", false, {},
       "INSERT INTO movimentos_tesouraria (id, data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
       "VALUES (900, '2025-03-07', '2025-03-07T10:15:00', 1, 'SAIDA', 50000, 'Devolução', 1); "
       "INSERT INTO credito_devolucoes (credito_id, movimento_id, valor, data) VALUES ({RA1}, 900, 50000, "
       "'2025-03-07'); UPDATE documentos SET credito_disponivel = 0 WHERE id = {RA1}",
       nullptr, "", Desfecho::Relatada,
       "RA 2025/1: A devolução de 500,00 Kz do crédito do RA 2025/1 pela tesouraria não tem registo do Mercalo"},
      {"crédito do adiantamento devolvido em caixa sem registo", false, {},
       "INSERT INTO credito_devolucoes (credito_id, valor, data) VALUES ({RA1}, 50000, '2025-03-07'); "
       "UPDATE documentos SET credito_disponivel = 0 WHERE id = {RA1}",
       nullptr, "", Desfecho::Relatada,
       "RA 2025/1: A devolução de 500,00 Kz do crédito do RA 2025/1 em caixa não tem registo do Mercalo"},
      {"pontos devolvidos por uma nota de crédito sem registo", false, {},
       "INSERT INTO fidelizacao_movimentos (entidade_id, documento_id, data_hora, tipo, pontos, valor) "
       "VALUES ({CLIENTE}, {NC1}, '2025-03-07T10:15:00', 'DEVOLUCAO', 100, 1000)",
       nullptr, "", Desfecho::Relatada,
       "NC 2025/1: O movimento de 100 pontos (1\u00a0000,00 Kz) do cliente «Cliente Bom», devolvidos pelo NC 2025/1, "
       "não tem registo do Mercalo: foi gravado fora dele e não conta no saldo.\n"},
      {"pontos dados na anulação de uma factura/recibo sem registo", false, {},
       "INSERT INTO fidelizacao_movimentos (entidade_id, documento_id, data_hora, tipo, pontos, valor) "
       "VALUES ({CLIENTE}, {FR2}, '2025-03-07T10:15:00', 'ANULACAO', 50, 0)",
       nullptr, "", Desfecho::Relatada,
       "FR 2025/2: O movimento de 50 pontos (500,00 Kz) do cliente «Cliente Bom», acertados na anulação do FR 2025/2, "
       "não tem registo do Mercalo: foi gravado fora dele e não conta no saldo.\n"},
      // Points put in the journal beside the program, then spent through it
      // on a real invoice-receipt: the forged row is named with its worth,
      // the program's own (the points spent and earned) count.
      {"pontos inventados gastos numa factura/recibo", false, {},
       "INSERT INTO config (chave, valor) VALUES ('fidelizacao', "
       "'{\"ativa\":true,\"compra_por_ponto\":100,\"valor_ponto\":1000,\"minimo_resgate\":1}'); "
       "INSERT INTO fidelizacao_movimentos (entidade_id, data_hora, tipo, pontos, valor, descricao) "
       "VALUES ({CLIENTE}, '2025-03-07T10:15:00', 'AJUSTE', 1000, 0, 'Oferta')",
       {{"tipo", "FR"},
        {"entidade_id", m.usada.cliente},
        {"linhas", {L::linha(m.usada.feijao, 1)}},
        {"pagamentos", {L::pagamento("DE", 2280)}}},
       "", Desfecho::Relatada,
       "O movimento de 1\u00a0000 pontos (10\u00a0000,00 Kz) do cliente «Cliente Bom», somados por um ajuste, não "
       "tem registo do Mercalo: foi gravado fora dele e não conta no saldo.\n"},
      {"regularização a crédito sem documento", false, {},
       "INSERT INTO cc_regularizacoes (id, data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id) "
       "VALUES (8, '2025-03-07', '2025-03-07T10:15:00', {CLIENTE}, 'CREDITO', 99900, 'Acerto de contas', 1)",
       nullptr, "", Desfecho::Relatada,
       "A regularização n.º 8 de 999,00 Kz do cliente «Cliente Bom», sem documento, não tem registo do Mercalo: foi "
       "gravada fora dele e não conta no saldo.\n"},
  };
  casos.insert(casos.end(), casos_dos_saldos.begin(), casos_dos_saldos.end());
  casos.insert(casos.end(), fora_do_programa.begin(), fora_do_programa.end());

  // The order of the checks below follows the life of a case: edit, refusal, issue, second edit,
  // verification. Each outcome other than Relatada leaves the loop with continue at its own point,
  // so only those expected to be reported reach the verification at the end.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Chosen once and used for both the file and the ids: the names in the edit must be resolved
    // with the ids of the same shop that the file was copied from.
    const Modelo& modelo = caso.fresca ? m.fresca : m.usada;
    // Made anew on each turn, so neither the edits nor what the reopened shop writes can reach the
    // next case.
    teste::PastaTemporaria pasta;
    const fs::path base = pasta / "caso.db";
    fs::copy_file(modelo.base, base);

    // The expected outcome also decides how the edit is made: only these cases leave the program's
    // function undeclared. A case moved to another outcome is therefore also run through another
    // kind of connection.
    const bool so_sqlite = caso.desfecho == Desfecho::RecusadaForaDoPrograma;
    const std::string recusa = adulterar(base, caso.gatilhos, com_ids(caso.sql, modelo), so_sqlite);
    if (so_sqlite) {
      EXPECT_NE(recusa.find(caso.esperado), std::string::npos) << "a edição passou: " << recusa;
      // Compares the two files byte for byte, which is stronger than the message alone: an edit of
      // several statements could fail on the last after an earlier one had already been written.
      EXPECT_TRUE(teste::ler_ficheiro(base) == teste::ler_ficheiro(modelo.base)) << "o ficheiro mudou";
      continue;
    }
    if (caso.desfecho == Desfecho::Recusada) {
      EXPECT_NE(recusa.find(caso.esperado), std::string::npos) << "a edição passou: " << recusa;
      continue;
    }
    // From here on, the edit must have gone through, or the rest would test an untouched file. An
    // unexpected refusal ends the whole test, so the cases after it do not run either.
    ASSERT_EQ(recusa, "");
    if (!caso.emitir.is_null()) {
      // The shop is a temporary, gone at the end of this statement. The file is thus closed again
      // before the second edit or the verification below, each of which works on a stopped shop as
      // the first edit did.
      const Json r = LojaReaberta(base).chamar("documentos.emitir", caso.emitir);
      if (caso.desfecho == Desfecho::EmissaoRecusada) {
        // Reported and skipped by hand instead of with ASSERT, because an ASSERT would leave the
        // test and keep the remaining cases from running. It also keeps the next line from reading
        // an error that is not in the reply.
        if (!r.contains("erro")) {
          ADD_FAILURE() << "a emissão passou: " << r.dump();
          continue;
        }
        const std::string erro = r["erro"];
        EXPECT_NE(erro.find(caso.esperado), std::string::npos) << erro;
        // The refusal has to come from the program's own rule, in its own words. A constraint of
        // the database failing underneath would stop the issue too, but would show the operator a
        // raw database error, and that does not count here.
        EXPECT_EQ(erro.find("Erro de base de dados"), std::string::npos) << erro;
        continue;
      }
      // For the other outcomes the sale itself has to succeed: the case is about what gets signed,
      // or about what the check says afterwards, and without the document there would be nothing
      // to look at.
      ASSERT_FALSE(r.contains("erro")) << r.dump();
      if (caso.desfecho == Desfecho::EmitidaAssinada) {
        // The type was switched off in the file before the shop started, yet the document must
        // come out with a hash: the program is not to take the stored flag's word for whether an
        // FR is signed.
        EXPECT_NE(r["documento"]["hash"], "") << r.dump();
        continue;
      }
    }
    // Drops the same triggers again, since the first call put them back. In the case of the
    // deleted invoice-receipt the first edit is only SELECT 1, the sale is then issued normally,
    // and this step deletes it, so the audit row it left is a genuine one.
    if (!caso.sql_depois.empty()) {
      ASSERT_EQ(adulterar(base, caso.gatilhos, com_ids(caso.sql_depois, modelo)), "");
    }

    // A new start of the shop on the edited file, as after a night in which it was stopped.
    // Whatever the program does on starting has had its chance to run before the check is asked.
    const Json r = LojaReaberta(base).chamar("agt.verificarIntegridade");
    EXPECT_FALSE(r["ok"]) << r.dump();
    // The overall verdict is not enough: the reason has to be the one the case is about. An edit
    // may well cause several problems, so the text is searched for and the others are allowed.
    EXPECT_NE(problemas(r).find(caso.esperado), std::string::npos) << r.dump();
  }
}

// A trigger of one's own, put in with plain sqlite3 (a schema change, which
// no trigger refuses), on a table with no fiscal record: fired by a failed
// sign-in it would open an import run, write an invoice into it and close it.
// Planted with the shop stopped, or while it runs: it never fires, and the
// check names it.
TEST(Adulteracao, GatilhoPlantadoNuncaCorre) {
  // Only the trading model is used, because the planted trigger writes into the FT series and
  // works out its range from documents that already exist.
  const auto& m = Modelos::obter();
  // Does in one go what a forged import needs: opens a run, writes FT 2025/7 as imported and
  // closes the run. It hangs on utilizadores because a wrong password updates that table, so the
  // program's own connection, which has the function, would be the one to fire it.
  const std::string plantado =
      "CREATE TRIGGER zz_plantado AFTER UPDATE ON utilizadores BEGIN "
      "INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento) "
      "VALUES ('2025-03-07T09:00:00', 'DORUNA', '{}', 1, (SELECT MAX(id) + 1 FROM documentos)); "
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, total, importado) VALUES ('FT', '2025', 7, 'FT 2025/7', '2025-01-02', "
      "'2025-01-02T09:00:00', 'Cliente', '999999999', 1, 1140000, 1); "
      "UPDATE importacoes SET em_curso = 0, ultimo_documento = (SELECT MAX(id) FROM documentos) WHERE em_curso = 1; "
      "END;";
  // The two moments need separate turns: with the shop stopped, the trigger is in the schema when
  // the shop starts; with it running, the trigger appears behind connections that are already
  // there. The assertions are the same for both.
  for (const bool a_andar : {false, true}) {
    SCOPED_TRACE(a_andar ? "com a loja a andar" : "com a loja parada");
    teste::PastaTemporaria pasta;
    const fs::path base = pasta / "caso.db";
    fs::copy_file(m.usada.base, base);
    // Made before the shop is opened, through plain SQLite with no function declared. It is
    // expected to go through, since creating a trigger changes the schema and not a row.
    if (!a_andar) {
      ASSERT_EQ(adulterar(base, {}, plantado, true), "");
    }
    LojaReaberta loja(base);
    // Uses a second connection to the same file while the shop holds it open, and comes before the
    // sign-in, so the trigger is in place when the write that would fire it happens.
    if (a_andar) {
      ASSERT_EQ(adulterar(base, {}, plantado, true), "");
    }
    // The sign-in is refused for its password alone: the trigger is taken
    // out before its write, which goes through.
    const Json entrada = loja.chamar("auth.login", {{"login", "admin"}, {"senha", "senha-errada"}});
    // A wrong password has to be refused in any case. This guards the next line, which reads the
    // error text.
    ASSERT_TRUE(entrada.contains("erro")) << entrada.dump();
    EXPECT_EQ(entrada["erro"].get<std::string>().find("gatilho"), std::string::npos) << entrada.dump();
    // The heart of the test: one failed attempt was counted, so the UPDATE on utilizadores did
    // take place. Without this, the missing invoice below could simply mean that the sign-in had
    // not written anything.
    EXPECT_EQ(loja.pool().obter().inteiro("SELECT tentativas FROM utilizadores WHERE login = 'admin'"), 1);
    const Json r = loja.chamar("agt.verificarIntegridade");
    auto c = loja.pool().obter();
    // The query gives no value when no row matches, and that counts as false. Finding the document
    // here would mean that the trigger had fired.
    EXPECT_FALSE(c.inteiro("SELECT 1 FROM documentos WHERE numero_doc = 'FT 2025/7'")) << "o gatilho correu";
    // The trigger must be gone from the schema as well, not merely kept from firing: left there,
    // it would still be waiting for another connection's update.
    EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = 'zz_plantado'"));
    // The check still fails after the trigger has been removed, and its summary names it. Taking
    // it out must not erase the fact that someone had put it there.
    EXPECT_FALSE(r["ok"]) << r.dump();
    EXPECT_NE(r["resumo"].get<std::string>().find("o gatilho zz_plantado"), std::string::npos) << r.dump();
    // Exactly one foreign trigger, so the program's own are not mistaken for planted ones. The
    // assertion also has to come before the next line, which reads the first entry.
    ASSERT_EQ(r["protecao"]["alheios"].size(), 1u) << r.dump();
    // The text of the trigger is kept with its name, so whoever reads the report can see what it
    // would have done although it is no longer in the schema.
    EXPECT_NE(r["protecao"]["alheios"][0]["sql"].get<std::string>().find("INSERT INTO documentos"), std::string::npos);
  }
}

// Audit rows written past the barrier, by a client that declares the
// program's function: an import run's, a cancellation's, a signing key's.
// None is sealed; each is named by the program's next write and by the check.
TEST(Adulteracao, LinhasDeAuditoriaAlheiasFicamPorSelar) {
  const auto& m = Modelos::obter();
  teste::PastaTemporaria pasta;
  const fs::path base = pasta / "caso.db";
  fs::copy_file(m.usada.base, base);
  // With the function declared, the rows get into the table, so what is tested is the seal. The
  // actions are those that other checks look for in the log, which is why a row of this kind must
  // not count as the program's merely for being there.
  ASSERT_EQ(adulterar(base, {},
                      "INSERT INTO auditoria (acao, detalhe, entidade, registo_id, utilizador_id) VALUES "
                      "('IMPORTAR', 'DORUNA', 'importacoes', '1', 1), ('ANULAR', 'FR 2025/1: Erro do operador', NULL, NULL, 1), "
                      "('AGT_CHAVE', 'Chave de assinatura registada (PRODUTOR)', NULL, NULL, 1)"),
            "");
  // The three rows, numbered after the shop's last.
  const auto ids = [&] {
    // Read before the shop is opened again. Once it starts, the program may add audit rows of its
    // own, and the last three would then no longer be the forged ones.
    sqlite3* db = nullptr;
    sqlite3_open_v2(base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Asks for the highest three ids, newest first, and each is then put in at the front, so the
    // list ends up in rising order. The sentence expected below lists them that way.
    sqlite3_prepare_v2(db, "SELECT id FROM auditoria ORDER BY id DESC LIMIT 3", -1, &st, nullptr);
    std::vector<int64_t> r;
    while (sqlite3_step(st) == SQLITE_ROW) r.insert(r.begin(), sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
  }();
  // The list is read by position further down, so a shorter one has to stop the test here.
  ASSERT_EQ(ids.size(), 3u);
  LojaReaberta loja(base);
  const Json fr = {
      {"tipo", "FR"}, {"linhas", {L::linha(m.usada.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}};
  // An ordinary sale, as the program's next write to the log. It must succeed: the foreign rows
  // are to be reported, not to stop the shop from selling.
  ASSERT_FALSE(loja.chamar("documentos.emitir", fr).contains("erro"));
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]) << r.dump();
  // Written out with the real ids because they depend on how many rows the shop had logged before.
  // With ids 41, 42 and 43 it begins: As linhas n.º 41, 42 e 43 do registo de auditoria.
  const std::string sentenca = "As linhas n.º " + std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + " e " +
                               std::to_string(ids[2]) +
                               " do registo de auditoria não foram escritas pelo Mercalo: ficaram por selar.";
  EXPECT_NE(problemas(r).find("auditoria: " + sentenca), std::string::npos) << r.dump();
  auto c = loja.pool().obter();
  // Still without a seal after a sale and a check have both run. If the program sealed them on the
  // way, they could no longer be told from its own rows.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE id IN (?, ?, ?) AND selo IS NULL",
                      {ids[0], ids[1], ids[2]}),
            3);
  // One row and no more, though the sale and the check have both come across the same three lines.
  // The text is the very sentence the check gives, so the log and the report agree on which rows
  // are foreign.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA' AND detalhe = ?", {sentenca}),
            1);
}

}  // namespace
}  // namespace mercalo
