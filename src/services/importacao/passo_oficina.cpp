// The workshop's vehicles (matched by their source key and updated in place)
// and service orders with their lines (matched by number, never written twice).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/relogio.h"
#include "core/unicode.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {

namespace {

// The owner of a vehicle or order: the customers map, then an earlier
// import's "C:" mark.
std::optional<int64_t> cliente_por_origem(db::Executor& tx, const MapasOrigem& mapas, const LinhaOrigem& linha) {
  // No key means no owner. The vehicle or order is still written, with an empty entidade_id.
  const auto chave = texto_origem(linha, {"IdCliente"});
  if (!chave) return std::nullopt;
  // The map has to come first: a customer matched to an entity that already existed is given no
  // "C:" mark, so only the map knows him in this run.
  if (auto it = mapas.clientes.find(*chave); it != mapas.clientes.end()) return it->second;
  return tx.inteiro("SELECT id FROM entidades WHERE id_origem = ?", {"C:" + *chave});
}

// The state of an order not linked to a document, from the words of the
// source's own state.
const char* estado_ordem_oficina(const LinhaOrigem& linha) {
  // Word stems, so that "Concluído" and "concluída" both match. The first hit in table order wins,
  // which makes the order part of the rule: "Reparação concluída" contains both "conclu" and
  // "repar" and must come out as CONCLUIDA, not EM_CURSO.
  static constexpr std::pair<std::string_view, const char*> kPalavras[] = {
      {"cancel", "CANCELADA"}, {"anul", "CANCELADA"},     {"conclu", "CONCLUIDA"},
      {"termin", "CONCLUIDA"}, {"fech", "CONCLUIDA"},     {"entreg", "CONCLUIDA"},
      {"curso", "EM_CURSO"},   {"andamento", "EM_CURSO"}, {"repar", "EM_CURSO"},
  };
  const std::string texto = minusculas_unicode(texto_origem(linha, {"Estado"}).value_or(""));
  for (const auto& [palavra, estado] : kPalavras)
    if (texto.find(palavra) != std::string::npos) return estado;
  // A missing state and an unknown word both end here.
  return "ABERTA";
}

// Vehicles written by this run: source key → of_viaturas id. Gives the count.
int64_t importar_viaturas_oficina(ContextoImportacao& ctx, std::unordered_map<std::string, int64_t>& viaturas) {
  // Counts updated vehicles as well as new ones, unlike the entities step.
  int64_t contador = 0;
  for (const LinhaOrigem& l : ctx.de("viaturas")) {
    const auto chave = texto_origem(l, {"IdViatura", "Id"});
    if (!chave) continue;
    const std::string marca = texto_origem(l, {"Marca"}).value_or("—");
    const auto cliente = cliente_por_origem(ctx.tx, ctx.mapas, l);
    const auto existente = ctx.tx.inteiro("SELECT id FROM of_viaturas WHERE id_origem = ?", {*chave});
    const auto matricula = texto_origem(l, {"Matricula"}), modelo = texto_origem(l, {"Modelo"}),
               cor = texto_origem(l, {"Cor"}), chassi = texto_origem(l, {"NumeroChassi", "Chassi"}),
               motor = texto_origem(l, {"NumeroSerie", "Motor"}),
               combustivel = texto_origem(l, {"DescritivoCombustivel", "Combustivel"}),
               categoria = texto_origem(l, {"Tipo", "TipoRegisto"});
    // A missing reading becomes 0, which cannot lower the stored kilometres in the update below.
    const int64_t km = inteiro_origem(l, {"KilometragenIncial", "Kilometragem", "Km"}).value_or(0);
    int64_t id = 0;
    if (existente) {
      id = *existente;
      // The source replaces the descriptive columns even where it has nothing, while the owner is
      // kept when none is found. Kilometres only go up: 80000 stored against 65000 in the source
      // stays 80000. The observations are written on insert alone, so later notes survive another
      // import.
      ctx.tx.executar(
          "UPDATE of_viaturas SET entidade_id = COALESCE(?, entidade_id), matricula = ?, marca = ?, modelo = ?, cor = ?, "
          "chassi = ?, motor = ?, combustivel = ?, categoria = ?, km = MAX(km, ?) WHERE id = ?",
          {cliente, matricula, marca, modelo, cor, chassi, motor, combustivel, categoria, km, id});
    } else {
      id = ctx.tx.inserir(
          "INSERT INTO of_viaturas (entidade_id, matricula, marca, modelo, cor, chassi, motor, combustivel, categoria, "
          "km, observacoes, id_origem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {cliente, matricula, marca, modelo, cor, chassi, motor, combustivel, categoria, km,
           texto_origem(l, {"Descricao", "Observacao"}), *chave});
    }
    // Orders look their vehicle up by this key, whether it was inserted or updated.
    viaturas[*chave] = id;
    ++contador;
  }
  return contador;
}

}  // namespace

