/*
 * Turns due contract periods into invoices. It first reads the due contracts and their lines into
 * memory, then walks each one period by period, building an ordinary invoice request and issuing
 * it in a transaction of its own. The row in avenca_emissoes marks a period as billed, and the
 * contract's `proxima` is moved in the same transaction, so repeating a run does not bill a period
 * twice. An invoice that is refused ends that contract's walk and is reported beside those issued.
 */
#include "services/avencas/faturacao.h"

#include <algorithm>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/avencas/periodos.h"
#include "services/documentos/emissao/contexto.h"
#include "services/documentos/emitir.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Bounds the work of one call: a monthly contract 20 periods behind gets 12 now and 8 on the next
// call. Periods found already billed use up turns as well.
constexpr int kPeriodosPorChamada = 12;

// The search resumes after the inserted label, so the label is not scanned again and the loop ends
// even if it held the marker. "Avença de {periodo}" becomes "Avença de Março 2026".
std::string com_periodo(std::string texto, std::string_view rotulo) {
  constexpr std::string_view marca = "{periodo}";
  for (size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + rotulo.size()))
    texto.replace(p, marca.size(), rotulo);
  return texto;
}

// A copy of the contract held in memory, so the reading connection can be given back before the
// invoices open their own transactions.
struct AvencaDevida {
  int64_t id = 0;
  int64_t entidade_id = 0;
  std::string descricao, periodicidade, proxima;
  std::optional<std::string> fim, prazo, observacoes;
  std::optional<int64_t> vendedor_id;
  Json linhas;
};

// The invoice request of one period, as a user would send it.
Json pedido_da_avenca(const AvencaDevida& a, const std::string& rotulo) {
  // A missing description or price goes on as null, leaving the choice to the issuing code. The
  // label replaces the marker in descriptions and in the contract's notes; without notes a text is
  // composed, such as "Avença: Contabilidade — Março 2026".
  Json linhas = Json::array();
  for (const Json& l : a.linhas) {
    linhas.push_back({{"artigo_id", l["artigo_id"]},
                      {"descricao", l["descricao"].is_string() ? Json(com_periodo(l["descricao"], rotulo)) : Json()},
                      {"quantidade", l["quantidade"]},
                      {"preco_unitario", l["preco"]},
                      {"desconto_pct", l["desconto"]}});
  }
  return {{"tipo", "FT"},
          {"entidade_id", a.entidade_id},
          {"linhas", std::move(linhas)},
          {"observacoes", a.observacoes ? com_periodo(*a.observacoes, rotulo)
                                        : "Avença: " + a.descricao + " — " + rotulo},
          {"prazo", a.prazo ? Json(*a.prazo) : Json()},
          {"vendedor_id", a.vendedor_id ? Json(*a.vendedor_id) : Json()},
          {"referencia", "Avença " + rotulo}};
}

struct DocumentoEmitido {
  int64_t id = 0;
  std::string numero;
  int64_t total = 0;
};

// One period in one transaction: its row, the invoice and the next date.
// None when the period was billed before.
std::optional<DocumentoEmitido> emitir_periodo(EstadoApp& estado, const AvencaDevida& a, const std::string& periodo,
                                               const std::string& seguinte, const Json& pedido) {
  // The request is decoded like one from outside, so a bad stored value becomes an Erro, which
  // gerar_avencas reports for this contract alone.
  rpc::documentos::EmitirIn in;
  try {
    in = rpc::decodificar<rpc::documentos::EmitirIn>(pedido);
  } catch (const Erro& e) {
    throw erro_msg("Pedido inválido: " + e.causa());
  }
  emissao::Emissao e(in);
  // Preparation runs before the lock and the transaction, which keeps the time both are held
  // short.
  preparar_emissao(estado, e);
  // Declared before the transaction on purpose: locals are destroyed in reverse order, so the
  // transaction ends before the lock is released.
  TravaDocumentos trava(estado);
  auto tx = db::iniciar_transacao(estado.pool);
  // Zero rows inserted means this contract and period already have their row. Claiming the period
  // before issuing means no document is created for one already billed.
  if (tx.executar("INSERT OR IGNORE INTO avenca_emissoes (avenca_id, periodo) VALUES (?, ?)", {a.id, periodo}) == 0)
    return std::nullopt;
  DocumentoEmitido d;
  // Issued in this same transaction, so the period's row, the invoice and the new date are
  // committed together or not at all.
  d.id = emitir_na_transacao(estado, tx, e);
  tx.executar("UPDATE avenca_emissoes SET documento_id = ? WHERE avenca_id = ? AND periodo = ?", {d.id, a.id, periodo});
  tx.executar("UPDATE avencas SET proxima = ? WHERE id = ?", {seguinte, a.id});
  {
    // The inner scope finishes the statement before the commit.
    auto st = tx.consultar("SELECT numero_doc, total FROM documentos WHERE id = ?", {d.id});
    if (st.passo()) {
      d.numero = st.texto(0);
      d.total = st.inteiro(1);
    }
  }
  tx.commit();
  return d;
}

