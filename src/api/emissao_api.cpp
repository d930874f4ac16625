// POST /documentos: a document issued by the till's own issue service on
// behalf of an access key, with the API's limits, customers given by NIF,
// lines given by reference or code, prices with VAT, the rules of documents
// made from another, and replay protection by Idempotency-Key.
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "api/chamada.h"
#include "api/comum.h"
#include "api/despacho.h"
#include "api/escritas.h"
#include "core/dinheiro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/despacho.h"
#include "services/catalogo/gs1.h"
#include "services/catalogo/resolver_codigo.h"
#include "services/documentos/emissao/idempotencia.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

// Amounts are compared as doubles; 1e15 lies below 2^53 (about 9.007e15), so whole cêntimos up to
// the limit are represented exactly.
constexpr double kMaximoValorEmissao = 1e15;
constexpr double kMaximoQuantidadeEmissao = 1e7;
constexpr size_t kMaximoLinhasEmissao = 2000;
constexpr size_t kMaximoElementosEmissao = 500;

// Requests that carry an Idempotency-Key run one at a time, so a repeated
// request waits for the first and then finds its document.
std::mutex& trava_idempotencia_api() {
  // There is one mutex for the whole process, not one per access key, so requests with different
  // Idempotency-Keys also wait for each other. Requests without that header never take it.
  static std::mutex m;
  return m;
}

RespostaApi recusa_emissao(std::string mensagem) { return resposta_erro(422, "validacao", std::move(mensagem)); }

// The pointer refers into objeto and dies when that member is erased. A non-object gives nullptr
// just like a missing member, while a member holding null gives a valid pointer, so callers test
// the two cases apart.
const Json* membro_emissao(const Json& objeto, const char* nome) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(nome);
  return it == objeto.end() ? nullptr : &*it;
}

// An explicit null counts as omitted: {"entidade_id": null} behaves as if the member were not
// there.
bool presente_emissao(const Json& objeto, const char* nome) {
  const Json* v = membro_emissao(objeto, nome);
  return v && !v->is_null();
}

std::string prefixo_linha_emissao(size_t n) { return "Linha " + std::to_string(n) + ": "; }

// An integer that fits a signed 64-bit value.
std::optional<int64_t> inteiro_emissao(const Json* v) {
  // A number written as 5.0 is a float in JSON and is refused here, not truncated.
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Unsigned values above 9223372036854775807 would turn negative in the conversion below, so they
  // are rejected first.
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return v->get<int64_t>();
}

// value × 100 ÷ (100 + rate), to whole cêntimos.
int64_t sem_iva_emissao(double com_iva, double taxa) { return arredondar_centimos(com_iva * 100.0 / (100.0 + taxa)); }

// A service refusal that asks for a supervisor's PIN, reworded for a key.
std::optional<RespostaApi> recusa_de_pin(const Erro& e) {
  // The case is recognised by the wording of the service's message, so rewording it there changes
  // what this function catches. An empty result tells the caller to rethrow the error as it was.
  if (e.tipo() != Erro::Tipo::Msg) return std::nullopt;
  const std::string& original = e.mensagem();
  if (original.find("supervisor (PIN)") == std::string::npos) return std::nullopt;
  // Works on a copy, because the tests further down still search the untouched message. A message
  // ending in "excedido. É necessária a autorização de um supervisor (PIN)." is cut to "excedido."
  // and then loses its full stop, since the reply adds its own.
  std::string texto = original;
  for (std::string_view parte :
       {std::string_view(" É necessária a autorização de um supervisor (PIN)."),
        std::string_view(": é necessária a autorização de um supervisor (PIN).")}) {
    for (size_t i; (i = texto.find(parte)) != std::string::npos;) texto.erase(i, parte.size());
  }
  while (!texto.empty() && texto.back() == '.') texto.pop_back();
  // The first match wins: credit limit, then the user's discount limit, and whatever is left is
  // taken as a price or discount matter.
  std::string precisa;
  if (original.find("Limite de crédito") != std::string::npos)
    precisa = "«Vender acima do limite de crédito do cliente» (vendas.limite_credito)";
  else if (original.find("excede o seu limite") != std::string::npos)
    precisa = "um limite de desconto maior no utilizador da chave";
  else
    precisa = "«Vender com preço diferente do da ficha» (pos.alterar_preco) ou «Vender com desconto» (pos.desconto)";
  return resposta_erro(403, "sem_permissao", texto + ". Pela API não há PIN de supervisor: é preciso " + precisa + ".");
}

