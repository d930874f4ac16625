// Staff records: departments, functions and categories, employees matched by
// their source key, their family members and their holiday periods.
#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/importacao/passos_rh.h"

namespace mercalo::importacao {

namespace {

using MapaTabelaRh = std::unordered_map<int64_t, int64_t>;

// A department, function or category row by description, created when
// missing. The database's lower() folds only A to Z, so "ARMAZÉM" is not
// "Armazém". `tabela` is one of the three lookup tables, never source data.
int64_t id_por_descricao(db::Executor& tx, const std::string& tabela, const std::string& descricao) {
  // An existing row is reused, so repeated imports and rows that differ only in unaccented letter
  // case share one id.
  if (auto id = tx.inteiro("SELECT id FROM " + tabela + " WHERE lower(descricao) = lower(?)", {descricao})) return *id;
  return tx.inserir("INSERT INTO " + tabela + " (descricao) VALUES (?)", {descricao});
}

// One lookup table: the source key of each row to its local id.
MapaTabelaRh importar_tabela_rh(db::Executor& tx, const std::string& tabela, const std::vector<LinhaOrigem>& linhas) {
  // Several source keys may lead to the same local id, when their descriptions match.
  MapaTabelaRh mapa;
  for (const LinhaOrigem& l : linhas) {
    const auto descricao = texto_origem(l, {"Descritivo", "Descricao", "Departamento", "Funcao", "Categoria", "Nome"});
    if (!descricao) continue;
    const int64_t id = id_por_descricao(tx, tabela, *descricao);
    // A row without a key still gets its lookup row created. It is left out of the map, and
    // employees can reach it only by name.
    if (auto chave = inteiro_origem(l, {"Id", "ID"})) mapa[*chave] = id;
  }
  return mapa;
}

// An employee's department, function or category: by the source key through
// the map, else by the name the row gives.
std::optional<int64_t> consulta_funcionario_rh(db::Executor& tx, const LinhaOrigem& l, const MapaTabelaRh& mapa,
                                               Candidatos ids, Candidatos nomes, const std::string& tabela) {
  // A key that the map does not know is not an error: control falls through to the name, which may
  // create the lookup row.
  if (auto chave = inteiro_origem(l, ids))
    if (auto it = mapa.find(*chave); it != mapa.end()) return it->second;
  if (auto nome = texto_origem(l, nomes)) return id_por_descricao(tx, tabela, *nome);
  return std::nullopt;
}

const char* tipo_contrato_origem(const LinhaOrigem& l) {
  const std::string t = minusculas_unicode(texto_origem(l, {"Contrato", "TipoContrato"}).value_or(""));
  auto tem = [&t](const char* s) { return t.find(s) != std::string::npos; };
  // This test has to stay ahead of the next one, because "indeterminado" itself contains "determ"
  // and would otherwise become a fixed-term contract.
  if (tem("indeter")) return "Indeterminado";
  if (tem("determ") || tem("prazo")) return "Determinado";
  // Two fragments around the accented letter match both "estágio" and "estagio".
  if (tem("est") && tem("gi")) return "Estágio";
  if (tem("prest") || tem("servi")) return "Prestação de serviços";
  // A missing or unrecognised contract text is recorded as permanent.
  return "Indeterminado";
}

bool independente_origem(const LinhaOrigem& l) {
  const std::string t = minusculas_unicode(texto_origem(l, {"TipoProcessamento"}).value_or(""));
  // The accented and plain spellings are both listed because lower-casing does not remove accents.
  for (const char* s : {"própria", "propria", "diarista", "independente"})
    if (t.find(s) != std::string::npos) return true;
  return false;
}

// The employee columns in the order both statements bind them; the update
// sets all but the last and matches on it.
constexpr const char* kColunasFuncionarioOrigem[] = {
    "numero", "nome", "sexo", "data_nascimento", "estado_civil", "nacionalidade", "naturalidade", "bi_numero",
    "bi_local_emissao", "bi_validade", "nif", "inss_numero", "morada", "localidade", "municipio", "provincia",
    "telefone", "email", "departamento_id", "funcao_id", "categoria_id", "tipo_contrato", "data_admissao",
    "data_saida", "motivo_saida", "salario_base", "sub_alimentacao", "sub_transporte", "sub_chefia", "sub_turno",
    "abono_falhas", "sub_arrendamento", "sub_atavio", "sub_isencao_horario", "sub_deslocacao", "desconta_inss",
    "desconta_irt", "iban", "ativo", "independente", "id_origem"};
// Taken from the array, so a column added there reaches both statements. The value list in
// importar_rh must then gain its value at the same position.
constexpr int kNumColunasFuncionario = int(std::size(kColunasFuncionarioOrigem));

// Built once, on first use, and shared by later calls. The placeholders are numbered from ?1 to
// ?41 in array order, the same numbers the update uses, which lets one value list serve both
// statements.
const std::string& sql_inserir_funcionario_origem() {
  static const std::string sql = [] {
    std::string colunas, valores;
    for (int i = 0; i < kNumColunasFuncionario; ++i) {
      colunas += std::string(i ? ", " : "") + kColunasFuncionarioOrigem[i];
      valores += std::string(i ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO funcionarios (" + colunas + ") VALUES (" + valores + ")";
  }();
  return sql;
}

const std::string& sql_atualizar_funcionario_origem() {
  static const std::string sql = [] {
    std::string s = "UPDATE funcionarios SET ";
    // The loop stops one short of the end: id_origem, the last column, is the match key, bound as
    // ?41 in the WHERE clause, and is not rewritten.
    for (int i = 0; i + 1 < kNumColunasFuncionario; ++i)
      s += std::string(i ? ", " : "") + kColunasFuncionarioOrigem[i] + " = ?" + std::to_string(i + 1);
    return s + " WHERE id_origem = ?" + std::to_string(kNumColunasFuncionario);
  }();
  return sql;
}

// The year of a date text from its first four bytes; 0 when they are not a number.
int64_t ano_da_data_rh(const std::string& data) {
  int64_t ano = 0;
  const char* fim = data.data() + std::min<size_t>(4, data.size());
  // Both conditions are needed. For "24/5" the parse succeeds with 24 but stops at the slash,
  // before the end, so the result is 0; "2024-05-10" consumes its four digits and gives 2024.
  auto r = std::from_chars(data.data(), fim, ano);
  return r.ec == std::errc() && r.ptr == fim ? ano : 0;
}

}  // namespace

// Runs in a fixed order: lookup tables, employees, family, dependants, holidays. Employees need
// the lookup maps, and family and holiday rows need the employee map filled before them. Without
// employee rows the whole step ends at once, so family and holiday rows are not read either.
void importar_rh(ContextoImportacao& ctx) {
  const auto& funcionarios = ctx.de("rh_funcionarios");
  if (funcionarios.empty()) return;

  const MapaTabelaRh departamentos = importar_tabela_rh(ctx.tx, "rh_departamentos", ctx.de("rh_departamentos"));
  const MapaTabelaRh funcoes = importar_tabela_rh(ctx.tx, "rh_funcoes", ctx.de("rh_funcoes"));
  const MapaTabelaRh categorias = importar_tabela_rh(ctx.tx, "rh_categorias", ctx.de("rh_categorias"));
  // Read once, so that employees and holiday periods are all judged against the same day even if
  // the import runs past midnight.
  const std::string hoje = hoje_iso();

  // The source key, lower-cased, to the employee that stands for it.
  std::unordered_map<std::string, int64_t> por_origem;
  int64_t n_funcionarios = 0;
  for (const LinhaOrigem& l : funcionarios) {
    const auto nome = texto_origem(l, {"Nome", "NomeFuncionario"});
    if (!nome) continue;
    // The name serves as key when the source gives none. Two such employees with the same name
    // would share one record, the later row updating the earlier.
    const std::string chave = texto_origem(l, {"Id", "IdFuncionario", "Codigo"}).value_or(*nome);
    const auto departamento =
        consulta_funcionario_rh(ctx.tx, l, departamentos, {"Id_Departamento"}, {"Departamento"}, "rh_departamentos");
    const auto funcao = consulta_funcionario_rh(ctx.tx, l, funcoes, {"Id_Funcao"}, {"Funcao", "Profissao"}, "rh_funcoes");
    const auto categoria =
        consulta_funcionario_rh(ctx.tx, l, categorias, {"Id_categoria", "Id_Categoria"}, {"Categoria"}, "rh_categorias");
    const auto saida = data_origem(l, {"Termino_Funcoes", "DataSaida"});
    // An employee is active unless the flag says no or the leaving date has passed. A missing flag
    // counts as active, and someone leaving today is still active because the comparison is
    // strict. ISO dates sort as text in date order.
    const bool ativo = logico_origem(l, {"Ativa_Salario", "Ativo"}) != false && !(saida && *saida < hoje);
    // A missing deduction flag counts as yes; only an explicit no turns the deduction off.
    auto flag = [&l](Candidatos c) { return logico_origem(l, c) != false; };

    // The order must match kColunasFuncionarioOrigem exactly, since values are bound by position
    // and a swap would go into the wrong column unnoticed. The key appears twice: first as the
    // employee number and last as id_origem.
    const std::vector<db::Parametro> valores{
        chave, *nome, texto_origem(l, {"Sexo"}), data_origem(l, {"DataNascimento"}), texto_origem(l, {"EstadoCivil"}),
        texto_origem(l, {"Nacionalidade"}), texto_origem(l, {"Naturalidade"}),
        texto_origem(l, {"N_BI", "BI", "NumeroBI"}), texto_origem(l, {"LocalEmissao"}),
        data_origem(l, {"BI_DataValidade"}), texto_origem(l, {"NIF"}), texto_origem(l, {"NumeroINSS", "INSS"}),
        texto_origem(l, {"Morada", "Endereco"}), texto_origem(l, {"Localidade"}), texto_origem(l, {"Municipio"}),
        texto_origem(l, {"Provincia"}), texto_origem(l, {"Telefone", "Telemovel"}), texto_origem(l, {"Email"}),
        departamento, funcao, categoria, tipo_contrato_origem(l),
        data_origem(l, {"Inicio_Funcoes", "DataAdmissao", "DataCadastro"}), saida,
        texto_origem(l, {"MotivoFimContrato"}), centimos_origem(l, {"Salario_Base", "SalarioBase"}),
        centimos_origem(l, {"Subsidio_Alimentacao"}), centimos_origem(l, {"Subsidio_Transporte"}),
        centimos_origem(l, {"Sub_Chefia"}), centimos_origem(l, {"Sub_Turno"}), centimos_origem(l, {"Sub_Falhas"}),
        centimos_origem(l, {"Sub_Arrendamento"}), centimos_origem(l, {"SubsidioAtavio"}),
        centimos_origem(l, {"SubsidioIsencaoHorario"}), centimos_origem(l, {"SubsidioDeslocacao"}),
        flag({"Desconto_INSS"}), flag({"Desconto_IRT"}), texto_origem(l, {"Func_pagto_IBAN", "IBAN"}), ativo,
        independente_origem(l), chave};

    auto id = ctx.tx.inteiro("SELECT id FROM funcionarios WHERE id_origem = ?", {chave});
    // An employee known from an earlier import is rewritten with the source's values, so local
    // edits to these columns are replaced. The row keeps its id, and records that refer to it stay
    // attached.
    if (id) {
      ctx.tx.executar(sql_atualizar_funcionario_origem(), valores);
    } else {
      id = ctx.tx.inserir(sql_inserir_funcionario_origem(), valores);
    }
    // The key is lower-cased only in this map, so that family and holiday rows find their employee
    // even if they write the key in another case.
    por_origem[minusculas_unicode(chave)] = *id;
    ++n_funcionarios;
  }
  ctx.contar_importados("Funcionários", n_funcionarios);

  // Resolves the employee of a family or holiday row. A row without a key, or with one not seen
  // among the employees of this run, gives nothing and is skipped by both loops.
  auto funcionario_da_linha = [&por_origem](const LinhaOrigem& l) -> std::optional<int64_t> {
    auto chave = texto_origem(l, {"IdFuncionario"});
    if (!chave) return std::nullopt;
    auto it = por_origem.find(minusculas_unicode(*chave));
    if (it == por_origem.end()) return std::nullopt;
    return it->second;
  };

  // A family list is replaced only for the employees the source gives one.
  const auto& agregado = ctx.de("rh_agregado");
  std::unordered_set<int64_t> substituidos;
  int64_t n_agregado = 0;
  for (const LinhaOrigem& l : agregado) {
    const auto funcionario = funcionario_da_linha(l);
    if (!funcionario) continue;
    const auto nome = texto_origem(l, {"NomeAgregado", "Nome"});
    // The name is checked before the deletion below, so a row that cannot be stored does not erase
    // the list already held.
    if (!nome) continue;
    // insert reports true only the first time an employee is met, so the old list is deleted once,
    // before the first new member, and not again between members.
    if (substituidos.insert(*funcionario).second)
      ctx.tx.executar("DELETE FROM rh_agregado WHERE funcionario_id = ?", {*funcionario});
    ctx.tx.executar(
        "INSERT INTO rh_agregado (funcionario_id, nome, parentesco, data_nascimento) VALUES (?, ?, ?, ?)",
        {*funcionario, *nome, texto_origem(l, {"Parentesco", "GrauParentesco"}), data_origem(l, {"DataNascimento"})});
    ++n_agregado;
  }
  // Recounts from the table after the rows are in place, even when the source brought no family
  // rows. Employees without a source key keep the number they have.
  ctx.tx.executar(
      "UPDATE funcionarios SET dependentes = (SELECT COUNT(*) FROM rh_agregado a WHERE a.funcionario_id = "
      "funcionarios.id) WHERE id_origem IS NOT NULL");
  if (!agregado.empty()) ctx.contar_importados("Agregado familiar", n_agregado);

  const auto& ferias = ctx.de("rh_ferias");
  std::set<std::tuple<int64_t, std::string, std::string>> periodos_vistos;
  int64_t n_ferias = 0;
  for (const LinhaOrigem& l : ferias) {
    const auto funcionario = funcionario_da_linha(l);
    if (!funcionario) continue;
    const auto inicio = data_origem(l, {"DataInicial", "Ferias_Inicio"});
    const auto fim = data_origem(l, {"DataFinal", "Ferias_Termino"});
    if (!inicio || !fim) continue;
    // Periods repeated in the source stop here. The query that follows recognises those already in
    // the database from an earlier run.
    if (!periodos_vistos.emplace(*funcionario, *inicio, *fim).second) continue;
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM rh_ferias WHERE funcionario_id = ? AND data_inicio = ? AND data_fim = ?",
                       {*funcionario, *inicio, *fim})
            .value_or(0) >= 1)
      continue;
    // The source's own day count is kept as given, even if it differs from the span, since it may
    // leave out days that are not charged.
    auto dias = inteiro_origem(l, {"Dias"});
    if (!dias) {
      const auto de = ler_data_iso(*inicio), ate = ler_data_iso(*fim);
      // The plus one counts both ends: 1 to 15 August is 14 days apart and gives 15. Dates that
      // cannot be read give 0.
      dias = de && ate ? dias_entre(*de, *ate) + 1 : 0;
    }
    // Without a year in the row, the period belongs to the year it starts in: one from 28 December
    // 2023 to 5 January 2024 counts for 2023.
    const int64_t ano = inteiro_origem(l, {"Ano"}).value_or(ano_da_data_rh(*inicio));
    // A period is taken as enjoyed only once its last day is past; one that ends today is still
    // marked as planned.
    ctx.tx.executar(
        "INSERT INTO rh_ferias (funcionario_id, ano, data_inicio, data_fim, dias, estado, observacoes) "
        "VALUES (?, ?, ?, ?, ?, ?, 'Importado do DORUNA')",
        {*funcionario, ano, *inicio, *fim, *dias, *fim < hoje ? "GOZADA" : "MARCADA"});
    ++n_ferias;
  }
  if (!ferias.empty()) ctx.contar_importados("Férias", n_ferias);

  // Added whenever employee rows were present, because pay settings come from the source and from
  // defaults such as the deduction flags above.
  ctx.avisos.push_back(
      "Funcionários importados: confirme subsídios, IBAN e a tabela de IRT na Configuração Salarial antes do primeiro "
      "processamento.");
}

}  // namespace mercalo::importacao
