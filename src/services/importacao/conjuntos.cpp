/*
 * Matches the tables found in a source against a fixed list of conjuntos and reports the outcome.
 * The list gives each conjunto its candidate names; resolver_tabelas picks one table for each
 * conjunto that has a match, and analise_importacao takes that map back, with the source list and
 * the columns, to build the JSON. Both walk the same list, so its keys and order shape the map and
 * the report alike. Apart from the list, built once, no state is kept between calls.
 */
#include "services/importacao/conjuntos.h"

#include <algorithm>
#include <set>

#include "core/unicode.h"

namespace mercalo::importacao {

// Built on the first call and shared by reference afterwards. The keys are also the names by which
// import code asks for rows, such as "artigos" or "stock", so renaming one means changing its
// readers. A table name must stay exactly as the source spells it, apart from letter case, or the
// table is no longer found.
const std::vector<ConjuntoOrigem>& tabelas_origem() {
  // The names are the earlier product's own, spelling slips included.
  static const std::vector<ConjuntoOrigem> t{
      {"empresa", {"tbzconfigCompany", "tbEmpresa"}},
      {"taxas", {"tbzconfigTaxasIva"}},
      {"motivos", {"tbzconfigTaxaMotivoIsencao"}},
      {"unidades", {"tbArtigosUnidade"}},
      {"familias", {"tbArtigosFamilia"}},
      {"subfamilias", {"tbArtigosSubFamilia"}},
      {"armazens", {"tbzconfigArmazem"}},
      {"artigos", {"tbArtigos"}},
      {"tipos_inventario", {"tbArtigosTipoInventario"}},
      {"stock", {"tbArtigosStock"}},
      {"clientes", {"tbClientes", "tbCliente", "vsClientes"}},
      {"fornecedores", {"tbFornecedores", "tbFornecedor", "vsFornecedores"}},
      {"utilizadores", {"tbUsuario", "tbUsuarios"}},
      {"tipos", {"tbzconfigTiposDocumentos"}},
      {"documentos", {"tbDocumentosCabessalho"}},
      {"linhas", {"tbDocumentosDetalhe"}},
      {"pagamentos", {"tbDocsModoPagamentos"}},
      {"conta_corrente", {"tbContasCorrente"}},
      {"rh_funcionarios", {"tbRhFuncionarios"}},
      {"rh_departamentos", {"tbZconfigRhDepartamento"}},
      {"rh_funcoes", {"tbZconfigRhFuncao"}},
      {"rh_categorias", {"tbZconfigRhCategoria"}},
      {"rh_agregado", {"tbRhAgregadoFamiliar"}},
      {"rh_ferias", {"tbRhMapaFerias"}},
      {"lotes", {"tbArtigosLotes"}},
      {"viaturas", {"vsOficinaFichaAutomovel"}},
      {"ordens", {"vsOrdemServicoCabessalho"}},
      {"ordem_linhas", {"vsOrdemServicoDetalhes"}},
      {"recibos", {"vsSAFT_REC_Cabecalho", "tbReciboCabessalho"}},
      {"recibo_linhas", {"vsSAFT_ReciboLinha", "tbReciboDetalhes"}},
      {"recibo_pagamentos", {"vsTotalporPagtoRecibos"}},
      {"retencoes", {"tbDocsRetencaoFonte"}},
      {"custos", {"tbDocsDetalhesCustoMecadorias", "tbDocsDetalhesCustoMercadorias"}},
      {"tipos_custo", {"tbzconfigTiposCustosMercadorias"}},
      {"proformas", {"vsDocsProformaCabessalho", "tbProformas"}},
      {"proforma_linhas", {"vsDocsProformaDetalhes", "vsProformaDetalhes"}},
      {"tes_contas", {"tbFluxoCaixaContas"}},
      {"bancos", {"tbBancos"}},
      {"bancos_contas", {"tbBancosContas", "vsBancosContas"}},
      {"centros_custo", {"tbzconfigCentroCusto"}},
      {"tes_movimentos", {"tbFlulxoaixaCabessalho", "tbFluxoCaixa"}},
      {"caixa_fechos", {"tbCaixaDiaria"}},
      {"moedas", {"tbzconfigMoeda"}},
      {"prazos", {"tbzconfigTiposPagamento"}},
      {"rh_alteracoes", {"tbRhAlteracoesMensais"}},
      {"rh_adiantamentos", {"tbRhAdiantamentoSalario"}},
      {"rh_proc_cab", {"tbRhProcessamentoCabessalho"}},
      {"rh_proc_linhas", {"tbRhProcessamentoRecibo"}},
      {"rh_honorarios", {"vsRhProcesamentoHonorarios", "tbRhProcesamentoHonorarios"}},
  };
  return t;
}

// Compares byte by byte, so "tbArtigos" equals "TBARTIGOS", while accented letters in UTF-8 match
// only when their bytes are identical.
bool mesmo_nome_tabela(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z by hand: std::tolower would depend on the locale and is undefined for negative
    // char values.
    auto baixa = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (baixa(a[i]) != baixa(b[i])) return false;
  }
  return true;
}

