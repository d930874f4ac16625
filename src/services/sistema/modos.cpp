/*
 * Reads and stores the business mode, and checks and loads the starter catalogue that may come
 * with it. modo_definir runs validar_base, carregar_base, definir_modo and the audit row on one
 * transaction, so they are committed together. validar_base has to come before carregar_base: the
 * loader trims and upper-cases again but does not repeat the checks on lengths, duplicates or
 * prices. Families and articles already in the tables are skipped, so loading the same catalogue
 * again adds nothing.
 */
#include "services/sistema/modos.h"

#include <cmath>
#include <set>

#include "auditoria/registo.h"
#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/records/modo.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr size_t kMaxFamilias = 30, kMaxArtigos = 60;
// Up to this limit a price is held exactly by the double that carregar_base uses to work out pvp1.
constexpr int64_t kPrecoMaximo = 10'000'000'000;

// The test goes byte by byte, and every byte of a multi-byte character falls outside these ranges,
// so accented letters are refused.
bool referencia_valida(std::string_view r) {
  if (r.empty() || contar_caracteres(r) > 20) return false;
  for (char c : r)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '/' || c == '_'))
      return false;
  return true;
}

// Both sides go through SQLite's lower(), so "BEBIDAS" finds "Bebidas", but "água" does not find
// "Água".
std::optional<int64_t> familia_por_nome(db::Executor& c, const std::string& nome) {
  return c.inteiro("SELECT id FROM familias WHERE lower(descricao) = lower(?)", {nome});
}

}  // namespace

std::string ler_modo(db::Executor& c) {
  auto v = db::ler_config(c, "empresa.modo");
  // This list must keep step with validar_modo: a mode accepted there but missing here would be
  // stored and then read back as "loja".
  if (v && (*v == "loja" || *v == "escola")) return *v;
  return "loja";
}

void validar_modo(const std::string& modo) {
  if (modo != "loja" && modo != "escola" && modo != "hospital") throw erro_msg("Tipo de gestão desconhecido.");
  if (modo == "hospital")
    throw erro_msg("A gestão hospitalar ainda não está disponível: chega numa próxima versão do Mercalo.");
}

void definir_modo(db::Executor& tx, const std::string& modo) {
  validar_modo(modo);
  db::gravar_config(tx, "empresa.modo", modo);
}

void validar_base(db::Executor& c, const rpc::setup::BaseIn& base) {
  if (base.familias.size() > kMaxFamilias)
    throw erro_msg("No máximo " + std::to_string(kMaxFamilias) + " famílias de uma vez.");
  if (base.artigos.size() > kMaxArtigos)
    throw erro_msg("No máximo " + std::to_string(kMaxArtigos) + " artigos de uma vez.");
  std::vector<std::string> familias;
  for (const auto& f : base.familias) {
    auto nome = aparar_unicode(f);
    if (nome.empty() || contar_caracteres(nome) > 60)
      throw erro_msg("Cada família precisa de um nome (até 60 caracteres).");
    familias.push_back(minusculas_ascii(nome));  // as SQLite's lower(): ASCII letters only
  }
  // Holds the references after trimming and upper-casing, so "ab-1" and " AB-1 " count as the same
  // one. Only repeats within the catalogue are refused; a reference already in the artigos table
  // passes, and carregar_base skips it.
  std::set<std::string> vistas;
  for (const auto& a : base.artigos) {
    std::string referencia = maiusculas_unicode(aparar_unicode(a.referencia));
    std::string descricao(aparar_unicode(a.descricao));
    if (descricao.empty() || contar_caracteres(descricao) > 200)
      throw erro_msg("Cada artigo precisa de uma descrição (até 200 caracteres).");
    if (!referencia_valida(referencia))
      throw erro_msg("A referência de «" + descricao + "» só pode ter letras, algarismos e - _ . / (até 20).");
    if (!vistas.insert(referencia).second) throw erro_msg("A referência " + referencia + " aparece duas vezes.");
    // Zero is an accepted price; only negative values and those above the limit are refused.
    if (a.preco < 0 || a.preco > kPrecoMaximo) throw erro_msg("O preço de «" + descricao + "» não é válido.");
    if (a.tipo && *a.tipo != "P" && *a.tipo != "S")
      throw erro_msg("O tipo de «" + descricao + "» tem de ser produto ou serviço.");
    if (auto familia = texto_opcional(a.familia)) {
      // The catalogue's own families are not in the table yet, so both places are searched. Both
      // comparisons fold ASCII letters only, which keeps this check in agreement with the lookup
      // carregar_base makes later.
      bool na_base = std::find(familias.begin(), familias.end(), minusculas_ascii(*familia)) != familias.end();
      bool na_tabela = familia_por_nome(c, *familia).has_value();
      if (!na_base && !na_tabela)
        throw erro_msg("A família «" + *familia + "» de «" + descricao + "» não existe.");
    }
    if (auto unidade = texto_opcional(a.unidade))
      if (!c.inteiro("SELECT id FROM unidades WHERE upper(abreviatura) = upper(?)", {*unidade}))
        throw erro_msg("A unidade " + *unidade + " de «" + descricao + "» não existe.");
    // Unlike families and units, the code is compared without folding case.
    if (auto motivo = texto_opcional(a.motivo_isencao))
      if (!c.texto("SELECT codigo FROM motivos_isencao WHERE codigo = ?", {*motivo}))
        throw erro_msg("O motivo de isenção " + *motivo + " de «" + descricao + "» não existe.");
  }
}

