/*
 * Writes the audit record of an issued document and later compares it with the document as it
 * stands. texto_do_registo turns a RegistoDocumento into JSON text, and diferencas_do_emitido
 * reads such text back and returns one sentence for each difference it finds. The lines enter as a
 * single digest, built by ResumoLinhas, while payments share one JSON shape from
 * pagamento_do_registo. Member names, formats and order therefore tie the writing side to the
 * reading side: a change in one makes untouched documents look altered.
 */
#include "services/documentos/emissao/registo_emissao.h"

#include "core/cripto.h"
#include "core/dinheiro.h"
#include "core/texto.h"
#include "services/documentos/emissao/textos.h"
#include "services/saft/resumo.h"

namespace mercalo::emissao {

namespace {

// Ends each field of a line's text, so that neighbours cannot run together: "12" then "3" differs
// from "1" then "23".
constexpr char kSeparador = '\x1f';

// "II 65,00 Kz, IRT 10,00 Kz", or "nenhuma".
std::string lista_de_valores(const Json& lista, const char* chave) {
  std::string t;
  for (const Json& x : lista) {
    if (!t.empty()) t += ", ";
    const Json& nome = x.value(chave, Json());
    // A code that is not a string is shown as its JSON text, so the sentence can still be built.
    t += nome.is_string() ? nome.get<std::string>() : nome.dump();
    t += " ";
    t += kz_no_ecra(x.value("valor", int64_t(0)));
  }
  return t.empty() ? "nenhuma" : t;
}

// "NU 200,00 Kz, NU 86,00 Kz (USD 10,00 a 860)", or "nenhum".
std::string texto_dos_pagamentos(const Json& lista) {
  std::string t;
  for (const Json& p : lista) {
    if (!t.empty()) t += ", ";
    const Json& modo = p.value("modo", Json());
    t += (modo.is_string() ? modo.get<std::string>() : modo.dump()) + " " +
         kz_no_ecra(p.value("valor", int64_t(0)));
    // Kwanza payments are recorded without this member, so its presence marks a foreign one.
    if (p.contains("moeda"))
      t += " (" + p.value("moeda", std::string()) + " " + valor_no_ecra(p.value("valor_moeda", int64_t(0))) +
           " a " + decimal_curto(p.value("cambio", 0.0)) + ")";
  }
  return t.empty() ? "nenhum" : t;
}

// Keeps the order of the payments, so the same modes in another order compare as different.
Json modos_dos_pagamentos(const Json& lista) {
  Json modos = Json::array();
  for (const Json& p : lista) modos.push_back(p.value("modo", Json()));
  return modos;
}

// The customer, the currency, the payments and the document referred to,
// against the members the row holds (rows written before these were kept
// hold none of them).
void diferencas_do_cliente_e_pagamentos(const Json& e, const RegistoDocumento& atual, std::vector<std::string>& r) {
  // An absent value becomes JSON null, the same form texto_do_registo writes, so the two compare
  // equal when neither has one.
  auto opcional = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
  const struct {
    const char* chave;
    const char* frase;  // "<o campo> não é o emitido"
    const char* nenhum;
    const char* fora;
    Json valor;
  } textos[] = {
      {"entidade_nif", "O NIF do cliente não é o emitido", "nenhum", " Foi alterado", Json(atual.entidade_nif)},
      {"entidade_nome", "O nome do cliente não é o emitido", "nenhum", " Foi alterado", Json(atual.entidade_nome)},
      {"entidade_endereco", "A morada do cliente não é a emitida", "nenhuma", " Foi alterada",
       opcional(atual.entidade_endereco)},
      {"entidade_localidade", "A localidade do cliente não é a emitida", "nenhuma", " Foi alterada",
       opcional(atual.entidade_localidade)},
      {"moeda", "A moeda não é a emitida", "nenhuma", " Foi alterada", Json(atual.moeda)},
      {"doc_origem", "O documento de origem não é o emitido", "nenhum", " Foi alterado", opcional(atual.doc_origem)},
  };
  // The table gives each member its sentence with the Portuguese gender already right, which is
  // why "nenhum" and "Foi alterado" are columns.
  for (const auto& t : textos) {
    auto it = e.find(t.chave);
    // Skips a member the row does not hold, one of an unexpected type and one that is equal. A
    // null is compared, since it records that the field was empty at issue.
    if (it == e.end() || !(it->is_string() || it->is_null()) || *it == t.valor) continue;
    auto ler = [&](const Json& v) { return v.is_string() ? "«" + v.get<std::string>() + "»" : std::string(t.nenhum); };
    r.push_back(std::string(t.frase) + ": " + ler(*it) + " no registo de auditoria, " + ler(t.valor) + " no documento." +
                t.fora + " fora do Mercalo.");
  }
  // The rate is compared exactly. This works because the JSON text of a double reads back as the
  // same double.
  if (auto it = e.find("cambio"); it != e.end() && it->is_number() && it->get<double>() != atual.cambio)
    r.push_back("O câmbio não é o emitido: " + decimal_curto(it->get<double>()) + " no registo de auditoria, " +
                decimal_curto(atual.cambio) + " no documento. Foi alterado fora do Mercalo.");
  if (auto it = e.find("pagamentos"); it != e.end() && it->is_array() && *it != atual.pagamentos) {
    // Picks the sentence: if the modes agree, the difference lies in amounts or currency details
    // and is reported as the amounts paid.
    const bool modos = modos_dos_pagamentos(*it) != modos_dos_pagamentos(atual.pagamentos);
    r.push_back(std::string(modos ? "Os modos de pagamento" : "Os valores pagos") + " não são os emitidos: " +
                texto_dos_pagamentos(*it) + " no registo de auditoria, " + texto_dos_pagamentos(atual.pagamentos) +
                " no documento. Foram alterados fora do Mercalo.");
  }
}

}  // namespace

// Adds one line to the text that is later hashed. The order of the fields and the way numbers
// become text are part of the digest, as is the order in which lines are added, so the issue and
// the later comparison must feed it alike.
void ResumoLinhas::juntar(int64_t linha, std::optional<int64_t> artigo_id, std::string_view descricao,
                          double quantidade, int64_t preco_unitario, double desconto_pct, double taxa_iva_pct,
                          int64_t valor_liquido, int64_t valor_iva, int64_t total) {
  for (const std::string& parte :
       {std::to_string(linha), artigo_id ? std::to_string(*artigo_id) : std::string(), std::string(descricao),
        decimal_texto(quantidade), std::to_string(preco_unitario), decimal_texto(desconto_pct),
        decimal_texto(taxa_iva_pct), std::to_string(valor_liquido), std::to_string(valor_iva),
        std::to_string(total)}) {
    texto_ += parte;
    // The separator follows even an empty field, so a line without an article keeps its other
    // fields in place.
    texto_ += kSeparador;
  }
  texto_ += '\n';
}

// Hashes what has been added so far and leaves the text as it is, so calling it again gives the
// same result.
std::string ResumoLinhas::hex() const { return para_hex(sha256(texto_)); }

// Without a currency the object has just two members, and the foreign amount and rate passed in
// are ignored. A payment rebuilt from the database must come through here too, or equal payments
// would differ in shape.
Json pagamento_do_registo(std::string_view modo, int64_t valor, const std::optional<std::string>& moeda,
                          int64_t valor_moeda, double cambio) {
  Json p = {{"modo", modo}, {"valor", valor}};
  if (moeda) {
    p["moeda"] = *moeda;
    p["valor_moeda"] = valor_moeda;
    p["cambio"] = cambio;
  }
  return p;
}

// Optional fields are written as null instead of being left out. This lets a reader tell a field
// that was empty at issue from one an older row never kept.
std::string texto_do_registo(const RegistoDocumento& r) {
  Json j = {{"id", r.id},
              {"data_emissao", r.data_emissao},
              {"data_hora", r.data_hora},
              {"total", r.total},
              {"total_liquido", r.total_liquido},
              {"total_iva", r.total_iva},
              {"total_retencao", r.total_retencao},
              {"total_bruto", r.total_bruto},
              {"total_desconto", r.total_desconto},
              {"retencoes", r.retencoes},
              {"liquidacoes", r.liquidacoes},
              {"linhas", r.linhas},
              {"entidade_nif", r.entidade_nif},
              {"entidade_nome", r.entidade_nome},
              {"entidade_endereco", r.entidade_endereco ? Json(*r.entidade_endereco) : Json(nullptr)},
              {"entidade_localidade", r.entidade_localidade ? Json(*r.entidade_localidade) : Json(nullptr)},
              {"moeda", r.moeda},
              {"cambio", r.cambio},
              {"pagamentos", r.pagamentos},
              {"doc_origem", r.doc_origem ? Json(*r.doc_origem) : Json(nullptr)},
              {"caixa_sessao", r.caixa_sessao_id ? Json(*r.caixa_sessao_id) : Json(nullptr)},
              {"creditos", r.creditos},
              {"devolvido_em_caixa", r.devolvido_em_caixa},
              {"pontos_devolvidos", r.pontos_devolvidos},
              {"pontos", r.pontos}};
  // Left out when there is no summary, unlike the fields above, because guarda_resumo_saft takes
  // the member's mere presence as the answer.
  if (r.saft) j["saft"] = *r.saft;
  // Written without indentation, so a name is followed directly by its colon, which is the form
  // guarda_resumo_saft searches for.
  return j.dump();
}

// Goes from the recorded members to the current values, so what the row does not hold is not
// compared. The cash session, credits and points are recorded but take no part in this comparison.
std::vector<std::string> diferencas_do_emitido(const RegistoDocumento& atual, std::string_view depois) {
  std::vector<std::string> r;
  // Parsing is told not to throw. Text that is not a JSON object gives an empty list, so an empty
  // result can also mean that there was nothing to compare.
  const Json e = Json::parse(depois, nullptr, false);
  if (!e.is_object()) return r;
  // These three readers return nothing when the member is absent or of another type, and the
  // checks below then skip it instead of reporting a difference.
  auto inteiro = [&](const char* chave) -> std::optional<int64_t> {
    auto it = e.find(chave);
    if (it == e.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
  };
  auto texto = [&](const char* chave) -> std::optional<std::string> {
    auto it = e.find(chave);
    if (it == e.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto lista = [&](const char* chave) -> std::optional<Json> {
    auto it = e.find(chave);
    if (it == e.end() || !it->is_array()) return std::nullopt;
    return *it;
  };
  const std::string fora = " Foi alterado fora do Mercalo.";

  // The same document under another id means its row was deleted and inserted again, which
  // comparing the contents alone would not show.
  if (auto id = inteiro("id"); id && *id != atual.id)
    r.push_back("O documento foi apagado e gravado de novo fora do Mercalo (no registo de auditoria é o registo n.º " +
                std::to_string(*id) + ", agora é o n.º " + std::to_string(atual.id) + ").");
  if (auto d = texto("data_emissao"); d && *d != atual.data_emissao)
    r.push_back("A data não é a emitida: " + *d + " no registo de auditoria, " + atual.data_emissao +
                " no documento." + fora);
  if (auto d = texto("data_hora"); d && *d != atual.data_hora)
    r.push_back("A hora de emissão não é a emitida: " + *d + " no registo de auditoria, " + atual.data_hora +
                " no documento." + fora);
  const struct {
    const char* chave;
    const char* nome;
    int64_t valor;
  } totais[] = {{"total", "O total", atual.total},
                {"total_liquido", "O total sem IVA", atual.total_liquido},
                {"total_iva", "O IVA", atual.total_iva},
                {"total_retencao", "O total retido", atual.total_retencao},
                {"total_bruto", "O total ilíquido", atual.total_bruto},
                {"total_desconto", "O total dos descontos", atual.total_desconto}};
  // Each total is checked alone, so one alteration may yield several sentences, for instance for
  // the VAT and for the total.
  for (const auto& t : totais)
    if (auto v = inteiro(t.chave); v && *v != t.valor)
      r.push_back(std::string(t.nome) + " não é o emitido: " + kz_no_ecra(*v) + " no registo de auditoria, " +
                  kz_no_ecra(t.valor) + " no documento." + fora);
  if (auto v = lista("retencoes"); v && *v != atual.retencoes)
    r.push_back("As retenções não são as que foram emitidas: " + lista_de_valores(*v, "codigo") +
                " no registo de auditoria, " + lista_de_valores(atual.retencoes, "codigo") +
                " no documento. Foram alteradas fora do Mercalo.");
  // The lists are compared whole, but the sentence shows only their sums. If an amount was moved
  // from one document to another, both sums read the same and the sentence still appears.
  if (auto v = lista("liquidacoes"); v && *v != atual.liquidacoes) {
    auto soma = [](const Json& l) {
      int64_t s = 0;
      for (const Json& x : l) s += x.value("valor", int64_t(0));
      return s;
    };
    r.push_back("Os documentos liquidados ou os valores liquidados não são os que foram emitidos: " +
                kz_no_ecra(soma(*v)) + " liquidados no registo de auditoria, " + kz_no_ecra(soma(atual.liquidacoes)) +
                " no documento. Foram alterados fora do Mercalo.");
  }
  // Only the digest is kept, so the sentence can say that the lines changed but not which line or
  // field.
  if (auto l = texto("linhas"); l && *l != atual.linhas)
    r.push_back(
        "As linhas não são as que foram emitidas (artigo, descrição, quantidade, preço, desconto, IVA ou valores): "
        "foram alteradas fora do Mercalo.");
  diferencas_do_cliente_e_pagamentos(e, atual, r);
  // Runs only if the row holds a summary. A document that had one and now has none gets a single
  // sentence; otherwise the two summaries are compared in detail and their sentences are added to
  // the list.
  if (auto s = texto("saft")) {
    if (!atual.saft)
      r.push_back(
          "Já não sai no ficheiro SAF-T de vendas, onde saía quando foi emitido: o seu tipo ou o utilizador que o "
          "emitiu foi alterado fora do Mercalo.");
    else
      for (auto& p : saft::diferencas_do_resumo(*s, *atual.saft)) r.push_back(std::move(p));
  }
  return r;
}

// Searches the raw text instead of parsing it, so it answers even for text that is not valid JSON.
bool guarda_resumo_saft(std::string_view depois) {
  // A member's name is the only place the text holds "saft" between quotes
  // followed by a colon: a string's own quotes are escaped.
  return depois.find("\"saft\":") != std::string_view::npos;
}

}  // namespace mercalo::emissao
