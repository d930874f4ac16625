/*
 * Turns the findings of an integrity check into sentences for the user, each with a code and
 * advice on what to do. A finding holds only its kind and its finished sentence; code and advice
 * are looked up in one table when the answer is built. Sentences come either from a count with
 * names, through achado_contado, or ready made, through achado_com_frase. The same list then feeds
 * both the JSON answer and the summary text.
 */
#include "services/saft/integridade_achados.h"

#include <algorithm>
#include <iterator>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/unicode.h"

namespace mercalo::saft {

namespace {

// Holds views, not strings, so its texts must be literals or otherwise outlive the table. This is
// also why codigo_do_achado and conselho_do_achado can return views that stay valid.
struct Especie {
  TipoDeAchado tipo;
  std::string_view codigo;
  std::string_view singular, plural;  // the counted noun of achado_contado
  std::string_view conselho;
};

// One row per kind: its name in the answer, its counted noun and its advice.
constexpr Especie kEspecies[] = {
    {TipoDeAchado::ObjetoAlheio, "OBJETO_ALHEIO", "objecto posto na base de dados fora do Mercalo e retirado",
     "objectos postos na base de dados fora do Mercalo e retirados",
     "O Mercalo retira o que não cria antes de qualquer escrita sua: nunca correu numa venda nem num documento, e "
     "não há nada a restaurar. Se não foi o técnico a pô-lo, proteja o acesso a este computador e à pasta da base "
     "de dados."},
    {TipoDeAchado::TabelaAlheia, "TABELA_ALHEIA", "tabela criada na base de dados fora do Mercalo",
     "tabelas criadas na base de dados fora do Mercalo",
     "O Mercalo não lê nem escreve uma tabela que não cria: os documentos e os saldos não dependem dela, e não há "
     "nada a restaurar. Se não foi o técnico a criá-la, proteja o acesso a este computador e à pasta da base de "
     "dados."},
    {TipoDeAchado::ObjetoReposto, "OBJETO_REPOSTO", "objecto do Mercalo apagado ou alterado fora dele e reposto",
     "objectos do Mercalo apagados ou alterados fora dele e repostos",
     "O Mercalo repô-lo tal como o cria. Enquanto faltou, só uma escrita feita fora do Mercalo passaria sem ele, e "
     "os outros achados desta verificação mostram se alguma mexeu nos documentos ou nos saldos; se não há outros, "
     "não há nada a restaurar. Se não foi o técnico, proteja o acesso a este computador e à pasta da base de dados."},
    {TipoDeAchado::PorRepor, "POR_REPOR", "parte da base de dados do Mercalo apagada ou alterada fora dele, por repor",
     "partes da base de dados do Mercalo apagadas ou alteradas fora dele, por repor",
     "O Mercalo não a pode repor sem perder dados: contacte o suporte antes de continuar. Não restaure uma cópia de "
     "segurança por conta própria, que apagaria tudo o que foi registado desde ela; o técnico diz como recuperar."},
    {TipoDeAchado::AuditoriaAlheia, "AUDITORIA_ALHEIA", "", "",
     "Essas linhas ficam à vista, por selar, e nada do que dizem foi feito pelo Mercalo; o resto do registo continua "
     "selado e não há nada a restaurar. Se não foi o técnico, proteja o acesso a este computador e à pasta da base "
     "de dados."},
    {TipoDeAchado::AuditoriaQuebrada, "AUDITORIA_QUEBRADA", "", "",
     "Uma linha já selada foi mudada ou apagada fora do Mercalo, e isso não se corrige no Mercalo. Guarde uma cópia "
     "de segurança desta base de dados tal como está, que é a prova, e contacte o suporte."},
    {TipoDeAchado::Documentos, "DOCUMENTOS", "série com problemas nos documentos assinados",
     "séries com problemas nos documentos assinados",
     "Os documentos listados não conferem com as suas assinaturas ou com o registo de auditoria. Não os corrija nem "
     "os volte a emitir à mão: guarde uma cópia de segurança desta base de dados tal como está e contacte o suporte "
     "com esta lista."},
    {TipoDeAchado::Saldos, "SALDOS", "saldo que não confere com os documentos",
     "saldos que não conferem com os documentos",
     "Os documentos assinados não mudam: o que não confere é o valor guardado ao lado deles (em aberto, crédito, "
     "sessão de caixa ou fecho). Confira cada um antes de receber, devolver ou fechar a caixa por ele, e contacte o "
     "suporte para o acertar."},
    {TipoDeAchado::ChavesSemRegisto, "CHAVES_SEM_REGISTO", "chave de assinatura sem registo na auditoria",
     "chaves de assinatura sem registo na auditoria",
     "Só uma chave registada pelo Mercalo assina documentos válidos: os que esta chave assinou podem ter sido "
     "forjados. Não os entregue como válidos e contacte o suporte."},
    {TipoDeAchado::MigracoesAlteradas, "MIGRACOES_ALTERADAS",
     "alteração ao registo das migrações feita fora do Mercalo",
     "alterações ao registo das migrações feitas fora do Mercalo",
     "O registo das migrações diz ao Mercalo que estrutura tem a base de dados. Não actualize nem restaure o Mercalo "
     "antes de o suporte o conferir com essa estrutura."},
};

// Looks the kind up by value, so the order of the table is free. The result of the search is
// dereferenced directly, which makes a row in kEspecies a precondition: a new TipoDeAchado must
// get its row together with the enumerator.
const Especie& especie(TipoDeAchado tipo) {
  return *std::find_if(std::begin(kEspecies), std::end(kEspecies), [&](const Especie& e) { return e.tipo == tipo; });
}

// "a, b e c", or "a, b, c, d, e e mais 1 996" when there are more than named.
std::string nomes_e_resto(const std::vector<std::string>& nomes, int64_t total) {
  // At most kNomeados names are written out, however many are given.
  const size_t nomeados = std::min(nomes.size(), kNomeados);
  // The larger of the two counts is used, so a total below the length of the list cannot make the
  // rest negative. Three names with a total of 10, all three within the limit, leave 10 - 3 = 7 to
  // mention.
  const int64_t resto = std::max<int64_t>(total, int64_t(nomes.size())) - int64_t(nomeados);
  std::string r;
  // " e " goes before the last name only when nothing remains, since otherwise "e mais" closes the
  // list. Three names with a total of 3 give "a, b e c"; with a total of 10 they give "a, b, c e
  // mais 7".
  for (size_t i = 0; i < nomeados; ++i)
    r += (i == 0 ? "" : i + 1 == nomeados && resto == 0 ? " e " : ", ") + cortado(nomes[i], kNomeMaximo);
  if (resto > 0) r += " e mais " + numero_no_ecra(resto);
  return r;
}

}  // namespace

std::string_view codigo_do_achado(TipoDeAchado tipo) { return especie(tipo).codigo; }

std::string_view conselho_do_achado(TipoDeAchado tipo) { return especie(tipo).conselho; }

// `n` is the real count and may exceed the names passed, which can be just a sample. Without names
// the sentence is the count alone. Each name is shortened by itself, so one long name cannot push
// out the others or the final count.
Achado achado_contado(TipoDeAchado tipo, int64_t n, const std::vector<std::string>& nomes) {
  const Especie& e = especie(tipo);
  std::string frase = contagem_no_ecra(n, e.singular, e.plural);
  if (!nomes.empty()) frase += ": " + nomes_e_resto(nomes, n);
  return {tipo, frase + "."};
}

// The text is shortened as a whole and gets no full stop here, unlike a counted finding, so the
// caller supplies its own punctuation.
Achado achado_com_frase(TipoDeAchado tipo, std::string_view frase) { return {tipo, cortado(frase, kFraseMaxima)}; }

Json achados_em_json(const std::vector<Achado>& achados) {
  // Starts as an array, so no findings gives an empty list and not null. The order of the findings
  // is kept.
  Json r = Json::array();
  for (const Achado& a : achados)
    r.push_back({{"tipo", codigo_do_achado(a.tipo)}, {"frase", a.frase}, {"conselho", conselho_do_achado(a.tipo)}});
  return r;
}

std::string resumo_da_verificacao(int64_t documentos, bool integra, const std::vector<Achado>& achados) {
  std::string r = contagem_no_ecra(documentos, "documento verificado", "documentos verificados");
  // `integra` decides alone: when it is true the findings are not mentioned, even if the list
  // holds some. The caller must therefore pass true only when nothing needs to be told.
  if (integra) return r + ": cadeia íntegra.";
  r += ".";
  // Each sentence is joined with just a space, so it has to bring its own ending. With no findings
  // the text stops after the count.
  for (const Achado& a : achados) r += " " + a.frase;
  return r;
}

}  // namespace mercalo::saft
