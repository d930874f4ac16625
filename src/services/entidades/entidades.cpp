/*
 * Saves entities and removes them. A save first settles the optional contact fields, then opens
 * one transaction that checks the tax number, country, salesperson and withholding code, writes
 * the main columns in one statement and the optional ones in an UPDATE each, and commits. Optional
 * fields travel as Alteracao values, so that "not given" and "clear it" stay apart from the
 * request down to the SQL. A removal passes the permission guard, tries a DELETE when no document
 * names the entity, and otherwise switches the row to inactive.
 */
#include "services/entidades/entidades.h"

#include <chrono>
#include <utility>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/entidades/entidades_nif.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

using rpc::entidades::EntidadeIn;

namespace {

// A column written only when its field was given: none leaves the column as
// it is, a held none clears it.
using Alteracao = std::optional<std::optional<std::string>>;

// The in_place tag fills the outer optional with an empty inner one; returning a bare std::nullopt
// would mean "not given" and leave the old value in the column.
Alteracao limpar() { return Alteracao(std::in_place, std::nullopt); }
Alteracao definir(std::string_view v) { return Alteracao(std::in_place, std::string(v)); }

// A missing kind counts as a customer, in step with the default "C" that entidades_guardar stores.
std::string_view permissao_do_tipo(const std::optional<std::string>& tipo) {
  return tipo && *tipo == "F" ? "fornecedores" : "clientes";
}

struct Contacto {
  // Joined into the UPDATE text as it stands, so it must be a fixed column name and never come
  // from the request.
  const char* coluna;
  std::optional<std::string> EntidadeIn::*campo;
  size_t maximo;  // in characters
};

// In the order they are checked and written.
constexpr Contacto kContactos[] = {
    {"pessoa_contacto", &EntidadeIn::pessoa_contacto, 120},
    {"telefone2", &EntidadeIn::telefone2, 40},
    {"documento_identificacao", &EntidadeIn::documento_identificacao, 40},
    {"nacionalidade", &EntidadeIn::nacionalidade, 60},
    {"profissao", &EntidadeIn::profissao, 80},
};

// An absent field gives none, a blank one clears the column, and other text is stored trimmed once
// its length is accepted.
Alteracao texto_de_contacto(const Contacto& c, const EntidadeIn& in) {
  const auto& valor = in.*c.campo;
  if (!valor) return std::nullopt;
  const std::string_view t = aparar_unicode(*valor);
  if (t.empty()) return limpar();
  exigir_comprimento(t, c.maximo, c.coluna);
  return definir(t);
}

Alteracao data_de_nascimento(const std::optional<std::string>& valor) {
  if (!valor) return std::nullopt;
  const std::string_view t = aparar_unicode(*valor);
  if (t.empty()) return limpar();
  const auto data = ler_data_iso(t);
  if (!data) throw erro_msg("Data de nascimento inválida.");
  using namespace std::chrono;
  // The lower bound is inclusive: 1900-01-01 passes and 1899-12-31 is refused.
  if (*data < Data{year{1900}, January, day{1}} || *data > agora_local())
    throw erro_msg("A data de nascimento tem de estar entre 1900 e hoje.");
  return definir(t);
}

Alteracao sexo(const std::optional<std::string>& valor) {
  if (!valor) return std::nullopt;
  // Upper-cased before the comparison, so " f " is stored as "F".
  const std::string s = maiusculas_unicode(aparar_unicode(*valor));
  if (s.empty()) return limpar();
  if (s != "M" && s != "F") throw erro_msg("Sexo: M ou F.");
  return definir(s);
}

std::string pais(const std::optional<std::string>& valor) {
  std::string p = valor ? maiusculas_unicode(aparar_unicode(*valor)) : std::string();
  if (p.empty()) return "AO";
  // The size is in bytes, so a single two-byte letter such as "Ã" gets past it; the A to Z tests
  // are what refuse it. " pt " comes out as "PT".
  if (p.size() != 2 || !(p[0] >= 'A' && p[0] <= 'Z') || !(p[1] >= 'A' && p[1] <= 'Z'))
    throw erro_msg("O país indica-se pelo código de 2 letras (ex.: AO, PT, ZA).");
  return p;
}

// Out-of-range levels are clamped, not refused: 0 gives 1, 9 gives 4, and an absent level gives 1.
int64_t nivel_de_preco(const std::optional<int64_t>& nivel) {
  const int64_t n = nivel.value_or(1);
  return n < 1 ? 1 : n > 4 ? 4 : n;
}

// Unlike the Alteracao helpers, absent and blank both end as NULL here, so a save without the
// field erases what was stored.
std::optional<std::string> texto_ou_nulo(const std::optional<std::string>& valor) {
  if (!valor) return std::nullopt;
  const std::string_view t = aparar_unicode(*valor);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The error of a DELETE that another table's row still refers to.
bool recusa_por_referencia(const Erro& e) {
  // The cause text tells this refusal from other database errors, which entidades_eliminar must
  // throw on instead of deactivating the entity.
  return e.tipo() == Erro::Tipo::Db && e.causa().find("FOREIGN KEY") != std::string::npos;
}

}  // namespace

void exigir_permissao_entidade(const EstadoApp& estado, int64_t id) {
  // The session first: without one, nothing about the entity is told.
  sessao_obrigatoria(estado);
  if (id == kConsumidorFinal)
    throw erro_msg("O cliente \"Consumidor Final\" não pode ser eliminado nem desactivado.");
  auto tipo = estado.pool.obter().texto("SELECT tipo FROM entidades WHERE id = ?", {id});
  if (!tipo) throw Erro::nao_encontrado();
  exigir_permissao(estado, *tipo == "F" ? "fornecedores" : "clientes");
}

Json entidades_guardar(EstadoApp& estado, const EntidadeIn& in) {
  exigir_permissao(estado, permissao_do_tipo(in.tipo));

  Alteracao contactos[std::size(kContactos)];
  // Every contact field is checked before the transaction opens, so one that is too long stops the
  // save before anything is written.
  for (size_t i = 0; i < std::size(kContactos); ++i) contactos[i] = texto_de_contacto(kContactos[i], in);
  const Alteracao nascimento = data_de_nascimento(in.data_nascimento);
  const Alteracao sexo_decidido = sexo(in.sexo);

  const std::string_view nome = aparar_unicode(in.nome);
  if (nome.empty()) throw erro_msg("O nome é obrigatório.");
  if (in.id == kConsumidorFinal) throw erro_msg("O cliente \"Consumidor Final\" não pode ser alterado.");

  std::string nif = normalizar_nif(in.nif).value_or("");
  // An absent number, or one made only of spaces, hyphens and points, becomes the generic one,
  // which skips the duplicate check and passes the format rule.
  if (nif.empty()) nif = kNifGenerico;

  // Checks and writes share one transaction: what they read stays true until
  // the commit, and a refusal at any statement leaves nothing half-saved.
  auto tx = db::iniciar_transacao(estado.pool);
  // Serves twice: empty after the query means the id is unknown, and later it lets an unchanged
  // number through the format rule. For a new entity it stays empty, so that exemption cannot
  // apply.
  std::optional<std::string> nif_guardado;
  if (in.id) {
    nif_guardado = tx.texto("SELECT nif FROM entidades WHERE id = ?", {*in.id});
    if (!nif_guardado) throw Erro::nao_encontrado();
  }

  if (nif != kNifGenerico)
    if (auto outro = tx.texto("SELECT nome FROM entidades WHERE nif = ? AND id <> ? AND ativo = 1",
                              {nif, in.id.value_or(0)}))
      throw erro_msg("O NIF " + nif + " já está registado para \"" + *outro + "\".");

  const std::string tipo = in.tipo.value_or("C");
  // The country decides whether the Angolan format is demanded: with "PT" it is not, while an
  // omitted country counts as "AO" and is checked.
  const std::string codigo_pais = pais(in.pais);
  // A number stored before the format rule existed may be kept as it is.
  if (codigo_pais == "AO" && !nif_valido(nif) && nif_guardado != nif)
    throw erro_msg("NIF inválido (" + nif +
                   "). Em Angola o NIF tem 10 algarismos (empresas) ou é o n.º do BI: 9 algarismos, 2 letras e 3 "
                   "algarismos (ex.: 001234567LA041).");

  // Same two levels as Alteracao: not given keeps the salesperson, zero or a negative id clears
  // it, and a positive id must belong to an active employee.
  std::optional<std::optional<int64_t>> vendedor;
  if (in.vendedor_id) {
    if (*in.vendedor_id <= 0) {
      vendedor.emplace(std::nullopt);
    } else {
      if (!tx.inteiro("SELECT id FROM funcionarios WHERE id = ? AND ativo = 1", {*in.vendedor_id}))
        throw erro_msg("O vendedor habitual não é um funcionário activo.");
      vendedor.emplace(*in.vendedor_id);
    }
  }

  Alteracao retencao;
  if (in.retencao) {
    const std::string_view codigo = aparar_unicode(*in.retencao);
    if (codigo.empty()) {
      retencao = limpar();
    } else {
      auto achado = tx.texto("SELECT codigo FROM retencoes WHERE codigo = ? AND ativo = 1", {codigo});
      if (!achado) throw erro_msg("Retenção na fonte desconhecida: " + std::string(codigo) + ".");
      retencao = definir(*achado);
    }
  }

  const std::optional<bool>& estado_publico = in.estado;
  // Position here is the parameter number in both statements below, so a new column has to take
  // the same place in all three, ahead of the id that the UPDATE appends as ?15. These fourteen
  // are written on every save: an omitted discount or credit limit becomes 0.
  std::vector<db::Parametro> valores = {
      tipo,          std::string(nome),  nif,       in.endereco,      in.localidade,
      in.provincia,  in.telefone,        in.email,  in.limite_credito.value_or(0),
      in.desconto.value_or(0.0),         nivel_de_preco(in.nivel_preco),  codigo_pais,
      estado_publico.value_or(false),    texto_ou_nulo(in.observacoes)};
  int64_t id;
  if (in.id) {
    id = *in.id;
    valores.emplace_back(id);
    tx.executar(
        "UPDATE entidades SET tipo = ?1, nome = ?2, nif = ?3, endereco = ?4, localidade = ?5, provincia = ?6, "
        "telefone = ?7, email = ?8, limite_credito = ?9, desconto = ?10, nivel_preco = ?11, pais = ?12, "
        "estado = ?13, observacoes = ?14 WHERE id = ?15",
        valores);
  } else {
    id = tx.inserir(
        "INSERT INTO entidades (tipo, nome, nif, endereco, localidade, provincia, telefone, email, limite_credito, "
        "desconto, nivel_preco, pais, estado, observacoes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, ?13, ?14)",
        valores);
  }

  // From here on id is known for new and existing rows alike. A field not given is skipped,
  // keeping its stored value or, in a new row, the table's default; a held none writes NULL.
  if (retencao) tx.executar("UPDATE entidades SET retencao = ? WHERE id = ?", {*retencao, id});
  if (vendedor) tx.executar("UPDATE entidades SET vendedor_id = ? WHERE id = ?", {*vendedor, id});
  for (size_t i = 0; i < std::size(kContactos); ++i)
    if (contactos[i])
      tx.executar("UPDATE entidades SET " + std::string(kContactos[i].coluna) + " = ? WHERE id = ?",
                  {*contactos[i], id});
  if (nascimento) tx.executar("UPDATE entidades SET data_nascimento = ? WHERE id = ?", {*nascimento, id});
  if (sexo_decidido) tx.executar("UPDATE entidades SET sexo = ? WHERE id = ?", {*sexo_decidido, id});
  tx.commit();
  return {{"id", id}};
}

Json entidades_eliminar(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao_entidade(estado, in.id);
  // COUNT yields a row even when nothing matches, so the result can be dereferenced. Documents in
  // any state count.
  const int64_t documentos =
      *estado.pool.obter().inteiro("SELECT COUNT(*) FROM documentos WHERE entidade_id = ?", {in.id});
  if (documentos == 0) {
    try {
      auto tx = db::iniciar_transacao(estado.pool);
      // The addresses carry the entity's id too, so they go before the row they refer to.
      tx.executar("DELETE FROM entidade_enderecos WHERE entidade_id = ?", {in.id});
      tx.executar("DELETE FROM entidades WHERE id = ?", {in.id});
      tx.commit();
      return {{"eliminado", true}};
    } catch (const Erro& e) {
      // Still referred to elsewhere (a movement, a contract...): the
      // addresses come back with the rollback and the entity is deactivated.
      if (!recusa_por_referencia(e)) throw;
    }
  }
  // Reached with documents present or after a refused DELETE, whose transaction ended with the try
  // block. The answer can therefore report 0 documents and still say deactivated: another table
  // held the reference.
  estado.pool.obter().executar("UPDATE entidades SET ativo = 0 WHERE id = ?", {in.id});
  return {{"eliminado", false}, {"desactivado", true}, {"documentos", documentos}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_entidades(Tabela& t) {
  t.adicionar("entidades.guardar", com_registo(&servicos::entidades_guardar));
  t.adicionar("entidades.eliminar", com_registo(&servicos::entidades_eliminar));
}

}  // namespace mercalo::rpc
