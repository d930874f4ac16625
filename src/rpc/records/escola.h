// Argument records of the school: years, classes, enrolments and the fee grid.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::escola {

// escola.anoGuardar: without `id` a new school year; months as YYYY-MM or a
// date of the month.
struct AnoIn {
  std::optional<int64_t> id;
  std::string designacao;
  std::string inicio;
  std::string fim;
  std::optional<bool> corrente;
};

// escola.turmas, escola.propinas, escola.devedores: the year (the current one
// when absent) and, for the grid, one class of it.
struct AnoFiltro {
  std::optional<int64_t> ano_lectivo_id;
  std::optional<int64_t> turma_id;
  // escola.propinas: a search in the pupil's name or NIF, and a page of the
  // rows found (from row `desde`, at most `limite`; every row without it).
  std::optional<std::string> q;
  std::optional<int64_t> desde;
  std::optional<int64_t> limite;
};

// escola.turmaGuardar: without `id` a new class.
struct TurmaIn {
  std::optional<int64_t> id;
  int64_t ano_lectivo_id = 0;
  std::string classe;
  std::optional<std::string> turma;
  std::optional<int64_t> propina;
  SimNao ativo;
};

// A pupil created by the enrolment.
struct AlunoNovoIn {
  std::string nome;
  std::optional<std::string> nif;
  std::optional<std::string> telefone;
};

// escola.matricular: an existing client or a new pupil, in a class.
struct MatricularIn {
  std::optional<int64_t> entidade_id;
  std::optional<AlunoNovoIn> aluno;
  int64_t turma_id = 0;
  std::optional<double> desconto;
  std::optional<std::string> primeiro_mes;
};

// escola.mudarTurma: the enrolment and its new class.
struct MudarTurmaIn {
  int64_t id = 0;
  int64_t turma_id = 0;
};

const Registo<AnoIn>& registo(tag<AnoIn>);
const Registo<AnoFiltro>& registo(tag<AnoFiltro>);
const Registo<TurmaIn>& registo(tag<TurmaIn>);
const Registo<AlunoNovoIn>& registo(tag<AlunoNovoIn>);
const Registo<MatricularIn>& registo(tag<MatricularIn>);
const Registo<MudarTurmaIn>& registo(tag<MudarTurmaIn>);

}  // namespace mercalo::rpc::escola