// Step 7: the customer given as {nif, nome, …}. Gives a refusal, or sets entidade_id.
std::optional<RespostaApi> resolver_cliente_api(EstadoApp& estado, const ChamadaApi& chamada, Json& corpo) {
  // An explicit entidade_id wins over cliente, which is dropped unread. The member is erased on
  // each path that continues, so the issue service receives only entidade_id.
  if (presente_emissao(corpo, "entidade_id")) {
    corpo.erase("cliente");
    return std::nullopt;
  }
  // Taken out before the erase, which destroys the member in corpo.
  Json cliente = membro_ou_nulo(corpo, "cliente");
  corpo.erase("cliente");
  if (cliente.is_null()) return std::nullopt;
  if (!cliente.is_object()) return recusa_emissao("«cliente» tem de ser um objecto {nif, nome, …}.");
  std::string nif;
  if (auto t = texto_do_membro(cliente, "nif")) nif = std::string(aparar_unicode(*t));
  // A missing or blank nif and 999999999 go straight to entity 1 with no lookup, and the other
  // customer details sent are then not used.
  if (nif.empty() || nif == "999999999") {
    corpo["entidade_id"] = 1;
    return std::nullopt;
  }
  // Only active entities of type C or A count. When several share the NIF the lowest id is taken;
  // an inactive one is not found, so the request goes on to creation.
  auto id = estado.pool.obter().inteiro(
      "SELECT id FROM entidades WHERE nif = ? AND ativo = 1 AND tipo IN ('C', 'A') ORDER BY id LIMIT 1", {nif});
  if (id) {
    corpo["entidade_id"] = *id;
    return std::nullopt;
  }
  // The permission is needed only to create: a key without it can still issue to a customer that
  // already exists.
  if (auto r = exigir_permissao_api(chamada.permissoes, "clientes")) return r;
  const auto nome = texto_do_membro(cliente, "nome");
  if (!nome || aparar_unicode(*nome).empty())
    return recusa_emissao("O cliente com o NIF " + nif + " não existe: indique também cliente.nome para o criar.");
  // Only the members listed below are copied from the request and tipo is fixed, so a client
  // cannot set other fields of the new entity through this route.
  Json novo = {{"nif", nif}, {"tipo", "C"}};
  for (const char* m : {"nome", "endereco", "localidade", "provincia", "pais", "telefone", "email"})
    if (presente_emissao(cliente, m)) novo[m] = cliente[m];
  Json criado = executar_servico_api(estado, chamada, "entidades.guardar", novo);
  corpo["entidade_id"] = inteiro_do_membro(criado, "id").value_or(1);
  return std::nullopt;
}

