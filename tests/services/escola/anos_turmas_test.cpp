// The `escola.` area handler, school years with the current-year rule, and
// classes with their fee following through to the live fee contracts.
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/escola_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

using teste::LojaEscolar;

// There is no SetUp because the shop comes signed in: calls work from the start, and the audit
// check below finds user 1.
class EscolaAnos : public ::testing::Test {
 protected:
  LojaEscolar loja;

  // Without an id the save creates a year. Tests add id or corrente to the object when they need
  // them.
  Json ano(const std::string& designacao, const std::string& inicio, const std::string& fim) {
    return {{"designacao", designacao}, {"inicio", inicio}, {"fim", fim}};
  }
  Json anos() { return loja.chamar("escola.anos"); }
  // A query that yields no value counts as 0.
  int64_t contar(const std::string& sql) { return loja.pool().obter().inteiro(sql).value_or(0); }
  int64_t contar(const std::string& sql, int64_t id) { return loja.inteiro(sql, id); }
};

// Method names are matched with case, so "escola.Anos" is unknown. The parameters are read
// strictly for a missing field, but one that the call does not know is ignored, as the last check
// shows.
TEST_F(EscolaAnos, AreaRecusaNomesPermissaoEParametros) {
  EXPECT_EQ(loja.erro("escola.Anos"), "Método desconhecido: escola.Anos");
  EXPECT_EQ(loja.erro("escola.turmaApagar"), "Parâmetros inválidos: missing field `id`");
  loja.entrar_com({"vendas.fatura"});
  EXPECT_EQ(loja.erro("escola.anos"), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("escola.propinas"), "Sem permissão para esta operação.");
  loja.sair();
  // An unknown name is refused before the session is looked at.
  EXPECT_EQ(loja.erro("escola.apagarTudo"), "Método desconhecido: escola.apagarTudo");
  EXPECT_EQ(loja.erro("escola.anos"), teste::kSemSessao);
  loja.entrar_com({"escola"});
  EXPECT_EQ(loja.chamar("escola.anos", {{"qualquer", 1}}), Json::array());
}

TEST_F(EscolaAnos, MesesLimitesECaracteres) {
  const std::string vinte = teste::repetir("ÁÉÍÓÚÃÕÇÂÊ", 2);  // 20 characters, 40 bytes
  // Both end months count: 2026-01 to 2028-01 makes 25 and is refused, while 2026-01 to 2027-12
  // makes 24 and is saved below. A designation over 20 characters gets the same text as a blank
  // one. The month is trimmed before it is quoted, so " setembro " appears without its blanks.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {ano(" 2026/2027 ", "2026-01", "2028-01"), "Um ano lectivo tem no máximo 24 meses de propinas."},
      {ano(" 2026/2027 ", "2026-01", "2025-12"), "O último mês de propina é anterior ao primeiro."},
      {ano(" 2026/2027 ", " setembro ", "2027-12"), "Data inválida: setembro"},
      {ano(" 2026/2027 ", "2026-01", "2027-13"), "Data inválida: 2027-13"},
      {ano("   ", "2026-01", "2027-12"), "Indique o ano lectivo (ex.: 2026/2027)."},
      {ano(vinte + "À", "2026-01", "2027-12"), "Indique o ano lectivo (ex.: 2026/2027)."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("escola.anoGuardar", c.params), c.erro) << c.params;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM anos_lectivos"), 0);

  const int64_t id = loja.chamar("escola.anoGuardar", ano(" 2026/2027 ", "2026-01", "2027-12"))["id"];
  // The designation is stored trimmed and each month as its first day.
  EXPECT_EQ(anos(), Json::array({{{"id", id},
                                  {"designacao", "2026/2027"},
                                  {"inicio", "2026-01-01"},
                                  {"fim", "2027-12-01"},
                                  {"corrente", 1},
                                  {"alunos", 0}}}));
  EXPECT_EQ(loja.erro("escola.anoGuardar", ano("2026/2027", "2026-01", "2026-06")),
            "O ano lectivo 2026/2027 já existe.");
  // The 20 accented letters pass although they take 40 bytes, since the limit counts characters. A
  // full date is accepted for a month and loses its day: 2028-09-17 becomes 2028-09-01.
  const int64_t acentos = loja.chamar("escola.anoGuardar", ano(vinte, "2028-09-17", "2029-07"))["id"];
  EXPECT_EQ(loja.texto("SELECT inicio FROM anos_lectivos WHERE id = ?", acentos), "2028-09-01");
  Json inexistente = ano("2030", "2030-01", "2030-12");
  inexistente["id"] = 999;
  EXPECT_EQ(loja.erro("escola.anoGuardar", inexistente), "Registo não encontrado.");
  // The audit row of each save, on the user of the session, sealed.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'ESCOLA' AND utilizador_id = 1 AND selo IS NOT NULL "
                   "AND detalhe = 'Ano lectivo 2026/2027 (2026-01 a 2027-12)'"),
            1);
}

