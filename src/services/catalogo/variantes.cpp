/*
 * Creates one article for each combination of values, such as sizes and colours, as a copy of a
 * parent article. The axes are cleaned, their names checked and their combinations counted before
 * the write transaction opens. Each combination then supplies the suffix of the reference, the end
 * of the description and the attributes of its article. References already in use are counted and
 * skipped, so a request can be repeated with more values and adds just the new ones. The commit
 * comes after the last insert, so a failure midway commits none.
 */
#include "services/catalogo/variantes.h"

#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The error text in artigos_variantes spells this number out, so the two have to change together.
constexpr uint64_t kMaxCombinacoes = 200;
// Applies to the code of each value, not to the whole reference.
constexpr size_t kMaxCodigo = 6;

struct Eixo {
  std::string nome;
  std::vector<std::string> valores;
};

using Combinacao = std::vector<std::pair<std::string, std::string>>;

// An axis left without values is dropped, because it would otherwise multiply the number of
// combinations by zero. {"Cor", [" Azul ", ""]} becomes {"cor", ["Azul"]}. Dropping comes before
// the name check, so an unnamed, empty axis is no error.
std::vector<Eixo> limpar_eixos(const std::vector<rpc::artigos::Eixo>& eixos) {
  std::vector<Eixo> r;
  for (const auto& e : eixos) {
    Eixo limpo{minusculas_ascii(aparar_unicode(e.nome)), {}};
    for (const auto& v : e.valores)
      if (auto t = aparar_unicode(v); !t.empty()) limpo.valores.emplace_back(t);
    if (!limpo.valores.empty()) r.push_back(std::move(limpo));
  }
  return r;
}

// The names become keys of the article's JSON attributes. They arrive in ASCII lower case, so
// "Cor" passes as "cor", while a digit, a space or an accented letter is refused.
bool nome_valido(const std::string& nome) {
  if (nome.empty()) return false;
  for (char c : nome)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

// Counts without building anything: 3 sizes and 4 colours give 12. On overflow it returns the
// largest value, so a product that wrapped round cannot slip under the limit.
uint64_t contar_combinacoes(const std::vector<Eixo>& eixos) {
  uint64_t n = 1;
  for (const auto& e : eixos)
    if (__builtin_mul_overflow(n, uint64_t(e.valores.size()), &n)) return UINT64_MAX;
  return n;
}

// The first axis varies slowest.
std::vector<Combinacao> combinar(const std::vector<Eixo>& eixos) {
  // Starts with one empty combination, since the first axis needs something to extend. S, M with
  // Azul, Preto gives S/Azul, S/Preto, M/Azul, M/Preto.
  std::vector<Combinacao> r{{}};
  for (const auto& e : eixos) {
    std::vector<Combinacao> prox;
    for (const auto& c : r)
      for (const auto& v : e.valores) {
        prox.push_back(c);
        prox.back().emplace_back(e.nome, v);
      }
    r = std::move(prox);
  }
  return r;
}

}  // namespace

std::string codigo_de_variante(std::string_view valor) {
  std::string r;
  // The reader sets `n` to the bytes consumed, which moves the loop on. The limit counts
  // characters kept, not read: "Azul-Claro" gives AZULCL.
  for (size_t i = 0, n = 0; i < valor.size() && r.size() < kMaxCodigo; i += n) {
    const char32_t b = ler_caracter_utf8(valor, i, n);
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      r += char(b);
    } else if (b >= 'a' && b <= 'z') {
      r += char(b - 'a' + 'A');
    } else if (char c = n > 1 ? sem_acento_pt(b) : 0) {
      r += c;
    }
    // Everything else (other letters, spaces, punctuation, stray bytes) is
    // left out.
  }
  return r;
}

Json artigos_variantes(EstadoApp& estado, const rpc::artigos::VariantesIn& in) {
  exigir_permissao(estado, "artigos.criar");
  const std::vector<Eixo> eixos = limpar_eixos(in.eixos);
  if (eixos.empty()) throw erro_msg("Indique pelo menos um tamanho, cor ou outro valor.");
  for (const auto& e : eixos)
    if (!nome_valido(e.nome)) throw erro_msg("Nome de variante inválido.");
  // Must come before combinar, which holds every combination in memory.
  if (const uint64_t n = contar_combinacoes(eixos); n > kMaxCombinacoes)
    throw erro_msg("São " + std::to_string(n) + " combinações: no máximo 200 de cada vez.");

  auto tx = db::iniciar_transacao(estado.pool);
  auto pai = tx.linha("SELECT referencia, descricao, atributos FROM artigos WHERE id = ?", {in.artigo_id});
  if (!pai) throw Erro::nao_encontrado();
  const std::string referencia = (*pai)["referencia"], descricao = (*pai)["descricao"];
  const Json& guardados = (*pai)["atributos"];
  // Attributes that are null, unreadable or not an object are replaced by an empty object, so the
  // keys can be set below.
  Json base = guardados.is_string() ? ler_json_ou_nulo(guardados.get<std::string>()) : Json(nullptr);
  if (!base.is_object()) base = Json::object();
  // A `modelo` the parent already has is kept, so variants made from a variant stay under the same
  // one as their siblings.
  if (!base.contains("modelo")) base["modelo"] = referencia;

  Json criados = Json::array();
  int64_t existentes = 0;
  for (const auto& combinacao : combinar(eixos)) {
    // Parent CAM, "Camisa", with M and Azul gives the reference CAM-M-AZUL and the description
    // "Camisa M / Azul".
    std::string ref = referencia + "-", desc = descricao + " ";
    Json atributos = base;
    for (size_t i = 0; i < combinacao.size(); ++i) {
      const auto& [nome, valor] = combinacao[i];
      ref += (i ? "-" : "") + codigo_de_variante(valor);
      desc += (i ? " / " : "") + valor;
      // A value from the request replaces an attribute of the same name copied from the parent.
      atributos[nome] = valor;
    }
    // Rows inserted earlier in this loop are seen too, so a value given twice creates one article
    // and counts once as existing.
    if (tx.inteiro("SELECT id FROM artigos WHERE referencia = ?", {ref})) {
      ++existentes;
      continue;
    }
    // The two column lists match by position and must change together. `custo` is selected twice:
    // the second fills `custo_medio`, so the average starts from the parent's last cost rather
    // than its average. The copy is active even when the parent is not.
    const int64_t id = tx.inserir(
        "INSERT INTO artigos (referencia, descricao, descricao_curta, tipo, familia_id, subfamilia_id, unidade_id, "
        "taxa_iva_id, motivo_isencao, custo, custo_medio, preco1, preco2, preco3, preco4, pvp1, pvp2, pvp3, pvp4, "
        "qtd_minima, qtd_maxima, controla_stock, permite_negativo, ativo, atributos, alterado_em) "
        "SELECT ?, ?, descricao_curta, tipo, familia_id, subfamilia_id, unidade_id, taxa_iva_id, motivo_isencao, "
        "custo, custo, preco1, preco2, preco3, preco4, pvp1, pvp2, pvp3, pvp4, qtd_minima, qtd_maxima, "
        "controla_stock, permite_negativo, 1, ?, ? FROM artigos WHERE id = ?",
        {ref, desc, json_compacto(atributos), agora_iso(), in.artigo_id});
    criados.push_back({{"id", id}, {"referencia", ref}, {"descricao", desc}});
  }
  tx.commit();
  return {{"criados", criados}, {"existentes", existentes}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_variantes(Tabela& t) { t.adicionar("artigos.variantes", com_registo(&servicos::artigos_variantes)); }

}  // namespace mercalo::rpc
