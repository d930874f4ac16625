/*
 * Reads and writes employee records in funcionarios and their household rows in rh_agregado,
 * answering in JSON. A save turns the caller's object into two parallel lists, column names and
 * bound values, and builds an UPDATE or an INSERT from them; the household, when sent, is replaced
 * in the same transaction. The employee's own fields are checked before that transaction opens,
 * the members' dates inside it. Each handler checks a permission or the session before it touches
 * the database.
 */
#include <limits>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/limites.h"
#include "core/texto.h"
#include "core/json.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The columns a save may write, in the order they are written. Column names
// come from these lists only, never from the caller's keys.
constexpr const char* kColunasTextoFuncionario[] = {
    "numero",     "nome",         "sexo",           "data_nascimento", "estado_civil", "nacionalidade",
    "naturalidade", "bi_numero",  "bi_local_emissao", "bi_validade",   "nif",          "inss_numero",
    "morada",     "localidade",   "municipio",      "provincia",       "telefone",     "email",
    "tipo_contrato", "data_admissao", "data_saida", "motivo_saida",    "banco",        "iban",
    "tipo_honorario", "local_trabalho"};
// Written after the text columns. The amounts among these are recognised by name in
// limite_funcionario, so a new amount column must be covered there too, or it is stored without a
// bounds check and accepts a boolean.
constexpr const char* kColunasInteirasFuncionario[] = {
    "departamento_id", "funcao_id",  "categoria_id",  "salario_base",     "sub_alimentacao",
    "sub_transporte",  "sub_chefia", "sub_turno",     "abono_falhas",     "sub_arrendamento",
    "sub_atavio",      "sub_isencao_horario", "sub_deslocacao", "desconta_inss", "desconta_irt",
    "dependentes",     "conta_empresa_id", "ativo",   "independente",     "honorario"};

// A date column's text: blank or a real date, else refused; the birth date
// with its own sentence, as a customer's.
void exigir_data_funcionario(std::string_view coluna, std::string_view t) {
  if (coluna == "data_nascimento") {
    if (!data_ou_branco(t)) throw erro_msg("Data de nascimento inválida.");
  } else if (coluna == "bi_validade" || coluna == "data_admissao" || coluna == "data_saida") {
    exigir_data(t, coluna);
  }
}

// The integer columns that hold an amount, within the money bounds; the base
// salary is never below zero.
const Limite* limite_funcionario(std::string_view coluna) {
  if (coluna == "salario_base") return &kMontantePositivo;
  // The prefix takes in all eight sub_ columns of the list above, so another sub_ column is
  // bounded without a change here.
  if (coluna == "abono_falhas" || coluna.starts_with("sub_")) return &kMontante;
  // Ids, flags and dependentes have no bounds; the null pointer also tells the save that a boolean
  // is acceptable.
  return nullptr;
}

// A text without white space at both ends; null for an empty result or a value
// that is not a text.
Json texto_funcionario(const Json& v) {
  if (!v.is_string()) return nullptr;
  const std::string_view t = aparar_unicode(v.get_ref<const std::string&>());
  return t.empty() ? Json(nullptr) : Json(std::string(t));
}

// Booleans as 1/0, numbers to the nearest integer (halves away from zero,
// saturating); anything else null.
Json inteiro_funcionario(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: return v.get<int64_t>();
    case Json::value_t::number_unsigned: {
      const uint64_t u = v.get<uint64_t>();
      // A larger unsigned value would turn negative in the cast, so it is held at the maximum:
      // 9223372036854775808 becomes 9223372036854775807.
      return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
    }
    case Json::value_t::number_float: return arredondar_centimos(v.get<double>());
    default: return nullptr;
  }
}

// The id of an existing employee: a JSON integer within int64.
std::optional<int64_t> id_funcionario(const Json& p) {
  auto it = p.find("id");
  if (it == p.end()) return std::nullopt;
  // is_number_integer is also true for unsigned values, so they are excluded here and
  // range-checked on their own below.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
    return int64_t(it->get<uint64_t>());
  // A null, textual or fractional id gives no id, just as a missing one does, and the save takes
  // that as a new employee.
  return std::nullopt;
}

}  // namespace