TEST_F(EscolaAnos, RegraDoAnoCorrente) {
  const int64_t primeiro = loja.guardar_ano("2025/2026", "2025-09", "2026-07");
  const int64_t segundo = loja.guardar_ano("2026/2027", "2026-09", "2027-07");
  auto correntes = [&] {
    Json r = Json::array();
    for (const Json& a : anos()) r.push_back({a["id"], a["corrente"]});
    return r;
  };
  // Newest first; the first year saved took the flag by itself.
  EXPECT_EQ(correntes(), Json::array({{segundo, 0}, {primeiro, 1}}));
  Json com_id = ano("2026/2027", "2026-09", "2027-07");
  com_id["id"] = segundo;
  // Giving the flag to one year takes it from the other.
  com_id["corrente"] = true;
  loja.chamar("escola.anoGuardar", com_id);
  EXPECT_EQ(correntes(), Json::array({{segundo, 1}, {primeiro, 0}}));
  // Sending false does not take the flag away, so a save cannot leave the school without a current
  // year; another year has to be marked instead.
  com_id["corrente"] = false;
  loja.chamar("escola.anoGuardar", com_id);
  EXPECT_EQ(correntes(), Json::array({{segundo, 1}, {primeiro, 0}}));
  Json outro = ano("2025/2026", "2025-09", "2026-07");
  outro["id"] = primeiro;
  // Sent without corrente, the save leaves the flag where it was.
  loja.chamar("escola.anoGuardar", outro);
  EXPECT_EQ(correntes(), Json::array({{segundo, 1}, {primeiro, 0}}));
}

TEST_F(EscolaAnos, FimDoAnoMoveContratosVivosEInicioFicaPreso) {
  loja.criar_artigo_propina();
  const int64_t ano_id = loja.guardar_ano("2026/2027", "2026-09", "2027-07");
  const int64_t turma = loja.guardar_turma(ano_id, "7.ª classe", "A", 5000000);
  // Two contracts that both end in 2027-07, one then annulled, so that the new end can be seen to
  // move the live one and leave the other.
  const Json viva = loja.matricular(turma, "Aluno Vivo", {{"primeiro_mes", "2026-09"}});
  const Json anulada = loja.matricular(turma, "Aluno Anulado", {{"primeiro_mes", "2026-09"}});
  loja.chamar("escola.matriculaAnular", {{"id", anulada["id"]}});
  // Fixing the clock makes the change stamp predictable. It is stored with a blank where the T
  // stands here.
  relogio::fixar_local("2026-09-02T08:30:00");

  Json p = ano("2026/2027", "2026-09", "2027-06");
  p["id"] = ano_id;
  loja.chamar("escola.anoGuardar", p);
  const std::string sql = "SELECT fim || ' ' || COALESCE(alterado_em, '-') FROM avencas WHERE id = ?";
  EXPECT_EQ(loja.texto(sql, viva["avenca_id"]), "2027-06-01 2026-09-02 08:30:00");
  // Just the date is compared, since annulling the enrolment may have written a stamp of its own.
  EXPECT_EQ(loja.texto(sql, anulada["avenca_id"]).value().substr(0, 10), "2027-07-01");

  // With enrolments in the year the first month is locked, while the last one could still move
  // above.
  p["inicio"] = "2026-10";
  EXPECT_EQ(loja.erro("escola.anoGuardar", p), "O ano já tem matrículas: o primeiro mês de propina já não se muda.");
  // The comparison is made on the month: 2026-09-30 reduces to 2026-09, which is already stored,
  // so the save passes and the designation can change.
  p["inicio"] = "2026-09-30";  // the same first month
  p["designacao"] = "Ano 2026/2027";
  loja.chamar("escola.anoGuardar", p);
  EXPECT_EQ(anos()[0]["designacao"], "Ano 2026/2027");
  // The annulled enrolment is not counted as a student.
  EXPECT_EQ(anos()[0]["alunos"], 1);
}

