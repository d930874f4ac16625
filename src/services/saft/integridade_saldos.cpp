#include "services/saft/integridade_saldos.h"

#include <iterator>
#include <map>

#include "core/dinheiro.h"
#include "services/caixa/figuras_do_fecho.h"
#include "services/saft/integridade_movimentos.h"

namespace mercalo::saft {

namespace {

constexpr size_t kSaldosGuardados = 50;
// Figures that differ say so; what made them differ is not known here.
const std::string kValoresNaoConferem = " Os valores não conferem.";

std::string com_diferenca_kz(int64_t diferenca) { return " (diferença " + kz_no_ecra(diferenca) + ")."; }

// Each document signed or issued here, with what its settling rows say its
// open amount and its credit must be, its payments and the cash session and
// totals its EMITIR row keeps; only the documents where something differs.
// The settling rows without their record (?1 to ?5, by table, as
// MovimentosSemRegisto lists them) are left out. A cancelled document is
// left to integridade_anulacoes for its amounts.
constexpr const char* kSqlSaldosDosDocumentos = R"(
WITH liquidacoes AS (
  SELECT * FROM recibo_documentos WHERE id NOT IN (SELECT value FROM json_each(?1))),
liquidado AS (
  SELECT l.documento_id AS id, SUM(l.valor) AS v FROM liquidacoes l
  JOIN documentos r ON r.id = l.recibo_id WHERE r.estado <> 'A' GROUP BY l.documento_id),
liquidou AS (SELECT recibo_id AS id, SUM(valor) AS v FROM liquidacoes GROUP BY recibo_id),
regularizado AS (
  SELECT x.documento_id AS id, SUM(CASE WHEN g.tipo = 'CREDITO' THEN x.valor ELSE 0 END) AS divida,
  SUM(CASE WHEN g.tipo = 'DEBITO' THEN x.valor ELSE 0 END) AS credito
  FROM cc_regularizacao_docs x JOIN cc_regularizacoes g ON g.id = x.regularizacao_id
  WHERE g.anulado = 0 AND x.rowid NOT IN (SELECT value FROM json_each(?2)) GROUP BY x.documento_id),
usado AS (
  SELECT credito_id AS id, SUM(valor) AS v FROM credito_utilizacoes
  WHERE id NOT IN (SELECT value FROM json_each(?3)) GROUP BY credito_id),
devolvido AS (
  SELECT x.credito_id AS id, SUM(x.valor) AS v FROM credito_devolucoes x
  LEFT JOIN movimentos_tesouraria m ON m.id = x.movimento_id
  WHERE (x.movimento_id IS NULL OR m.anulado IS NOT 1) AND x.id NOT IN (SELECT value FROM json_each(?4))
  GROUP BY x.credito_id),
pontos AS (
  SELECT documento_id AS id, SUM(valor) AS v FROM fidelizacao_movimentos
  WHERE tipo = 'DEVOLUCAO' AND pontos > 0 AND id NOT IN (SELECT value FROM json_each(?5)) GROUP BY documento_id),
pago AS (SELECT documento_id AS id, SUM(valor) AS v FROM documento_pagamentos GROUP BY documento_id),
docs AS (
  SELECT d.id, d.numero_doc, d.estado, d.total, d.total_retencao, d.valor_pendente,
  d.credito_disponivel, d.caixa_sessao_id, COALESCE(p.v, 0) AS pago,
  t.classe = 'ADIANTAMENTO' AS adiantamento, d.hash = '' AS sem_assinatura,
  CASE WHEN t.conta_corrente = 1 THEN d.total - d.total_retencao ELSE 0 END - COALESCE(q.v, 0)
    - COALESCE(g.divida, 0) AS pendente,
  CASE WHEN t.credito = 1 THEN MAX(0, d.total - COALESCE(s.v, 0) - COALESCE(f.v, 0)) ELSE 0 END
    - COALESCE(u.v, 0) - COALESCE(x.v, 0) - COALESCE(g.credito, 0) AS menos_usado,
  (SELECT MIN(a.id) FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc) AS emitir_id
  FROM documentos d LEFT JOIN tipos_documento t ON t.codigo = d.tipo_codigo
  LEFT JOIN liquidado q ON q.id = d.id LEFT JOIN liquidou s ON s.id = d.id
  LEFT JOIN regularizado g ON g.id = d.id LEFT JOIN usado u ON u.id = d.id
  LEFT JOIN devolvido x ON x.id = d.id LEFT JOIN pontos f ON f.id = d.id LEFT JOIN pago p ON p.id = d.id
  WHERE d.importado = 0),
com_registo AS (
  SELECT docs.*, CASE WHEN json_valid(a.depois) THEN a.depois END AS depois FROM docs
  LEFT JOIN auditoria a ON a.id = docs.emitir_id),
emitidos AS (
  SELECT *, json_type(depois, '$.caixa_sessao') IS NOT NULL AS guarda_sessao,
  json_extract(depois, '$.caixa_sessao') AS sessao_emitida,
  CASE WHEN adiantamento THEN json_extract(depois, '$.total') END AS total_emitido,
  CASE WHEN adiantamento AND json_type(depois, '$.pagamentos') = 'array' THEN
    (SELECT COALESCE(SUM(json_extract(e.value, '$.valor')), 0) FROM json_each(depois, '$.pagamentos') e) END
    AS pago_emitido
  FROM com_registo)
SELECT numero_doc, estado <> 'A', valor_pendente, pendente, credito_disponivel,
  CASE WHEN adiantamento THEN COALESCE(total_emitido, total) ELSE 0 END + menos_usado,
  guarda_sessao, sessao_emitida, caixa_sessao_id, adiantamento AND sem_assinatura, total, total_emitido, pago, pago_emitido,
  total_retencao
FROM emitidos
WHERE (estado <> 'A' AND (valor_pendente <> pendente OR credito_disponivel <>
    CASE WHEN adiantamento THEN COALESCE(total_emitido, total) ELSE 0 END + menos_usado))
  OR (guarda_sessao AND sessao_emitida IS NOT caixa_sessao_id)
  OR (adiantamento AND sem_assinatura AND (total IS NOT COALESCE(total_emitido, total) OR pago IS NOT COALESCE(pago_emitido, pago)
    OR pago <> total - total_retencao))
ORDER BY id)";

std::string sessao_nomeada(std::optional<int64_t> sessao) {
  return sessao ? "a sessão n.º " + std::to_string(*sessao) : "nenhuma sessão";
}

void verificar_saldos_dos_documentos(db::Executor& c, const MovimentosSemRegisto& fora, Saldos& r) {
  auto st = c.consultar(kSqlSaldosDosDocumentos, {fora.liquidacoes.dump(), fora.regularizacoes.dump(),
                                                  fora.utilizacoes.dump(), fora.devolucoes.dump(), fora.pontos.dump()});
  while (st.passo()) {
    const std::string doc = st.texto(0);
    const bool valido = st.inteiro(1) == 1;
    auto notar_doc = [&](std::string problema, int64_t diferenca) {
      r.juntar({doc, std::nullopt, std::move(problema), diferenca});
    };
    if (const int64_t atual = st.inteiro(2), deve = st.inteiro(3); valido && atual != deve)
      notar_doc("O valor em aberto é " + kz_no_ecra(atual) +
                    ", mas o total do documento, menos os recibos, notas de crédito e regularizações em vigor que o "
                    "liquidam, deixa " + kz_no_ecra(deve) + com_diferenca_kz(atual - deve) + kValoresNaoConferem,
                atual - deve);
    if (const int64_t atual = st.inteiro(4), deve = st.inteiro(5); valido && atual != deve)
      notar_doc("O crédito disponível é " + kz_no_ecra(atual) +
                    ", mas o crédito que o documento deu, menos o que foi usado, devolvido ou regularizado, deixa " +
                    kz_no_ecra(deve) + com_diferenca_kz(atual - deve) + kValoresNaoConferem,
                atual - deve);
    const std::optional<int64_t> emitida = st.inteiro_opt(7), atual_sessao = st.inteiro_opt(8);
    if (st.inteiro(6) == 1 && emitida != atual_sessao) {
      const int64_t total = st.inteiro(10);
      notar_doc("Não está na sessão de caixa em que foi emitido: " + sessao_nomeada(emitida) +
                    " no registo de auditoria, " + sessao_nomeada(atual_sessao) + " no documento; o fecho de caixa " +
                    (emitida ? "da sessão n.º " + std::to_string(*emitida) + " deixa de contar os seus "
                             : "da sessão n.º " + std::to_string(*atual_sessao) + " passa a contar os seus ") +
                    kz_no_ecra(total) + "." + kValoresNaoConferem,
                emitida ? -total : total);
    }
    if (st.inteiro(9) != 1) continue;
    const int64_t total = st.inteiro(10), pago = st.inteiro(12), retencao = st.inteiro(14);
    if (const auto emitido = st.inteiro_opt(11); emitido && *emitido != total)
      notar_doc("O total não é o emitido: " + kz_no_ecra(*emitido) + " no registo de auditoria, " + kz_no_ecra(total) +
                    " no documento" + com_diferenca_kz(total - *emitido) + kValoresNaoConferem,
                total - *emitido);
    if (const auto emitido = st.inteiro_opt(13); emitido && *emitido != pago)
      notar_doc("Os pagamentos não são os emitidos: " + kz_no_ecra(*emitido) + " no registo de auditoria, " +
                    kz_no_ecra(pago) + " no documento" + com_diferenca_kz(pago - *emitido) + kValoresNaoConferem,
                pago - *emitido);
    // The payments are stored net of the change: they pay the total exactly.
    if (pago != total - retencao)
      notar_doc("Os pagamentos (" + kz_no_ecra(pago) + ") não correspondem ao total de " +
                    kz_no_ecra(total - retencao) + com_diferenca_kz(pago - (total - retencao)) + kValoresNaoConferem,
                pago - (total - retencao));
  }
}

struct FiguraRegistada {
  const char* chave;
  const char* diferente;  // the sentence's start when it differs
};

// The figures the close records beside the counted cash, in the order of
// sql_figuras_das_sessoes after the session's id.
constexpr FiguraRegistada kFigurasRegistadas[] = {
    {"documentos", "o número de documentos da sessão não é o do fecho: "},
    {"total_documentos", "o total dos documentos da sessão não é o do fecho: "},
    {"entradas", "as entradas de caixa da sessão não são as do fecho: "},
    {"saidas", "as saídas de caixa da sessão não são as do fecho: "}};

// A figure of the close row; `sem_ela` when the row does not hold it as an
// integer.
int64_t figura_do_fecho(const Json& fecho, const char* chave, int64_t sem_ela) {
  auto it = fecho.find(chave);
  return it != fecho.end() && it->is_number_integer() ? it->get<int64_t>() : sem_ela;
}

void verificar_fechos_das_sessoes(db::Executor& c, Saldos& r) {
  // The close rows: with their figures by session, and the earlier release's
  // by the start of their sentence, "Z n.º <z> (sessão <id>): ".
  std::map<int64_t, Json> com_figuras;
  std::map<std::string, std::string> antigas;
  {
    auto st = c.consultar("SELECT detalhe, depois FROM auditoria WHERE acao = 'FECHO_CAIXA' ORDER BY id");
    while (st.passo()) {
      const Json depois = st.nulo(1) ? Json() : Json::parse(st.texto(1), nullptr, false);
      if (depois.is_object() && depois.value("sessao", Json()).is_number_integer()) {
        com_figuras[depois["sessao"].get<int64_t>()] = depois;
      } else {
        const std::string detalhe = st.texto(0);
        if (const size_t fim = detalhe.find("): "); fim != std::string::npos)
          antigas[detalhe.substr(0, fim + 3)] = detalhe;
      }
    }
  }
  auto st = c.consultar(
      "SELECT s.id, s.numero_z, COALESCE(s.valor_contado, 0), f.documentos, f.total_documentos, f.entradas, "
      "f.saidas FROM caixa_sessoes s LEFT JOIN (" + servicos::sql_figuras_das_sessoes(false) +
      ") f ON f.sessao = s.id WHERE s.estado = 'FECHADA' AND s.id_origem IS NULL AND s.numero_z IS NOT NULL "
      "ORDER BY s.id");
  while (st.passo()) {
    const int64_t id = st.inteiro(0), numero_z = st.inteiro(1), contado = st.inteiro(2);
    const std::string z = "Z n.º " + std::to_string(numero_z) + " (sessão " + std::to_string(id) + "): ";
    auto notar_sessao = [&](std::string problema, int64_t diferenca) {
      r.juntar({"", id, z + std::move(problema), diferenca});
    };
    auto f = com_figuras.find(id);
    if (f == com_figuras.end()) {
      auto a = antigas.find(z);
      if (a == antigas.end())
        notar_sessao("a sessão está fechada, mas nenhuma linha FECHO_CAIXA do registo de auditoria regista o fecho: "
                     "foi fechada fora do Mercalo.",
                     0);
      else if (!a->second.starts_with(z + "contado " + formatar_centimos(contado) + ","))
        notar_sessao("o numerário contado não é o do fecho: o registo de auditoria diz «" + a->second +
                         "», a sessão tem " + kz_no_ecra(contado) + "." + kValoresNaoConferem,
                     0);
      continue;
    }
    const Json& fecho = f->second;
    if (const int64_t registado = figura_do_fecho(fecho, "numero_z", numero_z); registado != numero_z)
      notar_sessao("o número do Z não é o do fecho: " + std::to_string(registado) + " no registo de auditoria." +
                       kValoresNaoConferem,
                   0);
    if (const int64_t registado = figura_do_fecho(fecho, "contado", contado); registado != contado)
      notar_sessao("o numerário contado não é o do fecho: " + kz_no_ecra(registado) + " no registo de auditoria, " +
                       kz_no_ecra(contado) + " na sessão" + com_diferenca_kz(contado - registado) +
                       kValoresNaoConferem,
                   contado - registado);
    for (size_t i = 0; i < std::size(kFigurasRegistadas); ++i) {
      const int64_t agora = st.nulo(3 + int(i)) ? 0 : st.inteiro(3 + int(i));
      const int64_t registado = figura_do_fecho(fecho, kFigurasRegistadas[i].chave, agora);
      if (registado == agora) continue;
      const bool contagem = i == 0;
      auto figura = [&](int64_t v) { return contagem ? std::to_string(v) : kz_no_ecra(v); };
      notar_sessao(std::string(kFigurasRegistadas[i].diferente) + figura(registado) + " no registo de auditoria, " +
                       figura(agora) + " agora" + (contagem ? "." : com_diferenca_kz(agora - registado)) +
                       kValoresNaoConferem,
                   contagem ? 0 : agora - registado);
    }
  }
}

}  // namespace

void Saldos::juntar(ProblemaDeSaldo p) {
  ++total;
  if (problemas.size() < kSaldosGuardados) problemas.push_back(std::move(p));
}

Saldos verificar_saldos(db::Executor& c) {
  Saldos r;
  const MovimentosSemRegisto fora = verificar_movimentos(c, r);
  verificar_saldos_dos_documentos(c, fora, r);
  verificar_fechos_das_sessoes(c, r);
  return r;
}

Json saldos_em_json(const Saldos& s) {
  Json lista = Json::array();
  for (const auto& p : s.problemas) {
    Json j = {{"problema", p.problema}, {"diferenca", p.diferenca}};
    if (p.sessao)
      j["sessao"] = *p.sessao;
    else if (p.documento.empty() && !p.cliente.empty())
      j["cliente"] = p.cliente;
    else
      j["documento"] = p.documento;
    lista.push_back(std::move(j));
  }
  return lista;
}

}  // namespace mercalo::saft