// Contracts come oldest date first. Their lines are loaded in a second pass, once the first
// statement is closed.
std::vector<AvencaDevida> avencas_devidas(EstadoApp& estado, const rpc::avencas::EmitirIn& in, const std::string& ate) {
  auto c = estado.pool.obter();
  std::vector<AvencaDevida> r;
  {
    // The second parameter is true when ids were given and then lifts the exclusion of enrolment
    // contracts, which are thus billed only when asked for by id.
    auto st = c.consultar(
        "SELECT id, entidade_id, descricao, periodicidade, proxima, fim, prazo, observacoes, vendedor_id "
        "FROM avencas WHERE ativo = 1 AND proxima <= ? AND (? OR id NOT IN "
        "(SELECT avenca_id FROM matriculas WHERE avenca_id IS NOT NULL)) ORDER BY proxima, id",
        {ate, !in.ids.empty()});
    while (st.passo()) {
      AvencaDevida a;
      a.id = st.inteiro(0);
      // The ids only narrow the result: a contract that is inactive or not yet due stays out even
      // when named.
      if (!in.ids.empty() && std::find(in.ids.begin(), in.ids.end(), a.id) == in.ids.end()) continue;
      a.entidade_id = st.inteiro(1);
      a.descricao = st.texto(2);
      a.periodicidade = st.texto(3);
      a.proxima = st.texto(4);
      a.fim = st.texto_opt(5);
      a.prazo = st.texto_opt(6);
      a.observacoes = st.texto_opt(7);
      a.vendedor_id = st.inteiro_opt(8);
      r.push_back(std::move(a));
    }
  }
  for (auto& a : r)
    a.linhas = c.linhas("SELECT artigo_id, descricao, quantidade, preco, desconto FROM avenca_linhas "
                        "WHERE avenca_id = ? ORDER BY id",
                        {a.id});
  return r;
}

}  // namespace

Json gerar_avencas(EstadoApp& estado, const rpc::avencas::EmitirIn& in) {
  exigir_permissao(estado, "vendas.fatura");
  std::string ate = hoje_iso();
  // A blank `ate` counts as not given, and today is used.
  if (in.ate && !aparar_unicode(*in.ate).empty()) ate = data_iso(data_obrigatoria(*in.ate));

  Json emitidos = Json::array(), erros = Json::array();
  for (const AvencaDevida& a : avencas_devidas(estado, in, ate)) {
    const std::optional<Data> fim = a.fim ? ler_data_iso(*a.fim) : std::nullopt;
    Data proxima = data_obrigatoria(a.proxima);
    for (int i = 0; i < kPeriodosPorChamada; ++i) {
      const std::string periodo = data_iso(proxima);
      // Both limits are inclusive. With `ate` 2026-03-15 and a monthly contract at 2026-01-01,
      // January, February and March are billed and 2026-04-01 stops the loop.
      if (periodo > ate || (fim && proxima > *fim)) break;
      const std::string rotulo = nome_mes(proxima, a.periodicidade);
      const Data seguinte = somar_meses(proxima, meses_periodicidade(a.periodicidade));
      std::optional<DocumentoEmitido> d;
      try {
        d = emitir_periodo(estado, a, periodo, data_iso(seguinte), pedido_da_avenca(a, rotulo));
      } catch (const Erro& e) {
        // Stopping here keeps the periods in order: a later one is not billed over a refused one.
        // Those issued earlier in the loop are already committed and stay.
        erros.push_back({{"avenca_id", a.id}, {"avenca", a.descricao}, {"periodo", rotulo}, {"erro", e.mensagem()}});
        break;
      }
      // Must come before the `continue`; otherwise an already billed period would be tried again
      // until the turns ran out.
      proxima = seguinte;
      if (!d) continue;
      emitidos.push_back({{"avenca_id", a.id},
                          {"avenca", a.descricao},
                          {"periodo", rotulo},
                          {"documento_id", d->id},
                          {"numero", d->numero},
                          {"total", d->total}});
    }
  }
  return {{"emitidos", std::move(emitidos)}, {"erros", std::move(erros)}};
}

}  // namespace mercalo::servicos
