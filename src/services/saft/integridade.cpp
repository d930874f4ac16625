/*
 * Walks signed document series and reports whatever does not match the signatures, the lines or
 * the audit log. agt_verificar_integridade loads the keys once, builds the list of series, then
 * hands them one by one to verificar_serie as jobs on the blocking pool. Each job streams
 * documents and lines from the database into a VerificacaoSerie, which compares every document
 * with the one before it and collects problems through notar. The per-series results are then
 * merged with checks on the whole database into one verdict, one audit row and one JSON answer.
 * Keys are known by their position in the key vector, so its order must not change during a run.
 */
#include "services/saft/integridade.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "agt/assinatura.h"
#include "agt/cadeia.h"
#include "agt/chaves.h"
#include "auditoria/registo.h"
#include "core/base64.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "services/saft/integridade_registos.h"
#include "services/saft/integridade_anulacoes.h"
#include "services/saft/integridade_envios_fe.h"
#include "services/saft/integridade_campos.h"
#include "services/saft/integridade_protecoes.h"
#include "services/saft/integridade_saldos.h"
#include "state/permissoes.h"

namespace mercalo::saft {

namespace {

// Caps three lists: the problem texts of a series, the documents listed per unaudited key within a
// series, and the same list merged over the series. It bounds memory and the size of the answer,
// not the counting.
constexpr size_t kErrosGuardados = 50;

// "'FR', 'FT', …" for an SQL list.
std::string lista_sql_sempre_assinados() {
  // The codes go between the quotes without escaping, because the result is pasted into the SQL
  // text and not bound. A code added to kTiposSempreAssinados must therefore hold no quote.
  std::string t;
  for (std::string_view c : agt::kTiposSempreAssinados) {
    if (!t.empty()) t += ", ";
    t += "'" + std::string(c) + "'";
  }
  return t;
}

// The index of the key the signature verifies under, if any.
std::optional<size_t> chave_da_assinatura(const std::vector<ChaveDeVerificacao>& chaves, const std::string& texto,
                                          std::string_view hash) {
  // Text that is not base64, or that decodes to nothing, ends here and is reported by the caller
  // just like a signature that no key verifies.
  auto octetos = base64_decodificar(hash);
  if (!octetos || octetos->empty()) return std::nullopt;
  // The first key that verifies wins, so the order of the vector decides which key is named. The
  // index is returned, not the key, because the results by key are grouped by it.
  for (size_t i = 0; i < chaves.size(); ++i)
    if (agt::verificar_sha1(chaves[i].chave, texto, *octetos)) return i;
  return std::nullopt;
}

// The number after "<type> <series>/" when that is all the rest holds.
std::optional<int64_t> numero_da_serie(std::string_view numero_doc, std::string_view prefixo) {
  // A bare prefix holds no number and is refused, since the loop below would otherwise return 0
  // for it.
  if (!numero_doc.starts_with(prefixo) || numero_doc.size() == prefixo.size()) return std::nullopt;
  int64_t n = 0;
  for (char c : numero_doc.substr(prefixo.size())) {
    // The limit is tested before multiplying, so n stays near 10^13 at most and cannot overflow
    // int64_t. With the prefix "FT A/", "FT A/12" goes 1, then 12; "FT A/12x" stops at the x and
    // gives nothing.
    if (c < '0' || c > '9' || n > 1'000'000'000'000) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

void notar(ResultadoSerie& r, const std::string& documento, std::string problema) {
  // The total goes on after the list is full: 60 problems leave 50 texts and a total of 60.
  // Whether a series has problems is decided by the total.
  ++r.total_erros;
  if (r.erros.size() < kErrosGuardados) r.erros.push_back({documento, std::move(problema)});
}

void VerificacaoSerie::notar(const std::string& documento, std::string problema) {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function.
  saft::notar(r_, documento, std::move(problema));
}

void VerificacaoSerie::documento(DocIntegridade d) {
  // Points into anterior_, so it is valid only until anterior_ is assigned again. That is why both
  // assignments in this method come after the last use of the pointer.
  const DocIntegridade* anterior = anterior_ ? &*anterior_ : nullptr;
  // An imported document is neither counted nor checked here, but it becomes the predecessor. If
  // the imported ones end at n.º 40, the first one issued here must be n.º 41 and is signed over
  // the hash stored for n.º 40.
  if (d.importado) {
    anterior_ = std::move(d);
    return;
  }
  ++r_.documentos;
  if (!r_.primeiro) r_.primeiro = d.numero_doc;
  r_.ultimo = d.numero_doc;
  // After n.º 5, a 7 reports "o n.º 6" and a 9 reports "os n.ºs 6 a 8". The problem is noted on
  // the document after the gap, as the missing ones have no row to name.
  if (anterior && d.numero != anterior->numero + 1) {
    const int64_t falta = anterior->numero + 1;
    const std::string lacuna = d.numero == anterior->numero + 2
                                   ? "o n.º " + std::to_string(falta)
                                   : "os n.ºs " + std::to_string(falta) + " a " + std::to_string(d.numero - 1);
    notar(d.numero_doc, "Numeração com salto: falta " + lacuna + " (documentos apagados?).");
  } else if (!anterior && d.numero != 1) {
    notar(d.numero_doc, "A série começa no n.º " + std::to_string(d.numero) + " em vez do n.º 1.");
  }
  // Byte order is date order for the stored ISO dates.
  if (anterior && d.data_emissao < anterior->data_emissao)
    notar(d.numero_doc, "A data de emissão (" + d.data_emissao + ") é anterior à do documento anterior da série, " +
                            anterior->numero_doc + " (" + anterior->data_emissao +
                            "): numa série as datas não recuam. Foi emitido com a data da série recuada fora do "
                            "Mercalo, ou a data foi alterada.");
  // Trimmed for the test of presence and for decoding only; the control characters further down
  // are taken from the stored text as it is.
  const std::string_view hash = aparar(d.hash);
  if (!hash.empty()) {
    // The signed text includes the predecessor's stored hash, which is what makes the series a
    // chain. Changing the hash of one document therefore also makes the signature of the next one
    // fail. The first document of a series has no predecessor and passes an empty text in its
    // place.
    const std::string texto = agt::texto_assinado(d.data_emissao, d.data_hora, d.numero_doc, d.total,
                                                  anterior ? std::string_view(anterior->hash) : std::string_view());
    const std::optional<size_t> chave = chave_da_assinatura(chaves_, texto, hash);
    if (!chave) {
      notar(d.numero_doc,
            "A assinatura não confere: os dados do documento foram alterados, a cadeia foi quebrada ou foi "
            "assinado com uma chave desconhecida.");
    } else if (!chaves_[*chave].auditada) {
      // The signature does verify here, but under a key with no audit row, so the document is
      // still a problem. Its number is also filed under the key's index, from which the answer
      // later lists what that key signed.
      notar(d.numero_doc, "Foi assinado com a chave " + chaves_[*chave].nome +
                              ", que não consta do registo de auditoria: a chave foi posta na base de dados fora do "
                              "Mercalo e o documento pode ter sido forjado.");
      auto& assinados = r_.assinados_sem_registo[*chave];
      if (assinados.size() < kErrosGuardados) assinados.push_back(d.numero_doc);
    }
    if (agt::caracteres_controlo(d.hash) != d.hash_controlo)
      notar(d.numero_doc, "Os 4 caracteres de controlo não correspondem à assinatura.");
  } else {
    notar(d.numero_doc, "Documento sem assinatura.");
  }
  // Amounts are whole cêntimos, so they are compared exactly, with no tolerance. Net 10000 and IVA
  // 1400 need a total of 11400, and each of the three must also equal its own sum over the lines;
  // one cêntimo off in any of them is a problem.
  if (d.comparar_totais && (d.total != d.total_liquido + d.total_iva || d.total != d.soma_total ||
                            d.total_liquido != d.soma_liquido || d.total_iva != d.soma_iva))
    notar(d.numero_doc, "Os totais não correspondem às linhas (documento " + formatar_centimos(d.total) +
                            ", linhas " + formatar_centimos(d.soma_total) + ").");
  // Without an EMITIR row there is nothing to compare with, so that absence is the single problem
  // noted. With one, each difference between the row and the stored document becomes a problem of
  // its own.
  if (!d.emitido)
    notar(d.numero_doc, "Não consta do registo de auditoria como emitido: foi gravado fora do Mercalo.");
  else
    for (auto& p : emissao::diferencas_do_emitido(d.registo, *d.emitido)) notar(d.numero_doc, std::move(p));
  if (d.anulado && !d.anulacao_registada)
    notar(d.numero_doc,
          "Foi anulado fora do Mercalo: falta o motivo ou a anulação no registo de auditoria, e o stock, os saldos e "
          "os pontos podem não ter sido repostos.");
  // Comes last because the checks above still read the old predecessor through the pointer.
  anterior_ = std::move(d);
}

void VerificacaoSerie::fim(const std::string& prefixo,
                           const std::optional<std::pair<int64_t, std::string>>& ultimo) {
  // A series without a row makes no claim about its last document, so there is nothing to compare.
  if (!ultimo) return;
  // No document reached the walk, imported ones included. The row is then consistent only if its
  // last number is not above 0; the prefix serves to name the document it claims, as there is none
  // to take the name from.
  if (!anterior_) {
    if (ultimo->first > 0)
      notar(prefixo + std::to_string(ultimo->first),
            "A série indica o n.º " + std::to_string(ultimo->first) +
                " como último documento, mas não tem nenhum documento.");
    return;
  }
  const DocIntegridade& l = *anterior_;
  // The signature is compared only when the numbers agree, since otherwise it would belong to
  // another document. A last document without a hash is passed over here: documento has already
  // noted it, unless it was imported.
  if (ultimo->first != l.numero)
    notar(l.numero_doc, "A série indica o n.º " + std::to_string(ultimo->first) +
                            " como último documento, mas o último existente é o n.º " + std::to_string(l.numero) + ".");
  else if (!l.hash.empty() && l.hash != ultimo->second)
    notar(l.numero_doc, "A assinatura guardada na série não é a do último documento.");
}

namespace {

// One entry of the work list. `ultimo` is the last number and hash from the series row, and stays
// empty when that row does not exist, which makes fim skip its comparison.
struct Serie {
  std::string tipo, serie;
  std::optional<std::pair<int64_t, std::string>> ultimo;
};

// Adds the series found beyond the walk's list, with their series row when
// they still have one, keeping the list in type and series order.
void juntar_series(db::Executor& c, std::vector<Serie>& series, const std::vector<ChaveSerie>& outras) {
  for (const auto& [tipo, serie] : outras) {
    // Pairs already listed are skipped, including those added earlier in this loop, so no series
    // is walked twice and its documents are not counted twice.
    if (std::any_of(series.begin(), series.end(),
                    [&](const Serie& s) { return s.tipo == tipo && s.serie == serie; }))
      continue;
    Serie s{tipo, serie, std::nullopt};
    auto st = c.consultar("SELECT ultimo_numero, ultimo_hash FROM series WHERE tipo_codigo = ? AND serie = ?",
                          {tipo, serie});
    if (st.passo()) s.ultimo = std::make_pair(st.inteiro(0), st.texto(1));
    series.push_back(std::move(s));
  }
  std::sort(series.begin(), series.end(),
            [](const Serie& a, const Serie& b) { return std::tie(a.tipo, a.serie) < std::tie(b.tipo, b.serie); });
}

// Runs a step of the check on the pool for blocking work; a failure that is
// not an Erro ends the call with its text.
template <class F>
auto em_bloqueante(EstadoApp& estado, F f) -> decltype(f()) {
  try {
    return estado.bloqueante.correr(std::move(f));
  } catch (const Erro&) {
    // An Erro passes through unchanged, with its type; only other exceptions are turned into an
    // Erro from their text.
    throw;
  } catch (const std::exception& e) {
    throw erro_msg(e.what());
  }
}

// One series, read and walked as it streams from the database: its
// documents in number order with their lines (summed and digested on the
// way) and their issue and cancellation rows, then the audit rows of the
// series whose document is gone or no longer cancelled.
ResultadoSerie verificar_serie(const db::Pool& pool, const std::vector<ChaveDeVerificacao>& chaves,
                               const Serie& s) {
  // Collects the findings of the whole function. The steps after the walk add to the same object,
  // so the cap and the total cover them too.
  VerificacaoSerie v(chaves);
  const std::string prefixo = s.tipo + " " + s.serie + "/";
  // Every text of the series sorts from the prefix up to (not including) the
  // prefix with its "/" made "0".
  const std::string acima = s.tipo + " " + s.serie + "0";
  auto c = pool.obter();
  // The columns are read below by position, so a change to the list must be matched there. IFNULL
  // sits inside the EMITIR subquery: a row with no `depois` gives an empty text, while no row at
  // all stays NULL and leaves `emitido` without a value. The ANULAR test needs a reason that is
  // not blank and a detail equal to "number: reason".
  auto docs = c.consultar(
      "SELECT d.id, d.numero, d.numero_doc, d.data_emissao, d.data_hora, d.total, d.hash, d.hash_controlo, "
      "d.importado, d.total_liquido, d.total_iva, t.classe, d.total_retencao, d.estado = 'A', "
      "(SELECT IFNULL(a.depois, '') FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc "
      " ORDER BY a.id LIMIT 1), "
      "EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'ANULAR' AND TRIM(d.motivo_anulacao) <> '' "
      " AND a.detalhe = d.numero_doc || ': ' || d.motivo_anulacao), "
      "(SELECT json_group_array(json_object('codigo', codigo, 'valor', valor)) FROM "
      " (SELECT codigo, valor FROM documento_retencoes WHERE documento_id = d.id ORDER BY id)), "
      "(SELECT json_group_array(json_object('documento_id', documento_id, 'valor', valor)) FROM "
      " (SELECT documento_id, valor FROM recibo_documentos WHERE recibo_id = d.id ORDER BY id)) "
      "FROM documentos d LEFT JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.tipo_codigo = ? AND d.serie = ? ORDER BY d.numero",
      {s.tipo, s.serie});
  // A second cursor over the same series, advanced in step with the first. Both must stay ordered
  // by d.numero, or the merge below would attach lines to the wrong document or skip them.
  auto linhas = c.consultar(
      "SELECT d.numero, l.linha, l.artigo_id, l.descricao, l.quantidade, l.preco_unitario, l.desconto_pct, "
      "l.taxa_iva_pct, l.valor_liquido, l.valor_iva, l.total FROM documentos d "
      "JOIN documento_linhas l ON l.documento_id = d.id WHERE d.tipo_codigo = ? AND d.serie = ? "
      "ORDER BY d.numero, l.linha, l.id",
      {s.tipo, s.serie});
  // True while the cursor stands on a line not yet used. A line belonging to a later document
  // stays there until the walk reaches that document.
  bool ha_linha = linhas.passo();
  CamposDoEmitido campos(c, s.tipo, s.serie);
  while (docs.passo()) {
    DocIntegridade d;
    d.registo.id = docs.inteiro(0);
    d.numero = docs.inteiro(1);
    d.numero_doc = docs.texto(2);
    d.data_emissao = docs.texto(3);
    d.data_hora = docs.texto(4);
    d.total = docs.inteiro(5);
    d.hash = docs.texto(6);
    d.hash_controlo = docs.texto(7);
    d.importado = docs.inteiro(8) == 1;
    d.total_liquido = docs.inteiro(9);
    d.total_iva = docs.inteiro(10);
    const std::string classe = docs.texto(11);
    d.registo.total_retencao = docs.inteiro(12);
    d.anulado = docs.inteiro(13) == 1;
    d.emitido = docs.texto_opt(14);
    d.anulacao_registada = docs.inteiro(15) == 1;
    // Parsing with exceptions off gives a discarded value for bad text instead of throwing, so one
    // damaged row does not stop the walk.
    d.registo.retencoes = Json::parse(docs.texto(16), nullptr, false);
    d.registo.liquidacoes = Json::parse(docs.texto(17), nullptr, false);
    // The comparison with the EMITIR row receives only `registo`, so the values it shares with the
    // document are repeated there.
    d.registo.data_emissao = d.data_emissao;
    d.registo.data_hora = d.data_hora;
    d.registo.total = d.total;
    d.registo.total_liquido = d.total_liquido;
    d.registo.total_iva = d.total_iva;
    // Skipped when the result would not be used: documento returns early for imported documents
    // and compares nothing without an EMITIR row.
    if (d.emitido && !d.importado) campos.preencher(d.numero, *d.emitido, d.registo);

    emissao::ResumoLinhas resumo;
    int64_t n_linhas = 0;
    while (ha_linha && linhas.inteiro(0) < d.numero) ha_linha = linhas.passo();
    // Consumes exactly the lines of this document. With lines for 1, 1 and 3, document 1 takes
    // two, document 2 takes none because the cursor already stands on 3, and document 3 takes the
    // last. Sums and digest come from the same pass, so the lines are never held together in
    // memory.
    for (; ha_linha && linhas.inteiro(0) == d.numero; ha_linha = linhas.passo()) {
      ++n_linhas;
      const int64_t liquido = linhas.inteiro(8), iva = linhas.inteiro(9), total = linhas.inteiro(10);
      d.soma_liquido += liquido;
      d.soma_iva += iva;
      d.soma_total += total;
      resumo.juntar(linhas.inteiro(1), linhas.inteiro_opt(2), linhas.texto(3), linhas.real(4), linhas.inteiro(5),
                    linhas.real(6), linhas.real(7), liquido, iva, total);
    }
    d.registo.linhas = resumo.hex();
    // Without lines the sums are all 0 and would contradict any real total, so the comparison
    // needs at least one. Receipts, payments and advances are left out even when they have lines.
    d.comparar_totais = n_linhas >= 1 && classe != "RECIBO" && classe != "PAGAMENTO" && classe != "ADIANTAMENTO";
    v.documento(std::move(d));
  }
  // Must follow the loop, because it judges the last document the walk kept.
  v.fim(prefixo, s.ultimo);

  // The opposite direction: from the audit rows to documents that no longer exist. The half-open
  // range from `prefixo` to `acima` picks out the rows of this series without a pattern match.
  auto emitidos = c.consultar(
      "SELECT a.detalhe FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe >= ? AND a.detalhe < ? "
      "AND NOT EXISTS (SELECT 1 FROM documentos d WHERE d.numero_doc = a.detalhe) ORDER BY a.id",
      {prefixo, acima});
  while (emitidos.passo()) {
    const std::string numero_doc = emitidos.texto(0);
    const auto numero = numero_da_serie(numero_doc, prefixo);
    // The range can also hold details with more than a number after the prefix; those do not name
    // a document and are passed over.
    if (!numero) continue;
    std::string problema =
        "Consta do registo de auditoria como emitido, mas não existe na base de dados: foi apagado fora do Mercalo.";
    // If the row says n.º 7 and the missing document is n.º 9, the numbering was also moved back,
    // and the message says so. With the row at 9 or more only the deletion is reported.
    if (s.ultimo && s.ultimo->first < *numero)
      problema += " A numeração da série foi recuada para o n.º " + std::to_string(s.ultimo->first) +
                  ": a série não emite mais até o documento ser reposto a partir de uma cópia de segurança.";
    v.notar(numero_doc, std::move(problema));
  }
  // The number is cut from the detail just before its first ": ". In "FT A/3: erro" that mark is
  // at position 7, so the first 6 characters, "FT A/3", are matched with the documents.
  auto anulados = c.consultar(
      "SELECT d.numero_doc FROM auditoria a JOIN documentos d "
      "ON d.numero_doc = substr(a.detalhe, 1, instr(a.detalhe, ': ') - 1) "
      "WHERE a.acao = 'ANULAR' AND a.detalhe >= ? AND a.detalhe < ? AND d.estado <> 'A' AND d.importado = 0 "
      "ORDER BY a.id",
      {prefixo, acima});
  while (anulados.passo())
    v.notar(anulados.texto(0),
            "Consta do registo de auditoria como anulado, mas está válido: a anulação foi desfeita fora do Mercalo.");
  verificar_efeitos_das_anulacoes(c, s.tipo, s.serie, v);
  verificar_envios_fe(c, s.tipo, s.serie, v);
  // The result is a member reached by reference, so without the move it would be copied; the walk
  // object ends here anyway.
  return std::move(v.resultado());
}

}  // namespace

std::vector<ChaveDeVerificacao> chaves_de_verificacao(const db::Pool& pool) {
  // Read first, in a scope of its own, so this connection is not held while the secret is fetched
  // through the same pool.
  const std::set<std::string> auditadas = [&] {
    auto c = pool.obter();
    return agt::chaves_auditadas(c);
  }();
  std::vector<ChaveDeVerificacao> chaves;
  std::set<std::string> vistas;
  auto juntar = [&](const agt::ChaveRsa& k, std::string nome) {
    if (!k) return;
    std::string publica = agt::pem_publica(k);
    // Keys are the same when their public PEM is the same. The stored signing key is added first,
    // so it keeps that name even if agt_chaves also lists it.
    if (!vistas.insert(publica).second) return;
    const bool auditada = auditadas.count(publica) > 0;
    chaves.push_back({k, std::move(nome), auditada});
  };
  try {
    if (auto pem = segredos::ler_segredo(pool, "agt.chave_privada"))
      juntar(agt::ler_pkcs8_pem(*pem).chave, "de assinatura guardada");
  } catch (const Erro& e) {
    if (e.tipo() == Erro::Tipo::Db) throw;  // a failed query fails the check; an unreadable key is passed over
  }
  auto c = pool.obter();
  auto st = c.consultar("SELECT id, origem, chave_publica FROM agt_chaves ORDER BY id DESC");
  while (st.passo())
    juntar(agt::ler_publica_pem(st.texto(2)).chave,
           "n.º " + std::to_string(st.inteiro(0)) + " de agt_chaves (" + st.texto(1) + ")");
  return chaves;
}

namespace {
Json alheios_json(const Protecoes& p) {
  Json r = Json::array();
  for (const auto& o : p.alheios) r.push_back({{"tipo", o.tipo}, {"nome", o.nome}, {"sql", o.sql}});
  return r;
}
}  // namespace

Json agt_verificar_integridade(EstadoApp& estado) {
  // Needs a session and either one of the two permissions. Nothing is read from the documents, and
  // no audit row is written, before this passes.
  const Sessao s = sessao_obrigatoria(estado);
  if (!tem_permissao(s.permissoes, "sistema.certificacao") && !tem_permissao(s.permissoes, "sistema.auditoria"))
    throw Erro::sem_permissao();
  const auto chaves = chaves_de_verificacao(estado.pool);

  std::vector<Serie> series;
  // Filled by the two checks below, under the type and series each problem belongs to.
  ProblemasPorSerie fora_da_serie;  // found beyond the walk of each series
  {
    auto c = estado.pool.obter();
    // Every series of a type that signs or must sign, every series that holds
    // a signed document whatever its type says now (a type whose signing was
    // turned off behind the program's back is still walked), and a series of
    // a type that must sign that says it issued documents but holds none.
    const std::string sempre = lista_sql_sempre_assinados();
    auto st = c.consultar(
        "SELECT p.tipo_codigo, p.serie, s.ultimo_numero, s.ultimo_hash FROM "
        "(SELECT DISTINCT d.tipo_codigo, d.serie FROM documentos d LEFT JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
        "WHERE (t.assinado = 1 OR d.hash <> '' OR d.tipo_codigo IN (" + sempre + ")) AND d.importado = 0 "
        "UNION SELECT v.tipo_codigo, v.serie FROM series v WHERE v.tipo_codigo IN (" + sempre + ") "
        "AND v.ultimo_numero > 0 AND NOT EXISTS (SELECT 1 FROM documentos d WHERE d.tipo_codigo = v.tipo_codigo "
        "AND d.serie = v.serie)) p "
        "LEFT JOIN series s ON s.tipo_codigo = p.tipo_codigo AND s.serie = p.serie ORDER BY p.tipo_codigo, p.serie");
    while (st.passo()) {
      Serie s{st.texto(0), st.texto(1), std::nullopt};
      // The outer join leaves these columns NULL for a series with documents but no row of its
      // own.
      if (!st.nulo(2)) s.ultimo = std::make_pair(st.inteiro(2), st.texto(3));
      series.push_back(std::move(s));
    }
    verificar_importados(c, fora_da_serie);
    verificar_tipos_em_falta(c, fora_da_serie);
    std::vector<ChaveSerie> outras = series_com_emitidos_apagados(c);
    // Series known only from these findings have to enter the list, because their problems are
    // picked up inside the loop over it and would otherwise never reach the answer.
    for (const auto& [chave, problemas] : fora_da_serie) outras.push_back(chave);
    juntar_series(c, series, outras);
  }

  // Counts documents issued here, not imported ones, and series with at least one problem, not the
  // problems themselves.
  int64_t total_docs = 0, com_problemas = 0;
  std::map<size_t, std::vector<std::string>> assinados_sem_registo;
  Json lista = Json::array();
  // One job per series, run in turn, each with its own copy of the keys and of the series entry.
  // The copy keeps the order, so key indices in the results are valid for `chaves` here.
  for (const auto& serie : series) {
    ResultadoSerie r =
        em_bloqueante(estado, [&pool = estado.pool, chaves, serie] { return verificar_serie(pool, chaves, serie); });
    // Added before total_erros is read, so a series whose walk found nothing still counts as
    // having problems.
    if (auto f = fora_da_serie.find({serie.tipo, serie.serie}); f != fora_da_serie.end())
      for (auto& p : f->second) notar(r, p.documento, std::move(p.problema));
    for (auto& [chave, assinados] : r.assinados_sem_registo) {
      auto& todos = assinados_sem_registo[chave];
      for (auto& d : assinados)
        if (todos.size() < kErrosGuardados) todos.push_back(std::move(d));
    }
    total_docs += r.documentos;
    if (r.total_erros > 0) ++com_problemas;
    Json erros = Json::array();
    for (const auto& e : r.erros) erros.push_back({{"documento", e.documento}, {"problema", e.problema}});
    lista.push_back({{"tipo", serie.tipo},
                     {"serie", serie.serie},
                     {"documentos", r.documentos},
                     {"primeiro", r.primeiro ? Json(*r.primeiro) : Json(nullptr)},
                     {"ultimo", r.ultimo ? Json(*r.ultimo) : Json(nullptr)},
                     {"erros", std::move(erros)},
                     {"total_erros", r.total_erros}});
  }
  const Protecoes protecoes = em_bloqueante(estado, [&pool = estado.pool] {
    auto c = pool.obter();
    return verificar_protecoes(c);
  });
  Json chaves_sem_registo = Json::array();
  for (size_t i = 0; i < chaves.size(); ++i) {
    // An unaudited key is reported even if it signed nothing, because its presence alone already
    // makes the verdict fail.
    if (chaves[i].auditada) continue;
    Json documentos = Json::array();
    for (const auto& [indice, assinados] : assinados_sem_registo)
      if (indice == i)
        for (const auto& d : assinados) documentos.push_back(d);
    std::string problema = "A chave " + chaves[i].nome + " não consta do registo de auditoria (nenhuma linha AGT_CHAVE a regista): foi posta na "
                           "base de dados fora do Mercalo.";
    if (documentos.empty()) {
      problema += " Não assinou nenhum documento.";
    } else {
      problema += " Documentos assinados com ela:";
      for (size_t k = 0; k < documentos.size(); ++k)
        problema += (k ? ", " : " ") + documentos[k].get<std::string>();
      problema += ".";
    }
    chaves_sem_registo.push_back({{"chave", chaves[i].nome}, {"documentos", std::move(documentos)},
                                  {"problema", std::move(problema)}});
  }

  // Read before this run writes its own audit row, so that row plays no part in the result.
  const std::optional<std::string> quebra =
      em_bloqueante(estado, [&pool = estado.pool] { return quebra_do_registo_de_auditoria(pool); });

  const Saldos saldos = em_bloqueante(estado, [&pool = estado.pool] {
    auto c = pool.obter();
    return verificar_saldos(c);
  });

  // An empty key list fails the check as well, even with no problem noted: without a key no
  // signature could have been verified. All the other conditions must hold together, so a single
  // balance that does not match is enough to turn the verdict.
  const bool ok = com_problemas == 0 && protecoes.intactas() && chaves_sem_registo.empty() && !chaves.empty() &&
                  !quebra && saldos.total == 0;
  // The two counts are always given when the check fails, even at zero, as in "120 documentos
  // verificados: 2 série(s) com problemas; 0 protecção(ões) em falta." The other findings add a
  // sentence only when they exist.
  std::string resumo =
      ok ? std::to_string(total_docs) + " documentos verificados: cadeia íntegra."
         : std::to_string(total_docs) + " documentos verificados: " + std::to_string(com_problemas) +
               " série(s) com problemas; " + std::to_string(protecoes.em_falta.size()) + " protecção(ões) em falta.";
  if (!protecoes.alteradas.empty())
    resumo += " " + std::to_string(protecoes.alteradas.size()) + " protecção(ões) alterada(s).";
  if (!protecoes.alheios.empty()) {
    resumo += " A base de dados recebeu fora do Mercalo:";
    for (size_t i = 0; i < protecoes.alheios.size(); ++i)
      resumo += (i ? ", " : " ") + db::nome_do_objeto(protecoes.alheios[i]);
    resumo += ".";
  }
  for (const auto& frase : protecoes.migracoes) resumo += " " + frase;
  if (!protecoes.intactas())
    resumo += " Veja no registo de auditoria quando foi; se não foi o técnico, restaure uma cópia de segurança "
              "anterior e proteja o acesso a este computador.";
  if (!chaves_sem_registo.empty())
    resumo += " " + std::to_string(chaves_sem_registo.size()) +
              " chave(s) de assinatura sem registo na auditoria.";
  if (saldos.total > 0)
    resumo += " " + std::to_string(saldos.total) + " saldo(s) que não conferem com os documentos.";
  if (quebra) resumo += " " + *quebra;
  // Written whatever the verdict, with the same summary the caller receives, and tied to the user
  // of the session.
  auto linha = auditoria::linha_do_chamador(estado, "VERIFICAR_INTEGRIDADE", resumo);
  linha.utilizador_id = s.id;
  auditoria::gravar_auditoria(estado.pool, linha);
  // Both `ok` and the summary were worked out above because the lists are moved into the answer
  // here and are empty afterwards.
  return {{"ok", ok},
          {"resumo", resumo},
          {"documentos", total_docs},
          {"series", std::move(lista)},
          {"chaves", chaves.size()},
          {"chaves_sem_registo", std::move(chaves_sem_registo)},
          {"protecao",
           {{"ativa", protecoes.intactas()},
            {"em_falta", protecoes.em_falta},
            {"alteradas", protecoes.alteradas},
            {"alheios", alheios_json(protecoes)},
            {"registadas", protecoes.registadas}}},
          {"saldos", saldos_em_json(saldos)},
          {"auditoria", {{"integra", !quebra}, {"problema", quebra ? Json(*quebra) : Json(nullptr)}}},
          {"data", agora_iso()}};
}

}  // namespace mercalo::saft

namespace mercalo::rpc {

void metodos_integridade(Tabela& t) {
  t.adicionar("agt.verificarIntegridade", sem_parametros(&::mercalo::saft::agt_verificar_integridade));
}

}  // namespace mercalo::rpc
