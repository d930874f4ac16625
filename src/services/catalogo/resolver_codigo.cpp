#include "services/catalogo/resolver_codigo.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/decodificador.h"
#include "services/catalogo/isbn.h"

namespace mercalo::servicos {

// One rule of the setting `balanca.regras` (a JSON array of these).
struct RegraBalanca {
  std::string prefixo;
  std::string tipo;
  uint64_t digitos_artigo = 5;
  int32_t decimais = 3;
};

}  // namespace mercalo::servicos

namespace mercalo::rpc {

const Registo<servicos::RegraBalanca>& registo(tag<servicos::RegraBalanca>) {
  using servicos::RegraBalanca;
  static const Registo<RegraBalanca> r{"RegraBalanca",
                                       {
                                           obrigatorio("prefixo", &RegraBalanca::prefixo),
                                           obrigatorio("tipo", &RegraBalanca::tipo),
                                           omissao("digitos_artigo", &RegraBalanca::digitos_artigo),
                                           omissao("decimais", &RegraBalanca::decimais),
                                       }};
  return r;
}

}  // namespace mercalo::rpc

namespace mercalo::servicos {

namespace {

std::vector<RegraBalanca> regras_padrao() { return {{"21", "PESO", 5, 3}, {"22", "PRECO", 5, 0}}; }

// The stored rules; the two default rules when the setting is absent or does
// not read as a list of rules. An empty list disables scale labels.
std::vector<RegraBalanca> ler_regras(db::Executor& c) {
  auto texto = c.texto("SELECT valor FROM config WHERE chave = 'balanca.regras'");
  if (!texto) return regras_padrao();
  const Json v = ler_json_ou_nulo(texto);
  if (!v.is_array()) return regras_padrao();
  std::vector<RegraBalanca> regras;
  try {
    for (const Json& e : v) {
      RegraBalanca r;
      rpc::decodificar_em(rpc::registo(rpc::tag<RegraBalanca>{}), e, &r, false);
      regras.push_back(std::move(r));
    }
  } catch (const Erro&) {
    return regras_padrao();
  }
  return regras;
}

// Price level 1 with VAT: the stored `pvp1` while it still gives `preco1`,
// else `preco1` with the rate added.
constexpr const char* kPreco1ComIva =
    "CASE WHEN a.pvp1 IS NOT NULL AND CAST(ROUND(a.pvp1 * 100.0 / (100 + t.percentagem)) AS INTEGER) = a.preco1 "
    "THEN a.pvp1 ELSE CAST(ROUND(a.preco1 * (1 + t.percentagem / 100.0)) AS INTEGER) END";

double arredondar_6(double x) { return std::round(x * 1000000.0) / 1000000.0; }

// Texts of 1 to 6 digits that read as the number written by `codigo` (its
// zero-padded forms): the only forms a scale code is saved in.
std::vector<std::string> formas_do_codigo(std::string_view codigo) {
  size_t i = 0;
  while (i + 1 < codigo.size() && codigo[i] == '0') ++i;
  const std::string numero(codigo.substr(i));
  std::vector<std::string> r;
  for (size_t n = numero.size(); n <= 6; ++n) r.push_back(std::string(n - numero.size(), '0') + numero);
  return r;
}

struct ArtigoDaBalanca {
  int64_t id;
  int64_t preco;
  std::string descricao;
};

std::optional<ArtigoDaBalanca> artigo_da_balanca(db::Executor& c, const std::string& codigo) {
  // The scale-code index holds only the articles that have a code: walking
  // it compares their codes by value without reading the whole catalogue.
  const std::string base = std::string("SELECT a.id, ") + kPreco1ComIva +
                           ", a.descricao FROM artigos a INDEXED BY idx_artigos_balanca "
                           "JOIN taxas_iva t ON t.id = a.taxa_iva_id "
                           "WHERE a.ativo = 1 AND a.codigo_balanca IS NOT NULL ";
  const std::string por_valor = "AND CAST(a.codigo_balanca AS INTEGER) = CAST(? AS INTEGER) LIMIT 1";
  auto ler = [](db::Instrucao& st) -> std::optional<ArtigoDaBalanca> {
    if (!st.passo()) return std::nullopt;
    return ArtigoDaBalanca{st.inteiro(0), st.inteiro(1), st.texto(2)};
  };
  // Saved scale codes are 1 to 6 digits, so the look-up of the zero-padded
  // forms finds them; the comparison by value over every coded article
  // remains for any other stored form.
  auto formas = formas_do_codigo(codigo);
  if (!formas.empty()) {
    std::vector<db::Parametro> ps(formas.begin(), formas.end());
    std::string in = "AND a.codigo_balanca IN (";
    for (size_t i = 0; i < formas.size(); ++i) in += i ? ",?" : "?";
    in += ") ";
    ps.emplace_back(codigo);
    auto st = c.consultar(base + in + por_valor, ps);
    if (auto a = ler(st)) return a;
  }
  auto st = c.consultar(base + por_valor, {codigo});
  return ler(st);
}

bool etiqueta_ean13(std::string_view t) {
  if (t.size() != 13) return false;
  for (char ch : t)
    if (ch < '0' || ch > '9') return false;
  return digito_controlo_gs1(t.substr(0, 12)) == t[12] - '0';
}

std::optional<CodigoResolvido> ler_etiqueta(db::Executor& c, const CodigoGs1& leitura) {
  const std::string_view etiqueta = aparar_unicode(leitura.codigo);
  if (!etiqueta_ean13(etiqueta)) return std::nullopt;
  const std::vector<RegraBalanca> regras = ler_regras(c);
  const RegraBalanca* regra = nullptr;
  for (const RegraBalanca& r : regras) {
    if (r.prefixo.size() > 13 || !etiqueta.starts_with(r.prefixo)) continue;
    if (r.digitos_artigo >= 12 || r.prefixo.size() + r.digitos_artigo >= 12) continue;  // no value digit left
    regra = &r;
    break;
  }
  if (!regra) return std::nullopt;

  const size_t p = regra->prefixo.size(), d = regra->digitos_artigo;
  const std::string codigo(etiqueta.substr(p, d));
  int64_t n = 0;
  for (char ch : etiqueta.substr(p + d, 12 - p - d)) n = n * 10 + (ch - '0');
  double valor;
  if (regra->tipo == "PESO")
    valor = double(n) / std::pow(10.0, double(regra->decimais));
  else if (regra->tipo == "PRECO")
    valor = double(n) * std::pow(10.0, 2.0 - double(regra->decimais));
  else
    return std::nullopt;

  auto artigo = artigo_da_balanca(c, codigo);
  if (!artigo) return std::nullopt;
  double quantidade = valor;
  if (regra->tipo == "PRECO") {
    if (artigo->preco < 1) throw erro_msg("O artigo da etiqueta (" + artigo->descricao + ") não tem preço de venda.");
    quantidade = arredondar_6(valor / double(artigo->preco));
  }
  return CodigoResolvido{artigo->id, Json{{"origem", "balanca"},
                                          {"tipo", regra->tipo},
                                          {"valor", numero_ou_nulo(valor)},
                                          {"quantidade", numero_ou_nulo(quantidade)}}};
}

}  // namespace

std::optional<CodigoResolvido> resolver_codigo(const db::Pool& pool, const CodigoGs1& leitura) {
  if (leitura.candidatos.empty()) return std::nullopt;
  auto c = pool.obter();
  for (const std::string& cand : leitura.candidatos)
    if (auto id = c.inteiro(
            "SELECT id FROM artigos WHERE ativo = 1 AND (codigo_barras = ?1 OR referencia = ?1) "
            "ORDER BY codigo_barras = ?1 DESC, id LIMIT 1",
            {cand}))
      return CodigoResolvido{*id, std::nullopt};
  for (const std::string& cand : leitura.candidatos) {
    auto st = c.consultar(
        "SELECT c.artigo_id, c.quantidade, c.descricao FROM artigo_codigos c JOIN artigos a ON a.id = c.artigo_id "
        "WHERE c.codigo = ? AND a.ativo = 1",
        {cand});
    if (st.passo())
      return CodigoResolvido{st.inteiro(0), Json{{"origem", "embalagem"},
                                                 {"quantidade", numero_ou_nulo(st.real(1))},
                                                 {"descricao", st.nulo(2) ? Json(nullptr) : Json(st.texto(2))}}};
  }
  return ler_etiqueta(c, leitura);
}

}  // namespace mercalo::servicos
