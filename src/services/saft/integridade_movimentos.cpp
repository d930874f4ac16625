#include "services/saft/integridade_movimentos.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "services/catalogo/fidelizacao_pontos.h"

namespace mercalo::saft {

namespace {


std::string sem_registo(const std::string& movimento) {
  return movimento + " não tem registo do Mercalo: foi gravada fora dele e não conta no saldo.";
}

// A settling row that does not count: left out of the sums (its id in
// `fora`) and reported on the document whose balance it moved.
void deixar_fora(Saldos& r, Json& fora, int64_t id, const std::string& documento, std::string problema,
                 int64_t valor) {
  fora.push_back(id);
  r.juntar({documento, std::nullopt, std::move(problema), valor});
}

// The entries a record holds, each answering for one row: a row takes an
// entry equal to it, so two rows never answer to one entry.
template <class Chave>
class Entradas {
 public:
  void juntar(const Chave& k) { ++restam_[k]; }
  bool tirar(const Chave& k) {
    auto it = restam_.find(k);
    if (it == restam_.end() || it->second == 0) return false;
    --it->second;
    return true;
  }

 private:
  std::map<Chave, int64_t> restam_;
};

using DocValor = std::pair<int64_t, int64_t>;  // (document id, amount)
using EntradasDocValor = Entradas<DocValor>;

std::optional<int64_t> inteiro_de(const Json& objeto, const char* chave) {
  if (!objeto.is_object()) return std::nullopt;
  auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// The list under `chave` of `objeto` as (its member `id`, "valor")
// entries; none when `objeto` does not keep the list.
std::optional<EntradasDocValor> entradas_da_lista(const Json& objeto, const char* chave, const char* id) {
  if (!objeto.is_object()) return std::nullopt;
  auto l = objeto.find(chave);
  if (l == objeto.end() || !l->is_array()) return std::nullopt;
  EntradasDocValor r;
  for (const Json& x : *l)
    if (auto i = inteiro_de(x, id), v = inteiro_de(x, "valor"); i && v) r.juntar({*i, *v});
  return r;
}

// The join that gives the document aliased `d` its sealed EMITIR row `a`
// (no row when the first EMITIR row of its number is missing or unsealed).
std::string emitir_selado(std::string_view d) {
  return " LEFT JOIN auditoria a ON a.id = (SELECT MIN(e.id) FROM auditoria e WHERE e.acao = 'EMITIR' AND "
         "e.detalhe = " + std::string(d) + ".numero_doc) AND a.selo IS NOT NULL ";
}

// A document's sealed EMITIR row, from the columns `existe` (1 when there
// is one) and `existe` + 1 (its "depois").
class RegistoDaEmissao {
 public:
  RegistoDaEmissao(const db::Instrucao& st, int existe) : existe_(st.inteiro(existe) == 1) {
    if (existe_ && !st.nulo(existe + 1)) depois_ = Json::parse(st.texto(existe + 1), nullptr, false);
  }
  bool existe() const { return existe_; }
  const Json& depois() const { return depois_; }

  // The list under `chave` as (its member `id`, "valor") entries; none when
  // the row does not keep the list.
  std::optional<EntradasDocValor> lista(const char* chave, const char* id) const {
    return entradas_da_lista(depois_, chave, id);
  }
  // The amount under `chave` as the entry (`documento`, amount); none when
  // the row does not keep it.
  std::optional<EntradasDocValor> valor(const char* chave, int64_t documento) const {
    const auto v = inteiro_de(depois_, chave);
    if (!v) return std::nullopt;
    EntradasDocValor r;
    r.juntar({documento, *v});
    return r;
  }
  // What the payments of mode `modo` add up to; none without a list of
  // payments.
  std::optional<int64_t> pago_em(std::string_view modo) const {
    if (!depois_.is_object()) return std::nullopt;
    auto l = depois_.find("pagamentos");
    if (l == depois_.end() || !l->is_array()) return std::nullopt;
    int64_t soma = 0;
    for (const Json& p : *l)
      if (p.is_object() && p.value("modo", Json()) == modo)
        soma = soma_saturada(soma, inteiro_de(p, "valor").value_or(0));
    return soma;
  }

 private:
  bool existe_ = false;
  Json depois_;
};

// Walks settling rows in order of the document whose EMITIR row records them
// (column `doc`, its sealed row at `existe`): `ler` takes that record's
// entries once per document, given the record and the document's id (none
// when the record does not keep them: its rows count as they stand); a row
// counts when its record exists and, if it keeps entries, the row takes the
// entry `chave` gives for it. `contar` gets each row and whether it counts.
template <class Ler, class Chave, class Contar>
void pelo_registo_da_emissao(db::Instrucao& st, int doc, int existe, Ler ler, Chave chave, Contar contar) {
  std::optional<int64_t> atual;
  bool registado = false;
  std::optional<EntradasDocValor> restam;
  while (st.passo()) {
    if (atual != st.inteiro(doc)) {
      atual = st.inteiro(doc);
      const RegistoDaEmissao registo(st, existe);
      registado = registo.existe();
      restam = ler(registo, *atual);
    }
    contar(st, registado && (!restam || restam->tirar(chave(st))));
  }
}

// A receipt's or credit note's settlements, by its EMITIR row. An imported
// receipt's are the import's (integridade_registos checks them).
void liquidacoes(db::Executor& c, Saldos& r, Json& fora) {
  auto st = c.consultar(
      "SELECT l.id, l.recibo_id, l.documento_id, l.valor, r.numero_doc, d.numero_doc, a.id IS NOT NULL, a.depois "
      "FROM recibo_documentos l JOIN documentos r ON r.id = l.recibo_id JOIN documentos d ON d.id = l.documento_id" +
      emitir_selado("r") + "WHERE r.importado = 0 ORDER BY l.recibo_id, l.id");
  pelo_registo_da_emissao(
      st, 1, 6, [](const RegistoDaEmissao& e, int64_t) { return e.lista("liquidacoes", "documento_id"); },
      [](const db::Instrucao& l) { return DocValor{l.inteiro(2), l.inteiro(3)}; },
      [&](const db::Instrucao& l, bool conta) {
        if (conta) return;
        const int64_t valor = l.inteiro(3);
        deixar_fora(r, fora, l.inteiro(0), l.texto(5),
                    sem_registo("A liquidação de " + kz_no_ecra(valor) + " do " + l.texto(5) + " pelo " + l.texto(4)), valor);
      });
}

// Credit uses, by the using document's EMITIR row; gives what the counted
// uses of each document add up to.
std::map<int64_t, int64_t> utilizacoes(db::Executor& c, Saldos& r, Json& fora) {
  std::map<int64_t, int64_t> contadas;
  auto st = c.consultar(
      "SELECT u.id, u.documento_id, u.credito_id, u.valor, k.numero_doc, d.numero_doc, a.id IS NOT NULL, a.depois "
      "FROM credito_utilizacoes u JOIN documentos k ON k.id = u.credito_id JOIN documentos d ON d.id = u.documento_id" +
      emitir_selado("d") + "ORDER BY u.documento_id, u.id");
  pelo_registo_da_emissao(
      st, 1, 6, [](const RegistoDaEmissao& e, int64_t) { return e.lista("creditos", "credito_id"); },
      [](const db::Instrucao& u) { return DocValor{u.inteiro(2), u.inteiro(3)}; },
      [&](const db::Instrucao& u, bool conta) {
        const int64_t valor = u.inteiro(3);
        if (conta) {
          contadas[u.inteiro(1)] += valor;
          return;
        }
        deixar_fora(r, fora, u.inteiro(0), u.texto(4),
                    sem_registo("A utilização de " + kz_no_ecra(valor) + " do crédito do " + u.texto(4) + " pelo " +
                                u.texto(5)),
                    valor);
      });
  return contadas;
}

// The credit an issue paid with (mode CS) by its EMITIR row against what its
// counted credit uses add up to. A cancelled document gave its uses back
// (integridade_anulacoes checks that).
void pagamentos_com_credito(db::Executor& c, Saldos& r, const std::map<int64_t, int64_t>& contadas) {
  auto st = c.consultar(
      "SELECT d.id, d.numero_doc, a.id IS NOT NULL, a.depois FROM documentos d" + emitir_selado("d") +
      "WHERE d.estado <> 'A' AND d.importado = 0 AND a.id IS NOT NULL AND (instr(a.depois, '\"CS\"') > 0 "
      "OR EXISTS (SELECT 1 FROM credito_utilizacoes u WHERE u.documento_id = d.id)) ORDER BY d.id");
  while (st.passo()) {
    const std::optional<int64_t> pago = RegistoDaEmissao(st, 2).pago_em("CS");
    if (!pago) continue;
    const auto u = contadas.find(st.inteiro(0));
    const int64_t usado = u == contadas.end() ? 0 : u->second;
    if (usado == *pago) continue;
    r.juntar({st.texto(1), std::nullopt,
              "O registo de auditoria da emissão regista " + kz_no_ecra(*pago) +
                  " pagos com o crédito do cliente (CS), mas as utilizações de crédito do documento com registo "
                  "somam " + kz_no_ecra(usado) + " (diferença " + kz_no_ecra(usado - *pago) + "). Foi alterado fora do Mercalo.",
              usado - *pago});
  }
}

// The number a REGULARIZACAO_ANULAR row's "REG <n>: <reason>" names.
std::optional<int64_t> regularizacao_anulada(std::string_view detalhe) {
  constexpr std::string_view prefixo = "REG ";
  if (!detalhe.starts_with(prefixo)) return std::nullopt;
  detalhe.remove_prefix(prefixo.size());
  int64_t n = 0;
  const auto [fim, ec] = std::from_chars(detalhe.data(), detalhe.data() + detalhe.size(), n);
  if (ec != std::errc() || std::string_view(fim, detalhe.data() + detalhe.size()).substr(0, 1) != ":")
    return std::nullopt;
  return n;
}

// The regularisations' sealed rows: each REGULARIZACAO row by the number its
// "depois" keeps or, a row of an earlier release that keeps none, by its
// sentence; the numbers the REGULARIZACAO_ANULAR rows cancelled.
struct RegistosDasRegularizacoes {
  std::map<int64_t, Json> por_numero;
  Entradas<std::string> antigos;
  std::set<int64_t> anuladas;
};

RegistosDasRegularizacoes registos_das_regularizacoes(db::Executor& c) {
  RegistosDasRegularizacoes r;
  auto st = c.consultar(
      "SELECT acao = 'REGULARIZACAO_ANULAR', detalhe, depois FROM auditoria "
      "WHERE acao IN ('REGULARIZACAO', 'REGULARIZACAO_ANULAR') AND selo IS NOT NULL ORDER BY id");
  while (st.passo()) {
    const std::string detalhe = st.texto(1);
    if (st.inteiro(0) == 1) {
      if (auto n = regularizacao_anulada(detalhe)) r.anuladas.insert(*n);
      continue;
    }
    Json depois = st.nulo(2) ? Json() : Json::parse(st.texto(2), nullptr, false);
    if (const auto n = inteiro_de(depois, "id"))
      r.por_numero.emplace(*n, std::move(depois));
    else
      r.antigos.juntar(detalhe);
  }
  return r;
}

// Current-account adjustments in force, by their REGULARIZACAO row, each
// document's part by the row's list; one the program cancelled counts not.
// One without any document's part moves the customer's balance alone: it is
// named by its customer.
void regularizacoes(db::Executor& c, Saldos& r, Json& fora) {
  RegistosDasRegularizacoes registos = registos_das_regularizacoes(c);
  auto st = c.consultar(
      "SELECT g.id, g.tipo, g.valor, g.entidade_id, g.justificacao, x.linha, x.documento_id, x.valor, x.numero_doc, "
      "COALESCE(e.nome, '') FROM cc_regularizacoes g LEFT JOIN (SELECT x.rowid AS linha, x.regularizacao_id, "
      "x.documento_id, x.valor, d.numero_doc FROM cc_regularizacao_docs x JOIN documentos d ON d.id = x.documento_id) "
      "x ON x.regularizacao_id = g.id LEFT JOIN entidades e ON e.id = g.entidade_id "
      "WHERE g.anulado = 0 ORDER BY g.id, x.linha");
  std::optional<int64_t> atual;
  bool registada = false, anulada = false;
  std::optional<EntradasDocValor> restam;
  while (st.passo()) {
    const int64_t numero = st.inteiro(0);
    if (atual != numero) {
      atual = numero;
      anulada = registos.anuladas.count(numero) > 0;
      const std::string tipo = st.texto(1);
      const int64_t total = st.inteiro(2);
      if (auto g = registos.por_numero.find(numero); g != registos.por_numero.end()) {
        registada = g->second.value("tipo", Json()) == tipo && inteiro_de(g->second, "valor") == total;
        restam = entradas_da_lista(g->second, "documentos", "documento_id");
      } else {
        // A row of an earlier release names neither the regularisation nor
        // its documents: it answers for the one its sentence describes, whose
        // parts count as they stand.
        registada = registos.antigos.tirar(tipo + " " + formatar_centimos(total) + " entidade " +
                                           std::to_string(st.inteiro(3)) + ": " + st.texto(4));
        restam.reset();
      }
    }
    const bool sem_documento = st.nulo(5);
    const int64_t valor = sem_documento ? st.inteiro(2) : st.inteiro(7);
    if (registada && !anulada && (sem_documento || !restam || restam->tirar({st.inteiro(6), valor}))) continue;
    const std::string documento = sem_documento ? std::string() : st.texto(8);
    const std::string regularizacao =
        "A regularização n.º " + std::to_string(numero) + " de " + kz_no_ecra(valor) +
        (sem_documento ? " do cliente «" + st.texto(9) + "», sem documento," : " no " + documento);
    if (!sem_documento) fora.push_back(st.inteiro(5));
    r.juntar({documento, std::nullopt,
              anulada ? regularizacao + " foi anulada no Mercalo, mas está em vigor: foi reposta fora dele e não "
                                        "conta no saldo."
                      : sem_registo(regularizacao),
              valor, sem_documento ? st.texto(9) : std::string()});
  }
}

// Refunds of credit: through the treasury by their DEVOLUCAO rows
// ("<document>: <amount>"), from the till by the credit note's EMITIR row.
void devolucoes(db::Executor& c, Saldos& r, Json& fora) {
  auto notar = [&](const db::Instrucao& x, const char* por) {
    const int64_t valor = x.inteiro(3);
    deixar_fora(r, fora, x.inteiro(0), x.texto(2),
                sem_registo("A devolução de " + kz_no_ecra(valor) + " do crédito do " + x.texto(2) + por), valor);
  };
  Entradas<std::string> registadas;
  {
    auto st = c.consultar("SELECT detalhe FROM auditoria WHERE acao = 'DEVOLUCAO' AND selo IS NOT NULL");
    while (st.passo()) registadas.juntar(st.texto(0));
  }
  auto tesouraria = c.consultar(
      "SELECT x.id, x.credito_id, k.numero_doc, x.valor FROM credito_devolucoes x "
      "JOIN documentos k ON k.id = x.credito_id WHERE x.movimento_id IS NOT NULL ORDER BY x.id");
  while (tesouraria.passo())
    if (!registadas.tirar(tesouraria.texto(2) + ": " + formatar_centimos(tesouraria.inteiro(3))))
      notar(tesouraria, " pela tesouraria");
  auto caixa = c.consultar(
      "SELECT x.id, x.credito_id, k.numero_doc, x.valor, a.id IS NOT NULL, a.depois FROM credito_devolucoes x "
      "JOIN documentos k ON k.id = x.credito_id" + emitir_selado("k") + "WHERE x.movimento_id IS NULL "
      "ORDER BY x.credito_id, x.id");
  pelo_registo_da_emissao(
      caixa, 1, 4, [](const RegistoDaEmissao& e, int64_t doc) { return e.valor("devolvido_em_caixa", doc); },
      [](const db::Instrucao& x) { return DocValor{x.inteiro(1), x.inteiro(3)}; },
      [&](const db::Instrucao& x, bool conta) {
        if (!conta) notar(x, " em caixa");
      });
}

// A row of the points' journal as the records list it.
using MovimentoDePontos = std::tuple<int64_t, std::string, int64_t, int64_t>;  // (customer, type, points, value)
using EntradasDePontos = Entradas<MovimentoDePontos>;

// Adds the "pontos" list of a record's "depois" (fidelizacao_pontos.h,
// movimento_registado) to `em`; false when the record does not keep it.
bool juntar_movimentos(const Json& depois, EntradasDePontos& em) {
  if (!depois.is_object()) return false;
  auto l = depois.find("pontos");
  if (l == depois.end() || !l->is_array()) return false;
  for (const Json& x : *l) {
    const auto entidade = inteiro_de(x, "entidade_id"), n = inteiro_de(x, "pontos"), valor = inteiro_de(x, "valor");
    const Json tipo = x.is_object() ? x.value("tipo", Json()) : Json();
    if (entidade && n && valor && tipo.is_string()) em.juntar({*entidade, tipo.get<std::string>(), *n, *valor});
  }
  return true;
}

Json depois_da_coluna(const db::Instrucao& st, int coluna) {
  return st.nulo(coluna) ? Json() : Json::parse(st.texto(coluna), nullptr, false);
}

// The sealed record that answers for a document's points of one kind (its
// EMITIR or its ANULAR row): whether there is one, and the rows it lists
// (none for a record of an earlier release, whose rows count as they stand).
struct RegistoDePontos {
  bool existe = false;
  std::optional<EntradasDePontos> lista;

  RegistoDePontos() = default;
  RegistoDePontos(bool e, const Json& depois) : existe(e) {
    EntradasDePontos l;
    if (existe && juntar_movimentos(depois, l)) lista = std::move(l);
  }
  bool conta(const MovimentoDePontos& m) { return existe && (!lista || lista->tirar(m)); }
};

// The adjustments' sealed PONTOS rows: the rows each keeps and, of an earlier
// release that keeps none, its sentence ("<customer>: +<n> pontos (<reason>)").
struct RegistosDosAjustes {
  EntradasDePontos registados;
  std::vector<std::string> antigos;

  // An adjustment answered by a row of an earlier release: the first whose
  // sentence ends as a release wrote it for these points and reason, taken.
  bool tirar_antigo(int64_t n, const std::string& motivo) {
    const std::string sinal = n > 0 ? "+" : "";
    const std::string fins[] = {": " + sinal + contagem(n, "ponto", "pontos") + " (" + motivo + ")",
                                ": " + sinal + std::to_string(n) + " pontos (" + motivo + ")"};
    for (auto it = antigos.begin(); it != antigos.end(); ++it)
      if (it->ends_with(fins[0]) || it->ends_with(fins[1])) {
        antigos.erase(it);
        return true;
      }
    return false;
  }
};

RegistosDosAjustes registos_dos_ajustes(db::Executor& c) {
  RegistosDosAjustes r;
  auto st = c.consultar("SELECT detalhe, depois FROM auditoria WHERE acao = 'PONTOS' AND selo IS NOT NULL ORDER BY id");
  while (st.passo())
    if (!juntar_movimentos(depois_da_coluna(st, 1), r.registados) && !st.nulo(0)) r.antigos.push_back(st.texto(0));
  return r;
}

// What a journal row did, as its sentence names it, in agreement with its
// points: "ganhos no FR 2025/4", "somado por um ajuste".
std::string movimento_nomeado(const std::string& tipo, int64_t n, const std::string& documento) {
  struct Nome {
    std::string_view tipo, singular, plural, onde;
  };
  static constexpr Nome kNomes[] = {{"GANHO", "ganho", "ganhos", " no "},
                                    {"RESGATE", "gasto", "gastos", " no "},
                                    {"ESTORNO", "retirado", "retirados", " pelo "},
                                    {"DEVOLUCAO", "devolvido", "devolvidos", " pelo "},
                                    {"ANULACAO", "acertado", "acertados", " na anulação do "}};
  const bool um = n == 1 || n == -1;
  auto nome = [&](std::string_view singular, std::string_view plural) { return std::string(um ? singular : plural); };
  if (documento.empty())
    return tipo != "AJUSTE" ? nome("movimentado", "movimentados")
           : n > 0          ? nome("somado", "somados") + " por um ajuste"
                            : nome("retirado", "retirados") + " por um ajuste";
  for (const Nome& x : kNomes)
    if (x.tipo == tipo) return nome(x.singular, x.plural) + std::string(x.onde) + documento;
  return nome("movimentado", "movimentados") + " no " + documento;
}

// Every row of the points' journal, by the sealed record of the call that
// wrote it: an issue's (earned, spent, taken back, given back) by the
// document's EMITIR row, a cancellation's by its ANULAR row, an adjustment by
// a PONTOS row. A record of an earlier release without the list counts the
// rows as they stand (a credit note's points given back by its
// "pontos_devolvidos", as before), an adjustment's answers by its sentence.
// A row without its record is named with its points and their worth at the
// present value of a point.
void movimentos_de_pontos(db::Executor& c, Saldos& r, Json& fora) {
  const int64_t valor_ponto = servicos::ler_config_fidelizacao(c).valor_ponto;
  RegistosDosAjustes ajustes = registos_dos_ajustes(c);
  auto st = c.consultar(
      "SELECT m.id, m.documento_id, m.entidade_id, m.tipo, m.pontos, m.valor, COALESCE(m.descricao, ''), "
      "COALESCE(e.nome, ''), COALESCE(d.numero_doc, ''), a.id IS NOT NULL, a.depois, n.id IS NOT NULL, n.depois "
      "FROM fidelizacao_movimentos m LEFT JOIN entidades e ON e.id = m.entidade_id "
      "LEFT JOIN documentos d ON d.id = m.documento_id" + emitir_selado("d") +
      "LEFT JOIN auditoria n ON m.tipo = 'ANULACAO' AND n.id = (SELECT MIN(x.id) FROM auditoria x "
      "WHERE x.acao = 'ANULAR' AND x.detalhe >= d.numero_doc || ': ' AND x.detalhe < d.numero_doc || ':!') "
      "AND n.selo IS NOT NULL ORDER BY m.documento_id, m.id");
  std::optional<int64_t> atual;
  std::optional<RegistoDePontos> emissao, anulacao;
  std::optional<EntradasDocValor> devolvidos;
  while (st.passo()) {
    const std::optional<int64_t> documento = st.inteiro_opt(1);
    if (documento != atual) {
      atual = documento;
      emissao.reset();
      anulacao.reset();
    }
    const MovimentoDePontos movimento{st.inteiro(2), st.texto(3), st.inteiro(4), st.inteiro(5)};
    const std::string& tipo = std::get<1>(movimento);
    const int64_t n = std::get<2>(movimento), valor = std::get<3>(movimento);
    bool conta = false;
    if (!documento) {
      conta = tipo == "AJUSTE" && (ajustes.registados.tirar(movimento) || ajustes.tirar_antigo(n, st.texto(6)));
    } else if (tipo == "ANULACAO") {
      if (!anulacao) anulacao = RegistoDePontos(st.inteiro(11) == 1, depois_da_coluna(st, 12));
      conta = anulacao->conta(movimento);
    } else if (tipo == "GANHO" || tipo == "RESGATE" || tipo == "ESTORNO" || tipo == "DEVOLUCAO") {
      if (!emissao) {
        const RegistoDaEmissao registo(st, 9);
        emissao = RegistoDePontos(registo.existe(), registo.depois());
        devolvidos = registo.valor("pontos_devolvidos", *documento);
      }
      if (emissao->existe && !emissao->lista && tipo == "DEVOLUCAO" && devolvidos)
        conta = devolvidos->tirar({*documento, valor});
      else
        conta = emissao->conta(movimento);
    }
    if (conta) continue;
    const std::string doc = st.texto(8), cliente = st.texto(7);
    const int64_t quantos = produto_saturado(n, n < 0 ? -1 : 1), valem = produto_saturado(quantos, valor_ponto);
    fora.push_back(st.inteiro(0));
    r.juntar({doc, std::nullopt,
              "O movimento de " + contagem_no_ecra(quantos, "ponto", "pontos") + " (" + kz_no_ecra(valem) +
                  ") do cliente «" + cliente + "», " + movimento_nomeado(tipo, n, doc) +
                  ", não tem registo do Mercalo: foi gravado fora dele e não conta no saldo.",
              n < 0 ? -valem : valem, doc.empty() ? cliente : std::string()});
  }
}

}  // namespace

MovimentosSemRegisto verificar_movimentos(db::Executor& c, Saldos& r) {
  MovimentosSemRegisto m;
  liquidacoes(c, r, m.liquidacoes);
  regularizacoes(c, r, m.regularizacoes);
  pagamentos_com_credito(c, r, utilizacoes(c, r, m.utilizacoes));
  devolucoes(c, r, m.devolucoes);
  movimentos_de_pontos(c, r, m.pontos);
  return m;
}

}  // namespace mercalo::saft