// Step 8: each line's article and price.
std::optional<RespostaApi> resolver_linhas_api(EstadoApp& estado, Json& corpo) {
  Json* linhas = corpo.contains("linhas") ? &corpo["linhas"] : nullptr;
  // Absent or null lines are legal at this point, as validar_corpo_documento lets them pass, and
  // there is nothing to resolve.
  if (!linhas || !linhas->is_array()) return std::nullopt;
  auto c = estado.pool.obter();
  size_t n = 0;
  // Each line is an object by now: the validation before this step demands a numeric quantidade,
  // which a non-object cannot have.
  for (Json& l : *linhas) {
    ++n;
    // The article is chosen by precedence: artigo_id, then referencia, then codigo_barras. A lower
    // one is not compared with the one used.
    if (!presente_emissao(l, "artigo_id")) {
      std::optional<int64_t> artigo;
      if (auto ref = texto_do_membro(l, "referencia")) {
        const std::string r(aparar_unicode(*ref));
        artigo = c.inteiro("SELECT id FROM artigos WHERE referencia = ? AND ativo = 1 ORDER BY id LIMIT 1", {r});
        if (!artigo) return recusa_emissao(prefixo_linha_emissao(n) + "nenhum artigo activo com a referência «" + r + "».");
      } else if (auto codigo = texto_do_membro(l, "codigo_barras")) {
        auto resolvido = servicos::resolver_codigo(estado.pool, servicos::interpretar_gs1(*codigo));
        if (!resolvido)
          return recusa_emissao(prefixo_linha_emissao(n) + "nenhum artigo activo com o código de barras «" +
                                std::string(aparar_unicode(*codigo)) + "».");
        artigo = resolvido->artigo_id;
        // A code may carry its own quantity, which multiplies the line's: a reading of 1.234 with
        // quantidade 2 gives 2.468. The product is rounded to three decimals to drop
        // floating-point residue.
        const Json q0 = resolvido->leitura ? membro_ou_nulo(*resolvido->leitura, "quantidade") : Json();
        const Json* q = membro_emissao(l, "quantidade");
        if (q0.is_number() && q && q->is_number())
          l["quantidade"] = std::round(q0.get<double>() * q->get<double>() * 1000.0) / 1000.0;
      } else {
        return recusa_emissao("Linha " + std::to_string(n) + " sem artigo: indique artigo_id, referencia ou codigo_barras.");
      }
      l["artigo_id"] = *artigo;
    }
    // Removed from the line in every case, so what goes on to the issue is the net preco_unitario
    // alone.
    Json com_iva = membro_ou_nulo(l, "preco_com_iva");
    l.erase("preco_com_iva");
    if (!com_iva.is_null()) {
      if (presente_emissao(l, "preco_unitario"))
        return recusa_emissao(prefixo_linha_emissao(n) + "indique preco_unitario ou preco_com_iva, não os dois.");
      if (!com_iva.is_number() || com_iva.get<double>() < 0)
        return recusa_emissao(prefixo_linha_emissao(n) + "preco_com_iva tem de ser um valor em cêntimos.");
      // The rate comes from the article's own record, not from the request. An artigo_id sent by
      // the client has not been looked up until here, so an unknown one surfaces as a missing
      // rate.
      auto artigo = inteiro_emissao(membro_emissao(l, "artigo_id"));
      std::optional<double> taxa;
      if (artigo)
        taxa = c.real("SELECT t.percentagem FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE a.id = ?",
                      {*artigo});
      if (!taxa) return recusa_emissao(prefixo_linha_emissao(n) + "artigo não encontrado.");
      // At a rate of 14, 1140 gives 1140 × 100 ÷ 114 = 1000, and 1000 gives 877.19, stored as 877.
      l["preco_unitario"] = sem_iva_emissao(com_iva.get<double>(), *taxa);
    }
    // These have served their purpose once artigo_id is set, and are dropped even when artigo_id
    // came with the request and they were never read.
    l.erase("referencia");
    l.erase("codigo_barras");
  }
  return std::nullopt;
}