std::pair<int64_t, int64_t> carregar_base(db::Executor& tx, const rpc::setup::BaseIn& base) {
  int64_t familias = 0, artigos = 0;
  for (const auto& f : base.familias) {
    std::string nome(aparar_unicode(f));
    // The lookup sees rows inserted earlier in this transaction, so a family listed twice is
    // created and counted once.
    if (familia_por_nome(tx, nome)) continue;
    tx.executar("INSERT INTO familias (descricao) VALUES (?)", {nome});
    ++familias;
  }
  // Both rates are read once for all articles, but a missing one is refused only when an article
  // needs it. Among several normal rates the highest percentage wins, then the lowest id.
  auto isento = tx.linha("SELECT id, percentagem FROM taxas_iva WHERE codigo = 'ISE' ORDER BY id LIMIT 1");
  auto normal =
      tx.linha("SELECT id, percentagem FROM taxas_iva WHERE codigo = 'NOR' ORDER BY percentagem DESC, id LIMIT 1");
  for (const auto& a : base.artigos) {
    std::string referencia = maiusculas_unicode(aparar_unicode(a.referencia));
    // An article that already exists keeps its price, description and family, and is not counted.
    if (tx.inteiro("SELECT id FROM artigos WHERE referencia = ?", {referencia})) continue;
    std::string tipo = a.tipo.value_or("S");
    auto motivo = texto_opcional(a.motivo_isencao);
    // An exemption reason is what selects the exempt rate; without one the article gets the normal
    // rate.
    const auto& taxa = motivo ? isento : normal;
    if (!taxa)
      throw erro_msg(motivo ? "Falta a taxa de IVA «Isento» na tabela de taxas."
                            : "Falta a taxa normal de IVA na tabela de taxas.");
    // Without a unit of its own a service takes "SV" and a product "UN". validar_base does not
    // look for these defaults, so unidade may end up without a value.
    std::string abreviatura = texto_opcional(a.unidade).value_or(tipo == "S" ? "SV" : "UN");
    auto unidade = tx.inteiro("SELECT id FROM unidades WHERE upper(abreviatura) = upper(?) ORDER BY id LIMIT 1",
                              {abreviatura});
    std::optional<int64_t> familia;
    if (auto nome = texto_opcional(a.familia)) {
      familia = familia_por_nome(tx, *nome);
      // After validar_base the family is in the table or was inserted by the loop above, so this
      // insert acts only for a catalogue that was not checked. It does not add to the families
      // counter.
      if (!familia) familia = tx.inserir("INSERT INTO familias (descricao) VALUES (?)", {*nome});
    }
    double percentagem = (*taxa)["percentagem"].get<double>();
    // The price with tax, in the same unit as a.preco: 1000 at 14 percent gives 114 * 1000 / 100 =
    // 1140. pvp1 is this value rounded.
    double pvp = (percentagem + 100.0) * double(a.preco) / 100.0;
    int64_t pvp1 = std::isnan(pvp) ? 0 : arredondar_centimos(pvp);
    tx.executar(
        "INSERT INTO artigos (referencia, descricao, tipo, familia_id, unidade_id, taxa_iva_id, motivo_isencao, "
        "preco1, pvp1, controla_stock, ativo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
        {referencia, std::string(aparar_unicode(a.descricao)), tipo, familia, unidade, (*taxa)["id"].get<int64_t>(),
         motivo, a.preco, pvp1, tipo == "P" ? 1 : 0});
    ++artigos;
  }
  return {familias, artigos};
}

namespace {

Json modo_obter(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  return {{"modo", ler_modo(c)}};
}

Json modo_definir(EstadoApp& estado, const rpc::modo::DefinirIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  std::string modo(aparar_unicode(in.modo));
  // Checked before the transaction starts, so an unusable mode never opens one; definir_modo
  // checks again for its other callers.
  validar_modo(modo);
  auto tx = db::iniciar_transacao(estado.pool);
  std::pair<int64_t, int64_t> criados{0, 0};
  if (in.base) {
    // The check runs on the transaction that will write, so what it finds in the tables is what
    // carregar_base then works from.
    validar_base(tx, *in.base);
    criados = carregar_base(tx, *in.base);
  }
  definir_modo(tx, modo);
  auditoria::LinhaAuditoria l = auditoria::linha_do_chamador(
      estado, "CONFIG",
      "Tipo de gestão: " + modo + " (" + contagem(criados.first, "família", "famílias") + " e " +
          contagem(criados.second, "artigo", "artigos") + " criados)");
  auditoria::gravar_auditoria_tx(tx, l);
  tx.commit();
  // The counts are of rows created, not rows sent, and both are 0 when no catalogue came with the
  // mode.
  return {{"modo", modo}, {"familias", criados.first}, {"artigos", criados.second}};
}

}  // namespace

Json despachar_modo(EstadoApp& estado, std::string_view sub, const Json& params) {
  if (sub == "obter") return modo_obter(estado);
  // The parameters are decoded only in this branch; "obter" ignores whatever was sent.
  if (sub == "definir") return modo_definir(estado, rpc::decodificar<rpc::modo::DefinirIn>(params));
  throw erro_msg("Método desconhecido: modo." + std::string(sub));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_modo(Tabela& t) { t.adicionar_area("modo.", &servicos::despachar_modo); }

}  // namespace mercalo::rpc