// The candidates drive the search, not the source's order: if vsClientes is listed before
// tbClientes, tbClientes is still chosen, because it comes first among the candidates.
MapaTabelas resolver_tabelas(const std::vector<TabelaOrigem>& fonte) {
  MapaTabelas mapa;
  for (const ConjuntoOrigem& c : tabelas_origem()) {
    for (const char* candidato : c.candidatos) {
      auto it = std::find_if(fonte.begin(), fonte.end(),
                             [&](const TabelaOrigem& t) { return mesmo_nome_tabela(t.nome, candidato); });
      if (it != fonte.end()) {
        // Copies the entry, so the map keeps the source's own spelling and row count and does not
        // depend on fonte afterwards.
        mapa.emplace(c.chave, *it);
        break;
      }
    }
  }
  return mapa;
}

std::vector<std::string> colunas_da_tabela(const MapaColunas& colunas, const std::string& tabela) {
  // A scan instead of a map lookup, because the keys are ordered with case. If two keys differ
  // only in case, the one that sorts first in byte order wins.
  for (const auto& [nome, lista] : colunas)
    if (mesmo_nome_tabela(nome, tabela)) return lista;
  return {};
}

// Expects mapa to come from resolver_tabelas over the same fonte. Conjuntos with a table are
// listed first, then those without, then the filled tables that no conjunto uses.
Json analise_importacao(const std::vector<TabelaOrigem>& fonte, const MapaTabelas& mapa,
                        const MapaColunas& colunas) {
  Json com_tabela = Json::array(), sem_tabela = Json::array();
  // Names are folded with minusculas_unicode both when stored here and when looked up below; the
  // two must use the same folding or a used table would be reported as left over.
  std::set<std::string> usadas;
  for (const ConjuntoOrigem& c : tabelas_origem()) {
    auto it = mapa.find(c.chave);
    if (it == mapa.end()) {
      Json candidatos = Json::array();
      for (const char* n : c.candidatos) candidatos.push_back(n);
      // This entry has no "registos" or "colunas" but carries "candidatos", so a reader must tell
      // the two shapes apart by the null "tabela".
      sem_tabela.push_back({{"conjunto", c.chave}, {"tabela", nullptr}, {"candidatos", candidatos}});
      continue;
    }
    usadas.insert(minusculas_unicode(it->second.nome));
    com_tabela.push_back({{"conjunto", c.chave},
                          {"tabela", it->second.nome},
                          {"registos", it->second.registos},
                          {"colunas", colunas_da_tabela(colunas, it->second.nome)}});
  }
  for (Json& e : sem_tabela) com_tabela.push_back(std::move(e));

  // Pointers into fonte, valid because fonte is neither changed nor released during the call.
  std::vector<const TabelaOrigem*> sobras;
  // Leaves out empty tables and also views, whose count is -1: of counts 0, -1 and 12 only the
  // last is reported.
  for (const TabelaOrigem& t : fonte)
    if (t.registos > 0 && !usadas.count(minusculas_unicode(t.nome))) sobras.push_back(&t);
  // Byte order, so capitals sort before small letters; tables with equal names keep their order in
  // the source.
  std::stable_sort(sobras.begin(), sobras.end(),
                   [](const TabelaOrigem* a, const TabelaOrigem* b) { return a->nome < b->nome; });
  Json nao_importadas = Json::array();
  for (const TabelaOrigem* t : sobras)
    nao_importadas.push_back(
        {{"tabela", t->nome}, {"registos", t->registos}, {"colunas", colunas_da_tabela(colunas, t->nome)}});

  // "reconhecidas" has one entry for every conjunto, found or not, so its length is not the number
  // of tables found. "tabelas_total" counts the whole source, empty tables and views included.
  return {{"tabelas_total", int64_t(fonte.size())}, {"reconhecidas", com_tabela}, {"nao_importadas", nao_importadas}};
}

}  // namespace mercalo::importacao