// Step 10: a document made from another keeps its prices and discounts
// unless the key may change them.
std::optional<RespostaApi> aplicar_origem_api(EstadoApp& estado, const ChamadaApi& chamada, Json& corpo,
                                             int64_t origem) {
  const bool altera_preco = tem_permissao(chamada.permissoes, "pos.alterar_preco");
  const bool desconto = tem_permissao(chamada.permissoes, "pos.desconto");
  const Json* pct = membro_emissao(corpo, "desconto_global_pct");
  const auto valor = inteiro_emissao(membro_emissao(corpo, "desconto_global_valor"));
  // A global discount applies to the whole document, so without pos.desconto a positive percentage
  // or an amount of at least 1 is refused, whatever the source document had. Zero is accepted. The
  // call always yields the refusal here, since the permission is known to be missing.
  if (!desconto && ((pct && pct->is_number() && pct->get<double>() > 0) || (valor && *valor >= 1)))
    return exigir_permissao_api(chamada.permissoes, "pos.desconto");

  struct LinhaOrigem {
    int64_t preco;
    double desconto;
    std::string descricao;
    // Set once a request line has been paired with this source line, so that repeated lines of one
    // article pair with different source lines.
    bool tomada = false;
  };
  // Source lines grouped by article and kept in document order, which the fallback choices below
  // depend on. Lines without an article are left out and cannot be matched.
  std::map<int64_t, std::vector<LinhaOrigem>> por_artigo;
  {
    auto st = estado.pool.obter().consultar(
        "SELECT artigo_id, preco_unitario, desconto_pct, descricao FROM documento_linhas WHERE documento_id = ? "
        "ORDER BY linha",
        {origem});
    while (st.passo())
      if (!st.nulo(0))
        por_artigo[st.inteiro(0)].push_back({st.inteiro(1), st.real(2), std::string(aparar_unicode(st.texto(3)))});
  }
  Json* linhas = corpo.contains("linhas") ? &corpo["linhas"] : nullptr;
  if (!linhas || !linhas->is_array()) return std::nullopt;
  size_t n = 0;
  for (Json& l : *linhas) {
    ++n;
    if (!l.is_object()) continue;
    const int64_t artigo = inteiro_emissao(membro_emissao(l, "artigo_id")).value_or(0);
    auto it = por_artigo.find(artigo);
    if (it == por_artigo.end()) {
      // An article that is not in the source has no price or discount to be held to, so it needs
      // both permissions; the line then goes on as it was sent.
      if (altera_preco && desconto) continue;
      return recusa_emissao(prefixo_linha_emissao(n) + "o artigo não está no documento de origem.");
    }
    auto& candidatas = it->second;
    LinhaOrigem* escolhida = nullptr;
    // An equal description, trimmed on both sides, is the best sign of which source line is meant
    // when an article appears more than once.
    if (auto d = texto_do_membro(l, "descricao"); d && !aparar_unicode(*d).empty())
      for (auto& o : candidatas)
        if (!o.tomada && o.descricao == aparar_unicode(*d)) {
          escolhida = &o;
          break;
        }
    // Otherwise the first free line is taken, and once all are taken the last is reused. With
    // source prices 1000 and 900 for one article, three request lines without descriptions pair
    // with 1000, 900 and 900.
    if (!escolhida)
      for (auto& o : candidatas)
        if (!o.tomada) {
          escolhida = &o;
          break;
        }
    if (!escolhida) escolhida = &candidatas.back();
    escolhida->tomada = true;

    // Without pos.alterar_preco a given price must equal the source's to the cêntimo, and a
    // non-integer one is refused. A preco_com_iva has already become preco_unitario by now, so it
    // is held to the same rule.
    if (presente_emissao(l, "preco_unitario")) {
      const auto preco = inteiro_emissao(membro_emissao(l, "preco_unitario"));
      if ((!preco || *preco != escolhida->preco) && !altera_preco)
        return resposta_erro(403, "sem_permissao",
                             prefixo_linha_emissao(n) +
                                 "preço diferente do documento de origem. Omita o preço ou dê à chave «Vender com "
                                 "preço diferente do da ficha» (pos.alterar_preco).");
    } else {
      // An omitted price is filled from the source, so the issue does not have to choose one.
      l["preco_unitario"] = escolhida->preco;
    }
    if (presente_emissao(l, "desconto_pct")) {
      const Json& d = l["desconto_pct"];
      // A smaller discount is always allowed. The 1e-9 absorbs floating-point noise: against a
      // source of 10, 10 passes and 10.5 needs pos.desconto.
      if (!(d.is_number() && d.get<double>() <= escolhida->desconto + 1e-9) && !desconto)
        return resposta_erro(403, "sem_permissao",
                             prefixo_linha_emissao(n) +
                                 "desconto maior do que no documento de origem. Dê à chave «Vender com desconto» "
                                 "(pos.desconto).");
    } else {
      l["desconto_pct"] = escolhida->desconto;
    }
  }
  return std::nullopt;
}

}  // namespace

