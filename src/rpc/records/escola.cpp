/*
 * Maps the JSON arguments of the school calls onto their records: years, classes, pupils and
 * enrolments. The tag type selects a `registo` overload, which builds its table once and returns
 * the same object from then on. MatricularIn can carry an AlunoNovoIn, so an enrolment with a new
 * pupil is read through both tables. These tables check single fields; rules that link two fields
 * are not expressed here.
 */
#include "rpc/records/escola.h"

namespace mercalo::rpc::escola {

const Registo<AnoIn>& registo(tag<AnoIn>) {
  // `corrente` is the one `omissao` entry, so an array holds 4 or 5 elements, and a missing `id`
  // still needs its place there. `inicio` and `fim` are taken as text, with no check of the month
  // format at this point.
  static const Registo<AnoIn> r{"AnoIn",
                                {
                                    opcional("id", &AnoIn::id),
                                    obrigatorio("designacao", &AnoIn::designacao),
                                    obrigatorio("inicio", &AnoIn::inicio),
                                    obrigatorio("fim", &AnoIn::fim),
                                    omissao("corrente", &AnoIn::corrente),
                                }};
  return r;
}

const Registo<AnoFiltro>& registo(tag<AnoFiltro>) {
  // Every entry is `omissao`, so an empty object or array is a valid filter that leaves all five
  // members unset. `desde` and `limite` share the range kContagem.
  static const Registo<AnoFiltro> r{"AnoFiltro",
                                    {
                                        omissao("ano_lectivo_id", &AnoFiltro::ano_lectivo_id),
                                        omissao("turma_id", &AnoFiltro::turma_id),
                                        ate(omissao("q", &AnoFiltro::q), kPesquisaMaxima),
                                        entre(omissao("desde", &AnoFiltro::desde), kContagem),
                                        entre(omissao("limite", &AnoFiltro::limite), kContagem),
                                    }};
  return r;
}

const Registo<TurmaIn>& registo(tag<TurmaIn>) {
  // `classe` is the third and last required entry, so an array holds 3 to 6 elements.
  static const Registo<TurmaIn> r{"TurmaIn",
                                  {
                                      opcional("id", &TurmaIn::id),
                                      obrigatorio("ano_lectivo_id", &TurmaIn::ano_lectivo_id),
                                      obrigatorio("classe", &TurmaIn::classe),
                                      omissao("turma", &TurmaIn::turma),
                                      entre(omissao("propina", &TurmaIn::propina), kMontante),
                                      omissao("ativo", &TurmaIn::ativo),
                                  }};
  return r;
}

const Registo<AlunoNovoIn>& registo(tag<AlunoNovoIn>) {
  static const Registo<AlunoNovoIn> r{"AlunoNovoIn",
                                      {
                                          obrigatorio("nome", &AlunoNovoIn::nome),
                                          omissao("nif", &AlunoNovoIn::nif),
                                          omissao("telefone", &AlunoNovoIn::telefone),
                                      }};
  return r;
}

const Registo<MatricularIn>& registo(tag<MatricularIn>) {
  // `entidade_id` and `aluno` may both be absent or both present as far as this table goes:
  // {"turma_id": 4} is read with neither. In an array their two places come before `turma_id`, so
  // it holds 3 to 5 elements.
  static const Registo<MatricularIn> r{"MatricularIn",
                                       {
                                           omissao("entidade_id", &MatricularIn::entidade_id),
                                           omissao("aluno", &MatricularIn::aluno),
                                           obrigatorio("turma_id", &MatricularIn::turma_id),
                                           omissao("desconto", &MatricularIn::desconto),
                                           omissao("primeiro_mes", &MatricularIn::primeiro_mes),
                                       }};
  return r;
}

const Registo<MudarTurmaIn>& registo(tag<MudarTurmaIn>) {
  // Both members are integers, so swapped array elements would still be read. [12, 3] means
  // enrolment 12 and class 3.
  static const Registo<MudarTurmaIn> r{"MudarTurmaIn",
                                       {
                                           obrigatorio("id", &MudarTurmaIn::id),
                                           obrigatorio("turma_id", &MudarTurmaIn::turma_id),
                                       }};
  return r;
}

}  // namespace mercalo::rpc::escola
