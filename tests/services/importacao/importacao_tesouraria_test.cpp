// Whole import runs with a treasury: a statement that fails in the middle of
// it leaves the database exactly as it was, and the fake source and an export
// file holding the same rows give the same report. A source with every group
// gives the same report either way, and a second run of it adds nothing.
#include <gtest/gtest.h>

#include <map>

#include "apoio/sqlite_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/exportacao_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/importacao/execucao.h"

namespace mercalo::importacao {
namespace {

// One source table: its name, its columns and its rows, as an export file
// writes them.
struct TabelaDaTesouraria {
  // The name goes unchanged into the export file and is also the key in fonte.tabelas, so both
  // ways of importing see the same table.
  std::string nome;
  // Written with the source's own capitals: the export file gets them as they stand, while
  // encher_fonte_tesouraria lower-cases them for the fake source.
  std::vector<std::string> colunas;
  // Each entry is a Json array whose cells follow the order of colunas, with nullptr for an SQL
  // NULL. A row needs a cell for each column, because encher_fonte_tesouraria reads l[i] for every
  // column index without checking the row's length.
  std::vector<Json> linhas;
};

// The cash flow rows carry their amounts in different shapes: credit and debit columns, or one
// Valor with or without a Movimento word, once as the text "75,25" with a decimal comma. Six
// movements are listed but the tests expect five, because the fifth names account 7 and
// tbFluxoCaixaContas has only 1 and 2; the 7 in tbBancosContas does not stand in for it. A change
// to these rows must keep that count and the warning about one movement in step with the tests.
std::vector<TabelaDaTesouraria> origem_com_tesouraria() {
  return {
      {"tbArtigos",
       {"IdArtigo", "Referencia", "Descricao", "Preco1"},
       {Json::array({1, "A1", "Arroz", 1000.5}), Json::array({2, "B2", "Feijão", 850})}},
      {"tbArtigosStock", {"IdArtigo", "QtdExistente"}, {Json::array({1, 12.5}), Json::array({2, 3})}},
      {"tbClientes", {"IdCliente", "Nome", "NIF"}, {Json::array({5, "Ana Lda", "5000000001"})}},
      {"tbFornecedores", {"IdFornecedor", "Nome"}, {Json::array({6, "Fornecedor Um"})}},
      {"tbzconfigCentroCusto", {"Id", "Descritivo"}, {Json::array({1, "Salários"}), Json::array({2, "Publicidade"})}},
      {"tbFluxoCaixaContas",
       {"ID", "Descricao", "Tipo", "Conta_Iban"},
       {Json::array({1, "Caixa Principal", "Caixa", nullptr}), Json::array({2, "Conta BFA", "Banco", "AO06 1"})}},
      {"tbBancos", {"Codigo", "Nome"}, {Json::array({"BFA", "Banco de Fomento"})}},
      {"tbBancosContas", {"Id", "Descricao", "CodBanco", "Conta"}, {Json::array({7, "BFA Kz", "BFA", "123"})}},
      {"tbFluxoCaixa",
       {"Id", "IdConta", "Data", "ValorCredito", "ValorDebito", "Valor", "Movimento", "Desc_Geral", "Id_CentroCusto"},
       {Json::array({1, 1, "2021-03-05 00:00:00", 1500.5, 0, nullptr, nullptr, "Venda", nullptr}),
        Json::array({2, 1, "2021-03-06 00:00:00", 0, 200, nullptr, nullptr, "Salário", 1}),
        Json::array({3, 2, "2021-03-07 00:00:00", nullptr, nullptr, "75,25", "Pagamento", nullptr, 2}),
        Json::array({4, 2, "2021-03-08 00:00:00", nullptr, nullptr, 1000, "Depósito", nullptr, nullptr}),
        Json::array({5, 7, "2021-03-09 00:00:00", 10, nullptr, nullptr, nullptr, nullptr, nullptr}),
        Json::array({6, 1, "2021-03-10 00:00:00", nullptr, nullptr, 5, nullptr, nullptr, nullptr})}},
      {"tbCaixaDiaria",
       {"Id", "DataAbertura", "DataFecho", "Saldo_Inicial", "SaldoFinal"},
       {Json::array({1, "2021-03-05 08:00:00", "2021-03-05 18:00:00", 100, 1600.5}),
        Json::array({2, "2021-03-06", nullptr, 0, 0})}},
      {"tbzconfigMoeda", {"Descricao", "Simbolo", "Cambio"},
       {Json::array({"Dólar", "$", 905.5}), Json::array({"Kwanza", "Kz", 1})}},
      {"tbzconfigTiposPagamento", {"Descricao", "Dias"}, {Json::array({"120 dias", 120}), Json::array({"30", 30})}},
  };
}

// The treasury's source with a few rows of every other group beside it.
std::vector<TabelaDaTesouraria> origem_com_todos_os_grupos() {
  // Starts from a copy of the treasury's tables, so the articles, client 5, supplier 6 and the
  // other rows there are the ones that the documents, receipts, lots and vehicles below refer to
  // by id.
  std::vector<TabelaDaTesouraria> t = origem_com_tesouraria();
  // The rows depend on each other across tables: receipt RC 2024/1 pays the 1140 that
  // tbContasCorrente leaves open on FT 2024/1, FT 2024/3 uses document type 12 and supplier 6, and
  // work order 17 belongs to vehicle 1. FR 2024/2 has no document type at all, and the family
  // member names the employee as "f1" where the employee's own row says "F1". Changing one id
  // means changing the rows that point at it.
  const std::vector<TabelaDaTesouraria> mais = {
      {"tbzconfigCompany", {"NomeCompany", "NIFCompany", "Morada"}, {Json::array({"Loja Antiga", "5417000001", "Luanda"})}},
      {"tbzconfigTaxasIva", {"IdTaxa", "Taxa", "Descricao"}, {Json::array({1, 14, "IVA 14%"}), Json::array({2, 0, "Isento"})}},
      {"tbArtigosUnidade", {"IdUnidade", "Descricao", "Abreviatura"}, {Json::array({1, "Caixa", "cx"})}},
      {"tbArtigosFamilia", {"IdFamilia", "Descricao"}, {Json::array({1, "Mercearia"})}},
      {"tbzconfigArmazem", {"IdArmazem", "NomeArmazem"}, {Json::array({1, "Armazém Central"})}},
      {"tbUsuario", {"IdUsuario", "Usuario", "Nome", "CodPin"}, {Json::array({5, "caixa1", "Caixa Um", "4321"})}},
      {"tbzconfigTiposDocumentos", {"Id", "Abreviatura", "Descricao"},
       {Json::array({1, "FT", "Factura"}), Json::array({12, "FT", "V/ Factura"})}},
      {"tbDocumentosCabessalho",
       {"RefDocumento", "IdTipoDocumento", "IdEntidade", "DataEmissao", "ValTotal", "ValTaxa", "IdUsuario"},
       {Json::array({"FT 2024/1", 1, 5, "2024-03-01", 1140, 140, 5}),
        Json::array({"FR 2024/2", nullptr, 5, "2024-03-02", 570, 70, 5}),
        Json::array({"FT 2024/3", 12, 6, "2024-03-03", 2280, 280, nullptr})}},
      {"tbDocumentosDetalhe", {"RefDocumento", "IdArtigo", "Descricao", "Qtd", "ValorUnit", "Taxaporcento"},
       {Json::array({"FT 2024/1", 1, "Arroz", 1, 1000, 14}), Json::array({"FR 2024/2", 2, "Feijão", 1, 500, 14}),
        Json::array({"FT 2024/3", 1, "Arroz", 2, 1000, 14})}},
      {"tbDocsModoPagamentos", {"RefDocumento", "IdModoPagamento", "Valor"}, {Json::array({"FR 2024/2", 1, 570})}},
      {"tbContasCorrente", {"Documento", "ValorFalta"}, {Json::array({"FT 2024/1", 1140})}},
      {"tbReciboCabessalho", {"NumeroRecibo", "IdEntidade", "Data", "Total", "MeioPagto"},
       {Json::array({"RC 2024/1", 5, "2024-03-05", 1140, "Multicaixa"})}},
      {"tbReciboDetalhes", {"NumeroRecibo", "DocumentoOrigem", "Valor"}, {Json::array({"RC 2024/1", "FT 2024/1", 1140})}},
      {"tbDocsRetencaoFonte", {"RefDocumento", "Codigo", "Percentagem", "Valor"},
       {Json::array({"FT 2024/3", "II", 6.5, 65})}},
      {"tbDocsDetalhesCustoMercadorias", {"RefDocumento", "TipoCusto", "Valor"},
       {Json::array({"FT 2024/3", "Frete", 250})}},
      {"vsDocsProformaCabessalho", {"RefDocumento", "IdEntidade", "DataEmissao"}, {Json::array({"FP 2024/1", 5, "2024-02-01"})}},
      {"vsDocsProformaDetalhes", {"RefDocumento", "IdArtigo", "Descricao", "Qtd", "ValorUnit", "Taxaporcento"},
       {Json::array({"FP 2024/1", 2, "Feijão", 3, 500, 14})}},
      {"tbRhFuncionarios", {"IdFuncionario", "Nome", "Salario_Base", "Inicio_Funcoes"},
       {Json::array({"F1", "José Manuel", 150000, "2020-01-01 00:00:00"})}},
      {"tbRhAgregadoFamiliar", {"IdFuncionario", "NomeAgregado", "Parentesco"}, {Json::array({"f1", "Maria", "Filha"})}},
      {"tbRhMapaFerias", {"IdFuncionario", "DataInicial", "DataFinal"},
       {Json::array({"F1", "2024-08-01", "2024-08-22"})}},
      {"tbRhProcessamentoCabessalho", {"IdFuncionario", "Ano", "MesExtenso", "Liquido", "SalarioBase"},
       {Json::array({"F1", 2024, "Março", 127500, 150000})}},
      {"tbRhProcessamentoRecibo", {"IdFuncionario", "AnoProcessamento", "MesExtenso", "CodDescritivo", "Descritivo", "Valor"},
       {Json::array({"F1", 2024, "Março", "001", "Vencimento base", 150000})}},
      {"tbArtigosLotes", {"IdArtigo", "IdArmazem", "Lote", "Qtd", "DataValidade"},
       {Json::array({2, 1, "L-01", 3, "2027-01-01"})}},
      {"vsOficinaFichaAutomovel", {"IdViatura", "Matricula", "Marca", "IdCliente", "Kilometragem"},
       {Json::array({1, "LD-12-34-AA", "Toyota", 5, 120000})}},
      {"vsOrdemServicoCabessalho", {"IdOrdemServico", "IdViatura", "DataEmissao", "Estado", "Diagnostico"},
       {Json::array({17, 1, "2024-03-10", "Concluída", "Travões"})}},
      {"vsOrdemServicoDetalhes", {"IdOrdemServico", "Descricao", "Quantidade", "Valor"},
       {Json::array({17, "Pastilhas", 1, 8000})}},
  };
  // The added tables go after the treasury's, and the export file is written in this same order,
  // since importar_do_ficheiro walks the vector from front to back.
  t.insert(t.end(), mais.begin(), mais.end());
  return t;
}

// The tables written to an export file and imported from it, as the screen does.
Json importar_do_ficheiro(teste::LojaDeTeste& loja, const std::vector<TabelaDaTesouraria>& tabelas) {
  // The export has to be closed with concluir() before its bytes are taken: a file without that
  // ending is refused as incomplete, as the ExecucaoDoFicheiro test shows.
  teste::ExportacaoDeTeste exportacao;
  for (const TabelaDaTesouraria& t : tabelas) exportacao.tabela(t.nome, t.colunas, t.linhas);
  exportacao.concluir();
  // The folder is a local, so it outlives the call in the return statement, which still has to
  // read the file from it.
  teste::PastaTemporaria pasta;
  // This name reaches the report: the tests expect it inside "origem", so it can't be changed here
  // alone.
  const auto caminho = pasta / "DORUNA-exportacao-20261201-1000.doruna";
  teste::escrever_ficheiro(caminho, exportacao.gzip());
  // An empty options object asks for every group and for a real import, which matches the Opcoes{}
  // that the tests pass when they import from the fake source.
  return loja.chamar("importar.executarFicheiro", {{"caminho", caminho.string()}, {"opcoes", Json::object()}});
}

// The number of rows of every table but the run's own history and audit.
std::map<std::string, int64_t> linhas_por_tabela(db::Pool& pool) {
  // One connection serves the list of tables and the counts that follow.
  auto c = pool.obter();
  std::map<std::string, int64_t> r;
  for (const Json& t : c.linhas("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const std::string nome = t["name"].get<std::string>();
    // The search index's own segments are merged as it sees fit.
    if (nome == "importacoes" || nome == "auditoria" || nome.starts_with("sqlite_") ||
        nome.starts_with("artigos_pesquisa_"))
      continue;
    // The name is quoted so that it is taken as an identifier whatever characters it has. COUNT(*)
    // gives one row even for an empty table, so there is a value to dereference.
    r[nome] = *c.inteiro("SELECT COUNT(*) FROM \"" + nome + "\"");
  }
  return r;
}

// The same rows as the fake source holds them.
ValorOrigem valor_da_tesouraria(const Json& v) {
  // A null becomes an explicit std::monostate, so the column is present in the row but without a
  // value, as a NULL read from a real table would be.
  if (v.is_null()) return std::monostate{};
  // Must be tested before is_number(), which is also true for integers: 850 has to arrive as
  // int64_t and 1000.5 as double, or the fake source would hand over other types than the rows
  // declare.
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return v.get<double>();
  // What is left is taken as text. A boolean, array or object in a row would make
  // get<std::string>() throw, so the tables above keep to null, numbers and strings.
  return v.get<std::string>();
}

// Appends to whatever the source already holds, so calling it twice with the same tables would
// give each row twice.
void encher_fonte_tesouraria(teste::FonteDeTeste& fonte, const std::vector<TabelaDaTesouraria>& tabelas) {
  for (const TabelaDaTesouraria& t : tabelas) {
    // Naming the table creates its entry even when it has no rows.
    auto& linhas = fonte.tabelas[t.nome];
    for (const Json& l : t.linhas) {
      LinhaOrigem linha;
      // The field readers look columns up by their lower-cased names, so the key must be lowered
      // here: "IdConta" is stored as "idconta". A key kept with its capitals would read as an
      // absent column.
      for (size_t i = 0; i < t.colunas.size(); ++i) linha[minusculas_unicode(t.colunas[i])] = valor_da_tesouraria(l[i]);
      linhas.push_back(std::move(linha));
    }
  }
}

// Every table of the database with all its rows, and the schema itself.
Json tabelas_e_linhas_da_base(db::Pool& pool) {
  // The result is meant for comparing two moments of the same database. The rows come without an
  // ORDER BY, so it relies on an unchanged table being read back in the same order.
  auto c = pool.obter();
  Json r;
  // The schema goes under the key of sqlite_master, which doesn't list itself, so no table's rows
  // can overwrite it. With it in the snapshot, a table, index or trigger left behind by a failed
  // import shows up as a difference.
  r["sqlite_master"] = c.linhas("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  // Unlike linhas_por_tabela this leaves nothing out: the import history, the audit and the search
  // index are compared as well, because a failed run must not have touched them either.
  for (const Json& t : c.linhas("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const std::string nome = t["name"].get<std::string>();
    r[nome] = c.linhas("SELECT * FROM \"" + nome + "\"");
  }
  return r;
}

// The import has to be one transaction: a trigger makes it fail late, once much has been written,
// and the snapshots before and after must be equal.
TEST(ImportacaoComTesouraria, UmaFalhaAMeioDosMovimentosNaoDeixaNada) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  teste::FonteDeTeste fonte;
  encher_fonte_tesouraria(fonte, origem_com_tesouraria());
  // The third imported movement fails, after the articles, entities, cost
  // centres, accounts and two movements were written.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER trg_teste_falha_tesouraria BEFORE INSERT ON movimentos_tesouraria\n"
      "WHEN (SELECT COUNT(*) FROM movimentos_tesouraria WHERE id_origem IS NOT NULL) >= 2\n"
      "BEGIN SELECT RAISE(ABORT, 'movimento recusado pelo teste'); END");
  // Taken after the trigger is created, since the snapshot includes the schema and would otherwise
  // differ by the trigger itself.
  const Json antes = tabelas_e_linhas_da_base(loja.pool());
  // Guards the comparison below: if the table went by another name, comparing snapshots would say
  // nothing about the treasury.
  ASSERT_TRUE(antes.contains("movimentos_tesouraria"));

  const std::string erro = teste::erro_de([&] { importar_dados(loja.estado(), fonte, Opcoes{}, "teste"); });
  // Looking for the trigger's own message proves that the run got as far as the third movement. An
  // earlier failure would also leave the database unchanged and would hide what is being tested.
  EXPECT_NE(erro.find("movimento recusado pelo teste"), std::string::npos) << erro;
  const Json depois = tabelas_e_linhas_da_base(loja.pool());
  // This walks the tables known before the run; the size check after it catches one that was
  // added.
  for (auto& [tabela, linhas] : antes.items()) EXPECT_EQ(depois[tabela], linhas) << tabela;
  EXPECT_EQ(depois.size(), antes.size());

  // Without the failure the same run writes them all.
  loja.pool().obter().executar("DROP TRIGGER trg_teste_falha_tesouraria");
  Json r = importar_dados(loja.estado(), fonte, Opcoes{}, "teste");
  // Five of the six source movements, as the one with the unknown account is skipped. The failed
  // run has left nothing that would make these count as already imported.
  EXPECT_EQ(teste::contagem_importada(r, "Movimentos do fluxo de caixa"), 5);
}

// Each way of importing gets its own fresh shop, because a second import into the same database
// would find the first one's rows. The final comparison takes whole rows with their ids, so both
// ways must also write the rows in the same order.
TEST(ImportacaoComTesouraria, FonteDeTesteEFicheiroDaoOMesmoRelatorio) {
  const std::vector<TabelaDaTesouraria> tabelas = origem_com_tesouraria();

  teste::LojaDeTeste em_memoria;
  em_memoria.entrar_como_admin();
  teste::FonteDeTeste fonte;
  encher_fonte_tesouraria(fonte, tabelas);
  Json de_memoria = importar_dados(em_memoria.estado(), fonte, Opcoes{}, "teste");

  teste::LojaDeTeste do_ficheiro;
  do_ficheiro.entrar_como_admin();
  Json de_ficheiro = importar_do_ficheiro(do_ficheiro, tabelas);

  // The origin names the file, so it is checked by itself and then removed from both reports
  // before they are compared as a whole.
  EXPECT_EQ(de_ficheiro["origem"], "SERVIDOR/DorunaGC (ficheiro DORUNA-exportacao-20261201-1000.doruna)");
  de_memoria.erase("origem");
  de_ficheiro.erase("origem");
  EXPECT_EQ(de_ficheiro, de_memoria);
  // The report holds the treasury and its verification.
  EXPECT_EQ(teste::contagem_importada(de_memoria, "Movimentos do fluxo de caixa"), 5);
  // The skipped movement is the one of account 7, and its warning comes last in the list.
  EXPECT_EQ(de_memoria["avisos"].back(), "1 movimento(s) do fluxo de caixa sem conta conhecida não foram importados.");
  EXPECT_FALSE(de_memoria["conferencia"].empty());

  // And both databases hold the same treasury.
  for (const char* consulta :
       {"SELECT * FROM contas ORDER BY id", "SELECT * FROM movimentos_tesouraria ORDER BY id",
        "SELECT * FROM caixa_sessoes ORDER BY id", "SELECT * FROM moedas ORDER BY codigo",
        "SELECT * FROM prazos_pagamento ORDER BY codigo", "SELECT * FROM centros_custo ORDER BY id"})
    EXPECT_EQ(do_ficheiro.pool().obter().linhas(consulta), em_memoria.pool().obter().linhas(consulta)) << consulta;
}

// Three things in turn: each group writes rows, the file gives the same report as the fake source,
// and a repeated import finds its earlier rows and adds none.
TEST(ImportacaoCompleta, TodosOsGruposPelaFonteOuPeloFicheiroESegundaCorridaSemNadaNovo) {
  const std::vector<TabelaDaTesouraria> tabelas = origem_com_todos_os_grupos();

  teste::LojaDeTeste em_memoria;
  em_memoria.entrar_como_admin();
  teste::FonteDeTeste fonte;
  encher_fonte_tesouraria(fonte, tabelas);
  Json primeira = importar_dados(em_memoria.estado(), fonte, Opcoes{}, "teste");

  // Every group wrote something.
  for (const char* rotulo : {"Artigos", "Clientes", "Fornecedores", "Documentos (histórico)", "Recibos (histórico)",
                             "Funcionários", "Recibos de salário", "Lotes", "Viaturas", "Ordens de serviço",
                             "Movimentos do fluxo de caixa"})
    EXPECT_GT(teste::contagem_importada(primeira, rotulo).value_or(0), 0) << rotulo << "\n" << primeira.dump(1);
  // Must be taken before the second run, which is compared against it.
  const auto depois_da_primeira = linhas_por_tabela(em_memoria.pool());
  // These tables are filled from detail rows that the report's labels don't show one by one. A
  // missing table counts as 0, so it fails with its name instead of throwing from at().
  for (const char* tabela : {"documento_retencoes", "documento_custos", "recibo_documentos", "rh_recibo_linhas",
                             "of_ordens", "lotes"})
    EXPECT_GT(depois_da_primeira.count(tabela) ? depois_da_primeira.at(tabela) : 0, 0) << tabela;

  // The same rows from an export file give the same report.
  teste::LojaDeTeste do_ficheiro;
  do_ficheiro.entrar_como_admin();
  Json de_ficheiro = importar_do_ficheiro(do_ficheiro, tabelas);
  // A copy, so that erasing keys for the comparison leaves the first report whole.
  Json de_memoria = primeira;
  de_memoria.erase("origem");
  de_ficheiro.erase("origem");
  // The provisional passwords are drawn anew on each run.
  de_memoria.erase("senhas");
  de_ficheiro.erase("senhas");
  EXPECT_EQ(de_ficheiro, de_memoria);

  // A second run of the same source adds no row anywhere, and nothing is
  // counted as newly brought in.
  Json segunda = importar_dados(em_memoria.estado(), fonte, Opcoes{}, "teste");
  // A table that first appeared during the second run would make at() throw, which also fails the
  // test.
  for (const auto& [tabela, linhas] : linhas_por_tabela(em_memoria.pool()))
    EXPECT_EQ(linhas, depois_da_primeira.at(tabela)) << tabela;
  // Articles are not in this list because their count includes rows that were merely updated. A
  // label absent from the report counts as 0 here.
  for (const char* rotulo : {"Documentos (histórico)", "Recibos (histórico)", "Recibos de salário",
                             "Movimentos do fluxo de caixa", "Ordens de serviço"})
    EXPECT_EQ(teste::contagem_importada(segunda, rotulo).value_or(0), 0) << rotulo;
  // A password is reported when it is drawn, so a second run that finds its users in place has
  // none to show; the key may be missing altogether.
  EXPECT_TRUE(segunda.value("senhas", Json::array()).empty()) << segunda["senhas"];
}

}  // namespace
}  // namespace mercalo::importacao