// The map is also the list of types the API can issue: a type missing from it gives an empty
// result, which the caller refuses. Case and outer blanks are ignored, so " ft " finds FT.
std::optional<std::string> permissao_tipo_api(std::string_view tipo) {
  static const std::map<std::string, std::string, std::less<>> permissoes = {
      {"FR", "vendas.fatura_recibo"}, {"FT", "vendas.fatura"},      {"GT", "vendas.fatura"},
      {"PP", "vendas.proforma"},      {"OR", "vendas.proforma"},    {"NE", "vendas.proforma"},
      {"NC", "vendas.nota_credito"},  {"ND", "vendas.nota_debito"}, {"RC", "tesouraria.recibo"},
      {"FC", "compras.fatura"},       {"AF", "compras.fatura"},     {"VFR", "compras.fatura"},
      {"VNC", "compras.fatura"},      {"VND", "compras.fatura"},    {"VNE", "compras.fatura"},
      {"VOR", "compras.fatura"},      {"VGT", "compras.fatura"},    {"ES", "stock.entrada"},
      {"SS", "stock.saida"},          {"CI", "stock.saida"},        {"TS", "stock.transferencia"}};
  auto it = permissoes.find(maiusculas_ascii(aparar(tipo)));
  if (it == permissoes.end()) return std::nullopt;
  return it->second;
}

// Called twice per request: on the body as sent, and again after the customer and lines are
// resolved, because that step can change quantities and fill in prices. It only reads the body,
// and an empty result means valid.
std::optional<RespostaApi> validar_corpo_documento(const Json& corpo) {
  if (const Json* linhas = membro_emissao(corpo, "linhas"); linhas && !linhas->is_null()) {
    if (!linhas->is_array()) return recusa_emissao("«linhas» tem de ser uma lista.");
    if (linhas->size() > kMaximoLinhasEmissao)
      return recusa_emissao("No máximo " + std::to_string(kMaximoLinhasEmissao) + " linhas por documento.");
    size_t n = 0;
    for (const Json& l : *linhas) {
      ++n;
      const Json* q = membro_emissao(l, "quantidade");
      // Quantity is mandatory on each line. The limit applies to its absolute value, so a negative
      // quantity is not refused here.
      if (!q || !q->is_number() || !std::isfinite(q->get<double>()) ||
          std::abs(q->get<double>()) > kMaximoQuantidadeEmissao)
        return recusa_emissao(prefixo_linha_emissao(n) + "quantidade inválida (um número até 10 000 000).");
      const double quantidade = std::abs(q->get<double>());
      for (const char* preco : {"preco_unitario", "preco_com_iva"}) {
        const Json* p = membro_emissao(l, preco);
        if (!p || p->is_null()) continue;
        // The line total is bounded as well as the price: 1e9 cêntimos × 1e7 units is 1e16,
        // refused although each factor is within its own limit.
        if (!valor_no_intervalo(p, kMaximoValorEmissao) || p->get<double>() * quantidade > kMaximoValorEmissao)
          return recusa_emissao(prefixo_linha_emissao(n) + preco + " inválido (cêntimos, não negativo).");
      }
      if (!valor_no_intervalo(membro_emissao(l, "desconto_pct"), 100))
        return recusa_emissao(prefixo_linha_emissao(n) + "desconto_pct tem de estar entre 0 e 100.");
    }
  }
  for (const char* nome : {"pagamentos", "liquidar", "custos", "retencoes"}) {
    const Json* lista = membro_emissao(corpo, nome);
    if (!lista || lista->is_null()) continue;
    if (!lista->is_array()) return recusa_emissao("«" + std::string(nome) + "» tem de ser uma lista.");
    // Once false it stays false, so the elements of an overlong list are not examined.
    bool valido = lista->size() <= kMaximoElementosEmissao;
    for (const Json& e : *lista)
      if (valido && e.is_object())
        valido = valor_no_intervalo(membro_emissao(e, "valor"), kMaximoValorEmissao) &&
                 valor_no_intervalo(membro_emissao(e, "percentagem"), 100);
    if (!valido) return recusa_emissao("Valores inválidos em «" + std::string(nome) + "».");
  }
  if (!valor_no_intervalo(membro_emissao(corpo, "desconto_global_valor"), kMaximoValorEmissao) ||
      !valor_no_intervalo(membro_emissao(corpo, "valor"), kMaximoValorEmissao) ||
      !valor_no_intervalo(membro_emissao(corpo, "desconto_global_pct"), 100))
    return recusa_emissao("Valor ou desconto global inválido.");
  if (!valor_no_intervalo(membro_emissao(corpo, "cambio"), 1e9)) return recusa_emissao("Câmbio inválido.");
  return std::nullopt;
}