Json rh_funcionarios(EstadoApp& estado, const rpc::rh::FiltroIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  // A blank search gives %%, which matches every employee because the IFNULL calls turn missing
  // numbers into empty text. Inactive employees appear only when asked for.
  const std::string padrao = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  return estado.pool.obter().linhas(
      "SELECT f.*, d.descricao AS departamento, fu.descricao AS funcao, ca.descricao AS categoria "
      "FROM funcionarios f "
      "LEFT JOIN rh_departamentos d ON d.id = f.departamento_id "
      "LEFT JOIN rh_funcoes fu ON fu.id = f.funcao_id "
      "LEFT JOIN rh_categorias ca ON ca.id = f.categoria_id "
      "WHERE (f.nome LIKE ?1 OR IFNULL(f.numero,'') LIKE ?1 OR IFNULL(f.nif,'') LIKE ?1 "
      "OR IFNULL(f.bi_numero,'') LIKE ?1) AND (?2 = 1 OR f.ativo = 1) ORDER BY f.nome",
      {padrao, in.inativos.value_or(false)});
}

Json rh_funcionario(EstadoApp& estado, const rpc::rh::IdIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  // One connection serves both reads, and an unknown id stops before the household is queried.
  auto c = estado.pool.obter();
  auto f = c.linha("SELECT * FROM funcionarios WHERE id = ?", {in.id});
  if (!f) throw Erro::nao_encontrado();
  (*f)["agregado"] = c.linhas("SELECT * FROM rh_agregado WHERE funcionario_id = ? ORDER BY id", {in.id});
  return *f;
}

