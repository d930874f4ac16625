// The import screen's methods for an export file: finding such files,
// analysing one, and importing from it.
#include "core/erro.h"
#include "core/unicode.h"
#include "rpc/records/importar.h"
#include "rpc/tabela.h"
#include "services/importacao/conjuntos.h"
#include "services/importacao/execucao.h"
#include "services/importacao/exportacao.h"
#include "services/importacao/procura.h"
#include "services/importacao/sql_server.h"
#include "state/permissoes.h"

namespace mercalo::importacao {

namespace {

// Presents an export file as an import source, so the same import code can run on it. It keeps
// only a reference to the index, which must outlive it.
class FonteFicheiro : public FonteImportacao {
 public:
  explicit FonteFicheiro(const IndiceExportacao& indice) : indice_(indice) {}
  std::vector<TabelaOrigem> listar() override { return tabelas_ficheiro(indice_); }
  std::vector<LinhaOrigem> ler(const std::string& conjunto, const MapaTabelas& mapa) override {
    return ler_tabela_ficheiro(indice_, mapa, conjunto);
  }

 private:
  const IndiceExportacao& indice_;
};

// "{origin of the export} (ficheiro {name})", or the name alone.
std::string origem_do_ficheiro(const std::string& caminho, const IndiceExportacao& indice) {
  // A file name can hold bytes that aren't valid UTF-8, so it is converted before it goes into the
  // report.
  const std::string nome = utf8_substituido(std::filesystem::path(limpar_caminho_exportacao(caminho)).filename().string());
  return indice.origem.empty() ? nome : indice.origem + " (ficheiro " + nome + ")";
}

}  // namespace

// The folder is copied out of the state first, so the search run through `bloqueante` works on its
// own copy.
Json importar_ficheiros(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.importar");
  const std::filesystem::path pasta = estado.pasta_exportacao;
  return estado.bloqueante.correr([pasta] { return procurar_exportacoes(pasta); });
}

// Looks at the file without importing. An incomplete export is accepted here and only shown by
// "completo", while `importar_executar_ficheiro` refuses it.
Json importar_analisar_ficheiro(EstadoApp& estado, const rpc::importar::FicheiroIn& in) {
  exigir_permissao(estado, "sistema.importar");
  const IndiceExportacao indice = ler_exportacao(estado, in.caminho);
  const std::vector<TabelaOrigem> fonte = tabelas_ficheiro(indice);
  MapaColunas colunas;
  int64_t registos = 0;
  // Collects the columns of each table for the analysis and adds up the record counts stated in
  // the index, without reading the rows.
  for (const TabelaExportada& t : indice.tabelas) {
    colunas.emplace(t.nome, t.colunas);
    registos += int64_t(t.registos);
  }
  Json analise = analise_importacao(fonte, resolver_tabelas(fonte), colunas);
  analise["ficheiro"] = {{"origem", indice.origem},        {"data", indice.data},
                         {"computador", indice.computador}, {"completo", indice.concluido},
                         {"erros", indice.erros},          {"registos", registos}};
  return analise;
}

Json importar_executar_ficheiro(EstadoApp& estado, const rpc::importar::ExecutarFicheiroIn& in) {
  exigir_permissao(estado, "sistema.importar");
  const IndiceExportacao indice = ler_exportacao(estado, in.caminho);
  // Refused before any data is imported, since an unfinished export may lack tables or rows.
  if (!indice.concluido)
    throw erro_msg("O ficheiro está incompleto: a exportação não chegou ao fim. Volte a correr o ExportarDORUNA.");
  // `fonte` refers to `indice`, so both stay in this scope until the import returns.
  FonteFicheiro fonte(indice);
  Json relatorio = importar_dados(estado, fonte, in.opcoes, origem_do_ficheiro(in.caminho, indice));
  // Tables that the export itself failed to write don't stop the import; each becomes a warning
  // after those already in the report.
  for (const std::string& e : indice.erros) relatorio["avisos"].push_back("Tabela não exportada pelo DORUNA: " + e);
  return relatorio;
}

}  // namespace mercalo::importacao

namespace mercalo::rpc {

// Binds the method names to their functions. `com_registo` is used where the function takes an
// input record and `sem_parametros` where it takes only the state. The unary + turns a captureless
// lambda into a plain function pointer, like the ones passed by address below.
void metodos_importar(Tabela& t) {
  t.adicionar("importar.analisar", com_registo(+[](EstadoApp& e, const importar::ConexaoIn& in) {
                 return importacao::importar_analisar(e, in);
               }));
  t.adicionar("importar.executar", com_registo(+[](EstadoApp& e, const importar::ExecutarIn& in) {
                 return importacao::importar_executar(e, in);
               }));
  t.adicionar("importar.ficheiros", sem_parametros(&importacao::importar_ficheiros));
  t.adicionar("importar.analisarFicheiro", com_registo(&importacao::importar_analisar_ficheiro));
  t.adicionar("importar.executarFicheiro", com_registo(&importacao::importar_executar_ficheiro));
}

}  // namespace mercalo::rpc