// Vehicles come first because an order is written only with a vehicle. Each order then takes its
// lines from the groups built below.
void importar_oficina(ContextoImportacao& ctx) {
  std::unordered_map<std::string, int64_t> viaturas;
  const int64_t n_viaturas = importar_viaturas_oficina(ctx, viaturas);
  if (!ctx.de("viaturas").empty()) ctx.contar_importados("Viaturas", n_viaturas);

  // The order lines by their order number, in source order, gathered once.
  std::unordered_map<std::string, std::vector<const LinhaOrigem*>> linhas_por_ordem;
  // The groups hold pointers to the rows in ctx, not copies, so those rows must stay in place
  // until the orders are done. A line without an order number belongs to no group.
  for (const LinhaOrigem& l : ctx.de("ordem_linhas"))
    if (auto numero = texto_origem(l, {"RefDocumento"})) linhas_por_ordem[*numero].push_back(&l);

  int64_t ordens = 0, sem_viatura = 0;
  for (const LinhaOrigem& l : ctx.de("ordens")) {
    // The number is the identity of an order: it stops a second insert and finds the lines.
    // Without one, a number is made from the source id, so id 15 becomes "OS 15"; with neither,
    // the row is skipped.
    auto numero = texto_origem(l, {"RefDocumento", "NumeroDocumento"});
    if (!numero)
      if (auto id = texto_origem(l, {"IdOrdemServico"})) numero = "OS " + *id;
    if (!numero) continue;

    std::optional<int64_t> viatura;
    if (auto chave = texto_origem(l, {"IdViatura"})) {
      // This run's vehicles are tried first, then those left by an earlier import.
      if (auto it = viaturas.find(*chave); it != viaturas.end())
        viatura = it->second;
      else
        viatura = ctx.tx.inteiro("SELECT id FROM of_viaturas WHERE id_origem = ?", {*chave});
    }
    // Covers an order without a vehicle key as well as one whose key is not found. They are
    // counted for the warning at the end.
    if (!viatura) {
      ++sem_viatura;
      continue;
    }

    const auto documento_numero = texto_origem(l, {"DocVenvaAssociado", "DocVendaAssociado"});
    std::optional<int64_t> documento;
    // The document must already be in the table for the link to be made. If it is not, its number
    // is still kept in the order's reference.
    if (documento_numero) documento = ctx.tx.inteiro("SELECT id FROM documentos WHERE numero_doc = ?", {*documento_numero});
    // A linked document outweighs the source's own words: such an order is FACTURADA even if its
    // text says it is in progress.
    const char* estado = documento ? "FACTURADA" : estado_ordem_oficina(l);

    const int64_t inseridas = ctx.tx.executar(
        "INSERT INTO of_ordens (numero, data_entrada, viatura_id, entidade_id, km_entrada, km_saida, referencia, "
        "diagnostico, tecnico, estado, documento_id, observacoes, utilizador_id)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Importada do DORUNA', ?)\n"
        "ON CONFLICT(numero) DO NOTHING",
        {*numero, data_origem(l, {"DataEmissao", "Data"}).value_or(hoje_iso()), *viatura,
         cliente_por_origem(ctx.tx, ctx.mapas, l), inteiro_origem(l, {"KilometragenIncial", "KmUnidadeInical"}),
         inteiro_origem(l, {"KilometragenFinal", "KmUnidadeFinal"}), documento_numero,
         texto_origem(l, {"Diagnostico"}), texto_origem(l, {"NomeUsuario", "Tecnico"}), estado, documento,
         ctx.utilizador_id});
    // Zero rows means that the number already existed. Leaving here keeps that order's lines from
    // being added a second time.
    if (inseridas == 0) continue;
    // Must come after the conflict test and before the lines are inserted: after a conflict it
    // would give the id of some earlier insert, and each line inserted changes it.
    const int64_t ordem = *ctx.tx.inteiro("SELECT last_insert_rowid()");

    if (auto it = linhas_por_ordem.find(*numero); it != linhas_por_ordem.end())
      for (const LinhaOrigem* linha : it->second) {
        // A line needs a description but not an article: when artigo_por_origem finds none, the
        // line goes in as plain text. A missing quantity counts as 1.
        const auto descricao = texto_origem(*linha, {"Descricao", "DescritivoPecas"});
        if (!descricao) continue;
        ctx.tx.executar("INSERT INTO of_ordem_linhas (ordem_id, artigo_id, descricao, quantidade) VALUES (?, ?, ?, ?)",
                        {ordem, artigo_por_origem(ctx.tx, ctx.mapas, *linha), *descricao,
                         numero_origem(*linha, {"Qtd", "Quantidade"}).value_or(1)});
      }
    // Only orders written by this run reach this point.
    ++ordens;
  }
  if (!ctx.de("ordens").empty()) ctx.contar_importados("Ordens de serviço", ordens);
  if (sem_viatura > 0)
    ctx.avisos.push_back(std::to_string(sem_viatura) +
                         " ordem(ns) de serviço sem viatura correspondente não foram importadas.");
}

}  // namespace mercalo::importacao