// Adds one school year, which is the current one because it is the first saved. Calling turmas()
// without a filter therefore lists the classes of ano_id.
class EscolaTurmas : public EscolaAnos {
 protected:
  int64_t ano_id = 0;
  void SetUp() override { ano_id = loja.guardar_ano("2026/2027", "2026-09", "2027-07"); }
  // A null turma_nome leaves the field out of the parameters instead of sending a null.
  Json turma(const std::string& classe, const Json& turma_nome = nullptr) {
    Json t = {{"ano_lectivo_id", ano_id}, {"classe", classe}};
    if (!turma_nome.is_null()) t["turma"] = turma_nome;
    return t;
  }
  Json turmas(const Json& filtro = nullptr) { return loja.chamar("escola.turmas", filtro); }
};

TEST_F(EscolaTurmas, RecusasDuplicadosEOrdem) {
  // Takes 80 bytes but 40 characters, which is the limit: it is saved below as longa, and with one
  // letter more it is refused.
  const std::string quarenta = teste::repetir("ç", 40);
  Json negativa = turma("7.ª classe");
  negativa["propina"] = -1;
  Json sem_ano = turma("7.ª classe");
  sem_ano["ano_lectivo_id"] = 999;
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {turma("  "), "Indique a classe (ex.: 7.ª classe)."},
      {turma(quarenta + "x"), "Indique a classe (ex.: 7.ª classe)."},
      {negativa, "A propina não pode ser negativa."},
      {sem_ano, "Ano lectivo inválido."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("escola.turmaGuardar", c.params), c.erro) << c.params;
  EXPECT_EQ(turmas(), Json::array());

  // The class is trimmed and the blank turma becomes "A", so the next save, with "A" written out,
  // is a repeat.
  const int64_t sete = loja.chamar("escola.turmaGuardar", turma(" 7.ª classe ", "   "))["id"];
  EXPECT_EQ(loja.erro("escola.turmaGuardar", turma("7.ª classe", "A")),
            "A turma 7.ª classe A já existe em 2026/2027.");
  const int64_t dez = loja.chamar("escola.turmaGuardar", turma("10.ª classe"))["id"];
  const int64_t nove = loja.chamar("escola.turmaGuardar", turma("9.ª classe", "B"))["id"];
  const int64_t longa = loja.chamar("escola.turmaGuardar", turma(quarenta))["id"];
  Json inactiva = turma("1.ª classe");
  inactiva["ativo"] = "não";
  const int64_t primeira = loja.chamar("escola.turmaGuardar", inactiva)["id"];
  Json ids = Json::array();
  for (const Json& t : turmas()) ids.push_back(t["id"]);
  // The order goes by the number in the class, so 9 comes before 10, which plain text order would
  // reverse. The name without a number comes first, and the inactive class comes last although its
  // number is 1.
  EXPECT_EQ(ids, Json::array({longa, sete, nove, dez, primeira}));
  EXPECT_EQ(turmas()[1], Json({{"id", sete}, {"ano_lectivo_id", ano_id}, {"classe", "7.ª classe"}, {"turma", "A"},
                               {"propina", 0}, {"ativo", 1}, {"alunos", 0}}));

  // Saving without ativo reactivates; another year's filter shows its own classes.
  inactiva["id"] = primeira;
  inactiva.erase("ativo");
  loja.chamar("escola.turmaGuardar", inactiva);
  ids = Json::array();
  for (const Json& t : turmas()) ids.push_back(t["id"]);
  // Active again, the 1.ª classe moves to its place by number.
  EXPECT_EQ(ids, Json::array({longa, primeira, sete, nove, dez}));
  const int64_t outro = loja.guardar_ano("2025/2026", "2025-09", "2026-07");
  EXPECT_EQ(turmas({{"ano_lectivo_id", outro}}), Json::array());
  EXPECT_EQ(turmas({{"ano_lectivo_id", 999}}), Json::array());
  // The year saved above did not take the current flag, so the unfiltered list still shows the
  // five classes of ano_id.
  EXPECT_EQ(turmas().size(), 5u);
  Json para_outro = turma("11.ª classe");
  para_outro["id"] = 999;
  EXPECT_EQ(loja.erro("escola.turmaGuardar", para_outro), "Registo não encontrado.");
}