// Writes only the keys that were sent: a column missing from p keeps its value on an update and
// takes the table's default on an insert. The name is required on every save, which also
// guarantees that the column list is never empty and the SQL below stays well formed.
Json rh_funcionario_guardar(EstadoApp& estado, const Json& p) {
  exigir_permissao(estado, "rh.funcionarios");
  const auto nome = p.is_object() ? p.find("nome") : p.end();
  if (!p.is_object() || nome == p.end() || !nome->is_string() ||
      aparar_unicode(nome->get_ref<const std::string&>()).empty())
    throw erro_msg("O nome do funcionário é obrigatório.");
  const std::optional<int64_t> id = id_funcionario(p);

  std::vector<std::string> colunas;
  std::vector<db::Parametro> valores;
  // Both lists grow together because the nth column name must meet the nth bound value.
  auto juntar = [&](const char* coluna, const Json& valor) {
    colunas.emplace_back(coluna);
    ligar_valor_json(valores, valor);
  };
  for (const char* c : kColunasTextoFuncionario)
    if (auto it = p.find(c); it != p.end()) {
      // Only texts go through the date check; a value of another type becomes null in
      // texto_funcionario and clears the column.
      if (it->is_string()) exigir_data_funcionario(c, it->get_ref<const std::string&>());
      juntar(c, texto_funcionario(*it));
    }
  for (const char* c : kColunasInteirasFuncionario)
    if (auto it = p.find(c); it != p.end()) {
      // A flag may come as a boolean; an amount only as a number.
      const Limite* limite = limite_funcionario(c);
      // Without this refusal inteiro_funcionario would turn a text into null and clear the column
      // without a word. Null itself passes and does clear it. So "1500" is refused for all these
      // columns, while true is accepted for ativo but not for salario_base.
      if (!it->is_null() && !it->is_number() && (limite || !it->is_boolean())) {
        std::string recebido = json_compacto(*it);
        // The refused value can be a whole object or array, so it is shortened before it is
        // quoted.
        recebido.resize(bytes_dos_primeiros(recebido, 80));
        throw erro_msg("O campo «" + std::string(c) + "» do funcionário tem de ser um número (recebido: " +
                       recebido + ").");
      }
      // The bounds are checked after the rounding, on the integer that is really stored.
      const Json valor = inteiro_funcionario(*it);
      if (limite && valor.is_number_integer())
        exigir_limite(valor.get<int64_t>(), *limite, c);
      juntar(c, valor);
    }
  // A percentage keeps its fraction, so it cannot go through the integer list. Anything that is
  // not a number, null included, is stored as 0.0.
  if (auto it = p.find("desconto_sindicato"); it != p.end()) {
    if (it->is_number()) exigir_limite(it->get<double>(), kPercentagem, "desconto_sindicato");
    juntar("desconto_sindicato", it->is_number() ? *it : Json(0.0));
  }

  auto tx = db::iniciar_transacao(estado.pool);
  int64_t guardado;
  if (id) {
    std::string sql = "UPDATE funcionarios SET ";
    const auto atribuicoes = colunas_atribuicao(colunas);
    for (size_t i = 0; i < atribuicoes.size(); ++i) sql += (i ? ", " : "") + atribuicoes[i];
    // RETURNING gives a row only if the id exists, which is how an unknown employee is noticed.
    // The id is bound last, to match the last placeholder.
    sql += " WHERE id = ? RETURNING id";
    valores.emplace_back(*id);
    auto q = tx.consultar(sql, valores);
    if (!q.passo()) throw Erro::nao_encontrado();
    guardado = q.inteiro(0);
  } else {
    // Names follow the order of the column lists, not the caller's: nome and numero sent alone
    // give (numero, nome) VALUES (?, ?).
    std::string nomes, marcas;
    for (size_t i = 0; i < colunas.size(); ++i) {
      nomes += (i ? ", " : "") + colunas[i];
      marcas += i ? ", ?" : "?";
    }
    auto q = tx.consultar("INSERT INTO funcionarios (" + nomes + ") VALUES (" + marcas + ") RETURNING id", valores);
    if (!q.passo()) throw Erro::db("a inserção não devolveu o id do funcionário");
    guardado = q.inteiro(0);
  }

  // Without an array the stored household is left alone. An empty array removes all its members
  // and sets dependentes to 0.
  if (auto ag = p.find("agregado"); ag != p.end() && ag->is_array()) {
    tx.executar("DELETE FROM rh_agregado WHERE funcionario_id = ?", {guardado});
    for (const auto& m : *ag) {
      if (!m.is_object()) continue;
      const Json nome_membro = texto_funcionario(m.value("nome", Json()));
      // A member without a name is skipped, not refused, and so is not counted below.
      if (nome_membro.is_null()) continue;
      auto texto_cru = [&](const char* k) -> std::optional<std::string> {
        auto it = m.find(k);
        return it != m.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
      };
      // A member's birth date is a date or blank as the employee's is (a
      // refusal drops the whole save), kept without blanks around it.
      auto nascimento = texto_cru("data_nascimento");
      if (nascimento) {
        exigir_data_funcionario("data_nascimento", *nascimento);
        nascimento = std::string(aparar_unicode(*nascimento));
      }
      tx.executar("INSERT INTO rh_agregado (funcionario_id, nome, parentesco, data_nascimento) VALUES (?, ?, ?, ?)",
                  {guardado, nome_membro.get<std::string>(), texto_cru("parentesco"), nascimento});
    }
    // The count replaces any dependentes sent in the same save: three entries, one of them
    // nameless, give 2.
    tx.executar(
        "UPDATE funcionarios SET dependentes = (SELECT COUNT(*) FROM rh_agregado WHERE funcionario_id = ?1) "
        "WHERE id = ?1",
        {guardado});
  }
  tx.commit();
  return {{"id", guardado}};
}

Json rh_agregados(EstadoApp& estado) {
  exigir_permissao(estado, "rh.funcionarios");
  // The inner join leaves out employees without members, but not inactive ones; ativo tells them
  // apart.
  return db::linhas_json(
      estado.pool,
      "SELECT f.numero, f.nome AS funcionario, f.ativo, a.nome, a.parentesco, a.data_nascimento "
      "FROM rh_agregado a JOIN funcionarios f ON f.id = a.funcionario_id ORDER BY f.nome, a.data_nascimento");
}

Json rh_vendedores(EstadoApp& estado) {
  // A session is enough here, without the rh.funcionarios permission, so any column added to the
  // query becomes visible to every logged-in user.
  sessao_obrigatoria(estado);
  return db::linhas_json(estado.pool,
                         "SELECT id, nome, numero FROM funcionarios WHERE ativo = 1 AND independente = 0 ORDER BY nome");
}

}  // namespace mercalo::servicos
