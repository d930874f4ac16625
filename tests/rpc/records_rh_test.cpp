// The argument records of payroll.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/rh.h"

namespace mercalo::rpc {
namespace {

using teste::dec;
using teste::erro_de;
using teste::ficha;

// The rows fix field order, required array length, length error and first missing field for each
// payroll record. PrestacaoIn needs 5 of 9 positions because data_fim is the fifth and last
// without a fallback, and the field reported missing is funcionario_id, since id before it is
// optional. ConfigIn needs 8 because escaloes is eighth, which leaves only rubricas free to be cut
// from the end. FiltroIn requires both positions as an array but no key as an object.
TEST(RegistosRh, TabelasDosRegistos) {
  teste::verificar({
      ficha<rh::PrestacaoIn>("id funcionario_id tipo data_inicio data_fim liquido_mensal meses suspensao observacoes", 5,
                             "struct PrestacaoIn with 9 elements", "funcionario_id"),
      ficha<rh::HonorarioIn>("funcionario_id ano mes quantidade valor_base descricao", 4,
                             "struct HonorarioIn with 6 elements", "funcionario_id"),
      ficha<rh::FeriasIn>("id funcionario_id data_inicio data_fim dias estado observacoes", 7,
                          "struct FeriasIn with 7 elements", "funcionario_id"),
      ficha<rh::AnoIn>("ano", 1, "struct AnoIn with 1 element", "ano"),
      ficha<rh::PagarIn>("id conta_id", 2, "struct PagarIn with 2 elements", "id"),
      ficha<rh::AdiantamentoIn>("funcionario_id valor parcelas ano mes descricao conta_id", 7,
                                "struct AdiantamentoIn with 7 elements", "funcionario_id"),
      ficha<rh::AlteracaoIn>("funcionario_id ano mes rubrica quantidade valor descricao", 7,
                             "struct AlteracaoIn with 7 elements", "funcionario_id"),
      ficha<rh::MesIn>("ano mes", 2, "struct MesIn with 2 elements", "ano"),
      ficha<rh::IdIn>("id", 1, "struct IdIn with 1 element", "id"),
      ficha<rh::FiltroIn>("q inativos", 2, "struct FiltroIn with 2 elements", ""),
      ficha<rh::ConfigIn>(
          "inss_trabalhador inss_empregador dias_uteis horas_dia acrescimo_horas_extra tabela_confirmada "
          "irt_independentes escaloes rubricas",
          8, "struct ConfigIn with 9 elements", "inss_trabalhador"),
      ficha<rh::EscalaoIn>("de ate parcela_fixa taxa excesso", 5, "struct EscalaoIn with 5 elements", "de"),
      ficha<rh::RubricaIn>("codigo incide_inss incide_irt isento_irt_ate", 4, "struct RubricaIn with 4 elements",
                           "codigo"),
      ficha<rh::TabelaIn>("tabela id descricao", 3, "struct TabelaIn with 3 elements", "tabela"),
      ficha<rh::AnularIn>("id motivo", 2, "struct AnularIn with 2 elements", "id"),
  });
}

// A valid payroll configuration, with the fields a case replaces.
std::string config(const char* resto) {
  // resto is pasted in just before the closing brace, so it must be empty or start with a comma.
  // The fixed part leaves out escaloes, which is mandatory, so a case that should decode has to
  // add it; with an empty resto the record is refused for that field.
  return std::string(R"({"inss_trabalhador":3,"inss_empregador":8,"dias_uteis":22,"horas_dia":8,)"
                     R"("acrescimo_horas_extra":50,"tabela_confirmada":true)") +
         resto + "}";
}

TEST(RegistosRh, Falhas) {
  // Named strings keep the pointers handed to the table valid while it is checked. Each one spoils
  // a single thing: no brackets at all, a bracket without de, text for a boolean, a null list, and
  // a bracket one position short.
  const std::string sem_escaloes = config("");
  const std::string escalao_sem_de = config(R"(,"escaloes":[{"ate":100000,"parcela_fixa":0,"taxa":0,"excesso":0}])");
  const std::string rubrica_sim = config(R"(,"escaloes":[],"rubricas":[["SB","sim",true,0]])");
  const std::string rubricas_nulas = config(R"(,"escaloes":[],"rubricas":null)");
  const std::string escalao_curto = config(R"(,"escaloes":[[0,null,0,0]])");
  // Fallbacks apply to absent fields, not to null: meses may be omitted, but null is refused. The
  // reported length is the index of the first missing position without a fallback, so "[]" gives 1
  // for PrestacaoIn, as id is skipped, and six ConfigIn values give 7, as irt_independentes is
  // skipped. Too many elements is a separate error that counts them all, 10 against 9 fields.
  // Booleans here are strict: neither 0 nor "sim" is converted.
  teste::verificar({
      {&erro_de<rh::PrestacaoIn>, R"({"funcionario_id":1,"tipo":"EMP","data_inicio":"2025-01-01","data_fim":"2025-01-31","meses":null})",
       "invalid type: null, expected i64"},
      {&erro_de<rh::PrestacaoIn>, R"([null,1,"EMP","2025-01-01"])", "invalid length 4, expected struct PrestacaoIn with 9 elements"},
      {&erro_de<rh::PrestacaoIn>, "[]", "invalid length 1, expected struct PrestacaoIn with 9 elements"},
      {&erro_de<rh::PrestacaoIn>, R"([null,1,"EMP","2025-01-01","2025-01-31",0,1,true,null,null])",
       "invalid length 10, expected fewer elements in array"},
      {&erro_de<rh::PrestacaoIn>, R"({"funcionario_id":1,"tipo":"EMP","data_inicio":"2025-01-01","data_fim":"2025-01-31","suspensao":0})",
       "invalid type: integer `0`, expected a boolean"},
      {&erro_de<rh::ConfigIn>, "[3,8,22,8,50,true]", "invalid length 7, expected struct ConfigIn with 9 elements"},
      {&erro_de<rh::ConfigIn>, sem_escaloes.c_str(), "missing field `escaloes`"},
      {&erro_de<rh::ConfigIn>, escalao_sem_de.c_str(), "missing field `de`"},
      {&erro_de<rh::ConfigIn>, escalao_curto.c_str(), "invalid length 4, expected struct EscalaoIn with 5 elements"},
      {&erro_de<rh::ConfigIn>, rubrica_sim.c_str(), R"(invalid type: string "sim", expected a boolean)"},
      {&erro_de<rh::ConfigIn>, rubricas_nulas.c_str(), "invalid type: null, expected a sequence"},
      {&erro_de<rh::HonorarioIn>, R"({"funcionario_id":1,"ano":2025.0,"mes":3,"quantidade":8})",
       "invalid type: floating point `2025.0`, expected i64"},
      {&erro_de<rh::FeriasIn>, R"([null,1,"2025-01-01","2025-01-31",5,null])", "invalid length 6, expected struct FeriasIn with 7 elements"},
      {&erro_de<rh::AnoIn>, "null", "missing field `ano`"},
      {&erro_de<rh::PagarIn>, "[4]", "invalid length 1, expected struct PagarIn with 2 elements"},
      {&erro_de<rh::PagarIn>, R"("4")", R"(invalid type: string "4", expected struct PagarIn)"},
      {&erro_de<rh::FiltroIn>, R"({"inativos":"sim"})", R"(invalid type: string "sim", expected a boolean)"},
      {&erro_de<rh::AlteracaoIn>, R"({"funcionario_id":1,"ano":2025,"mes":3,"rubrica":"HE","quantidade":"2"})",
       R"(invalid type: string "2", expected f64)"},
  });
}

TEST(RegistosRh, ValoresDecodificados) {
  // The same record as an object and as the shortest accepted array; the leading null stands for
  // id, which the object simply omits.
  for (const char* params : {R"({"funcionario_id":1,"tipo":"EMP","data_inicio":"2025-01-01","data_fim":"2025-12-31"})",
                             R"([null,1,"EMP","2025-01-01","2025-12-31"])"}) {
    auto p = dec<rh::PrestacaoIn>(params);
    EXPECT_EQ(p.id, std::nullopt) << params;
    EXPECT_EQ(p.funcionario_id, 1) << params;
    EXPECT_EQ(p.data_fim, "2025-12-31") << params;
    // The fallbacks are not all zero: meses starts at 1 and suspensao at true, so a caller who
    // omits them gets a single month with suspension on.
    EXPECT_EQ(p.liquido_mensal, 0) << params;
    EXPECT_EQ(p.meses, 1) << params;
    EXPECT_TRUE(p.suspensao) << params;
    EXPECT_EQ(p.observacoes, std::nullopt) << params;
  }
  // Values equal to zero or false must survive and not be replaced by the fallbacks of 1 and true.
  auto p0 = dec<rh::PrestacaoIn>(R"([7,1,"EMP","2025-01-01","2025-01-31",5000,0,false])");
  EXPECT_EQ(p0.id, 7);
  EXPECT_EQ(p0.meses, 0);
  EXPECT_FALSE(p0.suspensao);

  // The integer 8 is widened to a float. valor_base stays unset rather than zero, so a reader can
  // tell that no value was sent.
  auto h = dec<rh::HonorarioIn>(R"({"funcionario_id":1,"ano":2025,"mes":3,"quantidade":8})");
  EXPECT_EQ(h.quantidade, 8.0);
  EXPECT_EQ(h.valor_base, std::nullopt);

  // An empty escaloes is enough to satisfy the mandatory field, and a missing rubricas becomes an
  // empty list.
  auto sem_rubricas = dec<rh::ConfigIn>(config(R"(,"escaloes":[])"));
  EXPECT_TRUE(sem_rubricas.escaloes.empty());
  EXPECT_TRUE(sem_rubricas.rubricas.empty());
  EXPECT_EQ(sem_rubricas.irt_independentes, std::nullopt);
  EXPECT_EQ(sem_rubricas.dias_uteis, 22.0);

  // The three brackets cover the ways to write one: an object with a null ate, an object without
  // ate, and a five-element array. All can be mixed in the same list.
  auto cfg = dec<rh::ConfigIn>(config(
      R"(,"irt_independentes":6.5,"escaloes":[{"de":0,"ate":null,"parcela_fixa":0,"taxa":0,"excesso":0},)"
      R"({"de":100001,"parcela_fixa":0,"taxa":10,"excesso":100000},[150001,200000,5000,13,150000]],)"
      R"("rubricas":[{"codigo":"SB","incide_inss":true,"incide_irt":true,"isento_irt_ate":0}])"));
  EXPECT_EQ(cfg.irt_independentes, 6.5);
  // Guards the indexing below; a wrong size ends the test here.
  ASSERT_EQ(cfg.escaloes.size(), 3u);
  // A null ate and an omitted one must give the same result, an unset upper bound.
  EXPECT_EQ(cfg.escaloes[0].ate, std::nullopt);
  EXPECT_EQ(cfg.escaloes[1].ate, std::nullopt);
  EXPECT_EQ(cfg.escaloes[1].taxa, 10.0);
  // In the array form the values are taken by position, so 200000 is the second field, ate, and
  // 150000 the fifth, excesso.
  EXPECT_EQ(cfg.escaloes[2].ate, 200000);
  EXPECT_EQ(cfg.escaloes[2].excesso, 150000);
  ASSERT_EQ(cfg.rubricas.size(), 1u);
  EXPECT_EQ(cfg.rubricas[0].codigo, "SB");
  EXPECT_TRUE(cfg.rubricas[0].incide_inss);

  // Keys the records do not name are skipped.
  auto alteracao = dec<rh::AlteracaoIn>(R"({"id":9,"funcionario_id":1,"ano":2025,"mes":3,"rubrica":"HE"})");
  // The extra id has no effect on the fields that follow it, and quantidade and valor stay unset
  // because they were not sent.
  EXPECT_EQ(alteracao.rubrica, "HE");
  EXPECT_EQ(alteracao.quantidade, std::nullopt);
  EXPECT_EQ(alteracao.valor, std::nullopt);
  auto ferias = dec<rh::FeriasIn>(R"({"ano":2025,"funcionario_id":1,"data_inicio":"2025-01-01","data_fim":"2025-01-31","dias":22})");
  EXPECT_EQ(ferias.dias, 22);
  EXPECT_EQ(ferias.estado, std::nullopt);

  // Null decodes as an object without keys. inativos stays unset instead of becoming false, so the
  // reader decides what no choice means.
  auto funcionarios = dec<rh::FiltroIn>("null");
  EXPECT_EQ(funcionarios.q, std::nullopt);
  EXPECT_EQ(funcionarios.inativos, std::nullopt);

  // All three positions are required in an array, so a null must stand in for an absent id to keep
  // descricao in third place.
  auto tabela = dec<rh::TabelaIn>(R"(["categorias",null,"Técnico"])");
  EXPECT_EQ(tabela.id, std::nullopt);
  EXPECT_EQ(tabela.descricao, "Técnico");
}

}  // namespace
}  // namespace mercalo::rpc