// Uses its own shop instead of EscolaTurmas, whose SetUp saves a year, because the first call
// needs a shop with none.
TEST(EscolaSemAnos, TurmasSemAnoLectivoESemCorrente) {
  LojaEscolar loja;
  EXPECT_EQ(loja.chamar("escola.turmas"), Json::array());
  // With no year flagged, the one that starts last.
  const int64_t velho = loja.guardar_ano("2024/2025", "2024-09", "2025-07");
  const int64_t novo = loja.guardar_ano("2025/2026", "2025-09", "2026-07");
  loja.guardar_turma(novo, "5.ª classe", "A", 0);
  loja.guardar_turma(velho, "4.ª classe", "A", 0);
  // The flag is cleared by SQL because saving with corrente false leaves it in place. The list
  // then falls back to 2025/2026, which starts after 2024/2025.
  loja.pool().obter().executar("UPDATE anos_lectivos SET corrente = 0");
  EXPECT_EQ(loja.chamar("escola.turmas")[0]["classe"], "5.ª classe");
}

TEST_F(EscolaTurmas, PropinaNovaRepercuteNasLinhasVivas) {
  loja.criar_artigo_propina(100000);
  Json t = turma("7.ª classe", "A");
  t["propina"] = 5000000;
  const int64_t id = loja.chamar("escola.turmaGuardar", t)["id"];
  // One discount and one enrolment without, to show that a new fee replaces the price of the line
  // and leaves the discount alone.
  const Json um = loja.matricular(id, "Aluno Um", {{"desconto", 10}});
  const Json dois = loja.matricular(id, "Aluno Dois");
  const Json anulado = loja.matricular(id, "Aluno Anulado");
  loja.chamar("escola.matriculaAnular", {{"id", anulado["id"]}});
  // Joining a null with || would make the whole text null, so a null price is turned into the word
  // NULL first.
  const std::string linha = "SELECT COALESCE(preco, 'NULL') || '/' || desconto FROM avenca_linhas WHERE avenca_id = ?";

  t["id"] = id;
  // A fee of 0 reaches the contract lines as a null price, not as a zero. The annulled contract
  // keeps its 5000000.
  t["propina"] = 0;
  EXPECT_EQ(loja.chamar("escola.turmaGuardar", t), Json({{"id", id}, {"matriculas_actualizadas", 2}}));
  EXPECT_EQ(loja.texto(linha, um["avenca_id"]), "NULL/10.0");
  EXPECT_EQ(loja.texto(linha, dois["avenca_id"]), "NULL/0.0");
  EXPECT_EQ(loja.texto(linha, anulado["avenca_id"]), "5000000/0.0");
  // The same fee sent again changes no line, so the answer counts the contracts changed, not the
  // students in the class.
  EXPECT_EQ(loja.chamar("escola.turmaGuardar", t)["matriculas_actualizadas"], 0);
  t["propina"] = 6000000;
  EXPECT_EQ(loja.chamar("escola.turmaGuardar", t)["matriculas_actualizadas"], 2);
  EXPECT_EQ(loja.texto(linha, um["avenca_id"]), "6000000/10.0");

  // The class is named by enrolments: its year and its row are kept.
  t["ano_lectivo_id"] = loja.guardar_ano("2027/2028", "2027-09", "2028-07");
  EXPECT_EQ(loja.erro("escola.turmaGuardar", t), "A turma já tem matrículas: não muda de ano lectivo.");
  EXPECT_EQ(turmas()[0]["alunos"], 2);
}

TEST_F(EscolaTurmas, ApagarSoSemMatriculas) {
  loja.criar_artigo_propina(100000);
  const int64_t usada = loja.guardar_turma(ano_id, "7.ª classe", "A", 0);
  const int64_t vazia = loja.guardar_turma(ano_id, "8.ª classe", "A", 0);
  // The enrolment is annulled at once and still blocks the deletion.
  loja.chamar("escola.matriculaAnular", {{"id", loja.matricular(usada, "Aluno Exemplo")["id"]}});
  EXPECT_EQ(loja.erro("escola.turmaApagar", {{"id", usada}}), "A turma tem matrículas: desactive-a em vez de a apagar.");
  EXPECT_EQ(loja.chamar("escola.turmaApagar", {{"id", vazia}}), Json(nullptr));
  // An id that does not exist is not an error and gives the same null as a real deletion, so the
  // answer alone does not tell whether a class was removed.
  EXPECT_EQ(loja.chamar("escola.turmaApagar", {{"id", 999}}), Json(nullptr));
  EXPECT_EQ(turmas().size(), 1u);
}

}  // namespace
}  // namespace mercalo