// The name is looked up in lower case, so the header map must hold lower-case names. A blank value
// counts as no key and outer blanks are trimmed, so the same key with stray spaces still matches.
std::optional<std::string> chave_idempotencia(const PedidoApi& pedido) {
  auto it = pedido.cabecalhos.find("idempotency-key");
  if (it == pedido.cabecalhos.end()) return std::nullopt;
  std::string valor(aparar_unicode(it->second));
  if (valor.empty()) return std::nullopt;
  return valor;
}

// The order of the steps matters: permission, limits and the replay lookup come before the
// customer is resolved, because resolving may create one, and a replayed request or one refused by
// then must not. Errors not handled here reach the dispatcher, which turns an Erro into a
// response.
RespostaApi emitir_documento_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido) {
  Json corpo;
  if (auto r = ler_corpo_api(pedido.corpo, corpo)) return *r;
  const auto tipo_texto = texto_do_membro(corpo, "tipo");
  const std::string tipo = tipo_texto ? maiusculas_ascii(aparar_unicode(*tipo_texto)) : "";
  if (tipo.empty()) return recusa_emissao("Indique o tipo do documento (ex.: FR, FT, PP; ver GET /api/v1/tabelas).");
  const auto permissao = permissao_tipo_api(tipo);
  if (!permissao) return recusa_emissao("O tipo de documento " + tipo + " não se emite pela API.");
  // The route's row has no permission because it depends on the type, so this is the test that
  // guards the route.
  if (auto r = exigir_permissao_api(chamada.permissoes, *permissao)) return *r;
  if (auto r = validar_corpo_documento(corpo)) return *r;
  // Stored normalised, and the next two members removed, before the digest is taken: requests that
  // differ only in these, or in the case of tipo, have the same digest.
  corpo["tipo"] = tipo;
  corpo.erase("autorizacao_pin");
  corpo.erase("manual");

  const auto idem = chave_idempotencia(pedido);
  if (idem && contar_caracteres(*idem) > emissao::kMaximoIdempotencia)
    return resposta_erro_texto(400, "pedido_invalido", "A Idempotency-Key tem no máximo 100 caracteres.");
  // The body as its client sent it: what is resolved from it below (the
  // customer, the lines' articles and prices) may read differently later.
  const std::optional<std::string> resumo = idem ? std::optional(emissao::resumo_do_pedido(corpo)) : std::nullopt;
  // Declared outside the block so that the lock lasts until the function returns. If it covered
  // only the lookup, two equal requests could both find nothing and both issue.
  std::unique_lock<std::mutex> trava;
  if (idem) {
    trava = std::unique_lock(trava_idempotencia_api());
    std::optional<int64_t> anterior;
    try {
      auto c = estado.pool.obter();
      anterior = emissao::documento_da_chave(c, {chamada.chave_id, *idem, *resumo});
    } catch (const Erro& e) {
      // A Msg refusal from the lookup is answered as 422 validacao; other kinds of Erro go on to
      // the dispatcher.
      if (e.tipo() != Erro::Tipo::Msg) throw;
      return recusa_emissao(e.mensagem());
    }
    if (anterior) {
      // A replay reads the document again instead of repeating a saved reply, so it shows its
      // present state, cut to the key's permissions. It answers 200, where the first request got
      // 201.
      Json doc = executar_servico_api(estado, chamada, "documentos.obter", Json{{"id", *anterior}});
      RespostaApi r = com_cabecalho(resposta_json(200, documento_api(doc, chamada.permissoes)),
                                    "Idempotent-Replayed", "true");
      return com_cabecalho(std::move(r), "Location", "/api/v1/documentos/" + std::to_string(*anterior));
    }
  }

  if (auto r = resolver_cliente_api(estado, chamada, corpo)) return *r;
  if (auto r = resolver_linhas_api(estado, corpo)) return *r;
  // Resolved values face the same limits: quantidade 9000000 with a code that carries 2 becomes
  // 18000000, over the maximum, and is caught only here.
  if (auto r = validar_corpo_documento(corpo)) return *r;
  const auto origem = inteiro_emissao(membro_emissao(corpo, "doc_origem_id"));
  // Has to follow the line resolution, since source lines are matched by artigo_id and compared by
  // preco_unitario.
  if (origem) {
    if (auto r = aplicar_origem_api(estado, chamada, corpo, *origem)) return *r;
    // The source's warehouse is only a default; one given in the request is kept.
    if (!presente_emissao(corpo, "armazem_id"))
      if (auto armazem = estado.pool.obter().inteiro("SELECT armazem_id FROM documentos WHERE id = ?", {*origem}))
        corpo["armazem_id"] = *armazem;
  }

  Json emitido;
  try {
    // Built here and not left to executar_servico_api, so that the key and digest can be added
    // before the call. It must outlive com, which is made from it.
    ContextoChamada ctx = contexto_api(chamada);
    // The key and its Idempotency-Key travel to the issue, which records them
    // in its own transaction: no document is issued without its row.
    ctx.idempotencia = idem;
    ctx.resumo_idempotencia = resumo;
    ComContexto com(ctx);
    emitido = rpc::executar_rpc(estado, "documentos.emitir", corpo);
  } catch (const Erro& e) {
    // Only the supervisor PIN refusal is reworded into a 403; the bare throw passes the original
    // error on unchanged.
    if (auto r = recusa_de_pin(e)) return *r;
    throw;
  }
  // The document is already issued at this point, so a missing id is reported as an internal error
  // and not as a refusal of the request.
  const auto id = inteiro_emissao(membro_emissao(membro_ou_nulo(emitido, "documento"), "id"));
  if (!id)
    return resposta_erro_texto(500, "erro_interno", "O documento foi emitido mas não devolveu o número interno.");
  RespostaApi r = resposta_json(201, documento_api(emitido, chamada.permissoes));
  return com_cabecalho(std::move(r), "Location", "/api/v1/documentos/" + std::to_string(*id));
}

// The path has no parameters, so the segments are ignored.
RespostaApi rota_emitir_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                  const std::vector<std::string>&) {
  return emitir_documento_api(e, c, p);
}

}  // namespace mercalo::api
